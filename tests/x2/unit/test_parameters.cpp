#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "FactoryPresets.h"
#include "KorvaldaAudioProcessor.h"
#include "ParameterLayout.h"
#include "ScratchHome.h"

namespace
{
enum class Kind
{
    unit,
    volume,
    algorithm,
    mute,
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

struct Expected
{
    std::string id;
    std::string name;
    Kind kind;
    float defaultValue; // raw value: float, choice index or 0/1
};

struct RangeRow
{
    float start, end, interval, skew;
};

RangeRow rangeOf (Kind kind)
{
    switch (kind)
    {
        case Kind::unit: return { 0.0f, 1.0f, 0.0f, 1.0f };
        case Kind::volume: return { 0.0f, 2.0f, 0.01f, 1.0f };
        case Kind::lfoRate: return { 0.01f, 40.0f, 0.01f, 0.42f };
        case Kind::lfoDepth: return { -1.0f, 1.0f, 0.001f, 1.0f };
        case Kind::envAttack: return { 0.0f, 500.0f, 0.1f, 0.55f };
        case Kind::envDecay: return { 1.0f, 5000.0f, 0.1f, 0.45f };
        case Kind::envDepth: return { -1.0f, 1.0f, 0.001f, 1.0f };
        case Kind::outputGain: return { 0.0f, 2.0f, 0.01f, 1.0f };
        case Kind::sensitivity: return { 0.0f, 1.0f, 0.01f, 1.0f };
        default: return { 0, 0, 0, 0 };
    }
}

// clang-format off
const std::vector<std::string> algorithmTexts { "Classic 808", "Classic Expert", "Digital", "Digital Expert", "Analog",
    "Analog Expert", "Digital+", "Digital+ Expert", "Toms", "Wood Conga/Tom", "Wood Rimshot", "Wood Clave", "Clap",
    "Ride", "Cowbell", "Cymbal" };
// clang-format on
const std::vector<std::string> destinationTexts { "Off", "Pitch/Tune", "Decay", "Tone/Color", "Punch/Snappy", "Expert/Texture" };
const std::vector<std::string> divisionTexts { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" };
const std::vector<std::string> shapeTexts { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random/S&H" };
const std::vector<std::string> modTypeTexts { "LFO", "Envelope" };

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

bool isBool (Kind kind) { return kind == Kind::mute || kind == Kind::boolean; }

// The host-visible layout, written out from the published parameter tables.
std::vector<Expected> expectedLayout()
{
    struct VoiceRow
    {
        const char* word;
        const char* text;
        Kind kind;
        float def;
    };
    const VoiceRow voiceRows[] {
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
        { "voice1_mute", "Voice 1 Mute", Kind::mute, 0.0f },
        { "voice2_mute", "Voice 2 Mute", Kind::mute, 0.0f },
        { "voice3_mute", "Voice 3 Mute", Kind::mute, 0.0f },
    };

    struct ModRow
    {
        const char* suffix;
        const char* text;
        Kind kind;
        float def;
        bool lfo;
    };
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

    std::vector<Expected> rows;
    for (int m = 1; m <= 2; ++m)
    {
        const std::string prefix = "m" + std::to_string (m) + "_";
        const std::string moduleName = "Module " + std::to_string (m) + " ";
        const float algorithm = m == 1 ? 1.0f : 8.0f;

        for (const auto& r : voiceRows)
            rows.push_back ({ prefix + r.word, moduleName + r.text, r.kind, r.kind == Kind::algorithm ? algorithm : r.def });

        for (int v = 1; v <= 3; ++v)
        {
            const int n = 3 * (m - 1) + v;
            for (const auto& r : modRows)
            {
                const std::string id = r.lfo ? prefix + "voice" + std::to_string (v) + "_lfo_" + r.suffix
                                             : "voice" + std::to_string (n) + "_" + r.suffix;
                const std::string name = moduleName + "Voice " + std::to_string (v) + (r.lfo ? " LFO " : " ") + r.text;
                rows.push_back ({ id, name, r.kind, r.def });
            }
        }
    }

    rows.push_back ({ "korvaldax2_global_output_gain", "Output Gain", Kind::outputGain, 1.0f });
    rows.push_back ({ "korvaldax2_global_velocity_sensitivity", "Velocity Sensitivity", Kind::sensitivity, 0.0f });
    rows.push_back ({ "korvaldax2_global_velocity_sensitivity_enabled", "Velocity Sensitivity On", Kind::boolean, 0.0f });
    rows.push_back ({ "send_voices_to_main", "Send voices to Main Out", Kind::boolean, 1.0f });
    return rows;
}

std::vector<std::string> toVector (std::span<const char* const> ids)
{
    return { ids.begin(), ids.end() };
}

class ParameterLayoutTest : public ::testing::Test
{
protected:
    ScratchHome home;
    KorvaldaAudioProcessor processor;
};
} // namespace

TEST_F (ParameterLayoutTest, EveryParameterMatchesItsPublishedRowInHostOrder)
{
    const auto expected = expectedLayout();
    const auto& params = processor.getParameters();
    ASSERT_EQ ((size_t) params.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE ("parameter " + std::to_string (i) + " " + e.id);

        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID().toStdString(), e.id);
        EXPECT_EQ (p->getName (1024).toStdString(), e.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->getLabel().isEmpty());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const float rawDefault = p->convertFrom0to1 (p->getDefaultValue());
        EXPECT_NEAR (rawDefault, e.defaultValue, 1.0e-4f);
        EXPECT_NEAR (processor.getParameterTree().getRawParameterValue (e.id)->load(), e.defaultValue, 1.0e-4f);

        if (const auto* choices = choicesOf (e.kind))
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (choice, nullptr);
            std::vector<std::string> texts;
            for (const auto& c : choice->choices)
                texts.push_back (c.toStdString());
            EXPECT_EQ (texts, *choices);
        }
        else if (isBool (e.kind))
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
        }
        else
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (p);
            ASSERT_NE (f, nullptr);
            const auto expectedRange = rangeOf (e.kind);
            EXPECT_EQ (f->range.start, expectedRange.start);
            EXPECT_EQ (f->range.end, expectedRange.end);
            EXPECT_EQ (f->range.interval, expectedRange.interval);
            EXPECT_EQ (f->range.skew, expectedRange.skew);
        }
    }
}

