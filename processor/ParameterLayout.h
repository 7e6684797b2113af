#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include <juce_audio_processors/juce_audio_processors.h>

#include "EditionSettings.h"

// The host parameters: the makers of each parameter kind, the choice lists,
// the fixed ID tables that other code indexes by position, and the predicates
// over the algorithm choice index. The tables and the creation order are the
// edition's own (ParameterTables.h and ParameterLayout.cpp in the edition's
// folder); everything here is shared.

// ---- ID tables ---------------------------------------------------------------
// Positions inside a module's table of voice IDs: nine IDs per voice
// (frequency, punch|tone, tone|snappy, decay, volume, mute, algorithm, two
// Analog IDs), then the Digital+ IDs, two per voice.
namespace voice_id_slot
{
inline constexpr int frequency = 0, second = 1, third = 2, decay = 3, volume = 4, mute = 5, algorithm = 6,
                     analogFirst = 7, analogSecond = 8;
inline constexpr int perVoice = 9;
inline constexpr int digitalPlusStart = perVoice * edition::voicesPerModule;
} // namespace voice_id_slot

inline constexpr int moduleVoiceIdCount = voice_id_slot::digitalPlusStart + 2 * edition::voicesPerModule;
// Per voice the four sound, two Analog and two Digital+ IDs, and its algorithm.
inline constexpr int listenedIdsPerVoice = 9;
inline constexpr int listenedVoiceIdCount = listenedIdsPerVoice * edition::voicesPerModule;
inline constexpr int modulationIdsPerVoice = 13;
inline constexpr int lfoIdsPerVoice = 8;
inline constexpr int envelopeIdsPerVoice = 5;
inline constexpr int moduleModulationIdCount = modulationIdsPerVoice * edition::voicesPerModule;
// Per module: its voice IDs, the output gain and velocity sensitivity, the
// global switches (velocity sensitivity on, and send-to-main where the edition
// has it) and its modulation IDs.
inline constexpr int moduleParameterIdCount =
    moduleVoiceIdCount + 2 + (int) edition::globalStateSwitches.size() + moduleModulationIdCount;

using VoiceIdTable = std::span<const char* const, moduleVoiceIdCount>;
using ModulationIdTable = std::span<const char* const, moduleModulationIdCount>;

// Positions inside one voice's block of 13 modulation IDs: the eight LFO IDs,
// then the Function and envelope IDs.
namespace modulation_id_slot
{
inline constexpr int lfoEnable = 0, lfoRate = 1, lfoDepth = 2, lfoShape = 3, lfoSync = 4, lfoDivision = 5,
                     lfoDestination = 6, lfoReset = 7, modType = 8, envAttack = 9, envDecay = 10,
                     envDepth = 11, envDestination = 12;
} // namespace modulation_id_slot

// The edition's tables: moduleVoiceIds (m), moduleModulationIds (m) and
// modulationIdsForVoiceIds (voice table) for module m of edition::moduleCount.
#include "ParameterTables.h"

// The IDs whose changes make the processor re-apply the voice parameters: per
// voice the four sound, two Analog and two Digital+ IDs, then the voices'
// algorithm IDs. Volumes and mutes are read every block instead.
constexpr std::array<const char*, listenedVoiceIdCount> listenedVoiceIds (VoiceIdTable voiceIds) noexcept
{
    using namespace voice_id_slot;
    std::array<const char*, listenedVoiceIdCount> ids {};
    size_t next = 0;
    const auto take = [&] (int position) { ids[next++] = voiceIds[(size_t) position]; };
    for (int v = 0; v < edition::voicesPerModule; ++v)
    {
        for (const int slot : { frequency, second, third, decay, analogFirst, analogSecond })
            take (v * perVoice + slot);
        take (digitalPlusStart + 2 * v);
        take (digitalPlusStart + 2 * v + 1);
    }
    for (int v = 0; v < edition::voicesPerModule; ++v)
        take (v * perVoice + algorithm);
    return ids;
}

// The IDs that the state, preset and sanitising code of one module walk: the
// voices' nine IDs each, output gain, velocity sensitivity, the six Digital+
// IDs, velocity sensitivity on (and send-to-main where the edition has it),
// then the module's modulation IDs voice by voice. In the two-module edition
// the two modules' lists line up position by position and the globals sit at
// the same positions in both.
constexpr std::array<const char*, moduleParameterIdCount> moduleParameterIds (VoiceIdTable voiceIds) noexcept
{
    std::array<const char*, moduleParameterIdCount> ids {};
    size_t n = 0;
    for (size_t i = 0; i < (size_t) voice_id_slot::digitalPlusStart; ++i)
        ids[n++] = voiceIds[i];
    ids[n++] = edition::outputGainId;
    ids[n++] = edition::velocitySensitivityId;
    for (size_t i = (size_t) voice_id_slot::digitalPlusStart; i < (size_t) moduleVoiceIdCount; ++i)
        ids[n++] = voiceIds[i];
    ids[n++] = edition::velocitySensitivityEnabledId;
    for (const auto& global : edition::globalStateSwitches)
        if (std::string_view (global.id) != edition::velocitySensitivityEnabledId)
            ids[n++] = global.id;
    const auto modulation = modulationIdsForVoiceIds (voiceIds);
    for (size_t i = 0; i < (size_t) moduleModulationIdCount; ++i)
        ids[n++] = modulation[i];
    return ids;
}

