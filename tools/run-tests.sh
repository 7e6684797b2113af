#!/usr/bin/env bash
# Builds everything (plug-ins, tests, tools, benchmarks) and runs the test
# suite. Tests run with HOME pointing at a scratch folder in the build tree,
# under Xvfb when it is installed (the editor tests need a display).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVALDA_BUILD_DIR:-$root/build-tests}"
jobs="$(nproc)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALDA_BUILD_TESTS=ON
cmake --build "$build" --parallel "$jobs"
cd "$build"
if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a ctest --output-on-failure --parallel "$jobs" "$@"
else
    ctest --output-on-failure --parallel "$jobs" "$@"
fi
