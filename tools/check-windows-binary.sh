#!/usr/bin/env bash
# Checks cross-built Windows binaries (PE files made by mingw-w64):
#
#   tools/check-windows-binary.sh [--plugin] FILE...
#
# For every file:
#   - no aligned 256-bit (or 512-bit) move to or from the stack: GCC cannot
#     align the stack to 32 bytes on Win64 (its bug 54412), so such a move of
#     a spilled AVX register can fault. The build encodes aligned vector moves
#     as unaligned ones (-Wa,-muse-unaligned-vector-move); this makes sure no
#     object escaped that.
#   - it imports only DLLs that come with Windows (the GCC runtime, the C++
#     library, winpthreads, zlib and the rest are linked in statically).
# With --plugin, for a VST3 plug-in DLL, also:
#   - it exports exactly GetPluginFactory, InitDll and ExitDll.
# Exits non-zero with a message on the first file that fails.
set -euo pipefail
objdump="${KORVALDA_MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}"
plugin=0
if [ "${1:-}" = "--plugin" ]; then
    plugin=1
    shift
fi
if [ "$#" -eq 0 ]; then
    echo "usage: $0 [--plugin] FILE..." >&2
    exit 2
fi

# DLLs every 64-bit Windows (10 and later) has in System32, in lower case.
system_dlls=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll dwmapi.dll
 dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ntdll.dll ole32.dll oleaut32.dll opengl32.dll
 rpcrt4.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll usp10.dll uxtheme.dll version.dll
 winhttp.dll wininet.dll winmm.dll ws2_32.dll wsock32.dll "
system_dlls=" $(echo $system_dlls) "

status=0
for file in "$@"; do
    name="$(basename "$file")"
    [ -f "$file" ] || { echo "$name: no such file: $file" >&2; exit 1; }
    headers="$("$objdump" -p "$file")"

    # Stack moves. AT&T syntax: "vmovaps %ymm1,0x40(%rsp)", "vmovdqa 0x20(%rbp),%ymm0".
    aligned="$("$objdump" -d --no-show-raw-insn "$file" \
        | grep -E '\bvmov(aps|apd|dqa|dqa32|dqa64)\b' \
        | grep -E '%[yz]mm' | grep -E '\(%r[sb]p[,)]' || true)"
    if [ -n "$aligned" ]; then
        echo "$name: aligned 256-bit moves to or from the stack:" >&2
        echo "$aligned" | head -n 20 >&2
        status=1
    fi
    wide="$("$objdump" -d --no-show-raw-insn "$file" | grep -c '%ymm' || true)"

    # Imported DLLs.
    imports="$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
    [ -n "$imports" ] || { echo "$name: no import table found" >&2; status=1; }
    for dll in $imports; do
        if [[ "$system_dlls" != *" $dll "* ]]; then
            echo "$name: imports $dll, which is not a Windows system DLL" >&2
            status=1
        fi
    done

    if [ "$plugin" -eq 1 ]; then
        # The export name table: "[   0] ExitDll" lines after its heading.
        exports="$(printf '%s\n' "$headers" \
            | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
            | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')"
        if [ "$exports" != "ExitDll GetPluginFactory InitDll " ]; then
            echo "$name: exports '${exports% }', expected exactly ExitDll GetPluginFactory InitDll" >&2
            status=1
        fi
    fi

    [ "$status" -eq 0 ] || exit "$status"
    echo "$name: ok (imports: $(echo $imports); instructions on ymm registers: $wide; no aligned ones on the stack)"
done
