#pragma once

#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "WindowGeometry.h"

// The editor window's pixel layout as pure integer arithmetic: the window's
// resized() applies it, tests call it directly (also for the other
// edition's record). Every rectangle taken from another one is clamped so
// that no width or height goes below 0; divisions truncate toward zero.
namespace editor_window_layout
{
using Rect = juce::Rectangle<int>;

struct Layout
{
    Rect saveButton, presetBox, legalInfosButton;
    Rect leftColumn, rightColumn; // empty without module columns
    std::vector<Rect> panels;     // in panel order
    Rect footer;
    Rect masterOutLabel, outputGainSlider;
    Rect skinButton, modulationButton, sendToMainButton; // the send button is empty when the edition has none
    Rect velocityLabel, velocityToggle, velocitySlider;
    Rect aboutOverlay;
};

Layout layoutWindow (const edition::editor::WindowGeometry& geometry, int panelCount, int width, int height);

// The maker logo's box at the top right of a window `width` pixels wide.
Rect makerLogoBounds (int width);

// Where drawLogoFitted draws a source rectangle into a destination: the
// source's aspect kept, fitted to the destination's height when the
// destination is (strictly) wider in aspect, else to its width, and centred
// along the other axis. Empty when either rectangle is empty.
Rect fittedLogoBounds (const Rect& source, const Rect& destination);

// The about overlay's card and controls for an overlay of width x height.
struct AboutCard
{
    Rect card, closeButton, titleLabel, aboutText;
};

AboutCard layoutAboutCard (int width, int height);

inline Rect toRect (const edition::editor::Box& box)
{
    return { box.x, box.y, box.width, box.height };
}
} // namespace editor_window_layout
