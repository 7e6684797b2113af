/*
 * Tests KorvaldaDrumPanel against a real KorvaldaAudioProcessor. It covers the IDs each panel
 * index maps to, the algorithm combo's item order, knob configuration and layout, and the dense
 * value readout. It also covers the modulation view, binding in both directions, and panels built
 * with missing or invalid IDs. Helpers build a panel from makeDrumPanelIds, change parameters the
 * way a host does, and read raw values back from the processor. The fixture resets the diagnostics
 * log's once-flags before the processor is built, so each test starts alike. The last test writes
 * PNG sheets of both skins for people to look at.
 */
#include <gtest/gtest.h>

#include "EditorTestAccess.h"
#include "DiagnosticsLog.h"
#include "DrumPanelIds.h"
#include "DrumPanelLayout.h"
#include "EditionWindows.h"
#include "EditorEditionSettings.h"
#include "EmbeddedAssets.h"
#include "KorvaldaAudioProcessor.h"
#include "KorvaldaDrumPanel.h"
#include "KorvaldaLookAndFeel.h"
#include "MessageQueue.h"
#include "ScratchHome.h"

namespace
{
// Throws rather than returning null, so a wrong ID fails the test with the ID named instead of
// dereferencing null.
juce::RangedAudioParameter& parameter (KorvaldaAudioProcessor& processor, const juce::String& id)
{
    auto* p = processor.getParameterTree().getParameter (id);
    if (p == nullptr)
        throw std::runtime_error (("missing parameter " + id).toStdString());
    return *p;
}

// Converts a raw value to the parameter's 0..1 range and sets it with host notification, which is
// the path an automation change takes; the panel's controls are expected to follow.
void setFromHost (KorvaldaAudioProcessor& processor, const juce::String& id, float rawValue)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (rawValue));
}

float rawValue (KorvaldaAudioProcessor& processor, const juce::String& id)
{
    // -1.0f is passed as the second argument; none of the values these tests expect is negative.
    return processor.readRawParameter (id, -1.0f);
}

// Passes every ID set that makeDrumPanelIds gives for the index, so the panel is fully bound.
std::unique_ptr<KorvaldaDrumPanel> makePanel (KorvaldaAudioProcessor& processor, int panelIndex)
{
    const auto ids = makeDrumPanelIds (panelIndex);
    return std::make_unique<KorvaldaDrumPanel> (ids.title, processor, ids.soundIds, ids.volumeId, ids.muteId,
                                                ids.algorithmId, ids.modulationIds);
}

// The knob slots and labels an algorithm shows for a voice role.
std::pair<std::vector<int>, juce::StringArray> knobsOf (int algorithm, int role)
{
    // Only the first count entries are used; the rest of the list's fixed array is ignored.
    const auto& list = edition::editor::knobLabelsFor (algorithm, role);
    std::pair<std::vector<int>, juce::StringArray> result;
    for (int i = 0; i < list.count; ++i)
    {
        result.first.push_back (list.knobs[(size_t) i].slot);
        result.second.add (list.knobs[(size_t) i].text);
    }
    return result;
}

// Shows on the panel the knobs and labels the table lists for this algorithm and role, in the
// table's order.
void configureFor (KorvaldaDrumPanel& panel, int algorithm, int role)
{
    const auto [slots, labels] = knobsOf (algorithm, role);
    panel.configureKnobs (slots, labels);
}

class DrumPanelTest : public ::testing::Test
{
protected:
    ScratchHome home;
    // Members initialise in declaration order, so this runs after home and before processor. The
    // once-flags are therefore cleared before the processor is constructed.
    const bool freshModule = [] { DiagnosticsLog::resetOnceFlagsForTesting(); return true; }();
    KorvaldaAudioProcessor processor;
};
} // namespace

