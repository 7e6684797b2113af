/*
 * Checks the single-module editor window through the EditorWindowTest fixture: each test calls
 * open() to build the editor over the fixture's processor, then compares bounds, painted pixels,
 * label texts and menu entries with fixed values. A parameter set through setFromHost changes the
 * knob layout only once applyVoiceAlgorithms runs, and voice activity shows only after
 * timerCallback, so the tests call them in that order. Two helpers paint the layer drawn over the
 * children onto a transparent image and look for any visible pixel in a rectangle, which pins down
 * where the header mark lands. The skin test builds a new editor for each skin and resets the
 * fixture's editor between rounds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "EditorTestAccess.h"
#include "EditorEditionSettings.h"
#include "EditorWindowFixture.h"
#include "EditorWindowLayout.h"
#include "EmbeddedAssets.h"
#include "ScreenshotMode.h"

// The single-module window: 820 x 740, one column of three panels with
// 8-pixel margins, the header mark drawn whole, no send-to-main toggle.
using namespace editor_window_test;

namespace
{
// What a component paints over a transparent image of the window's size.
juce::Image paintedOverChildren (KorvaldaAudioProcessorEditor& e)
{
    // The image starts fully transparent, so any alpha left after painting comes only from
    // paintOverChildren.
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g (image);
    e.paintOverChildren (g);
    return image;
}

// Scans y from the top up to the bottom (exclusive) and x likewise, returning at the first pixel
// whose alpha is not zero; an empty area returns false. For {20, 14, 168, 36} it visits x 20 to
// 187 and y 14 to 49.
bool anyOpaque (const juce::Image& image, Rect area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;
    return false;
}
} // namespace

TEST_F (EditorWindowTest, EveryComponentLiesAtItsRectangle)
{
    auto& e = open();
    struct Row
    {
        const char* name;
        Rect actual, expected;
    };
    // Each row pairs a live bound with its expected rectangle in window coordinates; the name is
    // printed when they differ.
    const Row rows[] {
        { "saveButton", e.saveButton.getBounds(), { 277, 18, 34, 28 } },
        { "presetBox", e.presetBox.getBounds(), { 319, 18, 240, 28 } },
        { "legalInfosButton", e.legalInfosButton.getBounds(), { 634, 15, 172, 34 } },
        { "panel 0", e.panels[0].getBounds(), { 12, 76, 796, 185 } },
        { "panel 1", e.panels[1].getBounds(), { 12, 269, 796, 185 } },
        { "panel 2", e.panels[2].getBounds(), { 12, 462, 796, 185 } },
        { "footerArea", e.footerArea, { 12, 655, 796, 56 } },
        { "masterOutLabel", e.masterOutLabel.getBounds(), { 20, 659, 64, 24 } },
        { "outputGainSlider", e.outputGainSlider.getBounds(), { 84, 659, 716, 24 } },
        { "skinButton", e.skinButton.getBounds(), { 20, 686, 24, 18 } },
        { "modulationButton", e.modulationButton.getBounds(), { 58, 683, 118, 24 } },
        { "velocityLabel", e.velocityLabel.getBounds(), { 586, 683, 52, 24 } },
        { "velocityToggle", e.velocityToggle.getBounds(), { 638, 686, 36, 18 } },
        { "velocitySlider", e.velocitySlider.getBounds(), { 682, 686, 116, 18 } },
        { "aboutOverlay", e.aboutOverlay.getBounds(), { 0, 0, 820, 740 } },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.actual, row.expected) << row.name;

    // The footer ends at 655 + 56 = 711, which leaves 728 - 711 = 17 pixels.
    EXPECT_EQ (728 - e.footerArea.getBottom(), 17) << "empty space under the footer";
    EXPECT_TRUE (e.leftColumnArea.isEmpty() && e.rightColumnArea.isEmpty()) << "no module columns";
    EXPECT_EQ (e.sendToMainButton.getParentComponent(), nullptr) << "no send-to-main toggle";
    EXPECT_EQ (e.sendToMainAttachment, nullptr);
    // The logo box is worked out from the width alone: 636 to 804, 2 pixels inside each edge of
    // legalInfosButton (634 to 806).
    EXPECT_EQ (editor_window_layout::makerLogoBounds (820), Rect (636, 17, 168, 30));
    // A non-negative index means the log holds the mark's load message.
    EXPECT_GE (home.indexOfMessage ("asset load ok name=korvalda_mark_png"), 0);
}

TEST_F (EditorWindowTest, PanelsLayOutWithTheirEightPixelMargin)
{
    auto& e = open();
    auto& panel = e.panels[1];

    // These bounds are relative to the panel, not the window.
    EXPECT_EQ (panel.algorithmCombo.getBounds(), Rect (604, 14, 168, 26));
    EXPECT_EQ (panel.modeLabel.getBounds(), Rect (538, 8, 58, 38));
    EXPECT_EQ (panel.titleLabel.getBounds(), Rect (18, 8, 448, 38));
    EXPECT_EQ (panel.muteButton.getBounds(), Rect (490, 18, 40, 18));

    // Sparse: "Classic Expert" shows four knobs in one row.
    const auto sparse = EditorTestAccess::visibleKnobs (panel);
    ASSERT_EQ (sparse.size(), 4u);
    // Columns step by 195: each knob is 191 wide with a 4-pixel gap, and its label sits 1 pixel
    // inside it on each side (189 wide).
    const int sparseX[] { 10, 205, 400, 595 };
    for (size_t k = 0; k < sparse.size(); ++k)
    {
        EXPECT_EQ (EditorTestAccess::knob (panel, sparse[k]).getBounds(), Rect (sparseX[k], 66, 191, 76)) << k;
        EXPECT_EQ (EditorTestAccess::knobLabel (panel, sparse[k]).getBounds(), Rect (sparseX[k] + 1, 46, 189, 18)) << k;
    }
    EXPECT_EQ (EditorTestAccess::volumeLabel (panel).getBounds(), Rect (8, 146, 64, 24));
    EXPECT_EQ (EditorTestAccess::volumeSlider (panel).getBounds(), Rect (72, 146, 716, 24));

    // Dense: "Clap" (choice 9) shows six knobs in two rows.
    setFromHost (processor, "korvalda_voice2_algorithm", 9.0f);
    // Without this call the panel would still show the sparse layout checked above.
    e.applyVoiceAlgorithms();
    const auto dense = EditorTestAccess::visibleKnobs (panel);
    ASSERT_EQ (dense.size(), 6u);
    for (size_t k = 0; k < dense.size(); ++k)
    {
        // Three knobs per row: k = 4 gives column 1, row 1, so a knob at (369, 100) and a label at
        // (271, 98).
        const int column = (int) k % 3, row = (int) k / 3;
        EXPECT_EQ (EditorTestAccess::knob (panel, dense[k]).getBounds(), Rect (109 + 260 * column, 48 + 52 * row, 58, 58)) << k;
        EXPECT_EQ (EditorTestAccess::knobLabel (panel, dense[k]).getBounds(), Rect (11 + 260 * column, 46 + 52 * row, 254, 15)) << k;
    }
    // The dense layout raises the volume row by 2 pixels, from 146 to 144.
    EXPECT_EQ (EditorTestAccess::volumeLabel (panel).getBounds(), Rect (8, 144, 64, 24));
    EXPECT_EQ (EditorTestAccess::volumeSlider (panel).getBounds(), Rect (72, 144, 716, 24));

    // The modulation overlay and what lies in it.
    e.setModulationView (true);
    EXPECT_EQ (panel.modulationOverlay.getBounds(), Rect (8, 48, 780, 127));
    EXPECT_EQ (panel.lfoDepth.getBounds(), Rect (700, 17, 64, 92));
    EXPECT_EQ (panel.lfoDestination.getBounds(), Rect (60, 7, 626, 24));
    EXPECT_EQ (panel.lfoRate.getBounds(), Rect (14, 37, 68, 84));
    EXPECT_EQ (panel.lfoShape.getBounds(), Rect (536, 38, 150, 24));
    EXPECT_EQ (panel.lfoEnable.getBounds(), Rect (94, 68, 72, 26));
    EXPECT_EQ (panel.lfoSync.getBounds(), Rect (172, 68, 56, 26));
    EXPECT_EQ (panel.lfoDivision.getBounds(), Rect (234, 69, 98, 24));
    EXPECT_EQ (panel.lfoReset.getBounds(), Rect (338, 68, 70, 26));
    EXPECT_EQ (panel.modulationOverlay.destinationLabel.getBounds(), Rect (10, 6, 44, 26));
    // The envelope controls are checked right after setting the parameter, with no call to
    // applyVoiceAlgorithms.
    setFromHost (processor, "voice2_mod_type", 1.0f);
    EXPECT_EQ (panel.envelopeAttack.getBounds(), Rect (36, 37, 80, 84));
    EXPECT_EQ (panel.envelopeDecay.getBounds(), Rect (178, 37, 80, 84));
}

TEST_F (EditorWindowTest, ClapAndWoodShowTheirKnobsUnderThisEditionsChoices)
{
    auto& e = open();
    struct Case
    {
        float choice;
        std::vector<int> slots;
        juce::StringArray labels;
    };
    // Slots are listed in the order the panel shows them, not ascending, and the labels follow
    // that order; choice 9 shows six knobs, 10 and 12 show five, and all three count as dense.
    const Case cases[] {
        { 9.0f, { 0, 2, 3, 5, 4, 7 }, { "Tune", "Crowd", "Tone", "Decay", "Drive", "Room" } },
        { 10.0f, { 0, 2, 3, 5, 4 }, { "Tune", "Bend", "Tone", "Decay", "Drive" } },
        { 12.0f, { 0, 2, 3, 5, 4 }, { "Tune", "Wood", "Hit", "Decay", "Drive" } },
    };
    for (const auto& c : cases)
    {
        setFromHost (processor, "korvalda_voice2_algorithm", c.choice);
        e.applyVoiceAlgorithms();
        auto& panel = e.panels[1];
        juce::StringArray shown;
        for (int index : EditorTestAccess::visibleKnobs (panel))
            shown.add (EditorTestAccess::knobLabel (panel, index).getText());
        EXPECT_EQ (EditorTestAccess::visibleKnobs (panel), c.slots) << c.choice;
        EXPECT_EQ (shown, c.labels) << c.choice;
        EXPECT_TRUE (EditorTestAccess::dense (panel)) << c.choice;
    }
    // The bass voice's Clap crowd control is its punch slot.
    setFromHost (processor, "korvalda_voice1_algorithm", 9.0f);
    e.applyVoiceAlgorithms();
    // Panel 0 shows slot 1 where panel 1 showed slot 2 for the same choice.
    EXPECT_EQ (EditorTestAccess::visibleKnobs (e.panels[0]), (std::vector<int> { 0, 1, 3, 5, 4, 7 }));
}

TEST_F (EditorWindowTest, TheHeaderMarkIsDrawnWholeAndOnlyReduced)
{
    auto& e = open();
    ASSERT_TRUE (e.productLogo.isValid());
    // Scaling 2240 x 480 by 0.075 gives exactly 168 x 36, the box the next checks expect.
    EXPECT_EQ (e.productLogo.getWidth(), 2240);
    EXPECT_EQ (e.productLogo.getHeight(), 480);

    // The 2240 x 480 mark lands at (20, 14, 168, 36): nothing of it above,
    // below or beside that box, and something inside.
    const auto over = paintedOverChildren (e);
    EXPECT_TRUE (anyOpaque (over, { 20, 14, 168, 36 }));
    // These four areas lie above (y 0 to 13), below (y 50 to 89), left of (x 0 to 19) and right of
    // (x 188 to 587) the mark's box.
    EXPECT_FALSE (anyOpaque (over, { 0, 0, 600, 14 }));
    EXPECT_FALSE (anyOpaque (over, { 0, 50, 600, 40 }));
    EXPECT_FALSE (anyOpaque (over, { 0, 14, 20, 36 }));
    EXPECT_FALSE (anyOpaque (over, { 188, 14, 400, 36 }));

    e.openAboutOverlay();
    // With the about overlay open, paintOverChildren leaves the whole window transparent.
    EXPECT_FALSE (anyOpaque (paintedOverChildren (e), e.getLocalBounds())) << "nothing over the about overlay";
}

TEST_F (EditorWindowTest, AboutTextsNameThisEdition)
{
    auto& e = open();
    EXPECT_EQ (e.aboutOverlay.titleLabel.getText(), "Korvalda v1.1.2");
    EXPECT_EQ (e.aboutOverlay.aboutText.getText(), "Korvalda\nVersion 1.1.2\n\nFormat\nVST3 / AU\n\nDeveloper\nBrisvaneDSP");
    e.openAboutOverlay();
    // The overlay covers the whole window from (0, 0), so these bounds read the same in window
    // coordinates.
    EXPECT_EQ (e.aboutOverlay.closeButton.getBounds(), Rect (590, 171, 82, 26));
    EXPECT_EQ (e.aboutOverlay.titleLabel.getBounds(), Rect (148, 169, 442, 30));
    EXPECT_EQ (e.aboutOverlay.aboutText.getBounds(), Rect (148, 209, 524, 178));
}

TEST_F (EditorWindowTest, PresetMenuListsThisEditionsPresetsAndFiles)
{
    // Both files are written before open() so the menu built then can see them; only the file with
    // this edition's extension is expected in the list.
    writePreset ("Mine.korvaldapreset", "<KorvaldaPreset version=\"1\" name=\"Mine\"/>");
    writePreset ("Theirs.korvaldax2preset", "<KorvaldaX2Preset version=\"1\" name=\"Theirs\"/>");
    auto& e = open();

    // Ids 1 to 23 are the factory presets, then an id 0 entry, then one user entry at
    // firstUserPresetId; "Theirs" adds none.
    std::vector<int> expected;
    for (int id = 1; id <= 23; ++id)
        expected.push_back (id);
    expected.push_back (0);
    expected.push_back (KorvaldaAudioProcessorEditor::firstUserPresetId);
    EXPECT_EQ (menuEntries (e.presetBox), expected);
    // getItemText counts items by index, so index 22 is the last factory preset and index 23 is
    // the user file "Mine".
    EXPECT_EQ (e.presetBox.getItemText (22), "Ritual Funk");
    EXPECT_EQ (e.presetBox.getItemText (23), "Mine");

    // Synchronous notification applies the preset before the next line reads the parameter.
    e.presetBox.setSelectedId (10, juce::sendNotificationSync); // "Dark 808 Handclap"
    EXPECT_EQ (rawValue (processor, "korvalda_voice2_algorithm"), 9.0f);
    EXPECT_EQ (EditorTestAccess::knobLabel (e.panels[1], 7).getText(), "Room");
}

TEST_F (EditorWindowTest, ThreePanelsFollowTheirVoicesActivity)
{
    auto& e = open();
    for (int voice = 0; voice < 3; ++voice)
    {
        // Each round adds one trigger and ticks once, so only that voice's panel should be lit;
        // three more ticks run before the next voice, whose check expects the earlier panel dark
        // again.
        processor.voiceTriggerCount[(size_t) voice].fetch_add (1);
        e.timerCallback();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (EditorTestAccess::voiceActive (e.panels[(size_t) i]), i == voice) << voice << " " << i;
        for (int tick = 0; tick < 3; ++tick)
            e.timerCallback();
    }

    // The light stays lit while the voice's block peak stays above 0.01.
    processor.voicePeakLevel[2].store (0.02f);
    e.timerCallback();
    EXPECT_TRUE (EditorTestAccess::voiceActive (e.panels[2]));
}

// The dark skin's own background: a glow behind the header mark and every
// panel on its own card; the light skin draws neither.
TEST_F (EditorWindowTest, TheDarkSkinGlowsBehindTheMarkAndCardsEveryPanel)
{
    for (bool light : { false, true })
    {
        // The skin is set before open() so the new editor starts in it.
        processor.setEditorSkinLight (light);
        auto& e = open();
        juce::Image window (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        {
            juce::Graphics g (window);
            e.paint (g);
        }
        // Both skins' backgrounds are mirror images about the window's middle
        // (x 410); only the dark skin's glow behind the mark breaks that.
        EXPECT_EQ (window.getPixelAt (150, 40) != window.getPixelAt (670, 40), ! light) << "header glow, light " << light;
        EXPECT_EQ (window.getPixelAt (150, 300), window.getPixelAt (670, 300)) << "light " << light;

        auto& panel = e.panels[0];
        juce::Image card (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        {
            juce::Graphics g (card);
            panel.paint (g);
        }
        EXPECT_NE (card.getPixelAt (20, 120).getAlpha(), 0) << "the card under the knobs, light " << light;
        // Column 0 falls inside the card's 2-pixel inset and stays transparent, while (20, 120)
        // lies on the card.
        EXPECT_EQ (card.getPixelAt (0, 120).getAlpha(), 0) << "outside the card's 2-pixel inset, light " << light;
        // Drops this round's editor so the next open() builds one with the other skin.
        editor.reset();
    }
}

// Screenshots at twice the window's size in both skins, kept for people to
// look at in editor-renders/ (single_window_dark.png, ...).
TEST_F (EditorWindowTest, ScreenshotsOfBothSkinsAreTwiceTheWindowsSize)
{
    const juce::File folder (KORVALDA_EDITOR_RENDERS);
    folder.createDirectory();
    auto& e = open();
    // One trigger and a tick light panel 0, so the screenshots show an active voice.
    processor.voiceTriggerCount[0].store (1);
    e.timerCallback();

    for (int skin : { 0, 1 })
    {
        // Skin 0 is saved as dark and skin 1 as light; the editor toggles only when its skin
        // differs.
        if (e.skinIndex != skin)
            e.toggleSkin();
        const auto file = folder.getChildFile (juce::String ("single_window_") + (skin == 0 ? "dark" : "light") + ".png");
        ASSERT_TRUE (e.writeEditorSnapshot (file));
        const auto image = juce::ImageFileFormat::loadFrom (file);
        // Twice 820 x 740 is 1640 x 1480.
        EXPECT_EQ (image.getWidth(), 1640);
        EXPECT_EQ (image.getHeight(), 1480);
    }

    // Dense panels and the modulation view, for review.
    setFromHost (processor, "korvalda_voice1_algorithm", 5.0f);
    setFromHost (processor, "korvalda_voice2_algorithm", 9.0f);
    setFromHost (processor, "korvalda_voice3_algorithm", 10.0f);
    e.applyVoiceAlgorithms();
    ASSERT_TRUE (screenshot_mode::writePng (e.createComponentSnapshot (e.getLocalBounds()),
                                            folder.getChildFile ("single_window_light_dense.png")));
    // The loop ended on skin 1 (light), so this toggle switches to dark, matching the file names
    // that follow.
    e.toggleSkin();
    e.setModulationView (true);
    setFromHost (processor, "voice2_mod_type", 1.0f);
    ASSERT_TRUE (screenshot_mode::writePng (e.createComponentSnapshot (e.getLocalBounds()),
                                            folder.getChildFile ("single_window_dark_modulation.png")));
    // The modulation view is switched off so the about screenshot shows the overlay over the
    // normal panels.
    e.setModulationView (false);
    e.openAboutOverlay();
    ASSERT_TRUE (screenshot_mode::writePng (e.createComponentSnapshot (e.getLocalBounds()),
                                            folder.getChildFile ("single_window_dark_about.png")));
}
