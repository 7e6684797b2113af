/*
 * Checks the parameter layout from two sides: a live KorvaldaAudioProcessor's parameter tree, and
 * the static id tables built from the same layout. The fixture tests read ranges, display names
 * and defaults from the tree. The table tests pin the order of each id list, test that module
 * tables are views into one shared array by comparing data() pointers, and test how module-1 ids
 * map to module-2 ids. The last test checks the algorithm-index predicates against one grouping
 * table.
 */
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
// Copies each C string into a std::string so that EXPECT_EQ compares the text of the ids and not
// their pointer values, and so that a failure prints readable names.
std::vector<std::string> toVector (std::span<const char* const> ids)
{
    return { ids.begin(), ids.end() };
}

// Members are built in declaration order and destroyed in reverse, so home exists before processor
// is constructed and outlives it.
class ParameterLayoutTest : public ::testing::Test
{
protected:
    ScratchHome home;
    KorvaldaAudioProcessor processor;
};
} // namespace

TEST_F (ParameterLayoutTest, SkewedRangesMapTheMiddleAsPublished)
{
    // getParameter returns null for an unknown id; the ASSERT stops the test before that pointer
    // is dereferenced.
    auto* rate = processor.getParameterTree().getParameter ("m1_voice1_lfo_rate");
    ASSERT_NE (rate, nullptr);
    // 0.01 + 39.99 * 0.5^(1/0.42), snapped to the 0.01 grid.
    EXPECT_NEAR (rate->convertFrom0to1 (0.5f), 7.69f, 0.006f);

    auto* decay = processor.getParameterTree().getParameter ("voice4_env_decay");
    ASSERT_NE (decay, nullptr);
    // Envelope ids number voices across both modules, so voice4 is the first voice of module 2, as
    // the display name shows.
    EXPECT_EQ (decay->getName (1024), juce::String ("Module 2 Voice 1 Envelope Decay"));
    // The normalised default maps back to 250 ms; the preset tests expect this same value when a
    // preset file leaves voice4_env_decay out.
    EXPECT_NEAR (decay->convertFrom0to1 (decay->getDefaultValue()), 250.0f, 1.0e-3f);
}

TEST (ParameterTables, VoiceTablesPutEachVoicesControlsAtFixedPositions)
{
    // Each module's table has 33 entries: the three voices' base controls and analog controls in
    // voice order (27), then the six digitalplus controls grouped at the end.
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
    // The checked positions fit 13 entries per voice: 8 LFO ids, then 5 envelope ids starting at
    // mod_type. 13 + 9 is the second voice's envelope attack, and 38 is the last entry of the
    // third voice, which gives 39 per module.
    const auto module2 = moduleModulationIds (1);
    EXPECT_STREQ (module2[0], "m2_voice1_lfo_enable");
    EXPECT_STREQ (module2[7], "m2_voice1_lfo_reset");
    EXPECT_STREQ (module2[8], "voice4_mod_type");
    EXPECT_STREQ (module2[13 + 9], "voice5_env_attack");
    EXPECT_STREQ (module2[38], "voice6_env_destination");
    EXPECT_EQ (moduleModulationIds (0).data(), allModuleModulationIds.data());
    // Module 2's modulation table starts 39 entries into the shared array, just after module 1's.
    EXPECT_EQ (module2.data(), allModuleModulationIds.data() + 39);

    // The mapping from a voice table to its modulation table is checked by pointer identity, so it
    // must return the module's own slice and not an equal copy.
    EXPECT_EQ (modulationIdsForVoiceIds (moduleVoiceIds (1)).data(), module2.data());
    EXPECT_EQ (modulationIdsForVoiceIds (moduleVoiceIds (0)).data(), moduleModulationIds (0).data());
}

TEST (ParameterTables, ListenedIdsLeaveOutVolumesAndMutes)
{
    // The listened list has 27 entries: the 33 voice ids less the three volumes and three mutes.
    // Each voice's digitalplus controls move up next to its analog controls, and the three
    // algorithm ids move to the end.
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
    // A module's parameter list has 76 entries: the 27 base and analog voice ids (0–26), output
    // gain, velocity sensitivity, the six digitalplus ids (29–34), the sensitivity switch,
    // send_voices_to_main, then the 39 modulation ids (37–75).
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

    // Both lists must agree at every position under one rule. "m1_" becomes "m2_". An envelope
    // "voiceN" becomes "voice(N+3)", reading the single digit at index 5, so
    // voice3_env_destination becomes voice6_env_destination. Any other id (the four globals) must
    // be the same in both lists.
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
    // Module-1 ids give their module-2 counterparts and shared globals give themselves. Ids
    // already belonging to module 2, an id with a trailing blank and the empty string give null,
    // which shows only exact matches are accepted.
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
            // ASSERT and not EXPECT: the STREQ that follows must not be handed a null result.
            ASSERT_NE (result, nullptr) << c.id;
            EXPECT_STREQ (result, c.expected);
        }
    }
}

TEST_F (ParameterLayoutTest, FactoryPresetOrderCoversEveryParameterOnce)
{
    // The preset order is module 1's full 76-entry list (0–75), then module 2's entries without
    // the four shared globals: 27 voice ids (76–102), six digitalplus ids (103–108) and 39
    // modulation ids (109–147).
    EXPECT_STREQ (factoryPresetIds[0], "m1_voice1_frequency");
    EXPECT_STREQ (factoryPresetIds[75], "voice3_env_destination");
    EXPECT_STREQ (factoryPresetIds[76], "m2_voice1_frequency");
    EXPECT_STREQ (factoryPresetIds[102], "m2_voice3_analog_drive");
    EXPECT_STREQ (factoryPresetIds[103], "m2_voice1_digitalplus_click");
    EXPECT_STREQ (factoryPresetIds[109], "m2_voice1_lfo_enable");
    EXPECT_STREQ (factoryPresetIds[147], "voice6_env_destination");

    // Comparing the table's id set with the tree's id set shows that every tree parameter appears
    // in the table and that the table names nothing the tree lacks. The size of 148 matches the
    // last index checked above.
    std::set<std::string> fromTable (factoryPresetIds.begin(), factoryPresetIds.end());
    std::set<std::string> fromTree;
    for (auto* p : processor.getParameters())
        fromTree.insert (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID().toStdString());
    EXPECT_EQ (fromTable.size(), 148u);
    EXPECT_EQ (fromTable, fromTree);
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
        // The group letters are a string, so membership is a find; a letter missing from the row
        // means that predicate must return false.
        const auto in = [&g] (char c) { return g.find (c) != std::string::npos; };
        // The algorithm index goes into every failure message from this row, since the loop body
        // holds a dozen checks.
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