TEST_F (DrumPanelTest, PanelIdsComeFromTheEditionTables)
{
    const auto panel0 = makeDrumPanelIds (0);
    EXPECT_EQ (panel0.title, "Voice 1 - Bass (C1 / MIDI 36)");
    EXPECT_EQ (panel0.soundIds, juce::StringArray ({ "m1_voice1_frequency", "m1_voice1_punch", "m1_voice1_analog_attack",
                                                     "m1_voice1_tone", "m1_voice1_analog_drive", "m1_voice1_decay",
                                                     "m1_voice1_digitalplus_click", "m1_voice1_digitalplus_feedback" }));
    EXPECT_EQ (makeDrumPanelIds (1).soundIds, juce::StringArray ({ "m1_voice2_frequency", "m1_voice2_analog_modes",
                                                                   "m1_voice2_snappy", "m1_voice2_tone", "m1_voice2_analog_snap",
                                                                   "m1_voice2_decay", "m1_voice2_digitalplus_snap",
                                                                   "m1_voice2_digitalplus_resonance" }));
    // Panels 3 to 5 use the m2 prefix, and their voice numbers start again at 1: panel 4 is
    // m2_voice2 and panel 5 is m2_voice3.
    EXPECT_EQ (makeDrumPanelIds (4).soundIds[7], "m2_voice2_digitalplus_resonance");
    EXPECT_EQ (makeDrumPanelIds (5).soundIds[1], "m2_voice3_analog_spread");

    const auto panel3 = makeDrumPanelIds (3);
    EXPECT_EQ (panel3.title, "Voice 4 - Bass (B0 / MIDI 35)");
    // Panel 3's own parameters use m2_voice1. Its mod-type and envelope IDs use the overall voice
    // number instead, voice4.
    EXPECT_EQ (panel3.volumeId, "m2_voice1_volume");
    EXPECT_EQ (panel3.muteId, "m2_voice1_mute");
    EXPECT_EQ (panel3.algorithmId, "m2_voice1_algorithm");
    EXPECT_EQ (panel3.modulationIds,
               juce::StringArray ({ "voice4_mod_type", "m2_voice1_lfo_enable", "m2_voice1_lfo_rate", "m2_voice1_lfo_depth",
                                    "m2_voice1_lfo_shape", "m2_voice1_lfo_sync", "m2_voice1_lfo_division",
                                    "m2_voice1_lfo_destination", "m2_voice1_lfo_reset", "voice4_env_attack",
                                    "voice4_env_decay", "voice4_env_depth", "voice4_env_destination" }));

    juce::StringArray titles;
    for (auto title : edition_windows::twoModule().panelTitles)
        titles.add (juce::String (std::string (title)));
    // Each of the six panels must give 8 sound IDs and 13 modulation IDs, and its title must match
    // the two-module window's list. Every ID must exist in the processor and belong to one panel
    // only.
    ASSERT_EQ (edition::drumPanelCount, 6);
    juce::StringArray everyId;
    for (int i = 0; i < edition::drumPanelCount; ++i)
    {
        const auto ids = makeDrumPanelIds (i);
        EXPECT_EQ (ids.title, titles[i]);
        ASSERT_EQ (ids.soundIds.size(), 8);
        ASSERT_EQ (ids.modulationIds.size(), 13);
        everyId.addArray (ids.soundIds);
        everyId.addArray (ids.modulationIds);
        everyId.addArray ({ ids.volumeId, ids.muteId, ids.algorithmId });
    }
    for (const auto& id : everyId)
        EXPECT_NE (processor.getParameterTree().getParameter (id), nullptr) << id;
    juce::StringArray distinct (everyId);
    // false makes the comparison case-sensitive, so IDs that differ only in case count as
    // distinct.
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct.size(), everyId.size());
}

TEST (KnobLabelTable, RowsFollowTheEditionsAlgorithmOrder)
{
    for (size_t i = 0; i < edition::algorithmNames.size(); ++i)
        EXPECT_STREQ (edition::editor::knobLabelTable[i].algorithm, edition::algorithmNames[i]) << i;

    struct Case
    {
        int algorithm, role;
        std::vector<int> slots;
        juce::StringArray labels;
    };
    // Slots appear in the table's order, not in ascending order. Algorithms 16 and -1 are both out
    // of range and fall back to row 0, where roles 1 and 2 both give slots 3 and 2.
    const Case cases[] {
        { 0, 0, { 3, 5 }, { "BD Tone", "BD Decay" } },
        { 5, 2, { 0, 2, 3, 5, 4, 1 }, { "Metal", "Noise", "Tone", "Decay", "Drive", "Spread" } },
        { 4, 2, { 0, 3, 2, 5 }, { "Metal", "Tone", "Noise", "Decay" } },
        { 4, 1, { 0, 3, 2, 5 }, { "Body", "Tone", "Snappy", "Decay" } },
        { 12, 1, { 0, 2, 3, 5, 4, 7 }, { "Tune", "Crowd", "Tone", "Decay", "Drive", "Room" } },
        { 15, 0, { 0, 1, 3, 5, 4, 7 }, { "Tune", "Shape", "Tone", "Decay", "Metal", "Air" } },
        { 16, 1, { 3, 2 }, { "SD Tone", "Snappy" } }, // out of range: row 0
        { -1, 2, { 3, 2 }, { "SD Tone", "Snappy" } },
    };
    for (const auto& c : cases)
    {
        const auto [slots, labels] = knobsOf (c.algorithm, c.role);
        EXPECT_EQ (slots, c.slots) << c.algorithm << "/" << c.role;
        EXPECT_EQ (labels, c.labels) << c.algorithm << "/" << c.role;
    }
}

