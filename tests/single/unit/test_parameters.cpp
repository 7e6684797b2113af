#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "KorvaldaAudioProcessor.h"
#include "ParameterLayout.h"
#include "ScratchHome.h"
#include "StateValues.h"

// The single-module edition's 75 parameters, written out from the table of
// the edition's parameter layout and checked by index against what the
// processor creates.
namespace
{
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

struct Expected
{
    std::string id;
    std::string name;
    Kind kind;
    float defaultValue; // real value, choice index or 0/1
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
        case Kind::lfoRate: return { 0.05f, 20.0f, 0.001f, 0.45f };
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
    "Analog Expert", "Digital+", "Digital+ Expert", "Toms", "Clap", "Wood Conga/Tom", "Wood Rimshot", "Wood Clave",
    "Ride", "Cowbell", "Cymbal" };
// clang-format on
const std::vector<std::string> destinationTexts { "Off", "Pitch/Tune", "Decay", "Tone/Color", "Punch/Snappy", "Expert/Texture" };

std::vector<Expected> expectedLayout()
{
    std::vector<Expected> rows;
    const struct
    {
        const char* words[4];
        float def;
    } sound[3] {
        { { "frequency", "punch", "tone", "decay" }, 0.5f },
        { { "frequency", "tone", "snappy", "decay" }, 0.5f },
        { { "frequency", "tone", "snappy", "decay" }, 1.0f },
    };
    auto title = [] (std::string word) {
        word[0] = (char) std::toupper ((unsigned char) word[0]);
        return word;
    };

    for (int v = 1; v <= 3; ++v)
    {
        const auto id = "korvalda_voice" + std::to_string (v) + "_";
        const auto name = "Voice " + std::to_string (v) + " ";
        for (const char* word : sound[v - 1].words)
            rows.push_back ({ id + word, name + title (word), Kind::unit, sound[v - 1].def });
        rows.push_back ({ id + "volume", name + "Volume", Kind::volume, 1.0f });
        rows.push_back ({ id + "algorithm", name + "Algorithm", Kind::algorithm, 1.0f });
    }
    rows.push_back ({ "korvalda_global_output_gain", "Output Gain", Kind::outputGain, 1.0f });
    rows.push_back ({ "korvalda_global_velocity_sensitivity", "Velocity Sensitivity", Kind::sensitivity, 0.0f });
    // clang-format off
    const char* analog[6][2] { { "voice1_analog_attack", "Voice 1 Analog Attack" }, { "voice1_analog_drive", "Voice 1 Analog Drive" },
                               { "voice2_analog_modes", "Voice 2 Analog Modes" }, { "voice2_analog_snap", "Voice 2 Analog Snap" },
                               { "voice3_analog_spread", "Voice 3 Analog Spread" }, { "voice3_analog_drive", "Voice 3 Analog Drive" } };
    // clang-format on
    for (const auto& a : analog)
        rows.push_back ({ std::string ("korvalda_") + a[0], a[1], Kind::unit, 0.5f });
    // clang-format off
    const char* digitalPlus[6][2] {
        { "voice1_digitalplus_click", "Voice 1 Digital+ Click" }, { "voice1_digitalplus_feedback", "Voice 1 Digital+ Feedback" },
        { "voice2_digitalplus_snap", "Voice 2 Digital+ Snap" }, { "voice2_digitalplus_resonance", "Voice 2 Digital+ Resonance" },
        { "voice3_digitalplus_spread", "Voice 3 Digital+ Spread" }, { "voice3_digitalplus_grit", "Voice 3 Digital+ Grit" } };
    // clang-format on
    for (const auto& d : digitalPlus)
        rows.push_back ({ std::string ("korvalda_") + d[0], d[1], Kind::unit, 0.5f });
    rows.push_back ({ "korvalda_global_velocity_sensitivity_enabled", "Velocity Sensitivity On", Kind::boolean, 0.0f });
    for (int v = 1; v <= 3; ++v)
        rows.push_back ({ "korvalda_voice" + std::to_string (v) + "_mute", "Voice " + std::to_string (v) + " Mute",
                          Kind::boolean, 0.0f });

    for (int v = 1; v <= 3; ++v)
    {
        const auto id = "voice" + std::to_string (v) + "_";
        const auto name = "Voice " + std::to_string (v) + " ";
        rows.push_back ({ id + "lfo_enable", name + "LFO Enable", Kind::boolean, 0.0f });
        rows.push_back ({ id + "lfo_rate", name + "LFO Rate", Kind::lfoRate, 1.0f });
        rows.push_back ({ id + "lfo_depth", name + "LFO Depth", Kind::lfoDepth, 0.0f });
        rows.push_back ({ id + "lfo_shape", name + "LFO Shape", Kind::lfoShape, 0.0f });
        rows.push_back ({ id + "lfo_sync", name + "LFO Sync", Kind::boolean, 0.0f });
        rows.push_back ({ id + "lfo_division", name + "LFO Division", Kind::lfoDivision, 2.0f });
        rows.push_back ({ id + "lfo_destination", name + "LFO Destination", Kind::destination, 1.0f });
        rows.push_back ({ id + "lfo_reset", name + "LFO Reset", Kind::boolean, 0.0f });
        rows.push_back ({ id + "mod_type", name + "Function", Kind::modType, 0.0f });
        rows.push_back ({ id + "env_attack", name + "Envelope Attack", Kind::envAttack, 0.0f });
        rows.push_back ({ id + "env_decay", name + "Envelope Decay", Kind::envDecay, 250.0f });
        rows.push_back ({ id + "env_depth", name + "Envelope Depth", Kind::envDepth, 0.0f });
        rows.push_back ({ id + "env_destination", name + "Envelope Destination", Kind::destination, 1.0f });
    }
    return rows;
}

class SingleModuleParameters : public ::testing::Test
{
protected:
    ScratchHome home;
    std::unique_ptr<KorvaldaAudioProcessor> processor = std::make_unique<KorvaldaAudioProcessor>();
};
} // namespace

