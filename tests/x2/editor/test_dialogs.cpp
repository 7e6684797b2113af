/*
 * Tests the two editor dialogs, both as bare components and through their launch functions. The
 * first tests build a PresetNameDialog or an InfoDialog, give it a size, and compare its child
 * bounds, texts, colours and fonts with fixed values, palette entries and the regular typeface.
 * The save/cancel test drives keys and clicks, then drains the message queue before it checks
 * anything, because those clicks are delivered asynchronously. The launch test installs a tolerant
 * Xlib error handler and opens each dialog over a plain component that carries the look-and-feel.
 * It then checks that one close or cancel click makes the window delete itself.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "EditorTestAccess.h"
#include "Dialogs.h"
#include "EmbeddedAssets.h"
#include "KorvaldaLookAndFeel.h"
#include "MessageQueue.h"

namespace
{
using Rect = juce::Rectangle<int>;

// One name for draining the queue, which carries the dialogs' asynchronous clicks and, in the
// launch test, the window's own deletion.
void pumpMessages()
{
    drainMessages();
}

// Without a window manager some of the atoms JUCE sets on a window don't
// exist, and Xlib's default error handler would end the process. A desktop
// has them; the test only looks at JUCE's side of the window.
int ignoreXErrors (Display*, XErrorEvent*)
{
    // The error is dropped without being logged, so the test carries on past the missing atoms.
    return 0;
}

// Returns the first top-level window that is a DialogWindow, or nullptr if none is open. The
// launch test relies on earlier dialogs being gone, so that this finds the one it just opened.
juce::DialogWindow* findDialogWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return window;
    return nullptr;
}
} // namespace

TEST (Dialogs, PresetNameDialogLayoutTextsAndColours)
{
    KorvaldaLookAndFeel lookAndFeel;
    lookAndFeel.setSkin (1);
    PresetNameDialog dialog (lookAndFeel, "Kit", {});
    // The expected rectangles follow from 390 x 150 with 16 px side insets. The title and editor
    // are 390 - 32 = 358 wide. Cancel sits right-aligned at 374 - 96 = 278, and Save 8 px further
    // left at 278 - 8 - 96 = 174.
    dialog.setSize (390, 150);

    EXPECT_EQ (&dialog.getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ (dialog.titleLabel.getBounds(), Rect (16, 14, 358, 28));
    EXPECT_EQ (dialog.nameEditor.getBounds(), Rect (16, 50, 358, 32));
    EXPECT_EQ (dialog.cancelButton.getBounds(), Rect (278, 94, 96, 30));
    EXPECT_EQ (dialog.saveButton.getBounds(), Rect (174, 94, 96, 30));

    EXPECT_EQ (dialog.titleLabel.getText(), "Save User Preset");
    EXPECT_EQ (dialog.nameEditor.getText(), "Kit");
    EXPECT_EQ (dialog.nameEditor.getTextToShowWhenEmpty(), "Preset name");
    EXPECT_EQ (dialog.saveButton.getButtonText(), "Save");
    EXPECT_EQ (dialog.cancelButton.getButtonText(), "Cancel");

    // Colours are compared with palette entries rather than literal values, so a change to a
    // skin's colours needs no change here.
    const auto& p = lookAndFeel.getPalette();
    EXPECT_EQ (dialog.nameEditor.findColour (juce::TextEditor::backgroundColourId), p[36]);
    EXPECT_EQ (dialog.nameEditor.findColour (juce::TextEditor::focusedOutlineColourId), p.at (12, 0xf2));
    EXPECT_EQ (dialog.saveButton.findColour (juce::TextButton::buttonOnColourId), p.at (12, 0xe6));
    EXPECT_EQ (dialog.nameEditor.getFont().getTypefacePtr(), getRegularTypeface());
    EXPECT_FLOAT_EQ (dialog.nameEditor.getFont().getHeight(), 15.0f);
}

TEST (Dialogs, InfoDialogPutsTheMessageInALabelOrATextEditorBySize)
{
    KorvaldaLookAndFeel lookAndFeel;
    const juce::String message ("Could not read preset file.");

    // The last argument decides where the message goes: 14.0f puts it in a label, and 13.5f below
    // puts it in a read-only editor. In each case only one of the two is added as a child.
    InfoDialog labelled (lookAndFeel, "Preset Load Failed", message, 14.0f);
    labelled.setSize (500, 220);
    EXPECT_FALSE (labelled.messageInEditor);
    EXPECT_EQ (labelled.messageLabel.getParentComponent(), &labelled);
    EXPECT_EQ (labelled.messageEditor.getParentComponent(), nullptr);
    EXPECT_EQ (labelled.messageLabel.getText(), message);
    EXPECT_EQ (labelled.messageLabel.getJustificationType(), juce::Justification::topLeft);
    EXPECT_EQ (labelled.titleLabel.getText(), "Preset Load Failed");
    EXPECT_EQ (labelled.titleLabel.getBounds(), Rect (16, 14, 468, 30));
    // The message area is 500 - 32 = 468 wide and runs from y 50 to 170. The 26-high Close button
    // sits at x 500 - 16 - 100 = 384 and y 180, leaving 220 - 206 = 14 px below it.
    EXPECT_EQ (labelled.messageLabel.getBounds(), Rect (16, 50, 468, 120));
    EXPECT_EQ (labelled.closeButton.getBounds(), Rect (384, 180, 100, 26));
    EXPECT_EQ (labelled.closeButton.getButtonText(), "Close");

    InfoDialog edited (lookAndFeel, "Notes", message, 13.5f);
    edited.setSize (500, 220);
    EXPECT_TRUE (edited.messageInEditor);
    EXPECT_EQ (edited.messageEditor.getParentComponent(), &edited);
    EXPECT_EQ (edited.messageLabel.getParentComponent(), nullptr);
    EXPECT_EQ (edited.messageEditor.getText(), message);
    EXPECT_TRUE (edited.messageEditor.isReadOnly());
    EXPECT_TRUE (edited.messageEditor.isMultiLine());
    EXPECT_FALSE (edited.messageEditor.isCaretVisible());
    EXPECT_EQ (edited.messageEditor.getBounds(), Rect (16, 50, 468, 120));
}

// Each case expects at most one save callback. It carries the name exactly as typed, with
// surrounding spaces kept and an empty name allowed, and the dialog finishes whichever key or
// button came first.
TEST (Dialogs, OnlyTheFirstSaveOrCancelCounts)
{
    KorvaldaLookAndFeel lookAndFeel;
    struct Case
    {
        const char* name;
        juce::String typed;
        std::function<void (PresetNameDialog&)> act;
        juce::StringArray expectedSaves;
    };
    // clang-format off
    const Case cases[] {
        { "Return held down", "Kit",
          [] (PresetNameDialog& d) { for (int i = 0; i < 3; ++i) d.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
          { "Kit" } },
        { "Return plus a click", "Kit",
          [] (PresetNameDialog& d) { d.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); d.saveButton.triggerClick(); },
          { "Kit" } },
        { "Escape, then Return", "Kit",
          [] (PresetNameDialog& d) { d.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); d.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
          {} },
        { "Save, then Cancel", "  Kit 2 ",
          [] (PresetNameDialog& d) { d.saveButton.triggerClick(); d.cancelButton.triggerClick(); },
          { "  Kit 2 " } },
        { "an empty name", "",
          [] (PresetNameDialog& d) { d.saveButton.triggerClick(); },
          { "" } },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        juce::StringArray saves;
        // A fresh dialog for each case, so the one-shot state of one case cannot carry into the
        // next.
        PresetNameDialog dialog (lookAndFeel, "Initial", [&saves] (const juce::String& name) { saves.add (name); });
        dialog.setSize (390, 150);
        // dontSendNotification keeps the setup from raising a text-change callback of its own.
        dialog.nameEditor.setText (c.typed, juce::dontSendNotification);
        c.act (dialog);
        // Checked only after the drain; reading saves before it would see the list still empty.
        pumpMessages(); // the keys and clicks arrive as asynchronous button clicks
        EXPECT_EQ (saves, c.expectedSaves) << c.name;
        EXPECT_TRUE (EditorTestAccess::finished (dialog)) << c.name;
    }

    // An empty callback must still let Save finish the dialog.
    PresetNameDialog withoutCallback (lookAndFeel, "Kit", {});
    withoutCallback.saveButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE (EditorTestAccess::finished (withoutCallback));
}

TEST (Dialogs, LaunchAtAFixedSizeAndCloseThemselves)
{
    // The previous handler is kept and restored at the end, so later tests get Xlib's usual
    // handling again.
    const auto previousHandler = XSetErrorHandler (ignoreXErrors);
    KorvaldaLookAndFeel lookAndFeel;
    juce::Component editor;
    // The launch functions are given this component as the parent; the dialog content is expected
    // to pick up its look-and-feel.
    editor.setLookAndFeel (&lookAndFeel);
    editor.setBounds (100, 100, 1160, 760);

    const std::pair<const char*, std::function<juce::DialogWindow*()>> launches[] {
        { "info", [&] { return showInfoDialog (editor, "Preset Save Failed", "Could not write preset file.", 14.0f); } },
        { "preset name", [&] { return showPresetNameDialog (editor, "Kit", nullptr); } },
    };
    // Expected content sizes, in the same order as launches. They are fixed sizes, independent of
    // the 1160 x 760 parent.
    const Rect sizes[] { { 0, 0, 500, 220 }, { 0, 0, 390, 150 } };

    for (size_t i = 0; i < std::size (launches); ++i)
    {
        auto* window = launches[i].second();
        ASSERT_NE (window, nullptr) << launches[i].first;
        // This holds only while no earlier dialog is still open, which the self-deletion check at
        // the end of each pass makes sure of.
        EXPECT_EQ (findDialogWindow(), window);
        auto* content = window->getContentComponent();
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getLocalBounds(), sizes[i]) << launches[i].first;
        EXPECT_EQ (&content->getLookAndFeel(), &lookAndFeel);
        EXPECT_FALSE (window->isResizable());
        EXPECT_FALSE (window->isUsingNativeTitleBar());
        EXPECT_TRUE (window->getName().isEmpty());

        // The SafePointer becomes null when the window is deleted, so the check after the drain
        // touches no freed memory.
        juce::Component::SafePointer<juce::DialogWindow> safe (window);
        // The content's type picks the button that dismisses it: Close for the info dialog, Cancel
        // for the name dialog.
        if (auto* info = dynamic_cast<InfoDialog*> (content))
            info->closeButton.triggerClick();
        else if (auto* name = dynamic_cast<PresetNameDialog*> (content))
            name->cancelButton.triggerClick();
        pumpMessages();
        EXPECT_EQ (safe.getComponent(), nullptr) << launches[i].first << ": the window deletes itself";
    }
    editor.setLookAndFeel (nullptr);
    XSetErrorHandler (previousHandler);
}
