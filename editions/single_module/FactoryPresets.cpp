// The single-module edition's 23 factory presets, as data: what each sets
// after the reset to defaults, in order (the processor applies them). The
// first nine share their names (and, but for one value, their sounds) with
// the two-module edition's module 1; the rest use the clap, Wood and metal
// algorithms with envelopes and LFOs.

#include "FactoryPresets.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ParameterLayout.h"

// Entry i is the display name of row i of factoryPresets below; both hold 23 entries, and entry 0
// is the name given as edition::initialPresetName, the preset that
// edition::initialFactoryPresetIndex 0 selects.
const std::array<const char*, factory_presets::count> factory_presets::names {
    "Classic Advanced View", "Classic 808 Sweet Spot", "Digital Kit", "Digital Expert Kit", "Analog",
    "Digital+", "Korvalda", "Toms", "Tribal", "Dark 808 Handclap", "Bright 909 Crowd Clap",
    "Wooden Rim Machine", "Industrial Wood Rim", "Hollow Wood Conga", "Ritual Tom Body", "Modular Kit",
    "Dark Techno Ride", "Broken Metal Pattern", "Ride Bright Ping", "Minimal", "Deep", "Club Kit",
    "Ritual Funk"
};

namespace
{
// A voice's control: voice 1..3 and the word after "korvalda_voiceN_".
struct VoiceValue
{
    // 1-based voice number, 1..3, which voiceId writes into the ID as it stands; for example { 2,
    // "volume", 0.85f } becomes the setting "korvalda_voice2_volume" = 0.85.
    int voice;
    // The ID suffix after "korvalda_voiceN_", such as "tone" or "analog_drive"; settingsOf does
    // not check that the composed ID exists.
    const char* word;
    // Written unchanged as the setting's value; values above 1 occur (volume 1.47 in "Korvalda"
    // and "Toms").
    float value;
};

// Function "Envelope" with these settings.
struct Envelope
{
    // Written unchanged to the envelope's second, third and fourth IDs; the modulator reset gives
    // decay 250 and attack 0, and depth may be negative (-0.06 in "Wooden Rim Machine").
    float attack, decay, depth;
    // Choice index of the target, taken from the pitch..texture constants below; setEnvelope
    // writes it as a float.
    int destination;
};

// Function "LFO", LFO on, Sync off, division "1/4", Reset off, with these settings.
struct Lfo
{
    // Rate and depth go straight to the LFO's rate and depth slots; shape and destination are
    // choice indices, written as floats.
    float rate, depth;
    int shape, destination;
};

// The three global settings every preset emits; a braced list that stops early keeps the defaults
// here, so { 0.9f } means output gain 0.9, sensitivity 0 and the switch off.
struct Globals
{
    float outputGain = 1.0f;
    float sensitivity = 0.0f;
    bool sensitivityOn = false;
};

// One row of factoryPresets; rows are aggregates, so trailing members a row omits stay empty or
// default.
struct FactoryPreset
{
    // Algorithm choice values for voices 1, 2 and 3, in that order; setVoiceAlgorithms emits them
    // first.
    std::array<float, 3> algorithms;
    // Emitted in list order after the algorithms and any modulator reset, so when the list is
    // applied in order a later entry for the same ID wins over an earlier one.
    std::initializer_list<VoiceValue> values; // what differs from the defaults
    // Omitted in rows such as "Classic Advanced View", which then emit output gain 1.0 and
    // sensitivity 0 with its switch off.
    Globals globals;
    // Slot i is voice i + 1; an empty slot emits nothing for that voice's envelope, leaving it at
    // the defaults the reset wrote (presets from index 9) or at whatever the reset to defaults
    // gave it.
    std::array<std::optional<Envelope>, 3> envelopes {};
    // Same indexing as envelopes; in the table no voice has both an envelope and an LFO.
    std::array<std::optional<Lfo>, 3> lfos {};
};

// Algorithm values are looked up by name through algorithmValue instead of fixed indices, because
// this edition lists "Clap" before the three Wood algorithms; the rows below stay correct whatever
// that order is.
constexpr float classic808 = algorithmValue ("Classic 808"), classicExpert = algorithmValue ("Classic Expert"),
                digital = algorithmValue ("Digital"), digitalExpert = algorithmValue ("Digital Expert"),
                analog = algorithmValue ("Analog"), analogExpert = algorithmValue ("Analog Expert"),
                digitalPlus = algorithmValue ("Digital+"), toms = algorithmValue ("Toms"), clap = algorithmValue ("Clap"),
                woodCongaTom = algorithmValue ("Wood Conga/Tom"), woodRimshot = algorithmValue ("Wood Rimshot"),
                woodClave = algorithmValue ("Wood Clave"), ride = algorithmValue ("Ride"),
                cowbell = algorithmValue ("Cowbell"), cymbal = algorithmValue ("Cymbal");

// Destinations and LFO shapes by their choice index.
constexpr int pitch = 1, decay = 2, tone = 3, punch = 4, texture = 5;
// LFO shape choice indices used by the Lfo rows; destinations use the constants on the line above.
constexpr int sine = 0, triangle = 1, sawUp = 2;

// Row i is preset index i and matches names[i]; the comment above each row repeats that index and
// name.
const std::array<FactoryPreset, 23> factoryPresets { {
    // 0 Classic Advanced View
    { { classicExpert, classicExpert, classicExpert }, {}, {} },

    // 1 Classic 808 Sweet Spot
    { { classic808, classic808, classic808 },
      { { 1, "tone", 1.0f }, { 1, "decay", 1.0f }, { 2, "volume", 0.85f }, { 3, "volume", 0.55f } },
      { 0.9f } },

    // 2 Digital Kit
    { { digital, digital, digital },
      { { 1, "frequency", 0.22f }, { 1, "punch", 0.35f }, { 1, "volume", 0.95f },
        { 2, "frequency", 0.55f }, { 2, "tone", 0.7f }, { 2, "volume", 0.8f },
        { 3, "frequency", 0.82f }, { 3, "tone", 0.45f }, { 3, "volume", 0.65f } },
      { 0.9f } },

    // 3 Digital Expert Kit
    { { digitalExpert, digitalExpert, digitalExpert },
      { { 1, "frequency", 0.22f }, { 1, "punch", 0.55f }, { 1, "tone", 0.6f }, { 1, "decay", 0.35f }, { 1, "volume", 0.9f },
        { 2, "frequency", 0.58f }, { 2, "tone", 0.4f }, { 2, "snappy", 0.55f }, { 2, "decay", 0.75f }, { 2, "volume", 0.8f },
        { 3, "frequency", 0.82f }, { 3, "tone", 0.7f }, { 3, "snappy", 0.35f }, { 3, "decay", 0.45f }, { 3, "volume", 0.65f } },
      { 0.9f } },

    // 4 Analog
    { { analog, analog, analog },
      { { 1, "frequency", 0.568f }, { 1, "punch", 1.0f }, { 1, "tone", 0.384f }, { 1, "decay", 0.096f },
        { 2, "frequency", 0.0f }, { 2, "decay", 0.0f },
        { 3, "snappy", 0.68f }, { 3, "decay", 0.0f } },
      {} },

    // 5 Digital+ (voice 3 keeps its frequency at 1.0)
    { { digitalPlus, digitalPlus, digitalPlus },
      { { 1, "frequency", 0.22f }, { 1, "punch", 0.002f }, { 1, "tone", 0.672f }, { 1, "decay", 0.49f }, { 1, "volume", 0.9f },
        { 2, "frequency", 0.068f }, { 2, "tone", 0.4f }, { 2, "snappy", 0.434f }, { 2, "decay", 0.0f }, { 2, "volume", 0.63f },
        { 3, "snappy", 0.528f }, { 3, "decay", 0.0f }, { 3, "volume", 0.73f } },
      { 0.9f } },

    // 6 Korvalda (a sensitivity amount, but the switch stays off)
    { { classicExpert, analogExpert, analogExpert },
      { { 1, "frequency", 0.564f }, { 1, "punch", 0.788f }, { 1, "tone", 0.408f },
        { 2, "frequency", 0.0f }, { 2, "tone", 0.296f }, { 2, "snappy", 0.184f }, { 2, "decay", 0.0f },
        { 2, "volume", 1.47f }, { 2, "analog_modes", 1.0f }, { 2, "analog_snap", 1.0f },
        { 3, "decay", 0.0f } },
      { 1.0f, 0.35f } },

    // 7 Toms
    { { toms, toms, toms },
      { { 1, "frequency", 0.34f }, { 1, "punch", 0.902f }, { 1, "tone", 0.156f }, { 1, "decay", 1.0f }, { 1, "volume", 1.47f },
        { 2, "frequency", 0.384f }, { 2, "tone", 0.0f }, { 2, "snappy", 0.434f }, { 2, "decay", 1.0f }, { 2, "volume", 0.97f },
        { 3, "frequency", 0.0f }, { 3, "tone", 0.0f }, { 3, "snappy", 0.0f }, { 3, "volume", 1.08f } },
      { 0.96f } },

    // 8 Tribal
    { { digitalPlus, toms, toms },
      { { 1, "frequency", 0.42f }, { 1, "punch", 0.002f }, { 1, "tone", 0.0f }, { 1, "decay", 0.778f }, { 1, "volume", 0.9f },
        { 2, "frequency", 0.884f }, { 2, "tone", 0.4f }, { 2, "snappy", 0.434f }, { 2, "decay", 0.924f }, { 2, "volume", 0.82f },
        { 3, "frequency", 0.26f }, { 3, "snappy", 0.528f }, { 3, "decay", 0.904f }, { 3, "volume", 0.73f } },
      { 0.9f } },

    // 9 Dark 808 Handclap
    { { classic808, clap, cymbal },
      { { 1, "frequency", 0.3f }, { 1, "punch", 0.58f }, { 1, "tone", 0.34f }, { 1, "decay", 0.48f }, { 1, "volume", 0.64f },
        { 2, "frequency", 0.36f }, { 2, "tone", 0.31f }, { 2, "snappy", 0.72f }, { 2, "decay", 0.58f }, { 2, "volume", 0.94f },
        { 3, "frequency", 0.42f }, { 3, "tone", 0.28f }, { 3, "snappy", 0.62f }, { 3, "decay", 0.42f }, { 3, "volume", 0.34f } },
      { 0.86f, 0.18f, true },
      { std::nullopt, Envelope { 0.0f, 190.0f, 0.11f, punch }, std::nullopt } },

    // 10 Bright 909 Crowd Clap
    { { digitalPlus, clap, ride },
      { { 1, "frequency", 0.38f }, { 1, "punch", 0.78f }, { 1, "tone", 0.62f }, { 1, "decay", 0.42f }, { 1, "volume", 0.78f },
        { 1, "digitalplus_click", 0.62f }, { 1, "digitalplus_feedback", 0.44f },
        { 2, "frequency", 0.58f }, { 2, "tone", 0.78f }, { 2, "snappy", 0.86f }, { 2, "decay", 0.44f }, { 2, "volume", 0.76f },
        { 3, "frequency", 0.86f }, { 3, "tone", 0.9f }, { 3, "snappy", 0.78f }, { 3, "decay", 0.44f }, { 3, "volume", 0.42f } },
      { 0.8f, 0.22f, true },
      { std::nullopt, Envelope { 0.0f, 145.0f, 0.09f, tone }, std::nullopt },
      { std::nullopt, std::nullopt, Lfo { 0.2f, 0.024f, sine, pitch } } },

    // 11 Wooden Rim Machine
    { { woodCongaTom, woodRimshot, woodClave },
      { { 1, "frequency", 0.2f }, { 1, "punch", 0.58f }, { 1, "tone", 0.28f }, { 1, "decay", 0.64f }, { 1, "volume", 0.82f },
        { 2, "frequency", 0.54f }, { 2, "snappy", 0.66f }, { 2, "decay", 0.29f }, { 2, "volume", 0.86f },
        { 3, "frequency", 0.84f }, { 3, "tone", 0.72f }, { 3, "snappy", 0.56f }, { 3, "decay", 0.24f }, { 3, "volume", 0.58f } },
      { 0.88f, 0.2f, true },
      { Envelope { 0.0f, 260.0f, 0.07f, decay }, Envelope { 0.0f, 170.0f, 0.1f, tone },
        Envelope { 0.0f, 110.0f, -0.06f, decay } } },

    // 12 Industrial Wood Rim
    { { woodCongaTom, woodRimshot, cowbell },
      { { 1, "frequency", 0.34f }, { 1, "punch", 0.9f }, { 1, "tone", 0.3f }, { 1, "decay", 0.42f }, { 1, "volume", 0.86f },
        { 2, "frequency", 0.66f }, { 2, "tone", 0.74f }, { 2, "snappy", 0.82f }, { 2, "decay", 0.28f }, { 2, "volume", 0.76f },
        { 3, "frequency", 0.6f }, { 3, "tone", 0.67f }, { 3, "snappy", 0.72f }, { 3, "decay", 0.48f }, { 3, "volume", 0.58f } },
      { 0.82f, 0.24f, true },
      { Envelope { 0.0f, 130.0f, 0.09f, punch }, Envelope { 0.0f, 160.0f, 0.08f, texture }, std::nullopt },
      { std::nullopt, std::nullopt, Lfo { 0.42f, 0.035f, triangle, tone } } },

    // 13 Hollow Wood Conga
    { { woodCongaTom, woodRimshot, cymbal },
      { { 1, "frequency", 0.18f }, { 1, "punch", 0.46f }, { 1, "tone", 0.22f }, { 1, "decay", 0.74f }, { 1, "volume", 0.92f },
        { 2, "frequency", 0.46f }, { 2, "tone", 0.42f }, { 2, "snappy", 0.64f }, { 2, "decay", 0.34f }, { 2, "volume", 0.78f },
        { 3, "frequency", 0.58f }, { 3, "tone", 0.52f }, { 3, "snappy", 0.58f }, { 3, "decay", 0.48f }, { 3, "volume", 0.5f } },
      { 0.86f, 0.26f, true },
      { Envelope { 0.0f, 320.0f, 0.1f, decay }, Envelope { 8.0f, 280.0f, 0.08f, tone },
        Envelope { 0.0f, 210.0f, -0.05f, pitch } } },

    // 14 Ritual Tom Body
    { { woodCongaTom, woodRimshot, cowbell },
      { { 1, "frequency", 0.3f }, { 1, "punch", 0.8f }, { 1, "tone", 0.2f }, { 1, "decay", 0.88f }, { 1, "volume", 1.02f },
        { 2, "tone", 0.34f }, { 2, "snappy", 0.68f }, { 2, "decay", 0.34f }, { 2, "volume", 0.76f },
        { 3, "frequency", 0.7f }, { 3, "tone", 0.56f }, { 3, "snappy", 0.66f }, { 3, "decay", 0.5f }, { 3, "volume", 0.52f } },
      { 0.78f, 0.3f, true },
      { Envelope { 2.0f, 420.0f, 0.13f, punch }, Envelope { 6.0f, 360.0f, 0.1f, decay },
        Envelope { 0.0f, 260.0f, 0.08f, tone } } },

    // 15 Modular Kit
    { { digitalPlus, clap, ride },
      { { 1, "frequency", 0.34f }, { 1, "punch", 0.78f }, { 1, "tone", 0.64f }, { 1, "decay", 0.36f }, { 1, "volume", 0.74f },
        { 1, "digitalplus_click", 0.68f }, { 1, "digitalplus_feedback", 0.38f },
        { 2, "frequency", 0.58f }, { 2, "tone", 0.78f }, { 2, "snappy", 0.74f }, { 2, "decay", 0.42f }, { 2, "volume", 0.68f },
        { 3, "frequency", 0.97f }, { 3, "tone", 0.96f }, { 3, "snappy", 0.9f }, { 3, "decay", 0.44f }, { 3, "volume", 0.5f } },
      { 0.78f, 0.16f, true },
      { std::nullopt, Envelope { 0.0f, 135.0f, 0.08f, punch }, std::nullopt },
      { std::nullopt, std::nullopt, Lfo { 0.18f, 0.03f, sine, pitch } } },

    // 16 Dark Techno Ride
    { { analogExpert, woodRimshot, ride },
      { { 1, "frequency", 0.32f }, { 1, "punch", 0.58f }, { 1, "tone", 0.22f }, { 1, "decay", 0.82f }, { 1, "volume", 0.7f },
        { 1, "analog_attack", 0.42f }, { 1, "analog_drive", 0.62f },
        { 2, "tone", 0.32f }, { 2, "snappy", 0.58f }, { 2, "decay", 0.28f }, { 2, "volume", 0.62f },
        { 3, "frequency", 0.62f }, { 3, "tone", 0.42f }, { 3, "snappy", 0.66f }, { 3, "decay", 0.92f }, { 3, "volume", 0.44f } },
      { 0.84f, 0.18f, true },
      { std::nullopt, Envelope { 0.0f, 190.0f, 0.07f, tone }, std::nullopt },
      { std::nullopt, std::nullopt, Lfo { 0.11f, 0.022f, triangle, pitch } } },

    // 17 Broken Metal Pattern
    { { digitalPlus, woodRimshot, cowbell },
      { { 1, "frequency", 0.58f }, { 1, "punch", 0.74f }, { 1, "tone", 0.58f }, { 1, "decay", 0.42f }, { 1, "volume", 0.7f },
        { 1, "digitalplus_click", 0.58f }, { 1, "digitalplus_feedback", 0.62f },
        { 2, "frequency", 0.58f }, { 2, "tone", 0.72f }, { 2, "snappy", 0.82f }, { 2, "decay", 0.28f }, { 2, "volume", 0.7f },
        { 3, "frequency", 0.52f }, { 3, "tone", 0.64f }, { 3, "snappy", 0.78f }, { 3, "decay", 0.24f }, { 3, "volume", 0.76f } },
      { 0.82f, 0.2f, true },
      { std::nullopt, Envelope { 0.0f, 150.0f, 0.12f, punch }, std::nullopt },
      { std::nullopt, std::nullopt, Lfo { 0.36f, 0.028f, sawUp, tone } } },

    // 18 Ride Bright Ping
    { { digitalPlus, clap, ride },
      { { 1, "frequency", 0.42f }, { 1, "punch", 0.002f }, { 1, "tone", 0.0f }, { 1, "decay", 0.778f }, { 1, "volume", 0.9f },
        { 2, "frequency", 0.884f }, { 2, "tone", 0.0f }, { 2, "snappy", 0.0f }, { 2, "decay", 0.748f }, { 2, "volume", 0.82f },
        { 2, "digitalplus_resonance", 1.0f },
        { 3, "snappy", 0.108f }, { 3, "decay", 0.132f }, { 3, "volume", 0.73f }, { 3, "analog_drive", 1.0f },
        { 3, "digitalplus_grit", 1.0f } },
      { 0.9f } },

    // 19 Minimal
    { { analog, woodRimshot, woodClave },
      { { 1, "frequency", 0.2f }, { 1, "punch", 0.58f }, { 1, "tone", 0.28f }, { 1, "decay", 0.64f }, { 1, "volume", 0.87f },
        { 2, "frequency", 0.54f }, { 2, "snappy", 0.66f }, { 2, "decay", 0.29f }, { 2, "volume", 0.86f },
        { 3, "frequency", 0.84f }, { 3, "tone", 0.72f }, { 3, "snappy", 0.56f }, { 3, "decay", 0.24f }, { 3, "volume", 0.58f } },
      { 0.88f, 0.2f, true },
      { Envelope { 0.0f, 260.0f, 0.07f, decay }, Envelope { 0.0f, 170.0f, 0.1f, tone },
        Envelope { 0.0f, 110.0f, -0.06f, decay } } },

    // 20 Deep
    { { classic808, clap, analogExpert },
      { { 1, "frequency", 0.3f }, { 1, "punch", 0.58f }, { 1, "tone", 0.34f }, { 1, "decay", 0.48f }, { 1, "volume", 0.7f },
        { 2, "frequency", 0.36f }, { 2, "tone", 0.31f }, { 2, "snappy", 0.72f }, { 2, "decay", 0.58f }, { 2, "volume", 0.8f },
        { 3, "tone", 0.092f }, { 3, "snappy", 0.62f }, { 3, "decay", 0.0f }, { 3, "volume", 0.34f } },
      { 0.86f, 1.0f, true },
      { std::nullopt, Envelope { 0.0f, 190.0f, 0.0f, punch }, std::nullopt } },

    // 21 Club Kit
    { { analogExpert, clap, analogExpert },
      { { 1, "frequency", 0.3f }, { 1, "punch", 0.764f }, { 1, "tone", 0.34f }, { 1, "decay", 0.48f }, { 1, "volume", 0.7f },
        { 1, "analog_drive", 0.596f },
        { 2, "frequency", 0.36f }, { 2, "tone", 0.31f }, { 2, "snappy", 0.72f }, { 2, "decay", 0.0f }, { 2, "volume", 0.8f },
        { 3, "tone", 0.092f }, { 3, "snappy", 0.62f }, { 3, "decay", 0.0f }, { 3, "volume", 0.34f } },
      { 0.86f, 1.0f, true },
      { std::nullopt, Envelope { 0.0f, 190.0f, 0.0f, punch }, std::nullopt } },

    // 22 Ritual Funk
    { { analogExpert, woodCongaTom, ride },
      { { 1, "frequency", 0.444f }, { 1, "punch", 0.8f }, { 1, "tone", 0.2f }, { 1, "decay", 0.588f }, { 1, "volume", 1.02f },
        { 1, "analog_attack", 0.524f }, { 1, "analog_drive", 0.0f },
        { 2, "frequency", 0.536f }, { 2, "tone", 0.596f }, { 2, "snappy", 0.68f }, { 2, "decay", 0.584f },
        { 2, "volume", 1.01f }, { 2, "analog_snap", 1.0f },
        { 3, "tone", 0.788f }, { 3, "snappy", 0.0f }, { 3, "decay", 0.024f }, { 3, "volume", 0.64f },
        { 3, "analog_drive", 0.192f }, { 3, "digitalplus_grit", 0.836f } },
      { 0.78f, 0.3f, true },
      { Envelope { 2.0f, 420.0f, 0.13f, punch }, Envelope { 6.0f, 360.0f, 0.1f, decay },
        Envelope { 0.0f, 260.0f, 0.08f, tone } } },
} };

// Rows from this index on ("Dark 808 Handclap" onward) get resetModulationParameters before their
// own values; rows 0..8 emit no modulator settings at all.
constexpr int firstModulatorPreset = 9;

// Builds a voice parameter ID from its parts; voiceId (3, "snappy") gives
// "korvalda_voice3_snappy".
std::string voiceId (int voice, const char* word)
{
    return "korvalda_voice" + std::to_string (voice) + "_" + word;
}

// ---- the building steps the presets are made of ------------------------------------

using Settings = std::vector<factory_presets::Setting>;

// Always pushes exactly three settings, voice 1 first; v + 1 turns the array position into the
// 1-based voice number the IDs use.
void setVoiceAlgorithms (Settings& settings, const std::array<float, 3>& algorithms)
{
    for (int v = 0; v < 3; ++v)
        settings.push_back ({ voiceId (v + 1, "algorithm"), algorithms[(size_t) v] });
}

// Every modulator back to its defaults: LFO off at 1 Hz on "Pitch/Tune" with
// division "1/4", Function "LFO", envelope 0/250 ms on "Pitch/Tune".
void resetModulationParameters (Settings& settings)
{
    // Values in the slot order of lfoParameterIds; the envelope row, in the order setEnvelope
    // uses, is Function 0 ("LFO"), attack 0, decay 250, depth 0 and destination 1, the same index
    // as the pitch constant.
    constexpr std::array<float, lfoIdsPerVoice> lfoValues { 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f, 0.0f };
    constexpr std::array<float, envelopeIdsPerVoice> envelopeValues { 0.0f, 0.0f, 250.0f, 0.0f, 1.0f };
    // For each voice in turn it pushes its LFO values and then its envelope values, so the reset
    // lands before every value the preset itself sets and is overridden by it when applied in
    // order.
    for (size_t v = 0; v < 3; ++v)
    {
        // Walks lfoValues by position, so position i must line up with lfoParameterIds[v][i].
        for (size_t i = 0; i < lfoValues.size(); ++i)
            settings.push_back ({ lfoParameterIds[v][i], lfoValues[i] });
        for (size_t i = 0; i < envelopeValues.size(); ++i)
            settings.push_back ({ envelopeParameterIds[v][i], envelopeValues[i] });
    }
}

// Takes a 1-based voice; it writes ids[0] = 1 to choose Function "Envelope", then attack, decay,
// depth and destination in fixed positions 1..4.
void setEnvelope (Settings& settings, int voice, const Envelope& envelope)
{
    const auto& ids = envelopeParameterIds[(size_t) (voice - 1)];
    settings.push_back ({ ids[0], 1.0f }); // Function "Envelope"
    settings.push_back ({ ids[1], envelope.attack });
    settings.push_back ({ ids[2], envelope.decay });
    settings.push_back ({ ids[3], envelope.depth });
    settings.push_back ({ ids[4], (float) envelope.destination });
}

// Unlike setEnvelope, it picks IDs through the named modulation_id_slot positions; Sync 0,
// division 2 and Reset 0 are fixed for every factory LFO, as the Lfo comment lists.
void setLfo (Settings& settings, int voice, const Lfo& lfo)
{
    namespace slot = modulation_id_slot;
    const auto& ids = lfoParameterIds[(size_t) (voice - 1)];
    settings.push_back ({ ids[slot::lfoEnable], 1.0f });
    settings.push_back ({ ids[slot::lfoRate], lfo.rate });
    settings.push_back ({ ids[slot::lfoDepth], lfo.depth });
    settings.push_back ({ ids[slot::lfoShape], (float) lfo.shape });
    settings.push_back ({ ids[slot::lfoSync], 0.0f });
    settings.push_back ({ ids[slot::lfoDivision], 2.0f });
    settings.push_back ({ ids[slot::lfoDestination], (float) lfo.destination });
    settings.push_back ({ ids[slot::lfoReset], 0.0f });
}
} // namespace