TEST_F (SingleModuleParameters, SeventyFiveInTheirCreationOrderWithNamesRangesAndDefaults)
{
    const auto expected = expectedLayout();
    ASSERT_EQ (expected.size(), 75u);
    const auto& params = processor->getParameters();
    ASSERT_EQ (params.size(), 75);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE ("#" + std::to_string (i + 1) + " " + e.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID().toStdString(), e.id);
        EXPECT_EQ (ranged->getName (256).toStdString(), e.name);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->getLabel().isEmpty());
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue);

        if (e.kind == Kind::boolean)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
        {
            const auto count = e.kind == Kind::algorithm ? 16
                               : e.kind == Kind::modType ? 2
                                                         : 6;
            ASSERT_EQ (choice->choices.size(), count);
            if (e.kind == Kind::algorithm)
                for (int c = 0; c < count; ++c)
                    EXPECT_EQ (choice->choices[c].toStdString(), algorithmTexts[(size_t) c]);
            if (e.kind == Kind::destination)
                for (int c = 0; c < count; ++c)
                    EXPECT_EQ (choice->choices[c].toStdString(), destinationTexts[(size_t) c]);
        }
        else
        {
            auto* floating = dynamic_cast<juce::AudioParameterFloat*> (ranged);
            ASSERT_NE (floating, nullptr);
            const auto r = rangeOf (e.kind);
            EXPECT_FLOAT_EQ (floating->range.start, r.start);
            EXPECT_FLOAT_EQ (floating->range.end, r.end);
            EXPECT_FLOAT_EQ (floating->range.interval, r.interval);
            EXPECT_FLOAT_EQ (floating->range.skew, r.skew);
        }
    }
}

