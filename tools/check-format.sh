#!/usr/bin/env bash
# Checks that the C++ sources (*.cpp, *.h under engine/, processor/, editor/,
# editions/, tests/ and tools/, as git tracks them) are formatted as
# .clang-format says, with clang-format 14 (Debian 12's). Lists the files that
# differ and exits non-zero then; `tools/check-format.sh --fix` rewrites them.
# Paths after the options (files or folders, as git takes them) restrict the
# check or the rewrite to the C++ sources among them; without any, the whole
# tree is checked.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

fix=0
if [ "${1:-}" = "--fix" ]; then
    fix=1
    shift
fi
case "${1:-}" in
    -*) echo "usage: tools/check-format.sh [--fix] [PATH...]" >&2; exit 2 ;;
esac

if ! command -v clang-format >/dev/null 2>&1; then
    echo "check-format: clang-format is missing (tools/deps.sh installs it)" >&2
    exit 1
fi
version="$(clang-format --version)"
case "$version" in
    *" 14."*) ;;
    *) echo "check-format: warning: the style is tuned for clang-format 14; this is: $version" >&2 ;;
esac

sources=('engine/*.cpp' 'engine/*.h' 'processor/*.cpp' 'processor/*.h' 'editor/*.cpp' 'editor/*.h'
    'editions/*.cpp' 'editions/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h')
mapfile -d '' files < <(git ls-files -z -- "${sources[@]}")
if [ "$#" -gt 0 ]; then
    # The tree's C++ sources that lie under one of the given paths.
    mapfile -d '' given < <(git ls-files -z -- "$@")
    mapfile -d '' files < <(comm -z -12 <(printf '%s\0' "${files[@]}" | sort -z) <(printf '%s\0' "${given[@]}" | sort -z))
fi
[ "${#files[@]}" -gt 0 ] || exit 0

if [ "$fix" -eq 1 ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$(nproc)" clang-format -i --style=file
    echo "check-format: formatted ${#files[@]} files"
    exit 0
fi

# One line per file whose formatted text differs from what is on disk.
differing="$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c \
    'clang-format --style=file -- "$1" | cmp -s - "$1" || printf "%s\n" "$1"' check-format | sort)"
if [ -n "$differing" ]; then
    echo "check-format: these files are not formatted as .clang-format says:" >&2
    sed 's/^/  /' <<< "$differing" >&2
    echo "check-format: run tools/check-format.sh --fix (then review and commit the changes)" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
