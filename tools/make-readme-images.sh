#!/usr/bin/env bash
# Makes the README's pictures of the editor with the editor's own screenshot
# mode: opens the built bundle's editor in korvalda_editor_host (under Xvfb
# when there is no display), with a scratch HOME so that the editor opens in
# its initial state, and copies the two pictures it writes beside the bundle
# into docs/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVALDA_BUILD_DIR:-$root/build-tests}"
bundle="$(ls -d "$build"/KorvaldaX2_artefacts/*/VST3/KorvaldaX2.vst3 | head -n 1)"
shots="$(dirname "$bundle")/GuiScreenshots"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/.config"

rm -f "$shots"/korvalda_*_skin_final.png
run=(env KORVALDA_CAPTURE_SCREENSHOTS=1 HOME="$scratch" "$build/korvalda_editor_host" --plugin "$bundle"
     --seconds 30 --until "$shots/korvalda_light_skin_final.png")
if [ -n "${DISPLAY:-}" ]; then "${run[@]}"; else xvfb-run -a "${run[@]}"; fi

mkdir -p "$root/docs"
cp "$shots/korvalda_dark_skin_final.png" "$root/docs/editor-dark.png"
cp "$shots/korvalda_light_skin_final.png" "$root/docs/editor-light.png"
echo "wrote $root/docs/editor-dark.png and $root/docs/editor-light.png"
