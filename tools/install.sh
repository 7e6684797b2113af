#!/usr/bin/env bash
# One step for a new machine: install the build dependencies, build both
# plug-ins in Release and copy their bundles into ~/.vst3.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALDA_BUILD_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)"
mkdir -p "$HOME/.vst3"
for bundle in "$build"/*_artefacts/Release/VST3/*.vst3; do
    rm -rf "$HOME/.vst3/$(basename "$bundle")"
    cp -r "$bundle" "$HOME/.vst3/"
    echo "installed $HOME/.vst3/$(basename "$bundle")"
done
