#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include <juce_audio_processors/juce_audio_processors.h>

#include "EditionSettings.h"

// The two-module edition's host parameters: creation order, ranges, defaults,
// choice lists, the fixed ID tables that other code indexes by position, and
// the predicates over the algorithm choice index.

// ---- ID tables ---------------------------------------------------------------
inline constexpr int moduleVoiceIdCount = 33;
inline constexpr int moduleModulationIdCount = 39;
inline constexpr int listenedVoiceIdCount = 27;
inline constexpr int moduleParameterIdCount = 76;
inline constexpr int factoryPresetIdCount = 148;
inline constexpr int modulationIdsPerVoice = 13;
inline constexpr int lfoIdsPerVoice = 8;
inline constexpr int envelopeIdsPerVoice = 5;

using VoiceIdTable = std::span<const char* const, moduleVoiceIdCount>;
using ModulationIdTable = std::span<const char* const, moduleModulationIdCount>;

// Both modules' voice IDs back to back (module 1 at 0, module 2 at 33). Per
// module: nine IDs per voice (frequency, punch|tone, tone|snappy, decay,
// volume, mute, algorithm, two Analog IDs), then the six Digital+ IDs.
inline constexpr std::array<const char*, 2 * moduleVoiceIdCount> allModuleVoiceIds {
    "m1_voice1_frequency", "m1_voice1_punch", "m1_voice1_tone", "m1_voice1_decay",
    "m1_voice1_volume", "m1_voice1_mute", "m1_voice1_algorithm",
    "m1_voice1_analog_attack", "m1_voice1_analog_drive",
    "m1_voice2_frequency", "m1_voice2_tone", "m1_voice2_snappy", "m1_voice2_decay",
    "m1_voice2_volume", "m1_voice2_mute", "m1_voice2_algorithm",
    "m1_voice2_analog_modes", "m1_voice2_analog_snap",
    "m1_voice3_frequency", "m1_voice3_tone", "m1_voice3_snappy", "m1_voice3_decay",
    "m1_voice3_volume", "m1_voice3_mute", "m1_voice3_algorithm",
    "m1_voice3_analog_spread", "m1_voice3_analog_drive",
    "m1_voice1_digitalplus_click", "m1_voice1_digitalplus_feedback",
    "m1_voice2_digitalplus_snap", "m1_voice2_digitalplus_resonance",
    "m1_voice3_digitalplus_spread", "m1_voice3_digitalplus_grit",

    "m2_voice1_frequency", "m2_voice1_punch", "m2_voice1_tone", "m2_voice1_decay",
    "m2_voice1_volume", "m2_voice1_mute", "m2_voice1_algorithm",
    "m2_voice1_analog_attack", "m2_voice1_analog_drive",
    "m2_voice2_frequency", "m2_voice2_tone", "m2_voice2_snappy", "m2_voice2_decay",
    "m2_voice2_volume", "m2_voice2_mute", "m2_voice2_algorithm",
    "m2_voice2_analog_modes", "m2_voice2_analog_snap",
    "m2_voice3_frequency", "m2_voice3_tone", "m2_voice3_snappy", "m2_voice3_decay",
    "m2_voice3_volume", "m2_voice3_mute", "m2_voice3_algorithm",
    "m2_voice3_analog_spread", "m2_voice3_analog_drive",
    "m2_voice1_digitalplus_click", "m2_voice1_digitalplus_feedback",
    "m2_voice2_digitalplus_snap", "m2_voice2_digitalplus_resonance",
    "m2_voice3_digitalplus_spread", "m2_voice3_digitalplus_grit",
};

