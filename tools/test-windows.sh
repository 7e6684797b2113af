#!/usr/bin/env bash
# The Windows step of CI: builds the Windows bundles and test programs
# (tools/build-windows.sh --tests) and checks them under Wine, from a fresh
# Wine prefix in the Windows build folder, against the Linux build made in
# the same run:
#
#   1. the Windows tests (engine and unit tests of both editions, the log's
#      time zones, the engine render dump, the DLLs loading, both bundles
#      driven by the project's own VST3 host, the binaries' exports and
#      imports) through CTest;
#   2. every engine's render, byte for byte against the Linux build's;
#   3. both bundles hosted through JUCE's VST3 hosting (korvalda_render):
#      every algorithm on every voice at 44.1, 48 and 96 kHz, each output's
#      WAV byte for byte against the Linux bundle's;
#   4. the state a host saves with the Linux bundle restored by the Windows
#      bundle, and back: the same parameter values and the same render;
#   5. user preset files written on each side listed and loaded on the
#      other (and the files both sides write are the same bytes);
#   6. the editor's screenshot mode (asked for on the host's command line)
#      writes both pictures, whose layout and colours match the Linux ones,
#      also where Windows makes no DXGI factory (Wine's null graphics
#      driver), and the editor does not crash its host on a Wine desktop
#      started without a display;
#   7. the editor view embedded in a window of the host's, with the host's
#      own message loop (sdkhost_window_tests, on a display): a window the
#      host resizes itself comes back at the editor's size, and a host that
#      closes the view while it handles the view's resize request goes on;
#   8. the log and the presets land in Wine's roaming application-data folder.
#
# The Linux side comes from the Linux build folder (KORVALDA_BUILD_DIR,
# default build-tests, as tools/run-tests.sh makes it; configured here when
# missing): only what the comparisons need is built there.
#
# Environment as for tools/build-windows.sh (KORVALDA_WINDOWS_BUILD_DIR,
# KORVALDA_JOBS). Needs Xvfb (xvfb-run) for the editor checks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVALDA_WINDOWS_BUILD_DIR:-$root/build-windows}"
linux_build="${KORVALDA_BUILD_DIR:-$root/build-tests}"
jobs="${KORVALDA_JOBS:-$(nproc)}"
export KORVALDA_WINDOWS_BUILD_DIR="$build"
export KORVALDA_WINEPREFIX="$build/wineprefix"