TEST_F (DrumPanelTest, AlgorithmComboListsCymbalBeforeCowbellAndBindsByItemId)
{
    auto panel = makePanel (processor, 1);
    auto& combo = panel->algorithmCombo;
    // Items 0 to 13 carry ID index + 1. The last two are swapped for display: Cymbal (ID 16) is
    // listed before Cowbell (ID 15).
    ASSERT_EQ (combo.getNumItems(), 16);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (combo.getItemId (i), i + 1);
    EXPECT_EQ (combo.getItemText (14), "Cymbal");
    EXPECT_EQ (combo.getItemId (14), 16);
    EXPECT_EQ (combo.getItemText (15), "Cowbell");
    EXPECT_EQ (combo.getItemId (15), 15);

    EXPECT_EQ (combo.getSelectedId(), (int) rawValue (processor, "m1_voice2_algorithm") + 1) << "bound at construction";

    // Binding goes by item ID, so the raw value is ID - 1: picking index 14 writes 16 - 1 = 15.
    combo.setSelectedItemIndex (14, juce::sendNotificationSync); // the user picks "Cymbal"
    EXPECT_FLOAT_EQ (rawValue (processor, "m1_voice2_algorithm"), 15.0f);

    combo.setSelectedItemIndex (15, juce::sendNotificationSync); // "Cowbell"
    EXPECT_FLOAT_EQ (rawValue (processor, "m1_voice2_algorithm"), 14.0f);

    // Host values go the other way. 15 selects Cymbal and 14 Cowbell, and the combo text matches
    // algorithmNames at that raw value.
    for (int algorithm : { 15, 14, 0, 9 })
    {
        setFromHost (processor, "m1_voice2_algorithm", (float) algorithm);
        EXPECT_EQ (combo.getText(), edition::algorithmNames[(size_t) algorithm]) << algorithm;
    }
}

