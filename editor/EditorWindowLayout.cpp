/*
 * Turns the edition's window geometry and the window size into editor rectangles. layoutWindow
 * carves a content rectangle inset 12 pixels, removing the header band first. It then either
 * splits the rest into two module columns with the footer at the bottom, or stacks fixed-height
 * panels with the footer directly after them. layoutFooter reads l.footer, so it runs only after
 * the footer has been placed. The logo and about-card helpers stand alone.
 */
#include "EditorWindowLayout.h"

namespace editor_window_layout
{
using juce::jlimit;
using juce::jmax;
using juce::jmin;

namespace
{
    // JUCE's removeFrom* take negative amounts at face value; these never hand
    // out a negative size.
    // clang-format off
Rect takeTop (Rect& r, int amount)    { return r.removeFromTop (jlimit (0, r.getHeight(), amount)); }
// The clamp also caps an amount at what is available, so asking for too much returns the whole
// remainder and leaves `r` empty.
Rect takeBottom (Rect& r, int amount) { return r.removeFromBottom (jlimit (0, r.getHeight(), amount)); }
Rect takeLeft (Rect& r, int amount)   { return r.removeFromLeft (jlimit (0, r.getWidth(), amount)); }
Rect takeRight (Rect& r, int amount)  { return r.removeFromRight (jlimit (0, r.getWidth(), amount)); }
    // clang-format on

    Rect inset (const Rect& r, int dx, int dy)
    {
        // The origin moves by dx and dy even when the size clamps to 0.
        return { r.getX() + dx, r.getY() + dy, jmax (r.getWidth() - 2 * dx, 0), jmax (r.getHeight() - 2 * dy, 0) };
    }

    // An item of a footer row: as high as the row (height 0) or `height` pixels
    // centred in it.
    Rect rowItem (const Rect& cell, int height)
    {
        return height == 0 ? cell : cell.withSizeKeepingCentre (cell.getWidth(), jmin (height, cell.getHeight()));
    }

    // n panels sharing an area: all but the last (area - 8 (n - 1)) / n high,
    // 8 pixels apart; the last takes what is left.
    void splitColumn (Rect area, int n, std::vector<Rect>& panels)
    {
        if (n <= 0)
            return;
        // For example, a height of 400 split 3 ways gives p = 128, panels of 128 and 128, and a
        // last panel of 128. A height of 401 makes the last panel 129. When the area runs out,
        // takeTop leaves the later panels empty.
        const int p = jmax ((area.getHeight() - 8 * (n - 1)) / n, 0);
        for (int i = 0; i < n - 1; ++i)
        {
            panels.push_back (takeTop (area, p));
            takeTop (area, 8);
        }
        panels.push_back (area);
    }