TEST_F (SingleModuleParameters, ClapComesBeforeTheWoodAlgorithms)
{
    EXPECT_EQ (edition::algorithmIndexOf ("Clap"), 9);
    EXPECT_EQ (edition::algorithmIndexOf ("Wood Conga/Tom"), 10);
    EXPECT_EQ (edition::algorithmIndexOf ("Wood Clave"), 12);
    for (int a = -1; a <= 16; ++a)
    {
        EXPECT_EQ (isClapAlgorithm (a), a == 9) << a;
        EXPECT_EQ (isWoodAlgorithm (a), a >= 10 && a <= 12) << a;
    }

    auto* algorithm = processor->getParameterTree().getParameter ("korvalda_voice2_algorithm");
    algorithm->setValueNotifyingHost (algorithm->convertTo0to1 (9.0f));
    EXPECT_EQ (algorithm->getCurrentValueAsText(), "Clap");
    algorithm->setValueNotifyingHost (algorithm->getValueForText ("Wood Clave"));
    EXPECT_EQ (processor->readRawParameter ("korvalda_voice2_algorithm"), 12.0f);
}

TEST_F (SingleModuleParameters, LfoRateIsClampedToItsRange)
{
    struct Case
    {
        float set, stored;
    };
    for (const auto& c : { Case { 0.01f, 0.05f }, Case { 40.0f, 20.0f }, Case { 1.0f, 1.0f }, Case { 7.1234f, 7.123f } })
    {
        processor->setParameterValue ("voice2_lfo_rate", c.set);
        EXPECT_NEAR (processor->readRawParameter ("voice2_lfo_rate"), c.stored, 1.0e-5f) << c.set;
    }
}

// The constant tables the processor, the state restore and the presets walk.
TEST (SingleModuleTables, ListenedModuleParameterLfoAndEnvelopeIds)
{
    // clang-format off
    const std::vector<std::string> listened {
        "korvalda_voice1_frequency", "korvalda_voice1_punch", "korvalda_voice1_tone", "korvalda_voice1_decay",
        "korvalda_voice1_analog_attack", "korvalda_voice1_analog_drive", "korvalda_voice1_digitalplus_click",
        "korvalda_voice1_digitalplus_feedback",
        "korvalda_voice2_frequency", "korvalda_voice2_tone", "korvalda_voice2_snappy", "korvalda_voice2_decay",
        "korvalda_voice2_analog_modes", "korvalda_voice2_analog_snap", "korvalda_voice2_digitalplus_snap",
        "korvalda_voice2_digitalplus_resonance",
        "korvalda_voice3_frequency", "korvalda_voice3_tone", "korvalda_voice3_snappy", "korvalda_voice3_decay",
        "korvalda_voice3_analog_spread", "korvalda_voice3_analog_drive", "korvalda_voice3_digitalplus_spread",
        "korvalda_voice3_digitalplus_grit",
        "korvalda_voice1_algorithm", "korvalda_voice2_algorithm", "korvalda_voice3_algorithm",
    };
    // clang-format on
    const auto actualListened = listenedVoiceIds (moduleVoiceIds (0));
    ASSERT_EQ (actualListened.size(), listened.size());
    for (size_t i = 0; i < listened.size(); ++i)
        EXPECT_EQ (actualListened[i], listened[i]) << i;

    // Per voice its four sound IDs, volume, mute, algorithm and two Analog
    // IDs; the two globals, the Digital+ IDs and the switch; per voice its
    // LFO and then its Function and envelope IDs.
    std::vector<std::string> parameterOrder;
    // clang-format off
    const char* soundWords[3][4] { { "frequency", "punch", "tone", "decay" }, { "frequency", "tone", "snappy", "decay" },
                                   { "frequency", "tone", "snappy", "decay" } };
    const char* analogWords[3][2] { { "analog_attack", "analog_drive" }, { "analog_modes", "analog_snap" },
                                    { "analog_spread", "analog_drive" } };
    // clang-format on
    for (int v = 0; v < 3; ++v)
    {
        const auto prefix = "korvalda_voice" + std::to_string (v + 1) + "_";
        for (const char* w : soundWords[v])
            parameterOrder.push_back (prefix + w);
        for (const char* w : { "volume", "mute", "algorithm", analogWords[v][0], analogWords[v][1] })
            parameterOrder.push_back (prefix + w);
    }
    parameterOrder.push_back ("korvalda_global_output_gain");
    parameterOrder.push_back ("korvalda_global_velocity_sensitivity");
    for (const char* id : { "korvalda_voice1_digitalplus_click", "korvalda_voice1_digitalplus_feedback",
                            "korvalda_voice2_digitalplus_snap", "korvalda_voice2_digitalplus_resonance",
                            "korvalda_voice3_digitalplus_spread", "korvalda_voice3_digitalplus_grit" })
        parameterOrder.push_back (id);
    parameterOrder.push_back ("korvalda_global_velocity_sensitivity_enabled");
    for (int v = 1; v <= 3; ++v)
    {
        const auto prefix = "voice" + std::to_string (v) + "_";
        for (const char* w : { "lfo_enable", "lfo_rate", "lfo_depth", "lfo_shape", "lfo_sync", "lfo_division",
                               "lfo_destination", "lfo_reset", "mod_type", "env_attack", "env_decay", "env_depth",
                               "env_destination" })
            parameterOrder.push_back (prefix + w);
    }
    const auto actualOrder = moduleParameterIds (moduleVoiceIds (0));
    ASSERT_EQ (actualOrder.size(), 75u);
    ASSERT_EQ (parameterOrder.size(), 75u);
    for (size_t i = 0; i < parameterOrder.size(); ++i)
        EXPECT_EQ (actualOrder[i], parameterOrder[i]) << i;

    EXPECT_STREQ (lfoParameterIds[2][5], "voice3_lfo_division");
    EXPECT_STREQ (envelopeParameterIds[0][0], "voice1_mod_type");
    EXPECT_STREQ (envelopeParameterIds[1][2], "voice2_env_decay");
}