TEST_F (DrumPanelTest, FewKnobsAreSparseWithTextBoxesFiveOrMoreAreDense)
{
    auto panel = makePanel (processor, 2);
    panel->setSize (552, 194);

    // Four knobs make the panel sparse: each knob gets a 96 x 26 text box below it.
    configureFor (*panel, 4, 2); // Analog, voice 3: four knobs
    EXPECT_FALSE (EditorTestAccess::dense (*panel));
    EXPECT_EQ (EditorTestAccess::visibleKnobs (*panel), (std::vector<int> { 0, 3, 2, 5 }));
    // The expected cells come from the layout functions with the same width, height and margin the
    // panel uses, so the panel must place its knobs exactly where the layout says.
    const auto sparse = drum_panel_layout::layoutSoundView (drum_panel_layout::layoutHeader (552, 194, 6), 4, 6);
    for (size_t n = 0; n < 4; ++n)
    {
        // Cells are filled in the order the table lists slots. Cell 0 is slot 0, cell 1 slot 3,
        // cell 2 slot 2 and cell 3 slot 5.
        auto& knob = EditorTestAccess::knob (*panel, EditorTestAccess::visibleKnobs (*panel)[n]);
        EXPECT_TRUE (knob.isVisible());
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (knob.getTextBoxWidth(), 96);
        EXPECT_EQ (knob.getTextBoxHeight(), 26);
        EXPECT_EQ (knob.getBounds(), sparse.cells[n].knob);
        EXPECT_EQ (EditorTestAccess::knobLabel (*panel, EditorTestAccess::visibleKnobs (*panel)[n]).getBounds(), sparse.cells[n].label);
    }
    EXPECT_EQ (EditorTestAccess::knob (*panel, 0).getName(), "Metal");
    EXPECT_EQ (EditorTestAccess::knobLabel (*panel, 2).getText(), "Noise");
    // Slot 1 is not in this algorithm's list, so it stays hidden.
    EXPECT_FALSE (EditorTestAccess::knob (*panel, 1).isVisible());

    configureFor (*panel, 5, 2); // Analog Expert, voice 3: six knobs
    // Six knobs make the panel dense: the text boxes are dropped.
    EXPECT_TRUE (EditorTestAccess::dense (*panel));
    for (int index : EditorTestAccess::visibleKnobs (*panel))
    {
        EXPECT_EQ (EditorTestAccess::knob (*panel, index).getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_TRUE (EditorTestAccess::knob (*panel, index).isVisible());
    }
    // Slot 1 is sixth in the list {0, 2, 3, 5, 4, 1}, so it takes the last cell of the 3 x 2 grid,
    // at column x 427 and row y 98.
    EXPECT_EQ (EditorTestAccess::knob (*panel, 1).getBounds(), juce::Rectangle<int> (427, 98, 58, 58)) << "sixth position";
    // In dense mode the volume slider sits at y 142, not at the y 144 of the sparse layout.
    EXPECT_EQ (EditorTestAccess::volumeSlider (*panel).getBounds(), juce::Rectangle<int> (70, 142, 476, 24));
}

TEST_F (DrumPanelTest, InvalidKnobIndicesAreSkippedWithTheirLabels)
{
    auto panel = makePanel (processor, 0);
    panel->setSize (552, 194);
    // Slots and labels are paired by position. -1 and 8 are out of range and are skipped together
    // with B and C, so slot 3 gets A and slot 5 gets D. The fifth slot, 1, has no label left.
    panel->configureKnobs ({ 3, -1, 8, 5, 1 }, { "A", "B", "C", "D" });
    EXPECT_EQ (EditorTestAccess::visibleKnobs (*panel), (std::vector<int> { 3, 5 }));
    EXPECT_EQ (EditorTestAccess::knob (*panel, 3).getName(), "A");
    EXPECT_EQ (EditorTestAccess::knobLabel (*panel, 5).getText(), "D");
    EXPECT_FALSE (EditorTestAccess::knob (*panel, 1).isVisible()) << "the walk stops at the shorter list";
    // Knob 0 was never configured, so its name stays empty.
    EXPECT_TRUE (EditorTestAccess::knob (*panel, 0).getName().isEmpty());
}

TEST_F (DrumPanelTest, DenseReadoutFollowsADragAndHidesAfterIt)
{
    auto panel = makePanel (processor, 0);
    panel->setSize (552, 194);
    configureFor (*panel, 5, 0); // Analog Expert, bass: dense

    auto& tune = EditorTestAccess::knob (*panel, 0);
    auto& punch = EditorTestAccess::knob (*panel, 1);
    // onDragStart is called directly. In a dense panel it shows the readout as "label: value" and
    // runs no hide timer.
    tune.onDragStart();
    EXPECT_TRUE (EditorTestAccess::valueReadoutShown (*panel));
    EXPECT_EQ (EditorTestAccess::valueReadoutText (*panel), "Pitch: " + tune.getTextFromValue (tune.getValue()));
    EXPECT_FALSE (panel->isTimerRunning());

    // The knob is bound, so moving it updates both the readout text and the raw parameter.
    tune.setValue (0.75, juce::sendNotificationSync);
    EXPECT_EQ (EditorTestAccess::valueReadoutText (*panel), "Pitch: " + tune.getTextFromValue (0.75));
    EXPECT_FLOAT_EQ (rawValue (processor, "m1_voice1_frequency"), 0.75f);

    // The box width is the text measured in the regular font at 12.5 px, rounded up, plus 16,
    // clamped to 84..150.
    const int textWidth = (int) std::ceil (makeRegularFont (12.5f).getStringWidthFloat (EditorTestAccess::valueReadoutText (*panel)));
    EXPECT_EQ (panel->getValueReadoutBounds(),
               drum_panel_layout::valueReadoutBounds (tune.getBounds(), textWidth, 552, 194));
    EXPECT_EQ (panel->getValueReadoutBounds().getWidth(), juce::jlimit (84, 150, textWidth + 16));

    // Ending a drag does not hide the readout at once; it starts a 750 ms timer.
    tune.onDragEnd();
    EXPECT_TRUE (panel->isTimerRunning());
    EXPECT_EQ (panel->getTimerInterval(), 750);

    // A drag on another knob in the meantime stops the timer and moves the readout to that knob.
    punch.onDragStart(); // another knob moves the readout and cancels the hide
    EXPECT_EQ (EditorTestAccess::valueReadoutIndex (*panel), 1);
    EXPECT_TRUE (EditorTestAccess::valueReadoutText (*panel).startsWith ("Punch: "));
    EXPECT_FALSE (panel->isTimerRunning());

    punch.onDragEnd();
    // Calling timerCallback directly makes the hide happen without waiting 750 ms. It also resets
    // the index to -1.
    panel->timerCallback();
    EXPECT_FALSE (EditorTestAccess::valueReadoutShown (*panel));
    EXPECT_EQ (EditorTestAccess::valueReadoutIndex (*panel), -1);
    EXPECT_FALSE (panel->isTimerRunning());

    tune.onDragStart();
    // Reconfiguring to a four-knob set clears a shown readout, and later drag starts show none.
    configureFor (*panel, 4, 0); // sparse again: the layout clears the readout
    EXPECT_FALSE (EditorTestAccess::valueReadoutShown (*panel));
    tune.onDragStart();
    EXPECT_FALSE (EditorTestAccess::valueReadoutShown (*panel)) << "no readout in a sparse panel";
}

TEST_F (DrumPanelTest, ModulationViewShowsLfoOrEnvelopeControls)
{
    auto panel = makePanel (processor, 1);
    panel->setSize (552, 194);
    configureFor (*panel, 1, 1);

    const std::vector<juce::Component*> lfoControls { &panel->lfoEnable, &panel->lfoDestination, &panel->lfoRate,
                                                      &panel->lfoDepth, &panel->lfoShape, &panel->lfoSync,
                                                      &panel->lfoDivision, &panel->lfoReset };
    const std::vector<juce::Component*> envelopeControls { &panel->envelopeDestination, &panel->envelopeAttack,
                                                           &panel->envelopeDecay, &panel->envelopeDepth };
    auto expectShown = [] (const std::vector<juce::Component*>& controls, bool shown, const char* context) {
        for (auto* control : controls)
            EXPECT_EQ (control->isVisible(), shown) << context << " " << control->getName();
    };

    EXPECT_FALSE (EditorTestAccess::modulationViewShown (*panel));
    EXPECT_EQ (panel->modeLabel.getText(), "MODE");

    // The modulation view hides the algorithm combo, the volume slider and every visible knob,
    // shows the overlay, and turns the mode label from MODE to FUNCTION.
    panel->setModulationView (true);
    EXPECT_TRUE (EditorTestAccess::modulationViewShown (*panel));
    EXPECT_EQ (panel->modeLabel.getText(), "FUNCTION");
    EXPECT_TRUE (panel->modulatorTypeCombo.isVisible());
    EXPECT_FALSE (panel->algorithmCombo.isVisible());
    EXPECT_FALSE (panel->modulatorTypeLabel.isVisible());
    EXPECT_FALSE (EditorTestAccess::volumeSlider (*panel).isVisible());
    for (int index : EditorTestAccess::visibleKnobs (*panel))
        EXPECT_FALSE (EditorTestAccess::knob (*panel, index).isVisible());
    // The overlay fills the panel below the header: 552 - 12 = 540 wide, from y 46 down to 186.
    EXPECT_EQ (panel->modulationOverlay.getBounds(), juce::Rectangle<int> (6, 46, 540, 140));
    expectShown (lfoControls, true, "LFO");
    expectShown (envelopeControls, false, "LFO");

    // Combo ID 2 writes raw value 1 (ID - 1). The LFO and envelope control sets then swap
    // visibility.
    panel->modulatorTypeCombo.setSelectedId (2, juce::sendNotificationSync); // "Envelope"
    EXPECT_FLOAT_EQ (rawValue (processor, "voice2_mod_type"), 1.0f);
    expectShown (lfoControls, false, "Envelope");
    expectShown (envelopeControls, true, "Envelope");
    // Bounds are relative to the overlay and match layoutOverlay for a 540 x 140 overlay.
    EXPECT_EQ (panel->envelopeAttack.getBounds(), juce::Rectangle<int> (36, 41, 80, 88));

    setFromHost (processor, "voice2_mod_type", 0.0f); // back to "LFO" from the host
    expectShown (lfoControls, true, "LFO from the host");
    expectShown (envelopeControls, false, "LFO from the host");

    // ID 0 clears the selection, and the panel then shows the LFO controls.
    panel->modulatorTypeCombo.setSelectedId (0, juce::sendNotificationSync); // no selection shows the LFO
    expectShown (lfoControls, true, "no selection");

    panel->setModulationView (false);
    EXPECT_EQ (panel->modeLabel.getText(), "MODE");
    EXPECT_TRUE (panel->algorithmCombo.isVisible());
    for (int index : EditorTestAccess::visibleKnobs (*panel))
        EXPECT_TRUE (EditorTestAccess::knob (*panel, index).isVisible());
}

TEST_F (DrumPanelTest, ControlsEditTheirParametersBothWays)
{
    auto panel = makePanel (processor, 4);
    panel->setSize (552, 194);

    // The mute click arrives asynchronously, so the queue is drained before the parameter is read.
    panel->muteButton.triggerClick();
    drainMessages();
    EXPECT_FLOAT_EQ (rawValue (processor, "m2_voice2_mute"), 1.0f);
    setFromHost (processor, "m2_voice2_mute", 0.0f);
    EXPECT_FALSE (panel->muteButton.getToggleState());

    EditorTestAccess::volumeSlider (*panel).setValue (1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, "m2_voice2_volume"), 1.5f);

    setFromHost (processor, "m2_voice2_lfo_rate", 4.0f);
    // The slider holds the raw rate in Hz, not the normalised 0..1 value.
    EXPECT_DOUBLE_EQ (panel->lfoRate.getValue(), 4.0);
    EXPECT_TRUE (panel->lfoRate.getTextFromValue (4.0).endsWith (" Hz"));

    panel->lfoShape.setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, "m2_voice2_lfo_shape"), 5.0f);
    panel->lfoSync.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, "m2_voice2_lfo_sync"), 1.0f);
    // Combo IDs here are raw value + 1, so ID 4 writes 3.
    panel->envelopeDestination.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, "voice5_env_destination"), 3.0f);

    // A double-click on depth returns it to 0.
    EXPECT_TRUE (panel->lfoDepth.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (panel->lfoDepth.getDoubleClickReturnValue(), 0.0);
}

