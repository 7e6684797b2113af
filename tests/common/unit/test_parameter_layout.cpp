/*
 * Checks every host parameter the processor creates against a table built here in host order. Each
 * parameter is checked for ID, name, version hint, empty label, automatable, generic category and
 * raw default. It is then checked for its choice texts, its bool type or its float range. The
 * expected list is assembled from shared row tables by addVoiceRows and addModulationRows.
 * twoModuleLayout or singleModuleLayout then arranges it per edition; the two differ in prefixes,
 * names, algorithm defaults and where the globals sit. A second test checks the free choice-list
 * functions against the same texts.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "KorvaldaAudioProcessor.h"
#include "ParameterLayout.h"
#include "ScratchHome.h"

// The edition's host parameters, written out row by row from the published
// parameter tables of both editions, checked in host order against what the
// processor creates: ID, name, kind, range or choices, and default.
namespace
{
// Picks the edition's layout, algorithm order and LFO rate range at compile time.
constexpr bool twoModules = edition::moduleCount == 2;

// Decides how a row is checked: against a choice list, as a bool, or against a float range.
enum class Kind
{
    unit,
    volume,
    algorithm,
    boolean,
    lfoRate,
    lfoDepth,
    lfoShape,
    lfoDivision,
    destination,
    modType,
    envAttack,
    envDecay,
    envDepth,
    outputGain,
    sensitivity
};

// One expected parameter, in the order the host sees it.
struct Expected
{
    std::string id;
    std::string name;
    Kind kind;
    float defaultValue; // raw value: float, choice index or 0/1
};

// Start, end, interval and skew, each compared without tolerance against the float parameter's
// range.
struct RangeRow
{
    float start, end, interval, skew;
};

// Only float kinds reach this function, because choice and bool kinds take other branches, so the
// zero row is never compared.
RangeRow rangeOf (Kind kind)
{
    switch (kind)
    {
        case Kind::unit: return { 0.0f, 1.0f, 0.0f, 1.0f };
        case Kind::volume: return { 0.0f, 2.0f, 0.01f, 1.0f };
        // Depends on the edition: 0.01 to 40 with skew 0.42 for two modules, 0.05 to 20 with skew
        // 0.45 for one.
        case Kind::lfoRate: return twoModules ? RangeRow { 0.01f, 40.0f, 0.01f, 0.42f } : RangeRow { 0.05f, 20.0f, 0.001f, 0.45f };
        case Kind::lfoDepth: return { -1.0f, 1.0f, 0.001f, 1.0f };
        case Kind::envAttack: return { 0.0f, 500.0f, 0.1f, 0.55f };
        case Kind::envDecay: return { 1.0f, 5000.0f, 0.1f, 0.45f };
        case Kind::envDepth: return { -1.0f, 1.0f, 0.001f, 1.0f };
        case Kind::outputGain: return { 0.0f, 2.0f, 0.01f, 1.0f };
        case Kind::sensitivity: return { 0.0f, 1.0f, 0.01f, 1.0f };
        default: return { 0, 0, 0, 0 };
    }
}

// The single-module edition lists "Clap" before the three Wood algorithms.
// clang-format off
const std::vector<std::string> algorithmTexts = twoModules
    ? std::vector<std::string> { "Classic 808", "Classic Expert", "Digital", "Digital Expert", "Analog", "Analog Expert",
        "Digital+", "Digital+ Expert", "Toms", "Wood Conga/Tom", "Wood Rimshot", "Wood Clave", "Clap", "Ride", "Cowbell",
        "Cymbal" }
    : std::vector<std::string> { "Classic 808", "Classic Expert", "Digital", "Digital Expert", "Analog", "Analog Expert",
        "Digital+", "Digital+ Expert", "Toms", "Clap", "Wood Conga/Tom", "Wood Rimshot", "Wood Clave", "Ride", "Cowbell",
        "Cymbal" };
// clang-format on
const std::vector<std::string> destinationTexts { "Off", "Pitch/Tune", "Decay", "Tone/Color", "Punch/Snappy", "Expert/Texture" };
// These lists are in choice-index order, so the Division default of 2 in modRows picks 1/4.
const std::vector<std::string> divisionTexts { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" };
const std::vector<std::string> shapeTexts { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random/S&H" };
const std::vector<std::string> modTypeTexts { "LFO", "Envelope" };

// Returns null for every kind that is not a choice, which sends the test to the bool or float
// branch.
const std::vector<std::string>* choicesOf (Kind kind)
{
    switch (kind)
    {
        case Kind::algorithm: return &algorithmTexts;
        case Kind::destination: return &destinationTexts;
        case Kind::lfoDivision: return &divisionTexts;
        case Kind::lfoShape: return &shapeTexts;
        case Kind::modType: return &modTypeTexts;
        default: return nullptr;
    }
}

// A module's voice parameter, by its ID after the module's prefix and its
// name after the module's; the algorithm's default is the edition's.
struct VoiceRow
{
    const char* word;
    const char* text;
    Kind kind;
    // For algorithm rows this -1 is never used, because addVoiceRows writes the module's default
    // instead.
    float def;
};

// The voices' sound rows: four knobs, volume and algorithm each.
const VoiceRow soundRows[] {
    { "voice1_frequency", "Voice 1 Frequency", Kind::unit, 0.5f },
    { "voice1_punch", "Voice 1 Punch", Kind::unit, 0.5f },
    { "voice1_tone", "Voice 1 Tone", Kind::unit, 0.5f },
    { "voice1_decay", "Voice 1 Decay", Kind::unit, 0.5f },
    { "voice1_volume", "Voice 1 Volume", Kind::volume, 1.0f },
    { "voice1_algorithm", "Voice 1 Algorithm", Kind::algorithm, -1.0f },
    { "voice2_frequency", "Voice 2 Frequency", Kind::unit, 0.5f },
    { "voice2_tone", "Voice 2 Tone", Kind::unit, 0.5f },
    { "voice2_snappy", "Voice 2 Snappy", Kind::unit, 0.5f },
    { "voice2_decay", "Voice 2 Decay", Kind::unit, 0.5f },
    { "voice2_volume", "Voice 2 Volume", Kind::volume, 1.0f },
    { "voice2_algorithm", "Voice 2 Algorithm", Kind::algorithm, -1.0f },
    { "voice3_frequency", "Voice 3 Frequency", Kind::unit, 1.0f },
    { "voice3_tone", "Voice 3 Tone", Kind::unit, 1.0f },
    { "voice3_snappy", "Voice 3 Snappy", Kind::unit, 1.0f },
    { "voice3_decay", "Voice 3 Decay", Kind::unit, 1.0f },
    { "voice3_volume", "Voice 3 Volume", Kind::volume, 1.0f },
    { "voice3_algorithm", "Voice 3 Algorithm", Kind::algorithm, -1.0f },
};

// The Analog and Digital+ rows, two per voice each.
const VoiceRow expertRows[] {
    { "voice1_analog_attack", "Voice 1 Analog Attack", Kind::unit, 0.5f },
    { "voice1_analog_drive", "Voice 1 Analog Drive", Kind::unit, 0.5f },
    { "voice2_analog_modes", "Voice 2 Analog Modes", Kind::unit, 0.5f },
    { "voice2_analog_snap", "Voice 2 Analog Snap", Kind::unit, 0.5f },
    { "voice3_analog_spread", "Voice 3 Analog Spread", Kind::unit, 0.5f },
    { "voice3_analog_drive", "Voice 3 Analog Drive", Kind::unit, 0.5f },
    { "voice1_digitalplus_click", "Voice 1 Digital+ Click", Kind::unit, 0.5f },
    { "voice1_digitalplus_feedback", "Voice 1 Digital+ Feedback", Kind::unit, 0.5f },
    { "voice2_digitalplus_snap", "Voice 2 Digital+ Snap", Kind::unit, 0.5f },
    { "voice2_digitalplus_resonance", "Voice 2 Digital+ Resonance", Kind::unit, 0.5f },
    { "voice3_digitalplus_spread", "Voice 3 Digital+ Spread", Kind::unit, 0.5f },
    { "voice3_digitalplus_grit", "Voice 3 Digital+ Grit", Kind::unit, 0.5f },
};

// Mute switches, off by default, listed after the expert rows.
const VoiceRow muteRows[] {
    { "voice1_mute", "Voice 1 Mute", Kind::boolean, 0.0f },
    { "voice2_mute", "Voice 2 Mute", Kind::boolean, 0.0f },
    { "voice3_mute", "Voice 3 Mute", Kind::boolean, 0.0f },
};

// One voice's modulation rows: the LFO's, then the Function and the envelope's.
struct ModRow
{
    const char* suffix;
    const char* text;
    Kind kind;
    float def;
    // True for the LFO rows, whose IDs carry the module prefix and an _lfo_ part. The other rows
    // are keyed by the voice's number across modules.
    bool lfo;
};
// Defaults are raw values: Division 2 is 1/4, Destination 1 is Pitch/Tune, and Envelope Decay 250
// lies inside its 1 to 5000 range.
const ModRow modRows[] {
    { "enable", "Enable", Kind::boolean, 0.0f, true },
    { "rate", "Rate", Kind::lfoRate, 1.0f, true },
    { "depth", "Depth", Kind::lfoDepth, 0.0f, true },
    { "shape", "Shape", Kind::lfoShape, 0.0f, true },
    { "sync", "Sync", Kind::boolean, 0.0f, true },
    { "division", "Division", Kind::lfoDivision, 2.0f, true },
    { "destination", "Destination", Kind::destination, 1.0f, true },
    { "reset", "Reset", Kind::boolean, 0.0f, true },
    { "mod_type", "Function", Kind::modType, 0.0f, false },
    { "env_attack", "Envelope Attack", Kind::envAttack, 0.0f, false },
    { "env_decay", "Envelope Decay", Kind::envDecay, 250.0f, false },
    { "env_depth", "Envelope Depth", Kind::envDepth, 0.0f, false },
    { "env_destination", "Envelope Destination", Kind::destination, 1.0f, false },
};

// The rows of a table under a module's ID prefix and name, the algorithms
// with the module's default.
void addVoiceRows (std::vector<Expected>& rows, std::span<const VoiceRow> table, const std::string& prefix,
                   const std::string& moduleName, float algorithm)
{
    // Algorithm rows take the module's default; all other rows keep the table's.
    for (const auto& r : table)
        rows.push_back ({ prefix + r.word, moduleName + r.text, r.kind, r.kind == Kind::algorithm ? algorithm : r.def });
}

// Voice v's modulation rows: the LFO's IDs under the module's prefix, the
// others under the voice's number across modules (n).
void addModulationRows (std::vector<Expected>& rows, const std::string& prefix, const std::string& moduleName, int v, int n)
{
    for (const auto& r : modRows)
    {
        // For module 2, voice 1 (n = 4), the LFO rate is m2_voice1_lfo_rate but the envelope decay
        // is voice4_env_decay.
        const std::string id = r.lfo ? prefix + "voice" + std::to_string (v) + "_lfo_" + r.suffix
                                     : "voice" + std::to_string (n) + "_" + r.suffix;
        // Names use the voice number within the module, as in "Module 2 Voice 1 LFO Rate" and
        // "Module 2 Voice 1 Envelope Decay".
        const std::string name = moduleName + "Voice " + std::to_string (v) + (r.lfo ? " LFO " : " ") + r.text;
        rows.push_back ({ id, name, r.kind, r.def });
    }
}

// The two-module edition's 148 parameters.
std::vector<Expected> twoModuleLayout()
{
    std::vector<Expected> rows;
    // Each module has 18 sound, 12 expert and 3 mute rows, plus 13 modulation rows for each of 3
    // voices, 72 in all. Two modules and 4 globals make 148.
    for (int m = 1; m <= 2; ++m)
    {
        const std::string prefix = "m" + std::to_string (m) + "_";
        const std::string moduleName = "Module " + std::to_string (m) + " ";
        // Module 1 defaults to index 1 (Classic Expert) and module 2 to index 8 (Toms) in the
        // two-module list.
        const float algorithm = m == 1 ? 1.0f : 8.0f;

        for (const auto table : { std::span<const VoiceRow> (soundRows), std::span<const VoiceRow> (expertRows),
                                  std::span<const VoiceRow> (muteRows) })
            addVoiceRows (rows, table, prefix, moduleName, algorithm);
        for (int v = 1; v <= 3; ++v)
            addModulationRows (rows, prefix, moduleName, v, 3 * (m - 1) + v);
    }

    // In this edition the globals follow both modules.
    rows.push_back ({ "korvaldax2_global_output_gain", "Output Gain", Kind::outputGain, 1.0f });
    rows.push_back ({ "korvaldax2_global_velocity_sensitivity", "Velocity Sensitivity", Kind::sensitivity, 0.0f });
    rows.push_back ({ "korvaldax2_global_velocity_sensitivity_enabled", "Velocity Sensitivity On", Kind::boolean, 0.0f });
    rows.push_back ({ "send_voices_to_main", "Send voices to Main Out", Kind::boolean, 1.0f });
    return rows;
}

// The single-module edition's 75 parameters: the same voices, under
// "korvalda_", with the globals among them.
std::vector<Expected> singleModuleLayout()
{
    std::vector<Expected> rows;
    const std::string prefix = "korvalda_";
    // Here the globals sit between the voice tables: 33 voice rows, 3 globals and 39 modulation
    // rows give 75.
    addVoiceRows (rows, soundRows, prefix, "", 1.0f);
    rows.push_back ({ "korvalda_global_output_gain", "Output Gain", Kind::outputGain, 1.0f });
    rows.push_back ({ "korvalda_global_velocity_sensitivity", "Velocity Sensitivity", Kind::sensitivity, 0.0f });
    addVoiceRows (rows, expertRows, prefix, "", 1.0f);
    rows.push_back ({ "korvalda_global_velocity_sensitivity_enabled", "Velocity Sensitivity On", Kind::boolean, 0.0f });
    addVoiceRows (rows, muteRows, prefix, "", 1.0f);
    for (int v = 1; v <= 3; ++v)
        addModulationRows (rows, "", "", v, v);
    return rows;
}

// home is declared before processor, so it is constructed first and destroyed last, spanning the
// processor's whole life.
class PublishedParameters : public ::testing::Test
{
protected:
    ScratchHome home;
    KorvaldaAudioProcessor processor;
};
} // namespace

TEST_F (PublishedParameters, EveryParameterMatchesItsRowInHostOrder)
{
    const auto expected = twoModules ? twoModuleLayout() : singleModuleLayout();
    // Guards the expected tables themselves before comparing them with the processor.
    ASSERT_EQ (expected.size(), twoModules ? 148u : 75u);
    const auto& params = processor.getParameters();
    ASSERT_EQ ((size_t) params.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE ("parameter " + std::to_string (i) + " " + e.id);

        // Every parameter must be ranged, so its normalised default can be turned back into a raw
        // value.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID().toStdString(), e.id);
        EXPECT_EQ (p->getName (1024).toStdString(), e.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->getLabel().isEmpty());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        // convertFrom0to1 maps the normalised default back to the raw scale the rows use: for
        // choices that is the index, for bools 0 or 1.
        const float rawDefault = p->convertFrom0to1 (p->getDefaultValue());
        EXPECT_NEAR (rawDefault, e.defaultValue, 1.0e-4f);
        // The value in a fresh processor's tree must also sit at the default.
        EXPECT_NEAR (processor.getParameterTree().getRawParameterValue (e.id)->load(), e.defaultValue, 1.0e-4f);

        // A choice list decides the branch first, then the bool kind, and otherwise the parameter
        // must be a float with a range.
        if (const auto* choices = choicesOf (e.kind))
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (choice, nullptr);
            std::vector<std::string> texts;
            for (const auto& c : choice->choices)
                texts.push_back (c.toStdString());
            EXPECT_EQ (texts, *choices);
        }
        else if (e.kind == Kind::boolean)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
        }
        else
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (p);
            ASSERT_NE (f, nullptr);
            const auto expectedRange = rangeOf (e.kind);
            // The range fields are compared without tolerance, so even a rounding difference in
            // the skew fails.
            EXPECT_EQ (f->range.start, expectedRange.start);
            EXPECT_EQ (f->range.end, expectedRange.end);
            EXPECT_EQ (f->range.interval, expectedRange.interval);
            EXPECT_EQ (f->range.skew, expectedRange.skew);
        }
    }
}

TEST (ParameterChoices, ListsAreBuiltInChoiceIndexOrder)
{
    // Turns a StringArray into std::strings so that a mismatch prints both lists.
    const auto check = [] (const juce::StringArray& list, const std::vector<std::string>& expected) {
        std::vector<std::string> texts;
        for (const auto& s : list)
            texts.push_back (s.toStdString());
        EXPECT_EQ (texts, expected);
    };
    // The free functions must give the same lists, in the same index order, that the parameters
    // carry.
    check (algorithmChoices(), algorithmTexts);
    check (destinationChoices(), destinationTexts);
    check (divisionChoices(), divisionTexts);
    check (lfoShapeChoices(), shapeTexts);
    check (modulatorTypeChoices(), modTypeTexts);
}
