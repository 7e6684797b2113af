#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "EditorTestAccess.h"
#include "EditionWindows.h"
#include "EditorEditionSettings.h"
#include "EditorWindowFixture.h"
#include "HeaderPixels.h"
#include "CraftedInputs.h"

// Xlib's name for a key event (through the fixture), not JUCE's class.
#undef KeyPress

// The editor window's behaviour that both editions share, against the
// edition's own tables: compiled into both editor test binaries.
using namespace editor_window_test;

namespace
{
// The window this edition's editor must be, as a literal record; an edition
// whose product name has no record fails.
const edition_windows::Window& expectedWindow()
{
    const auto* window = edition_windows::windowOf (edition::productName);
    if (window == nullptr)
        throw std::runtime_error (std::string ("no expected window for ") + edition::productName);
    return *window;
}
} // namespace

TEST_F (EditorWindowTest, CreateEditorReturnsTheWindowAndLogsItsLifecycle)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto* window = dynamic_cast<KorvaldaAudioProcessorEditor*> (created.get());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), expectedWindow().width);
    EXPECT_EQ (window->getHeight(), expectedWindow().height);
    EXPECT_EQ (KorvaldaAudioProcessorEditor::panelCount, expectedWindow().panelCount);
    EXPECT_FALSE (window->isResizable());
    EXPECT_EQ (&window->getLookAndFeel(), &window->lookAndFeel);
    EXPECT_TRUE (window->isTimerRunning());
    EXPECT_EQ (window->getTimerInterval(), 66);
    EXPECT_EQ (window->screenshotStep, -1);

    processor.editorBeingDeleted (created.get());
    created.reset();

    const juce::StringArray expected { "createEditor start", "editor constructor start",
                                       juce::String ("asset load ok name=") + edition::headerImageName,
                                       "asset load ok name=logobrisvane_tr808_header_png",
                                       "editor constructor end", "createEditor end", "editor destructor" };
    int from = 0;
    for (const auto& line : expected)
    {
        const int at = home.indexOfMessage (line, from);
        EXPECT_GE (at, from) << line;
        from = at + 1;
    }
}

TEST_F (EditorWindowTest, ModulationButtonSwitchesEveryPanel)
{
    auto& e = open();
    for (bool on : { true, false })
    {
        e.modulationButton.triggerClick();
        pumpMessages();
        EXPECT_EQ (e.modulationView, on);
        EXPECT_EQ (e.modulationButton.getToggleState(), on);
        for (auto& panel : e.panels)
            EXPECT_EQ (EditorTestAccess::modulationViewShown (panel), on);
    }
    e.setModulationView (true);
    e.clearModulationView();
    for (auto& panel : e.panels)
        EXPECT_FALSE (EditorTestAccess::modulationViewShown (panel));
}

// ---- knob labels ---------------------------------------------------------------------------------

TEST_F (EditorWindowTest, EveryAlgorithmShowsItsKnobsOnEveryPanel)
{
    auto& e = open();
    for (int algorithm = 0; algorithm < 16; ++algorithm)
    {
        for (int i = 0; i < KorvaldaAudioProcessorEditor::panelCount; ++i)
            setFromHost (processor, makeDrumPanelIds (i).algorithmId, (float) algorithm);
        e.applyVoiceAlgorithms();

        for (int i = 0; i < KorvaldaAudioProcessorEditor::panelCount; ++i)
        {
            auto& panel = e.panels[(size_t) i];
            const auto& list = edition::editor::knobLabelsFor (algorithm, i % 3);
            std::vector<int> slots;
            juce::StringArray labels, shown;
            for (int k = 0; k < list.count; ++k)
            {
                slots.push_back (list.knobs[(size_t) k].slot);
                labels.add (list.knobs[(size_t) k].text);
            }
            for (int index : EditorTestAccess::visibleKnobs (panel))
                shown.add (EditorTestAccess::knobLabel (panel, index).getText());
            EXPECT_EQ (EditorTestAccess::visibleKnobs (panel), slots) << algorithm << " panel " << i;
            EXPECT_EQ (shown, labels) << algorithm << " panel " << i;
            EXPECT_EQ (EditorTestAccess::dense (panel), list.count >= 5) << algorithm << " panel " << i;
            EXPECT_EQ (e.cachedAlgorithm[(size_t) i], algorithm);
        }

        // Only Analog to Toms (4-8) give voice 3 labels of its own.
        juce::StringArray voice2, voice3;
        for (int index : EditorTestAccess::visibleKnobs (e.panels[1]))
            voice2.add (EditorTestAccess::knobLabel (e.panels[1], index).getText());
        for (int index : EditorTestAccess::visibleKnobs (e.panels[2]))
            voice3.add (EditorTestAccess::knobLabel (e.panels[2], index).getText());
        EXPECT_EQ (voice2 != voice3, algorithm >= 4 && algorithm <= 8) << algorithm;
    }
}

