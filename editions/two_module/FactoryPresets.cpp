// The two-module edition's 13 factory presets, as data: what each sets after
// the reset to defaults, in order (the processor applies them, with module 1's
// settings mirrored into module 2).

#include "FactoryPresets.h"

#include <string_view>

#include "ParameterIds.h"

// A name's position is the index that settingsOf and factoryPresetTable take. For example,
// "Tribal" is 8 and "Vex2" is 12, and both match the index fields in tablePresets below.
const std::array<const char*, factory_presets::count> factory_presets::names {
    "Classic Advanced View", "Classic 808 Sweet Spot", "Digital Kit", "Digital Expert Kit", "Analog", "Digital+",
    "Korvalda", "Toms", "Tribal", "Cortex", "Easy Rider", "Hotline", "Vex2"
};

namespace
{
// One difference a table preset makes. It pairs a raw parameter ID with the value to store there.
struct PresetValue
{
    // This is matched by string contents against factoryPresetIds. An ID with no match there is
    // skipped without any error.
    const char* id;
    // Values are not confined to 0..1. Volumes go up to 1.47 or 2.0, and an LFO rate is 10.94, so
    // each value is in its own parameter's terms.
    float value;
};

// Algorithm choice values.
constexpr float classic808 = algorithmValue ("Classic 808"), classicExpert = algorithmValue ("Classic Expert"),
                digital = algorithmValue ("Digital"), digitalExpert = algorithmValue ("Digital Expert"),
                analog = algorithmValue ("Analog"), analogExpert = algorithmValue ("Analog Expert"),
                digitalPlus = algorithmValue ("Digital+"), toms = algorithmValue ("Toms"),
                woodCongaTom = algorithmValue ("Wood Conga/Tom"), woodRimshot = algorithmValue ("Wood Rimshot"),
                woodClave = algorithmValue ("Wood Clave"), clap = algorithmValue ("Clap"), ride = algorithmValue ("Ride"),
                cymbal = algorithmValue ("Cymbal");
// This is written into LFO and envelope destination entries, either to switch modulation off on
// chosen voices or on all six.
constexpr float destinationOff = 0;

// The size check comes first. For a shorter text, size() minus suffix.size() would wrap around and
// make substr throw, so "_volume" tested against "gain" returns false instead.
bool endsWith (std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr (text.size() - suffix.size()) == suffix;
}

// No size check is needed here. substr(0, n) clamps to the text's length, so a text shorter than
// the prefix compares unequal.
bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

// Which entries a table preset leaves alone.
enum class Skip
{
    // Every entry is set, either to its factory default or to the preset's value.
    nothing,
    modulation,       // all 78 modulation entries of both modules
    // Only the envelope IDs are left alone. LFO entries are still reset and can be set, which is
    // how Vex2 programs module 2's LFO while the Function and envelope settings stay as they were.
    functionEnvelope  // the 30 Function and envelope entries
};

// A preset given as differences from factoryDefaultValue. factoryPresetTable expands it into a
// full table.
struct TablePreset
{
    // This is the preset's position in names. settingsOf reaches a table only for indices that its
    // own cases (0, 1, 6, 7) do not handle.
    int index;
    // These are applied in list order, so if the same ID appears twice, the later value wins.
    std::initializer_list<PresetValue> values; // differences from the defaults
    Skip skip;
};

// LFO and envelope destinations "Off" on all six voices.
#define KORVALDA_ALL_DESTINATIONS_OFF                                                                   \
    { "m1_voice1_lfo_destination", destinationOff }, { "m1_voice2_lfo_destination", destinationOff },     \
    { "m1_voice3_lfo_destination", destinationOff }, { "m2_voice1_lfo_destination", destinationOff },     \
    { "m2_voice2_lfo_destination", destinationOff }, { "m2_voice3_lfo_destination", destinationOff },     \
    { "voice1_env_destination", destinationOff }, { "voice2_env_destination", destinationOff },           \
    { "voice3_env_destination", destinationOff }, { "voice4_env_destination", destinationOff },           \
    { "voice5_env_destination", destinationOff }, { "voice6_env_destination", destinationOff }

// Holds the indices 2, 3, 4, 5, 8, 9, 10, 11 and 12. Together with the four hand-written cases in
// settingsOf, they cover 0..12. Lookup is a linear scan by index, so array order does not matter,
// and a repeated index would be shadowed by its first entry.
const TablePreset tablePresets[] = {
    { 2, // Digital Kit
      { { "m1_voice1_algorithm", digital }, { "m1_voice2_algorithm", digital }, { "m1_voice3_algorithm", digital },
        { "m1_voice1_frequency", 0.22f }, { "m1_voice1_punch", 0.35f }, { "m1_voice1_volume", 0.95f },
        { "m1_voice2_frequency", 0.55f }, { "m1_voice2_tone", 0.7f }, { "m1_voice2_volume", 0.8f },
        { "m1_voice3_frequency", 0.82f }, { "m1_voice3_tone", 0.45f }, { "m1_voice3_volume", 0.65f },
        { "korvaldax2_global_output_gain", 0.9f },
        { "m2_voice1_algorithm", toms }, { "m2_voice2_algorithm", woodCongaTom }, { "m2_voice3_algorithm", woodClave },
        { "m2_voice1_frequency", 0.22f }, { "m2_voice1_punch", 0.35f }, { "m2_voice1_volume", 0.95f },
        { "m2_voice2_frequency", 0.55f }, { "m2_voice2_tone", 1.0f }, { "m2_voice2_snappy", 1.0f },
        { "m2_voice2_decay", 1.0f }, { "m2_voice2_volume", 0.8f },
        { "m2_voice3_frequency", 0.0f }, { "m2_voice3_tone", 0.0f }, { "m2_voice3_volume", 1.47f },
        { "m2_voice3_analog_drive", 0.116f } },
      Skip::nothing },

    { 3, // Digital Expert Kit
      { { "m1_voice1_algorithm", digitalExpert }, { "m1_voice2_algorithm", digitalExpert },
        { "m1_voice3_algorithm", digitalExpert },
        { "m1_voice1_frequency", 0.22f }, { "m1_voice1_punch", 0.55f }, { "m1_voice1_tone", 0.6f },
        { "m1_voice1_decay", 0.35f }, { "m1_voice1_volume", 0.9f },
        { "m1_voice2_frequency", 0.58f }, { "m1_voice2_tone", 0.4f }, { "m1_voice2_snappy", 0.55f },
        { "m1_voice2_decay", 0.75f }, { "m1_voice2_volume", 0.8f },
        { "m1_voice3_frequency", 0.82f }, { "m1_voice3_tone", 0.7f }, { "m1_voice3_snappy", 0.35f },
        { "m1_voice3_decay", 0.45f }, { "m1_voice3_volume", 0.65f },
        { "korvaldax2_global_output_gain", 0.9f },
        { "m2_voice1_algorithm", ride }, { "m2_voice2_algorithm", clap }, { "m2_voice3_algorithm", ride },
        { "m2_voice1_frequency", 0.22f }, { "m2_voice1_punch", 0.55f }, { "m2_voice1_tone", 0.6f },
        { "m2_voice1_decay", 0.35f }, { "m2_voice1_volume", 0.9f },
        { "m2_voice2_frequency", 0.832f }, { "m2_voice2_tone", 0.4f }, { "m2_voice2_snappy", 0.55f },
        { "m2_voice2_decay", 0.75f }, { "m2_voice2_volume", 0.8f },
        { "m2_voice3_frequency", 0.82f }, { "m2_voice3_tone", 0.7f }, { "m2_voice3_snappy", 0.35f },
        { "m2_voice3_decay", 0.45f }, { "m2_voice3_volume", 0.65f } },
      Skip::nothing },

    { 4, // Analog
      { { "m1_voice1_algorithm", analog }, { "m1_voice2_algorithm", analog }, { "m1_voice3_algorithm", analog },
        { "m1_voice1_frequency", 0.568f }, { "m1_voice1_punch", 1.0f }, { "m1_voice1_tone", 0.384f },
        { "m1_voice1_decay", 0.096f },
        { "m1_voice2_frequency", 0.0f }, { "m1_voice2_decay", 0.0f },
        { "m1_voice3_snappy", 0.68f }, { "m1_voice3_decay", 0.0f },
        { "m2_voice1_algorithm", toms }, { "m2_voice2_algorithm", woodCongaTom }, { "m2_voice3_algorithm", woodRimshot },
        { "m2_voice1_frequency", 0.88f }, { "m2_voice1_punch", 1.0f }, { "m2_voice1_tone", 0.384f },
        { "m2_voice1_decay", 0.456f },
        { "m2_voice2_frequency", 0.444f }, { "m2_voice2_decay", 0.0f },
        { "m2_voice3_frequency", 0.272f }, { "m2_voice3_snappy", 0.68f }, { "m2_voice3_decay", 0.76f },
        { "m2_voice3_analog_drive", 1.0f } },
      Skip::nothing },

    { 5, // Digital+
      { { "m1_voice1_algorithm", digitalPlus }, { "m1_voice2_algorithm", digitalPlus },
        { "m1_voice3_algorithm", digitalPlus },
        { "m1_voice1_frequency", 0.22f }, { "m1_voice1_punch", 0.002f }, { "m1_voice1_tone", 0.672f },
        { "m1_voice1_decay", 0.49f }, { "m1_voice1_volume", 0.9f },
        { "m1_voice2_frequency", 0.068f }, { "m1_voice2_tone", 0.4f }, { "m1_voice2_snappy", 0.434f },
        { "m1_voice2_decay", 0.0f }, { "m1_voice2_volume", 0.63f },
        { "m1_voice3_frequency", 0.544f }, { "m1_voice3_snappy", 0.528f }, { "m1_voice3_decay", 0.0f },
        { "m1_voice3_volume", 0.73f },
        { "korvaldax2_global_output_gain", 0.9f },
        { "m2_voice1_algorithm", digitalPlus }, { "m2_voice2_algorithm", clap }, { "m2_voice3_algorithm", ride },
        { "m2_voice1_frequency", 0.22f }, { "m2_voice1_punch", 0.002f }, { "m2_voice1_tone", 0.036f },
        { "m2_voice1_decay", 0.382f }, { "m2_voice1_volume", 0.9f },
        { "m2_voice2_frequency", 0.068f }, { "m2_voice2_tone", 0.4f }, { "m2_voice2_snappy", 0.434f },
        { "m2_voice2_decay", 0.0f }, { "m2_voice2_volume", 0.63f },
        { "m2_voice3_snappy", 0.224f }, { "m2_voice3_decay", 0.12f }, { "m2_voice3_volume", 0.73f },
        { "m2_voice3_digitalplus_grit", 1.0f } },
      Skip::nothing },

    { 8, // Tribal
      { { "m1_voice1_algorithm", digitalPlus }, { "m1_voice2_algorithm", toms }, { "m1_voice3_algorithm", toms },
        { "m1_voice1_frequency", 0.42f }, { "m1_voice1_punch", 0.002f }, { "m1_voice1_tone", 0.0f },
        { "m1_voice1_decay", 0.778f }, { "m1_voice1_volume", 0.9f },
        { "m1_voice2_frequency", 0.884f }, { "m1_voice2_tone", 0.4f }, { "m1_voice2_snappy", 0.434f },
        { "m1_voice2_decay", 0.924f }, { "m1_voice2_volume", 0.82f },
        { "m1_voice3_frequency", 0.26f }, { "m1_voice3_snappy", 0.528f }, { "m1_voice3_decay", 0.904f },
        { "m1_voice3_volume", 0.73f },
        { "korvaldax2_global_output_gain", 0.9f },
        { "m2_voice1_algorithm", cymbal }, { "m2_voice2_algorithm", woodCongaTom }, { "m2_voice3_algorithm", toms },
        { "m2_voice1_frequency", 0.184f }, { "m2_voice1_punch", 0.002f }, { "m2_voice1_tone", 0.0f },
        { "m2_voice1_decay", 0.0f }, { "m2_voice1_volume", 0.9f }, { "m2_voice1_analog_drive", 0.236f },
        { "m2_voice2_frequency", 0.884f }, { "m2_voice2_tone", 0.4f }, { "m2_voice2_snappy", 1.0f },
        { "m2_voice2_decay", 0.924f }, { "m2_voice2_volume", 0.82f },
        { "m2_voice3_frequency", 0.784f }, { "m2_voice3_snappy", 0.528f }, { "m2_voice3_decay", 0.772f },
        { "m2_voice3_volume", 0.73f } },
      Skip::nothing },

    { 9, // Cortex
      { { "m1_voice1_algorithm", toms }, { "m1_voice2_algorithm", toms }, { "m1_voice3_algorithm", toms },
        { "m1_voice1_frequency", 1.0f }, { "m1_voice1_punch", 0.702f }, { "m1_voice1_tone", 0.264f },
        { "m1_voice1_decay", 0.312f }, { "m1_voice1_volume", 1.47f },
        { "m1_voice2_frequency", 0.384f }, { "m1_voice2_tone", 0.0f }, { "m1_voice2_snappy", 0.434f },
        { "m1_voice2_decay", 1.0f }, { "m1_voice2_volume", 0.97f },
        { "m1_voice3_frequency", 0.0f }, { "m1_voice3_tone", 0.0f }, { "m1_voice3_snappy", 0.0f },
        { "m1_voice3_volume", 1.08f },
        { "korvaldax2_global_output_gain", 1.13f }, { "korvaldax2_global_velocity_sensitivity", 0.68f },
        { "korvaldax2_global_velocity_sensitivity_enabled", 1.0f },
        { "m2_voice1_algorithm", analogExpert }, { "m2_voice2_algorithm", toms }, { "m2_voice3_algorithm", digitalPlus },
        { "m2_voice1_frequency", 0.668f }, { "m2_voice1_punch", 0.902f }, { "m2_voice1_tone", 0.56f },
        { "m2_voice1_decay", 0.168f }, { "m2_voice1_volume", 1.47f }, { "m2_voice1_analog_attack", 0.596f },
        { "m2_voice1_analog_drive", 0.564f },
        { "m2_voice2_frequency", 0.384f }, { "m2_voice2_tone", 0.0f }, { "m2_voice2_snappy", 0.434f },
        { "m2_voice2_decay", 1.0f }, { "m2_voice2_volume", 0.97f },
        { "m2_voice3_frequency", 0.48f }, { "m2_voice3_tone", 0.612f }, { "m2_voice3_snappy", 0.648f },
        { "m2_voice3_decay", 0.0f }, { "m2_voice3_volume", 1.08f } },
      Skip::modulation },

    { 10, // Easy Rider
      { { "m1_voice1_algorithm", classicExpert }, { "m1_voice2_algorithm", classicExpert },
        { "m1_voice3_algorithm", ride },
        { "m1_voice3_frequency", 0.0f }, { "m1_voice3_snappy", 0.028f }, { "m1_voice3_decay", 0.056f },
        { "m1_voice3_volume", 2.0f }, { "m1_voice3_analog_drive", 0.224f }, { "m1_voice3_digitalplus_grit", 0.0f },
        { "m2_voice1_algorithm", classicExpert }, { "m2_voice2_algorithm", analogExpert },
        { "m2_voice3_algorithm", ride },
        { "m2_voice2_frequency", 0.0f }, { "m2_voice2_tone", 0.828f }, { "m2_voice2_snappy", 0.0f },
        { "m2_voice2_decay", 0.0f }, { "m2_voice2_volume", 1.06f }, { "m2_voice2_analog_modes", 0.0f },
        { "m2_voice2_analog_snap", 0.0f }, { "m2_voice2_digitalplus_resonance", 0.0f },
        KORVALDA_ALL_DESTINATIONS_OFF },
      Skip::nothing },

    { 11, // Hotline
      { { "m1_voice1_algorithm", classicExpert }, { "m1_voice2_algorithm", clap }, { "m1_voice3_algorithm", classicExpert },
        { "m1_voice2_frequency", 0.0f }, { "m1_voice2_tone", 0.268f }, { "m1_voice2_snappy", 0.6f },
        { "m1_voice2_decay", 0.392f }, { "m1_voice2_analog_snap", 0.22f },
        { "m1_voice2_digitalplus_resonance", 0.604f },
        { "korvaldax2_global_velocity_sensitivity", 1.0f }, { "korvaldax2_global_velocity_sensitivity_enabled", 1.0f },
        { "m2_voice1_algorithm", classicExpert }, { "m2_voice2_algorithm", woodCongaTom },
        { "m2_voice3_algorithm", ride },
        { "m2_voice2_snappy", 0.448f },
        { "m2_voice3_frequency", 0.66f }, { "m2_voice3_snappy", 0.956f }, { "m2_voice3_decay", 0.0f },
        { "m2_voice3_analog_drive", 0.0f }, { "m2_voice3_digitalplus_grit", 1.0f },
        KORVALDA_ALL_DESTINATIONS_OFF },
      Skip::nothing },

    { 12, // Vex2
      { { "m1_voice1_algorithm", digitalPlus }, { "m1_voice2_algorithm", digitalPlus },
        { "m1_voice3_algorithm", classicExpert },
        { "m1_voice1_punch", 0.0f }, { "m1_voice1_decay", 0.548f },
        { "m1_voice2_frequency", 0.028f }, { "m1_voice2_tone", 1.0f }, { "m1_voice2_snappy", 0.376f },
        { "m1_voice2_decay", 0.0f }, { "m1_voice2_volume", 0.79f },
        { "m1_voice1_lfo_destination", destinationOff }, { "m1_voice2_lfo_destination", destinationOff },
        { "m1_voice3_lfo_destination", destinationOff },
        { "m2_voice1_algorithm", analog }, { "m2_voice2_algorithm", classicExpert },
        { "m2_voice3_algorithm", classicExpert },
        { "m2_voice1_punch", 0.0f }, { "m2_voice1_tone", 0.0f }, { "m2_voice1_decay", 0.088f },
        { "m2_voice1_volume", 1.07f },
        { "m2_voice1_lfo_enable", 1.0f }, { "m2_voice1_lfo_rate", 10.94f }, { "m2_voice1_lfo_depth", 0.260606f },
        { "m2_voice1_lfo_sync", 1.0f }, { "m2_voice1_lfo_division", 3.0f }, { "m2_voice1_lfo_reset", 1.0f },
        { "m2_voice2_lfo_destination", destinationOff }, { "m2_voice3_lfo_destination", destinationOff } },
      Skip::functionEnvelope },
};

#undef KORVALDA_ALL_DESTINATIONS_OFF
} // namespace

