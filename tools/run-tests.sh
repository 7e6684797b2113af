#!/usr/bin/env bash
# Builds everything (plug-ins, tests, tools, benchmarks) and runs the test
# suite. Tests run with HOME pointing at a scratch folder in the build tree,
# under Xvfb when it is installed (the editor tests need a display), on one
# server that stays up for the whole run (tools/with-xvfb.sh).
#
# Debian packages from tools/debian-packages.txt that are missing are
# installed first, as tools/install.sh does (with sudo when not root).
# KORVALDA_BUILD_DIR chooses the build folder, KORVALDA_JOBS the number of
# parallel build jobs and tests (default: the number of processors).
#
# KORVALDA_TEST_COMMAND=1 tells the tests that they run as this command, with
# every package of the list installed: the third-party host checks fail
# instead of skipping when a tool they need is missing, and golden renders
# refuse to be recorded.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVALDA_BUILD_DIR:-$root/build-tests}"
jobs="${KORVALDA_JOBS:-$(nproc)}"

"$root/tools/deps.sh" --if-missing
# The sources' formatting (.clang-format) first: a cheap check that fails before the build.
"$root/tools/check-format.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALDA_BUILD_TESTS=ON
cmake --build "$build" --parallel "$jobs"
cd "$build"
export KORVALDA_TEST_COMMAND=1
"$root/tools/with-xvfb.sh" ctest --output-on-failure --parallel "$jobs" "$@"