static_assert (
    [] {
        for (int m = 0; m < edition::moduleCount; ++m)
            for (auto* id : moduleParameterIds (moduleVoiceIds (m)))
                if (id == nullptr)
                    return false;
        return true;
    }(),
    "every module parameter ID is filled");

// ---- choice lists -------------------------------------------------------------
juce::StringArray algorithmChoices();
juce::StringArray destinationChoices();
juce::StringArray divisionChoices();
juce::StringArray lfoShapeChoices();
juce::StringArray modulatorTypeChoices();

// ---- the layout -----------------------------------------------------------------
using ParameterLayout = juce::AudioProcessorValueTreeState::ParameterLayout;

// All the edition's parameters in host order. Writes "parameter
// creation start" and "parameter creation end" to the diagnostics log.
ParameterLayout createParameterLayout();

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

// Groups of one module's parameters, each in its creation order, which the
// edition's createParameterLayout puts in the edition's order. Every name is
// namePrefix followed by the parameter's own words ("Voice 1 Frequency",
// "Voice 2 LFO Rate", "Voice 3 Function", ...).
// Per voice: frequency, punch|tone, tone|snappy, decay, volume, algorithm.
void addVoiceSoundParameters (ParameterLayout& layout, VoiceIdTable ids, const juce::String& namePrefix,
                              int defaultAlgorithm);
void addAnalogParameters (ParameterLayout& layout, VoiceIdTable ids, const juce::String& namePrefix);
void addDigitalPlusParameters (ParameterLayout& layout, VoiceIdTable ids, const juce::String& namePrefix);
void addMuteParameters (ParameterLayout& layout, VoiceIdTable ids, const juce::String& namePrefix);
// Per voice: its eight LFO parameters, then its Function and four envelope parameters.
void addModulationParameters (ParameterLayout& layout, ModulationIdTable ids, const juce::String& namePrefix);
void addLfoParameters (ParameterLayout& layout, const juce::String& namePrefix,
                       std::span<const char* const, lfoIdsPerVoice> ids, int voice);
void addEnvelopeParameters (ParameterLayout& layout, const juce::String& namePrefix,
                            std::span<const char* const, envelopeIdsPerVoice> ids, int voice);

// ---- algorithm predicates ---------------------------------------------------------
// The algorithm choice index of this edition; indices outside 0..15 belong
// to no group, and algorithmKind maps them to 0 ("Classic 808"). The two
// editions order "Clap" and the Wood algorithms differently, so those are
// found by name.
// clang-format off
constexpr int algorithmKind (int a) noexcept           { return (a >= 1 && a <= 15) ? a : 0; }
constexpr bool isSimpleAlgorithm (int a) noexcept      { return a == 0 || a == 2; }
constexpr bool isExpertAlgorithm (int a) noexcept      { return a == 1 || a == 3 || a == 5 || a == 7; }
constexpr bool isDigitalAlgorithm (int a) noexcept     { return a == 2 || a == 3; }
constexpr bool isAnalogAlgorithm (int a) noexcept      { return a == 4 || a == 5; }
constexpr bool isAnalogExpertAlgorithm (int a) noexcept { return a == 5; }
constexpr bool isDigitalPlusAlgorithm (int a) noexcept { return a == 6 || a == 7; }
constexpr bool isDigitalPlusExpertAlgorithm (int a) noexcept { return a == 7; }
constexpr bool isTomsAlgorithm (int a) noexcept        { return a == 8; }
constexpr bool isWoodAlgorithm (int a) noexcept
{
    return a >= 0 && (a == edition::algorithmIndexOf ("Wood Conga/Tom") || a == edition::algorithmIndexOf ("Wood Rimshot")
                      || a == edition::algorithmIndexOf ("Wood Clave"));
}
constexpr bool isClapAlgorithm (int a) noexcept        { return a >= 0 && a == edition::algorithmIndexOf ("Clap"); }
constexpr bool isRideAlgorithm (int a) noexcept        { return a == 13; }
constexpr bool isCowbellAlgorithm (int a) noexcept     { return a == 14; }
constexpr bool isCymbalAlgorithm (int a) noexcept      { return a == 15; }
// clang-format on

// The algorithms whose voices all play one percussion model: the Wood family,
// the clap and the three metal engines.
constexpr bool isPercussionAlgorithm (int a) noexcept
{
    return isWoodAlgorithm (a) || isClapAlgorithm (a) || isRideAlgorithm (a) || isCowbellAlgorithm (a)
           || isCymbalAlgorithm (a);
}

// An algorithm's choice value in this edition, by name: what presets set.
constexpr float algorithmValue (std::string_view name) noexcept
{
    return (float) edition::algorithmIndexOf (name);
}

static_assert (edition::algorithmIndexOf ("Ride") == 13 && edition::algorithmIndexOf ("Cowbell") == 14
                   && edition::algorithmIndexOf ("Cymbal") == 15 && edition::algorithmIndexOf ("Toms") == 8,
               "only the clap and the Wood algorithms move between the editions");
