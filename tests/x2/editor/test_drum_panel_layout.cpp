/*
 * Tests the geometry functions of drum_panel_layout against worked examples. It covers header
 * rectangles and the modulation overlay at several panel sizes, the sparse four-knob row and the
 * dense six-knob grid. It also checks knob size limits over many sizes, the overlay's inner
 * controls, the narrow header and the clamped value-readout box. Every expectation is a literal
 * rectangle, so a layout change shows exactly which edge moved. KnobRow describes a grid by its
 * column x and row y positions, and expectCells maps each cell index to a column and row for the
 * comparison.
 */
#include <gtest/gtest.h>

#include "DrumPanelLayout.h"

namespace layout = drum_panel_layout;
using Rect = juce::Rectangle<int>;

namespace
{
// Cells in a column share an x, and cells in a row share a y. One size applies to every label and
// one to every knob.
struct KnobRow
{
    std::vector<int> labelX, knobX;
    std::vector<int> labelY, knobY;
    int labelWidth, labelHeight, knobWidth, knobHeight;
};

// Checks every visible knob cell against the rows and columns of an example.
void expectCells (const layout::SoundView& view, const KnobRow& row, const char* context)
{
    // The column count comes from labelX. Cell i sits at column i % columns and row i / columns,
    // so with three columns cell 4 is column 1, row 1.
    const size_t columns = row.labelX.size();
    for (size_t i = 0; i < view.cells.size(); ++i)
    {
        const size_t c = i % columns, r = i / columns;
        EXPECT_EQ (view.cells[i].label, Rect (row.labelX[c], row.labelY[r], row.labelWidth, row.labelHeight))
            << context << " label " << i;
        EXPECT_EQ (view.cells[i].knob, Rect (row.knobX[c], row.knobY[r], row.knobWidth, row.knobHeight))
            << context << " knob " << i;
    }
}

struct HeaderExample
{
    int width, height, margin;
    Rect combo, modeLabel, title, mute, light, overlay;
};
} // namespace

TEST (DrumPanelLayout, HeaderAndOverlayOfTheWorkedExamples)
{
    // At 552 x 194: the combo is 168 wide and ends at 552 - 22 = 530, and the mode label starts 66
    // px before it at 296. The title ends 72 px before that at 224, the light sits 8 px past the
    // title at 232, and mute sits at 248. The overlay's bottom is margin + 2 above the panel's
    // edge: 194 - 8 = 186 = 46 + 140.
    const HeaderExample examples[] {
        // The sparse example panel, the window's panels and the single-module edition's panels.
        { 560, 200, 6, { 370, 12, 168, 26 }, { 304, 6, 58, 38 }, { 16, 6, 216, 38 }, { 256, 16, 40, 18 }, { 240, 21, 8, 8 }, { 6, 46, 548, 146 } },
        { 552, 194, 6, { 362, 12, 168, 26 }, { 296, 6, 58, 38 }, { 16, 6, 208, 38 }, { 248, 16, 40, 18 }, { 232, 21, 8, 8 }, { 6, 46, 540, 140 } },
        { 552, 196, 6, { 362, 12, 168, 26 }, { 296, 6, 58, 38 }, { 16, 6, 208, 38 }, { 248, 16, 40, 18 }, { 232, 21, 8, 8 }, { 6, 46, 540, 142 } },
        { 796, 185, 8, { 604, 14, 168, 26 }, { 538, 8, 58, 38 }, { 18, 8, 448, 38 }, { 490, 18, 40, 18 }, { 474, 23, 8, 8 }, { 8, 48, 780, 127 } },
    };
    for (const auto& e : examples)
    {
        const auto context = juce::String (e.width) + " x " + juce::String (e.height) + " margin " + juce::String (e.margin);
        const auto h = layout::layoutHeader (e.width, e.height, e.margin);
        EXPECT_EQ (h.combo, e.combo) << context;
        EXPECT_EQ (h.modeLabel, e.modeLabel) << context;
        // headerRight is where the mode label starts.
        EXPECT_EQ (h.headerRight, e.modeLabel.getX()) << context;
        EXPECT_EQ (h.title, e.title) << context;
        EXPECT_TRUE (h.showMute) << context;
        EXPECT_EQ (h.muteButton, e.mute) << context;
        EXPECT_TRUE (h.showActivityLight) << context;
        EXPECT_EQ (h.activityLight, e.light) << context;
        EXPECT_EQ (layout::overlayBounds (h, e.margin), e.overlay) << context;
    }
}

