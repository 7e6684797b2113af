#pragma once

#include <cstddef>

#include <juce_graphics/juce_graphics.h>

// The editor's compiled-in fonts and logo images.
//
// Three Barlow faces supply every font of the editor: regular, bold and
// condensed bold. Each typeface is made on first use, shared by every editor
// in the process and released when the module unloads. The logos are decoded
// per editor.
//
// JUCE 7 on Linux crashes on bytes that are not a font (FreeType) and on a
// damaged PNG (libpng through JUCE's error handler), so both are checked
// before they reach the decoders; what fails the check is treated as a failed
// decode.

juce::Typeface::Ptr getRegularTypeface();
juce::Typeface::Ptr getBoldTypeface();
juce::Typeface::Ptr getCondensedBoldTypeface();

// A font of the typeface at the height; the default typeface at that height
// when the typeface is null.
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height);
juce::Font makeRegularFont (float height);
juce::Font makeBoldFont (float height);
juce::Font makeCondensedBoldFont (float height);

// Binary-data names of the logos.
namespace asset_names
{
inline constexpr const char* productLogo = "korvalda_x2_transparent_png";
inline constexpr const char* makerLogo = "logobrisvane_tr808_header_png";
} // namespace asset_names

// Decodes a compiled-in logo by its binary-data name and writes
// "asset load ok name=<name>" or "asset load failed name=<name>" to the
// diagnostics log. A failed or unknown asset gives the null image.
juce::Image loadLogoImage (const char* assetName);
// The same over explicit bytes (logged under the given name).
juce::Image loadLogoImage (const char* assetName, const void* data, size_t size);

// ---- the checks in front of the decoders -------------------------------------------
// An sfnt font (TrueType or CFF outlines) whose table directory lies inside the
// data, each table inside the data, with the tables a glyph renderer needs.
bool isUsableFontData (const void* data, size_t size) noexcept;
// The typeface of checked font data, or null.
juce::Typeface::Ptr createTypefaceFromFontData (const void* data, size_t size);

// A PNG whose chunks are intact (lengths inside the data, CRCs right, IHDR
// first and valid, PLTE where needed, IEND present) and whose image data
// inflates to exactly the rows the header announces, each with a known filter.
bool isIntactPng (const void* data, size_t size) noexcept;
// Checked PNG bytes decoded with JUCE, or the null image.
juce::Image decodeCheckedPng (const void* data, size_t size);
