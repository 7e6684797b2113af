/*
 * Exercises how the single-module processor saves and restores its parameters. It checks the 23
 * factory presets against a table that lists only what each preset changes from the defaults. It
 * checks the binary state block: how a restore treats a wrong root tag, missing nodes,
 * out-of-range or non-numeric values, and a stored factory index. It also checks user preset
 * files: their folder, name suffix, attribute order and root check. The helpers turn state into
 * XML and back, so a test can edit a saved block as XML before restoring it. scramble gives each
 * parameter a seeded random value, so a load that fails to reset a parameter shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KorvaldaAudioProcessor.h"
#include "PresetSelection.h"
#include "ScratchHome.h"
#include "UserPresets.h"
#include "ProcessorParameters.h"

// The single-module edition's state block, user preset files and 23 factory
// presets.
namespace
{
using test_parameters::raw;
using test_parameters::rawValues;
using test_parameters::setRaw;
using test_parameters::Values;

// juce::Random seeded with seed produces the same sequence each run, so a failing case can be
// reproduced exactly. Each parameter receives a normalised value in 0..1 through
// setValueNotifyingHost.
void scramble (KorvaldaAudioProcessor& processor, int seed)
{
    juce::Random random (seed);
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
}

// Returns the processor's current state block by value, so tests can keep it and restore it later.
juce::MemoryBlock saveState (KorvaldaAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Turns edited XML back into the binary form that getXmlFromBinary reads. The result can be passed
// to setStateInformation like a saved block.
juce::MemoryBlock blockFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

void restore (KorvaldaAudioProcessor& processor, const juce::MemoryBlock& block)
{
    // setStateInformation takes an int size, hence the cast from the block's size.
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The saved state as XML with the PARAM nodes of `ids` taken out.
std::unique_ptr<juce::XmlElement> stateWithout (KorvaldaAudioProcessor& processor, std::initializer_list<const char*> ids)
{
    // The saved block is parsed back into XML, and for each listed id the first child whose id
    // attribute matches is deleted. With an empty list the full state comes back as editable XML.
    const auto block = saveState (processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    for (const char* id : ids)
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == id)
            {
                // Passing true deletes the node. The break is needed because advancing the
                // iterator afterwards would read from the deleted element.
                xml->removeChildElement (child, true);
                break;
            }
    return xml;
}

// ---- the factory preset table -------------------------------------------------------------

struct ExpectedPreset
{
    // Must equal the factory name at the same index, and it is what getCurrentPresetName reports
    // after the load.
    const char* name;
    // Values are raw parameter values, not normalised ones. Every ID not listed here must come
    // back at the value a fresh processor has.
    std::vector<std::pair<std::string, float>> values; // what differs from the defaults
};

// Builds a sound-parameter ID, voices counted from 1: voice (2, "tone") gives
// "korvalda_voice2_tone".
std::string voice (int v, const char* word)
{
    return "korvalda_voice" + std::to_string (v) + "_" + word;
}

using Pairs = std::vector<std::pair<std::string, float>>;

// The three algorithm IDs for voices 1 to 3 in order, each with a raw choice index.
Pairs algorithms (float a, float b, float c)
{
    return { { voice (1, "algorithm"), a }, { voice (2, "algorithm"), b }, { voice (3, "algorithm"), c } };
}

// Function "Envelope" with attack, decay, depth and destination.
Pairs envelope (int v, float attack, float decay, float depth, float destination)
{
    // Envelope IDs carry no korvalda_ prefix. For example, envelope (2, 0, 190, 0.11f, punch)
    // yields voice2_mod_type 1, voice2_env_attack 0, voice2_env_decay 190, voice2_env_depth 0.11
    // and voice2_env_destination 4.
    const auto p = "voice" + std::to_string (v) + "_";
    // clang-format off
    return { { p + "mod_type", 1.0f }, { p + "env_attack", attack }, { p + "env_decay", decay },
             { p + "env_depth", depth }, { p + "env_destination", destination } };
    // clang-format on
}

// LFO on, Sync off, division "1/4", Reset off.
Pairs lfo (int v, float rate, float depth, float shape, float destination)
{
    // The prefix already ends in lfo_. For example, lfo (3, 0.2f, 0.024f, sine, pitch) yields
    // voice3_lfo_enable 1, rate 0.2, depth 0.024, shape 0, sync 0, division 2, destination 1 and
    // reset 0.
    const auto p = "voice" + std::to_string (v) + "_lfo_";
    // clang-format off
    return { { p + "enable", 1.0f }, { p + "rate", rate }, { p + "depth", depth }, { p + "shape", shape },
             { p + "sync", 0.0f }, { p + "division", 2.0f }, { p + "destination", destination }, { p + "reset", 0.0f } };
    // clang-format on
}

// The bool becomes 1 or 0 because the table holds raw floats.
Pairs globals (float gain, float sensitivity, bool on)
{
    // clang-format off
    return { { "korvalda_global_output_gain", gain }, { "korvalda_global_velocity_sensitivity", sensitivity },
             { "korvalda_global_velocity_sensitivity_enabled", on ? 1.0f : 0.0f } };
    // clang-format on
}

// Concatenates the parts in order. If two parts name the same ID, the later value wins when the
// test writes the pairs into its expected map.
Pairs join (std::initializer_list<Pairs> parts)
{
    Pairs all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

// v: voice, then word/value pairs.
Pairs v (int n, std::initializer_list<std::pair<const char*, float>> words)
{
    // Prefixes each word with voice n: v (1, { { "tone", 1 }, { "decay", 1 } }) gives
    // korvalda_voice1_tone 1 and korvalda_voice1_decay 1.
    Pairs pairs;
    for (const auto& [word, value] : words)
        pairs.push_back ({ voice (n, word), value });
    return pairs;
}

// Algorithm indices of this edition, and destination and shape indices.
constexpr float c808 = 0, cExp = 1, dig = 2, digExp = 3, ana = 4, anaExp = 5, dPlus = 6, toms = 8, clap = 9,
                woodCT = 10, woodRim = 11, woodClave = 12, ride = 13, cowbell = 14, cymbal = 15;
// Destination and shape values are raw choice indices, written into the same pairs as every other
// value.
constexpr float pitch = 1, decay = 2, tone = 3, punch = 4, texture = 5;
constexpr float sine = 0, triangle = 1, sawUp = 2;

// A function-local static built on first call; its order is the factory order, so entry i is
// checked against preset index i. Volumes may exceed 1 (1.47, 1.08), and envelope attack and decay
// are raw numbers such as 190 or 420. Entry 0 sets only the three algorithms to 1, the value a
// fresh processor already has, so a load that falls back to it leaves every value at its default.
const std::vector<ExpectedPreset>& expectedPresets()
{
    // clang-format off
    static const std::vector<ExpectedPreset> presets {
        { "Classic Advanced View", algorithms (cExp, cExp, cExp) },
        { "Classic 808 Sweet Spot", join ({ algorithms (c808, c808, c808), v (1, { { "tone", 1 }, { "decay", 1 } }),
                                            v (2, { { "volume", 0.85f } }), v (3, { { "volume", 0.55f } }),
                                            globals (0.9f, 0, false) }) },
        { "Digital Kit", join ({ algorithms (dig, dig, dig),
                                 v (1, { { "frequency", 0.22f }, { "punch", 0.35f }, { "volume", 0.95f } }),
                                 v (2, { { "frequency", 0.55f }, { "tone", 0.7f }, { "volume", 0.8f } }),
                                 v (3, { { "frequency", 0.82f }, { "tone", 0.45f }, { "volume", 0.65f } }),
                                 globals (0.9f, 0, false) }) },
        { "Digital Expert Kit", join ({ algorithms (digExp, digExp, digExp),
                                        v (1, { { "frequency", 0.22f }, { "punch", 0.55f }, { "tone", 0.6f }, { "decay", 0.35f }, { "volume", 0.9f } }),
                                        v (2, { { "frequency", 0.58f }, { "tone", 0.4f }, { "snappy", 0.55f }, { "decay", 0.75f }, { "volume", 0.8f } }),
                                        v (3, { { "frequency", 0.82f }, { "tone", 0.7f }, { "snappy", 0.35f }, { "decay", 0.45f }, { "volume", 0.65f } }),
                                        globals (0.9f, 0, false) }) },
        { "Analog", join ({ algorithms (ana, ana, ana),
                            v (1, { { "frequency", 0.568f }, { "punch", 1 }, { "tone", 0.384f }, { "decay", 0.096f } }),
                            v (2, { { "frequency", 0 }, { "decay", 0 } }), v (3, { { "snappy", 0.68f }, { "decay", 0 } }) }) },
        { "Digital+", join ({ algorithms (dPlus, dPlus, dPlus),
                              v (1, { { "frequency", 0.22f }, { "punch", 0.002f }, { "tone", 0.672f }, { "decay", 0.49f }, { "volume", 0.9f } }),
                              v (2, { { "frequency", 0.068f }, { "tone", 0.4f }, { "snappy", 0.434f }, { "decay", 0 }, { "volume", 0.63f } }),
                              v (3, { { "frequency", 1.0f }, { "snappy", 0.528f }, { "decay", 0 }, { "volume", 0.73f } }),
                              globals (0.9f, 0, false) }) },
        { "Korvalda", join ({ algorithms (cExp, anaExp, anaExp),
                              v (1, { { "frequency", 0.564f }, { "punch", 0.788f }, { "tone", 0.408f } }),
                              v (2, { { "frequency", 0 }, { "tone", 0.296f }, { "snappy", 0.184f }, { "decay", 0 }, { "volume", 1.47f },
                                      { "analog_modes", 1 }, { "analog_snap", 1 } }),
                              v (3, { { "decay", 0 } }), globals (1.0f, 0.35f, false) }) },
        { "Toms", join ({ algorithms (toms, toms, toms),
                          v (1, { { "frequency", 0.34f }, { "punch", 0.902f }, { "tone", 0.156f }, { "decay", 1 }, { "volume", 1.47f } }),
                          v (2, { { "frequency", 0.384f }, { "tone", 0 }, { "snappy", 0.434f }, { "decay", 1 }, { "volume", 0.97f } }),
                          v (3, { { "frequency", 0 }, { "tone", 0 }, { "snappy", 0 }, { "volume", 1.08f } }),
                          globals (0.96f, 0, false) }) },
        { "Tribal", join ({ algorithms (dPlus, toms, toms),
                            v (1, { { "frequency", 0.42f }, { "punch", 0.002f }, { "tone", 0 }, { "decay", 0.778f }, { "volume", 0.9f } }),
                            v (2, { { "frequency", 0.884f }, { "tone", 0.4f }, { "snappy", 0.434f }, { "decay", 0.924f }, { "volume", 0.82f } }),
                            v (3, { { "frequency", 0.26f }, { "snappy", 0.528f }, { "decay", 0.904f }, { "volume", 0.73f } }),
                            globals (0.9f, 0, false) }) },
        { "Dark 808 Handclap", join ({ algorithms (c808, clap, cymbal),
                                       v (1, { { "frequency", 0.3f }, { "punch", 0.58f }, { "tone", 0.34f }, { "decay", 0.48f }, { "volume", 0.64f } }),
                                       v (2, { { "frequency", 0.36f }, { "tone", 0.31f }, { "snappy", 0.72f }, { "decay", 0.58f }, { "volume", 0.94f } }),
                                       envelope (2, 0, 190, 0.11f, punch),
                                       v (3, { { "frequency", 0.42f }, { "tone", 0.28f }, { "snappy", 0.62f }, { "decay", 0.42f }, { "volume", 0.34f } }),
                                       globals (0.86f, 0.18f, true) }) },
        { "Bright 909 Crowd Clap", join ({ algorithms (dPlus, clap, ride),
                                           v (1, { { "frequency", 0.38f }, { "punch", 0.78f }, { "tone", 0.62f }, { "decay", 0.42f }, { "volume", 0.78f },
                                                   { "digitalplus_click", 0.62f }, { "digitalplus_feedback", 0.44f } }),
                                           v (2, { { "frequency", 0.58f }, { "tone", 0.78f }, { "snappy", 0.86f }, { "decay", 0.44f }, { "volume", 0.76f } }),
                                           envelope (2, 0, 145, 0.09f, tone),
                                           v (3, { { "frequency", 0.86f }, { "tone", 0.9f }, { "snappy", 0.78f }, { "decay", 0.44f }, { "volume", 0.42f } }),
                                           lfo (3, 0.2f, 0.024f, sine, pitch), globals (0.8f, 0.22f, true) }) },
        { "Wooden Rim Machine", join ({ algorithms (woodCT, woodRim, woodClave),
                                        v (1, { { "frequency", 0.2f }, { "punch", 0.58f }, { "tone", 0.28f }, { "decay", 0.64f }, { "volume", 0.82f } }),
                                        envelope (1, 0, 260, 0.07f, decay),
                                        v (2, { { "frequency", 0.54f }, { "snappy", 0.66f }, { "decay", 0.29f }, { "volume", 0.86f } }),
                                        envelope (2, 0, 170, 0.1f, tone),
                                        v (3, { { "frequency", 0.84f }, { "tone", 0.72f }, { "snappy", 0.56f }, { "decay", 0.24f }, { "volume", 0.58f } }),
                                        envelope (3, 0, 110, -0.06f, decay), globals (0.88f, 0.2f, true) }) },
        { "Industrial Wood Rim", join ({ algorithms (woodCT, woodRim, cowbell),
                                         v (1, { { "frequency", 0.34f }, { "punch", 0.9f }, { "tone", 0.3f }, { "decay", 0.42f }, { "volume", 0.86f } }),
                                         envelope (1, 0, 130, 0.09f, punch),
                                         v (2, { { "frequency", 0.66f }, { "tone", 0.74f }, { "snappy", 0.82f }, { "decay", 0.28f }, { "volume", 0.76f } }),
                                         envelope (2, 0, 160, 0.08f, texture),
                                         v (3, { { "frequency", 0.6f }, { "tone", 0.67f }, { "snappy", 0.72f }, { "decay", 0.48f }, { "volume", 0.58f } }),
                                         lfo (3, 0.42f, 0.035f, triangle, tone), globals (0.82f, 0.24f, true) }) },
        { "Hollow Wood Conga", join ({ algorithms (woodCT, woodRim, cymbal),
                                       v (1, { { "frequency", 0.18f }, { "punch", 0.46f }, { "tone", 0.22f }, { "decay", 0.74f }, { "volume", 0.92f } }),
                                       envelope (1, 0, 320, 0.1f, decay),
                                       v (2, { { "frequency", 0.46f }, { "tone", 0.42f }, { "snappy", 0.64f }, { "decay", 0.34f }, { "volume", 0.78f } }),
                                       envelope (2, 8, 280, 0.08f, tone),
                                       v (3, { { "frequency", 0.58f }, { "tone", 0.52f }, { "snappy", 0.58f }, { "decay", 0.48f }, { "volume", 0.5f } }),
                                       envelope (3, 0, 210, -0.05f, pitch), globals (0.86f, 0.26f, true) }) },
        { "Ritual Tom Body", join ({ algorithms (woodCT, woodRim, cowbell),
                                     v (1, { { "frequency", 0.3f }, { "punch", 0.8f }, { "tone", 0.2f }, { "decay", 0.88f }, { "volume", 1.02f } }),
                                     envelope (1, 2, 420, 0.13f, punch),
                                     v (2, { { "tone", 0.34f }, { "snappy", 0.68f }, { "decay", 0.34f }, { "volume", 0.76f } }),
                                     envelope (2, 6, 360, 0.1f, decay),
                                     v (3, { { "frequency", 0.7f }, { "tone", 0.56f }, { "snappy", 0.66f }, { "decay", 0.5f }, { "volume", 0.52f } }),
                                     envelope (3, 0, 260, 0.08f, tone), globals (0.78f, 0.3f, true) }) },
        { "Modular Kit", join ({ algorithms (dPlus, clap, ride),
                                 v (1, { { "frequency", 0.34f }, { "punch", 0.78f }, { "tone", 0.64f }, { "decay", 0.36f }, { "volume", 0.74f },
                                         { "digitalplus_click", 0.68f }, { "digitalplus_feedback", 0.38f } }),
                                 v (2, { { "frequency", 0.58f }, { "tone", 0.78f }, { "snappy", 0.74f }, { "decay", 0.42f }, { "volume", 0.68f } }),
                                 envelope (2, 0, 135, 0.08f, punch),
                                 v (3, { { "frequency", 0.97f }, { "tone", 0.96f }, { "snappy", 0.9f }, { "decay", 0.44f }, { "volume", 0.5f } }),
                                 lfo (3, 0.18f, 0.03f, sine, pitch), globals (0.78f, 0.16f, true) }) },
        { "Dark Techno Ride", join ({ algorithms (anaExp, woodRim, ride),
                                      v (1, { { "frequency", 0.32f }, { "punch", 0.58f }, { "tone", 0.22f }, { "decay", 0.82f }, { "volume", 0.7f },
                                              { "analog_attack", 0.42f }, { "analog_drive", 0.62f } }),
                                      v (2, { { "tone", 0.32f }, { "snappy", 0.58f }, { "decay", 0.28f }, { "volume", 0.62f } }),
                                      envelope (2, 0, 190, 0.07f, tone),
                                      v (3, { { "frequency", 0.62f }, { "tone", 0.42f }, { "snappy", 0.66f }, { "decay", 0.92f }, { "volume", 0.44f } }),
                                      lfo (3, 0.11f, 0.022f, triangle, pitch), globals (0.84f, 0.18f, true) }) },
        { "Broken Metal Pattern", join ({ algorithms (dPlus, woodRim, cowbell),
                                          v (1, { { "frequency", 0.58f }, { "punch", 0.74f }, { "tone", 0.58f }, { "decay", 0.42f }, { "volume", 0.7f },
                                                  { "digitalplus_click", 0.58f }, { "digitalplus_feedback", 0.62f } }),
                                          v (2, { { "frequency", 0.58f }, { "tone", 0.72f }, { "snappy", 0.82f }, { "decay", 0.28f }, { "volume", 0.7f } }),
                                          envelope (2, 0, 150, 0.12f, punch),
                                          v (3, { { "frequency", 0.52f }, { "tone", 0.64f }, { "snappy", 0.78f }, { "decay", 0.24f }, { "volume", 0.76f } }),
                                          lfo (3, 0.36f, 0.028f, sawUp, tone), globals (0.82f, 0.2f, true) }) },
        { "Ride Bright Ping", join ({ algorithms (dPlus, clap, ride),
                                      v (1, { { "frequency", 0.42f }, { "punch", 0.002f }, { "tone", 0 }, { "decay", 0.778f }, { "volume", 0.9f } }),
                                      v (2, { { "frequency", 0.884f }, { "tone", 0 }, { "snappy", 0 }, { "decay", 0.748f }, { "volume", 0.82f },
                                              { "digitalplus_resonance", 1 } }),
                                      v (3, { { "snappy", 0.108f }, { "decay", 0.132f }, { "volume", 0.73f }, { "analog_drive", 1 },
                                              { "digitalplus_grit", 1 } }),
                                      globals (0.9f, 0, false) }) },
        { "Minimal", join ({ algorithms (ana, woodRim, woodClave),
                             v (1, { { "frequency", 0.2f }, { "punch", 0.58f }, { "tone", 0.28f }, { "decay", 0.64f }, { "volume", 0.87f } }),
                             envelope (1, 0, 260, 0.07f, decay),
                             v (2, { { "frequency", 0.54f }, { "snappy", 0.66f }, { "decay", 0.29f }, { "volume", 0.86f } }),
                             envelope (2, 0, 170, 0.1f, tone),
                             v (3, { { "frequency", 0.84f }, { "tone", 0.72f }, { "snappy", 0.56f }, { "decay", 0.24f }, { "volume", 0.58f } }),
                             envelope (3, 0, 110, -0.06f, decay), globals (0.88f, 0.2f, true) }) },
        { "Deep", join ({ algorithms (c808, clap, anaExp),
                          v (1, { { "frequency", 0.3f }, { "punch", 0.58f }, { "tone", 0.34f }, { "decay", 0.48f }, { "volume", 0.7f } }),
                          v (2, { { "frequency", 0.36f }, { "tone", 0.31f }, { "snappy", 0.72f }, { "decay", 0.58f }, { "volume", 0.8f } }),
                          envelope (2, 0, 190, 0, punch),
                          v (3, { { "tone", 0.092f }, { "snappy", 0.62f }, { "decay", 0 }, { "volume", 0.34f } }),
                          globals (0.86f, 1, true) }) },
        { "Club Kit", join ({ algorithms (anaExp, clap, anaExp),
                              v (1, { { "frequency", 0.3f }, { "punch", 0.764f }, { "tone", 0.34f }, { "decay", 0.48f }, { "volume", 0.7f },
                                      { "analog_drive", 0.596f } }),
                              v (2, { { "frequency", 0.36f }, { "tone", 0.31f }, { "snappy", 0.72f }, { "decay", 0 }, { "volume", 0.8f } }),
                              envelope (2, 0, 190, 0, punch),
                              v (3, { { "tone", 0.092f }, { "snappy", 0.62f }, { "decay", 0 }, { "volume", 0.34f } }),
                              globals (0.86f, 1, true) }) },
        { "Ritual Funk", join ({ algorithms (anaExp, woodCT, ride),
                                 v (1, { { "frequency", 0.444f }, { "punch", 0.8f }, { "tone", 0.2f }, { "decay", 0.588f }, { "volume", 1.02f },
                                         { "analog_attack", 0.524f }, { "analog_drive", 0 } }),
                                 envelope (1, 2, 420, 0.13f, punch),
                                 v (2, { { "frequency", 0.536f }, { "tone", 0.596f }, { "snappy", 0.68f }, { "decay", 0.584f }, { "volume", 1.01f },
                                         { "analog_snap", 1 } }),
                                 envelope (2, 6, 360, 0.1f, decay),
                                 v (3, { { "tone", 0.788f }, { "snappy", 0 }, { "decay", 0.024f }, { "volume", 0.64f },
                                         { "analog_drive", 0.192f }, { "digitalplus_grit", 0.836f } }),
                                 envelope (3, 0, 260, 0.08f, tone), globals (0.78f, 0.3f, true) }) },
    };
    // clang-format on
    return presets;
}

// Members initialise in declaration order, so defaults is read from the new processor before any
// test body changes it. Tests compare against it after scrambling or loading.
class SingleModuleState : public ::testing::Test
{
protected:
    ScratchHome home;
    // home is declared first, so the processor is built after it and destroyed before it; the
    // preset-file tests read and write files through home.folder().
    std::unique_ptr<KorvaldaAudioProcessor> processor = std::make_unique<KorvaldaAudioProcessor>();
    const Values defaults = rawValues (*processor);
};
} // namespace

// ---- factory presets ---------------------------------------------------------------------------

TEST_F (SingleModuleState, EveryFactoryPresetSetsItsValuesAndLeavesTheRestAtTheirDefaults)
{
    // Both the table and the processor must hold 23 presets before the loop indexes them by
    // position.
    const auto& presets = expectedPresets();
    ASSERT_EQ (presets.size(), 23u);
    ASSERT_EQ (KorvaldaAudioProcessor::getFactoryPresetNames().size(), 23);

    for (int index = 0; index < 23; ++index)
    {
        const auto& preset = presets[(size_t) index];
        SCOPED_TRACE (std::to_string (index) + " " + preset.name);
        EXPECT_EQ (KorvaldaAudioProcessor::getFactoryPresetNames()[index], juce::String (preset.name));

        // A different seed per index gives each load its own random starting state, so a parameter
        // the preset does not set would be left away from its default.
        scramble (*processor, 100 + index);
        processor->loadFactoryPreset (index);

        auto expected = defaults;
        for (const auto& [id, value] : preset.values)
        {
            // Checking the count before assigning stops operator[] from silently adding an ID the
            // processor does not have.
            ASSERT_EQ (expected.count (id), 1u) << id;
            expected[id] = value;
        }
        // Every processor value is compared, not only the listed ones, so a preset must also
        // restore each parameter it does not name.
        for (const auto& [id, value] : rawValues (*processor))
            EXPECT_NEAR (value, expected[id], 1.0e-5f) << id;

        EXPECT_EQ (currentPresetKind (*processor), juce::String ("factory"));
        EXPECT_EQ (currentFactoryPresetIndex (*processor), index);
        EXPECT_EQ (processor->getCurrentPresetName(), juce::String (preset.name));
        // A load must leave resetRequested set; applyPendingVoiceParams runs before the next index
        // is loaded.
        EXPECT_TRUE (processor->resetRequested.load());
        processor->applyPendingVoiceParams();
    }
}

TEST_F (SingleModuleState, AnIndexOutOfRangeLoadsTheFirstPreset)
{
    // -1, 23 (one past the last) and 1000 all fall back to index 0, so every value returns to its
    // default and the name is the first preset's.
    for (int index : { -1, 23, 1000 })
    {
        scramble (*processor, index);
        processor->loadFactoryPreset (index);
        for (const auto& [id, value] : rawValues (*processor))
            EXPECT_NEAR (value, defaults.at (id), 1.0e-6f) << index << " " << id;
        EXPECT_EQ (currentFactoryPresetIndex (*processor), 0);
        EXPECT_EQ (processor->getCurrentPresetName(), juce::String ("Classic Advanced View"));
    }
}

// ---- state block ---------------------------------------------------------------------------------

TEST_F (SingleModuleState, SavesUnderItsOwnRootAndRefusesTheOtherEditionsBlock)
{
    // A non-default decay goes into the saved block so the later case-insensitive restore has a
    // value to prove.
    setRaw (*processor, "korvalda_voice1_decay", 0.25f);
    const auto saved = saveState (*processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KorvaldaState");
    // The 75 children match the 75 module parameter IDs. The preset and skin properties are stored
    // as root attributes, not as children.
    EXPECT_EQ (xml->getNumChildElements(), 75);
    for (const char* property : { "editorSkin", "currentPresetKind", "currentPresetName", "currentFactoryPresetIndex" })
        EXPECT_TRUE (xml->hasAttribute (property)) << property;

    // The same block under the two-module root: refused, nothing changed,
    // and the voices still get their reset.
    xml->setTagName ("KorvaldaX2State");
    // Moving the decay to 0.75 before the snapshot makes a wrongly applied restore visible, since
    // it would bring back 0.25.
    setRaw (*processor, "korvalda_voice1_decay", 0.75f);
    processor->applyPendingVoiceParams();
    const auto before = rawValues (*processor);
    restore (*processor, blockFromXml (*xml));
    // The refusal is logged with category wrong_tag, and resetRequested is still set even though
    // no value changed.
    EXPECT_GE (home.indexOfMessage ("state restore skipped category=wrong_tag"), 0);
    EXPECT_EQ (rawValues (*processor), before);
    EXPECT_TRUE (processor->resetRequested.load());

    // Its own root, in any letter case, restores.
    xml->setTagName ("korvaldastate");
    // The tag is matched without regard to case, so "korvaldastate" restores the saved 0.25.
    restore (*processor, blockFromXml (*xml));
    EXPECT_FLOAT_EQ (raw (*processor, "korvalda_voice1_decay"), 0.25f);
}

TEST_F (SingleModuleState, MissingSwitchesAreOffAndMissingModulationValuesTakeTheirDefaults)
{
    // Each of these is moved off its default before saving, so the restore must actively put the
    // removed ones back. Removed switches return to 0, removed modulation values to 250 and 2, a
    // kept node (rate 7) is restored, and the removed frequency keeps the live 0.125.
    setRaw (*processor, "voice2_lfo_sync", 1.0f);
    setRaw (*processor, "korvalda_voice2_mute", 1.0f);
    setRaw (*processor, "korvalda_global_velocity_sensitivity_enabled", 1.0f);
    setRaw (*processor, "voice1_env_decay", 1000.0f);
    setRaw (*processor, "voice3_lfo_division", 4.0f);
    setRaw (*processor, "voice3_lfo_rate", 7.0f);
    setRaw (*processor, "korvalda_voice1_frequency", 0.125f);
    const auto xml = stateWithout (*processor, { "voice2_lfo_sync", "korvalda_voice2_mute",
                                                 "korvalda_global_velocity_sensitivity_enabled", "voice1_env_decay",
                                                 "voice3_lfo_division", "korvalda_voice1_frequency" });

    restore (*processor, blockFromXml (*xml));
    EXPECT_EQ (raw (*processor, "voice2_lfo_sync"), 0.0f);
    EXPECT_EQ (raw (*processor, "korvalda_voice2_mute"), 0.0f);
    EXPECT_EQ (raw (*processor, "korvalda_global_velocity_sensitivity_enabled"), 0.0f);
    EXPECT_FLOAT_EQ (raw (*processor, "voice1_env_decay"), 250.0f);
    EXPECT_EQ (raw (*processor, "voice3_lfo_division"), 2.0f);
    EXPECT_FLOAT_EQ (raw (*processor, "voice3_lfo_rate"), 7.0f) << "present: restored";
    EXPECT_FLOAT_EQ (raw (*processor, "korvalda_voice1_frequency"), 0.125f) << "a sound value it lacks stays";
    EXPECT_GE (home.indexOfMessage ("state restore end"), 0);
}

// Stored values are brought into this edition's ranges; a value that is not
// a number, infinities included, restores the parameter's default.
TEST_F (SingleModuleState, StoredValuesAreForcedIntoRangeAndNonNumbersGiveTheDefault)
{
    struct Case
    {
        // stored goes verbatim into the value attribute, so forms such as "-1e9999999999", "+inf"
        // and "-INF" reach the parser as text.
        const char* id;
        const char* stored;
        float expected;
    };
    // Finite values are clamped or rounded: volume 5 becomes 2, algorithm 3.6 becomes 4, rate
    // 1e300 becomes 20, rate 0 becomes 0.05, and env decay -4 becomes 1. Text read as infinite or
    // not a number gives the default, whatever its sign or letter case. 1e400 and -1e9999999999
    // lie beyond a double's range and are expected to give the defaults 1 and 0.
    const Case cases[] {
        { "korvalda_voice1_volume", "5", 2.0f },
        { "korvalda_voice2_algorithm", "3.6", 4.0f },
        { "voice1_lfo_rate", "1e300", 20.0f },
        { "voice2_lfo_rate", "0", 0.05f },
        { "voice3_env_decay", "-4", 1.0f },
        { "korvalda_voice1_frequency", "nan", 0.5f },
        { "korvalda_voice1_frequency", "inf", 0.5f },
        { "korvalda_voice2_frequency", "-inf", 0.5f },
        { "korvalda_voice3_decay", "-Infinity", 1.0f },
        { "korvalda_voice1_volume", "Infinity", 1.0f },
        { "korvalda_voice3_algorithm", "inf", 1.0f },
        { "korvalda_voice1_algorithm", "-inf", 1.0f },
        { "korvalda_global_output_gain", "1e400", 1.0f },
        { "korvalda_global_velocity_sensitivity", "-1e9999999999", 0.0f },
        { "voice1_lfo_rate", "+inf", 1.0f },
        { "voice3_lfo_rate", "-inf", 1.0f },
        { "voice2_lfo_depth", "inf", 0.0f },
        { "voice2_env_decay", "inf", 250.0f },
        { "voice1_lfo_division", "-INF", 2.0f },
        { "korvalda_voice2_mute", "inf", 0.0f },
        { "voice3_lfo_enable", "inf", 0.0f },
        { "korvalda_global_velocity_sensitivity_enabled", "inf", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + juce::String (" = ") + c.stored);
        KorvaldaAudioProcessor source;
        // An empty removal list gives a fresh source's full state as XML. Every restore therefore
        // resets all other parameters to a fresh processor's values, and earlier cases cannot leak
        // into later ones.
        auto xml = stateWithout (source, {});
        juce::XmlElement* node = nullptr;
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == c.id)
                node = child;
        // A missing id would leave node null, so the test stops before writing through it.
        ASSERT_NE (node, nullptr);
        node->setAttribute ("value", c.stored);

        // The tolerance is relative: 1e-6 times the larger of 1 and the expected value. So 250
        // allows 2.5e-4, and anything below 1 allows 1e-6.
        restore (*processor, blockFromXml (*xml));
        // The round trip through 0..1 may leave the last float bit off the step.
        EXPECT_NEAR (raw (*processor, c.id), c.expected, 1e-6f * std::max (1.0f, std::abs (c.expected)));
    }
}

// The restored index and name only label the current preset. A valid index wins even with an empty
// name (13 gives Hollow Wood Conga). An out-of-range index falls back to the stored name's
// position (Deep is 20). When neither fits this edition's list, index 0 and its name are reported.
TEST_F (SingleModuleState, TheRestoredFactoryIndexIsCheckedAgainstThisEditionsPresets)
{
    struct Case
    {
        const char* index;
        const char* name;
        int expectedIndex;
        const char* expectedName;
    };
    const Case cases[] {
        { "22", "Ritual Funk", 22, "Ritual Funk" }, // valid here, not in the two-module edition
        { "13", "", 13, "Hollow Wood Conga" },
        { "23", "Deep", 20, "Deep" },                   // out of range: the name's position
        { "40", "Cortex", 0, "Classic Advanced View" }, // a two-module name only
        { "-3", "", 0, "Classic Advanced View" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        // Setting a non-default decay before each save means a restore that actually loaded the
        // named preset would show as a changed value.
        setRaw (*processor, "korvalda_voice2_decay", 0.0625f);
        const auto before = rawValues (*processor);
        auto xml = stateWithout (*processor, {});
        xml->setAttribute ("currentPresetKind", "factory");
        xml->setAttribute ("currentFactoryPresetIndex", c.index);
        xml->setAttribute ("currentPresetName", c.name);

        restore (*processor, blockFromXml (*xml));
        EXPECT_EQ (currentFactoryPresetIndex (*processor), c.expectedIndex);
        EXPECT_EQ (processor->getCurrentPresetName(), juce::String (c.expectedName));
        EXPECT_EQ (rawValues (*processor), before) << "the index only names a preset; it loads nothing";
    }
}

// ---- user preset files -----------------------------------------------------------------------------

TEST_F (SingleModuleState, SavesItsOwnFileFormatInItsOwnFolder)
{
    // A non-default decay is set so the written file can be checked for the live value, 0.375.
    setRaw (*processor, "korvalda_voice3_decay", 0.375f);
    juce::String stored, error;
    // saveUserPreset reports through stored the name it actually used, which can differ from the
    // typed one; error is read only if it fails.
    ASSERT_TRUE (processor->saveUserPreset ("My Kit", stored, error)) << error;
    EXPECT_EQ (stored, juce::String ("My Kit"));

    const auto folder = KorvaldaAudioProcessor::getUserPresetFolder();
    // The folder lies under the scratch home's .config tree, and the file is the stored name plus
    // the .korvaldapreset extension.
    EXPECT_EQ (folder, home.folder().getChildFile (".config/BrisvaneDSP/Korvalda/Presets"));
    const auto file = folder.getChildFile ("My Kit.korvaldapreset");
    ASSERT_TRUE (file.existsAsFile());

    const auto text = file.loadFileAsString();
    // The file uses CRLF line endings. The root holds 77 attributes: version, name, then the 75
    // module IDs in moduleParameterIds order.
    EXPECT_TRUE (text.contains ("\r\n"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KorvaldaPreset");
    ASSERT_EQ (xml->getNumAttributes(), 77);
    EXPECT_EQ (xml->getAttributeName (0), "version");
    EXPECT_EQ (xml->getAttributeName (1), "name");
    const auto order = moduleParameterIds (moduleVoiceIds (0));
    for (int i = 0; i < 75; ++i)
        EXPECT_EQ (xml->getAttributeName (i + 2), juce::String (order[(size_t) i])) << i;
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("korvalda_voice3_decay"), 0.375);
    // The send switch of the two-module processor has no attribute here.
    EXPECT_FALSE (xml->hasAttribute ("send_voices_to_main"));
}

TEST_F (SingleModuleState, AFactoryNameOfThisEditionGetsTheUserSuffix)
{
    struct Case
    {
        const char* typed;
        const char* stored;
    };
    // A typed name equal to one of this edition's factory names, ignoring case, gets " User"
    // appended. Names not in the list ("Cortex", "Vex2") are stored unchanged, and the file name
    // follows the stored name.
    for (const auto& c : { Case { "Deep", "Deep User" }, Case { "ritual funk", "ritual funk User" },
                           Case { "Cortex", "Cortex" }, Case { "Vex2", "Vex2" } })
    {
        juce::String stored, error;
        ASSERT_TRUE (processor->saveUserPreset (c.typed, stored, error)) << error;
        EXPECT_EQ (stored, juce::String (c.stored));
        EXPECT_TRUE (KorvaldaAudioProcessor::getUserPresetFolder().getChildFile (stored + ".korvaldapreset").existsAsFile());
    }
}

TEST_F (SingleModuleState, LoadsOnlyItsOwnRootAndFillsWhatAFileLacks)
{
    const auto folder = KorvaldaAudioProcessor::getUserPresetFolder();
    // createDirectory must succeed before files are written by hand into the folder.
    ASSERT_TRUE (folder.createDirectory());

    // A file of the two-module edition, even under this edition's extension:
    // listed, but refused without a change.
    const auto foreign = folder.getChildFile ("Foreign.korvaldapreset");
    // Listing goes by extension alone. The file with a foreign root but this edition's extension
    // is listed, while the one with this edition's root under the .korvaldax2preset extension is
    // not.
    foreign.replaceWithText ("<KorvaldaX2Preset version=\"1\" name=\"Foreign\" korvalda_voice1_decay=\"0.1\"/>");
    folder.getChildFile ("Other.korvaldax2preset").replaceWithText ("<KorvaldaPreset korvalda_voice1_decay=\"0.1\"/>");
    const auto listed = KorvaldaAudioProcessor::listUserPresetFiles();
    ASSERT_EQ (listed.size(), 1);
    EXPECT_EQ (listed[0], foreign);

    setRaw (*processor, "korvalda_voice1_frequency", 0.75f);
    const auto before = rawValues (*processor);
    juce::String error;
    // Loading the foreign file fails, sets the error text shown, and leaves every raw value as it
    // was.
    EXPECT_FALSE (processor->loadUserPreset (foreign, error));
    EXPECT_EQ (error, juce::String ("Invalid Korvalda preset."));
    EXPECT_EQ (rawValues (*processor), before);

    // Its own root without the Digital+ values, a switch and one sound value.
    for (const char* id : { "korvalda_voice1_digitalplus_click", "korvalda_voice3_digitalplus_grit" })
        setRaw (*processor, id, 0.9f);
    // These values are ones the file omits. The load must reset the Digital+ values to 0.5, the
    // mute to 0 and env decay to 250, while the sound value korvalda_voice1_frequency keeps its
    // 0.75.
    setRaw (*processor, "korvalda_voice2_mute", 1.0f);
    setRaw (*processor, "voice2_env_decay", 900.0f);
    const auto own = folder.getChildFile ("Own.korvaldapreset");
    own.replaceWithText ("<KorvaldaPreset version=\"1\" name=\"Own\" korvalda_voice2_decay=\"0.125\"/>");
    ASSERT_TRUE (processor->loadUserPreset (own, error)) << error;
    EXPECT_FLOAT_EQ (raw (*processor, "korvalda_voice2_decay"), 0.125f);
    EXPECT_FLOAT_EQ (raw (*processor, "korvalda_voice1_digitalplus_click"), 0.5f);
    EXPECT_FLOAT_EQ (raw (*processor, "korvalda_voice3_digitalplus_grit"), 0.5f);
    EXPECT_EQ (raw (*processor, "korvalda_voice2_mute"), 0.0f);
    EXPECT_FLOAT_EQ (raw (*processor, "voice2_env_decay"), 250.0f);
    EXPECT_FLOAT_EQ (raw (*processor, "korvalda_voice1_frequency"), 0.75f) << "kept";
    // A successful load sets the preset kind to user and takes the file's name attribute, "Own",
    // as the current name.
    EXPECT_EQ (currentPresetKind (*processor), juce::String ("user"));
    EXPECT_EQ (processor->getCurrentPresetName(), juce::String ("Own"));
}

TEST_F (SingleModuleState, ASavedPresetLoadsBackIntoAnotherInstance)
{
    // A seeded scramble puts every parameter at a non-default value before saving, so the
    // comparison covers the whole parameter set.
    scramble (*processor, 7);
    juce::String stored, error;
    ASSERT_TRUE (processor->saveUserPreset ("Round", stored, error)) << error;

    KorvaldaAudioProcessor other;
    // A second processor loads the same file from the shared folder; its raw values must match the
    // saved processor's within 1e-5.
    ASSERT_TRUE (other.loadUserPreset (KorvaldaAudioProcessor::getUserPresetFolder().getChildFile ("Round.korvaldapreset"), error))
        << error;
    const auto expected = rawValues (*processor);
    for (const auto& [id, value] : rawValues (other))
        EXPECT_NEAR (value, expected.at (id), 1.0e-5f) << id;
}
