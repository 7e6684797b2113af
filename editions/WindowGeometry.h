#pragma once

// The record an edition's window is laid out and painted from; each edition
// defines its own in editions/<edition>/EditorEditionValues.h.
namespace edition::editor
{
// ---- the window --------------------------------------------------------------------
// What the two editions' windows do differently: their size, the preset bar's
// span, how the panels are arranged, the footer's rows, the header logo and
// the dark skin's background. The layout and painting code reads the
// edition's record.
struct Box
{
    int x = 0, y = 0, width = 0, height = 0;
};

struct WindowGeometry
{
    int width = 0, height = 0;

    // The save button and preset box are centred between presetBarLeft and
    // width - presetBarRightInset.
    int presetBarLeft = 0, presetBarRightInset = 0;

    // true: one column per module, each with its voices' panels sharing the
    // column's height, module backgrounds and (light skin) a separator;
    // false: the panels one below the other, stackedPanelHeight each, and
    // the footer right below them.
    bool moduleColumns = true;
    int stackedPanelHeight = 0;

    // Footer: the first row (master out) starts footerFirstRowTop below the
    // footer's top and is min(footer height - 2 x that, 24) high; the second
    // row follows footerSecondRowGap below it, at most footerSecondRowHeight
    // high and footerSecondRowBottom above the footer's bottom. Items are 18
    // pixels high and centred in the row, or as high as the row where their
    // height here is 0.
    int footerFirstRowTop = 0, footerSecondRowGap = 0, footerSecondRowHeight = 0, footerSecondRowBottom = 0;
    int velocityLabelHeight = 18, velocitySliderHeight = 0;
    bool sendToMainButton = true;

    // The product logo: cropped to its opaque content and fitted (aspect kept,
    // possibly enlarged) into the box, or drawn whole and only ever reduced.
    Box productLogoBounds;
    bool cropProductLogo = true;

    // Dark skin: the window's radial glow (centre y and the alphas of slot 54
    // at the centre, slot 55 at 0.45, slot 56 at 0.7) and, optionally, a glow
    // ellipse behind the header logo in slot 14.
    int glowCentreY = 0;
    int glowAlphaCentre = 0, glowAlphaMiddle = 0, glowAlphaOuter = 0;
    bool headerGlow = false;
    Box headerGlowEllipse;
    int headerGlowCentreX = 0, headerGlowCentreY = 0, headerGlowEdgeX = 0, headerGlowEdgeY = 0, headerGlowAlpha = 0;
};

} // namespace edition::editor