    void layoutFooter (const edition::editor::WindowGeometry& g, Layout& l)
    {
        const auto f = l.footer;
        const int m = jmax (f.getWidth() - 16, 0);
        const int top = g.footerFirstRowTop;
        // The first row is up to 24 high, but no taller than the footer minus the top offset above
        // and below it.
        const int r = jlimit (0, 24, f.getHeight() - 2 * top);

        Rect row1 (f.getX() + 8, f.getY() + top, m, r);
        l.masterOutLabel = takeLeft (row1, 64);
        l.outputGainSlider = row1;

        const int row2Top = f.getY() + top + r + g.footerSecondRowGap;
        const int r2 = jlimit (0, g.footerSecondRowHeight, f.getBottom() - g.footerSecondRowBottom - row2Top);
        Rect row2 (f.getX() + 8, row2Top, m, r2);

        l.skinButton = rowItem (takeLeft (row2, 24), 18);
        takeLeft (row2, 14);
        l.modulationButton = takeLeft (row2, 118);
        takeLeft (row2, 10);

        // The right-hand 214 pixels hold the velocity controls: a 52-pixel label, a 36-pixel
        // toggle, a 6-pixel gap, and a slider in the remaining 120 with 2 pixels inset on each
        // side.
        auto group = takeRight (row2, 214);
        l.velocityLabel = rowItem (takeLeft (group, 52), g.velocityLabelHeight);
        l.velocityToggle = rowItem (takeLeft (group, 36), 18);
        takeLeft (group, 6);
        l.velocitySlider = rowItem (inset (group, 2, 0), g.velocitySliderHeight);

        if (g.sendToMainButton)
        {
            const int free = row2.getWidth();
            // The send button takes what is left between the modulation button and the velocity
            // group, minus 16 pixels, up to 164.
            l.sendToMainButton = takeLeft (row2, jmin (free - jmin (free, 16), 164));
        }
    }
} // namespace

Layout layoutWindow (const edition::editor::WindowGeometry& g, int panelCount, int width, int height)
{
    Layout l;

    // Header: the save button, an 8-pixel gap and the preset box, centred
    // between presetBarLeft and width - presetBarRightInset.
    const int left = g.presetBarLeft;
    const int zone = width - g.presetBarRightInset > left ? width - g.presetBarRightInset - left : 0;
    // The 42 pixels are the 34-pixel save button plus its 8-pixel gap. The box is 160..240 wide
    // and stays 160 even when the zone is smaller. For example, a zone of 300 gives a width of
    // 240, and save sits 9 pixels right of presetBarLeft. A zone of 150 gives 160 with save at
    // presetBarLeft.
    const int comboWidth = zone - 42 >= 160 ? jmin (zone - 42, 240) : 160;
    const int half = (zone - comboWidth - 42) / 2;
    const int saveX = half >= 1 ? left + half : left;
    l.saveButton = { saveX, 18, 34, 28 };
    l.presetBox = { saveX + 42, 18, comboWidth, 28 };
    l.legalInfosButton = { width - 186, 15, 172, 34 };

    Rect content (12, 12, jmax (width - 24, 0), jmax (height - 24, 0));
    takeTop (content, 58); // header band
    takeTop (content, 6);

    if (g.moduleColumns)
    {
        l.footer = takeBottom (content, 56);
        takeBottom (content, 8);
        // Each column gets half of the width less the 16-pixel gap, and the right column also
        // takes any odd pixel.
        const int columnWidth = jmin (content.getWidth(), (content.getWidth() - 16) / 2);
        l.leftColumn = takeLeft (content, columnWidth);
        takeLeft (content, 16);
        l.rightColumn = content;

        // With an odd count, the right column holds one more. For example, 5 panels give 2 on the
        // left and 3 on the right. Left-column panels come first in `panels`.
        const int perColumn = panelCount / 2;
        splitColumn (inset (l.leftColumn, 4, 4), perColumn, l.panels);
        splitColumn (inset (l.rightColumn, 4, 4), panelCount - perColumn, l.panels);
    }
    else
    {
        for (int i = 0; i < panelCount; ++i)
        {
            l.panels.push_back (takeTop (content, g.stackedPanelHeight));
            takeTop (content, 8);
        }
        l.footer = takeTop (content, 56);
    }

    layoutFooter (g, l);
    l.aboutOverlay = { 0, 0, width, height };
    return l;
}

Rect makerLogoBounds (int width)
{
    return { width - 184, 17, 168, 30 };
}

Rect fittedLogoBounds (const Rect& src, const Rect& dst)
{
    if (src.getWidth() <= 0 || src.getHeight() <= 0 || dst.getWidth() <= 0 || dst.getHeight() <= 0)
        return {};

    const float aspect = (float) src.getWidth() / (float) src.getHeight();
    if ((float) dst.getWidth() / (float) dst.getHeight() > aspect)
    {
        // For example, a 200 x 100 source (aspect 2) into the 168 x 30 logo box gives a 60 x 30
        // result, offset 54 pixels from the left.
        const int w = jlimit (1, dst.getWidth(), juce::roundToInt ((float) dst.getHeight() * aspect));
        return { dst.getX() + (dst.getWidth() - w) / 2, dst.getY(), w, dst.getHeight() };
    }
    const int h = jlimit (1, dst.getHeight(), juce::roundToInt ((float) dst.getWidth() / aspect));
    return { dst.getX(), dst.getY() + (dst.getHeight() - h) / 2, dst.getWidth(), h };
}

AboutCard layoutAboutCard (int width, int height)
{
    AboutCard a;
    // The card is at most 560 x 430, keeps at least 17 pixels to each window edge, and is centred.
    const int cw = jmax (jmin (width - 34, 560), 0);
    const int ch = jmax (jmin (height - 34, 430), 0);
    const int cx = (width - cw) / 2, cy = (height - ch) / 2;
    a.card = { cx, cy, cw, ch };

    const int x = cx + 18;
    const int iw = jmax (cw - 36, 0);
    const int rows = jmax (ch - 28, 0);

    const int r = jmin (rows, 30);
    const int b = jmin (iw, 82);
    // The close button, up to 82 wide, sits at the right of the first row. The title takes the
    // rest of that row.
    a.closeButton = { x + iw - b, cy + 16, b, jmax (r - 4, 0) };
    a.titleLabel = { x, cy + 14, iw - b, r };

    const int gap = jmin (rows - r, 10);
    a.aboutText = { x, cy + 14 + r + gap, iw, jmin (rows - r - gap, 178) };
    return a;
}
} // namespace editor_window_layout
