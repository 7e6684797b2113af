/*
 * Checks embedded font and PNG data structurally before handing it to JUCE, so bad bytes give a
 * null typeface or an invalid image. Font data passes only if the sfnt header and table directory
 * are consistent and the required tables exist. Each typeface is created at most once per process.
 * A PNG passes in three stages: a chunk walk that checks CRCs, order and the header fields and
 * gathers the IDAT bytes; a zlib inflate to exactly the size the header implies; and a check of
 * every row's filter byte. Only data that passes all three reaches juce::ImageFileFormat.
 */
#include "EmbeddedAssets.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "BinaryData.h"
#include "DiagnosticsLog.h"

namespace
{
uint32_t readBigEndian32 (const uint8_t* p) noexcept
{
    // PNG and sfnt both store integers big-endian.
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
}

uint16_t readBigEndian16 (const uint8_t* p) noexcept
{
    return uint16_t ((p[0] << 8) | p[1]);
}

juce::Typeface::Ptr typefaceFromResource (const char* data, int size)
{
    // A negative or zero size becomes 0, which isUsableFontData rejects because it is under 12
    // bytes.
    return createTypefaceFromFontData (data, size > 0 ? (size_t) size : 0u);
}

// ---- PNG structure -------------------------------------------------------------------

struct PngHeader
{
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
};

int channelsOf (int colourType) noexcept
{
    switch (colourType)
    {
        case 0: return 1; // grey
        case 2: return 3; // RGB
        case 3: return 1; // palette index
        case 4: return 2; // grey + alpha
        case 6: return 4; // RGBA
        default: return 0;
    }
}

bool isValidDepth (int colourType, int bitDepth) noexcept
{
    switch (colourType)
    {
        case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
        case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
        case 2:
        case 4:
        case 6: return bitDepth == 8 || bitDepth == 16;
        default: return false;
    }
}

// Bytes of one filtered row of `width` pixels, without the filter byte.
uint64_t rowBytes (const PngHeader& h, uint64_t width) noexcept
{
    // Rows are padded to whole bytes. For example, width 10 in 8-bit RGBA is 320 bits, or 40
    // bytes. Width 10 in 1-bit grey is 10 bits, rounded up to 2 bytes.
    return (width * (uint64_t) channelsOf (h.colourType) * (uint64_t) h.bitDepth + 7) / 8;
}

// The seven Adam7 passes as (x start, y start, x step, y step).
// clang-format off
constexpr std::array<std::array<uint32_t, 4>, 7> adam7 { { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 },
                                                           { 2, 0, 4, 4 }, { 0, 2, 2, 4 }, { 1, 0, 2, 2 },
                                                           { 0, 1, 1, 2 } } };
// clang-format on