// Every control a panel binds belongs to the edition's parameter tree, and
// follows its parameter: an ID the tree lacks would leave the control dead.
TEST_F (EditorWindowTest, EveryPanelBindsParametersOfTheEditionsTree)
{
    auto& e = open();
    auto& tree = processor.getParameterTree();
    for (int i = 0; i < KorvaldaAudioProcessorEditor::panelCount; ++i)
    {
        SCOPED_TRACE ("panel " + std::to_string (i));
        const auto ids = makeDrumPanelIds (i);
        EXPECT_EQ (e.panels[(size_t) i].titleLabel.getText(), juce::String (std::string (expectedWindow().panelTitles[(size_t) i])));
        juce::StringArray all (ids.soundIds);
        all.addArray (ids.modulationIds);
        all.addArray ({ ids.volumeId, ids.muteId, ids.algorithmId });
        EXPECT_EQ (all.size(), 8 + 13 + 3);
        for (const auto& id : all)
            EXPECT_NE (tree.getParameter (id), nullptr) << id;

        auto& panel = e.panels[(size_t) i];
        setFromHost (processor, ids.soundIds[0], 0.125f);
        EXPECT_NEAR (EditorTestAccess::knob (panel, 0).getValue(), 0.125, 1.0e-6) << "slot 0 follows its parameter";
        setFromHost (processor, ids.volumeId, 1.5f);
        EXPECT_NEAR (EditorTestAccess::volumeSlider (panel).getValue(), 1.5, 1.0e-6);
        setFromHost (processor, ids.algorithmId, 13.0f);
        EXPECT_EQ (panel.algorithmCombo.getText(), "Ride");
        setFromHost (processor, ids.muteId, 1.0f);
        EXPECT_TRUE (panel.muteButton.getToggleState());
    }
}

TEST_F (EditorWindowTest, FooterControlsEditTheEditionsGlobals)
{
    auto& e = open();

    e.outputGainSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, edition::outputGainId), 0.5f);
    setFromHost (processor, edition::outputGainId, 1.25f);
    EXPECT_NEAR (e.outputGainSlider.getValue(), 1.25, 1.0e-6);

    setFromHost (processor, edition::velocitySensitivityEnabledId, 1.0f);
    EXPECT_TRUE (e.velocityToggle.getToggleState());
    e.velocitySlider.setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (processor, edition::velocitySensitivityId), 0.75f);

    // The send-to-main toggle is a child of the window exactly where the edition has one.
    EXPECT_EQ (e.sendToMainButton.getParentComponent() == &e, edition::hasSendAllToMainToggle);
    EXPECT_EQ (e.sendToMainAttachment != nullptr, edition::hasSendAllToMainToggle);
}

// ---- typed values ---------------------------------------------------------------------------------

// A value typed into a slider's text box is read as the plug-in reads a
// host's text: a comma is the decimal separator where the text has no
// point, and a text the plug-in refuses (one whose number reads two ways,
// or no number) leaves the parameter and the text box as they were.
namespace
{
enum class TextBox
{
    knob,
    volume,
    outputGain,
    envelopeAttack,
    lfoDepth
};

struct TypedCase
{
    TextBox box;
    const char* typed;
    float before;
    std::optional<float> after;
};

const TypedCase typedCases[] {
    { TextBox::knob, "0,5", 0.25f, 0.5f },
    { TextBox::knob, "0.75", 0.25f, 0.75f },
    { TextBox::knob, "1,500", 0.25f, std::nullopt },
    { TextBox::knob, "1,234.5", 0.25f, std::nullopt },
    { TextBox::knob, "abc", 0.25f, std::nullopt },
    { TextBox::volume, "1,25", 0.5f, 1.25f },
    { TextBox::volume, "0,5,1", 1.5f, std::nullopt },
    { TextBox::outputGain, "0,75", 1.5f, 0.75f },
    { TextBox::envelopeAttack, "12,5 ms", 100.0f, 12.5f },
    { TextBox::envelopeAttack, "12,5ms", 100.0f, 12.5f },
    { TextBox::lfoDepth, "-0,5", 0.25f, -0.5f },
    { TextBox::lfoDepth, "1 000", 0.25f, std::nullopt },
};

juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;
    return nullptr;
}

// Opens the slider's text box, types `text` over what it shows and presses
// return.
void typeInto (juce::Slider& slider, const juce::String& text)
{
    slider.showTextBox();
    auto* box = textBoxOf (slider);
    auto* field = box != nullptr ? box->getCurrentTextEditor() : nullptr;
    ASSERT_NE (field, nullptr) << "the slider has no open text box";
    field->selectAll();
    field->insertTextAtCaret (text);
    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (box->getCurrentTextEditor(), nullptr) << "return left the text box open";
}
} // namespace

