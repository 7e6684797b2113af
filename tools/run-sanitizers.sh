#!/usr/bin/env bash
# Sanitizer run: the unit, engine and end-to-end tests (the plug-in bundle they
# load included) built with Clang's AddressSanitizer and UndefinedBehaviorSanitizer,
# the Ardour checks excluded (Ardour's tools hang at exit with the sanitizer
# runtime preloaded), then each fuzz target for 60 seconds (tools/fuzz.sh).
#
# KORVALDA_SANITIZE_BUILD_DIR chooses the build folder (default build-sanitize/),
# KORVALDA_JOBS the parallelism, KORVALDA_FUZZ_SECONDS the fuzzing time per target.
# Arguments are passed to ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVALDA_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="${KORVALDA_JOBS:-$(nproc)}"
seconds="${KORVALDA_FUZZ_SECONDS:-60}"

"$root/tools/deps.sh" --if-missing

# -O1: sanitizer reports stay readable and the build stays quick.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DKORVALDA_SANITIZE=ON -DKORVALDA_BUILD_TESTS=ON
cmake --build "$build" --parallel "$jobs"

if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

cd "$build"
"$root/tools/with-xvfb.sh" ctest --output-on-failure --parallel "$jobs" --label-exclude thirdparty "$@"

"$root/tools/fuzz.sh" run "$seconds" "$build"
