# Sourced by the Ardour checks: finds Ardour's tools and decides what a
# missing one means.
#
# tools/run-tests.sh (the project's test command) installs Ardour and the
# other tools these checks need, and sets KORVALDA_TEST_COMMAND=1: there a
# missing tool is a failure. Run any other way (a bare ctest, the sanitizer
# script excludes these checks anyway), a missing tool skips the check (exit
# code 77, which ctest reports as skipped).

# missing_tool <what is missing>: fails or skips the check, and never returns.
missing_tool() {
    if [ "${KORVALDA_TEST_COMMAND:-}" = 1 ]; then
        echo "FAIL: $1, though the test command installs it (tools/debian-packages.txt)"
        exit 1
    fi
    echo "$1; skipping"
    exit 77
}

# Sets `scanner` to Ardour's VST3 scanner and `libdir` to its library folder.
# KORVALDA_ARDOUR_DIR picks one Ardour library folder (e.g. /usr/lib/ardour7).
find_ardour_scanner() {
    scanner=""
    for candidate in ${KORVALDA_ARDOUR_DIR:-/usr/lib/ardour*}/ardour-vst3-scanner; do
        [ -x "$candidate" ] && scanner="$candidate" && break
    done
    [ -n "$scanner" ] || missing_tool "Ardour's VST3 scanner is not installed"
    libdir="$(dirname "$scanner")"
}