TEST_F (DrumPanelTest, MissingIdsLeaveControlsUnbound)
{
    const auto ids = makeDrumPanelIds (0);
    juce::StringArray sound (ids.soundIds);
    sound.set (0, "no_such_parameter");
    juce::StringArray modulation (ids.modulationIds);
    // Removing the last entry leaves 12 of the 13 modulation IDs. The panel then binds none of the
    // modulation controls, not just the one that lost its ID.
    modulation.removeRange (12, 1); // twelve IDs: no modulation control is bound

    KorvaldaDrumPanel panel (ids.title, processor, sound, ids.volumeId, ids.muteId, ids.algorithmId, modulation);
    panel.setSize (552, 194);
    const float before = rawValue (processor, "m1_voice1_lfo_enable");
    panel.lfoEnable.setToggleState (! panel.lfoEnable.getToggleState(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, "m1_voice1_lfo_enable"), before);
    // Knob 0 has no parameter behind it. Moving it must leave the other knobs working, as knob 1
    // shows.
    EditorTestAccess::knob (panel, 0).setValue (EditorTestAccess::knob (panel, 0).getMaximum(), juce::sendNotificationSync);
    EditorTestAccess::knob (panel, 1).setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, "m1_voice1_punch"), 0.25f) << "the other knobs are bound";
}