// Derives the reset value of a parameter from its ID alone. The rules are tested in order, so the
// exact global IDs and the LFO, envelope and mute checks run before the suffix rules. For example,
// an LFO "_depth" ID never reaches the 0.5 fallback.
float factoryDefaultValue (const char* rawId)
{
    // The string_view is used for exact comparisons and suffix tests. The juce::String feeds the
    // helpers that take JUCE strings.
    const std::string_view id (rawId);
    const juce::String text (rawId);

    // string_view compares by contents against the const char* IDs, not by pointer.
    if (id == edition::outputGainId)                return 1.0f;
    if (id == edition::velocitySensitivityId)       return 0.0f;
    if (id == edition::velocitySensitivityEnabledId) return 0.0f;
    if (id == edition::sendVoicesToMainId)          return 1.0f;
    if (isLfoParameterId (text))                    return defaultLfoValue (text);
    if (isEnvelopeParameterId (text))               return defaultEnvelopeValue (text);
    if (isMuteParameterId (text))                   return 0.0f;
    if (endsWith (id, "_algorithm"))
        return (float) edition::defaultAlgorithmIndex[startsWith (id, "m2_") ? 1 : 0];
    // Every voice volume, in either module, resets to 1.0.
    if (endsWith (id, "_volume"))                   return 1.0f;

    // Voice 3's frequency, tone, snappy and decay reset to 1.0 in both modules, because
    // "m1_voice3_tone" and "m2_voice3_tone" share the suffix. Voice 3's analog and Digital+
    // controls do not match and fall through to 0.5.
    for (auto* word : { "voice3_frequency", "voice3_tone", "voice3_snappy", "voice3_decay" })
        if (endsWith (id, word))
            return 1.0f;

    // Anything else resets to 0.5. This includes punch and the analog and Digital+ controls.
    return 0.5f;
}

