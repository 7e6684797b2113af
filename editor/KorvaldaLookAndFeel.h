#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "SkinPalette.h"

// The editor's look and feel: holds the current skin and its palette,
// publishes part of the palette as JUCE colour ids, chooses the embedded
// fonts by component name and draws popup menus, slider text boxes, linear
// sliders and rotary knobs itself.
class KorvaldaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KorvaldaLookAndFeel();
    ~KorvaldaLookAndFeel() override;

    const SkinPalette& getPalette() const noexcept { return palette; }

    // Stores the skin (0 dark, anything else light), rebuilds the palette and
    // applies its colour ids; the current index changes nothing.
    void setSkin (int skinIndex);
    void applyPaletteColours();

    // ---- button methods ----
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    // ---- popup menu methods ----
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // ---- combo box methods ----
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // ---- label methods ----
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // ---- slider methods ----
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Dots around a rotary knob whose smaller side is `size` pixels.
    static int rotaryDotCount (float size) noexcept;
    // Ticks along a horizontal linear slider `width` pixels wide.
    static int linearTickCount (float width) noexcept;

private:
    friend struct EditorTestAccess;

    int skin = 0;
    SkinPalette palette;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaldaLookAndFeel)
};

// The palette a component is drawn with: that of the KorvaldaLookAndFeel it
// (or a parent) uses, else a dark palette made once for the whole module.
const SkinPalette& getSkinPalette (const juce::Component& component);

// The editor's text-button colours: button slot 44, on slot 12 at alpha 0xe6,
// text off slot 48, text on slot 10 (dialog buttons, the about overlay's Close).
void styleTextButton (juce::TextButton& button, const SkinPalette& palette);
