#pragma once

// The single-module edition's values (Korvalda). Included by EditionSettings.h
// only; this folder is on the include path of the single-module build alone.
static_assert (KORVALDA_EDITION == 1, "editions/single_module belongs to the single-module build");

namespace edition
{
inline constexpr const char* productName = "Korvalda";

inline constexpr int moduleCount = 1;

// One stereo output; the module's mix is the whole of it, so there is no
// send-to-main switch in this edition.
inline constexpr int outputBusCount = 1;
inline constexpr std::array<const char*, outputBusCount> outputBusNames { "Output" };
inline constexpr bool hasSendToMain = false;

inline constexpr std::array<std::array<int32_t, voicesPerModule>, moduleCount> moduleNotes { { { 36, 38, 42 } } };

inline constexpr const char* stateType = "KorvaldaState";

inline constexpr const char* outputGainId = "korvalda_global_output_gain";
inline constexpr const char* velocitySensitivityId = "korvalda_global_velocity_sensitivity";
inline constexpr const char* velocitySensitivityEnabledId = "korvalda_global_velocity_sensitivity_enabled";

// The global switches a restored state sets, with the value a state without
// them gets.
inline constexpr std::array<IdDefault, 1> globalStateSwitches { { { velocitySensitivityEnabledId, 0.0f } } };
// The globals a user preset file without them sets.
inline constexpr std::array<IdDefault, 2> globalPresetDefaults { {
    { velocitySensitivityId, 0.0f },
    { velocitySensitivityEnabledId, 0.0f },
} };

// Parameter names carry no module prefix in this edition.
inline constexpr std::array<const char*, moduleCount> moduleNames { "" };
inline constexpr std::array<int, moduleCount> defaultAlgorithmIndex { 1 };

// "Clap" comes before the three Wood algorithms here.
inline constexpr std::array<const char*, 16> algorithmNames {
    "Classic 808", "Classic Expert", "Digital", "Digital Expert", "Analog", "Analog Expert",
    "Digital+", "Digital+ Expert", "Toms", "Clap", "Wood Conga/Tom", "Wood Rimshot",
    "Wood Clave", "Ride", "Cowbell", "Cymbal"
};

inline constexpr float lfoRateMin = 0.05f;
inline constexpr float lfoRateMax = 20.0f;
inline constexpr float lfoRateInterval = 0.001f;
inline constexpr float lfoRateSkew = 0.45f;

inline constexpr const char* presetExtension = ".korvaldapreset";
inline constexpr const char* presetRootWritten = "KorvaldaPreset";
inline constexpr std::array<const char*, 1> presetRootsAccepted { "KorvaldaPreset" };
inline constexpr std::array<const char*, 3> presetFolders { "BrisvaneDSP", "Korvalda", "Presets" };

inline constexpr int editorWidth = 820;
inline constexpr int editorHeight = 740;
inline constexpr int drumPanelCount = 3;
inline constexpr int drumPanelMargin = 8;
inline constexpr int presetBarLeft = 220;
inline constexpr int presetBarRightInset = 204;
inline constexpr const char* headerImageName = "korvalda_mark_png";
inline constexpr bool hasSendAllToMainToggle = false;
inline constexpr const char* aboutTitlePrefix = "Korvalda v";
inline constexpr const char* aboutTextPrefix = "Korvalda\nVersion ";
inline constexpr const char* aboutFormatLine = "VST3 / AU";
} // namespace edition