step_started=$SECONDS
# Each step's heading says the free space too: the renders compared below take
# hundreds of megabytes while they are compared.
step() {
    echo
    echo "=== $* ($((SECONDS - step_started)) s so far, $(df -h --output=avail "$root" | tail -n 1 | tr -d ' ') free)"
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

if grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo; then
    echo "This processor has AVX2 and FMA: the tests run the wide and the baseline lane forms."
else
    echo "This processor lacks AVX2 or FMA: only the baseline lane forms can run here."
fi

step "Windows build"
"$root/tools/build-windows.sh" --tests
command -v xvfb-run >/dev/null || fail "xvfb-run is missing (Debian package xvfb)"

step "Linux build (what the comparisons need)"
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALDA_BUILD_TESTS=ON
fi
cmake --build "$linux_build" --parallel "$jobs" --target engine_render_dump korvalda_render korvalda_editor_host \
    korvalda_compare_pictures preset_exchange_x2 preset_exchange_single KorvaldaX2_VST3 Korvalda_VST3

# A fresh Wine prefix, as a CI machine has: every check must hold from the
# first run on.
rm -rf "$KORVALDA_WINEPREFIX" "$KORVALDA_WINEPREFIX.lock" "$KORVALDA_WINEPREFIX.boot.log"

step "Windows tests under Wine (CTest)"
(cd "$build" && ctest --output-on-failure --parallel "$jobs")

# The per-user folders of Wine's user: where the Windows bundles write. The
# tests' own lines go, so that what is found there later is the bundles'.
roaming="$(ls -d "$KORVALDA_WINEPREFIX"/drive_c/users/*/AppData/Roaming | head -n 1)"
[ -d "$roaming" ] || fail "Wine's roaming application-data folder is missing"
rm -rf "$roaming/BrisvaneDSP"

wine() { "$root/tools/wine-run.sh" "$@"; }
# A path as the Windows programs see it (Wine's Z: drive is /).
windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr '/' '\\')"; }
linux_bundle() { ls -d "$linux_build/${1}_artefacts"/*/VST3/"$1".vst3 | head -n 1; }
# JUCE's Windows hosting takes the DLL inside the bundle.
windows_dll() { printf '%s' "$build/bundles/$1.vst3/Contents/x86_64-win/$1.vst3"; }

e2e="$build/e2e"
rm -rf "$e2e"
mkdir -p "$e2e"

step "Engine renders, Linux against Windows"
"$linux_build/tests/engine_render_dump" "$e2e/engine-renders-linux.bin"
"$linux_build/tests/engine_render_dump" --compare "$e2e/engine-renders-linux.bin" "$build/engine-renders-windows.bin"

# compare_renders A B: every WAV under A has a byte-identical twin under B.
identical_files=0
compare_renders() {
    local a="$1" b="$2" file count=0
    while IFS= read -r file; do
        cmp -s "$a/$file" "$b/$file" || fail "$file differs between $a and $b"
        count=$((count + 1))
    done < <(cd "$a" && find . -name '*.wav' | sort)
    [ "$count" -gt 0 ] || fail "no renders in $a"
    [ "$count" -eq "$(cd "$b" && find . -name '*.wav' | wc -l)" ] || fail "$b has other renders than $a"
    identical_files=$((identical_files + count))
}

# Every voice of both modules struck, at several velocities.
pattern="36,35,38,39,42,46,-,36:60,35:60,38:127,39:127,42:30,46:30,-,38:90,-"

step "Bundles: every algorithm on every voice at 44.1, 48 and 96 kHz"
cases=0
for plugin in KorvaldaX2 Korvalda; do
    for rate in 44100 48000 96000; do
        out="$e2e/algorithms/$plugin-$rate"
        "$linux_build/korvalda_render" --plugin "$(linux_bundle "$plugin")" --rate "$rate" --pattern "$pattern" \
            --each-algorithm --out "$out/linux" >/dev/null
        wine "$build/tests/windows/korvalda_render.exe" --plugin "$(windows_path "$(windows_dll "$plugin")")" \
            --rate "$rate" --pattern "$pattern" --each-algorithm --out "$(windows_path "$out/windows")" >/dev/null
        compare_renders "$out/linux" "$out/windows"
        # Identical renders are not kept (differing ones are, for a look).
        rm -rf "$out"
        cases=$((cases + 16))
    done
done
echo "$cases cases (16 algorithms x 2 bundles x 3 rates): all $identical_files WAV files byte-identical"

step "State saved by one system's bundle, restored by the other's"
# Parameters a user would set: algorithms, sound, LFO and envelope settings.
settings_x2=(--set m1_voice1_algorithm=0.4 --set m1_voice2_decay=0.8 --set m2_voice3_algorithm=0.9
             --set m1_voice2_lfo_enable=1 --set m1_voice2_lfo_rate=0.35 --set m1_voice2_lfo_depth=0.7
             --set voice4_mod_type=1 --set voice4_env_decay=0.3 --set korvaldax2_global_output_gain=0.6)
settings_single=(--set korvalda_voice1_algorithm=0.6 --set korvalda_voice3_tone=0.2 --set voice2_lfo_enable=1
                 --set voice2_lfo_rate=0.5 --set voice2_lfo_depth=0.4 --set korvalda_global_output_gain=0.7)
for plugin in KorvaldaX2 Korvalda; do
    out="$e2e/state/$plugin"
    mkdir -p "$out"
    if [ "$plugin" = KorvaldaX2 ]; then settings=("${settings_x2[@]}"); else settings=("${settings_single[@]}"); fi
    linux=("$linux_build/korvalda_render" --plugin "$(linux_bundle "$plugin")" --pattern "$pattern")
    windows=("$root/tools/wine-run.sh" "$build/tests/windows/korvalda_render.exe"
             --plugin "$(windows_path "$(windows_dll "$plugin")")" --pattern "$pattern")

    # Each system saves a state after the user's settings; each restores both
    # states into a fresh instance, as a host reopening a project does. Every
    # restore of a state gives the same values (the framework's normalised
    # values of every parameter, bit for bit, and the plug-in's texts for
    # them) and the same render as the session that saved it.
    "${linux[@]}" "${settings[@]}" --state-out "$out/linux.state" --out "$out/linux-saving" >/dev/null
    "${windows[@]}" "${settings[@]}" --state-out "$(windows_path "$out/windows.state")" \
        --out "$(windows_path "$out/windows-saving")" >/dev/null
    for saved in linux windows; do
        "${linux[@]}" --state-in "$out/$saved.state" --values-out "$out/$saved-on-linux.values" \
            --out "$out/$saved-on-linux" >/dev/null
        "${windows[@]}" --state-in "$(windows_path "$out/$saved.state")" \
            --values-out "$(windows_path "$out/$saved-on-windows.values")" --out "$(windows_path "$out/$saved-on-windows")" >/dev/null
        cmp "$out/$saved-on-linux.values" "$out/$saved-on-windows.values" \
            || fail "$plugin: the state saved on $saved restores other values on Linux and Windows"
        compare_renders "$out/$saved-saving" "$out/$saved-on-linux"
        compare_renders "$out/$saved-saving" "$out/$saved-on-windows"
    done
    cmp "$out/linux-on-linux.values" "$out/windows-on-windows.values" || fail "$plugin: the systems keep other values"
    compare_renders "$out/linux-saving" "$out/windows-saving"
    # Both systems save the same state for the same settings.
    cmp "$out/linux.state" "$out/windows.state" || fail "$plugin: the two systems save different states"
    echo "$plugin: states saved on either system restore on both with the same $(wc -l <"$out/linux-on-linux.values")" \
         "parameter values and render"
done

step "User preset files, Linux to Windows and back"
for edition in x2 single; do
    if [ "$edition" = x2 ]; then folder=KorvaldaX2; extension=korvaldax2preset; else folder=Korvalda; extension=korvaldapreset; fi
    presets="$e2e/presets/$edition"
    mkdir -p "$presets/linux"
    "$linux_build/tests/preset_exchange_$edition" write "$presets/linux"
    wine "$build/tests/windows/preset_exchange_$edition.exe" check "$(windows_path "$presets/linux")"
    # The Windows side writes into the roaming application-data folder, as
    # the plug-ins do.
    rm -rf "$roaming/BrisvaneDSP/$folder/Presets"
    wine "$build/tests/windows/preset_exchange_$edition.exe" write
    windows_presets="$roaming/BrisvaneDSP/$folder/Presets"
    ls "$windows_presets"/*."$extension" >/dev/null || fail "no presets in $windows_presets"
    mkdir -p "$presets/windows"
    cp -r "$roaming/BrisvaneDSP" "$presets/windows/"
    "$linux_build/tests/preset_exchange_$edition" check "$presets/windows"
    for file in "$presets/linux/BrisvaneDSP/$folder/Presets"/*."$extension"; do
        cmp "$file" "$windows_presets/$(basename "$file")" || fail "$(basename "$file") differs between the systems"
    done
    echo "$edition: $(ls "$windows_presets" | wc -l) preset files written on each side, loaded on the other, the same bytes"
done

# compare_pictures LINUX-FOLDER WINDOWS-FOLDER WHAT: both pictures of the
# screenshot mode are in the Windows folder and match the Linux ones.
compare_pictures() {
    local skin picture
    for skin in dark light; do
        picture="korvalda_${skin}_skin_final.png"
        [ -f "$2/$picture" ] || fail "$3: no $picture under Wine"
        "$linux_build/korvalda_compare_pictures" "$1/$picture" "$2/$picture" \
            || fail "$3: $picture differs beyond text rendering"
    done
}

step "Editor screenshot mode under Wine"
# Wine's desktop process starts with the first program of a session: the
# editor's session must begin with the display there.
WINEPREFIX="$KORVALDA_WINEPREFIX" /usr/lib/wine/wineserver -w
for plugin in KorvaldaX2 Korvalda; do
    shots="$e2e/screens/$plugin"
    mkdir -p "$shots/windows/bundle" "$shots/linux/bundle"
    # Bundles copied into folders of their own: the pictures land beside them.
    cp -r "$build/bundles/$plugin.vst3" "$shots/windows/bundle/"
    cp -r "$(linux_bundle "$plugin")" "$shots/linux/bundle/"
    KORVALDA_WINE_DISPLAY=1 "$root/tools/with-xvfb.sh" --screen 1600x1200x24 "$root/tools/wine-run.sh" \
        "$build/tests/windows/korvalda_editor_host.exe" \
        --plugin "$(windows_path "$shots/windows/bundle/$plugin.vst3/Contents/x86_64-win/$plugin.vst3")" \
        --seconds 60 --until "$(windows_path "$shots/windows/bundle/GuiScreenshots/korvalda_light_skin_final.png")" \
        --capture-screenshots
    HOME="$shots/linux" "$root/tools/with-xvfb.sh" "$linux_build/korvalda_editor_host" --plugin "$shots/linux/bundle/$plugin.vst3" \
        --seconds 60 --until "$shots/linux/bundle/GuiScreenshots/korvalda_light_skin_final.png" --capture-screenshots
    compare_pictures "$shots/linux/bundle/GuiScreenshots" "$shots/windows/bundle/GuiScreenshots" "$plugin"
done

step "Editor view in a window of the host's under Wine"
# The project's own VST3 host embeds the view in a top-level window of its
# own and serves the thread's messages as a host's message loop does; each
# case runs in a process of its own. The session begins with the display
# (Wine's desktop starts with its first program), and Wine's crash dialog is
# off while it runs: it would wait for a click where there are windows (the
# test reports a crashed case itself). Wine's heap checks are on (warn+heap):
# freed memory is overwritten, so that a use of it after the host closed the
# view crashes instead of reading what was there. The test's report says
# whether every case ran and passed: a program that crashes under Wine can
# still exit with 0.
views="$e2e/view-windows"
mkdir -p "$views"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=%s\n' dword:00000000 >"$views/no-crash-dialog.reg"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=%s\n' - >"$views/restore.reg"
wine regedit /S "$(windows_path "$views/no-crash-dialog.reg")"
WINEPREFIX="$KORVALDA_WINEPREFIX" /usr/lib/wine/wineserver -w
status=0
WINEDEBUG=-all,warn+heap KORVALDA_WINE_DISPLAY=1 "$root/tools/with-xvfb.sh" --screen 1600x1200x24 \
    "$root/tools/wine-run.sh" "$build/tests/windows/sdkhost_window_tests.exe" --gtest_brief=1 \
    --gtest_output="xml:$(windows_path "$views/report.xml")" || status=$?
wine regedit /S "$(windows_path "$views/restore.reg")"
WINEPREFIX="$KORVALDA_WINEPREFIX" /usr/lib/wine/wineserver -w
[ "$status" -eq 0 ] || fail "the editor view's window tests failed (exit code $status)"
grep -q '<testsuites [^>]*failures="0"[^>]*errors="0"' "$views/report.xml" 2>/dev/null \
    || fail "the editor view's window tests left no report of a clean run ($views/report.xml)"

step "Editor without DXGI under Wine"
# Where Windows makes no DXGI factory, the editor must still open, repaint
# (its repaints then wait on a timer instead of the vertical blanks) and never
# crash its host. Two sessions lack the factory. (1) A desktop started by a
# program without a display (here a command prompt, which stays until the
# editor host has run in the same session): such a session gives the host no
# windows either, so it can only show that the host survives and closes.
# (2) Wine's null graphics driver: windows but no factory, where the editor
# must also write both pictures. The host's last line ("closed") tells a
# clean exit: a program that crashes under Wine can still exit with 0.
shots="$e2e/screens/without-dxgi"
mkdir -p "$shots/bundle"
cp -r "$build/bundles/KorvaldaX2.vst3" "$shots/bundle/"
host_without_dxgi() {
    local log="$1" seconds="$2" status=0
    shift 2
    KORVALDA_WINE_DISPLAY=1 "$root/tools/with-xvfb.sh" --screen 1600x1200x24 "$root/tools/wine-run.sh" \
        "$build/tests/windows/korvalda_editor_host.exe" \
        --plugin "$(windows_path "$shots/bundle/KorvaldaX2.vst3/Contents/x86_64-win/KorvaldaX2.vst3")" \
        --seconds "$seconds" --until "$(windows_path "$shots/bundle/GuiScreenshots/korvalda_light_skin_final.png")" \
        --capture-screenshots >"$log" 2>&1 || status=$?
    cat "$log"
    [ "$status" -eq 0 ] && grep -q '^closed' "$log" || fail "the editor host crashed or failed (exit code $status): $*"
}

WINEPREFIX="$KORVALDA_WINEPREFIX" /usr/lib/wine/wineserver -w
coproc first_program { "$root/tools/wine-run.sh" cmd /q /k echo started; }
prompt_output="${first_program[0]}" prompt_input="${first_program[1]}" prompt_pid="$first_program_PID"
read -r -t 60 <&"$prompt_output" || fail "the command prompt that begins the session did not start"
host_without_dxgi "$shots/desktop-without-display.log" 3 "on a desktop started without a display"
exec {prompt_input}>&- # the end of its input ends the prompt
wait "$prompt_pid" || true
WINEPREFIX="$KORVALDA_WINEPREFIX" /usr/lib/wine/wineserver -w

# The null driver, and Wine's crash dialog off (it would wait for a click
# where there are windows) while the editor host runs.
wine_settings() {
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\n"Graphics"=%s\n\n' "$1"
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=%s\n' "$2"
}
wine_settings '"null"' dword:00000000 >"$shots/without-dxgi.reg"
wine_settings - - >"$shots/restore.reg"
wine regedit /S "$(windows_path "$shots/without-dxgi.reg")"
WINEPREFIX="$KORVALDA_WINEPREFIX" /usr/lib/wine/wineserver -w
host_without_dxgi "$shots/null-driver.log" 60 "with the null graphics driver"
wine regedit /S "$(windows_path "$shots/restore.reg")"
WINEPREFIX="$KORVALDA_WINEPREFIX" /usr/lib/wine/wineserver -w
compare_pictures "$e2e/screens/KorvaldaX2/linux/bundle/GuiScreenshots" "$shots/bundle/GuiScreenshots" \
    "KorvaldaX2 without DXGI"

step "Files in Wine's roaming application-data folder"
log="$roaming/BrisvaneDSP/Korvalda/Diagnostics/startup.log"
[ -f "$log" ] || fail "no diagnostics log at $log"
for product in KorvaldaX2 Korvalda; do
    grep -q "| processor constructor start product=$product\$" "$log" || fail "the log has no line of $product"
done
grep -q '| cpu vendor="[^"]*" model="[^"]*" logical=[1-9][0-9]* physical=[1-9]' "$log" || fail "the log has no processor line"
grep -q '| editor constructor end$' "$log" || fail "the log has no editor line"
echo "log: $log ($(wc -l <"$log") lines); presets: $roaming/BrisvaneDSP/*/Presets"

step "Done: every Windows check passed"
