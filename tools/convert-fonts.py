#!/usr/bin/python3
"""Turns the editor's three Barlow faces from the WOFF2 files of the npm
packages @fontsource/barlow and @fontsource/barlow-condensed (latin subset)
into the TrueType files under resources/fonts/. Run once by hand when the
fonts change; the build only embeds the committed .ttf files.

    mkdir /tmp/fonts && cd /tmp/fonts
    npm pack @fontsource/barlow @fontsource/barlow-condensed
    for f in *.tgz; do mkdir "${f%.tgz}" && tar xzf "$f" -C "${f%.tgz}"; done
    /usr/bin/python3 tools/convert-fonts.py /tmp/fonts resources/fonts

Needs Debian's python3-fonttools and python3-brotli.
"""
import pathlib
import sys

from fontTools.ttLib import TTFont

# (package folder prefix, file inside the package's files/ folder, output name)
FACES = [
    ("fontsource-barlow-", "barlow-latin-400-normal.woff2", "barlow_regular.ttf"),
    ("fontsource-barlow-", "barlow-latin-700-normal.woff2", "barlow_bold.ttf"),
    ("fontsource-barlow-condensed-", "barlow-condensed-latin-700-normal.woff2", "barlow_condensed_bold.ttf"),
]

# Every character the editor shows must be in the font: typefaces made from
# memory have no glyph fallback.
REQUIRED = "".join(chr(c) for c in range(0x20, 0x7f))


def find_source(root: pathlib.Path, prefix: str, name: str) -> pathlib.Path:
    for folder in sorted(root.glob(prefix + "[0-9]*")):
        candidate = folder / "package" / "files" / name
        if candidate.is_file():
            return candidate
    sys.exit(f"missing {name} under {root}/{prefix}<version>/package/files")


def main() -> None:
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source_root = pathlib.Path(sys.argv[1])
    target = pathlib.Path(sys.argv[2])
    target.mkdir(parents=True, exist_ok=True)
    for prefix, name, output in FACES:
        font = TTFont(find_source(source_root, prefix, name))
        if "glyf" not in font:
            sys.exit(f"{name} has no TrueType outlines")
        cmap = font.getBestCmap()
        missing = [c for c in REQUIRED if ord(c) not in cmap]
        if missing:
            sys.exit(f"{name} lacks {''.join(missing)!r}")
        font.flavor = None
        font.save(target / output)
        print(f"{output}: {len(font.getGlyphOrder())} glyphs, {font['name'].getDebugName(4)}")


if __name__ == "__main__":
    main()
