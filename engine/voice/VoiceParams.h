#pragma once

#include <array>
#include <cstdint>

// The sound controls of one voice as six unsigned 16-bit slots (0..65535 for
// 0..1) plus the simple/expert flag of the integer engines. Which control sits
// in which slot depends on the algorithm and on the voice's role in its module.
struct VoiceParams
{
    static constexpr int slotCount = 6;
    static constexpr uint16_t defaultSlot = 32768;
    // The value a control gets when the parameter tree lacks its ID.
    static constexpr uint16_t missingSlot = 32767;

    std::array<uint16_t, slotCount> slot { defaultSlot, defaultSlot, defaultSlot,
                                           defaultSlot, defaultSlot, defaultSlot };
    bool simple = false;

    friend bool operator== (const VoiceParams&, const VoiceParams&) = default;
};

// Maps 0..1 to 0..65535, truncating toward zero (0.5 -> 32767). Values outside
// 0..1 are clamped; NaN counts as 0.
inline uint16_t toUint16 (float x) noexcept
{
    if (! (x > 0.0f))
        return 0;
    if (x > 1.0f)
        x = 1.0f;
    return static_cast<uint16_t> (static_cast<int> (x * 65535.0f));
}

// Slot -> 0..1 float as the float engines read it (slot / 65535).
inline float normaliseParam (uint16_t x) noexcept
{
    return static_cast<float> (x) * 1.5259022e-05f;
}
