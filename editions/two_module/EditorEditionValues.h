#pragma once

// The two-module window (included by EditorEditionSettings.h only).
namespace edition::editor
{
inline constexpr std::array<const char*, drumPanelCount> drumPanelTitles {
    "Voice 1 - Bass (C1 / MIDI 36)", "Voice 2 - Snare/Hat (D1 / MIDI 38)",
    "Voice 3 - Snare/Hat (F#1 / MIDI 42)", "Voice 4 - Bass (B0 / MIDI 35)",
    "Voice 5 - Snare/Hat (D#1 / MIDI 39)", "Voice 6 - Snare/Hat (A#1 / MIDI 46)"
};

// The dark skin draws only a header band behind each panel; the window's
// module columns give the panels their background.
inline constexpr bool drumPanelDarkCard = false;

// The footer's send-to-main toggle binds this switch.
inline constexpr const char* sendToMainToggleId = sendVoicesToMainId;

// Two module columns of three panels; the product logo cropped to its
// content and fitted into its box.
// clang-format off
inline constexpr WindowGeometry window {
    1160, 760,
    262, 204,
    true, 0,
    7, 2, 22, 1,
    18, 0,
    true,
    { 20, 12, 210, 40 }, true,
    36, 0x29, 0x1f, 0x12,
    false, {}, 0, 0, 0, 0, 0,
};
// clang-format on
} // namespace edition::editor