TEST_F (DrumPanelTest, APanelWithoutSoundIdsStopsItsLayoutAfterTheHeader)
{
    const auto ids = makeDrumPanelIds (0);
    // With an empty sound-ID list the panel creates no knobs and lays out only the header. The
    // combo gets its header bounds, while the volume slider and overlay stay empty.
    KorvaldaDrumPanel panel (ids.title, processor, {}, ids.volumeId, ids.muteId, ids.algorithmId, ids.modulationIds);
    panel.setSize (552, 194);
    EXPECT_EQ (EditorTestAccess::knobCount (panel), 0);
    EXPECT_EQ (panel.algorithmCombo.getBounds(), juce::Rectangle<int> (362, 12, 168, 26));
    EXPECT_TRUE (EditorTestAccess::volumeSlider (panel).getBounds().isEmpty());
    EXPECT_TRUE (panel.modulationOverlay.getBounds().isEmpty());

    auto zeroKnobs = makePanel (processor, 0); // knobs exist, none visible: laid out in full
    zeroKnobs->setSize (552, 194);
    // Empty lists passed to configureKnobs instead keep the knobs but show none. The layout still
    // runs in full, with the volume slider at the sparse y of 144.
    zeroKnobs->configureKnobs ({}, {});
    EXPECT_EQ (EditorTestAccess::volumeSlider (*zeroKnobs).getBounds(), juce::Rectangle<int> (70, 144, 476, 24));
}

