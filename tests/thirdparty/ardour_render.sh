#!/bin/sh
# Renders a built plug-in inside a headless Ardour session: a MIDI track with
# the plug-in as its instrument plays notes 36, 38 and 42 and is exported to a
# float WAV; the session is saved, reopened and exported again. The WAV files
# are then checked (finite, silent before the first note, one hit per note,
# parameter change heard and kept across the reload).
# Usage: ardour_render.sh <bundle.vst3> <scratch-dir> <sample-rate> <plug-in name> <voice 1 decay parameter name>
# Without Ardour, gdb or python3: a failure under the project's test command,
# else skipped (exit code 77); see ardour_tools.sh.
set -u

bundle="$1"
scratch="$2"
rate="$3"
plugin="$4"
decay="$5"
here="$(cd "$(dirname "$0")" && pwd)"
preset="0d7e9a4c-3f5b-4c21-8e6a-2b9f1d4c6e80"
. "$here/ardour_tools.sh"

find_ardour_scanner
version="${libdir##*/ardour}"
runner="$(command -v "ardour$version-lua" 2>/dev/null || true)"
[ -n "$runner" ] || missing_tool "Ardour's Lua session runner (ardour$version-lua) is not installed"
# Ardour's own 32-bit float WAV format (no dither), so that non-finite samples
# and exact silence survive the export.
float_format="/usr/share/ardour$version/export/BWAV 32float Export.format"
[ -f "$float_format" ] || missing_tool "Ardour's float WAV export format is not installed"
command -v python3 >/dev/null 2>&1 || missing_tool "python3 is not installed"
# Each step runs under gdb, which tells Ardour's own crash (below) from any other.
command -v gdb >/dev/null 2>&1 || missing_tool "gdb is not installed"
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

# The runner is a shell script that sets Ardour's environment and then execs
# the session program; this copy execs gdb on the program instead, which
# reads its commands (the run with its arguments among them) from the file
# named by KORVALDA_GDB_COMMANDS.
debugged_runner="$scratch/runner-under-gdb"
sed 's|^exec \([^ ]*\) .*|exec gdb -q -batch -return-child-result -x "$KORVALDA_GDB_COMMANDS" \1|' "$runner" >"$debugged_runner"
chmod +x "$debugged_runner"
if ! grep -q '^exec gdb ' "$debugged_runner"; then
    echo "FAIL: $runner does not end by running the session program (exec ...); cannot run it under gdb"
    exit 1
fi

# Runs one step (the arguments are quoted for gdb's shell: none of them
# holds a single quote); the session script's output lands in <base>.out (what it
# prints, DONE or FAIL among it), Ardour's messages in <base>.err and gdb's
# report in <base>.gdb: for a crash, the signal and, per frame of the crashing
# thread, a line "frame <library> <function>".
run_once() {
    step="$1"
    base="$2"
    cat >"$base.cmd" <<GDB
set pagination off
set confirm off
handle SIGPIPE nostop noprint pass
handle SIG32 nostop noprint pass
handle SIG33 nostop noprint pass
run '$here/ardour/render_session.lua' '$step' '$session' '$rate' '$preset' '$plugin' '$decay' >'$base.out' 2>'$base.err'
python
if gdb.selected_inferior().pid != 0:
    frame = gdb.newest_frame()
    while frame is not None:
        print ("frame %s %s" % (gdb.solib_name (frame.pc()) or gdb.current_progspace().filename, frame.name()))
        frame = frame.older()
end
GDB
    KORVALDA_GDB_COMMANDS="$base.cmd" timeout -k 10 120 "$debugged_runner" >"$base.gdb" 2>&1
}

# Ardour 7's headless runner corrupts its own heap now and then, more often
# on a busy machine; its bundled synth does it as well as ours. glibc then
# stops the process inside its allocator, called from Ardour. That crash, and
# only that crash, is recognised: a fatal signal whose crashing thread has an
# allocator frame among its innermost eight and no frame in our plug-in.
is_ardours_own_crash() {
    frames="$1.frames"
    grep '^frame ' "$1.gdb" >"$frames"
    grep -q 'received signal SIG\(SEGV\|ABRT\)' "$1.gdb" \
        && head -n 8 "$frames" | grep -q ' \(unlink_chunk\|_int_malloc\|_int_free\|malloc_printerr\|__malloc_assert\|malloc_consolidate\)$' \
        && ! grep -q "/$plugin\.so " "$frames"
}

# A step passes when the session script says DONE and Ardour then exits with
# status 0. Ardour's own crash before that is retried, up to three attempts;
# anything else fails the check at once: the script reporting FAIL, a hang,
# a non-zero exit, any other crash, and any crash after DONE (while the
# session closes or the plug-in unloads).
run_step() {
    step="$1"
    attempt=1
    while :; do
        [ "$step" = create ] && rm -rf "$session"
        base="$scratch/$step-$attempt"
        run_once "$step" "$base"
        status=$?
        grep -hv "encoder is not available" "$base.out" "$base.err" 2>/dev/null

        finished=false
        grep -q "DONE $step" "$base.out" 2>/dev/null && finished=true
        crashed=false
        grep -q 'received signal SIG' "$base.gdb" && crashed=true

        if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
            echo "FAIL: Ardour did not finish '$step' within 120 s (attempt $attempt)"
            return 1
        fi
        if $crashed; then
            sed -n '/received signal/,$p' "$base.gdb" | grep -v '^frame '
            if $finished; then
                echo "FAIL: Ardour crashed after finishing '$step' (closing the session or unloading the plug-in)"
                return 1
            fi
            if ! is_ardours_own_crash "$base"; then
                echo "FAIL: Ardour crashed during '$step', not in its own known way (see the backtrace above)"
                return 1
            fi
            if [ "$attempt" -ge 3 ]; then
                echo "FAIL: Ardour's own heap corruption ended '$step' three times"
                return 1
            fi
            echo "(Ardour corrupted its own heap during '$step', attempt $attempt; running it again)"
            attempt=$((attempt + 1))
            continue
        fi
        if $finished && [ "$status" -eq 0 ]; then
            return 0
        fi
        if $finished; then
            echo "FAIL: Ardour exited with status $status after finishing '$step'"
        elif grep -q "FAIL" "$base.out" 2>/dev/null; then
            echo "FAIL: the session script failed in '$step'"
        else
            echo "FAIL: Ardour ended '$step' with status $status without finishing it"
            tail -n 20 "$base.gdb"
        fi
        return 1
    done
}

run_step create || exit 1
run_step reload || exit 1

python3 "$here/check_render.py" "$rate" "$session/out/first.wav" "$session/out/reloaded.wav"
