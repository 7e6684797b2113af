/*
 * Tests the three embedded font faces, the fonts and sizes the look and feel picks for each kind
 * of component, and the embedded logo images. The font checks compare typefaces by pointer, so
 * every caller must get the one shared typeface per face. Character coverage is read with FreeType
 * straight from the raw font bytes, and damaged font bytes must give no typeface. The logo checks
 * decode the real PNG resources, then feed hand-built and corrupted PNG bytes, made with zlib by
 * the helpers at the top, to the checked loader and count its log lines. The last test only writes
 * a picture for people to look at.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "BinaryData.h"
#include "EmbeddedAssets.h"
#include "KorvaldaLookAndFeel.h"
#include "ScratchHome.h"

namespace
{
// The three embedded faces the tests loop over; typefaceOf maps each one to its shared typeface.
enum class Face
{
    regular,
    bold,
    condensedBold
};

// Returns the raw pointer held by each shared getter, so tests can compare typefaces by identity;
// the trailing nullptr is reached only for a value outside the three enumerators.
juce::Typeface* typefaceOf (Face face)
{
    switch (face)
    {
        case Face::regular: return getRegularTypeface().get();
        case Face::bold: return getBoldTypeface().get();
        case Face::condensedBold: return getCondensedBoldTypeface().get();
    }
    return nullptr;
}

// A font matches when its typeface is the very same object as the face's shared one and its height
// is equal within float tolerance; context is streamed into any failure message.
void expectFont (const juce::Font& font, Face face, float height, const juce::String& context)
{
    EXPECT_EQ (font.getTypefacePtr().get(), typefaceOf (face)) << context;
    EXPECT_FLOAT_EQ (font.getHeight(), height) << context;
}

// Copies size bytes of an embedded resource into a vector that a test can change without touching
// the resource.
std::vector<uint8_t> bytesOf (const char* data, int size)
{
    return { reinterpret_cast<const uint8_t*> (data), reinterpret_cast<const uint8_t*> (data) + size };
}

// Writes value most significant byte first, the byte order PNG and TrueType use: 13 at offset 0
// gives 00 00 00 0D. The vector must already hold at least at + 4 bytes.
void putBigEndian32 (std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + (size_t) i] = uint8_t (value >> (24 - 8 * i));
}

// Appends one PNG chunk of 12 + body.size() bytes: the body length, the 4-byte type, the body,
// then a CRC-32. An empty IEND body therefore adds exactly 12 bytes.
void appendChunk (std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body)
{
    const size_t at = png.size();
    png.resize (at + 12 + body.size());
    putBigEndian32 (png, at, (uint32_t) body.size());
    std::memcpy (png.data() + at + 4, type, 4);
    std::copy (body.begin(), body.end(), png.begin() + (std::ptrdiff_t) (at + 8));
    // The CRC covers the type and the body but not the length field, hence it starts at at + 4 and
    // spans body.size() + 4 bytes.
    putBigEndian32 (png, at + 8 + body.size(), (uint32_t) crc32 (0, png.data() + at + 4, (uInt) body.size() + 4));
}

// A 2 x 1 RGBA image whose rows carry the given filter byte.
std::vector<uint8_t> tinyPng (uint8_t filter)
{
    // The fixed eight-byte PNG signature; every chunk follows it.
    std::vector<uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<uint8_t> header (13, 0);
    // Width 2 and height 1 fill the first eight IHDR bytes; the compression, filter and interlace
    // bytes stay 0.
    putBigEndian32 (header, 0, 2);
    putBigEndian32 (header, 4, 1);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    appendChunk (png, "IHDR", header);

    // One scanline: the filter byte, then two RGBA pixels of four bytes each, nine bytes in all.
    // PNG defines filter types 0 to 4, so passing 5 yields a well-formed file with an unknown
    // filter.
    const std::vector<uint8_t> raw { filter, 255, 0, 0, 255, 0, 255, 0, 128 };
    // compressBound gives the worst-case size; compress lowers compressedSize to the real length
    // and the buffer is trimmed to it.
    uLongf compressedSize = compressBound ((uLong) raw.size());
    std::vector<uint8_t> compressed (compressedSize);
    compress (compressed.data(), &compressedSize, raw.data(), (uLong) raw.size());
    compressed.resize (compressedSize);
    appendChunk (png, "IDAT", compressed);
    appendChunk (png, "IEND", {});
    return png;
}

// Offset of the first chunk of the given type in real PNG bytes.
size_t chunkOffset (const std::vector<uint8_t>& png, const char* type)
{
    // Starts just past the signature and hops length + 12 bytes per chunk (length, type and CRC
    // fields around the body). The first chunk sits at 8, so returning 0 can only mean the type
    // was not found.
    size_t pos = 8;
    while (pos + 12 <= png.size())
    {
        const uint32_t length = (uint32_t (png[pos]) << 24) | (uint32_t (png[pos + 1]) << 16)
                                | (uint32_t (png[pos + 2]) << 8) | png[pos + 3];
        if (std::memcmp (png.data() + pos + 4, type, 4) == 0)
            return pos;
        pos += length + 12;
    }
    return 0;
}

// The single-module edition's header mark: embedded in both editions' binary data.
constexpr const char* singleModuleMark = "korvalda_mark_png";
} // namespace

// ---- fonts ---------------------------------------------------------------------------------

TEST (EmbeddedFonts, ThreeBarlowFacesSharedByEveryCaller)
{
    // Each face with the family and style name its typeface must report.
    const std::tuple<Face, const char*, const char*> faces[] {
        { Face::regular, "Barlow", "Regular" },
        { Face::bold, "Barlow", "Bold" },
        { Face::condensedBold, "Barlow Condensed", "Bold" },
    };
    for (const auto& [face, family, style] : faces)
    {
        auto* typeface = typefaceOf (face);
        ASSERT_NE (typeface, nullptr) << family << " " << style;
        EXPECT_EQ (typeface->getName(), family);
        EXPECT_EQ (typeface->getStyle(), style);
        // A second call must hand back the same object, not a fresh typeface.
        EXPECT_EQ (typefaceOf (face), typeface) << "one typeface per face";
    }
    // The font factories must wrap the shared typeface and keep the requested height exactly.
    expectFont (makeRegularFont (12.8f), Face::regular, 12.8f, "regular");
    expectFont (makeBoldFont (9.0f), Face::bold, 9.0f, "bold");
    expectFont (makeCondensedBoldFont (22.0f), Face::condensedBold, 22.0f, "condensed bold");
}

TEST (EmbeddedFonts, ShowEveryCharacterOfTheEditorsTexts)
{
    // JUCE fills a character that a typeface lacks from a fallback typeface
    // (with a glyph number and a width of its own), so asking the JUCE
    // typeface proves nothing: the embedded font's own character map must
    // hold every printable ASCII character, which covers every text of the
    // editor ("Voice 3 - Snare/Hat (F#1 / MIDI 42)", "Random/S&H", "1/16",
    // "Digital+ Expert", "Noise: 0.50 Hz", ...).
    FT_Library library = nullptr;
    // FreeType returns 0 on success; the test stops if the library cannot start.
    ASSERT_EQ (FT_Init_FreeType (&library), 0);
    const std::tuple<const char*, const char*, int> fonts[] {
        { "regular", BinaryData::barlow_regular_ttf, BinaryData::barlow_regular_ttfSize },
        { "bold", BinaryData::barlow_bold_ttf, BinaryData::barlow_bold_ttfSize },
        { "condensed bold", BinaryData::barlow_condensed_bold_ttf, BinaryData::barlow_condensed_bold_ttfSize },
    };
    for (const auto& [name, data, size] : fonts)
    {
        FT_Face face = nullptr;
        // Opens face 0 of each embedded font straight from its resource bytes; a nonzero result
        // means FreeType cannot parse the file.
        ASSERT_EQ (FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (data), size, 0, &face), 0) << name;
        // Printable ASCII runs from 0x20 (space) to 0x7e; FreeType answers glyph index 0 for a
        // character the font's map lacks.
        for (FT_ULong c = 0x20; c < 0x7f; ++c)
            EXPECT_NE (FT_Get_Char_Index (face, c), 0u) << name << ": character '" << (char) c << "'";
        FT_Done_Face (face);
    }
    // Each face was released in the loop, so the library can be freed last.
    FT_Done_FreeType (library);
}

TEST (EmbeddedFonts, BytesThatAreNoUsableFontGiveNoTypefaceAndTheDefaultFont)
{
    const auto real = bytesOf (BinaryData::barlow_bold_ttf, BinaryData::barlow_bold_ttfSize);
    // The undamaged bold font must pass first, so that each rejection below comes from the damage
    // made to a copy.
    ASSERT_TRUE (isUsableFontData (real.data(), real.size()));

    auto tableBeyondEnd = real;
    // An sfnt file starts with a 12-byte header; the table records follow, 16 bytes each (tag,
    // checksum, offset, length). Offset 12 + 8 is the first record's offset field, pointed 4 bytes
    // short of the end so the table runs past it.
    putBigEndian32 (tableBeyondEnd, 12 + 8, (uint32_t) real.size() - 4); // first table's offset
    auto tooManyTables = real;
    // Bytes 4 and 5 hold the table count in big-endian order; a high byte of 0x7f claims a
    // directory far larger than the file.
    tooManyTables[4] = 0x7f;
    // Keeps only the 12-byte header and zeroes its table count.
    auto noGlyphTables = std::vector<uint8_t> (real.begin(), real.begin() + 12);
    noGlyphTables[4] = 0;
    noGlyphTables[5] = 0;
    // Plain text and a PNG are bytes of the wrong kind entirely.
    const std::string text ("this is no font at all, just some words");
    const auto png = bytesOf (BinaryData::korvalda_mark_png, BinaryData::korvalda_mark_pngSize);

    const std::pair<const char*, std::vector<uint8_t>> cases[] {
        { "empty", {} },
        { "text", { text.begin(), text.end() } },
        { "png", png },
        { "truncated", { real.begin(), real.begin() + 2000 } },
        { "header only", { real.begin(), real.begin() + 12 } },
        { "table beyond the end", tableBeyondEnd },
        { "too many tables", tooManyTables },
        { "no tables", noGlyphTables },
    };
    for (const auto& [name, bytes] : cases)
    {
        // Both the check and the typeface factory must reject every case, including the empty one.
        EXPECT_FALSE (isUsableFontData (bytes.data(), bytes.size())) << name;
        EXPECT_EQ (createTypefaceFromFontData (bytes.data(), bytes.size()), nullptr) << name;
    }

    // A null typeface gives JUCE's default sans-serif font, still at the height asked for.
    const auto fallback = makeFont (nullptr, 13.0f);
    EXPECT_FLOAT_EQ (fallback.getHeight(), 13.0f);
    EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

// ---- fonts chosen by the look and feel ------------------------------------------------------

TEST (KorvaldaLookAndFeelFonts, LabelsByComponentName)
{
    // The expected face and height per label name. The upper-case "VOICEMODE" and "modeParam"
    // expect the same bold 12 as "modeLabel", "paramTitle" gets the title font ahead of
    // paramLabel's 12.5, and unmatched names such as "" or "Volume" get the regular 12.
    const std::tuple<const char*, Face, float> cases[] {
        { "panelTitle", Face::condensedBold, 20.0f },
        { "modeLabel", Face::bold, 12.0f },
        { "paramLabel", Face::bold, 12.5f },
        { "modulatorTypeLabel", Face::regular, 12.0f },
        { "modulationDestinationLabel", Face::regular, 12.0f },
        { "", Face::regular, 12.0f },
        { "VOICEMODE", Face::bold, 12.0f },
        { "paramTitle", Face::condensedBold, 20.0f }, // "title" is tested first
        { "modeParam", Face::bold, 12.0f },
        { "Volume", Face::regular, 12.0f },
    };
    KorvaldaLookAndFeel lookAndFeel;
    for (const auto& [name, face, height] : cases)
    {
        juce::Label label (name);
        // The 40-point condensed font set on the label must not leak into the result.
        label.setFont (makeCondensedBoldFont (40.0f)); // ignored: the name decides
        expectFont (lookAndFeel.getLabelFont (label), face, height, juce::String ("label \"") + name + "\"");
    }
}

TEST (KorvaldaLookAndFeelFonts, ButtonsCombosAndMenusByExactName)
{
    KorvaldaLookAndFeel lookAndFeel;
    // Button names are compared exactly: "SkinToggle", with a capital S, does not get skinToggle's
    // 10.5. The requested button height is passed in each row.
    const std::tuple<const char*, int, float> buttons[] {
        { "skinToggle", 18, 10.5f },
        { "velocityToggle", 18, 10.0f },
        { "SkinToggle", 30, 19.0f },
        { "footerModulation", 22, 12.0f },
        { "", 24, 13.0f },
    };
    for (const auto& [name, buttonHeight, height] : buttons)
    {
        juce::TextButton button (name);
        expectFont (lookAndFeel.getTextButtonFont (button, buttonHeight), Face::bold, height,
                    juce::String ("button \"") + name + "\"");
    }

    // Only the exact "voiceMode" gets 15.5; the lower-case spelling falls back to the unnamed
    // combo's 14.
    const std::pair<const char*, float> combos[] { { "voiceMode", 15.5f }, { "voicemode", 14.0f }, { "", 14.0f } };
    for (const auto& [name, height] : combos)
    {
        juce::ComboBox combo (name);
        expectFont (lookAndFeel.getComboBoxFont (combo), Face::bold, height, juce::String ("combo \"") + name + "\"");
    }

    expectFont (lookAndFeel.getPopupMenuFont(), Face::bold, 15.0f, "popup menu");
}

TEST (KorvaldaLookAndFeel, PopupItemsAreAtLeast24High)
{
    KorvaldaLookAndFeel lookAndFeel;
    // Separators and plain items, asked with standard heights below, at and above 24, must all
    // come back at least 24 high.
    for (bool separator : { false, true })
        for (int standard : { 0, 10, 24, 30 })
        {
            int width = 0, height = 0;
            lookAndFeel.getIdealPopupMenuItemSize ("Classic Advanced View", separator, standard, width, height);
            EXPECT_GE (height, 24) << "separator " << separator << " standard " << standard;
        }
}

TEST (KorvaldaLookAndFeel, DotAndTickCountsBySize)
{
    // Each step is checked on both sides: 43 gives 9 dots and 44 gives 11, 61 gives 11 and 62
    // gives 13.
    const std::pair<float, int> dots[] { { 20.0f, 9 }, { 43.0f, 9 }, { 44.0f, 11 }, { 61.0f, 11 }, { 62.0f, 13 }, { 96.0f, 13 } };
    for (const auto& [size, count] : dots)
        EXPECT_EQ (KorvaldaLookAndFeel::rotaryDotCount (size), count) << size;

    // 219 still gives 11 ticks, 240 gives 12, and widths from 300 up to the 1056 of the output
    // slider give 15.
    const std::pair<float, int> ticks[] { { 100.0f, 11 }, { 219.0f, 11 }, { 240.0f, 12 }, { 300.0f, 15 }, { 400.0f, 15 }, { 1056.0f, 15 } };
    for (const auto& [width, count] : ticks)
        EXPECT_EQ (KorvaldaLookAndFeel::linearTickCount (width), count) << width;
}

// ---- logos ---------------------------------------------------------------------------------

TEST (EmbeddedLogos, DecodeAsRgbaAtTheirSizesAndLogEachLoad)
{
    // home collects the log lines that are compared at the end of the test.
    ScratchHome home;
    const std::tuple<const char*, int, int> logos[] {
        { asset_names::productLogo, 2240, 480 },
        { asset_names::makerLogo, 2040, 384 },
        { singleModuleMark, 2240, 480 },
    };
    for (const auto& [name, width, height] : logos)
    {
        const auto image = loadLogoImage (name);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), width) << name;
        EXPECT_EQ (image.getHeight(), height) << name;
        EXPECT_TRUE (image.hasAlphaChannel()) << name;
        // The top-left pixel must be fully transparent, so the logos can sit on either skin's
        // header colour.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << name << ": transparent background";
    }
    // One "asset load ok" line per load, in load order; the third name is singleModuleMark's
    // value.
    EXPECT_EQ (home.logMessages(), juce::StringArray ({ "asset load ok name=korvalda_x2_transparent_png",
                                                        "asset load ok name=logobrisvane_tr808_header_png",
                                                        "asset load ok name=korvalda_mark_png" }));
}

TEST (EmbeddedLogos, DamagedPngBytesNeverReachTheDecoder)
{
    ScratchHome home;
    const auto real = bytesOf (BinaryData::korvalda_mark_png, BinaryData::korvalda_mark_pngSize);
    // chunkOffset returns 0 only when no IDAT exists, so a positive offset proves the chunk was
    // found.
    const size_t idat = chunkOffset (real, "IDAT");
    ASSERT_GT (idat, 0u);

    auto flippedData = real;
    // Skips the 8 bytes of length and type and changes a byte 100 bytes into the compressed data,
    // so the stored CRC no longer matches.
    flippedData[idat + 8 + 100] ^= 0x5a;
    auto flippedDataWithCrc = flippedData; // intact chunk, broken zlib stream
    // Reads the IDAT body length so the CRC position, right after the body, can be found.
    const uint32_t idatLength = (uint32_t (real[idat]) << 24) | (uint32_t (real[idat + 1]) << 16)
                                | (uint32_t (real[idat + 2]) << 8) | real[idat + 3];
    // Recomputes the CRC over the type and the changed body; the chunk now passes its checksum and
    // only the zlib stream inside it is damaged.
    putBigEndian32 (flippedDataWithCrc, idat + 8 + idatLength,
                    (uint32_t) crc32 (0, flippedDataWithCrc.data() + idat + 4, idatLength + 4));
    const std::string text ("definitely not an image");

    // Controls for the helpers: a filter-0 image must pass the integrity check and a filter-4 one
    // must decode, so the rejection of filter 5 below comes from the filter byte and not from the
    // writer.
    ASSERT_TRUE (isIntactPng (tinyPng (0).data(), tinyPng (0).size())) << "the test's own PNG writer works";
    ASSERT_TRUE (decodeCheckedPng (tinyPng (4).data(), tinyPng (4).size()).isValid());

    const std::pair<const char*, std::vector<uint8_t>> cases[] {
        { "empty", {} },
        { "text", { text.begin(), text.end() } },
        { "signature only", { real.begin(), real.begin() + 8 } },
        { "truncated", { real.begin(), real.begin() + (std::ptrdiff_t) real.size() / 2 } },
        { "no IEND", { real.begin(), real.end() - 12 } },
        { "image data changed", flippedData },
        { "image data changed, checksum rewritten", flippedDataWithCrc },
        { "unknown row filter", tinyPng (5) },
    };
    for (const auto& [name, bytes] : cases)
    {
        EXPECT_FALSE (isIntactPng (bytes.data(), bytes.size())) << name;
        // Loads the bytes under the product logo's name, so every failure is logged under that
        // name.
        EXPECT_FALSE (loadLogoImage (asset_names::productLogo, bytes.data(), bytes.size()).isValid()) << name;
    }
    // Exactly one failure line per case, all under the product logo's name.
    EXPECT_EQ (home.countMessages ("asset load failed name=korvalda_x2_transparent_png"), (int) std::size (cases));
    // An unknown asset name gives no image and one failure line of its own.
    EXPECT_FALSE (loadLogoImage ("no_such_asset_png").isValid());
    EXPECT_EQ (home.countMessages ("asset load failed name=no_such_asset_png"), 1);
}

// Draws the logos at the sizes the window's header gives them, on both skins'
// header colours, for people to look at (editor-renders/logos_in_header.png,
// enlarged four times without smoothing); nothing here compares pixels.
TEST (EmbeddedLogos, RenderAtHeaderSize)
{
    ScratchHome home;
    const auto product = loadLogoImage (asset_names::productLogo);
    const auto mark = loadLogoImage (singleModuleMark);
    const auto maker = loadLogoImage (asset_names::makerLogo);

    // 440 by 120, split into two 60-row bands, one per skin.
    juce::Image header (juce::Image::ARGB, 440, 120, true);
    {
        juce::Graphics g (header);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        for (int skin : { 0, 1 })
        {
            const auto p = makeSkinPalette (skin);
            const int top = skin * 60;
            // The dark band is filled with palette slot 0 and the light band with slot 1.
            g.setColour (p[skin == 0 ? 0 : 1]);
            g.fillRect (0, top, 440, 60);
            g.setOpacity (1.0f);
            // The logos shrink to fit their boxes, centred, but are never enlarged.
            const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
            // The dark band shows the product logo, the light band the single-module mark.
            g.drawImage (skin == 0 ? product : mark, juce::Rectangle<float> (20.0f, (float) top + 12.0f, 210.0f, 40.0f), placement);
            g.drawImage (maker, juce::Rectangle<float> (256.0f, (float) top + 17.0f, 168.0f, 30.0f), placement);
        }
    }

    juce::Image enlarged (juce::Image::ARGB, header.getWidth() * 4, header.getHeight() * 4, true);
    {
        juce::Graphics g (enlarged);
        // Low-quality resampling keeps each pixel a sharp 4 by 4 block when the header is
        // enlarged.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (header, juce::AffineTransform::scale (4.0f));
    }

    const juce::File folder (KORVALDA_EDITOR_RENDERS);
    folder.createDirectory();
    const auto file = folder.getChildFile ("logos_in_header.png");
    // Deleted first, because JUCE's FileOutputStream writes at the end of an existing file and
    // would append to an earlier render.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (enlarged, out));
}