TEST_F (EditorWindowTest, TypedValuesAreReadAsTheHostsTextsAre)
{
    auto& e = open();
    auto& panel = e.panels[0];
    const auto ids = makeDrumPanelIds (0);

    // An algorithm whose knobs have text boxes (fewer than five knobs).
    int algorithm = 0;
    while (edition::editor::knobLabelsFor (algorithm, 0).count >= 5)
        ++algorithm;
    ASSERT_LT (algorithm, 16);
    setFromHost (processor, ids.algorithmId, (float) algorithm);
    e.applyVoiceAlgorithms();
    ASSERT_FALSE (EditorTestAccess::visibleKnobs (panel).empty());
    const auto knob = EditorTestAccess::visibleKnobs (panel)[0];

    const auto control = [&] (TextBox box) -> std::pair<juce::Slider&, juce::String> {
        switch (box)
        {
            case TextBox::knob: return { EditorTestAccess::knob (panel, knob), ids.soundIds[knob] };
            case TextBox::volume: return { EditorTestAccess::volumeSlider (panel), ids.volumeId };
            case TextBox::outputGain: return { e.outputGainSlider, edition::outputGainId };
            case TextBox::envelopeAttack: return { panel.envelopeAttack, ids.modulationIds[9] };
            case TextBox::lfoDepth: return { panel.lfoDepth, ids.modulationIds[3] };
        }
        throw std::logic_error ("no such text box");
    };

    for (const auto& row : typedCases)
    {
        auto [slider, id] = control (row.box);
        SCOPED_TRACE (id + " typed \"" + row.typed + "\"");
        setFromHost (processor, id, row.before);
        ASSERT_NE (textBoxOf (slider), nullptr);
        const auto shown = textBoxOf (slider)->getText();

        typeInto (slider, row.typed);

        EXPECT_NEAR (rawValue (processor, id), row.after.value_or (row.before), 1.0e-4f);
        EXPECT_NEAR (slider.getValue(), row.after.value_or (row.before), 1.0e-4);
        if (! row.after)
            EXPECT_EQ (textBoxOf (slider)->getText(), shown) << "after a refused text the box shows the value again";
    }
}

TEST_F (EditorWindowTest, SnapshotIsTheWholeWindowAtTwiceItsSize)
{
    auto& e = open();
    const auto file = home.folder().getChildFile ("deep/er/shot.png");
    ASSERT_TRUE (e.writeEditorSnapshot (file));
    const auto image = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (image.getWidth(), expectedWindow().snapshotWidth);
    EXPECT_EQ (image.getHeight(), expectedWindow().snapshotHeight);
}

// The pictures the screenshot mode takes (each skin shown by its step, then
// written): the logos' visible pixels where the window's boxes put them, the
// glow behind the header where the dark skin has one, the background
// centred on the window.
TEST_F (EditorWindowTest, ScreenshotPicturesShowTheHeaderWhereItsBoxesAre)
{
    const auto& window = expectedWindow();
    const juce::File images (KORVALDA_LOGO_IMAGES);
    const auto productLogo = juce::ImageFileFormat::loadFrom (images.getChildFile (std::string (window.productLogoFile)));
    const auto makerLogo = juce::ImageFileFormat::loadFrom (images.getChildFile (std::string (window.makerLogoFile)));

    auto& e = open();
    for (const auto& [step, light] : { std::pair { 0, false }, std::pair { 2, true } })
    {
        e.screenshotStep = step;
        e.advanceScreenshotCapture(); // shows the skin, as the mode's steps 0 and 2 do
        const auto file = home.folder().getChildFile (light ? "light.png" : "dark.png");
        ASSERT_TRUE (e.writeEditorSnapshot (file));
        header_pixels::expectHeader (juce::ImageFileFormat::loadFrom (file), window, light, productLogo, makerLogo);
    }
}

// A restored state may name a current user preset of megabytes. No preset
// file has such a name, so the editor shows it as free text, bounded to the
// longest a preset name can be, and opens at once (how long it takes is the
// editor benchmark's business).
TEST_F (EditorWindowTest, OpensOnAStateWithAHugePresetNameAndShowsItBounded)
{
    juce::MemoryBlock own;
    processor.getStateInformation (own);
    const auto block = crafted::stateBlock (crafted::withUserPresetName (crafted::textOfStateBlock (own),
                                                                         crafted::repeated ("n", 3 << 20)));
    processor.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (processor.acceptedLastState());

    auto& window = open();
    EXPECT_EQ (window.presetBox.getSelectedId(), 0);
    EXPECT_EQ (window.presetBox.getText(), juce::String::repeatedString ("n", 255));
}
