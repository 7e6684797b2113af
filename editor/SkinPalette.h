#pragma once

#include <array>
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

// The colours of one editor skin. Skin 0 is dark, every other index light.
// Components name a colour by its slot number; "slot N at alpha A" is slot N
// with its alpha byte replaced.
struct SkinPalette
{
    static constexpr int slotCount = 57;

    std::array<uint32_t, slotCount> colours {}; // ARGB, as juce::Colour packs them
    bool isLight = false;

    juce::Colour operator[] (int slot) const noexcept { return juce::Colour (colours[(size_t) slot]); }
    juce::Colour at (int slot, uint8_t alpha) const noexcept { return (*this)[slot].withAlpha (alpha); }
};

// Every colour all bits zero, isLight false.
void clearSkinPalette (SkinPalette& palette) noexcept;

// The palette of a skin index: 0 dark, any other value light.
SkinPalette makeSkinPalette (int skinIndex);

// An alpha given as a fraction of 255, rounded to the nearest byte (0.92 -> 0xeb).
constexpr uint8_t alphaByte (double fraction) noexcept
{
    return (uint8_t) (fraction * 255.0 + 0.5);
}