TEST (DrumPanelLayout, SparseRowOfFourKnobs)
{
    struct Example
    {
        int width, height, margin;
        KnobRow row;
        Rect volumeLabel, volumeSlider;
    };
    // Four columns step (width - 2 * margin) / 4, which is (552 - 12) / 4 = 135. Each label starts
    // one pixel inside its knob's box. The volume slider starts at margin + 64 and reaches the
    // right margin: 552 - 70 - 6 = 476.
    const Example examples[] {
        { 560, 200, 6, { { 9, 146, 283, 420 }, { 8, 145, 282, 419 }, { 44 }, { 64 }, 131, 18, 133, 76 }, { 6, 144, 64, 24 }, { 70, 144, 484, 24 } },
        { 552, 194, 6, { { 9, 144, 279, 414 }, { 8, 143, 278, 413 }, { 44 }, { 64 }, 129, 18, 131, 76 }, { 6, 144, 64, 24 }, { 70, 144, 476, 24 } },
        { 796, 185, 8, { { 11, 206, 401, 596 }, { 10, 205, 400, 595 }, { 46 }, { 66 }, 189, 18, 191, 76 }, { 8, 146, 64, 24 }, { 72, 146, 716, 24 } },
    };
    for (const auto& e : examples)
    {
        const auto context = juce::String (e.width) + " x " + juce::String (e.height);
        const auto view = layout::layoutSoundView (layout::layoutHeader (e.width, e.height, e.margin), 4, e.margin);
        EXPECT_FALSE (view.dense);
        ASSERT_EQ (view.cells.size(), 4u);
        expectCells (view, e.row, context.toRawUTF8());
        EXPECT_EQ (view.volumeLabel, e.volumeLabel) << context;
        EXPECT_EQ (view.volumeSlider, e.volumeSlider) << context;
    }

    // A sparse panel lays out only its first four entries.
    const auto three = layout::layoutSoundView (layout::layoutHeader (552, 194, 6), 3, 6);
    EXPECT_EQ (three.cells.size(), 3u);
    EXPECT_EQ (three.volumeLabel, Rect (6, 144, 64, 24));
}

TEST (DrumPanelLayout, DenseGridOfSixKnobs)
{
    struct Example
    {
        int width, height, margin;
        KnobRow row;
        Rect volumeLabel, volumeSlider;
    };
    // Three columns step (552 - 12) / 3 = 180. Each 58 px knob is centred in its 174 px label
    // column: 9 + (174 - 58) / 2 = 67.
    const Example examples[] {
        // Knob y = 44 + 15 + 1 + (29 - 58) / 2: the half truncates toward zero.
        { 552, 194, 6, { { 9, 189, 369 }, { 67, 247, 427 }, { 44, 96 }, { 46, 98 }, 174, 15, 58, 58 }, { 6, 142, 64, 24 }, { 70, 142, 476, 24 } },
        { 796, 185, 8, { { 11, 271, 531 }, { 109, 369, 629 }, { 46, 98 }, { 48, 100 }, 254, 15, 58, 58 }, { 8, 144, 64, 24 }, { 72, 144, 716, 24 } },
    };
    for (const auto& e : examples)
    {
        const auto context = juce::String (e.width) + " x " + juce::String (e.height);
        const auto view = layout::layoutSoundView (layout::layoutHeader (e.width, e.height, e.margin), 6, e.margin);
        EXPECT_TRUE (view.dense);
        ASSERT_EQ (view.cells.size(), 6u);
        expectCells (view, e.row, context.toRawUTF8());
        EXPECT_EQ (view.volumeLabel, e.volumeLabel) << context;
        EXPECT_EQ (view.volumeSlider, e.volumeSlider) << context;
    }
}

TEST (DrumPanelLayout, DenseKnobsStayBetween58And68Pixels)
{
    // Eight knobs make a dense view. For every width and height in this grid, each knob must be
    // square, 58 to 68 px, with a label at most 15 px high.
    for (int width : { 120, 300, 552, 796, 1400 })
        for (int height : { 60, 120, 194, 400 })
        {
            const auto view = layout::layoutSoundView (layout::layoutHeader (width, height, 6), 8, 6);
            for (const auto& cell : view.cells)
            {
                EXPECT_GE (cell.knob.getWidth(), 58) << width << " x " << height;
                EXPECT_LE (cell.knob.getWidth(), 68) << width << " x " << height;
                EXPECT_EQ (cell.knob.getWidth(), cell.knob.getHeight());
                EXPECT_LE (cell.label.getHeight(), 15);
            }
        }
}

