/*
 * Turns a drum panel's size and margin into control rectangles using only integer arithmetic.
 * layoutHeader runs first: layoutSoundView and overlayBounds read its contentWidth, innerHeight
 * and headerHeight. layoutOverlay works in coordinates relative to the overlay rectangle.
 * valueReadoutBounds places a readout box next to a given knob rectangle inside the panel.
 * Negative intermediate sizes are allowed, but the final widths and heights are mostly clamped at
 * 0 with jmax.
 */
#include "DrumPanelLayout.h"

namespace drum_panel_layout
{
using juce::jlimit;
using juce::jmax;
using juce::jmin;

// The mute button needs 48 pixels left of headerRight, plus 24 pixels clear of the title's right
// edge. An empty title or a headerRight of 0 or less refuses it.
bool headerFitsMuteButton (const Rect& title, int headerRight)
{
    return title.getWidth() > 0 && title.getHeight() > 0 && headerRight > 0
           && headerRight - 48 >= title.getRight() + 24;
}

Header layoutHeader (int width, int height, int margin)
{
    Header h;
    h.contentWidth = jmax (width - 2 * margin, 0);
    h.innerHeight = jmax (height - 2 * margin, 0);
    h.headerHeight = jmin (h.innerHeight, 38);

    const int cw = h.contentWidth, hh = h.headerHeight;
    // The combo width is cw - 146, kept between 140 and 168. For example, cw 300 gives 154, cw 200
    // gives 140 and cw 400 gives 168.
    const int m = jmin (jmax (cw - 146, 140), 168);
    // The combo is right-aligned 16 pixels inside the content and centred in the header at 26
    // pixels high. headerRight lies 66 pixels left of the combo, so the 58-pixel mode label leaves
    // an 8-pixel gap.
    h.combo = { cw - m - 16 + margin, (hh - 26) / 2 + margin, m, 26 };
    h.headerRight = cw - m - 82 + margin;
    h.modeLabel = { h.headerRight, margin, 58, hh };
    // With cw 400 and margin 6: m is 168 and headerRight is 156. The title spans 16..84, so the
    // mute button at x 108 just meets the 24-pixel clearance. With cw 300, the title width clamps
    // to 0 and there is no mute button.
    h.title = { margin + 10, margin, jmax (h.headerRight - 82 - margin, 0), hh };

    const int hr = h.headerRight;
    const int titleMiddle = h.title.getY() + h.title.getHeight() / 2;
    h.showMute = headerFitsMuteButton (h.title, hr);
    if (h.showMute)
        h.muteButton = { hr - 48, titleMiddle - 9, 40, 18 };

    h.showActivityLight = h.showMute && h.title.getX() <= hr - 64;
    if (h.showActivityLight)
        h.activityLight = { hr - 64, titleMiddle - 4, 8, 8 };
    return h;
}

SoundView layoutSoundView (const Header& header, int visibleKnobs, int margin)
{
    SoundView view;
    view.dense = isDense (visibleKnobs);
    view.cells.resize ((size_t) jmax (visibleKnobs, 0));

    const int cw = header.contentWidth;
    const int top = header.headerHeight + margin;
    int rem = header.innerHeight - header.headerHeight;
    int rowTop = 0, gap = 0;

    if (view.dense)
    {
        // The dense grid is at most 98 pixels high: two rows of (gh - 6) / 2 with a 6-pixel gap,
        // across three equal columns. Knob i goes to column i % 3 and row i / 3.
        const int gh = jmin (rem, 98);
        const int rh = (gh - 6) / 2;
        const int colW = cw / 3;
        const int kb = jmax (rh - 17, 44);
        const int lh = jmin (jmax (rh, 0), 15);
        const int iw = jmax (jmax (colW, 0) - 4, 0);
        // The knob is square, sized from the row space below the label and the column width, then
        // kept within 58..68. It is centred in its cell on both axes.
        const int s = jlimit (58, 68, jmin (kb, iw - 4));

        for (int i = 0; i < visibleKnobs; ++i)
        {
            const int cellX = colW * (i % 3) + margin;
            const int cellY = top + (rh + 6) * (i / 3);
            auto& cell = view.cells[(size_t) i];
            cell.label = { cellX + 3, cellY, jmax (colW - 6, 0), jmax (lh, 0) };
            cell.knob = { cellX + 2 + (iw - s) / 2, cellY + lh + 1 + (jmax (jmax (rh, 0) - lh - 2, 0) - s) / 2, s, s };
        }
        rowTop = top + gh;
        rem -= gh;
    }
    else
    {
        // A sparse panel has a single row: an 18-pixel label over a knob up to 80 high. Each of up
        // to four columns takes a quarter of the content width.
        const int lh = jmin (rem, 18);
        const int kh = jmin (rem - lh, 80);
        const int colW = jmax (cw / 4, 0);

        for (int j = 0; j < jmin (visibleKnobs, 4); ++j)
        {
            const int cellX = margin + colW * j;
            auto& cell = view.cells[(size_t) j];
            cell.label = { cellX + 3, top, jmax (colW - 6, 0), jmax (lh, 0) };
            cell.knob = { cellX + 2, top + lh + 2, jmax (colW - 4, 0), jmax (kh - 4, 0) };
        }
        rowTop = top + lh + kh;
        rem -= lh + kh;
        gap = jmin (rem, 2);
    }

    // The volume row follows the knobs, with a 2-pixel gap only in the sparse case. It is at most
    // 24 high, with a 64-pixel label on the left and the slider taking the rest of the content
    // width.
    const int y = rowTop + gap;
    const int vh = jmin (rem - gap, 24);
    const int vw = jmin (cw, 64);
    view.volumeLabel = { margin, y, vw, vh };
    view.volumeSlider = { margin + vw, y, cw - vw, vh };
    return view;
}

Rect overlayBounds (const Header& header, int margin)
{
    // The overlay covers the body below the header, starting 2 pixels under it and ending 2 pixels
    // above the inner bottom.
    return { margin, header.headerHeight + margin + 2, header.contentWidth,
             jmax (header.innerHeight - header.headerHeight - 4, 0) };
}

Overlay layoutOverlay (int ow, int oh)
{
    Overlay o;
    const int iw = jmax (ow - 20, 0);
    const int ihh = jmax (oh - 12, 0);
    // The right column, up to 76 wide, holds the 64-wide depth knob, centred vertically at up to
    // 92 high. The left part, lw, is what remains after an 8-pixel gap and holds everything else.
    const int rc = jmin (iw, 76);
    const int lw = iw - rc - jmin (iw - rc, 8);

    const int th = jmin (ihh, 26);
    const int g1 = jmin (ihh - th, 5);
    // The body (destination row excluded) starts below the destination row, a gap of up to 5 and
    // the 6-pixel top inset. Its height bh can go negative when the overlay is short.
    const int y0 = th + g1 + 6;
    const int bh = ihh - th - g1;

    const int dh = jmin (ihh, 92);
    o.depthKnob = { 10 + iw - rc + (rc - 64) / 2, (ihh - dh) / 2 + 6, 64, dh };

    const int dl = jmin (lw, 44);
    o.destinationLabel = { 10, 6, dl, th };
    const int d2 = jmin (lw - dl, 6);
    o.destinationCombo = { 10 + dl + d2, 7, jmax (lw - dl - d2, 0), jmax (th - 2, 0) };

    // A knob column of width `column` starting at x, centred, the body's height.
    const int kh = jmin (bh, 88);
    // The knob width is capped at `widest` and centred in its column with 1 pixel trimmed on each
    // side. Its height is kh, or 0 when the body has no height.
    auto knobIn = [&] (int x, int column, int widest) {
        const int kw = jmin (column, widest);
        if (bh <= 0)
            return Rect (x + (column - kw) / 2 + 1, y0 + (bh - kh) / 2, jmax (kw - 2, 0), 0);
        return Rect (x + (column - kw) / 2 + 1, y0 + (bh - kh) / 2, jmax (kw - 2, 0), kh);
    };

    // LFO body.
    const int c1 = jmin (lw, 76);
    const int g2 = jmin (lw - c1, 8);
    const int x0 = 10 + c1 + g2;
    const int f = lw - c1 - g2;
    const int s1 = jmin (bh, 26);
    const int g3 = jmin (bh - s1, 5);
    const int y2 = y0 + s1 + g3;
    const int s2 = jmin (bh - s1 - g3, 26);

    o.lfoRate = knobIn (10, c1, 70);
    const int sw = jmin (f / 3, jmin (150, f));
    o.lfoShape = { x0 + f - sw, y0 + 1, jmax (sw, 0), jmax (s1 - 2, 0) };

    int x = x0, rest = f;
    // Hands out widths left to right from what is left of f, each followed by a gap of up to 6.
    // Once f runs out, later controls get width 0. For example, with f 200, enable gets 72 and
    // sync 56, division gets the remaining 60, and reset gets 0.
    auto take = [&] (int wanted, int y, int height) {
        const int w = jmax (jmin (rest, wanted), 0);
        const Rect r (x, y, w, height);
        rest -= w;
        x += w;
        const int gap = jmax (jmin (rest, 6), 0);
        rest -= gap;
        x += gap;
        return r;
    };
    o.lfoEnable = take (72, y2, s2);
    o.lfoSync = take (56, y2, s2);
    o.lfoDivision = take (98, y2 + 1, jmax (s2 - 2, 0));
    o.lfoReset = take (70, y2, s2);

    // Envelope body.
    const int cwid = jlimit (78, 132, lw / 3);
    const int aw = jmin (lw, cwid);
    const int dx = 10 + aw + jmin (lw - aw, 10);
    const int dw = jmin (lw - aw - jmin (lw - aw, 10), cwid);
    o.envelopeAttack = knobIn (10, aw, 82);
    o.envelopeDecay = knobIn (dx, dw, 82);
    return o;
}

Rect valueReadoutBounds (const Rect& knob, int textWidth, int panelWidth, int panelHeight)
{
    // With bw 100 and a panel 300 wide, x can be at most 196, which keeps the box's right edge 4
    // pixels inside the panel.
    const int bw = jlimit (84, 150, textWidth + 16);
    const int bh = 24;
    const int right = jmax (panelWidth - 8, 0);
    const int bottom = jmax (panelHeight - 8, 0);

    int x = knob.getX() + knob.getWidth() / 2 - bw / 2;
    x = x < 4 ? 4 : jmin (x, right - bw + 4);

    // The box goes 32 pixels above the knob. If that lands above y 4, it moves 6 pixels below the
    // knob instead. It is then kept between 4 and panelHeight - 28.
    int y = knob.getY() - 32;
    if (y < 4)
        y = jmin (knob.getY() + knob.getHeight() + 6, bottom - 20);
    y = y < 4 ? 4 : jmin (y, bottom - 20);
    return { x, y, bw, bh };
}
} // namespace drum_panel_layout
