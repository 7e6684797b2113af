#pragma once

#include <vector>

#include <juce_graphics/juce_graphics.h>

// The pixel layout of a drum panel as pure integer arithmetic: the panel's
// resized() applies it, tests call it directly. `margin` is the edition's
// inner margin (6 in the two-module edition, 8 in the single-module one);
// every control moves with it. Divisions truncate toward zero.
namespace drum_panel_layout
{
using Rect = juce::Rectangle<int>;

struct Header
{
    int contentWidth = 0; // cw
    int innerHeight = 0;  // ih
    int headerHeight = 0; // hh
    int headerRight = 0;  // hr: x of the mode label
    Rect combo;           // algorithm and modulator type combos
    Rect modeLabel;       // mode and modulator type labels
    Rect title;
    bool showMute = false;
    Rect muteButton; // empty when hidden
    bool showActivityLight = false;
    Rect activityLight; // 8 x 8; empty when not drawn
};

Header layoutHeader (int width, int height, int margin);

// Whether the header geometry leaves room for the mute button (and, with
// the further title test, for the activity light).
bool headerFitsMuteButton (const Rect& title, int headerRight);

struct KnobCell
{
    Rect label, knob;
};

struct SoundView
{
    bool dense = false;
    // One entry per visible knob in display order; knobs past the fourth of a
    // sparse panel keep empty bounds.
    std::vector<KnobCell> cells;
    Rect volumeLabel, volumeSlider;
};

// Five or more visible knobs make the panel dense.
constexpr bool isDense (int visibleKnobs) noexcept { return visibleKnobs >= 5; }

SoundView layoutSoundView (const Header& header, int visibleKnobs, int margin);

Rect overlayBounds (const Header& header, int margin);

// Controls inside the modulation overlay, relative to it.
struct Overlay
{
    Rect depthKnob;        // LFO depth and envelope depth
    Rect destinationLabel; // "DEST"
    Rect destinationCombo; // LFO and envelope destination
    Rect lfoRate, lfoShape, lfoEnable, lfoSync, lfoDivision, lfoReset;
    Rect envelopeAttack, envelopeDecay;
};

Overlay layoutOverlay (int overlayWidth, int overlayHeight);

// The value readout box over (or under) a knob of a dense panel of
// panelWidth x panelHeight, for text `textWidth` pixels wide.
Rect valueReadoutBounds (const Rect& knob, int textWidth, int panelWidth, int panelHeight);
} // namespace drum_panel_layout