TEST (SingleModuleTables, IdPredicatesAndModulationDefaults)
{
    struct Case
    {
        const char* id;
        bool mute, digitalPlus, lfo, envelope;
    };
    const Case cases[] {
        { "korvalda_voice2_mute", true, false, false, false },
        { "korvalda_voice3_digitalplus_grit", false, true, false, false },
        { "voice1_lfo_reset", false, false, true, false },
        { "voice3_env_destination", false, false, false, true },
        { "voice3_mod_type", false, false, false, true },
        { "m1_voice1_mute", false, false, false, false }, // the other edition's IDs
        { "m1_voice1_lfo_rate", false, false, false, false },
        { "voice4_env_decay", false, false, false, false },
        { "korvalda_voice1_frequency", false, false, false, false },
        { "", false, false, false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (isMuteParameterId (c.id), c.mute) << c.id;
        EXPECT_EQ (isDigitalPlusParameterId (c.id), c.digitalPlus) << c.id;
        EXPECT_EQ (isLfoParameterId (c.id), c.lfo) << c.id;
        EXPECT_EQ (isEnvelopeParameterId (c.id), c.envelope) << c.id;
    }
    EXPECT_EQ (defaultLfoValue ("voice2_lfo_rate"), 1.0f);
    EXPECT_EQ (defaultLfoValue ("voice2_lfo_division"), 2.0f);
    EXPECT_EQ (defaultLfoValue ("voice2_lfo_destination"), 1.0f);
    EXPECT_EQ (defaultLfoValue ("voice2_lfo_shape"), 0.0f);
    EXPECT_EQ (defaultEnvelopeValue ("voice3_env_decay"), 250.0f);
    EXPECT_EQ (defaultEnvelopeValue ("voice3_env_destination"), 1.0f);
    EXPECT_EQ (defaultEnvelopeValue ("voice3_mod_type"), 0.0f);
}
