#pragma once

// The single-module window (included by EditorEditionSettings.h only).
namespace edition::editor
{
inline constexpr std::array<const char*, drumPanelCount> drumPanelTitles {
    "Voice 1 - Bass (C1 / MIDI 36)", "Voice 2 - Snare/Hat (D1 / MIDI 38)", "Voice 3 - Snare/Hat (F#1 / MIDI 42)"
};

// Without module columns every panel draws its own card in the dark skin too.
inline constexpr bool drumPanelDarkCard = true;

// No send-to-main toggle: the footer binds no such switch.
inline constexpr const char* sendToMainToggleId = nullptr;

// One column of three 185-pixel panels with the footer right below them; the
// header mark drawn whole; a glow behind it in the dark skin.
// clang-format off
inline constexpr WindowGeometry window {
    820, 740,
    220, 204,
    false, 185,
    4, 0, 24, 4,
    0, 18,
    false,
    { 20, 12, 168, 40 }, false,
    46, 0x2e, 0x24, 0x14,
    true, { 40, 6, 320, 130 }, 150, 34, 320, 120, 0x24,
};
// clang-format on
} // namespace edition::editor
