/*
 * Builds a skin's palette by copying one column of the slot table, then replaces the dark column's
 * three zero entries with colours brightened at run time. clearSkinPalette gives the all-zero
 * starting state that makeSkinPalette fills.
 */
#include "SkinPalette.h"

namespace
{
// Slot by slot: dark skin, light skin. Zero marks the three dark colours that
// are derived below.
// clang-format off
constexpr std::array<std::array<uint32_t, 2>, SkinPalette::slotCount> paletteTable { {
    { 0xff0a0806, 0xff202523 }, { 0xff0a0806, 0xff252927 }, { 0xff0a0806, 0xff1f2422 }, // 0-2
    { 0xff141210, 0xffd8d6ca }, { 0xff1c1a14, 0xffd3d0c4 }, { 0xff141210, 0xff202422 }, // 3-5
    { 0xffd43800, 0xffe84a00 }, { 0xff141210, 0xff181d1b }, { 0xffe8e0c8, 0xff222222 }, // 6-8
    { 0xffc8a060, 0xff303530 }, { 0xffe8e0c8, 0xfff0eadc }, { 0xffe8e0c8, 0xfff0eadc }, // 9-11
    { 0xffe84a00, 0xffe84a00 }, { 0xffd43800, 0xffd43800 }, { 0xfff5c800, 0xfff5c800 }, // 12-14
    { 0xff8b1a00, 0xff8b1a00 }, { 0xfff5edd8, 0xffe8dfc8 }, { 0xffd8bf8a, 0xffd8d2bd }, // 15-17
    { 0xff9b6b35, 0xffb8a888 }, { 0xff17120d, 0xff151816 }, { 0xffe84a00, 0xffe84a00 }, // 18-20
    { 0xff7a4010, 0xff30332e }, { 0xffd85000, 0xfff05a24 }, { 0xff10100d, 0xff151715 }, // 21-23
    { 0xffc8a060, 0xff60645e }, { 0xfff5c800, 0x59e84a00 }, { 0xff0b0b09, 0xff0d0f0d }, // 24-26
    { 0xffe8e0c8, 0xffe8e0c8 }, { 0xff203438, 0xff293536 }, { 0xff121715, 0xff2b3738 }, // 27-29
    { 0xffd43800, 0xffd43800 }, { 0xffe84a00, 0xffe84a00 }, { 0xfff5edd8, 0xffe8d8b6 }, // 30-32
    { 0xffe8e0c8, 0xffd8c6a0 }, { 0xffc8a060, 0xffc8a060 }, { 0xff7a4010, 0xff7a4010 }, // 33-35
    { 0, 0xff1a1f1d },          { 0xffe8e0c8, 0xfff0eadc }, { 0x80d43800, 0x8cd43800 }, // 36-38
    { 0xeb1c1a14, 0xf2202422 }, { 0xffc8a060, 0xffc8a060 }, { 0xff1c1a14, 0xff252927 }, // 39-41
    { 0xff141210, 0xff202523 }, { 0xff8b1a00, 0xff8b1a00 }, { 0, 0xff262b29 },          // 42-44
    { 0xff141210, 0xff141816 }, { 0xffd43800, 0xb2d43800 }, { 0xffe84a00, 0xd9e84a00 }, // 45-47
    { 0xffe8e0c8, 0xfff0eadc }, { 0, 0xebe84a00 },          { 0x33e84a00, 0xe630332e }, // 48-50
    { 0xffe84a00, 0xffe84a00 }, { 0xffe84a00, 0 },          { 0xfff5c800, 0 },          // 51-53
    { 0xffe84a00, 0 },          { 0xff8b1a00, 0 },          { 0xff7a4010, 0 },          // 54-56
} };
// clang-format on
} // namespace

void clearSkinPalette (SkinPalette& palette) noexcept
{
    palette.colours.fill (0);
    palette.isLight = false;
}

SkinPalette makeSkinPalette (int skinIndex)
{
    SkinPalette palette;
    clearSkinPalette (palette);
    // Any index other than 0 selects the light skin, so -1 and 7 both give the light column.
    palette.isLight = skinIndex != 0;

    const size_t column = palette.isLight ? 1 : 0;
    // The table has exactly slotCount rows, so every slot is written. The light column's zero
    // entries (slots 52 to 56) are copied as they stand and stay all bits zero, because only the
    // dark skin's zeros are filled below.
    for (size_t slot = 0; slot < paletteTable.size(); ++slot)
        palette.colours[slot] = paletteTable[slot][column];

    if (! palette.isLight)
    {
        // The dark skin's raised surfaces and its lit activity light are
        // brightened from their base colours.
        palette.colours[36] = juce::Colour (0xff141210).brighter (0.05f).getARGB();
        // Slot 44 is brightened more than slot 36 (0.08 against 0.05) from the same base, so the
        // two derived surfaces differ.
        palette.colours[44] = juce::Colour (0xff141210).brighter (0.08f).getARGB();
        palette.colours[49] = juce::Colour (0xfff5c800).brighter (0.1f).getARGB();
    }
    return palette;
}