// Emits algorithms, then (from index 9) the modulator reset, then the row's voice values, then the
// three globals, and last each voice's envelope and LFO; "Classic 808 Sweet Spot" (index 1) yields
// 3 + 4 + 3 = 10 settings.
std::vector<factory_presets::Setting> factory_presets::settingsOf (int index)
{
    Settings settings;
    // A negative index or one past the table returns an empty list, so the caller applies nothing
    // beyond its reset to defaults.
    if (index < 0 || index >= (int) factoryPresets.size())
        return settings;

    // The presets that use modulators ("Dark 808 Handclap" on) first put every
    // modulator back to its defaults: the values the reset to defaults gave
    // them, so a host sees only those presets' extra parameter changes.
    const auto& preset = factoryPresets[(size_t) index];
    setVoiceAlgorithms (settings, preset.algorithms);
    // The reset is chosen by index alone, so a row at index 9 or later without envelopes or LFOs
    // ("Ride Bright Ping") still emits it.
    if (index >= firstModulatorPreset)
        resetModulationParameters (settings);
    // Each VoiceValue becomes one setting with its composed ID, in the row's written order.
    for (const auto& value : preset.values)
        settings.push_back ({ voiceId (value.voice, value.word), value.value });

    // The three globals are emitted for every preset, even when they equal the Globals defaults.
    settings.push_back ({ edition::outputGainId, preset.globals.outputGain });
    settings.push_back ({ edition::velocitySensitivityId, preset.globals.sensitivity });
    // The switch is a bool in the table and is written as 1.0 or 0.0.
    settings.push_back ({ edition::velocitySensitivityEnabledId, preset.globals.sensitivityOn ? 1.0f : 0.0f });

    // Voices 1 to 3 in order, each voice's envelope before its LFO; empty optionals skip that
    // voice's modulator entirely.
    for (int v = 1; v <= 3; ++v)
    {
        if (const auto& envelope = preset.envelopes[(size_t) (v - 1)])
            setEnvelope (settings, v, *envelope);
        if (const auto& lfo = preset.lfos[(size_t) (v - 1)])
            setLfo (settings, v, *lfo);
    }
    return settings;
}
