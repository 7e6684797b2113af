/*
 * Builds the about card's content once and drives its state through one flag: setOpen stores it
 * and refresh applies it, recolouring from the current skin, showing or hiding the component and
 * switching click interception. The editor calls refresh on every tick, so the colours follow skin
 * changes. resized places the children and paint draws the card behind them, both from the same
 * about-card layout, so they agree on the card's rectangle.
 */
#include "KorvaldaAboutOverlay.h"

#include "EditionSettings.h"
#include "EditorWindowLayout.h"
#include "EmbeddedAssets.h"
#include "KorvaldaLookAndFeel.h"

namespace
{
// The body text: the version after the prefix, then the format and developer blocks, separated by
// blank lines.
juce::String aboutTextLines()
{
    return juce::String (edition::aboutTextPrefix) + edition::versionString + "\n\nFormat\n" + edition::aboutFormatLine
           + "\n\nDeveloper\n" + edition::vendorName;
}
} // namespace

KorvaldaAboutOverlay::KorvaldaAboutOverlay()
{
    // Starts hidden and transparent to clicks; the refresh at the end applies the same closed
    // state through the open flag.
    setVisible (false);
    setInterceptsMouseClicks (false, false);

    titleLabel.setText (juce::String (edition::aboutTitlePrefix) + edition::versionString, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);

    aboutText.setMultiLine (true, true);
    aboutText.setReadOnly (true);
    aboutText.setScrollbarsShown (false);
    aboutText.setCaretVisible (false);
    aboutText.setPopupMenuEnabled (false);
    aboutText.setInterceptsMouseClicks (false, false);
    aboutText.setJustification (juce::Justification::topLeft);
    aboutText.setFont (makeRegularFont (11.5f));
    aboutText.setText (aboutTextLines(), juce::dontSendNotification);
    // setFont covers text added later; this restyles the text that setText already inserted.
    aboutText.applyFontToAllText (makeRegularFont (11.5f));
    addAndMakeVisible (aboutText);

    closeButton.setButtonText ("Close");
    closeButton.setName ("Close");
    closeButton.onClick = [this] { setOpen (false); };
    addAndMakeVisible (closeButton);

    refresh();
}

KorvaldaAboutOverlay::~KorvaldaAboutOverlay() = default;

void KorvaldaAboutOverlay::setOpen (bool shouldBeOpen)
{
    open = shouldBeOpen;
    refresh();
}

void KorvaldaAboutOverlay::refresh()
{
    applyColours();
    setVisible (open);
    // Closed, clicks pass through to the editor underneath; open, the card and its children take
    // them.
    setInterceptsMouseClicks (open, open);
    if (open)
    {
        repaint();
        resized();
    }
}

void KorvaldaAboutOverlay::applyColours()
{
    const auto& p = getSkinPalette (*this);
    // Slot 8 is the dark skin's slot 10 and stays readable on the light card.
    titleLabel.setColour (juce::Label::textColourId, p[8]);

    // A clear background and clear outlines let the card drawn by paint show behind the text.
    const juce::Colour transparent (0x00000000u);
    aboutText.setColour (juce::TextEditor::backgroundColourId, transparent);
    aboutText.setColour (juce::TextEditor::outlineColourId, transparent);
    aboutText.setColour (juce::TextEditor::focusedOutlineColourId, transparent);
    aboutText.setColour (juce::TextEditor::textColourId, p[9]);
    if (aboutTextColour != p[9])
    {
        aboutTextColour = p[9];
        aboutText.applyColourToAllText (aboutTextColour);
    }

    styleTextButton (closeButton, p);
}

void KorvaldaAboutOverlay::resized()
{
    const auto layout = editor_window_layout::layoutAboutCard (getWidth(), getHeight());
    closeButton.setBounds (layout.closeButton);
    titleLabel.setBounds (layout.titleLabel);
    // The look and feel draws labels with the font their name chooses; this
    // unnamed label is drawn in the regular face at 12.
    titleLabel.setFont (makeBoldFont (21.0f));
    aboutText.setBounds (layout.aboutText);
}

void KorvaldaAboutOverlay::paint (juce::Graphics& g)
{
    const auto& p = getSkinPalette (*this);
    const auto card = editor_window_layout::layoutAboutCard (getWidth(), getHeight()).card.toFloat();

    g.fillAll (juce::Colour (0x8a000000u));

    g.setColour (p[3]);
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (p.at (6, 0xe6));
    g.drawRoundedRectangle (card, 8.0f, 1.2f);

    g.setColour (p.at (4, 0x6b));
    // An inner panel inset 5 px on each side; jmax keeps its size at zero when the card is under
    // 10 px wide or tall.
    g.fillRoundedRectangle (card.getX() + 5.0f, card.getY() + 5.0f, juce::jmax (card.getWidth() - 10.0f, 0.0f),
                            juce::jmax (card.getHeight() - 10.0f, 0.0f), 6.0f);

    g.setColour (p.at (12, 0x38));
    // The separator under the title, 43 px below the card's top and inset 16 px from each side.
    g.drawLine (card.getX() + 16.0f, card.getY() + 43.0f, card.getRight() - 16.0f, card.getY() + 43.0f, 1.0f);
}
