#!/usr/bin/env bash
# Makes the README's pictures of both editors with the editor's own screenshot
# mode: opens each built bundle's editor in korvalda_editor_host (under Xvfb
# when there is no display), with a scratch HOME so that the editor opens in
# its initial state, and copies the two pictures it writes beside the bundle
# into docs/ (editor-dark.png and editor-light.png for KorvaldaX2,
# editor-single-dark.png and editor-single-light.png for Korvalda).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVALDA_BUILD_DIR:-$root/build-tests}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/.config" "$root/docs"

for pair in "KorvaldaX2:editor" "Korvalda:editor-single"; do
    product="${pair%%:*}"
    prefix="${pair#*:}"
    bundle="$(ls -d "$build"/"$product"_artefacts/*/VST3/"$product".vst3 | head -n 1)"
    shots="$(dirname "$bundle")/GuiScreenshots"
    rm -f "$shots"/korvalda_*_skin_final.png
    run=(env KORVALDA_CAPTURE_SCREENSHOTS=1 HOME="$scratch" "$build/korvalda_editor_host" --plugin "$bundle"
         --seconds 30 --until "$shots/korvalda_light_skin_final.png")
    if [ -n "${DISPLAY:-}" ]; then "${run[@]}"; else xvfb-run -a "${run[@]}"; fi

    cp "$shots/korvalda_dark_skin_final.png" "$root/docs/$prefix-dark.png"
    cp "$shots/korvalda_light_skin_final.png" "$root/docs/$prefix-light.png"
    echo "wrote $root/docs/$prefix-dark.png and $root/docs/$prefix-light.png"
done
