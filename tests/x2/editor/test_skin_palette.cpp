/*
 * Tests the dark and light skin palettes and how the look and feel publishes them as JUCE colour
 * ids. Every slot is compared with a table of ARGB values, rows being slots and the columns dark
 * then light. Any skin index other than 0 must give the light palette. The remaining tests cover
 * alpha rounding, which slots (some with a replaced alpha) become which colour ids after setSkin,
 * that setting the current skin again leaves colour ids alone, and how getSkinPalette finds a
 * component's palette through its look and feel.
 */
#include <gtest/gtest.h>

#include "EditorTestAccess.h"
#include "KorvaldaLookAndFeel.h"

namespace
{
// Both skins' colours, slot by slot, as the editor must draw them (dark, light).
constexpr uint32_t expectedPalettes[SkinPalette::slotCount][2] {
    { 0xff0a0806, 0xff202523 }, // 0
    { 0xff0a0806, 0xff252927 }, // 1
    { 0xff0a0806, 0xff1f2422 }, // 2
    { 0xff141210, 0xffd8d6ca }, // 3
    { 0xff1c1a14, 0xffd3d0c4 }, // 4
    { 0xff141210, 0xff202422 }, // 5
    { 0xffd43800, 0xffe84a00 }, // 6
    { 0xff141210, 0xff181d1b }, // 7
    { 0xffe8e0c8, 0xff222222 }, // 8
    { 0xffc8a060, 0xff303530 }, // 9
    { 0xffe8e0c8, 0xfff0eadc }, // 10
    { 0xffe8e0c8, 0xfff0eadc }, // 11
    { 0xffe84a00, 0xffe84a00 }, // 12
    { 0xffd43800, 0xffd43800 }, // 13
    { 0xfff5c800, 0xfff5c800 }, // 14
    { 0xff8b1a00, 0xff8b1a00 }, // 15
    { 0xfff5edd8, 0xffe8dfc8 }, // 16
    { 0xffd8bf8a, 0xffd8d2bd }, // 17
    { 0xff9b6b35, 0xffb8a888 }, // 18
    { 0xff17120d, 0xff151816 }, // 19
    { 0xffe84a00, 0xffe84a00 }, // 20
    { 0xff7a4010, 0xff30332e }, // 21
    { 0xffd85000, 0xfff05a24 }, // 22
    { 0xff10100d, 0xff151715 }, // 23
    { 0xffc8a060, 0xff60645e }, // 24
    { 0xfff5c800, 0x59e84a00 }, // 25
    { 0xff0b0b09, 0xff0d0f0d }, // 26
    { 0xffe8e0c8, 0xffe8e0c8 }, // 27
    { 0xff203438, 0xff293536 }, // 28
    { 0xff121715, 0xff2b3738 }, // 29
    { 0xffd43800, 0xffd43800 }, // 30
    { 0xffe84a00, 0xffe84a00 }, // 31
    { 0xfff5edd8, 0xffe8d8b6 }, // 32
    { 0xffe8e0c8, 0xffd8c6a0 }, // 33
    { 0xffc8a060, 0xffc8a060 }, // 34
    { 0xff7a4010, 0xff7a4010 }, // 35
    { 0xff1f1d1b, 0xff1a1f1d }, // 36
    { 0xffe8e0c8, 0xfff0eadc }, // 37
    { 0x80d43800, 0x8cd43800 }, // 38
    { 0xeb1c1a14, 0xf2202422 }, // 39
    { 0xffc8a060, 0xffc8a060 }, // 40
    { 0xff1c1a14, 0xff252927 }, // 41
    { 0xff141210, 0xff202523 }, // 42
    { 0xff8b1a00, 0xff8b1a00 }, // 43
    { 0xff252321, 0xff262b29 }, // 44
    { 0xff141210, 0xff141816 }, // 45
    { 0xffd43800, 0xb2d43800 }, // 46
    { 0xffe84a00, 0xd9e84a00 }, // 47
    { 0xffe8e0c8, 0xfff0eadc }, // 48
    { 0xfff5cd17, 0xebe84a00 }, // 49
    { 0x33e84a00, 0xe630332e }, // 50
    { 0xffe84a00, 0xffe84a00 }, // 51
    { 0xffe84a00, 0x00000000 }, // 52
    { 0xfff5c800, 0x00000000 }, // 53
    { 0xffe84a00, 0x00000000 }, // 54
    { 0xff8b1a00, 0x00000000 }, // 55
    { 0xff7a4010, 0x00000000 }, // 56
};

// Eight hex digits, zero-padded on the left, so mismatches print as whole ARGB values and a
// transparent 0 shows as 00000000; widening to int64 keeps values with the top bit set positive.
juce::String hex (uint32_t argb)
{
    return juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8);
}
} // namespace

TEST (SkinPalette, EverySlotOfBothSkins)
{
    for (int skin : { 0, 1 })
    {
        const auto palette = makeSkinPalette (skin);
        // Only skin 1 is light, and the colours must match the table column for that skin.
        EXPECT_EQ (palette.isLight, skin == 1);
        for (int slot = 0; slot < SkinPalette::slotCount; ++slot)
            EXPECT_EQ (hex (palette.colours[(size_t) slot]), hex (expectedPalettes[slot][skin]))
                << "skin " << skin << " slot " << slot;
    }
}

TEST (SkinPalette, EveryNonZeroIndexIsTheLightSkin)
{
    const auto light = makeSkinPalette (1);
    // Indexes above 1 and negative ones all give the light palette's colours.
    for (int skin : { 2, -1, 1000 })
    {
        const auto palette = makeSkinPalette (skin);
        EXPECT_TRUE (palette.isLight) << skin;
        EXPECT_EQ (palette.colours, light.colours) << skin;
    }
}

