/*
 * Checks the single-module edition's parameter layer against expectations written out by hand. It
 * covers where Clap and the Wood choices sit in the algorithm list and how the two algorithm
 * predicates classify indices, and how an LFO rate is clamped and rounded when it is stored. It
 * also checks the exact order of the listened IDs and of the full 75-ID module list, which IDs the
 * mute, Digital+, LFO and envelope predicates accept, and the modulation defaults. The table tests
 * need no processor: they compare free functions' output with vectors built in the order those
 * functions must produce.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KorvaldaAudioProcessor.h"
#include "ParameterLayout.h"
#include "ScratchHome.h"
#include "StateValues.h"

namespace
{
// Each test gets a new fixture object, so every test starts from a newly constructed processor.
// Members are built in declaration order, so home is constructed before the processor and
// destroyed after it.
class SingleModuleParameters : public ::testing::Test
{
protected:
    ScratchHome home;
    std::unique_ptr<KorvaldaAudioProcessor> processor = std::make_unique<KorvaldaAudioProcessor>();
};
} // namespace

// Clap is at index 9 and the three Wood choices follow at 10 to 12. The loop runs from -1 to 16,
// so both predicates are also checked at indices where neither may hold.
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

    // This goes through the host-facing path. Index 9 is mapped into 0..1 with convertTo0to1 and
    // must display as "Clap". A text lookup of "Wood Clave" must store raw index 12, the same
    // number algorithmIndexOf gives.
    auto* algorithm = processor->getParameterTree().getParameter ("korvalda_voice2_algorithm");
    algorithm->setValueNotifyingHost (algorithm->convertTo0to1 (9.0f));
    EXPECT_EQ (algorithm->getCurrentValueAsText(), "Clap");
    algorithm->setValueNotifyingHost (algorithm->getValueForText ("Wood Clave"));
    EXPECT_EQ (processor->readRawParameter ("korvalda_voice2_algorithm"), 12.0f);
}

// The stored rate stays within 0.05..20 and keeps three decimals. For example, 0.01 rises to 0.05,
// 40 falls to 20, 1 is kept and 7.1234 becomes 7.123, each within 1e-5.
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
    // The listened list is four sound IDs, two Analog IDs and two Digital+ IDs per voice, then the
    // three algorithms; volumes, mutes and globals are absent. The size is checked with ASSERT so
    // a length mismatch stops the test before the index loop reads past the end of the shorter
    // vector.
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
    // Voices 1 and 3 both use analog_drive, so only the voice prefix tells their IDs apart.
    const char* analogWords[3][2] { { "analog_attack", "analog_drive" }, { "analog_modes", "analog_snap" },
                                    { "analog_spread", "analog_drive" } };
    // clang-format on
    for (int v = 0; v < 3; ++v)
    {
        // Sound IDs carry the korvalda_ prefix and count voices from 1; the modulation IDs built
        // further down have no prefix.
        const auto prefix = "korvalda_voice" + std::to_string (v + 1) + "_";
        for (const char* w : soundWords[v])
            parameterOrder.push_back (prefix + w);
        for (const char* w : { "volume", "mute", "algorithm", analogWords[v][0], analogWords[v][1] })
            parameterOrder.push_back (prefix + w);
    }
    // The two globals follow all three voices' blocks of nine IDs. The six Digital+ IDs and the
    // enable switch come after them, which is why those are pushed by name rather than inside the
    // voice loop.
    parameterOrder.push_back ("korvalda_global_output_gain");
    parameterOrder.push_back ("korvalda_global_velocity_sensitivity");
    for (const char* id : { "korvalda_voice1_digitalplus_click", "korvalda_voice1_digitalplus_feedback",
                            "korvalda_voice2_digitalplus_snap", "korvalda_voice2_digitalplus_resonance",
                            "korvalda_voice3_digitalplus_spread", "korvalda_voice3_digitalplus_grit" })
        parameterOrder.push_back (id);
    parameterOrder.push_back ("korvalda_global_velocity_sensitivity_enabled");
    // Each voice has thirteen modulation IDs: eight for the LFO, then mod_type and four envelope
    // IDs.
    for (int v = 1; v <= 3; ++v)
    {
        const auto prefix = "voice" + std::to_string (v) + "_";
        for (const char* w : { "lfo_enable", "lfo_rate", "lfo_depth", "lfo_shape", "lfo_sync", "lfo_division",
                               "lfo_destination", "lfo_reset", "mod_type", "env_attack", "env_decay", "env_depth",
                               "env_destination" })
            parameterOrder.push_back (prefix + w);
    }
    const auto actualOrder = moduleParameterIds (moduleVoiceIds (0));
    // The count is 3 × 9 + 2 + 6 + 1 + 3 × 13 = 75. Asserting both sizes first keeps the
    // comparison loop within bounds.
    ASSERT_EQ (actualOrder.size(), 75u);
    ASSERT_EQ (parameterOrder.size(), 75u);
    for (size_t i = 0; i < parameterOrder.size(); ++i)
        EXPECT_EQ (actualOrder[i], parameterOrder[i]) << i;

    // The tables are indexed from 0 while the IDs count voices from 1. So [2][5] is voice 3's
    // sixth LFO ID (division), the envelope table's slot 0 is mod_type, and env_decay is at slot
    // 2.
    EXPECT_STREQ (lfoParameterIds[2][5], "voice3_lfo_division");
    EXPECT_STREQ (envelopeParameterIds[0][0], "voice1_mod_type");
    EXPECT_STREQ (envelopeParameterIds[1][2], "voice2_env_decay");
}

// Every ID goes through all four predicates, so each row also checks that the other three reject
// it. The prefix must match exactly: m1_ IDs, a voice4 ID, a sound ID and an empty ID are rejected
// by all four. mod_type counts as an envelope ID even though it has no env_ in it.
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
    // Defaults are looked up by ID without a processor. The state tests expect these same numbers
    // (rate 1, division 2, env decay 250) when a restored block or preset file lacks those IDs.
    EXPECT_EQ (defaultLfoValue ("voice2_lfo_rate"), 1.0f);
    EXPECT_EQ (defaultLfoValue ("voice2_lfo_division"), 2.0f);
    EXPECT_EQ (defaultLfoValue ("voice2_lfo_destination"), 1.0f);
    EXPECT_EQ (defaultLfoValue ("voice2_lfo_shape"), 0.0f);
    EXPECT_EQ (defaultEnvelopeValue ("voice3_env_decay"), 250.0f);
    EXPECT_EQ (defaultEnvelopeValue ("voice3_env_destination"), 1.0f);
    EXPECT_EQ (defaultEnvelopeValue ("voice3_mod_type"), 0.0f);
}
