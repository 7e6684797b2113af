/*
 * Builds and shows the editor's two dialogs: one that shows a message with a Close button, and one
 * that asks for a preset name. launch puts a content component inside a juce::DialogWindow that it
 * opens asynchronously, centred on the calling component, with Escape acting as the close button.
 * Both dialogs derive from DialogBase, which takes on the caller's look-and-feel and paints a
 * rounded card from the skin palette. Their buttons close them through closeDialog, which ends the
 * modal state of the DialogWindow that contains the dialog.
 */
#include "Dialogs.h"

#include "EmbeddedAssets.h"
#include "KorvaldaLookAndFeel.h"

namespace
{
// content is sized before launch so the window takes that size. setOwned hands content to the
// window, so the caller must not delete it. The window from launchAsync is returned at once,
// without waiting for the dialog to close.
juce::DialogWindow* launch (juce::Component& component, juce::Component* content, int width, int height)
{
    content->setSize (width, height);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content);
    options.dialogTitle = {};
    options.componentToCentreAround = &component;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    return options.launchAsync();
}

void setUpTitle (juce::Label& title, const juce::String& text, const SkinPalette& p)
{
    title.setText (text, juce::dontSendNotification);
    title.setFont (makeCondensedBoldFont (22.0f));
    title.setJustificationType (juce::Justification::centredLeft);
    title.setColour (juce::Label::textColourId, p[10]);
}
} // namespace

// ---- DialogBase ----------------------------------------------------------------------------------

DialogBase::DialogBase (juce::LookAndFeel& lookAndFeel)
{
    // The look-and-feel is set explicitly only when the component is not already using it.
    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);
}

DialogBase::~DialogBase()
{
    // Clearing the look-and-feel here means the component no longer refers to it while it is
    // destroyed.
    setLookAndFeel (nullptr);
}

void DialogBase::paint (juce::Graphics& g)
{
    const auto& p = getSkinPalette (*this);
    // One pixel comes off the size and the card starts at 0.5, so its outline lies half a pixel
    // inside the bounds. jmax keeps the sizes from going negative on a tiny component.
    const float w = (float) juce::jmax (getWidth() - 1, 0);
    const float h = (float) juce::jmax (getHeight() - 1, 0);
    const juce::Rectangle<float> card (0.5f, 0.5f, w, h);

    // The vertical gradient goes from palette entry 41 at the top, through entry 0 at two-thirds
    // of the height, to entry 42 at the bottom.
    juce::ColourGradient gradient (p.at (41, 0xfa), 0.5f, 0.5f, p.at (42, 0xfa), 0.5f, h + 0.5f, false);
    gradient.addColour (0.66, p.at (0, 0xfa));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (card, 8.0f);

    g.setColour (p.at (13, 0xa6));
    g.drawRoundedRectangle (card, 8.0f, 1.2f);
    // A fainter second outline, inset by 2 px with a smaller radius.
    g.setColour (p.at (14, 0x33));
    g.drawRoundedRectangle (2.0f, 2.0f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 6.5f, 1.0f);
}

// ---- InfoDialog ----------------------------------------------------------------------------------

InfoDialog::InfoDialog (juce::LookAndFeel& lookAndFeel, const juce::String& title, const juce::String& message,
                        float textSize)
    : DialogBase (lookAndFeel),
      messageInEditor (textSize < 14.0f)
{
    const auto& p = getSkinPalette (*this);

    setUpTitle (titleLabel, title, p);
    addAndMakeVisible (titleLabel);

    // Text smaller than 14 goes into a read-only TextEditor that can scroll; larger text goes into
    // a plain Label.
    if (messageInEditor)
    {
        messageEditor.setMultiLine (true, true);
        messageEditor.setReadOnly (true);
        messageEditor.setScrollbarsShown (true);
        messageEditor.setCaretVisible (false);
        messageEditor.setPopupMenuEnabled (false);
        messageEditor.setFont (makeRegularFont (textSize));
        messageEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        messageEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        messageEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        messageEditor.setColour (juce::TextEditor::textColourId, p[10]);
        messageEditor.setText (message, juce::dontSendNotification);
        // This recolours text that is already in the editor, which the textColourId set above may
        // not reach.
        messageEditor.applyColourToAllText (p[10]);
        addAndMakeVisible (messageEditor);
    }
    else
    {
        messageLabel.setText (message, juce::dontSendNotification);
        messageLabel.setFont (makeRegularFont (textSize));
        messageLabel.setJustificationType (juce::Justification::topLeft);
        messageLabel.setColour (juce::Label::textColourId, p[10]);
        addAndMakeVisible (messageLabel);
    }

    closeButton.setButtonText ("Close");
    styleTextButton (closeButton, p);
    // This closes the enclosing DialogWindow, not only this component.
    closeButton.onClick = [this] { closeDialog (*this); };
    addAndMakeVisible (closeButton);
}

InfoDialog::~InfoDialog() = default;