// Builds one value per factoryPresetIds entry, in that order. Returns nullopt when no table preset
// has this index, which covers 0, 1, 6, 7 and anything out of range.
std::optional<std::array<float, factoryPresetIdCount>> factoryPresetTable (int index)
{
    for (const auto& preset : tablePresets)
    {
        // Only the first preset with a matching index is used.
        if (preset.index != index)
            continue;

        // Value-initialised to zeros, but the loop below overwrites every entry.
        std::array<float, factoryPresetIdCount> table {};
        for (size_t i = 0; i < table.size(); ++i)
        {
            const juce::String id (factoryPresetIds[i]);
            // Skip::modulation leaves out both LFO and envelope IDs. Skip::functionEnvelope leaves
            // out envelope IDs only.
            const bool skipped = (preset.skip == Skip::modulation && (isLfoParameterId (id) || isEnvelopeParameterId (id)))
                              || (preset.skip == Skip::functionEnvelope && isEnvelopeParameterId (id));
            // A skipped entry holds the skippedPresetEntry marker, so settingsOf leaves that
            // parameter untouched.
            table[i] = skipped ? skippedPresetEntry : factoryDefaultValue (factoryPresetIds[i]);
        }

        // Each difference is found by a linear search over all IDs, which costs values × IDs
        // string comparisons. The break stops at the first match.
        for (const auto& entry : preset.values)
        {
            for (size_t i = 0; i < table.size(); ++i)
            {
                if (std::string_view (factoryPresetIds[i]) == entry.id)
                {
                    // A preset must not set an ID that it also skips. Debug builds stop here if
                    // one does.
                    jassert (table[i] != skippedPresetEntry);
                    table[i] = entry.value;
                    break;
                }
            }
        }

        return table;
    }

    // The caller cannot tell an unknown index apart from a hand-written preset. settingsOf handles
    // the hand-written ones before it gets here.
    return std::nullopt;
}

