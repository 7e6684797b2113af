#!/usr/bin/env bash
# Builds the Windows bundles and test programs (tools/build-windows.sh --tests)
# and runs the Windows tests under Wine: the engine tests (wide AVX2 and
# baseline lane forms), the engine render dump and the binary checks. Then
# compares every engine render of the Windows build with the Linux build's,
# byte for byte.
#
# The Linux side comes from the Linux build folder (KORVALDA_BUILD_DIR,
# default build-tests, as tools/run-tests.sh makes it; configured here when
# missing): only its engine_render_dump target is built.
#
# Environment as for tools/build-windows.sh (KORVALDA_WINDOWS_BUILD_DIR,
# KORVALDA_JOBS).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVALDA_WINDOWS_BUILD_DIR:-$root/build-windows}"
linux_build="${KORVALDA_BUILD_DIR:-$root/build-tests}"
jobs="${KORVALDA_JOBS:-$(nproc)}"
export KORVALDA_WINDOWS_BUILD_DIR="$build"

if grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo; then
    echo "This processor has AVX2 and FMA: the tests run the wide and the baseline lane forms."
else
    echo "This processor lacks AVX2 or FMA: only the baseline lane forms can run here."
fi

"$root/tools/build-windows.sh" --tests
(cd "$build" && ctest --output-on-failure --parallel "$jobs")

if [ ! -f "$linux_build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALDA_BUILD_TESTS=ON
fi
cmake --build "$linux_build" --parallel "$jobs" --target engine_render_dump
"$linux_build/tests/engine_render_dump" "$linux_build/engine-renders-linux.bin"
"$linux_build/tests/engine_render_dump" --compare "$linux_build/engine-renders-linux.bin" "$build/engine-renders-windows.bin"
