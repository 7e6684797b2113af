#!/usr/bin/env bash
# Writes patches/juce-7.0.5.patch anew from a patched copy of the JUCE
# modules that has been edited: tools/juce-patch.sh MODULES_DIR
#
# MODULES_DIR is such a copy, usually a build folder's own
# (build-tests/juce-7.0.5-*/modules, which CMake made from the installed
# modules and the patch; edit it there and rebuild to try a change). The
# patch's header (its text before the first file) stays as it is; the
# changes become the difference between the installed modules and the copy,
# file by file, in the form `git diff` gives them. Files already in the
# patch keep their order, new ones follow. The MinGW patch is not touched: a
# Linux build's copy does not hold its changes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
patch="$root/patches/juce-7.0.5.patch"
installed="${KORVALDA_JUCE_MODULES_SOURCE:-/usr/share/juce/modules}"
if [ "$#" -ne 1 ] || [ ! -d "$1/juce_core" ]; then
    echo "usage: $0 MODULES_DIR (a patched copy of the JUCE modules)" >&2
    exit 2
fi
copy="$(cd "$1" && pwd)"

mapfile -t known < <(grep '^+++ b/' "$patch" | sed 's#^+++ b/##')
mapfile -t changed < <(cd "$copy" && diff -rq "$installed" . | sed -n "s#^Files $installed/\(.*\) and ./.* differ\$#\1#p" | sort)
if (cd "$copy" && diff -rq "$installed" . | grep -q '^Only in'); then
    echo "$0: files were added to or removed from the copy; this tool writes changes to existing files only" >&2
    exit 1
fi

files=()
for file in "${known[@]}"; do
    printf '%s\n' "${changed[@]}" | grep -qxF "$file" && files+=("$file")
done
for file in "${changed[@]}"; do
    printf '%s\n' "${known[@]}" | grep -qxF "$file" || files+=("$file")
done

header_lines="$(grep -n '^--- a/' "$patch" | head -n 1 | cut -d: -f1)"
new="$(mktemp)"
head -n "$((header_lines - 1))" "$patch" >"$new"
for file in "${files[@]}"; do
    (cd / && git diff --no-index --no-color "$installed/$file" "$copy/$file" || true) \
        | grep -v '^diff --git\|^index ' \
        | sed "s#^--- a$installed/#--- a/#; s#^+++ b$copy/#+++ b/#" >>"$new"
done
mv "$new" "$patch"
echo "wrote $patch: ${#files[@]} files"
