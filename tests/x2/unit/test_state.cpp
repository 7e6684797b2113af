/*
 * Checks how KorvaldaAudioProcessor saves and restores its state block: the byte layout, round
 * trips that give the same bytes, refusal of damaged or oversized blocks, and how stored values,
 * missing values and editor properties are repaired. A shared fixture gives each test a fresh
 * processor, next to a ScratchHome whose log messages the tests read back. Small helpers build
 * blocks from raw text or XML and find parameter nodes by id. Most tests take XML saved by a
 * separate default instance, edit it, restore it, then compare raw parameter values, editor state
 * and log lines with expected ones. The last tests also cover mirroring, single-value setters and
 * the id and default helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "KorvaldaAudioProcessor.h"
#include "PresetSelection.h"
#include "ScratchHome.h"
#include "StateValues.h"
#include "StoredNonNumbers.h"
#include "ProcessorParameters.h"

namespace
{
using test_parameters::raw;
using test_parameters::rawValues;
using test_parameters::setRaw;
using test_parameters::Values;

// Builds a block in the binary layout that juce::AudioProcessor::copyXmlToBinary writes: a marker
// int, a length int, the UTF-8 text and a zero byte. lengthField replaces the real length so a
// header can claim a length that doesn't match the text, e.g. 0 or -3.
juce::MemoryBlock blockFromText (const juce::String& text, std::optional<int> lengthField = std::nullopt)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // MemoryOutputStream::writeInt writes little-endian, which is the order the header check below
    // reads with littleEndianInt.
    out.writeInt (lengthField.value_or ((int) text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blockFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    // Goes through the framework's own writer, so the block is a well-formed one whose only
    // oddities are the XML edits the test made.
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    // getXmlFromBinary returns nullptr when the block can't be parsed, so callers that dereference
    // the result rely on a block they know is good.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock saveState (KorvaldaAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (KorvaldaAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Looks only at the root's direct children and returns the first with a matching id attribute.
// Callers dereference the result, so the id must have a node, and nodes nested in other elements
// are not found.
juce::XmlElement* paramNode (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

// Every parameter must be a RangedAudioParameter whose raw value is finite and lies within its
// normalisable range, ends included. The ASSERTs end the helper at the first failure.
void expectAllInRange (KorvaldaAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const auto& range = ranged->getNormalisableRange();
        const float value = raw (processor, ranged->getParameterID());
        ASSERT_TRUE (std::isfinite (value)) << ranged->getParameterID();
        ASSERT_GE (value, range.start) << ranged->getParameterID();
        ASSERT_LE (value, range.end) << ranged->getParameterID();
    }
}

class StateTest : public ::testing::Test
{
protected:
    // Declared before processor, so it is built first and destroyed last, lasting the processor's
    // whole life.
    ScratchHome home;
    std::unique_ptr<KorvaldaAudioProcessor> processor = std::make_unique<KorvaldaAudioProcessor>();

    // Both flags are set by any restore attempt, even a refused one, so they are cleared first to
    // show that the next call set them again.
    void clearFlags()
    {
        processor->resetRequested = false;
        processor->settingsDirty = false;
    }

    // A block saved by a separate instance whose XML the test may edit.
    std::unique_ptr<juce::XmlElement> savedXml()
    {
        // A default instance, so the XML holds default values whatever the fixture's processor has
        // been set to.
        KorvaldaAudioProcessor source;
        return xmlOf (saveState (source));
    }
};
} // namespace

// ---------------------------------------------------------------------------

TEST_F (StateTest, SavedBlockHasTheHeaderRootAndEditorStateInOrder)
{
    const auto block = saveState (*processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // Four marker bytes, four length bytes and the zero byte are nine bytes, so a block with any
    // text must be larger than nine.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The length field counts only the XML text; the nine header and terminator bytes come on top.
    EXPECT_EQ ((size_t) length + 9, block.getSize());
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) length);
    // The text is written on one line, as the single space after the XML declaration in the
    // expected prefix shows.
    EXPECT_FALSE (text.containsChar ('\n'));
    // The root carries exactly the four editor properties, in this order, before its first child.
    // A fresh instance shows the first factory preset.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KorvaldaX2State editorSkin=\"dark\" "
                                  "currentPresetKind=\"factory\" currentPresetName=\"Classic Advanced View\" "
                                  "currentFactoryPresetIndex=\"0\">"))
        << text.substring (0, 200);

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    // One child element per parameter. Several tests below base their arithmetic on this count.
    EXPECT_EQ (xml->getNumChildElements(), 148);
}

TEST_F (StateTest, SavingTwiceAndSavingARestoredStateGiveTheSameBytes)
{
    // A fixed seed makes the random parameter values the same on every run.
    juce::Random random (1234);
    for (auto* p : processor->getParameters())
        p->setValueNotifyingHost (random.nextFloat());
    processor->setEditorSkinLight (true);
    processor->setCurrentUserPreset ("My Kit");

    const auto first = saveState (*processor);
    EXPECT_EQ (first, saveState (*processor));

    KorvaldaAudioProcessor fresh;
    restore (fresh, first);
    EXPECT_EQ (rawValues (fresh), rawValues (*processor));
    EXPECT_TRUE (fresh.isEditorSkinLight());
    EXPECT_EQ (currentPresetKind (fresh), "user");
    EXPECT_EQ (fresh.getCurrentPresetName(), "My Kit");
    // A user preset has no factory index, so -1 is stored.
    EXPECT_EQ (currentFactoryPresetIndex (fresh), -1);
    // Restoring and saving again must give the bytes of the first save, not just equal values.
    EXPECT_EQ (saveState (fresh), first);

    // Once more through the restored instance.
    KorvaldaAudioProcessor third;
    restore (third, saveState (fresh));
    EXPECT_EQ (saveState (third), first);
}

// Each block is one a restore must refuse as a whole. Parameter values and the current preset name
// stay as they were, the reset and dirty flags are still raised, and the log names the category of
// the refusal.
TEST_F (StateTest, UnusableBlocksAreSkippedWithTheirCategoryAndChangeNothing)
{
    const auto valid = saveState (*processor);

    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";
    for (int i = 0; i < 5000; ++i)
        deep << "</a>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        int size; // -1: the block's size
        const char* category;
    };

    // Changing the first byte keeps the length and the text intact, so only the marker is wrong.
    juce::MemoryBlock otherMarker = valid;
    static_cast<char*> (otherMarker.getData())[0] = 'X';
    const std::vector<Case> cases {
        { "size 0", valid, 0, "empty" },
        { "negative size", valid, -5, "empty" },
        { "eight bytes", valid, 8, "bad_xml" },
        { "other marker", otherMarker, -1, "bad_xml" },
        { "length 0", blockFromText ("<KorvaldaX2State/>", 0x0), -1, "bad_xml" },
        { "negative length", blockFromText ("<KorvaldaX2State/>", -3), -1, "bad_xml" },
        { "not xml", blockFromText ("this is not xml"), -1, "bad_xml" },
        { "truncated", valid, 200, "bad_xml" },
        { "deeply nested", blockFromText (deep), -1, "bad_xml" },
        { "entity declarations", blockFromText ("<!DOCTYPE KorvaldaX2State [<!ENTITY a \"&a;\">]><KorvaldaX2State x=\"&a;\"/>"), -1, "bad_xml" },
        { "single-module root", blockFromText ("<KorvaldaState/>"), -1, "wrong_tag" },
        { "preset root", blockFromText ("<KorvaldaX2Preset m1_voice1_frequency=\"0.1\"/>"), -1, "wrong_tag" },
    };

    // Something other than the defaults, so that a restore would show.
    setRaw (*processor, "m1_voice1_frequency", 0.25f);
    setRaw (*processor, "send_voices_to_main", 0.0f);
    setRaw (*processor, "m2_voice3_mute", 1.0f);
    processor->setCurrentUserPreset ("Kept");
    const auto before = rawValues (*processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clearFlags();
        const auto from = home.logMessages().size();
        // A size of -1 in the table means the block's full size. Other sizes are passed as they
        // stand, even when smaller than the block, e.g. 200 cuts the valid block short and 8
        // leaves only the header.
        const int size = c.size == -1 ? (int) c.block.getSize() : c.size;
        processor->setStateInformation (c.block.getData(), size);

        EXPECT_EQ (rawValues (*processor), before);
        EXPECT_EQ (processor->getCurrentPresetName(), "Kept");
        EXPECT_TRUE (processor->resetRequested.load());
        EXPECT_TRUE (processor->settingsDirty.load());

        const auto messages = home.logMessages();
        ASSERT_GE (messages.size(), from + 2);
        // The start line quotes the size that was passed in, not the block's real size, so -5 is
        // logged as bytes=-5.
        EXPECT_EQ (messages[from], "state restore start bytes=" + juce::String (size));
        EXPECT_EQ (messages[from + 1], juce::String ("state restore skipped category=") + c.category);
    }

    clearFlags();
    // A null pointer with a non-zero size counts as empty rather than reading any bytes.
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (home.logMessages()[home.logMessages().size() - 1], "state restore skipped category=empty");
    EXPECT_TRUE (processor->resetRequested.load());
}

TEST_F (StateTest, RestoreLogsStartAndEndAndRequestsAVoiceReset)
{
    const auto block = saveState (*processor);
    clearFlags();
    const auto from = home.logMessages().size();
    restore (*processor, block);

    const auto messages = home.logMessages();
    // A good restore writes exactly two log lines, start and end, with nothing between them.
    ASSERT_EQ (messages.size(), from + 2);
    EXPECT_EQ (messages[from], "state restore start bytes=" + juce::String ((int) block.getSize()));
    EXPECT_EQ (messages[from + 1], "state restore end");
    EXPECT_TRUE (processor->resetRequested.load());
    EXPECT_TRUE (processor->settingsDirty.load());
}

TEST_F (StateTest, RootNameIsComparedWithoutLetterCase)
{
    auto xml = savedXml();
    // Only the letter case of the root tag differs from the saved name.
    xml->setTagName ("korvaldax2state");
    // A changed value shows that the lower-case root was restored and not skipped.
    paramNode (*xml, "m1_voice1_tone")->setAttribute ("value", 0.125);
    restore (*processor, blockFromXml (*xml));
    EXPECT_FLOAT_EQ (raw (*processor, "m1_voice1_tone"), 0.125f);

    // The next save writes the plug-in's own root name again.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    auto resaved = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (resaved, nullptr);
    EXPECT_EQ (resaved->getTagName(), "KorvaldaX2State");
}

// Each stored text is put into one parameter node of a default block. As the expectations show,
// values are clamped to the range and snapped to the parameter's step, e.g. 0.333 becomes 0.33 and
// 3.6 becomes 4. Text that gives no finite number gives the parameter's default. So 1e300 is still
// a finite number and clamps to the range end 40, while 1e400 is infinite and gives the default 1.
TEST_F (StateTest, StoredValuesAreForcedIntoEachParametersRange)
{
    struct Case
    {
        const char* id;
        const char* stored;
        float expected;
    };
    const std::vector<Case> cases {
        { "m1_voice1_volume", "5", 2.0f },
        { "m1_voice2_volume", "0.333", 0.33f },
        { "m1_voice3_volume", "-1", 0.0f },
        { "m1_voice1_algorithm", "3.6", 4.0f },
        { "m2_voice1_algorithm", "99", 15.0f },
        { "m1_voice1_frequency", "nan", 0.5f },
        { "m1_voice3_frequency", "NaN", 1.0f },
        { "m1_voice2_tone", "not a number", 0.0f },
        { "m1_voice1_lfo_depth", "-7", -1.0f },
        { "m1_voice1_lfo_depth", "0.0004", 0.0f },
        { "m2_voice1_lfo_rate", "1e300", 40.0f },
        { "m2_voice2_lfo_rate", "0", 0.01f },
        { "voice5_env_decay", "0", 1.0f },
        { "voice5_env_attack", "0.123", 0.1f },
        { "m1_voice1_mute", "0.7", 1.0f },
        { "m1_voice2_lfo_division", "-2", 0.0f },
        { "korvaldax2_global_output_gain", "1e-30", 0.0f },
        // Not a number, either way: the parameter's default, never a range end.
        { "m1_voice1_frequency", "inf", 0.5f },
        { "m1_voice2_frequency", "-inf", 0.5f },
        { "m1_voice3_tone", "-Infinity", 1.0f },
        { "m1_voice1_volume", "Infinity", 1.0f },
        { "m2_voice2_volume", "-INF", 1.0f },
        { "m1_voice1_algorithm", "inf", 1.0f },
        { "m2_voice3_algorithm", "-inf", 8.0f },
        { "m2_voice1_lfo_rate", "+inf", 1.0f },
        { "m1_voice1_lfo_depth", "-inf", 0.0f },
        { "m1_voice2_lfo_division", "-1e9999999999", 2.0f },
        { "voice5_env_decay", "inf", 250.0f },
        { "voice2_env_depth", "inf", 0.0f },
        { "korvaldax2_global_output_gain", "1e400", 1.0f },
        { "m1_voice1_mute", "inf", 0.0f },
        { "m2_voice3_lfo_enable", "inf", 0.0f },
        { "korvaldax2_global_velocity_sensitivity_enabled", "inf", 0.0f },
        { "send_voices_to_main", "-inf", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + juce::String (" = ") + c.stored);
        auto xml = savedXml();
        paramNode (*xml, c.id)->setAttribute ("value", c.stored);
        restore (*processor, blockFromXml (*xml));
        // The round trip through 0..1 may leave the last float bit off the step.
        EXPECT_NEAR (raw (*processor, c.id), c.expected, 1e-6f * std::max (1.0f, std::abs (c.expected)));
    }
    // Checked once at the end, after the last case has been restored.
    expectAllInRange (*processor);
}

TEST_F (StateTest, MissingValuesGetTheirFixedDefaultsOrKeepTheCurrentValue)
{
    // Values a restore would have to change to reach the defaults.
    const std::vector<std::pair<const char*, float>> before {
        { "send_voices_to_main", 0.0f },
        { "korvaldax2_global_velocity_sensitivity_enabled", 1.0f },
        { "m1_voice2_mute", 1.0f },
        { "m2_voice3_lfo_sync", 1.0f },
        { "m1_voice1_lfo_enable", 1.0f },
        { "m1_voice2_lfo_rate", 5.0f },
        { "m2_voice1_lfo_division", 5.0f },
        { "voice5_env_decay", 100.0f },
        { "voice2_mod_type", 1.0f },
        { "m1_voice1_frequency", 0.2f },
        { "m2_voice2_volume", 1.5f },
    };
    // The first nine ids get a fixed value when their node is missing. The last two have none and
    // keep what the instance held before the restore.
    const std::vector<std::pair<const char*, float>> expected {
        { "send_voices_to_main", 1.0f },
        { "korvaldax2_global_velocity_sensitivity_enabled", 0.0f },
        { "m1_voice2_mute", 0.0f },
        { "m2_voice3_lfo_sync", 0.0f },
        { "m1_voice1_lfo_enable", 0.0f },
        { "m1_voice2_lfo_rate", 1.0f },
        { "m2_voice1_lfo_division", 2.0f },
        { "voice5_env_decay", 250.0f },
        { "voice2_mod_type", 0.0f },
        { "m1_voice1_frequency", 0.2f }, // no fixed default: keeps its value
        { "m2_voice2_volume", 1.5f },
    };

    for (const auto& [id, value] : before)
        setRaw (*processor, id, value);

    auto xml = savedXml();
    // Each node is removed from a default block, so the restore finds no value for these ids.
    for (const auto& [id, value] : before)
        xml->removeChildElement (paramNode (*xml, id), true);

    restore (*processor, blockFromXml (*xml));

    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (raw (*processor, id), value) << id;
}

TEST_F (StateTest, SwitchesAndValuesAreFoundAsRootPropertiesToo)
{
    auto xml = savedXml();
    // With the node gone, the root attribute of the same id is the only place the value can be
    // found.
    xml->removeChildElement (paramNode (*xml, "m1_voice1_mute"), true);
    xml->setAttribute ("m1_voice1_mute", "1");
    restore (*processor, blockFromXml (*xml));
    EXPECT_FLOAT_EQ (raw (*processor, "m1_voice1_mute"), 1.0f);
}

// Each case clears the four editor properties, sets its own, restores, then checks the resulting
// skin, kind, index and name. Going by the expectations, the skin is light only for "light",
// "true" or "1" in any letter case with no padding, so "yes" and "true " are dark. A user preset
// keeps its trimmed name and index -1, and a blank name falls back to factory preset 0. For a
// factory preset a valid index decides the name, e.g. 3 overrides "Other". An invalid index is
// replaced by a case-sensitive match of the name, else 0.
TEST_F (StateTest, EditorStateIsRepairedOnRestore)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> properties;
        bool light;
        const char* kind;
        int index;
        const char* name;
    };
    // clang-format off
    const std::vector<Case> cases {
        { { { "editorSkin", "LIGHT" } }, true, "factory", 0, "Classic Advanced View" },
        { { { "editorSkin", "True" } }, true, "factory", 0, "Classic Advanced View" },
        { { { "editorSkin", "1" } }, true, "factory", 0, "Classic Advanced View" },
        { { { "editorSkin", "yes" } }, false, "factory", 0, "Classic Advanced View" },
        { { { "editorSkin", "true " } }, false, "factory", 0, "Classic Advanced View" },
        { {}, false, "factory", 0, "Classic Advanced View" },
        { { { "currentPresetKind", "user" }, { "currentPresetName", "My Kit" }, { "currentFactoryPresetIndex", "4" } },
          false, "user", -1, "My Kit" },
        { { { "currentPresetKind", "user" }, { "currentPresetName", "  Padded  " } }, false, "user", -1, "Padded" },
        { { { "currentPresetKind", "user" }, { "currentPresetName", "   " }, { "currentFactoryPresetIndex", "5" } },
          false, "factory", 0, "Classic Advanced View" },
        { { { "currentPresetKind", "factory" }, { "currentFactoryPresetIndex", "99" }, { "currentPresetName", "Toms" } },
          false, "factory", 7, "Toms" },
        { { { "currentPresetKind", "factory" }, { "currentFactoryPresetIndex", "99" }, { "currentPresetName", "toms" } },
          false, "factory", 0, "Classic Advanced View" },
        { { { "currentPresetKind", "Factory" }, { "currentFactoryPresetIndex", "3" }, { "currentPresetName", "Other" } },
          false, "factory", 3, "Digital Expert Kit" },
        { { { "currentPresetKind", "nonsense" }, { "currentFactoryPresetIndex", "12" } }, false, "factory", 12, "Vex2" },
        { { { "currentFactoryPresetIndex", "5" } }, false, "factory", 5, "Digital+" },
        { { { "currentFactoryPresetIndex", "4294967302" }, { "currentPresetName", "Toms" } }, false, "factory", 7, "Toms" },
        { { { "currentFactoryPresetIndex", " 2x" } }, false, "factory", 2, "Digital Kit" },
        { { { "currentFactoryPresetIndex", "-1" }, { "currentPresetName", "Hotline" } }, false, "factory", 11, "Hotline" },
    };
    // clang-format on

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE ((int) i);
        const auto& c = cases[i];
        auto xml = savedXml();
        // All four are removed first so that only the case's own properties are present.
        for (auto* name : { "editorSkin", "currentPresetKind", "currentPresetName", "currentFactoryPresetIndex" })
            xml->removeAttribute (name);
        for (const auto& [name, value] : c.properties)
            xml->setAttribute (name, value);

        // The skin is set to the opposite of the expected result, so a restore that left it alone
        // fails the check.
        processor->setEditorSkinLight (! c.light);
        restore (*processor, blockFromXml (*xml));
        EXPECT_EQ (processor->isEditorSkinLight(), c.light);
        EXPECT_EQ (currentPresetKind (*processor), c.kind);
        EXPECT_EQ (currentFactoryPresetIndex (*processor), c.index);
        EXPECT_EQ (processor->getCurrentPresetName(), c.name);
    }
}

TEST_F (StateTest, CurrentPresetSettersRepairTheirInput)
{
    // A blank user name becomes "User Preset" and the kind still turns to user.
    processor->setCurrentUserPreset ("  ");
    EXPECT_EQ (currentPresetKind (*processor), "user");
    EXPECT_EQ (processor->getCurrentPresetName(), "User Preset");
    EXPECT_EQ (currentFactoryPresetIndex (*processor), -1);

    // Index 13 is out of range and falls back to factory preset 0 and its name, while 12 was
    // accepted on restore above.
    processor->setCurrentFactoryPreset (13);
    EXPECT_EQ (currentPresetKind (*processor), "factory");
    EXPECT_EQ (currentFactoryPresetIndex (*processor), 0);
    EXPECT_EQ (processor->getCurrentPresetName(), "Classic Advanced View");

    processor->setCurrentFactoryPreset (9);
    EXPECT_EQ (processor->getCurrentPresetName(), "Cortex");
}

namespace
{
// Listens to every parameter of one processor and records each value change and gesture begin or
// end as a string such as "begin m1_voice2_tone". It holds a reference to the processor and
// removes itself from every parameter in its destructor, so it must not outlive the processor.
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    std::vector<juce::String> events;
    juce::AudioProcessor& processor;

    explicit GestureRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~GestureRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    juce::String idOf (int index) const
    {
        // Listener callbacks give only an index into getParameters(), so the id is looked up from
        // it.
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID();
    }
    void parameterValueChanged (int index, float) override { events.push_back ("value " + idOf (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ((starting ? "begin " : "end ") + idOf (index));
    }
};
} // namespace

// Each call must wrap its change in a begin and end gesture. While mirroring is on, a module 1
// parameter is followed by the same gesture on its module 2 partner, e.g. m1_voice2_tone then
// m2_voice2_tone, and voice3_env_depth then voice6_env_depth. Global and module 2 ids are not
// mirrored, and an unknown id records nothing.
TEST_F (StateTest, SetParameterValueMirrorsModuleOneOnlyWhileMirroringIsOn)
{
    struct Case
    {
        const char* id;
        bool mirror;
        std::vector<juce::String> events;
    };
    // clang-format off
    const std::vector<Case> cases {
        { "m1_voice2_tone", true,
          { "begin m1_voice2_tone", "value m1_voice2_tone", "end m1_voice2_tone",
            "begin m2_voice2_tone", "value m2_voice2_tone", "end m2_voice2_tone" } },
        { "voice3_env_depth", true,
          { "begin voice3_env_depth", "value voice3_env_depth", "end voice3_env_depth",
            "begin voice6_env_depth", "value voice6_env_depth", "end voice6_env_depth" } },
        { "korvaldax2_global_output_gain", true,
          { "begin korvaldax2_global_output_gain", "value korvaldax2_global_output_gain", "end korvaldax2_global_output_gain" } },
        { "m2_voice1_tone", true, { "begin m2_voice1_tone", "value m2_voice1_tone", "end m2_voice1_tone" } },
        { "m1_voice2_tone", false, { "begin m1_voice2_tone", "value m1_voice2_tone", "end m1_voice2_tone" } },
        { "no_such_parameter", true, {} },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        processor->mirrorModule1ToModule2 = c.mirror;
        // Made after the mirror flag is set, so each case records only the events of its own call.
        GestureRecorder recorder (*processor);
        processor->setParameterValue (c.id, 0.25f);
        EXPECT_EQ (recorder.events, c.events);
    }
    processor->mirrorModule1ToModule2 = false;
    // The value comes from the first case, where the module 1 change was copied to module 2.
    EXPECT_FLOAT_EQ (raw (*processor, "m2_voice2_tone"), 0.25f);
}

// The value is a raw, unnormalised one. Going by the cases, it is clamped to the range, e.g. 9
// becomes 2 and -3 becomes 0.01, snapped to the step, e.g. 0.260606 becomes 0.261, and a NaN or
// infinity becomes the parameter's default, e.g. 250 for an envelope decay.
TEST_F (StateTest, SetSingleParameterValueSnapsClampsAndReplacesNonFiniteValues)
{
    struct Case
    {
        const char* id;
        float value;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases {
        { "m1_voice1_volume", 0.333f, 0.33f },
        { "m1_voice1_volume", 9.0f, 2.0f },
        { "m1_voice3_decay", nan, 1.0f },
        { "voice1_env_decay", inf, 250.0f },
        { "m1_voice1_algorithm", 3.6f, 4.0f },
        { "m2_voice1_lfo_depth", 0.260606f, 0.261f },
        { "m2_voice1_lfo_rate", -3.0f, 0.01f },
    };
    for (const auto& c : cases)
    {
        processor->setSingleParameterValue (c.id, c.value);
        EXPECT_NEAR (raw (*processor, c.id), c.expected, 1e-6f) << c.id << " " << c.value;
    }
}

TEST_F (StateTest, FindStateValueSearchesPropertiesThenIdValueNodesDepthFirst)
{
    // The tree has the id x twice, under A at depth two and as a direct child of the root after A,
    // with different values.
    juce::ValueTree root ("R");
    juce::ValueTree a ("A");
    juce::ValueTree deep ("PARAM");
    deep.setProperty ("id", "x", nullptr);
    deep.setProperty ("value", "0.75", nullptr);
    a.appendChild (deep, nullptr);
    juce::ValueTree b ("PARAM");
    b.setProperty ("id", "x", nullptr);
    b.setProperty ("value", 0.25, nullptr);
    root.appendChild (a, nullptr);
    root.appendChild (b, nullptr);

    float value = 0.0f;
    // Depth first reaches the nested node under A before the later direct child, so 0.75 is found,
    // parsed from a string value.
    EXPECT_TRUE (KorvaldaAudioProcessor::findStateValue (root, "x", value));
    EXPECT_FLOAT_EQ (value, 0.75f);

    // A root property with the id wins over any child node.
    root.setProperty ("x", 3, nullptr);
    EXPECT_TRUE (KorvaldaAudioProcessor::findStateValue (root, "x", value));
    EXPECT_FLOAT_EQ (value, 3.0f);

    // The id match is case-sensitive.
    EXPECT_FALSE (KorvaldaAudioProcessor::findStateValue (root, "X", value));
    juce::ValueTree noValue ("PARAM");
    noValue.setProperty ("id", "y", nullptr);
    root.appendChild (noValue, nullptr);
    // A node with the id but no value property does not count as found.
    EXPECT_FALSE (KorvaldaAudioProcessor::findStateValue (root, "y", value));
}

TEST_F (StateTest, IdPredicatesAndModulationDefaults)
{
    // Matching is case-sensitive, so "Mute" is not a mute id.
    EXPECT_TRUE (isMuteParameterId ("m2_voice3_mute"));
    EXPECT_FALSE (isMuteParameterId ("m2_voice3_Mute"));
    EXPECT_FALSE (isMuteParameterId (""));
    EXPECT_TRUE (isDigitalPlusParameterId ("m1_voice2_digitalplus_resonance"));
    EXPECT_FALSE (isDigitalPlusParameterId ("m1_voice2_analog_snap"));
    EXPECT_TRUE (isLfoParameterId ("m2_voice2_lfo_reset"));
    EXPECT_FALSE (isLfoParameterId ("voice2_mod_type"));
    EXPECT_TRUE (isEnvelopeParameterId ("voice6_mod_type"));
    EXPECT_TRUE (isEnvelopeParameterId ("voice4_env_destination"));
    EXPECT_FALSE (isEnvelopeParameterId ("voice7_env_decay"));
    EXPECT_TRUE (idEquals ("a", "a"));
    // Two empty ids are not equal.
    EXPECT_FALSE (idEquals ("", ""));

    // Module and voice indices are zero-based: module 1, voice 2 gives the ids of m2_voice3. Each
    // voice's LFO list has at least eight ids, with lfo_reset at index 7.
    EXPECT_EQ (lfoIdsOfVoice (moduleModulationIds (1), 2)[0], "m2_voice3_lfo_enable");
    EXPECT_EQ (lfoIdsOfVoice (moduleModulationIds (0), 7)[7], "m1_voice1_lfo_reset");
    // Module index 1, voice index 1 gives envelope voice 5, so module 2's envelopes are voices 4
    // to 6, matching the mirroring above.
    EXPECT_EQ (envelopeIdsOfVoice (moduleModulationIds (1), 1).joinIntoString (","),
               "voice5_mod_type,voice5_env_attack,voice5_env_decay,voice5_env_depth,voice5_env_destination");

    // clang-format off
    const std::vector<std::pair<const char*, float>> lfo { { "m1_voice1_lfo_rate", 1 }, { "m1_voice1_lfo_shape", 0 },
        { "m2_voice3_lfo_division", 2 }, { "m1_voice2_lfo_destination", 1 }, { "m1_voice2_lfo_depth", 0 },
        { "m1_voice2_lfo_enable", 0 }, { "anything", 0 } };
    // clang-format on
    for (const auto& [id, value] : lfo)
        EXPECT_EQ (defaultLfoValue (id), value) << id;

    // clang-format off
    const std::vector<std::pair<const char*, float>> envelope { { "voice1_env_attack", 0 }, { "voice1_env_decay", 250 },
        { "voice1_env_depth", 0 }, { "voice6_env_destination", 1 }, { "voice6_mod_type", 0 }, { "other", 0 } };
    // clang-format on
    for (const auto& [id, value] : envelope)
        EXPECT_EQ (defaultEnvelopeValue (id), value) << id;
}

// Runs 4000 restores of damaged blocks. After every restore, accepted or not, the processor must
// keep working. Every 50th round also checks all ranges and that a single non-number value
// restores only that parameter's default.
TEST_F (StateTest, FuzzedBlocksNeverCrashAndLeaveEveryParameterInRange)
{
    juce::Random random (20240611);
    const auto valid = saveState (*processor);
    const auto defaults = rawValues (*processor);
    // The text between the 8 header bytes and the zero byte, which is why 9 bytes are taken from
    // the size.
    const auto validText = juce::String::fromUTF8 (static_cast<const char*> (valid.getData()) + 8, (int) valid.getSize() - 9);

    // clang-format off
    const std::vector<juce::String> fragments {
        "<", ">", "/>", "</PARAM>", "<PARAM id=\"m1_voice1_volume\" value=\"1e38\"/>", "value=\"nan\"", "value=\"-inf\"",
        "&#0;", "&#x110000;", "&amp;", "&unknown;", "<![CDATA[", "<!--", "<?", "\"", "'", "=", "\xc3", "\xff\xfe",
        "editorSkin=\"light\"", "currentFactoryPresetIndex=\"2147483648\"", "currentPresetKind=\"user\"",
        "<KorvaldaX2State>", "<korvaldax2state ", "id=\"send_voices_to_main\"", "value=\"99999999999999999999\"",
    };
    // clang-format on

    auto mutate = [&] (juce::String text) {
        // Applies one to six random edits: cutting the tail, inserting a fragment, deleting up to
        // 63 characters, replacing one character with printable ASCII (32 to 126), or rewriting
        // every value=" prefix with a number in exponent form.
        const int steps = 1 + random.nextInt (6);
        for (int s = 0; s < steps; ++s)
        {
            const int length = text.length();
            const int at = length > 0 ? random.nextInt (length) : 0;
            switch (random.nextInt (5))
            {
                case 0: text = text.substring (0, at); break;
                case 1: text = text.substring (0, at) + fragments[(size_t) random.nextInt ((int) fragments.size())] + text.substring (at); break;
                case 2: text = text.substring (0, at) + text.substring (at + random.nextInt (64)); break;
                case 3: text = text.replaceSection (at, 1, juce::String::charToString ((juce::juce_wchar) (32 + random.nextInt (95)))); break;
                default: text = text.replace ("value=\"", "value=\"" + juce::String (random.nextInt (2000) - 1000) + "e" + juce::String (random.nextInt (80))); break;
            }
        }
        return text;
    };

    for (int i = 0; i < 4000; ++i)
    {
        juce::MemoryBlock block;
        // The three kinds take turns: mutated text in a well-formed header, random bytes
        // overwritten in the valid block, and random bytes with, half the time, a real marker and
        // a small length that may be negative.
        switch (i % 3)
        {
            case 0:
                block = blockFromText (mutate (validText));
                break;
            case 1:
            {
                block = valid;
                auto* bytes = static_cast<unsigned char*> (block.getData());
                for (int flips = 1 + random.nextInt (8); --flips >= 0;)
                    bytes[random.nextInt ((int) block.getSize())] = (unsigned char) random.nextInt (256);
                break;
            }
            default:
            {
                block.setSize ((size_t) random.nextInt (300));
                random.fillBitsRandomly (block.getData(), block.getSize());
                if (block.getSize() >= 8 && random.nextBool())
                {
                    static_cast<juce::uint32*> (block.getData())[0] = 0x21324356;
                    static_cast<juce::int32*> (block.getData())[1] = random.nextInt (1000) - 10;
                }
                break;
            }
        }

        // About one call in ten passes a size from 0 up to the block's size, so the header or text
        // may be cut short.
        processor->setStateInformation (block.getData(), (int) (random.nextInt (10) == 0 ? random.nextInt ((int) block.getSize() + 1)
                                                                                         : (int) block.getSize()));
        if (i % 50 == 0)
        {
            expectAllInRange (*processor);

            // Whatever the rest of the state holds, a value that is not a
            // number restores its parameter's default and changes nothing else.
            const auto before = rawValues (*processor);
            juce::StringArray parameters;
            for (const auto& [id, value] : defaults)
                parameters.add (id);
            // The current state, not the default one, so the non-number restore is checked against
            // whatever the fuzzed blocks left.
            const auto tree = processor->getParameterTree().copyState();
            const auto ids = stored_non_numbers::replaceableIds (tree, parameters);
            ASSERT_FALSE (ids.isEmpty());
            const auto id = ids[random.nextInt (ids.size())];
            const char* text = stored_non_numbers::texts[random.nextInt (stored_non_numbers::count)];
            restore (*processor, stored_non_numbers::blockWithStoredText (tree, id, text));
            auto expected = before;
            // Only the chosen parameter may change, and only to its default.
            expected[id] = defaults.at (id);
            EXPECT_EQ (rawValues (*processor), expected) << id << " = " << text;
        }
    }
    expectAllInRange (*processor);

    // Still fully usable afterwards.
    KorvaldaAudioProcessor fresh;
    // A default block must still restore fully after all the damaged ones.
    restore (*processor, saveState (fresh));
    EXPECT_EQ (rawValues (*processor), rawValues (fresh));
}

TEST_F (StateTest, BlocksAtTheSizeLimitsAreStillRestored)
{
    // Our own block plus as many extra elements and attributes as the limits allow.
    auto xml = savedXml();
    // The root's four editor attributes plus an id and a value on each parameter node.
    int attributes = 4 + 2 * xml->getNumChildElements();
    juce::XmlElement* parent = xml.get();
    // Nesting starts at depth 2 under the root, so the deepest nest sits at depth maximumDepth - 1
    // and its extra children at maximumDepth.
    for (int depth = 2; depth < untrusted_xml::maximumDepth; ++depth)
        parent = parent->createNewChildElement ("nest");
    // e starts past the root, the parameter nodes and the nests, so counting the root the tree
    // ends with maximumElements - 1 elements. Each extra gets up to three attributes until the
    // attribute total reaches maximumAttributes.
    for (int e = xml->getNumChildElements() + untrusted_xml::maximumDepth; e < untrusted_xml::maximumElements; ++e)
    {
        auto* child = parent->createNewChildElement ("extra");
        for (int a = 0; a < 3 && attributes < untrusted_xml::maximumAttributes; ++a, ++attributes)
            child->setAttribute ("attribute_" + juce::String (e) + "_" + juce::String (a), "0.5");
    }
    // A changed value shows that the large block was applied and not only logged as ended.
    paramNode (*xml, "m1_voice1_decay")->setAttribute ("value", 0.0625);

    restore (*processor, blockFromXml (*xml));
    EXPECT_EQ (home.logMessages()[home.logMessages().size() - 1], "state restore end");
    EXPECT_FLOAT_EQ (raw (*processor, "m1_voice1_decay"), 0.0625f);
}

// A parameter node without a value gives the parameter its default, and the
// next save writes the same bytes whatever the instance did before (saved or
// not, values changed or not).
TEST_F (StateTest, ANodeWithoutAValueRestoresTheDefaultAndSavesTheSameBytesAfterAnyHistory)
{
    auto xml = savedXml();
    // Both nodes keep their id and lose only their value.
    for (auto* id : { "m1_voice2_lfo_shape", "m1_voice1_tone" })
        paramNode (*xml, id)->removeAttribute ("value");
    xml->setAttribute ("m1_voice2_lfo_shape", "0"); // found elsewhere: no default is set for it
    const auto block = blockFromXml (*xml);

    setRaw (*processor, "m1_voice1_tone", 0.2f);
    // The save itself is the point: a restore after it must give the same result as one into a
    // fresh instance.
    saveState (*processor); // the framework now counts every value as saved
    restore (*processor, block);
    // No value was found anywhere for this parameter, so it gets its default 0.5, replacing the
    // 0.2 set above.
    EXPECT_FLOAT_EQ (raw (*processor, "m1_voice1_tone"), 0.5f);

    KorvaldaAudioProcessor fresh;
    restore (fresh, block);

    const auto saved = saveState (*processor);
    EXPECT_EQ (saved, saveState (fresh));
    // The root attribute was used, so the next save still has a node with a value for this
    // parameter.
    EXPECT_NE (paramNode (*xmlOf (saved), "m1_voice2_lfo_shape"), nullptr);
    EXPECT_TRUE (paramNode (*xmlOf (saved), "m1_voice2_lfo_shape")->hasAttribute ("value"));

    KorvaldaAudioProcessor again;
    restore (again, saved);
    // A third round through a new instance checks that the repaired block is stable.
    EXPECT_EQ (saveState (again), saved);
}

// Several nodes for one parameter: the framework takes the value from the
// last, switches and missing values are looked up depth first. Whatever the
// mix, the state the plug-in saves restores to the same values and bytes.
TEST_F (StateTest, DuplicatedParameterNodesRestoreAndSaveConsistently)
{
    struct Case
    {
        const char* name;
        const char* id;
        std::vector<const char*> nodes; // the value of each node; nullptr: a node without a value
        bool nestedFirst;               // the first node sits inside another element
    };
    const std::vector<Case> cases {
        { "switch: first without a value", "m1_voice3_lfo_enable", { nullptr, "1" }, false },
        { "switch: last without a value", "m1_voice3_lfo_enable", { "1", nullptr }, false },
        { "switch: values that disagree", "m1_voice3_lfo_enable", { "0", "1" }, false },
        { "switch: nested node first", "m1_voice3_lfo_enable", { "1", "0" }, true },
        { "value: values that disagree", "m1_voice1_decay", { "0.25", "0.75" }, false },
        { "value: last without a value", "m1_voice1_decay", { "0.25", nullptr }, false },
        { "modulation: first without a value", "m2_voice1_lfo_rate", { nullptr, "7" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto xml = savedXml();
        // The one node from the default block is replaced by the case's nodes.
        xml->removeChildElement (paramNode (*xml, c.id), true);
        for (size_t i = 0; i < c.nodes.size(); ++i)
        {
            // Only the first node can be nested, inside a Group element under the root.
            auto* parent = (i == 0 && c.nestedFirst) ? xml->createNewChildElement ("Group") : xml.get();
            auto* node = parent->createNewChildElement ("PARAM");
            node->setAttribute ("id", c.id);
            if (c.nodes[i] != nullptr)
                node->setAttribute ("value", c.nodes[i]);
        }

        KorvaldaAudioProcessor first;
        saveState (first); // a saved instance and a fresh one must not differ
        restore (first, blockFromXml (*xml));
        // Whatever value the mix of nodes gave, this save must round-trip to the same values and
        // bytes.
        const auto saved = saveState (first);

        KorvaldaAudioProcessor second;
        restore (second, saved);
        EXPECT_EQ (rawValues (second), rawValues (first));
        EXPECT_EQ (saveState (second), saved);
    }
}

// A state is only accepted when what the plug-in will save after restoring
// it can be read back: restoring adds nodes for missing parameters and the
// editor state, and the writer turns some characters into longer references.
TEST_F (StateTest, StatesWhoseNextSaveCouldNotBeReadBackAreRefused)
{
    // The count is checked below, since the element case depends on it.
    const auto own = savedXml();
    const int ownChildren = own->getNumChildElements();

    // The root without its editor state and with foreign attributes up to n.
    auto wideRoot = [&] (int attributes) {
        // After restore the four editor properties are written back to the root, so n foreign
        // attributes save as n + 4. That fits for the per-element bound minus 4 and goes one over
        // for minus 3.
        auto xml = savedXml();
        for (auto* name : { "editorSkin", "currentPresetKind", "currentPresetName", "currentFactoryPresetIndex" })
            xml->removeAttribute (name);
        for (int i = 0; i < attributes; ++i)
            xml->setAttribute ("foreign" + juce::String (i), "1");
        return blockFromXml (*xml);
    };

    // Foreign elements up to the element bound, with some parameters' nodes gone.
    auto manyElements = [&] (int missingParameters) {
        // Counting the root, the tree has maximumElements elements. Saving after restore adds back
        // the removed parameters' nodes, so removing none fits and removing two would save more
        // elements than the bound.
        auto xml = savedXml();
        for (int i = 0; i < missingParameters; ++i)
            xml->removeChildElement (xml->getChildElement (0), true);
        while (xml->getNumChildElements() < untrusted_xml::maximumElements - 1)
            xml->createNewChildElement ("foreign");
        return blockFromXml (*xml);
    };

    // A single-quoted value of double quotes: each one is written back as &quot;.
    auto quotes = [&] (size_t count) {
        // Splices a single-quoted attribute holding count double quotes into the saved text ahead
        // of the first PARAM. Each quote saves as &quot;, six characters, so 600000 quotes save as
        // 3.6 million characters and 700000 as 4.2 million, on either side of the text bound.
        auto text = xmlOf (saveState (*processor))->toString (juce::XmlElement::TextFormat().singleLine());
        const auto at = text.indexOf ("<PARAM");
        return blockFromText (text.substring (0, at - 1) + " q='" + juce::String::repeatedString ("\"", (int) count) + "'>"
                              + text.substring (at));
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        bool accepted;
    };
    const std::vector<Case> cases {
        { "root attributes leaving room for the editor state", wideRoot (untrusted_xml::maximumAttributesPerElement - 4), true },
        { "root attributes leaving no room for the editor state", wideRoot (untrusted_xml::maximumAttributesPerElement - 3), false },
        { "elements leaving room for the missing parameters", manyElements (0), true },
        { "elements leaving no room for the missing parameters", manyElements (2), false },
        { "quotes that save within the text bound", quotes (600000), true },
        { "quotes that would save beyond the text bound", quotes (700000), false },
    };
    // The element and attribute cases were sized for this many parameter nodes.
    ASSERT_EQ (ownChildren, 148);

    // A non-default value, so a refused block can be seen to have changed nothing.
    setRaw (*processor, "m1_voice1_frequency", 0.25f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = rawValues (*processor);
        restore (*processor, c.block);

        if (! c.accepted)
        {
            EXPECT_EQ (home.logMessages()[home.logMessages().size() - 1], "state restore skipped category=bad_xml");
            EXPECT_EQ (rawValues (*processor), before);
            continue;
        }

        EXPECT_EQ (home.logMessages()[home.logMessages().size() - 1], "state restore end");
        // An accepted block's next save must itself restore without refusal and to the same values
        // and bytes.
        const auto saved = saveState (*processor);
        KorvaldaAudioProcessor fresh;
        restore (fresh, saved);
        EXPECT_EQ (home.logMessages()[home.logMessages().size() - 1], "state restore end");
        EXPECT_EQ (rawValues (fresh), rawValues (*processor));
        EXPECT_EQ (saveState (fresh), saved);
    }
}

// When a value was found, 0.5 or more turns the switch on and anything lower turns it off, e.g. 7
// is on and -3 is off. When none was found, the default decides and the value is ignored.
TEST_F (StateTest, BoolParameterFromStateFollowsTheFoundValueElseTheDefault)
{
    struct Case
    {
        bool found;
        float value;
        bool defaultOn;
        float before;
        float expected;
    };
    const std::vector<Case> cases {
        { true, 0.5f, false, 0.0f, 1.0f },
        { true, 0.49f, true, 1.0f, 0.0f },
        { true, 7.0f, false, 0.0f, 1.0f },
        { true, -3.0f, true, 1.0f, 0.0f },
        { false, 1.0f, false, 1.0f, 0.0f },
        { false, 0.0f, true, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.found) + " " + juce::String (c.value) + " " + juce::String ((int) c.defaultOn));
        // The starting value is set opposite to the expected one, so each case must change the
        // switch.
        setRaw (*processor, "m1_voice2_mute", c.before);
        processor->setBoolParameterFromState ("m1_voice2_mute", c.found, c.value, c.defaultOn);
        EXPECT_EQ (raw (*processor, "m1_voice2_mute"), c.expected);
        EXPECT_EQ (raw (*processor, "m2_voice2_mute"), 0.0f); // mirroring is off outside factory loads
    }
}
