/*
 * Tests the two-module editor window through the EditorWindowTest fixture: open () builds an
 * editor for the fixture's processor and resetting editor closes it again. The tests cover
 * component bounds, names and texts; footer controls bound to their parameters in both directions;
 * and timer ticks that pick up silent host changes, published voice algorithms and activity
 * lights. Skins, window painting, the preset menu, preset saving and loading with their dialogs,
 * and the about overlay follow, then logo cropping and fitting, the save icon and the
 * screenshot-mode helpers. timerCallback is called directly in place of the timer, and
 * pumpMessages runs work queued by clicks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include <X11/Xlib.h>

#include "EditorTestAccess.h"
#include "ClockReadings.h"
#include "DiagnosticsLog.h"
#include "Dialogs.h"
#include "EditionWindows.h"
#include "EditorEditionSettings.h"
#include "EditorWindowLayout.h"
#include "EmbeddedAssets.h"
#include "KorvaldaAudioProcessorEditor.h"
#include "EditorWindowFixture.h"
#include "ScratchHome.h"
#include "ScreenshotMode.h"
#include "platform/PlatformLinux.h"

using namespace editor_window_test;

// ---- construction -------------------------------------------------------------------------

TEST_F (EditorWindowTest, EveryComponentLiesAtItsRectangle)
{
    // The expected rectangles are for the 1160 by 760 window, the size of the about overlay, which
    // covers the whole editor.
    auto& e = open();
    struct Row
    {
        const char* name;
        Rect actual, expected;
    };
    // Two columns of three panels, at x 16 and 592, rows at y 80, 282 and 484 (194 high plus an
    // 8-pixel gap). The third row is 196 high and ends at 680, four pixels inside a column area
    // that ends at 76 + 608 = 684.
    const Row rows[] {
        { "saveButton", e.saveButton.getBounds(), { 468, 18, 34, 28 } },
        { "presetBox", e.presetBox.getBounds(), { 510, 18, 240, 28 } },
        { "legalInfosButton", e.legalInfosButton.getBounds(), { 974, 15, 172, 34 } },
        { "leftColumnArea", e.leftColumnArea, { 12, 76, 560, 608 } },
        { "rightColumnArea", e.rightColumnArea, { 588, 76, 560, 608 } },
        { "panel 0", e.panels[0].getBounds(), { 16, 80, 552, 194 } },
        { "panel 1", e.panels[1].getBounds(), { 16, 282, 552, 194 } },
        { "panel 2", e.panels[2].getBounds(), { 16, 484, 552, 196 } },
        { "panel 3", e.panels[3].getBounds(), { 592, 80, 552, 194 } },
        { "panel 4", e.panels[4].getBounds(), { 592, 282, 552, 194 } },
        { "panel 5", e.panels[5].getBounds(), { 592, 484, 552, 196 } },
        { "footerArea", e.footerArea, { 12, 692, 1136, 56 } },
        { "masterOutLabel", e.masterOutLabel.getBounds(), { 20, 699, 64, 24 } },
        { "outputGainSlider", e.outputGainSlider.getBounds(), { 84, 699, 1056, 24 } },
        { "skinButton", e.skinButton.getBounds(), { 20, 727, 24, 18 } },
        { "modulationButton", e.modulationButton.getBounds(), { 58, 725, 118, 22 } },
        { "sendToMainButton", e.sendToMainButton.getBounds(), { 186, 725, 164, 22 } },
        { "velocityLabel", e.velocityLabel.getBounds(), { 926, 727, 52, 18 } },
        { "velocityToggle", e.velocityToggle.getBounds(), { 978, 727, 36, 18 } },
        { "velocitySlider", e.velocitySlider.getBounds(), { 1022, 725, 116, 22 } },
        { "aboutOverlay", e.aboutOverlay.getBounds(), { 0, 0, 1160, 760 } },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.actual, row.expected) << row.name;

    // For a window 1160 wide the maker logo box ends at x 1144, 16 pixels from the right edge.
    EXPECT_EQ (editor_window_layout::makerLogoBounds (1160), Rect (976, 17, 168, 30));
}

TEST (EditorWindowLayout, AboutCardAtBothWindowSizes)
{
    struct Case
    {
        int width, height;
        Rect card, close, title, text;
    };
    // The 560 by 430 card is centred: (1160 - 560) / 2 = 300 and (760 - 430) / 2 = 165. The close
    // button sits at card + (460, 16), the title at + (18, 14) and the text at + (18, 54), 524
    // wide. For 820 by 740 the same offsets apply from (130, 155).
    const Case cases[] {
        { 1160, 760, { 300, 165, 560, 430 }, { 760, 181, 82, 26 }, { 318, 179, 442, 30 }, { 318, 219, 524, 178 } },
        { 820, 740, { 130, 155, 560, 430 }, { 590, 171, 82, 26 }, { 148, 169, 442, 30 }, { 148, 209, 524, 178 } },
    };
    for (const auto& c : cases)
    {
        const auto a = editor_window_layout::layoutAboutCard (c.width, c.height);
        EXPECT_EQ (a.card, c.card) << c.width;
        EXPECT_EQ (a.closeButton, c.close) << c.width;
        EXPECT_EQ (a.titleLabel, c.title) << c.width;
        EXPECT_EQ (a.aboutText, c.text) << c.width;
    }
    // A tiny window collapses the card without negative sizes.
    const auto tiny = editor_window_layout::layoutAboutCard (20, 20);
    // For the tiny window only non-negative sizes are required, not positions.
    for (const auto& r : { tiny.card, tiny.closeButton, tiny.titleLabel, tiny.aboutText })
        EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0);
}

TEST_F (EditorWindowTest, ComponentNamesTextsAndTooltips)
{
    auto& e = open();
    struct Row
    {
        const char* what;
        juce::Component& component;
        juce::String name, text, tooltip;
    };
    // Button text or label text; any other component gives an empty string, so the combo's text is
    // read separately below.
    auto textOf = [] (juce::Component& c) -> juce::String {
        if (auto* b = dynamic_cast<juce::Button*> (&c))
            return b->getButtonText();
        if (auto* l = dynamic_cast<juce::Label*> (&c))
            return l->getText();
        return {};
    };
    auto tooltipOf = [] (juce::Component& c) -> juce::String {
        if (auto* t = dynamic_cast<juce::SettableTooltipClient*> (&c))
            return t->getTooltip();
        return {};
    };
    const Row rows[] {
        { "presetBox", e.presetBox, "", "Classic Advanced View", "" },
        { "saveButton", e.saveButton, "Save User Preset", "Save User Preset", "Save user preset" },
        { "legalInfosButton", e.legalInfosButton, "Legal Infos", "Legal Infos", "Legal Infos" },
        { "sendToMainButton", e.sendToMainButton, "sendVoicesToMain", "SEND ALL TO MAIN",
          "When enabled, all voices are also mixed to the main stereo output. Disable for pure multi-output routing." },
        { "modulationButton", e.modulationButton, "footerModulation", "MODULATION", "Show modulation controls for every voice" },
        { "masterOutLabel", e.masterOutLabel, "", "MASTER OUT", "" },
        { "velocityLabel", e.velocityLabel, "", "VELOCITY", "Velocity sensitivity" },
        { "skinButton", e.skinButton, "skinToggle", "L", "Switch skin" },
        { "velocityToggle", e.velocityToggle, "velocityToggle", "OFF", "Enable velocity sensitivity" },
        { "velocitySlider", e.velocitySlider, "velocitySensitivity", "", "Velocity sensitivity amount" },
        { "closeButton", e.aboutOverlay.closeButton, "Close", "Close", "" },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.component.getName(), row.name) << row.what;
        // The close button belongs to the about overlay; every other row must be a direct child of
        // the editor.
        if (row.component.getParentComponent() != &e.aboutOverlay)
            EXPECT_EQ (row.component.getParentComponent(), &e) << row.what;
        EXPECT_TRUE (row.component.isVisible()) << row.what;
        EXPECT_EQ (tooltipOf (row.component), row.tooltip) << row.what;
        if (&row.component == &e.presetBox)
            EXPECT_EQ (e.presetBox.getText(), row.text);
        else
            EXPECT_EQ (textOf (row.component), row.text) << row.what;
    }

    EXPECT_EQ (e.legalInfosButton.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE (e.modulationButton.getClickingTogglesState());
    EXPECT_TRUE (e.velocityToggle.getClickingTogglesState());
    EXPECT_TRUE (e.sendToMainButton.getClickingTogglesState());
    EXPECT_FALSE (e.skinButton.getClickingTogglesState());
    EXPECT_EQ (e.outputGainSlider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (e.outputGainSlider.getTextBoxWidth(), 56);
    EXPECT_EQ (e.outputGainSlider.getTextBoxHeight(), 20);
    EXPECT_TRUE (e.outputGainSlider.isTextBoxEditable());
    EXPECT_EQ (e.velocitySlider.getTextBoxPosition(), juce::Slider::NoTextBox);

    // Unnamed footer labels are drawn with the look and feel's regular face at 12.
    for (auto* label : { &e.masterOutLabel, &e.velocityLabel })
    {
        // Both labels are unnamed, so the look and feel's name rules give them the regular face at
        // 12.
        const auto font = e.lookAndFeel.getLabelFont (*label);
        EXPECT_EQ (font.getTypefacePtr(), getRegularTypeface());
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    }

    // Panels in panel order under their titles, the about overlay the topmost child.
    juce::StringArray titles;
    // Each title of the two-module edition is converted through std::string before it becomes a
    // juce::String.
    for (auto title : edition_windows::twoModule().panelTitles)
        titles.add (juce::String (std::string (title)));
    // The titles index panels directly in the loop below, which relies on the editor having six
    // panels.
    ASSERT_EQ (KorvaldaAudioProcessorEditor::panelCount, 6);
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_EQ (e.panels[(size_t) i].titleLabel.getText(), titles[i]) << "panel " << i;
    // JUCE paints the last child on top, so the overlay must be the last child.
    EXPECT_EQ (e.getChildComponent (e.getNumChildComponents() - 1), &e.aboutOverlay);
}

// ---- controls and parameters --------------------------------------------------------------

TEST_F (EditorWindowTest, FooterControlsEditTheirParametersBothWays)
{
    auto& e = open();

    // Synchronous notification makes the slider write the parameter before the next line reads it
    // back.
    e.outputGainSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, "korvaldax2_global_output_gain"), 0.5f);
    // The other direction: a value set as the host would set it must reach the slider.
    setFromHost (processor, "korvaldax2_global_output_gain", 1.25f);
    EXPECT_NEAR (e.outputGainSlider.getValue(), 1.25, 1.0e-6);

    setFromHost (processor, "korvaldax2_global_velocity_sensitivity_enabled", 1.0f);
    e.velocitySlider.setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, "korvaldax2_global_velocity_sensitivity"), 0.75f);

    // One click turns the switch from its default on to off; pumpMessages runs the work the click
    // queued.
    e.sendToMainButton.triggerClick();
    pumpMessages();
    EXPECT_FLOAT_EQ (rawValue (processor, "send_voices_to_main"), 0.0f);

    // The host's automation reaches the send button within one tick.
    for (float value : { 1.0f, 0.0f, 1.0f })
    {
        // setValue on the parameter itself tells no listener, so only the tick can bring the
        // button in line; a value of 0.5 or more counts as on.
        processor.getParameterTree().getParameter ("send_voices_to_main")->setValue (value); // no listener told
        e.timerCallback();
        EXPECT_EQ (e.sendToMainButton.getToggleState(), value >= 0.5f) << value;
    }
}

TEST_F (EditorWindowTest, VelocitySwitchGreysTheSliderAndNamesItsState)
{
    auto& e = open();
    struct Step
    {
        const char* how;
        std::function<void()> act;
        bool on;
    };
    // Host changes, clicks and a silent change picked up by the next tick must all end in the same
    // state.
    const Step steps[] {
        { "host on", [&] { setFromHost (processor, "korvaldax2_global_velocity_sensitivity_enabled", 1.0f); }, true },
        { "click off", [&] { e.velocityToggle.triggerClick(); pumpMessages(); }, false },
        { "click on", [&] { e.velocityToggle.triggerClick(); pumpMessages(); }, true },
        { "host off", [&] { setFromHost (processor, "korvaldax2_global_velocity_sensitivity_enabled", 0.0f); }, false },
        { "silent change, next tick", [&] {
              processor.getParameterTree().getParameter ("korvaldax2_global_velocity_sensitivity_enabled")->setValue (1.0f);
              e.timerCallback(); }, true },
    };
    // Velocity sensitivity starts switched off, with the slider disabled.
    EXPECT_EQ (e.velocityToggle.getButtonText(), "OFF") << "off by default";
    EXPECT_FALSE (e.velocitySlider.isEnabled());
    for (const auto& step : steps)
    {
        step.act();
        EXPECT_FLOAT_EQ (processor.getParameterTree().getParameter ("korvaldax2_global_velocity_sensitivity_enabled")->getValue(),
                         step.on ? 1.0f : 0.0f)
            << step.how;
        EXPECT_EQ (e.velocitySlider.isEnabled(), step.on) << step.how;
        // The alpha is stored as a byte, so 0.42 comes back only to within 1/255.
        EXPECT_NEAR (e.velocitySlider.getAlpha(), step.on ? 1.0f : 0.42f, 1.0f / 255.0f) << step.how; // stored as a byte
        EXPECT_EQ (e.velocityToggle.getToggleState(), step.on) << step.how;
        EXPECT_EQ (e.velocityToggle.getButtonText(), step.on ? "ON" : "OFF") << step.how;
    }
}

// ---- knob labels and the algorithm sync -----------------------------------------------------

// Two rows read off the two-module window itself.
TEST_F (EditorWindowTest, TwoModulePanelsShowTheirRowsKnobs)
{
    auto& e = open();
    // Module 1 voices 1 to 3 drive panels 0 to 2 and module 2 voices drive panels 3 to 5, so
    // m1_voice3 is panel 2 and m2_voice1 is panel 3.
    setFromHost (processor, "m1_voice3_algorithm", 5.0f);
    setFromHost (processor, "m2_voice1_algorithm", 0.0f);
    // Called directly, without waiting for a tick.
    e.applyVoiceAlgorithms();
    // visibleKnobs lists knob indices in display order, which need not be ascending.
    EXPECT_EQ (EditorTestAccess::visibleKnobs (e.panels[2]), (std::vector<int> { 0, 2, 3, 5, 4, 1 }));
    EXPECT_EQ (EditorTestAccess::knobLabel (e.panels[2], 1).getText(), "Spread");
    EXPECT_EQ (EditorTestAccess::visibleKnobs (e.panels[3]), (std::vector<int> { 3, 5 }));
    EXPECT_EQ (EditorTestAccess::knobLabel (e.panels[3], 5).getText(), "BD Decay");
}

// Once a block has published the algorithms, a changed algorithm reaches
// the knobs only through the next block (a host that runs no audio keeps the
// knobs as they are).
TEST_F (EditorWindowTest, KnobsFollowTheAlgorithmOnlyAfterABlockPublishedIt)
{
    auto& e = open();
    // One block after prepareToPlay publishes the algorithms; the tick that follows reads them,
    // and the default Classic Expert shows four knobs.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    e.timerCallback();
    EXPECT_EQ (EditorTestAccess::visibleKnobs (e.panels[0]).size(), 4u) << "Classic Expert";

    setFromHost (processor, "m1_voice1_algorithm", 5.0f); // Analog Expert
    // Two ticks without a block leave the knobs as they were, while the algorithm combo already
    // shows the new parameter value.
    e.timerCallback();
    e.timerCallback();
    EXPECT_EQ (EditorTestAccess::visibleKnobs (e.panels[0]).size(), 4u);
    EXPECT_EQ (e.panels[0].algorithmCombo.getText(), "Analog Expert") << "the combo follows at once";

    processor.processBlock (buffer, midi);
    // Only the next block publishes algorithm 5 for voice 0, and the tick that follows rebuilds
    // the panel with six knobs.
    EXPECT_EQ (processor.getVoiceAlgorithmIndex (0), 5);
    e.timerCallback();
    EXPECT_EQ (EditorTestAccess::visibleKnobs (e.panels[0]).size(), 6u);
    EXPECT_TRUE (EditorTestAccess::dense (e.panels[0]));
}

// Until a first block the processor publishes algorithm 1 for every voice
// while module 2 defaults to Toms: the ticks keep asking, but no panel whose
// parameter matches what it shows is rebuilt.
TEST_F (EditorWindowTest, TicksWithoutAudioRebuildNoPanel)
{
    auto& e = open();
    // Before any block, the value published for voice 3 differs from the editor's cached one,
    // which is the situation under test.
    ASSERT_NE (processor.getVoiceAlgorithmIndex (3), e.cachedAlgorithm[3]);
    // Renames the first visible knob of every panel as a marker that a rebuild would not keep.
    for (auto& panel : e.panels)
        EditorTestAccess::knob (panel, EditorTestAccess::visibleKnobs (panel).front()).setName ("untouched");

    for (int tick = 0; tick < 5; ++tick)
        e.timerCallback();
    for (auto& panel : e.panels)
        EXPECT_EQ (EditorTestAccess::knob (panel, EditorTestAccess::visibleKnobs (panel).front()).getName(), "untouched");

    // Published and cached still differ, so a changed parameter is applied at once.
    setFromHost (processor, "m2_voice2_algorithm", 12.0f); // Clap
    // Panel 4 is module 2 voice 2: its changed parameter is applied on the next tick, while the
    // untouched panel 3 keeps its marker.
    e.timerCallback();
    EXPECT_EQ (EditorTestAccess::knobLabel (e.panels[4], 7).getText(), "Room");
    EXPECT_EQ (EditorTestAccess::knob (e.panels[3], EditorTestAccess::visibleKnobs (e.panels[3]).front()).getName(), "untouched");
}

// ---- activity lights -------------------------------------------------------------------------

TEST_F (EditorWindowTest, ActivityLightTiming)
{
    // A count already present when the editor opens lights voice 4 on the first tick, and the
    // light lasts three ticks (t = 0, 1, 2).
    processor.voiceTriggerCount[4].store (7); // counted before the editor opened
    auto& e = open();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Tick
    {
        int triggers;
        float peak;
        bool lit;
    };
    // clang-format off
    const Tick ticks[] {
        { 0, 0.0f, false },  { 1, 0.0f, true },   { 1, 0.0f, true },   { 1, 0.0f, true },
        { 1, 0.0f, false },  { 1, 0.02f, true },  { 1, 0.01f, false }, { 1, nan, false },
        { 2, 0.0f, true },   { 2, 0.0f, true },   { 2, 0.0f, true },   { 2, 0.5f, true },
        { 2, 0.0f, false },  { 3, nan, true },    { 4, 0.0f, true },   { 4, 0.0f, true },
        { 4, 0.0f, true },   { 4, 0.0f, false },
    };
    // clang-format on
    const int voice = 2;
    for (size_t t = 0; t < std::size (ticks); ++t)
    {
        // Counts and peaks are written straight into the processor's atomics, as the audio thread
        // would write them.
        processor.voiceTriggerCount[voice].store (ticks[t].triggers);
        processor.voicePeakLevel[voice].store (ticks[t].peak);
        e.timerCallback();
        EXPECT_EQ (EditorTestAccess::voiceActive (e.panels[voice]), ticks[t].lit) << "tick " << t;
        EXPECT_FALSE (EditorTestAccess::voiceActive (e.panels[0])) << "tick " << t;
        EXPECT_EQ (EditorTestAccess::voiceActive (e.panels[4]), t < 3) << "tick " << t << ": a count seen at the first tick";
    }
}

// ---- skins ------------------------------------------------------------------------------------

TEST_F (EditorWindowTest, SkinButtonSwitchesAndStoresTheSkin)
{
    auto& e = open();
    // The button shows the letter of the other skin, and the processor stores true only while the
    // light skin is on.
    const struct
    {
        int skin;
        const char* buttonText;
        bool stored;
    } states[] { { 0, "L", false }, { 1, "D", true }, { 0, "L", false } };

    for (size_t s = 0; s < std::size (states); ++s)
    {
        if (s > 0)
        {
            e.skinButton.triggerClick();
            pumpMessages();
        }
        const auto& state = states[s];
        const auto& p = e.lookAndFeel.getPalette();
        EXPECT_EQ (e.skinIndex, state.skin) << s;
        EXPECT_EQ (EditorTestAccess::skin (e.lookAndFeel), state.skin) << s;
        EXPECT_EQ (p.isLight, state.skin == 1) << s;
        EXPECT_EQ (e.skinButton.getButtonText(), state.buttonText) << s;
        EXPECT_EQ (processor.isEditorSkinLight(), state.stored) << s;
        // The skin button is not a toggle, so its toggle state stays off in both skins.
        EXPECT_FALSE (e.skinButton.getToggleState());
        // Colours that depend on the skin: the master label uses slot 10, the two footer buttons'
        // on colours use slots 15 and 12 with alpha 0xe6, and panel titles use 11 in the light
        // skin and 8 in the dark one.
        EXPECT_EQ (e.masterOutLabel.findColour (juce::Label::textColourId), p[10]) << s;
        EXPECT_EQ (e.modulationButton.findColour (juce::TextButton::buttonOnColourId), p.at (15, 0xe6)) << s;
        EXPECT_EQ (e.sendToMainButton.findColour (juce::TextButton::buttonOnColourId), p.at (12, 0xe6)) << s;
        EXPECT_EQ (e.panels[5].titleLabel.findColour (juce::Label::textColourId), p[state.skin == 1 ? 11 : 8]) << s;
        // The overlay reaches the very palette object of the editor's look and feel.
        EXPECT_EQ (&getSkinPalette (e.aboutOverlay), &p) << s;
    }

    // The next editor opens in the stored skin.
    e.skinButton.triggerClick();
    // This fourth click leaves the light skin stored, so the editor opened after the reset starts
    // in it.
    pumpMessages();
    editor.reset();
    auto& reopened = open();
    EXPECT_EQ (reopened.skinIndex, 1);
    EXPECT_EQ (EditorTestAccess::skin (reopened.lookAndFeel), 1);
    EXPECT_EQ (reopened.skinButton.getButtonText(), "D");
}

// The window's own painting follows the skin it opens in: the dark skin has
// the radial glow and the module column backgrounds, the light one the header
// gradient and the separator between the columns instead.
TEST_F (EditorWindowTest, TheWindowPaintsTheSkinItOpensIn)
{
    for (bool light : { false, true })
    {
        // Stored before open (), so the editor is built in that skin; the reset at the end of each
        // pass lets the next one open a fresh editor.
        processor.setEditorSkinLight (light);
        auto& e = open();
        const auto& p = e.lookAndFeel.getPalette();
        ASSERT_EQ (p.isLight, light);

        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        {
            juce::Graphics g (image);
            e.paint (g);
        }
        auto at = [&] (int x, int y) { return image.getPixelAt (x, y); };
        const auto background = p[0];

        // (584, 300) lies between the columns, (8, 400) left of them, (14, 400)
        // inside the left column but outside its panels, (580, 400) on the
        // separator's line.
        EXPECT_EQ (at (584, 300) == background, light) << "glow, light " << light;
        // The bottom-right corner lies beyond the glow and shows the bare background in both
        // skins.
        EXPECT_EQ (at (1156, 756), background) << "beyond the glow, light " << light;
        // Dark skin only: a pixel inside the left column differs from one left of it, because of
        // the column background.
        EXPECT_EQ (at (14, 400) != at (8, 400), ! light) << "column background, light " << light;
        // Light skin only: the separator line makes x 580 differ from the gap at x 584.
        EXPECT_EQ (at (580, 400) != at (584, 400), light) << "separator, light " << light;
        if (light)
        {
            EXPECT_EQ (at (8, 400), background);
            // On every channel the header pixel at (6, 30) must lie strictly between slots 1 and
            // 2, so the header is a blend of the two, not a flat fill of either.
            for (auto [channel, top, bottom] : { std::tuple { at (6, 30).getRed(), p[1].getRed(), p[2].getRed() },
                                                 std::tuple { at (6, 30).getGreen(), p[1].getGreen(), p[2].getGreen() },
                                                 std::tuple { at (6, 30).getBlue(), p[1].getBlue(), p[2].getBlue() } })
            {
                EXPECT_GT (channel, juce::jmin (top, bottom)) << "header gradient";
                EXPECT_LT (channel, juce::jmax (top, bottom)) << "header gradient";
            }
        }
        editor.reset();
    }
}

// ---- preset menu --------------------------------------------------------------------------------

TEST_F (EditorWindowTest, PresetMenuListsFactoryPresetsThenUserFilesByName)
{
    // The 13 factory presets take ids 1 to 13; when user files exist a separator (listed as 0)
    // follows, then user files from 1001 on, sorted by name rather than by creation order, with
    // only files carrying the preset extension listed (notes.txt is left out).
    const auto factory = KorvaldaAudioProcessor::getFactoryPresetNames();
    ASSERT_EQ (factory.size(), 13);

    struct Case
    {
        const char* what;
        juce::StringArray files; // created in this order
        juce::String current;    // the processor's current preset name
        juce::StringArray userItems;
        int selectedId;
        juce::String text;
    };
    const juce::String ext (edition::presetExtension);
    // "Analog" selects the factory entry, id 5, even though a user file of that name exists. A
    // missing current name selects nothing (id 0) but still shows as text. An empty name selects
    // the first factory preset, and a file named only the extension is listed under that name.
    const Case cases[] {
        { "no folder", {}, "Classic Advanced View", {}, 1, "Classic Advanced View" },
        { "two files", { "Kick B" + ext, "Kick A" + ext, "notes.txt" }, "Kick B", { "Kick A", "Kick B" }, 1002, "Kick B" },
        { "factory current", { "kit" + ext, "Analog" + ext, "Kit" + ext }, "Analog", { "Analog", "Kit", "kit" }, 5, "Analog" },
        { "current file gone", { "Kick A" + ext }, "Gone", { "Kick A" }, 0, "Gone" },
        { "empty name", { "Kick A" + ext }, "", { "Kick A" }, 1, "Classic Advanced View" },
        { "name is only the extension", { ext, "B" + ext }, ext, { ext, "B" }, 1001, ext },
    };

    for (const auto& c : cases)
    {
        presetFolder().deleteRecursively();
        for (const auto& file : c.files)
            writePreset (file, "x");
        {
            // The current preset name is written under editorStateLock before the editor opens and
            // reads it.
            const juce::ScopedLock lock (processor.editorStateLock);
            processor.currentPresetName = c.current;
        }
        auto& e = open();

        std::vector<int> expected;
        for (int i = 0; i < factory.size(); ++i)
            expected.push_back (i + 1);
        if (! c.userItems.isEmpty())
            expected.push_back (0);
        for (int i = 0; i < c.userItems.size(); ++i)
            expected.push_back (1001 + i);
        EXPECT_EQ (menuEntries (e.presetBox), expected) << c.what;

        for (int i = 0; i < factory.size(); ++i)
            EXPECT_EQ (e.presetBox.getItemText (i), factory[i]) << c.what;
        for (int i = 0; i < c.userItems.size(); ++i)
            EXPECT_EQ (e.presetBox.getItemText (factory.size() + i), c.userItems[i]) << c.what;

        EXPECT_EQ (e.presetBox.getSelectedId(), c.selectedId) << c.what;
        EXPECT_EQ (e.presetBox.getText(), c.text) << c.what;
        EXPECT_EQ (e.userPresetFiles.size(), c.userItems.size()) << c.what;
        pumpMessages();
        // Filling the menu must not select or load a preset, even once queued messages have run.
        EXPECT_EQ (processor.getCurrentPresetName(), c.current) << c.what << ": filling the menu loads nothing";
        editor.reset();
    }
}

TEST_F (EditorWindowTest, ChoosingAFactoryPresetLoadsItAndRebuildsThePanels)
{
    auto& e = open();
    // A synchronous selection loads the preset at once; its panels are rebuilt without waiting for
    // an audio block.
    e.presetBox.setSelectedId (2, juce::sendNotificationSync); // "Classic 808 Sweet Spot": Classic 808 everywhere in module 1
    EXPECT_EQ (processor.getCurrentPresetName(), "Classic 808 Sweet Spot");
    EXPECT_EQ (e.currentPresetName, "Classic 808 Sweet Spot");
    EXPECT_FLOAT_EQ (rawValue (processor, "m1_voice1_algorithm"), 0.0f);
    EXPECT_EQ (EditorTestAccess::visibleKnobs (e.panels[0]), (std::vector<int> { 3, 5 })) << "without waiting for audio";
    // 13 entries: no user files exist here, and the menu is not filled again.
    EXPECT_EQ (menuEntries (e.presetBox).size(), 13u) << "the menu is not refilled";

    // Programmatic changes while the menu is refilled load nothing.
    e.refillingPresetList = true;
    // While refillingPresetList is set, a selection change loads nothing.
    e.presetBox.setSelectedId (5, juce::sendNotificationSync);
    e.refillingPresetList = false;
    EXPECT_EQ (processor.getCurrentPresetName(), "Classic 808 Sweet Spot");
}

TEST_F (EditorWindowTest, AUserPresetThatFailsToLoadCanBeChosenAgain)
{
    // The file is not XML, so every attempt must fail the same way.
    writePreset (juce::String ("Broken") + edition::presetExtension, "<not xml");
    auto& e = open();
    const float frequency = rawValue (processor, "m1_voice1_frequency");

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        e.presetBox.setSelectedId (1001, juce::sendNotificationSync);
        auto* dialog = findDialogContent<InfoDialog>();
        ASSERT_NE (dialog, nullptr) << attempt;
        EXPECT_EQ (dialog->titleLabel.getText(), "Preset Load Failed");
        EXPECT_EQ (dialog->messageLabel.getText(), "Could not read preset file.");
        // The selection goes back to id 1, so choosing 1001 again is a real change and runs the
        // load again.
        EXPECT_EQ (e.presetBox.getSelectedId(), 1) << "the preset still loaded is shown again";
        EXPECT_EQ (processor.getCurrentPresetName(), "Classic Advanced View");
        EXPECT_FLOAT_EQ (rawValue (processor, "m1_voice1_frequency"), frequency);
        dialog->closeButton.triggerClick();
        pumpMessages();
        EXPECT_EQ (countDialogWindows(), 0);
    }

    // The same file rewritten as a valid preset now loads under the name "Broken" and sets
    // m1_voice1_frequency to 0.25.
    writePreset (juce::String ("Broken") + edition::presetExtension,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KorvaldaX2Preset version=\"1\" m1_voice1_frequency=\"0.25\"/>\r\n");
    e.presetBox.setSelectedId (1001, juce::sendNotificationSync);
    EXPECT_EQ (countDialogWindows(), 0);
    EXPECT_EQ (processor.getCurrentPresetName(), "Broken");
    EXPECT_EQ (e.currentPresetName, "Broken");
    EXPECT_FLOAT_EQ (rawValue (processor, "m1_voice1_frequency"), 0.25f);
}

TEST_F (EditorWindowTest, SavingAsksForANameStoresTheFileAndSelectsIt)
{
    auto& e = open();
    struct Case
    {
        juce::String typed, stored;
    };
    // A repeated "Kit" is stored as "Kit 2", and "analog" is stored with " User" appended.
    const Case cases[] { { "Kit", "Kit" }, { "Kit", "Kit 2" }, { "analog", "analog User" } };

    for (const auto& c : cases)
    {
        PresetNameDialog* dialog = nullptr;
        // The lambda opens the dialog and returns the name it offers, or "(no dialog)";
        // namedAtASecondOfItsMaking must accept that text.
        EXPECT_TRUE (namedAtASecondOfItsMaking ([&] {
            e.promptSaveUserPreset();
            dialog = findDialogContent<PresetNameDialog>();
            return dialog != nullptr ? dialog->nameEditor.getText() : juce::String ("(no dialog)");
        })) << "the dialog offers the default name";
        ASSERT_NE (dialog, nullptr);
        // The editor counts its own open dialogs: one while the prompt is up, none after saving.
        EXPECT_EQ (EditorTestAccess::openDialogCount (e), 1);
        dialog->nameEditor.setText (c.typed, juce::dontSendNotification);
        dialog->saveButton.triggerClick();
        pumpMessages();

        EXPECT_TRUE (presetFolder().getChildFile (c.stored + edition::presetExtension).existsAsFile()) << c.stored;
        EXPECT_EQ (e.currentPresetName, c.stored);
        EXPECT_EQ (e.presetBox.getText(), c.stored);
        EXPECT_GE (e.presetBox.getSelectedId(), 1001);
        EXPECT_EQ (EditorTestAccess::openDialogCount (e), 0);
    }
    // Three saves leave three user files.
    EXPECT_EQ (e.userPresetFiles.size(), 3);

    // An empty name goes to the processor unchanged, which stores the default name.
    EXPECT_TRUE (namedAtASecondOfItsMaking ([&] {
        e.saveUserPresetNamed ("");
        return e.currentPresetName;
    }));
}

TEST_F (EditorWindowTest, AFailedSaveSaysSo)
{
    // A file where the preset folder should be: the folder can't be made.
    presetFolder().getParentDirectory().createDirectory();
    // A plain file sits where the preset folder should be, so creating the folder fails.
    presetFolder().replaceWithText ("in the way");
    auto& e = open();
    e.saveUserPresetNamed ("Kit");

    auto* dialog = findDialogContent<InfoDialog>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->titleLabel.getText(), "Preset Save Failed");
    EXPECT_EQ (dialog->messageLabel.getText(), "Could not create preset folder.");
    EXPECT_EQ (e.currentPresetName, "Classic Advanced View");
    // The failure dialog is drawn with the editor's look and feel.
    EXPECT_EQ (&dialog->getLookAndFeel(), &e.lookAndFeel);
}

TEST_F (EditorWindowTest, ClosingTheEditorDismissesItsDialogsFirst)
{
    auto& e = open();
    e.promptSaveUserPreset();
    presetFolder().getParentDirectory().createDirectory();
    presetFolder().replaceWithText ("in the way");
    e.saveUserPresetNamed ("Kit"); // a failure dialog
    // Two dialogs: the name prompt and the save-failure message.
    ASSERT_EQ (EditorTestAccess::openDialogCount (e), 2);
    ASSERT_EQ (countDialogWindows(), 2);

    auto* nameDialog = findDialogContent<PresetNameDialog>();
    ASSERT_NE (nameDialog, nullptr);
    EXPECT_EQ (&nameDialog->getLookAndFeel(), &e.lookAndFeel);
    // The save callback is copied so it can be called after the editor has gone.
    auto callback = nameDialog->saveCallback;

    editor.reset();
    EXPECT_EQ (countDialogWindows(), 0) << "gone with the editor, not left on the default look and feel";
    pumpMessages();

    // A name confirmed after the editor closed saves nothing.
    presetFolder().deleteFile();
    // With the blocking file removed a save could succeed, so the missing preset file shows the
    // late callback did nothing.
    callback ("Late");
    EXPECT_FALSE (presetFolder().getChildFile (juce::String ("Late") + edition::presetExtension).exists());
    EXPECT_NE (processor.getCurrentPresetName(), "Late");
}

// ---- about overlay --------------------------------------------------------------------------------

TEST_F (EditorWindowTest, AboutOverlayOpensOnTopAndCloses)
{
    auto& e = open();
    auto& overlay = e.aboutOverlay;

    // Closed means the flag is off, the overlay is hidden, and it takes no mouse clicks, for
    // itself or its children.
    auto expectClosed = [&] (const char* when) {
        EXPECT_FALSE (EditorTestAccess::open (overlay)) << when;
        EXPECT_FALSE (overlay.isVisible()) << when;
        bool self = true, children = true;
        overlay.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << when;
    };
    expectClosed ("after construction");
    e.timerCallback();
    expectClosed ("after a tick");

    e.legalInfosButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE (EditorTestAccess::open (overlay));
    EXPECT_TRUE (overlay.isVisible());
    bool self = false, children = false;
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children);
    EXPECT_EQ (e.getChildComponent (e.getNumChildComponents() - 1), &overlay);
    // The close button sits where the layout test places it for the 1160 by 760 window.
    EXPECT_EQ (overlay.closeButton.getBounds(), Rect (760, 181, 82, 26));
    e.timerCallback();
    EXPECT_TRUE (overlay.isVisible()) << "stays open over ticks";

    EXPECT_EQ (overlay.titleLabel.getText(), "KorvaldaX2 v1.1.2");
    EXPECT_EQ (overlay.aboutText.getText(), "KorvaldaX2\nVersion 1.1.2\n\nFormat\nVST3\n\nDeveloper\nBrisvaneDSP");
    EXPECT_TRUE (overlay.aboutText.isReadOnly());
    EXPECT_TRUE (overlay.aboutText.isMultiLine());
    EXPECT_FALSE (overlay.aboutText.isCaretVisible());
    EXPECT_FALSE (overlay.aboutText.isPopupMenuEnabled());
    EXPECT_FALSE (overlay.aboutText.areScrollbarsShown());

    // No logo is drawn over the open overlay.
    auto logoPixels = [&] {
        // Paints only what is drawn over the children and counts the non-transparent pixels in the
        // product logo box and the maker logo box.
        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        {
            juce::Graphics g (image);
            e.paintOverChildren (g);
        }
        int drawn = 0;
        for (auto box : { Rect (20, 12, 210, 40), editor_window_layout::makerLogoBounds (e.getWidth()) })
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return drawn;
    };
    EXPECT_EQ (logoPixels(), 0);

    overlay.closeButton.triggerClick();
    pumpMessages();
    expectClosed ("after Close");
    // Over 500 visible pixels shows the logos are painted again once the overlay closes.
    EXPECT_GT (logoPixels(), 500) << "the logos are back";
}

// The about text keeps the colour it was inserted with unless recoloured; it
// must follow the skin (slot 9) and the title stay readable on the light card.
TEST_F (EditorWindowTest, AboutTextsFollowTheSkin)
{
    auto& e = open();
    e.openAboutOverlay();

    // The order 1, 0, 1 covers switching both ways; toggleSkin is called only when the editor is
    // in the other skin.
    for (int skin : { 1, 0, 1 })
    {
        if (e.skinIndex != skin)
            e.toggleSkin();
        e.timerCallback();
        const auto& p = e.lookAndFeel.getPalette();

        const auto text = e.aboutOverlay.aboutText.createComponentSnapshot (e.aboutOverlay.aboutText.getLocalBounds());
        // The pixel with the highest alpha is taken to be a glyph core, whose colour should be
        // slot 9.
        juce::Colour strongest;
        for (int y = 0; y < text.getHeight(); ++y)
            for (int x = 0; x < text.getWidth(); ++x)
                if (text.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = text.getPixelAt (x, y);
        // Antialiased glyph cores come back within a step of the colour.
        for (auto [channel, expected] : { std::pair { strongest.getRed(), p[9].getRed() },
                                          std::pair { strongest.getGreen(), p[9].getGreen() },
                                          std::pair { strongest.getBlue(), p[9].getBlue() } })
            EXPECT_NEAR ((int) channel, (int) expected, 2) << "skin " << skin;

        // The backdrop is the same dim black in both skins; the card is the skin's.
        juce::Image backdrop (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        {
            juce::Graphics g (backdrop);
            e.aboutOverlay.paint (g);
        }
        // The backdrop is black with alpha 0x8a at (5, 5), outside the card, in both skins.
        EXPECT_EQ (backdrop.getPixelAt (5, 5).getARGB(), 0x8a000000u) << "skin " << skin;
        const auto inner = backdrop.getPixelAt (400, 500); // inside the card, below the text
        // Inside the card the colour is slot 3 with slot 4 drawn over it at alpha 0x6b, within 2
        // per channel.
        const auto expectedInner = p[3].overlaidWith (p.at (4, 0x6b));
        EXPECT_NEAR ((int) inner.getRed(), (int) expectedInner.getRed(), 2) << "skin " << skin;
        EXPECT_NEAR ((int) inner.getGreen(), (int) expectedInner.getGreen(), 2) << "skin " << skin;
        EXPECT_NEAR ((int) inner.getBlue(), (int) expectedInner.getBlue(), 2) << "skin " << skin;

        const auto title = e.aboutOverlay.titleLabel.findColour (juce::Label::textColourId);
        EXPECT_EQ (title, p[8]) << "skin " << skin;
        const auto card = p[3];
        // The title (slot 8) and the text (slot 9) must each differ from the card's perceived
        // brightness by more than 0.4.
        EXPECT_GT (std::abs (title.getPerceivedBrightness() - card.getPerceivedBrightness()), 0.4f) << "skin " << skin;
        EXPECT_GT (std::abs (p[9].getPerceivedBrightness() - card.getPerceivedBrightness()), 0.4f) << "skin " << skin;
    }
}

// ---- logos -----------------------------------------------------------------------------------------

TEST (EditorLogos, OpaqueBoundsOfAnImage)
{
    struct Case
    {
        const char* what;
        juce::Image image;
        std::vector<std::pair<juce::Point<int>, juce::uint8>> pixels; // alpha (or value) per pixel
        Rect expected;
    };
    // Traced: a pixel counts with alpha 9 but not with alpha 8, and the box grows 2 pixels each
    // way, clipped to the image, so (5, 4) gives (3, 2, 5, 5) and (0, 0) gives (0, 0, 3, 3). An
    // image without such a pixel, or an RGB image without alpha, gives its full bounds; a null
    // image gives an empty rectangle.
    const Case cases[] {
        { "null", {}, {}, {} },
        { "all transparent", juce::Image (juce::Image::ARGB, 10, 10, true), { { { 4, 4 }, 8 } }, { 0, 0, 10, 10 } },
        { "one pixel", juce::Image (juce::Image::ARGB, 20, 10, true), { { { 5, 4 }, 9 } }, { 3, 2, 5, 5 } },
        { "corner", juce::Image (juce::Image::ARGB, 20, 10, true), { { { 0, 0 }, 255 } }, { 0, 0, 3, 3 } },
        { "span", juce::Image (juce::Image::ARGB, 40, 20, true), { { { 6, 5 }, 200 }, { { 30, 12 }, 40 } }, { 4, 3, 29, 12 } },
        { "single channel", juce::Image (juce::Image::SingleChannel, 16, 16, true), { { { 8, 8 }, 200 } }, { 6, 6, 5, 5 } },
        { "opaque RGB", juce::Image (juce::Image::RGB, 12, 7, true), {}, { 0, 0, 12, 7 } },
    };
    for (const auto& c : cases)
    {
        auto image = c.image;
        for (const auto& [point, alpha] : c.pixels)
            image.setPixelAt (point.x, point.y, juce::Colour (0x00ffffffu).withAlpha (alpha));
        EXPECT_EQ (KorvaldaAudioProcessorEditor::findOpaqueBounds (image), c.expected) << c.what;
    }
}

TEST (EditorLogos, FittedBoundsKeepTheAspect)
{
    struct Case
    {
        Rect source, destination, expected;
    };
    // Traced: 2240 by 480 scaled to a height of 40 is 186.7 wide, rounded to 187 and placed at 20
    // + (210 - 187) / 2 = 31; 1000 by 100 scaled to a width of 210 is 21 high, at y 21; a 2 by
    // 1000 source is held to 1 pixel wide; a zero source or destination gives an empty rectangle.
    const Case cases[] {
        { { 0, 0, 2240, 480 }, { 20, 12, 210, 40 }, { 31, 12, 187, 40 } }, // narrower than the box: centred across
        { { 0, 0, 1000, 100 }, { 20, 12, 210, 40 }, { 20, 21, 210, 21 } }, // wider: centred down
        { { 0, 0, 420, 80 }, { 20, 12, 210, 40 }, { 20, 12, 210, 40 } },   // same aspect: fitted to the width
        { { 10, 10, 2, 1000 }, { 0, 0, 100, 10 }, { 49, 0, 1, 10 } },      // at least one pixel wide
        { { 0, 0, 0, 10 }, { 0, 0, 100, 10 }, {} },
        { { 0, 0, 10, 10 }, { 0, 0, 100, 0 }, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (editor_window_layout::fittedLogoBounds (c.source, c.destination), c.expected) << c.source.toString();

    // Drawn into its box: the crop of a logo whose content sits inside a
    // transparent margin fills exactly the fitted rectangle.
    juce::Image logo (juce::Image::ARGB, 200, 100, true);
    logo.clear ({ 52, 27, 96, 46 }, juce::Colours::white);
    const auto crop = KorvaldaAudioProcessorEditor::findOpaqueBounds (logo);
    // The white block at (52, 27, 96, 46) plus the 2-pixel margin gives (50, 25, 100, 50).
    EXPECT_EQ (crop, Rect (50, 25, 100, 50));
    juce::Image target (juce::Image::ARGB, 240, 60, true);
    {
        juce::Graphics g (target);
        KorvaldaAudioProcessorEditor::drawLogoFitted (g, logo, crop, { 20, 10, 200, 40 });
    }
    const auto fitted = editor_window_layout::fittedLogoBounds (crop, { 20, 10, 200, 40 });
    // The 2:1 crop fills the 40-pixel height as 80 by 40, centred at x = 20 + (200 - 80) / 2 = 80.
    EXPECT_EQ (fitted, Rect (80, 10, 80, 40));
    EXPECT_EQ (target.getPixelAt (fitted.getCentreX(), fitted.getCentreY()).getAlpha(), 255);
    // Three pixels outside the fitted rectangle on either side nothing is drawn, so the
    // transparent margin was cropped away.
    EXPECT_EQ (target.getPixelAt (fitted.getX() - 3, fitted.getCentreY()).getAlpha(), 0);
    EXPECT_EQ (target.getPixelAt (fitted.getRight() + 3, fitted.getCentreY()).getAlpha(), 0);
}

TEST_F (EditorWindowTest, SaveIconDiffersByStateAndSkinAndSurvivesTinySizes)
{
    auto& e = open();
    // Resizes the button, then paints it into a fresh transparent image of that size.
    auto render = [&] (int w, int h, bool highlighted, bool down) {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        e.saveButton.setSize (w, h);
        e.saveButton.paintButton (g, highlighted, down);
        return image;
    };
    auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto normal = render (34, 28, false, false);
    EXPECT_FALSE (same (normal, render (34, 28, true, false)));
    EXPECT_FALSE (same (normal, render (34, 28, false, true)));
    e.toggleSkin();
    EXPECT_FALSE (same (normal, render (34, 28, false, false)));
    // Tiny sizes only have to paint without failing; the 0 by 0 case is raised to 1 by 1 so the
    // image has a pixel.
    for (auto size : { std::pair { 14, 10 }, std::pair { 1, 1 }, std::pair { 0, 0 } })
        render (juce::jmax (size.first, 1), juce::jmax (size.second, 1), false, false);
}

// ---- screenshot mode ---------------------------------------------------------------------------------

TEST (ScreenshotMode, RequestedByTheVariableOrTheCommandWord)
{
    struct Case
    {
        const char* environment;
        const char* arguments;
        bool requested;
    };
    // Any non-empty variable requests the mode, even "0". The word must appear with exact case and
    // its hyphen, anywhere in the arguments, as in "--opt=capture-screenshots-please";
    // "capture-screenshot" alone does not count.
    const Case cases[] {
        { "", "", false },
        { "1", "", true },
        { "0", "", true },
        { "", "--capture-screenshots", true },
        { "", "-x --opt=capture-screenshots-please", true },
        { "", "Capture-Screenshots", false },
        { "", "capture screenshots", false },
        { "", "capture-screenshot", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (screenshot_mode::isRequested (c.environment, c.arguments), c.requested)
            << "'" << c.environment << "' '" << c.arguments << "'";
}

TEST (ScreenshotMode, CommandLineDropsTheProgramAndJoinsTheRest)
{
    struct Case
    {
        std::string bytes;
        const char* joined;
    };
    // Arguments come as a Linux process command line, each ended by a NUL. The first item (the
    // program) is dropped, an empty item stays as an empty string (giving " x"), an unended last
    // item is still read, and an empty block gives no arguments.
    const Case cases[] {
        { std::string ("/usr/bin/host\0--capture-screenshots\0", 36), "--capture-screenshots" },
        { std::string ("host\0a b\0c\0", 11), "a b c" },
        { std::string ("host\0", 5), "" },
        { std::string ("host\0\0x\0", 8), " x" },
        { std::string ("host\0tail", 9), "tail" },
        { std::string(), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (platform::linux_only::argumentsOfCommandLine (juce::MemoryBlock (c.bytes.data(), c.bytes.size()))
                       .joinIntoString (" "),
                   c.joined);
}

TEST (ScreenshotMode, FolderBesideTheBundleElseUnderBuild)
{
    ScratchHome scratch;
    const auto root = scratch.folder();
    const auto bundleModule = root.getChildFile ("plugins/KorvaldaX2.vst3/Contents/x86_64-linux/KorvaldaX2.so");
    bundleModule.getParentDirectory().createDirectory();
    const auto cwd = root.getChildFile ("work");

    struct Case
    {
        const char* what;
        juce::File module, expected;
    };
    // For the bundle module, four levels up (x86_64-linux, Contents, KorvaldaX2.vst3, plugins) is
    // the existing plugins folder, so screenshots go beside the bundle. When that ancestor is
    // missing, or the module is unknown, they go under build/ in the working folder.
    const Case cases[] {
        { "bundle layout", bundleModule, root.getChildFile ("plugins/GuiScreenshots") },
        { "four levels up missing", root.getChildFile ("a/b/c/d/e.so"), cwd.getChildFile ("build/GuiScreenshots") },
        { "unknown module", juce::File(), cwd.getChildFile ("build/GuiScreenshots") },
    };
    for (const auto& c : cases)
        EXPECT_EQ (screenshot_mode::screenshotFolder (c.module, cwd), c.expected) << c.what;

    // The module of this code is found through the loader.
    EXPECT_EQ (screenshot_mode::thisModuleFile(), juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}

TEST (ScreenshotMode, PngWriterReplacesTheTargetOrLeavesItAlone)
{
    ScratchHome scratch;
    const auto folder = scratch.folder().getChildFile ("shots");
    folder.createDirectory();
    juce::Image image (juce::Image::ARGB, 64, 32, true);
    image.clear (image.getBounds(), juce::Colours::orange);

    auto pngFilesIn = [] (const juce::File& dir) { return dir.findChildFiles (juce::File::findFiles, false, "*").size(); };

    const auto target = folder.getChildFile ("shot.png");
    juce::MemoryBlock junk (1 << 20);
    // One MiB of junk first: a PNG under 4096 bytes afterwards proves the file was replaced, not
    // appended to.
    target.replaceWithData (junk.getData(), junk.getSize());
    ASSERT_TRUE (screenshot_mode::writePng (image, target));
    const auto first = juce::ImageFileFormat::loadFrom (target);
    EXPECT_EQ (first.getBounds(), image.getBounds());
    EXPECT_LT (target.getSize(), 4096) << "replaced, not appended to";
    ASSERT_TRUE (screenshot_mode::writePng (image, target));
    // Writing again leaves a single file in the folder, with no temporary file beside it.
    EXPECT_EQ (pngFilesIn (folder), 1) << "no temporary file left";

    // A folder in the target's place (even an empty one), or a file in its
    // folder's place: false, nothing touched, nothing left behind.
    const auto blocked = folder.getChildFile ("blocked.png");
    // A directory at the target path, a target under a regular file and a null image all return
    // false; the earlier shot stays readable.
    blocked.createDirectory();
    EXPECT_FALSE (screenshot_mode::writePng (image, blocked));
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_EQ (pngFilesIn (folder), 1);
    EXPECT_FALSE (screenshot_mode::writePng (image, target.getChildFile ("inside.png")));
    EXPECT_FALSE (screenshot_mode::writePng ({}, folder.getChildFile ("null.png")));
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (target).getBounds(), image.getBounds());
}

// In the screenshot mode the ticks only count; the skin steps change what the
// editor shows, never the skin the processor saves.
TEST_F (EditorWindowTest, ScreenshotModeSkipsTheSyncAndLeavesTheSavedSkin)
{
    auto& e = open();
    // A screenshotStep of 0 or more turns the mode on; -1 below turns it off again.
    e.screenshotStep = 0;
    processor.voiceTriggerCount[1].store (5);
    processor.getParameterTree().getParameter ("korvaldax2_global_velocity_sensitivity_enabled")->setValue (1.0f);
    for (int tick = 0; tick < 3; ++tick)
        e.timerCallback();
    // In the mode the ticks only count: the trigger count of voice 1 and the silent velocity
    // change are not applied.
    EXPECT_EQ (e.screenshotTick, 3);
    EXPECT_EQ (e.screenshotStep, 0);
    EXPECT_FALSE (EditorTestAccess::voiceActive (e.panels[1]));
    EXPECT_EQ (e.velocityToggle.getButtonText(), "OFF");

    e.skinIndex = 1;
    // With skinIndex 1, step 0 still shows the dark skin in the look and feel.
    e.advanceScreenshotCapture(); // step 0: dark
    EXPECT_EQ (e.screenshotStep, 1);
    EXPECT_EQ (EditorTestAccess::skin (e.lookAndFeel), 0);
    e.screenshotStep = 2;
    e.advanceScreenshotCapture(); // step 2: light
    EXPECT_EQ (e.screenshotStep, 3);
    EXPECT_EQ (e.skinIndex, 1);
    EXPECT_EQ (EditorTestAccess::skin (e.lookAndFeel), 1);
    EXPECT_EQ (e.skinButton.getButtonText(), "D");
    // Step 2 shows the light skin, yet the processor still stores the dark one.
    EXPECT_FALSE (processor.isEditorSkinLight());

    e.screenshotStep = -1;
    e.timerCallback();
    // With the mode off, the next tick applies the pending trigger count and the velocity switch.
    EXPECT_TRUE (EditorTestAccess::voiceActive (e.panels[1]));
    EXPECT_EQ (e.velocityToggle.getButtonText(), "ON");
}

// ---- pictures for people -------------------------------------------------------------------------------

// Renders the window in both skins, with the about overlay closed and open,
// into editor-renders/ in the build folder; nothing here compares pixels.
TEST_F (EditorWindowTest, RendersTheWindowForReview)
{
    // KORVALDA_EDITOR_RENDERS names the output folder.
    const juce::File folder (KORVALDA_EDITOR_RENDERS);
    folder.createDirectory();
    auto& e = open();
    processor.voiceTriggerCount[0].store (1);
    // One trigger count and a tick light the first panel in the shots.
    e.timerCallback();

    // Dark, then light, each with the overlay closed and then open; the loop ends in the light
    // skin, which the shots after it keep.
    for (int skin : { 0, 1 })
    {
        if (e.skinIndex != skin)
            e.toggleSkin();
        for (bool about : { false, true })
        {
            e.aboutOverlay.setOpen (about);
            const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
            const auto name = juce::String ("window_") + (skin == 0 ? "dark" : "light") + (about ? "_about" : "") + ".png";
            ASSERT_TRUE (screenshot_mode::writePng (image, folder.getChildFile (name)));
        }
    }
    e.aboutOverlay.setOpen (false);

    // Dense panels and the modulation view, in the light skin.
    const float algorithms[] { 5.0f, 7.0f, 12.0f, 13.0f, 9.0f, 0.0f };
    // A chosen algorithm per panel, set as the host would set it and applied at once without
    // audio.
    for (int i = 0; i < KorvaldaAudioProcessorEditor::panelCount; ++i)
        setFromHost (processor, makeDrumPanelIds (i).algorithmId, algorithms[i]);
    e.applyVoiceAlgorithms();
    // Calls onDragStart on panel 1's fifth visible knob before the snapshot is taken.
    EditorTestAccess::knob (e.panels[1], EditorTestAccess::visibleKnobs (e.panels[1])[4]).onDragStart();
    ASSERT_TRUE (screenshot_mode::writePng (e.createComponentSnapshot (e.getLocalBounds()), folder.getChildFile ("window_light_dense.png")));
    e.setModulationView (true);
    // Set after the modulation view is turned on, before the last snapshot is written.
    setFromHost (processor, "voice5_mod_type", 1.0f);
    ASSERT_TRUE (screenshot_mode::writePng (e.createComponentSnapshot (e.getLocalBounds()), folder.getChildFile ("window_light_modulation.png")));
}