// Walks the filter byte of every row of the inflated image data.
bool rowsAreWellFiltered (const PngHeader& h, const std::vector<uint8_t>& pixels) noexcept
{
    size_t offset = 0;
    // `offset` runs on across the interlace passes, so they must be walked in Adam7 order. A pass
    // with no pixels contributes no rows and no filter bytes. Filter types 0..4 are the only ones
    // accepted.
    auto walk = [&] (uint64_t width, uint64_t rows) {
        if (width == 0 || rows == 0)
            return true;
        const auto stride = 1 + rowBytes (h, width);
        for (uint64_t r = 0; r < rows; ++r)
        {
            if (offset >= pixels.size() || pixels[offset] > 4)
                return false;
            offset += (size_t) stride;
        }
        return true;
    };

    if (h.interlace == 0)
        return walk (h.width, h.height) && offset == pixels.size();

    for (const auto& pass : adam7)
    {
        // A pass holds ceil((width - start) / step) pixels per row. For example, width 10 gives 2
        // in the first pass (start 0, step 8) and 1 in the second (start 4).
        const uint64_t w = h.width > pass[0] ? (h.width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const uint64_t r = h.height > pass[1] ? (h.height - pass[1] + pass[3] - 1) / pass[3] : 0;
        if (! walk (w, r))
            return false;
    }
    return offset == pixels.size();
}

uint64_t expectedImageBytes (const PngHeader& h) noexcept
{
    if (h.interlace == 0)
        return (uint64_t) h.height * (1 + rowBytes (h, h.width));

    uint64_t total = 0;
    for (const auto& pass : adam7)
    {
        const uint64_t w = h.width > pass[0] ? (h.width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const uint64_t r = h.height > pass[1] ? (h.height - pass[1] + pass[3] - 1) / pass[3] : 0;
        if (w > 0 && r > 0)
            total += r * (1 + rowBytes (h, w));
    }
    return total;
}

// Inflates the concatenated IDAT data; true when the zlib stream is whole
// (checksum included) and gives exactly `expected` bytes.
bool inflateExactly (const std::vector<uint8_t>& compressed, uint64_t expected, std::vector<uint8_t>& out)
{
    // Far beyond any image this editor embeds; refuses absurd headers before allocating.
    constexpr uint64_t limit = 256ull * 1024 * 1024;
    if (expected == 0 || expected > limit)
        return false;

    // The spare byte leaves room for output beyond `expected`, so a stream that yields too much
    // shows up in the produced count.
    out.assign ((size_t) expected + 1, 0);
    z_stream stream {};
    if (inflateInit (&stream) != Z_OK)
        return false;

    stream.next_in = const_cast<Bytef*> (compressed.data());
    stream.avail_in = (uInt) compressed.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt) out.size();
    // All input and output are supplied at once, so a single Z_FINISH call must reach the end of
    // the stream for the data to count as whole.
    const int result = inflate (&stream, Z_FINISH);
    const auto produced = (uint64_t) stream.total_out;
    inflateEnd (&stream);

    if (result != Z_STREAM_END || produced != expected)
        return false;
    out.resize ((size_t) expected);
    return true;
}

bool readPngStructure (const uint8_t* bytes, size_t size, PngHeader& header, std::vector<uint8_t>& imageData)
{
    static constexpr uint8_t signature[8] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (bytes == nullptr || size < 8 || std::memcmp (bytes, signature, 8) != 0)
        return false;

    bool seenHeader = false, seenPalette = false, seenData = false, dataEnded = false;
    size_t pos = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the body and a 4-byte CRC, so 12 bytes of
    // overhead. A tail shorter than that ends the loop without IEND.
    while (pos + 12 <= size)
    {
        const uint32_t length = readBigEndian32 (bytes + pos);
        // The length is capped at PNG's 2^31 - 1 and must fit in the bytes that remain.
        if (length > 0x7fffffffu || (uint64_t) length + 12 > (uint64_t) (size - pos))
            return false;

        const uint8_t* type = bytes + pos + 4;
        const uint8_t* body = bytes + pos + 8;
        const uint32_t storedCrc = readBigEndian32 (body + length);
        // The CRC, computed with zlib's crc32, covers the type and the body, starting at `type`
        // and running for length + 4 bytes.
        if ((uint32_t) crc32 (0, type, length + 4) != storedCrc)
            return false;

        const auto is = [type] (const char* name) { return std::memcmp (type, name, 4) == 0; };

        if (! seenHeader)
        {
            // The first chunk must be a 13-byte IHDR. Bytes 10 and 11, the compression and filter
            // methods, must be 0, and the interlace method must be 0 or 1.
            if (! is ("IHDR") || length != 13)
                return false;
            header.width = readBigEndian32 (body);
            header.height = readBigEndian32 (body + 4);
            header.bitDepth = body[8];
            header.colourType = body[9];
            header.interlace = body[12];
            if (header.width == 0 || header.height == 0 || header.width > 0x7fffffffu || header.height > 0x7fffffffu
                || ! isValidDepth (header.colourType, header.bitDepth) || body[10] != 0 || body[11] != 0
                || header.interlace > 1)
                return false;
            seenHeader = true;
        }
        else if (is ("IHDR"))
        {
            return false;
        }
        else if (is ("PLTE"))
        {
            // The palette must come before the image data and hold 1 to 256 three-byte entries.
            if (seenData || length == 0 || length % 3 != 0 || length > 768)
                return false;
            seenPalette = true;
        }
        else if (is ("IDAT"))
        {
            // All IDAT chunks must be consecutive. Colour type 3 cannot start image data without a
            // palette.
            if (dataEnded || (header.colourType == 3 && ! seenPalette))
                return false;
            seenData = true;
            imageData.insert (imageData.end(), body, body + length);
        }
        else if (is ("IEND"))
        {
            // Bytes after IEND are never read.
            return length == 0 && seenData;
        }
        else
        {
            // An unknown chunk that a decoder must understand is refused.
            if ((type[0] & 0x20) == 0)
                return false;
            if (seenData)
                dataEnded = true;
        }

        // Any other chunk that follows image data closes the IDAT run, so a later IDAT is refused.
        if (seenData && ! is ("IDAT"))
            dataEnded = true;
        pos += (size_t) length + 12;
    }
    return false; // no IEND
}

// ---- sfnt structure ------------------------------------------------------------------

bool hasTable (const uint8_t* directory, int tableCount, const char* tag) noexcept
{
    // Directory entries are 16 bytes each: tag, checksum, offset and length.
    for (int i = 0; i < tableCount; ++i)
        if (std::memcmp (directory + 16 * i, tag, 4) == 0)
            return true;
    return false;
}
} // namespace