TEST (DrumPanelLayout, ControlsInsideTheOverlay)
{
    struct Example
    {
        int width, height;
        layout::Overlay expected;
    };
    // clang-format off
    const Example examples[] {
        { 540, 140, { { 460, 24, 64, 92 }, { 10, 6, 44, 26 }, { 60, 7, 386, 24 },
                      { 14, 41, 68, 88 }, { 329, 38, 117, 24 }, { 94, 68, 72, 26 }, { 172, 68, 56, 26 },
                      { 234, 69, 98, 24 }, { 338, 68, 70, 26 }, { 36, 41, 80, 88 }, { 178, 41, 80, 88 } } },
        { 780, 127, { { 700, 17, 64, 92 }, { 10, 6, 44, 26 }, { 60, 7, 626, 24 },
                      { 14, 37, 68, 84 }, { 536, 38, 150, 24 }, { 94, 68, 72, 26 }, { 172, 68, 56, 26 },
                      { 234, 69, 98, 24 }, { 338, 68, 70, 26 }, { 36, 37, 80, 84 }, { 178, 37, 80, 84 } } },
    };
    // clang-format on
    for (const auto& e : examples)
    {
        // The rectangles are relative to the overlay's own origin. The depth knob sits 80 px from
        // the right edge (540 - 80 = 460), and the destination combo spans from 60 to 14 px short
        // of it (460 - 14 - 60 = 386).
        const auto o = layout::layoutOverlay (e.width, e.height);
        const auto& x = e.expected;
        const std::pair<const char*, std::pair<Rect, Rect>> controls[] {
            { "depth", { o.depthKnob, x.depthKnob } },
            { "DEST", { o.destinationLabel, x.destinationLabel } },
            { "destination", { o.destinationCombo, x.destinationCombo } },
            { "rate", { o.lfoRate, x.lfoRate } },
            { "shape", { o.lfoShape, x.lfoShape } },
            { "enable", { o.lfoEnable, x.lfoEnable } },
            { "sync", { o.lfoSync, x.lfoSync } },
            { "division", { o.lfoDivision, x.lfoDivision } },
            { "reset", { o.lfoReset, x.lfoReset } },
            { "attack", { o.envelopeAttack, x.envelopeAttack } },
            { "decay", { o.envelopeDecay, x.envelopeDecay } },
        };
        for (const auto& [name, rects] : controls)
            EXPECT_EQ (rects.first, rects.second) << e.width << " x " << e.height << " " << name;
    }
}

TEST (DrumPanelLayout, NarrowHeaderHidesMuteButtonAndLight)
{
    // With margin 6 the mode label starts at width - 256. At 344 that is 88, so the title's right
    // edge is 88 - 72 = 16, equal to its left edge, and its width is 0.
    for (int width : { 0, 100, 220, 300, 344 })
    {
        const auto h = layout::layoutHeader (width, 194, 6);
        EXPECT_EQ (h.title.getWidth(), 0) << width;
        EXPECT_FALSE (h.showMute) << width;
        EXPECT_TRUE (h.muteButton.isEmpty()) << width;
        EXPECT_FALSE (h.showActivityLight) << width;
    }
    // The title's right edge is hr - 72 at every positive width, so once the
    // title has a width the mute button fits.
    EXPECT_TRUE (layout::layoutHeader (360, 194, 6).showMute);
}

TEST (DrumPanelLayout, ValueReadoutStaysInsideThePanel)
{
    struct Case
    {
        Rect knob;
        int textWidth;
        Rect expected;
    };
    const Case cases[] {
        { { 67, 46, 58, 58 }, 50, { 54, 14, 84, 24 } },     // above the knob, minimum width
        { { 67, 20, 58, 58 }, 90, { 43, 84, 106, 24 } },    // too close to the top: below it
        { { 500, 98, 58, 58 }, 200, { 398, 66, 150, 24 } }, // widest box pushed left of the right inset
        { { 0, 98, 58, 58 }, 60, { 4, 66, 84, 24 } },       // left inset
        { { 67, 150, 58, 58 }, 50, { 54, 118, 84, 24 } },
    };
    // The box is centred on the knob. Knob 67..125 has centre 96, so an 84-wide box starts at 96 -
    // 42 = 54. A box that would cross the 4 px inset is shifted back: the 150-wide box centred on
    // 529 would start at 454, and ends at 552 - 4 - 150 = 398.
    for (const auto& c : cases)
        EXPECT_EQ (layout::valueReadoutBounds (c.knob, c.textWidth, 552, 194), c.expected) << c.knob.toString();
}
