#!/bin/sh
# Runs Ardour's VST3 scanner on a built bundle and checks what a third-party
# host reads from it: identity, category, version and the bus layout it sees.
# Usage: ardour_vst3_scan.sh <bundle.vst3> <scratch-dir> <name> <class-id> <output-channels>
# Without Ardour: a failure under the project's test command, else skipped
# (exit code 77); see ardour_tools.sh.
set -u

bundle="$1"
scratch="$2"
name="$3"
uid="$4"
outputs="$5"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/ardour_tools.sh"

find_ardour_scanner

if [ ! -d "$bundle" ]; then
    echo "FAIL: bundle not found: $bundle"
    exit 1
fi
bundle="$(cd "$bundle" && pwd)"

# A fresh HOME each run: the scanner writes its cache below it and must not
# reuse a cache entry from an earlier build.
rm -rf "$scratch"
mkdir -p "$scratch/home"

HOME="$scratch/home" XDG_CACHE_HOME="$scratch/home/.cache" LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$scanner" --force --verbose "$bundle" >"$scratch/scan.log" 2>&1
status=$?
cat "$scratch/scan.log"
if [ "$status" -ne 0 ]; then
    echo "FAIL: scanner exited with status $status"
    exit 1
fi

cache="$(find "$scratch/home/.cache" -name '*.v3i' -type f | head -n 1)"
if [ -z "$cache" ]; then
    echo "FAIL: the scanner wrote no cache file"
    exit 1
fi
echo "--- $cache"
cat "$cache"

info="$(grep '<VST3Info ' "$cache")"
if [ "$(printf '%s\n' "$info" | wc -l)" -ne 1 ]; then
    echo "FAIL: expected exactly one plug-in class in the cache"
    exit 1
fi

failures=0
expect() {
    if printf '%s\n' "$info" | grep -q " $1=\"$2\""; then
        echo "ok   $1=\"$2\""
    else
        echo "FAIL $1: expected \"$2\", got $(printf '%s\n' "$info" | grep -o " $1=\"[^\"]*\"" || echo none)"
        failures=$((failures + 1))
    fi
}
# The class ID is what saved host sessions refer to; it must never drift.
expect uid "$uid"
expect name "$name"
expect vendor "BrisvaneDSP"
expect category "Instrument|Synth"
expect version "1.1.2"
expect n_inputs 0
expect n_outputs "$outputs"
expect n_aux_inputs 0
expect n_midi_inputs 1
expect n_midi_outputs 0

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
