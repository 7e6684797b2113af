#pragma once

#include <array>
#include <cstdint>

// Every value that tells the two deliverables apart. One compile-time setting,
// KORVALDA_EDITION, picks the set: 2 builds the two-module plug-in
// (KorvaldaX2), 1 the single-module plug-in (Korvalda). Code that differs
// between the editions reads its values from here instead of keeping literals
// of its own.
#ifndef KORVALDA_EDITION
 #define KORVALDA_EDITION 2
#endif

#if KORVALDA_EDITION != 1 && KORVALDA_EDITION != 2
 #error "KORVALDA_EDITION must be 1 (single module) or 2 (two modules)"
#endif

namespace edition
{
// ---- values shared by both editions --------------------------------------
inline constexpr const char* vendorName = "BrisvaneDSP";
inline constexpr const char* manufacturerCode = "BrVn";
inline constexpr const char* versionString = "1.1.2";
inline constexpr int versionHex = 0x010102;
inline constexpr const char* vst3Categories = "Instrument|Synth";

inline constexpr double tailLengthSeconds = 3.0;
inline constexpr int renderChunkLength = 64;
inline constexpr double gainRampSeconds = 0.007;
inline constexpr uint32_t sharedNoiseConstructed = 33u;
inline constexpr uint32_t sharedNoiseSeed = 0x4b6f7276u;

inline constexpr const char* initialPresetKind = "factory";
inline constexpr const char* initialPresetName = "Classic Advanced View";
inline constexpr int initialFactoryPresetIndex = 0;

// The diagnostics log is one file for both editions.
inline constexpr std::array<const char*, 3> diagnosticsFolders { "BrisvaneDSP", "Korvalda", "Diagnostics" };
inline constexpr const char* diagnosticsFileName = "startup.log";

inline constexpr const char* screenshotEnvironmentVariable = "KORVALDA_CAPTURE_SCREENSHOTS";
inline constexpr const char* screenshotCommandWord = "capture-screenshots";

inline constexpr int parameterVersionHint = 1;

#if KORVALDA_EDITION == 2
// ---- two-module edition ---------------------------------------------------
inline constexpr bool singleModule = false;
inline constexpr const char* productName = "KorvaldaX2";
inline constexpr const char* moduleFileName = "KorvaldaX2.vst3";
inline constexpr const char* pluginCode = "KvX2";

inline constexpr int moduleCount = 2;
inline constexpr int voicesPerModule = 3;
inline constexpr int voiceCount = moduleCount * voicesPerModule;

inline constexpr int outputBusCount = 7;
inline constexpr std::array<const char*, outputBusCount> outputBusNames {
    "Main", "M1 Voice 1", "M1 Voice 2", "M1 Voice 3", "M2 Voice 1", "M2 Voice 2", "M2 Voice 3"
};
inline constexpr bool hasSendToMain = true;

inline constexpr std::array<std::array<int32_t, 3>, moduleCount> moduleNotes { { { 36, 38, 42 }, { 35, 39, 46 } } };

inline constexpr const char* stateType = "KorvaldaX2State";
inline constexpr int parameterCount = 148;

inline constexpr const char* outputGainId = "korvaldax2_global_output_gain";
inline constexpr const char* velocitySensitivityId = "korvaldax2_global_velocity_sensitivity";
inline constexpr const char* velocitySensitivityEnabledId = "korvaldax2_global_velocity_sensitivity_enabled";
inline constexpr const char* sendVoicesToMainId = "send_voices_to_main";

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
inline constexpr int factoryPresetCount = 13;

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

#else
// ---- single-module edition ------------------------------------------------
inline constexpr bool singleModule = true;
inline constexpr const char* productName = "Korvalda";
inline constexpr const char* moduleFileName = "Korvalda.vst3";
inline constexpr const char* pluginCode = "Kvld";

inline constexpr int moduleCount = 1;
inline constexpr int voicesPerModule = 3;
inline constexpr int voiceCount = moduleCount * voicesPerModule;

inline constexpr int outputBusCount = 1;
inline constexpr std::array<const char*, outputBusCount> outputBusNames { "Output" };
inline constexpr bool hasSendToMain = false;

inline constexpr std::array<std::array<int32_t, 3>, moduleCount> moduleNotes { { { 36, 38, 42 } } };

inline constexpr const char* stateType = "KorvaldaState";
inline constexpr int parameterCount = 75;

inline constexpr const char* outputGainId = "korvalda_global_output_gain";
inline constexpr const char* velocitySensitivityId = "korvalda_global_velocity_sensitivity";
inline constexpr const char* velocitySensitivityEnabledId = "korvalda_global_velocity_sensitivity_enabled";
inline constexpr const char* sendVoicesToMainId = ""; // no such parameter in this edition

inline constexpr std::array<const char*, moduleCount> moduleNames { "" }; // names carry no module prefix
inline constexpr std::array<int, moduleCount> defaultAlgorithmIndex { 1 };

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
inline constexpr int factoryPresetCount = 23;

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
#endif

// LFO rate default is the same in both editions.
inline constexpr float lfoRateDefault = 1.0f;
} // namespace edition
