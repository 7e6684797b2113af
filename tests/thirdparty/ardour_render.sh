#!/bin/sh
# Renders a built plug-in inside a headless Ardour session: a MIDI track with
# the plug-in as its instrument plays notes 36, 38 and 42 and is exported to a
# float WAV; the session is saved, reopened and exported again. The WAV files
# are then checked (finite, silent before the first note, one hit per note,
# parameter change heard and kept across the reload).
# Usage: ardour_render.sh <bundle.vst3> <scratch-dir> <sample-rate> <plug-in name> <voice 1 decay parameter name>
# Exits 77 (reported as skipped) when Ardour or python3 is not installed.
set -u

bundle="$1"
scratch="$2"
rate="$3"
plugin="$4"
decay="$5"
here="$(cd "$(dirname "$0")" && pwd)"
skip=77
preset="0d7e9a4c-3f5b-4c21-8e6a-2b9f1d4c6e80"

# KORVALDA_ARDOUR_DIR picks one Ardour library folder (e.g. /usr/lib/ardour7).
scanner=""
for candidate in ${KORVALDA_ARDOUR_DIR:-/usr/lib/ardour*}/ardour-vst3-scanner; do
    [ -x "$candidate" ] && scanner="$candidate" && break
done
libdir="${scanner%/*}"
version="${libdir##*/ardour}"
runner="$(command -v "ardour$version-lua" 2>/dev/null || true)"
if [ -z "$scanner" ] || [ -z "$runner" ]; then
    echo "Ardour (VST3 scanner and Lua session runner) is not installed; skipping"
    exit $skip
fi
# Ardour's own 32-bit float WAV format (no dither), so that non-finite samples
# and exact silence survive the export.
float_format="/usr/share/ardour$version/export/BWAV 32float Export.format"
if [ ! -f "$float_format" ]; then
    echo "Ardour's float WAV export format is not installed; skipping"
    exit $skip
fi
if ! command -v python3 >/dev/null 2>&1; then
    echo "python3 is not installed; skipping"
    exit $skip
fi
if [ ! -d "$bundle" ]; then
    echo "FAIL: bundle not found: $bundle"
    exit 1
fi

rm -rf "$scratch"
home="$scratch/home"
config="$home/.config/ardour$version"
mkdir -p "$config/scripts" "$config/export" "$home/.cache"
cp "$here/ardour/note_trigger.lua" "$config/scripts/"
cp "$float_format" "$here/ardour/float-wav.preset" "$config/export/"
bundle_path="$(cd "$bundle" && pwd)"
bundle_dir="$(dirname "$bundle_path")"
cat >"$config/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-vst3" value="$bundle_dir"/>
  </Config>
</Ardour>
XML

export HOME="$home"
export XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache"

# The session only loads VST3 plug-ins the scanner has already indexed.
if ! LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$scanner" --quiet "$bundle_path"; then
    echo "FAIL: Ardour's VST3 scanner rejected the bundle"
    exit 1
fi

session="$scratch/session"

# Ardour 7's headless runner sometimes dies from its own heap corruption or
# hangs while saving or closing, with its bundled synth as well as with
# ours. A step that dies that way is run again; a step that reports a
# failure is not.
run_step() {
    step="$1"
    attempt=1
    while [ "$attempt" -le 6 ]; do
        [ "$step" = create ] && rm -rf "$session"
        log="$scratch/$step-$attempt.log"
        timeout 45 "$runner" "$here/ardour/render_session.lua" "$step" "$session" "$rate" "$preset" "$plugin" "$decay" >"$log" 2>&1
        status=$?
        grep -v "encoder is not available" "$log"
        if grep -q "^DONE $step" "$log"; then
            [ "$status" -eq 0 ] || echo "(Ardour exited with status $status after finishing; ignored)"
            return 0
        fi
        if grep -q "^FAIL" "$log"; then
            return 1
        fi
        echo "(Ardour died with status $status during '$step', attempt $attempt)"
        attempt=$((attempt + 1))
    done
    echo "FAIL: Ardour never finished '$step'"
    return 1
}

run_step create || exit 1
run_step reload || exit 1

python3 "$here/check_render.py" "$rate" "$session/out/first.wav" "$session/out/reloaded.wav"