TEST_F (ParameterLayoutTest, SkewedRangesMapTheMiddleAsPublished)
{
    auto* rate = processor.getParameterTree().getParameter ("m1_voice1_lfo_rate");
    ASSERT_NE (rate, nullptr);
    // 0.01 + 39.99 * 0.5^(1/0.42), snapped to the 0.01 grid.
    EXPECT_NEAR (rate->convertFrom0to1 (0.5f), 7.69f, 0.006f);

    auto* decay = processor.getParameterTree().getParameter ("voice4_env_decay");
    ASSERT_NE (decay, nullptr);
    EXPECT_EQ (decay->getName (1024), juce::String ("Module 2 Voice 1 Envelope Decay"));
    EXPECT_NEAR (decay->convertFrom0to1 (decay->getDefaultValue()), 250.0f, 1.0e-3f);
}

TEST (ParameterTables, VoiceTablesPutEachVoicesControlsAtFixedPositions)
{
    for (int m = 0; m < 2; ++m)
    {
        const auto ids = moduleVoiceIds (m);
        const std::string p = "m" + std::to_string (m + 1) + "_";
        // clang-format off
        const std::vector<std::string> expected {
            p + "voice1_frequency", p + "voice1_punch", p + "voice1_tone", p + "voice1_decay", p + "voice1_volume",
            p + "voice1_mute", p + "voice1_algorithm", p + "voice1_analog_attack", p + "voice1_analog_drive",
            p + "voice2_frequency", p + "voice2_tone", p + "voice2_snappy", p + "voice2_decay", p + "voice2_volume",
            p + "voice2_mute", p + "voice2_algorithm", p + "voice2_analog_modes", p + "voice2_analog_snap",
            p + "voice3_frequency", p + "voice3_tone", p + "voice3_snappy", p + "voice3_decay", p + "voice3_volume",
            p + "voice3_mute", p + "voice3_algorithm", p + "voice3_analog_spread", p + "voice3_analog_drive",
            p + "voice1_digitalplus_click", p + "voice1_digitalplus_feedback", p + "voice2_digitalplus_snap",
            p + "voice2_digitalplus_resonance", p + "voice3_digitalplus_spread", p + "voice3_digitalplus_grit",
        };
        // clang-format on
        EXPECT_EQ (toVector (ids), expected);

        // The two module tables stand back to back.
        EXPECT_EQ (ids.data(), allModuleVoiceIds.data() + 33 * m);
    }
}