// ============================================================================
// What a preset sets
// ============================================================================

namespace
{
using Settings = std::vector<factory_presets::Setting>;

// Appends in the order given. The processor applies settings in vector order, so this order is the
// order in which they take effect.
void add (Settings& settings, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        settings.push_back ({ id, value });
}

// Module 1's three algorithms (mirrored into module 2 as they are set), then
// module 2's.
void setAlgorithms (Settings& settings, float module1, float module2)
{
    // Mirroring copies these three settings into module 2 as well.
    add (settings, { { "m1_voice1_algorithm", module1 }, { "m1_voice2_algorithm", module1 }, { "m1_voice3_algorithm", module1 } });
    // Module 2's algorithms are set after module 1's, so they replace what mirroring just wrote
    // into module 2.
    add (settings, { { "m2_voice1_algorithm", module2 }, { "m2_voice2_algorithm", module2 }, { "m2_voice3_algorithm", module2 } });
}
} // namespace

// Four presets are written out by hand, and the rest are expanded from tablePresets. An index with
// neither gives an empty vector, so nothing is set.
std::vector<factory_presets::Setting> factory_presets::settingsOf (int index)
{
    Settings settings;

    switch (index)
    {
        // "Classic Advanced View" sets Classic Expert on module 1 and Toms on module 2. The listed
        // values restate factoryDefaultValue's values (0.5 for voices 1–2, 1.0 for voice 3,
        // volumes and gain 1.0). With no m2_ entries, module 2's controls follow module 1's
        // through mirroring, while its algorithm stays on Toms.
        case 0:
            setAlgorithms (settings, classicExpert, toms);
            add (settings, {
                { "m1_voice1_frequency", 0.5f }, { "m1_voice1_punch", 0.5f }, { "m1_voice1_tone", 0.5f },
                { "m1_voice1_decay", 0.5f },
                { "m1_voice2_frequency", 0.5f }, { "m1_voice2_tone", 0.5f }, { "m1_voice2_snappy", 0.5f },
                { "m1_voice2_decay", 0.5f },
                { "m1_voice3_frequency", 1.0f }, { "m1_voice3_tone", 1.0f }, { "m1_voice3_snappy", 1.0f },
                { "m1_voice3_decay", 1.0f },
                { "m1_voice1_volume", 1.0f }, { "m1_voice2_volume", 1.0f }, { "m1_voice3_volume", 1.0f },
                { "m1_voice1_mute", 0.0f }, { "m1_voice2_mute", 0.0f }, { "m1_voice3_mute", 0.0f },
                { "korvaldax2_global_output_gain", 1.0f }, { "korvaldax2_global_velocity_sensitivity", 0.0f },
                { "korvaldax2_global_velocity_sensitivity_enabled", 0.0f } });
            break;

        // "Classic 808 Sweet Spot" pairs Classic 808 with Wood Conga/Tom. Voice frequencies and
        // punch are not listed, so they keep the values from the reset.
        case 1:
            setAlgorithms (settings, classic808, woodCongaTom);
            add (settings, {
                { "m1_voice1_tone", 1.0f }, { "m1_voice1_decay", 1.0f },
                { "m1_voice2_tone", 0.5f }, { "m1_voice2_snappy", 0.5f },
                { "m1_voice3_tone", 1.0f }, { "m1_voice3_snappy", 1.0f },
                { "m1_voice1_volume", 1.0f }, { "m1_voice2_volume", 0.85f }, { "m1_voice3_volume", 0.55f },
                { "m1_voice1_mute", 0.0f }, { "m1_voice2_mute", 0.0f }, { "m1_voice3_mute", 0.0f },
                { "korvaldax2_global_output_gain", 0.9f }, { "korvaldax2_global_velocity_sensitivity", 0.0f },
                { "korvaldax2_global_velocity_sensitivity_enabled", 0.0f } });
            break;

        // "Korvalda" has no setAlgorithms call. The module 1 algorithms in the list are mirrored,
        // so module 2 ends up with the same Classic Expert / Analog Expert / Analog Expert lineup.
        // Velocity Sensitivity On is not listed and keeps its reset value.
        case 6:
            add (settings, {
                { "m1_voice1_frequency", 0.564f }, { "m1_voice1_punch", 0.788f }, { "m1_voice1_tone", 0.408f },
                { "m1_voice1_decay", 0.5f }, { "m1_voice1_volume", 1.0f }, { "m1_voice1_algorithm", classicExpert },
                { "m1_voice1_analog_attack", 0.5f }, { "m1_voice1_analog_drive", 0.5f },
                { "m1_voice2_frequency", 0.0f }, { "m1_voice2_tone", 0.296f }, { "m1_voice2_snappy", 0.184f },
                { "m1_voice2_decay", 0.0f }, { "m1_voice2_volume", 1.47f }, { "m1_voice2_algorithm", analogExpert },
                { "m1_voice2_analog_modes", 1.0f }, { "m1_voice2_analog_snap", 1.0f },
                { "m1_voice3_frequency", 1.0f }, { "m1_voice3_tone", 1.0f }, { "m1_voice3_snappy", 1.0f },
                { "m1_voice3_decay", 0.0f }, { "m1_voice3_volume", 1.0f }, { "m1_voice3_algorithm", analogExpert },
                { "m1_voice3_analog_spread", 0.5f }, { "m1_voice3_analog_drive", 0.5f },
                { "korvaldax2_global_output_gain", 1.0f }, { "korvaldax2_global_velocity_sensitivity", 0.35f } });
            break;

        // "Toms" puts Toms on all three voices and lists every module 1 voice control, including
        // the Digital+ ones. Mirroring makes module 2 identical.
        case 7:
            add (settings, {
                { "m1_voice1_frequency", 0.34f }, { "m1_voice1_punch", 0.902f }, { "m1_voice1_tone", 0.156f },
                { "m1_voice1_decay", 1.0f }, { "m1_voice1_volume", 1.47f }, { "m1_voice1_mute", 0.0f },
                { "m1_voice1_algorithm", toms }, { "m1_voice1_analog_attack", 0.5f },
                { "m1_voice1_analog_drive", 0.5f },
                { "m1_voice2_frequency", 0.384f }, { "m1_voice2_tone", 0.0f }, { "m1_voice2_snappy", 0.434f },
                { "m1_voice2_decay", 1.0f }, { "m1_voice2_volume", 0.97f }, { "m1_voice2_mute", 0.0f },
                { "m1_voice2_algorithm", toms }, { "m1_voice2_analog_modes", 0.5f },
                { "m1_voice2_analog_snap", 0.5f },
                { "m1_voice3_frequency", 0.0f }, { "m1_voice3_tone", 0.0f }, { "m1_voice3_snappy", 0.0f },
                { "m1_voice3_decay", 1.0f }, { "m1_voice3_volume", 1.08f }, { "m1_voice3_mute", 0.0f },
                { "m1_voice3_algorithm", toms }, { "m1_voice3_analog_spread", 0.5f },
                { "m1_voice3_analog_drive", 0.5f },
                { "korvaldax2_global_output_gain", 0.96f }, { "korvaldax2_global_velocity_sensitivity", 0.0f },
                { "m1_voice1_digitalplus_click", 0.5f }, { "m1_voice1_digitalplus_feedback", 0.5f },
                { "m1_voice2_digitalplus_snap", 0.5f }, { "m1_voice2_digitalplus_resonance", 0.5f },
                { "m1_voice3_digitalplus_spread", 0.5f }, { "m1_voice3_digitalplus_grit", 0.5f },
                { "korvaldax2_global_velocity_sensitivity_enabled", 0.0f } });
            break;

        // Every index other than 0, 1, 6 and 7 comes here.
        default:
            // A table preset sets every parameter it does not leave alone, in
            // the table's order.
            if (const auto table = factoryPresetTable (index))
                for (size_t i = 0; i < table->size(); ++i)
                    if ((*table)[i] != skippedPresetEntry)
                        settings.push_back ({ factoryPresetIds[i], (*table)[i] });
            break;
    }

    // The vector holds the settings in the order they are applied.
    return settings;
}