// ---- fonts --------------------------------------------------------------------------------

bool isUsableFontData (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (bytes == nullptr || size < 12)
        return false;

    const uint32_t version = readBigEndian32 (bytes);
    const bool trueTypeOutlines = version == 0x00010000u || version == 0x74727565u; // 1.0 or 'true'
    const bool cffOutlines = version == 0x4f54544fu;                                // 'OTTO'
    if (! trueTypeOutlines && ! cffOutlines)
        return false;

    const int tableCount = readBigEndian16 (bytes + 4);
    // The 12-byte offset table and the whole directory must fit in the data.
    if (tableCount == 0 || 12 + 16 * (uint64_t) tableCount > size)
        return false;

    const uint8_t* directory = bytes + 12;
    for (int i = 0; i < tableCount; ++i)
    {
        // 64-bit arithmetic keeps offset + length from wrapping.
        const uint64_t offset = readBigEndian32 (directory + 16 * i + 8);
        const uint64_t length = readBigEndian32 (directory + 16 * i + 12);
        if (offset + length > size)
            return false;
    }

    for (const char* tag : { "cmap", "head", "hhea", "hmtx", "maxp" })
        if (! hasTable (directory, tableCount, tag))
            return false;

    // TrueType outlines need glyf and loca, while CFF outlines need a "CFF " table.
    return trueTypeOutlines ? (hasTable (directory, tableCount, "glyf") && hasTable (directory, tableCount, "loca"))
                            : hasTable (directory, tableCount, "CFF ");
}

juce::Typeface::Ptr createTypefaceFromFontData (const void* data, size_t size)
{
    if (! isUsableFontData (data, size))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, size);
}

juce::Typeface::Ptr getRegularTypeface()
{
    // The static is initialised on the first call only. A typeface that fails the check caches
    // nullptr, so every later call also returns nullptr and makeFont falls back to a default font.
    static const juce::Typeface::Ptr typeface = typefaceFromResource (BinaryData::barlow_regular_ttf,
                                                                      BinaryData::barlow_regular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr getBoldTypeface()
{
    static const juce::Typeface::Ptr typeface = typefaceFromResource (BinaryData::barlow_bold_ttf,
                                                                      BinaryData::barlow_bold_ttfSize);
    return typeface;
}

juce::Typeface::Ptr getCondensedBoldTypeface()
{
    static const juce::Typeface::Ptr typeface = typefaceFromResource (BinaryData::barlow_condensed_bold_ttf,
                                                                      BinaryData::barlow_condensed_bold_ttfSize);
    return typeface;
}

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height);

    // JUCE 7 keeps an embedded typeface only through the constructor and
    // setHeight; restyling the font would look the family up among system fonts.
    juce::Font font (typeface);
    font.setHeight (height);
    return font;
}

// clang-format off
juce::Font makeRegularFont (float height)       { return makeFont (getRegularTypeface(), height); }
juce::Font makeBoldFont (float height)          { return makeFont (getBoldTypeface(), height); }
juce::Font makeCondensedBoldFont (float height) { return makeFont (getCondensedBoldTypeface(), height); }
// clang-format on

// ---- images -------------------------------------------------------------------------------

bool isIntactPng (const void* data, size_t size) noexcept
{
    // Vector allocation can throw. Catching here keeps the noexcept promise and treats the data as
    // not intact.
    try
    {
        PngHeader header;
        std::vector<uint8_t> compressed, pixels;
        // readPngStructure fills `header` before expectedImageBytes reads it. The short-circuit
        // order skips inflation when the chunk walk fails.
        return readPngStructure (static_cast<const uint8_t*> (data), size, header, compressed)
               && inflateExactly (compressed, expectedImageBytes (header), pixels)
               && rowsAreWellFiltered (header, pixels);
    }
    catch (...)
    {
        return false;
    }
}

juce::Image decodeCheckedPng (const void* data, size_t size)
{
    if (! isIntactPng (data, size))
        return {};
    // Data that fails the checks gives a default-constructed Image, whose isValid() is false.
    return juce::ImageFileFormat::loadFrom (data, size);
}

juce::Image loadLogoImage (const char* assetName, const void* data, size_t size)
{
    auto image = decodeCheckedPng (data, size);
    DiagnosticsLog::writeLine (juce::String (image.isValid() ? "asset load ok name=" : "asset load failed name=")
                               + assetName);
    return image;
}

juce::Image loadLogoImage (const char* assetName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (assetName, size);
    // A missing resource or a non-positive size passes size 0, which fails the PNG signature
    // check, so the load is logged as failed.
    return loadLogoImage (assetName, data, data != nullptr && size > 0 ? (size_t) size : 0u);
}