TEST (ParameterTables, ModulationTablesNumberEnvelopeVoicesAcrossModules)
{
    const auto module2 = moduleModulationIds (1);
    EXPECT_STREQ (module2[0], "m2_voice1_lfo_enable");
    EXPECT_STREQ (module2[7], "m2_voice1_lfo_reset");
    EXPECT_STREQ (module2[8], "voice4_mod_type");
    EXPECT_STREQ (module2[13 + 9], "voice5_env_attack");
    EXPECT_STREQ (module2[38], "voice6_env_destination");
    EXPECT_EQ (moduleModulationIds (0).data(), allModuleModulationIds.data());
    EXPECT_EQ (module2.data(), allModuleModulationIds.data() + 39);

    EXPECT_EQ (modulationIdsForVoiceIds (moduleVoiceIds (1)).data(), module2.data());
    EXPECT_EQ (modulationIdsForVoiceIds (moduleVoiceIds (0)).data(), moduleModulationIds (0).data());
}

TEST (ParameterTables, ListenedIdsLeaveOutVolumesAndMutes)
{
    const auto listened = listenedVoiceIds (moduleVoiceIds (1));
    // clang-format off
    const std::vector<std::string> expected {
        "m2_voice1_frequency", "m2_voice1_punch", "m2_voice1_tone", "m2_voice1_decay",
        "m2_voice1_analog_attack", "m2_voice1_analog_drive", "m2_voice1_digitalplus_click", "m2_voice1_digitalplus_feedback",
        "m2_voice2_frequency", "m2_voice2_tone", "m2_voice2_snappy", "m2_voice2_decay",
        "m2_voice2_analog_modes", "m2_voice2_analog_snap", "m2_voice2_digitalplus_snap", "m2_voice2_digitalplus_resonance",
        "m2_voice3_frequency", "m2_voice3_tone", "m2_voice3_snappy", "m2_voice3_decay",
        "m2_voice3_analog_spread", "m2_voice3_analog_drive", "m2_voice3_digitalplus_spread", "m2_voice3_digitalplus_grit",
        "m2_voice1_algorithm", "m2_voice2_algorithm", "m2_voice3_algorithm",
    };
    // clang-format on
    EXPECT_EQ (std::vector<std::string> (listened.begin(), listened.end()), expected);
}

TEST (ParameterTables, ModuleParameterListsAlignPositionByPosition)
{
    const auto one = moduleParameterIds (moduleVoiceIds (0));
    const auto two = moduleParameterIds (moduleVoiceIds (1));

    EXPECT_STREQ (one[0], "m1_voice1_frequency");
    EXPECT_STREQ (one[26], "m1_voice3_analog_drive");
    EXPECT_STREQ (one[27], "korvaldax2_global_output_gain");
    EXPECT_STREQ (one[28], "korvaldax2_global_velocity_sensitivity");
    EXPECT_STREQ (one[29], "m1_voice1_digitalplus_click");
    EXPECT_STREQ (one[34], "m1_voice3_digitalplus_grit");
    EXPECT_STREQ (one[35], "korvaldax2_global_velocity_sensitivity_enabled");
    EXPECT_STREQ (one[36], "send_voices_to_main");
    EXPECT_STREQ (one[37], "m1_voice1_lfo_enable");
    EXPECT_STREQ (one[75], "voice3_env_destination");
    EXPECT_STREQ (two[37], "m2_voice1_lfo_enable");
    EXPECT_STREQ (two[75], "voice6_env_destination");

    for (size_t i = 0; i < one.size(); ++i)
    {
        std::string mapped = one[i];
        if (mapped.rfind ("m1_", 0) == 0)
            mapped = "m2_" + mapped.substr (3);
        else if (mapped.rfind ("voice", 0) == 0)
            mapped = "voice" + std::to_string (mapped[5] - '0' + 3) + mapped.substr (6);
        EXPECT_EQ (mapped, two[i]) << "position " << i;
    }
}

TEST (ParameterTables, Module2CounterpartsFollowTheAlignedLists)
{
    struct Case
    {
        const char* id;
        const char* expected;
    };
    const Case cases[] {
        { "m1_voice2_lfo_rate", "m2_voice2_lfo_rate" },
        { "voice3_env_depth", "voice6_env_depth" },
        { "send_voices_to_main", "send_voices_to_main" },
        { "korvaldax2_global_output_gain", "korvaldax2_global_output_gain" },
        { "m1_voice1_digitalplus_click", "m2_voice1_digitalplus_click" },
        { "m1_voice3_mute", "m2_voice3_mute" },
        { "m2_voice1_tone", nullptr },
        { "voice4_env_depth", nullptr },
        { "m1_voice1_frequency ", nullptr },
        { "", nullptr },
    };

    for (const auto& c : cases)
    {
        const char* result = module2IdFor (c.id);
        if (c.expected == nullptr)
            EXPECT_EQ (result, nullptr) << c.id;
        else
        {
            ASSERT_NE (result, nullptr) << c.id;
            EXPECT_STREQ (result, c.expected);
        }
    }
}

