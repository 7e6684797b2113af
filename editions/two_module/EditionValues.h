#pragma once

// The two-module edition's values (KorvaldaX2). Included by EditionSettings.h
// only; this folder is on the include path of the two-module build alone.
static_assert (KORVALDA_EDITION == 2, "editions/two_module belongs to the two-module build");

namespace edition
{
inline constexpr const char* productName = "KorvaldaX2";

inline constexpr int moduleCount = 2;

inline constexpr int outputBusCount = 7;
inline constexpr std::array<const char*, outputBusCount> outputBusNames {
    "Main", "M1 Voice 1", "M1 Voice 2", "M1 Voice 3", "M2 Voice 1", "M2 Voice 2", "M2 Voice 3"
};

// The main bus can leave the voices out: a switch, ramped like the output gain.
inline constexpr bool hasSendToMain = true;
inline constexpr const char* sendVoicesToMainId = "send_voices_to_main";

inline constexpr std::array<std::array<int32_t, voicesPerModule>, moduleCount> moduleNotes { { { 36, 38, 42 }, { 35, 39, 46 } } };

inline constexpr const char* stateType = "KorvaldaX2State";

inline constexpr const char* outputGainId = "korvaldax2_global_output_gain";
inline constexpr const char* velocitySensitivityId = "korvaldax2_global_velocity_sensitivity";
inline constexpr const char* velocitySensitivityEnabledId = "korvaldax2_global_velocity_sensitivity_enabled";

// The global switches a restored state sets, with the value a state without
// them gets.
inline constexpr std::array<IdDefault, 2> globalStateSwitches { {
    { velocitySensitivityEnabledId, 0.0f },
    { sendVoicesToMainId, 1.0f },
} };
// The globals a user preset file without them sets.
inline constexpr std::array<IdDefault, 3> globalPresetDefaults { {
    { sendVoicesToMainId, 1.0f },
    { velocitySensitivityId, 0.0f },
    { velocitySensitivityEnabledId, 0.0f },
} };

// Module names are the prefix of every module parameter's display name.
inline constexpr std::array<const char*, moduleCount> moduleNames { "Module 1", "Module 2" };
inline constexpr std::array<int, moduleCount> defaultAlgorithmIndex { 1, 8 };

inline constexpr std::array<const char*, 16> algorithmNames {
    "Classic 808", "Classic Expert", "Digital", "Digital Expert", "Analog", "Analog Expert",
    "Digital+", "Digital+ Expert", "Toms", "Wood Conga/Tom", "Wood Rimshot", "Wood Clave",
    "Clap", "Ride", "Cowbell", "Cymbal"
};

inline constexpr float lfoRateMin = 0.01f;
inline constexpr float lfoRateMax = 40.0f;
inline constexpr float lfoRateInterval = 0.01f;
inline constexpr float lfoRateSkew = 0.42f;

inline constexpr const char* presetExtension = ".korvaldax2preset";
inline constexpr const char* presetRootWritten = "KorvaldaX2Preset";
inline constexpr std::array<const char*, 2> presetRootsAccepted { "KorvaldaX2Preset", "KorvaldaPreset" };
inline constexpr std::array<const char*, 3> presetFolders { "BrisvaneDSP", "KorvaldaX2", "Presets" };

inline constexpr int editorWidth = 1160;
inline constexpr int editorHeight = 760;
inline constexpr int drumPanelCount = 6;
inline constexpr int drumPanelMargin = 6;
inline constexpr int presetBarLeft = 262;
inline constexpr int presetBarRightInset = 204;
inline constexpr const char* headerImageName = "korvalda_x2_transparent_png";
inline constexpr bool hasSendAllToMainToggle = true;
inline constexpr const char* aboutTitlePrefix = "KorvaldaX2 v";
inline constexpr const char* aboutTextPrefix = "KorvaldaX2\nVersion ";
inline constexpr const char* aboutFormatLine = "VST3";
} // namespace edition