void InfoDialog::resized()
{
    // Each jmin caps a piece by the space still left, so no height goes negative. Example at
    // 500x220: iw 468, ih 192, title 30 high, gap 6, message at y 50 and 120 high, and the Close
    // button 100 wide at (384, 180) with height 156 - 120 - 10 = 26.
    const int iw = juce::jmax (getWidth() - 32, 0);
    const int ih = juce::jmax (getHeight() - 28, 0);
    const int th = juce::jmin (ih, 30);
    titleLabel.setBounds (16, 14, iw, th);

    const int g = juce::jmin (ih - th, 6);
    const int y = 14 + th + g;
    const int rest = ih - th - g;
    const int mh = juce::jmin (rest, 120);
    (messageInEditor ? static_cast<juce::Component&> (messageEditor) : messageLabel).setBounds (16, y, iw, mh);

    const int bw = juce::jmin (iw, 100);
    const int g2 = juce::jmin (rest - mh, 10);
    closeButton.setBounds (iw - bw + 16, y + mh + g2, bw, rest - mh - g2);
}

// ---- PresetNameDialog ----------------------------------------------------------------------------

PresetNameDialog::PresetNameDialog (juce::LookAndFeel& lookAndFeel, const juce::String& initialName, SaveCallback onSave)
    : DialogBase (lookAndFeel),
      saveCallback (std::move (onSave))
{
    const auto& p = getSkinPalette (*this);

    setUpTitle (titleLabel, "Save User Preset", p);
    addAndMakeVisible (titleLabel);

    nameEditor.setColour (juce::TextEditor::backgroundColourId, p[36]);
    nameEditor.setColour (juce::TextEditor::textColourId, p[10]);
    nameEditor.setColour (juce::TextEditor::highlightColourId, p.at (43, 0xd9));
    nameEditor.setColour (juce::TextEditor::highlightedTextColourId, p[10]);
    nameEditor.setColour (juce::TextEditor::outlineColourId, p[38]);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, p.at (12, 0xf2));
    nameEditor.setFont (makeRegularFont (15.0f));
    nameEditor.setText (initialName, juce::dontSendNotification);
    nameEditor.applyFontToAllText (makeRegularFont (15.0f));
    nameEditor.applyColourToAllText (p[10]);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setTextToShowWhenEmpty ("Preset name", p.at (9, 0xc7));
    nameEditor.setSelectAllWhenFocused (true);
    // Return and Escape trigger the buttons, so the keyboard and the mouse take the same save and
    // cancel paths.
    nameEditor.onReturnKey = [this] { saveButton.triggerClick(); };
    nameEditor.onEscapeKey = [this] { cancelButton.triggerClick(); };
    addAndMakeVisible (nameEditor);

    saveButton.setButtonText ("Save");
    cancelButton.setButtonText ("Cancel");
    for (auto* button : { &saveButton, &cancelButton })
    {
        styleTextButton (*button, p);
        addAndMakeVisible (*button);
    }
    saveButton.onClick = [this] { save(); };
    cancelButton.onClick = [this] { cancel(); };
}

PresetNameDialog::~PresetNameDialog() = default;

void PresetNameDialog::save()
{
    // finished makes save and cancel run at most once between them, so Return followed by a click
    // cannot call the callback twice.
    if (finished)
        return;
    finished = true;
    // The text is passed as typed and may be empty. The callback runs before the dialog closes,
    // and an empty callback only closes it.
    if (saveCallback)
        saveCallback (nameEditor.getText());
    closeDialog (*this);
}

void PresetNameDialog::cancel()
{
    if (finished)
        return;
    finished = true;
    closeDialog (*this);
}

void PresetNameDialog::resized()
{
    // Example at 390x150: iw 358, ih 122, title 28 high, gap 8, editor at y 50 and 32 high, rest2
    // 54, buttons at y 94 and 30 high. Cancel is at x 278. lw = 358 - 96 - 8 = 254, so Save sits
    // at x 174, 8 px left of Cancel.
    const int iw = juce::jmax (getWidth() - 32, 0);
    const int ih = juce::jmax (getHeight() - 28, 0);
    const int th = juce::jmin (ih, 28);
    titleLabel.setBounds (16, 14, iw, th);

    const int g = juce::jmin (ih - th, 8);
    const int y = 14 + th + g;
    const int rest = ih - th - g;
    const int eh = juce::jmin (rest, 32);
    nameEditor.setBounds (16, y, iw, eh);

    const int bw = juce::jmin (iw, 96);
    const int rest2 = rest - eh;
    const int g2 = juce::jmin (rest2, 12);
    const int by = y + eh + g2;
    const int bh = juce::jmin (rest2 - g2, 30);
    cancelButton.setBounds (iw - bw + 16, by, bw, bh);

    const int lw = iw - bw - juce::jmin (iw - bw, 8);
    const int sw = juce::jmin (lw, 96);
    saveButton.setBounds (lw - sw + 16, by, sw, bh);
}

// ---- launching -----------------------------------------------------------------------------------

juce::DialogWindow* showPresetNameDialog (juce::Component& component, const juce::String& initialName,
                                          PresetNameDialog::SaveCallback onSave)
{
    // The dialog takes the calling component's look-and-feel. launch gives ownership of the new
    // dialog to the window.
    return launch (component, new PresetNameDialog (component.getLookAndFeel(), initialName, std::move (onSave)), 390, 150);
}

juce::DialogWindow* showInfoDialog (juce::Component& component, const juce::String& title,
                                    const juce::String& message, float textSize)
{
    return launch (component, new InfoDialog (component.getLookAndFeel(), title, message, textSize), 500, 220);
}

void closeDialog (juce::Component& dialog)
{
    // A component that is not inside a DialogWindow is left alone. Both dialogs end with return
    // code 0, whether they were saved, cancelled or closed.
    if (auto* window = dialog.findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}