TEST_F (ParameterLayoutTest, FactoryPresetOrderCoversEveryParameterOnce)
{
    EXPECT_STREQ (factoryPresetIds[0], "m1_voice1_frequency");
    EXPECT_STREQ (factoryPresetIds[75], "voice3_env_destination");
    EXPECT_STREQ (factoryPresetIds[76], "m2_voice1_frequency");
    EXPECT_STREQ (factoryPresetIds[102], "m2_voice3_analog_drive");
    EXPECT_STREQ (factoryPresetIds[103], "m2_voice1_digitalplus_click");
    EXPECT_STREQ (factoryPresetIds[109], "m2_voice1_lfo_enable");
    EXPECT_STREQ (factoryPresetIds[147], "voice6_env_destination");

    std::set<std::string> fromTable (factoryPresetIds.begin(), factoryPresetIds.end());
    std::set<std::string> fromTree;
    for (auto* p : processor.getParameters())
        fromTree.insert (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID().toStdString());
    EXPECT_EQ (fromTable.size(), 148u);
    EXPECT_EQ (fromTable, fromTree);
}

TEST (ParameterChoices, ListsAreBuiltInChoiceIndexOrder)
{
    const auto check = [] (const juce::StringArray& list, const std::vector<std::string>& expected) {
        std::vector<std::string> texts;
        for (const auto& s : list)
            texts.push_back (s.toStdString());
        EXPECT_EQ (texts, expected);
    };
    check (algorithmChoices(), algorithmTexts);
    check (destinationChoices(), destinationTexts);
    check (divisionChoices(), divisionTexts);
    check (lfoShapeChoices(), shapeTexts);
    check (modulatorTypeChoices(), modTypeTexts);
}

TEST (AlgorithmPredicates, GroupTheChoiceIndices)
{
    struct Row
    {
        int a;
        int kind;
        const char* groups;
    };
    // Letters: s simple, e expert, d digital, a analog, p digital+, x digital+ expert,
    // t toms, w wood, c clap, r ride, b cowbell, y cymbal.
    // clang-format off
    const Row rows[] {
        { -1, 0, "" }, { 0, 0, "s" }, { 1, 1, "e" }, { 2, 2, "sd" }, { 3, 3, "ed" }, { 4, 4, "a" },
        { 5, 5, "ea" }, { 6, 6, "p" }, { 7, 7, "epx" }, { 8, 8, "t" }, { 9, 9, "w" }, { 10, 10, "w" },
        { 11, 11, "w" }, { 12, 12, "c" }, { 13, 13, "r" }, { 14, 14, "b" }, { 15, 15, "y" }, { 16, 0, "" },
    };
    // clang-format on

    for (const auto& r : rows)
    {
        const std::string g = r.groups;
        const auto in = [&g] (char c) { return g.find (c) != std::string::npos; };
        SCOPED_TRACE (r.a);
        EXPECT_EQ (algorithmKind (r.a), r.kind);
        EXPECT_EQ (isSimpleAlgorithm (r.a), in ('s'));
        EXPECT_EQ (isExpertAlgorithm (r.a), in ('e'));
        EXPECT_EQ (isDigitalAlgorithm (r.a), in ('d'));
        EXPECT_EQ (isAnalogAlgorithm (r.a), in ('a'));
        EXPECT_EQ (isDigitalPlusAlgorithm (r.a), in ('p'));
        EXPECT_EQ (isDigitalPlusExpertAlgorithm (r.a), in ('x'));
        EXPECT_EQ (isTomsAlgorithm (r.a), in ('t'));
        EXPECT_EQ (isWoodAlgorithm (r.a), in ('w'));
        EXPECT_EQ (isClapAlgorithm (r.a), in ('c'));
        EXPECT_EQ (isRideAlgorithm (r.a), in ('r'));
        EXPECT_EQ (isCowbellAlgorithm (r.a), in ('b'));
        EXPECT_EQ (isCymbalAlgorithm (r.a), in ('y'));
    }
}