TEST_F (DrumPanelTest, NarrowPanelShowsNoMuteButton)
{
    auto panel = makePanel (processor, 0);
    // At 300 px the header leaves the title no width, so the mute button is hidden with empty
    // bounds. At 552 px it comes back.
    panel->setSize (300, 194);
    EXPECT_FALSE (panel->muteButton.isVisible());
    EXPECT_TRUE (panel->muteButton.getBounds().isEmpty());
    panel->setSize (552, 194);
    EXPECT_TRUE (panel->muteButton.isVisible());
    EXPECT_EQ (panel->muteButton.getBounds(), juce::Rectangle<int> (248, 16, 40, 18));
}

// Renders panels of both skins for people to look at (editor-renders/ in the
// build folder); nothing here compares pixels.
TEST_F (DrumPanelTest, RendersPanelsOfBothSkins)
{
    const juce::File folder (KORVALDA_EDITOR_RENDERS);
    folder.createDirectory();

    for (int skin : { 0, 1 })
    {
        KorvaldaLookAndFeel lookAndFeel;
        lookAndFeel.setSkin (skin);
        const auto& p = lookAndFeel.getPalette();

        struct View
        {
            int panelIndex, algorithm;
            bool modulation, envelope, active;
        };
        const View views[] { { 0, 1, false, false, true }, { 2, 5, false, false, false }, { 1, 12, true, false, false }, { 3, 7, true, true, true } };

        const int width = 552, height = 194, gap = 8;
        // Each panel is drawn at scale 2, so each view takes twice the height plus a gap. For 4
        // views the sheet is 1104 + 16 = 1120 wide and (388 + 8) * 4 + 8 = 1592 high.
        juce::Image sheet (juce::Image::ARGB, width * 2 + 2 * gap, (height * 2 + gap) * (int) std::size (views) + gap, true);
        {
            juce::Graphics g (sheet);
            g.fillAll (p[0]);
        }

        for (size_t v = 0; v < std::size (views); ++v)
        {
            const auto& view = views[v];
            auto panel = makePanel (processor, view.panelIndex);
            panel->setLookAndFeel (&lookAndFeel);
            panel->applyPanelPalette (p);
            panel->setBounds (0, 0, width, height);
            panel->setVisible (true);
            // The role passed is panelIndex % 3, so panels 1 and 4 share a role.
            configureFor (*panel, view.algorithm, view.panelIndex % 3);
            panel->setModulationView (view.modulation);
            if (view.envelope)
                panel->modulatorTypeCombo.setSelectedId (2, juce::sendNotificationSync);
            panel->setVoiceActive (view.active);
            // Showing the readout on the second visible knob makes it appear in the render.
            if (! view.modulation && EditorTestAccess::dense (*panel))
            {
                EditorTestAccess::knob (*panel, EditorTestAccess::visibleKnobs (*panel)[1]).onDragStart();
            }

            const auto shot = panel->createComponentSnapshot (panel->getLocalBounds(), true, 2.0f);
            panel->setLookAndFeel (nullptr);

            juce::Graphics g (sheet);
            const int x = gap, y = gap + (int) v * (height * 2 + gap);
            if (! p.isLight)
            {
                // What the window draws behind the panels: the module column.
                g.setColour (p.at (4, 0x47));
                g.fillRoundedRectangle (juce::Rectangle<float> ((float) x - 4.0f, (float) y - 4.0f,
                                                                (float) width * 2 + 8.0f, (float) height * 2 + 8.0f),
                                        4.0f);
            }
            g.setOpacity (1.0f);
            g.drawImageAt (shot, x, y);
        }

        const auto file = folder.getChildFile (skin == 0 ? "drum_panels_dark.png" : "drum_panels_light.png");
        // FileOutputStream writes at the end of an existing file, so the old render is deleted
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }
}
