#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The about card laid over the whole editor window: on a dimmed backdrop, a
// card with the product name and version, a short read-only text and a Close
// button. Closed it is hidden and lets every click through; open it is
// visible and takes all clicks within the window.
class KorvaldaAboutOverlay : public juce::Component
{
public:
    KorvaldaAboutOverlay();
    ~KorvaldaAboutOverlay() override;

    // Applies the open flag: colours, visibility, mouse interception and,
    // while open, a repaint and a new layout.
    void refresh();
    void setOpen (bool shouldBeOpen);

    // The colours of the editor's current skin. The about text was inserted
    // in another colour and keeps it (TextEditor), so it is recoloured, but
    // only when its colour changes: refresh runs at every editor tick.
    void applyColours();

    void paint (juce::Graphics&) override;
    void resized() override;

    // ---- children, in declaration order ----
    juce::Label titleLabel;
    juce::TextEditor aboutText;
    juce::TextButton closeButton;

private:
    friend struct EditorTestAccess;

    bool open = false;
    juce::Colour aboutTextColour; // the colour the about text was last given

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaldaAboutOverlay)
};