TEST (SkinPalette, FractionalAlphasRoundToTheNearestByte)
{
    // Rounding to nearest: 0.92 * 255 = 234.6 becomes 235 (0xeb) and 0.78 * 255 = 198.9 becomes
    // 199 (0xc7), where truncation would give 234 and 198; 0.48 * 255 = 122.4 becomes 122 (0x7a).
    const std::pair<double, uint8_t> cases[] { { 0.92, 0xeb }, { 0.84, 0xd6 }, { 0.88, 0xe0 }, { 0.78, 0xc7 }, { 0.48, 0x7a } };
    for (const auto& [fraction, expected] : cases)
        EXPECT_EQ (alphaByte (fraction), expected) << fraction;
}

TEST (KorvaldaLookAndFeel, PublishesThePaletteAsColourIds)
{
    struct Case
    {
        int colourId;
        int slot;
        // With -1 the table's alpha stands; otherwise it is replaced, as for the button-on colour,
        // slot 12 at 0xe6.
        int alpha; // -1: the slot's own alpha
    };
    const Case cases[] {
        { juce::ResizableWindow::backgroundColourId, 0, -1 },
        { juce::Label::textColourId, 8, -1 },
        { juce::Label::textWhenEditingColourId, 10, -1 },
        { juce::TextButton::buttonColourId, 44, -1 },
        { juce::TextButton::buttonOnColourId, 12, 0xe6 },
        { juce::TextButton::textColourOffId, 48, -1 },
        { juce::TextButton::textColourOnId, 10, -1 },
        { juce::ComboBox::backgroundColourId, 36, -1 },
        { juce::ComboBox::textColourId, 37, -1 },
        { juce::ComboBox::outlineColourId, 38, -1 },
        { juce::ComboBox::buttonColourId, 39, -1 },
        { juce::ComboBox::arrowColourId, 40, -1 },
        { juce::PopupMenu::backgroundColourId, 0, -1 },
        { juce::PopupMenu::textColourId, 37, -1 },
        { juce::PopupMenu::highlightedBackgroundColourId, 43, 0xa6 },
        { juce::PopupMenu::highlightedTextColourId, 10, -1 },
        { juce::PopupMenu::headerTextColourId, 9, -1 },
        { juce::Slider::thumbColourId, 34, -1 },
        { juce::Slider::trackColourId, 12, 0xad },
        { juce::Slider::rotarySliderFillColourId, 12, 0xb8 },
        { juce::Slider::rotarySliderOutlineColourId, 19, 0xd9 },
        { juce::Slider::textBoxTextColourId, 27, -1 },
        { juce::Slider::textBoxBackgroundColourId, 23, -1 },
        { juce::Slider::textBoxOutlineColourId, 24, 0x73 },
    };

    KorvaldaLookAndFeel lookAndFeel;
    // Going back to 0 after 1 shows the dark values are published again rather than left over from
    // the light skin.
    for (int skin : { 0, 1, 0 })
    {
        lookAndFeel.setSkin (skin);
        EXPECT_EQ (EditorTestAccess::skin (lookAndFeel), skin);
        for (const auto& c : cases)
        {
            auto expected = juce::Colour (expectedPalettes[c.slot][skin]);
            if (c.alpha >= 0)
                expected = expected.withAlpha ((juce::uint8) c.alpha);
            EXPECT_EQ (hex (lookAndFeel.findColour (c.colourId).getARGB()), hex (expected.getARGB()))
                << "skin " << skin << " colour id 0x" << juce::String::toHexString (c.colourId) << " slot " << c.slot;
        }
    }
}

TEST (KorvaldaLookAndFeel, SettingTheCurrentSkinSetsNoColourIds)
{
    KorvaldaLookAndFeel lookAndFeel;
    lookAndFeel.setColour (juce::Label::textColourId, juce::Colours::hotpink);
    // A fresh look and feel already holds skin 0, so setting 0 again must not overwrite the colour
    // set by hand.
    lookAndFeel.setSkin (0);
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::textColourId), juce::Colours::hotpink);

    // After a real switch to skin 1, a hand-set colour must likewise survive a repeated setSkin
    // (1).
    lookAndFeel.setSkin (1);
    lookAndFeel.setColour (juce::Label::textColourId, juce::Colours::hotpink);
    lookAndFeel.setSkin (1);
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::textColourId), juce::Colours::hotpink);
    EXPECT_TRUE (lookAndFeel.getPalette().isLight);
}

TEST (KorvaldaLookAndFeel, ComponentsFindThePaletteTheyAreDrawnWith)
{
    juce::Component loose;
    // A component without this look and feel gets a dark fallback palette, the same object on
    // every call.
    const auto& fallback = getSkinPalette (loose);
    EXPECT_FALSE (fallback.isLight);
    EXPECT_EQ (fallback.colours, makeSkinPalette (0).colours);
    EXPECT_EQ (&getSkinPalette (loose), &fallback) << "one fallback palette for the module";

    // A look and feel of another class also leads to the fallback palette.
    juce::LookAndFeel_V4 otherLookAndFeel;
    loose.setLookAndFeel (&otherLookAndFeel);
    EXPECT_EQ (&getSkinPalette (loose), &fallback);
    loose.setLookAndFeel (nullptr);

    KorvaldaLookAndFeel lookAndFeel;
    lookAndFeel.setSkin (1);
    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    // The child has no look and feel of its own; it inherits the parent's, and so reaches the
    // parent's palette by reference.
    parent.setLookAndFeel (&lookAndFeel);
    EXPECT_EQ (&getSkinPalette (child), &lookAndFeel.getPalette());
    EXPECT_TRUE (getSkinPalette (child).isLight);
    parent.setLookAndFeel (nullptr);
}