// Both modules' modulation IDs back to back (module 1 at 0, module 2 at 39).
// Per voice: eight LFO IDs, then the Function and envelope IDs, which number
// the voices 1..6 across the modules.
inline constexpr std::array<const char*, 2 * moduleModulationIdCount> allModuleModulationIds {
    "m1_voice1_lfo_enable", "m1_voice1_lfo_rate", "m1_voice1_lfo_depth", "m1_voice1_lfo_shape",
    "m1_voice1_lfo_sync", "m1_voice1_lfo_division", "m1_voice1_lfo_destination", "m1_voice1_lfo_reset",
    "voice1_mod_type", "voice1_env_attack", "voice1_env_decay", "voice1_env_depth", "voice1_env_destination",
    "m1_voice2_lfo_enable", "m1_voice2_lfo_rate", "m1_voice2_lfo_depth", "m1_voice2_lfo_shape",
    "m1_voice2_lfo_sync", "m1_voice2_lfo_division", "m1_voice2_lfo_destination", "m1_voice2_lfo_reset",
    "voice2_mod_type", "voice2_env_attack", "voice2_env_decay", "voice2_env_depth", "voice2_env_destination",
    "m1_voice3_lfo_enable", "m1_voice3_lfo_rate", "m1_voice3_lfo_depth", "m1_voice3_lfo_shape",
    "m1_voice3_lfo_sync", "m1_voice3_lfo_division", "m1_voice3_lfo_destination", "m1_voice3_lfo_reset",
    "voice3_mod_type", "voice3_env_attack", "voice3_env_decay", "voice3_env_depth", "voice3_env_destination",

    "m2_voice1_lfo_enable", "m2_voice1_lfo_rate", "m2_voice1_lfo_depth", "m2_voice1_lfo_shape",
    "m2_voice1_lfo_sync", "m2_voice1_lfo_division", "m2_voice1_lfo_destination", "m2_voice1_lfo_reset",
    "voice4_mod_type", "voice4_env_attack", "voice4_env_decay", "voice4_env_depth", "voice4_env_destination",
    "m2_voice2_lfo_enable", "m2_voice2_lfo_rate", "m2_voice2_lfo_depth", "m2_voice2_lfo_shape",
    "m2_voice2_lfo_sync", "m2_voice2_lfo_division", "m2_voice2_lfo_destination", "m2_voice2_lfo_reset",
    "voice5_mod_type", "voice5_env_attack", "voice5_env_decay", "voice5_env_depth", "voice5_env_destination",
    "m2_voice3_lfo_enable", "m2_voice3_lfo_rate", "m2_voice3_lfo_depth", "m2_voice3_lfo_shape",
    "m2_voice3_lfo_sync", "m2_voice3_lfo_division", "m2_voice3_lfo_destination", "m2_voice3_lfo_reset",
    "voice6_mod_type", "voice6_env_attack", "voice6_env_decay", "voice6_env_depth", "voice6_env_destination",
};

// Positions inside one voice's block of nine voice IDs.
namespace voice_id_slot
{
inline constexpr int frequency = 0, second = 1, third = 2, decay = 3, volume = 4, mute = 5, algorithm = 6,
                     analogFirst = 7, analogSecond = 8;
inline constexpr int perVoice = 9;
inline constexpr int digitalPlusStart = 27; // two per voice from here
} // namespace voice_id_slot

// Positions inside one voice's block of 13 modulation IDs.
namespace modulation_id_slot
{
inline constexpr int lfoEnable = 0, lfoRate = 1, lfoDepth = 2, lfoShape = 3, lfoSync = 4, lfoDivision = 5,
                     lfoDestination = 6, lfoReset = 7, modType = 8, envAttack = 9, envDecay = 10,
                     envDepth = 11, envDestination = 12;
} // namespace modulation_id_slot

// moduleIndex 0 is module 1, 1 is module 2.
constexpr VoiceIdTable moduleVoiceIds (int moduleIndex) noexcept
{
    return VoiceIdTable (allModuleVoiceIds.data() + (moduleIndex == 1 ? moduleVoiceIdCount : 0), moduleVoiceIdCount);
}

constexpr ModulationIdTable moduleModulationIds (int moduleIndex) noexcept
{
    return ModulationIdTable (allModuleModulationIds.data() + (moduleIndex == 1 ? moduleModulationIdCount : 0),
                              moduleModulationIdCount);
}

// Module 2's modulation IDs for module 2's voice table (recognised by its first
// entry), module 1's for every other table.
constexpr ModulationIdTable modulationIdsForVoiceIds (VoiceIdTable voiceIds) noexcept
{
    return moduleModulationIds (std::string_view (voiceIds[0]) == "m2_voice1_frequency" ? 1 : 0);
}

// The 27 IDs whose changes make the processor re-apply the voice parameters:
// per voice the four sound, two Analog and two Digital+ IDs, then the three
// algorithm IDs. Volumes and mutes are read every block instead.
constexpr std::array<const char*, listenedVoiceIdCount> listenedVoiceIds (VoiceIdTable voiceIds) noexcept
{
    constexpr std::array<int, listenedVoiceIdCount> positions {
        0, 1, 2, 3, 7, 8, 27, 28,
        9, 10, 11, 12, 16, 17, 29, 30,
        18, 19, 20, 21, 25, 26, 31, 32,
        6, 15, 24
    };
    std::array<const char*, listenedVoiceIdCount> ids {};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = voiceIds[(size_t) positions[i]];
    return ids;
}

// The 76 IDs that the state, preset and sanitising code of one module walk.
// The two modules' lists line up position by position; the four globals sit
// at the same positions in both.
constexpr std::array<const char*, moduleParameterIdCount> moduleParameterIds (VoiceIdTable voiceIds) noexcept
{
    std::array<const char*, moduleParameterIdCount> ids {};
    size_t n = 0;
    for (size_t i = 0; i < 27; ++i)
        ids[n++] = voiceIds[i];
    ids[n++] = edition::outputGainId;
    ids[n++] = edition::velocitySensitivityId;
    for (size_t i = 27; i < 33; ++i)
        ids[n++] = voiceIds[i];
    ids[n++] = edition::velocitySensitivityEnabledId;
    ids[n++] = edition::sendVoicesToMainId;
    const auto modulation = modulationIdsForVoiceIds (voiceIds);
    for (size_t i = 0; i < (size_t) moduleModulationIdCount; ++i)
        ids[n++] = modulation[i];
    return ids;
}

// The order that factory preset value tables follow: module 1's 76 module
// parameter IDs, then module 2's without the four globals.
constexpr std::array<const char*, factoryPresetIdCount> makeFactoryPresetIds() noexcept
{
    std::array<const char*, factoryPresetIdCount> ids {};
    size_t n = 0;
    for (auto* id : moduleParameterIds (moduleVoiceIds (0)))
        ids[n++] = id;
    const auto module2 = moduleVoiceIds (1);
    for (size_t i = 0; i < (size_t) moduleVoiceIdCount; ++i)
        ids[n++] = module2[i];
    for (auto* id : moduleModulationIds (1))
        ids[n++] = id;
    return ids;
}

inline constexpr std::array<const char*, factoryPresetIdCount> factoryPresetIds = makeFactoryPresetIds();

// Module 2's counterpart of a module-1 ID (a global maps to itself); nullptr
// when module 1's list does not hold the ID.
const char* module2IdFor (std::string_view id) noexcept;

// ---- choice lists -------------------------------------------------------------
juce::StringArray algorithmChoices();
juce::StringArray destinationChoices();
juce::StringArray divisionChoices();
juce::StringArray lfoShapeChoices();
juce::StringArray modulatorTypeChoices();

// ---- the layout -----------------------------------------------------------------
using ParameterLayout = juce::AudioProcessorValueTreeState::ParameterLayout;

// All 148 parameters in host order. Writes "parameter creation start" and
// "parameter creation end" to the diagnostics log.
ParameterLayout createParameterLayout();

void addModuleVoiceParameters (ParameterLayout& layout, VoiceIdTable ids, const juce::String& moduleName,
                               int defaultAlgorithm);
void addModuleModulationParameters (ParameterLayout& layout, ModulationIdTable ids, const juce::String& moduleName);
void addLfoParameters (ParameterLayout& layout, const juce::String& moduleName,
                       std::span<const char* const, lfoIdsPerVoice> ids, int voice);
void addEnvelopeParameters (ParameterLayout& layout, const juce::String& moduleName,
                            std::span<const char* const, envelopeIdsPerVoice> ids, int voice);

juce::String prefixedParameterName (const juce::String& moduleName, const juce::String& text);

std::unique_ptr<juce::AudioParameterFloat> makeUnitParameter (const juce::String& id, const juce::String& name, float defaultValue);
std::unique_ptr<juce::AudioParameterFloat> makeVolumeParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterChoice> makeAlgorithmParameter (const juce::String& id, const juce::String& name, int defaultIndex);
std::unique_ptr<juce::AudioParameterBool> makeMuteParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& name, bool defaultValue);
std::unique_ptr<juce::AudioParameterFloat> makeLfoRateParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> makeLfoDepthParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterChoice> makeLfoShapeParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterChoice> makeLfoDivisionParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterChoice> makeLfoDestinationParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterChoice> makeModulatorTypeParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> makeEnvelopeAttackParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> makeEnvelopeDecayParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> makeEnvelopeDepthParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterChoice> makeEnvelopeDestinationParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> makeOutputGainParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> makeVelocitySensitivityParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterBool> makeVelocitySensitivityEnabledParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterBool> makeSendVoicesToMainParameter (const juce::String& id, const juce::String& name);

// ---- algorithm predicates ---------------------------------------------------------
// The algorithm choice index of this edition; indices outside 0..15 belong
// to no group, and algorithmKind maps them to 0 ("Classic 808").
constexpr int algorithmKind (int a) noexcept           { return (a >= 1 && a <= 15) ? a : 0; }
constexpr bool isSimpleAlgorithm (int a) noexcept      { return a == 0 || a == 2; }
constexpr bool isExpertAlgorithm (int a) noexcept      { return a == 1 || a == 3 || a == 5 || a == 7; }
constexpr bool isDigitalAlgorithm (int a) noexcept     { return a == 2 || a == 3; }
constexpr bool isAnalogAlgorithm (int a) noexcept      { return a == 4 || a == 5; }
constexpr bool isDigitalPlusAlgorithm (int a) noexcept { return a == 6 || a == 7; }
constexpr bool isDigitalPlusExpertAlgorithm (int a) noexcept { return a == 7; }
constexpr bool isTomsAlgorithm (int a) noexcept        { return a == 8; }
constexpr bool isWoodAlgorithm (int a) noexcept        { return a >= 9 && a <= 11; }
constexpr bool isClapAlgorithm (int a) noexcept        { return a == 12; }
constexpr bool isRideAlgorithm (int a) noexcept        { return a == 13; }
constexpr bool isCowbellAlgorithm (int a) noexcept     { return a == 14; }
constexpr bool isCymbalAlgorithm (int a) noexcept      { return a == 15; }
