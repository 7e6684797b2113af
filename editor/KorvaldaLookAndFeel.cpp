/*
 * A JUCE look-and-feel that paints the editor's widgets from a skin palette. Each skin index gives
 * a palette through makeSkinPalette. applyPaletteColours copies palette slots into JUCE colour
 * IDs, and the draw methods read the palette again each time they paint. Fonts are chosen from the
 * component's name and not from the component's own font. setSkin swaps the palette and reapplies
 * the colour IDs. getSkinPalette lets any component fetch the palette of its current
 * look-and-feel, and styleTextButton copies the button colours onto one button.
 */
#include "KorvaldaLookAndFeel.h"

#include <cmath>

#include "EmbeddedAssets.h"

namespace
{
using juce::Colour;

// Used only for shadows and inner outlines, each time with its own alpha.
const Colour black { 0xff000000 };

bool nameIs (const juce::Component& component, const char* name)
{
    // Exact, case-sensitive match, unlike getLabelFont, which matches parts of names ignoring
    // case.
    return component.getName() == name;
}
} // namespace

// Starts on skin 0, so a panel can be styled before any setSkin call.
KorvaldaLookAndFeel::KorvaldaLookAndFeel()
    : palette (makeSkinPalette (0))
{
    // The colour IDs must be set here too, or components that use JUCE's default colour lookup
    // would get LookAndFeel_V4 colours until the first skin change.
    applyPaletteColours();
}

KorvaldaLookAndFeel::~KorvaldaLookAndFeel() = default;

void KorvaldaLookAndFeel::setSkin (int skinIndex)
{
    // Asking for the current skin again rebuilds nothing. This method sets colours only and
    // repaints nothing itself.
    if (skinIndex == skin)
        return;
    skin = skinIndex;
    palette = makeSkinPalette (skin);
    applyPaletteColours();
}

void KorvaldaLookAndFeel::applyPaletteColours()
{
    const auto& p = palette;
    // The four TextButton entries below match styleTextButton, so buttons styled either way look
    // the same. PopupMenu's background ID is set, but drawPopupMenuBackground paints its own
    // gradient over it.
    setColour (juce::ResizableWindow::backgroundColourId, p[0]);
    setColour (juce::Label::textColourId, p[8]);
    setColour (juce::Label::textWhenEditingColourId, p[10]);
    setColour (juce::TextButton::buttonColourId, p[44]);
    setColour (juce::TextButton::buttonOnColourId, p.at (12, 0xe6));
    setColour (juce::TextButton::textColourOffId, p[48]);
    setColour (juce::TextButton::textColourOnId, p[10]);
    setColour (juce::ComboBox::backgroundColourId, p[36]);
    setColour (juce::ComboBox::textColourId, p[37]);
    setColour (juce::ComboBox::outlineColourId, p[38]);
    setColour (juce::ComboBox::buttonColourId, p[39]);
    setColour (juce::ComboBox::arrowColourId, p[40]);
    setColour (juce::PopupMenu::backgroundColourId, p[0]);
    setColour (juce::PopupMenu::textColourId, p[37]);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.at (43, 0xa6));
    setColour (juce::PopupMenu::highlightedTextColourId, p[10]);
    setColour (juce::PopupMenu::headerTextColourId, p[9]);
    setColour (juce::Slider::thumbColourId, p[34]);
    setColour (juce::Slider::trackColourId, p.at (12, 0xad));
    setColour (juce::Slider::rotarySliderFillColourId, p.at (12, 0xb8));
    setColour (juce::Slider::rotarySliderOutlineColourId, p.at (19, 0xd9));
    setColour (juce::Slider::textBoxTextColourId, p[27]);
    setColour (juce::Slider::textBoxBackgroundColourId, p[23]);
    setColour (juce::Slider::textBoxOutlineColourId, p.at (24, 0x73));
}

// ---- fonts ------------------------------------------------------------------------------

juce::Font KorvaldaLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The two named toggles get fixed sizes. Other buttons scale with height but never go below
    // 12: a height of 28 gives 17, and 20 gives 12.
    if (nameIs (button, "skinToggle"))
        return makeBoldFont (10.5f);
    if (nameIs (button, "velocityToggle"))
        return makeBoldFont (10.0f);
    return makeBoldFont ((float) juce::jmax (buttonHeight - 11, 12));
}

juce::Font KorvaldaLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Only combos named exactly "voiceMode" get the larger 15.5 size.
    return makeBoldFont (nameIs (box, "voiceMode") ? 15.5f : 14.0f);
}

juce::Font KorvaldaLookAndFeel::getPopupMenuFont()
{
    return makeBoldFont (15.0f);
}

juce::Font KorvaldaLookAndFeel::getLabelFont (juce::Label& label)
{
    // The label's own font is ignored: the name decides, first match wins.
    const auto name = label.getName();
    // For example, a name such as "modeTitle" gets the 20 pt title font, because "title" is tested
    // first.
    if (name.containsIgnoreCase ("title"))
        return makeCondensedBoldFont (20.0f);
    if (name.containsIgnoreCase ("mode"))
        return makeBoldFont (12.0f);
    if (name.containsIgnoreCase ("param"))
        return makeBoldFont (12.5f);
    return makeRegularFont (12.0f);
}

// ---- popup menus ------------------------------------------------------------------------

void KorvaldaLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                     int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // Raises the standard height to 24 before the base class computes the size, then clamps the
    // result. Separators therefore also end up at least 24 pixels tall.
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, juce::jmax (standardMenuItemHeight, 24),
                                               idealWidth, idealHeight);
    idealHeight = juce::jmax (idealHeight, 24);
}

void KorvaldaLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& p = palette;
    // Vertical gradient from slot 41 at the top, through slot 0 at 55% of the height, to slot 42
    // at the bottom. Over it go a 1-pixel frame and two light lines under the top edge.
    juce::ColourGradient gradient (p.at (41, 0xf0), 0.0f, 0.0f, p.at (42, 0xfa), 0.0f, (float) height, false);
    gradient.addColour (0.55, p.at (0, 0xfa));
    g.setGradientFill (gradient);
    g.fillRect (0, 0, width, height);

    g.setColour (p.at (12, 0x4c));
    g.drawRect (0, 0, width, height, 1);
    g.setColour (p.at (15, 0x66));
    g.drawLine (1.0f, 1.0f, (float) width - 2.0f, 1.0f, 1.0f);
    g.setColour (p.at (14, 0x1a));
    g.drawLine (1.0f, 2.0f, (float) width - 2.0f, 2.0f, 1.0f);
}

void KorvaldaLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                             bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                             const juce::String& text, const juce::String& shortcutKeyText,
                                             const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto& p = palette;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        // The separator is a line at mid-height, inset 10 pixels on each side. When w - 20 < 1
        // (for example w = 20) both ends are x1, so the line has no length.
        const float ly = (float) (y + juce::jmax (h, 0) / 2);
        const float x1 = (float) (x + 10);
        const float x2 = w - 20 < 1 ? x1 : (float) (x + w - 10);
        g.setColour (p.at (12, 0x38));
        g.drawLine (x1, ly, x2, ly, 1.0f);
        return;
    }

    // The item box is inset 2 pixels sideways and 1 pixel vertically. The jmax calls keep its size
    // non-negative for tiny areas.
    const juce::Rectangle<int> r (x + 2, y + 1, juce::jmax (w - 4, 0), juce::jmax (h - 2, 0));

    if (isHighlighted)
    {
        g.setColour (p.at (43, 0x99));
        g.fillRoundedRectangle (r.toFloat(), 3.0f);
        g.setColour (p.at (12, 0x8c));
        g.drawRoundedRectangle (r.toFloat(), 3.0f, 1.0f);
        g.setColour (p.at (14, 0xa6));
        // The highlight adds a 2-pixel accent bar on the left edge, shortened by 2 pixels at the
        // top and at the bottom.
        g.fillRect (r.getX(), r.getY() + 2, 2, r.getHeight() - 4);
    }

    // The text area sits 8 pixels inside the box on both sides. The tick dot and the icon each
    // take space from its left, so the text starts after them.
    auto textArea = juce::Rectangle<int> (r.getX() + 8, r.getY(), juce::jmax (r.getWidth() - 16, 0), juce::jmax (r.getHeight(), 0));

    if (isTicked)
    {
        g.setColour (p.at (40, 0xf2));
        // A 4-pixel dot, vertically centred; 10 pixels are reserved for it.
        g.fillEllipse ((float) textArea.getX(), (float) (r.getY() + r.getHeight() / 2 - 2), 4.0f, 4.0f);
        textArea.removeFromLeft (juce::jmin (textArea.getWidth(), 10));
    }

    if (icon != nullptr)
    {
        // The icon fits an 18-pixel column with a 1-pixel inset. Then that column and a 6-pixel
        // gap are removed; jmin never removes more than remains.
        const juce::Rectangle<int> iconArea (textArea.getX() + 1, r.getY() + 1,
                                             juce::jmax (juce::jmin (textArea.getWidth(), 18) - 2, 0),
                                             juce::jmax (r.getHeight() - 2, 0));
        icon->drawWithin (g, iconArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
        textArea.removeFromLeft (juce::jmin (textArea.getWidth(), 18));
        textArea.removeFromLeft (juce::jmin (textArea.getWidth(), 6));
    }

    Colour colour;
    // Highlighted active items use slot 10, as highlightedTextColourId does. Inactive items use
    // the caller's colour, or slot 37, dimmed to alpha 0x73.
    if (isActive)
        colour = isHighlighted ? p[10] : p[37];
    else
        colour = (textColour != nullptr ? *textColour : p[37]).withAlpha ((juce::uint8) 0x73);

    g.setColour (colour);
    g.setFont (getPopupMenuFont());
    g.drawText (text, textArea, juce::Justification::centredLeft, false);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is drawn right-aligned in the same text area, slightly transparent and in a
        // smaller regular font.
        g.setColour (colour.withAlpha ((juce::uint8) 0xb8));
        g.setFont (makeRegularFont (13.0f));
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, false);
    }

    if (hasSubMenu)
    {
        // A small chevron 9 pixels in from the right edge, vertically centred, in the item's text
        // colour.
        const float ax = (float) (r.getX() + r.getWidth() - 9);
        const float cy = (float) (r.getY() + r.getHeight() / 2);
        juce::Path arrow;
        arrow.startNewSubPath (ax - 2.0f, cy - 3.0f);
        arrow.lineTo (ax + 1.5f, cy);
        arrow.lineTo (ax - 2.0f, cy + 3.0f);
        g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
        g.strokePath (arrow, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

// ---- slider text boxes -------------------------------------------------------------------

void KorvaldaLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Custom drawing applies only to labels inside a Slider whose text box is to the right or
    // below. Other labels, and any text box being edited, use the LookAndFeel_V2 drawing, so
    // typing looks normal.
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());
    const auto position = slider != nullptr ? slider->getTextBoxPosition() : juce::Slider::NoTextBox;
    const bool textBox = position == juce::Slider::TextBoxRight || position == juce::Slider::TextBoxBelow;
    if (! textBox || label.isBeingEdited())
    {
        LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    const auto& p = palette;
    const int w = label.getWidth(), h = label.getHeight();
    g.setColour (p[23]);
    g.fillRect (0, 0, w, h);
    g.setColour (p.at (26, 0xcc));
    g.drawLine (0.0f, 0.5f, (float) w, 0.5f, 1.0f);
    g.setColour (p.at (24, 0x73));
    g.drawRect (0, 0, w, h, 1);
    g.setColour (p.at (25, 0x2e));
    g.drawRect (1, 1, juce::jmax (w - 2, 0), juce::jmax (h - 2, 0), 1);

    // Blends the label's own text colour 92% toward slot 27. Right-hand boxes use a slightly
    // smaller font than boxes below the slider.
    g.setColour (label.findColour (juce::Label::textColourId).interpolatedWith (p[27], 0.92f));
    g.setFont (makeRegularFont (position == juce::Slider::TextBoxRight ? 12.8f : 13.5f));
    g.drawText (label.getText(), juce::Rectangle<int> (4, 0, juce::jmax (w - 8, 0), juce::jmax (h, 0)),
                juce::Justification::centred, false);
}

// ---- sliders ----------------------------------------------------------------------------

int KorvaldaLookAndFeel::linearTickCount (float width) noexcept
{
    // One tick per 20 pixels, clamped to 11 to 15: a width of 200 gives 11, 260 gives 13, and 400
    // gives 15.
    return juce::jlimit (11, 15, (int) (width / 20.0f));
}

int KorvaldaLookAndFeel::rotaryDotCount (float size) noexcept
{
    // For example, a knob 50 pixels across gets 11 dots.
    return size < 44.0f   ? 9
           : size < 62.0f ? 11
                          : 13;
}

void KorvaldaLookAndFeel::drawLinearSlider (juce::Graphics& g, int xi, int yi, int widthi, int heighti, float sliderPos,
                                            float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                            juce::Slider& slider)
{
    // Only LinearHorizontal sliders are drawn here. Every other style is passed to LookAndFeel_V4.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, xi, yi, widthi, heighti, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto& p = palette;
    const float x = (float) xi, y = (float) yi, width = (float) widthi, height = (float) heighti;
    const float right = x + width;

    // The track is 36% of the height, clamped to 8 to 10 pixels and centred; its corner radius is
    // half its thickness, at most 5. A height of 24 gives 8.64.
    const float th = juce::jlimit (8.0f, 10.0f, height * 0.36f);
    const float ty = y + (height - th) / 2.0f;
    const float tc = juce::jmin (th / 2.0f, 5.0f);
    // The slider position is clamped into the track, so the fill and the thumb never leave it.
    const float pos = juce::jlimit (x, right, sliderPos);

    // Track.
    g.setGradientFill (juce::ColourGradient (p.at (28, 0xe6), x, ty + th / 2.0f, p.at (29, 0xf0), right, ty + th / 2.0f, false));
    g.fillRoundedRectangle (x, ty, width, th, tc);
    g.setColour (black.withAlpha ((juce::uint8) 0x42));
    g.drawRoundedRectangle (x + 1.0f, ty + 1.0f, juce::jmax (width - 2.0f, 0.0f), juce::jmax (th - 2.0f, 0.0f),
                            juce::jmax (tc - 1.0f, 1.0f), 1.0f);
    g.setColour (p.at (15, 0x85));
    g.drawRoundedRectangle (x, ty, width, th, tc, 1.0f);
    g.setColour (p.at (12, 0x29));
    g.drawRoundedRectangle (x - 0.3f, ty - 0.3f, juce::jmax (width + 0.6f, 0.0f), juce::jmax (th + 0.6f, 0.0f), tc + 0.4f, 1.0f);

    // Filled part.
    const float fw = juce::jmax (pos - x, 0.0f);
    // Fills narrower than half a pixel are skipped, so a slider at its minimum shows no sliver.
    if (fw > 0.5f)
    {
        juce::ColourGradient fill (p.at (30, 0xe0), x, ty, p.at (31, 0xf0), x + fw, ty + th, false);
        fill.addColour (0.62, p.at (31, 0xe6));
        fill.addColour (0.95, p.at (14, 0x40));
        g.setGradientFill (fill);
        g.fillRoundedRectangle (x, ty, fw, th, tc);
        g.setColour (p.at (33, 0x1a));
        // A lighter overlay on the top 44% of the filled part.
        g.fillRoundedRectangle (x, ty, fw, juce::jmax (th - th * 0.56f, 0.0f), juce::jmax (tc - 1.0f, 1.0f));
    }

    // Ticks above and below the track.
    const int n = linearTickCount (width);
    for (int i = 0; i < n; ++i)
    {
        // Ticks spread evenly from x + 2 to right - 2 and are rounded to whole pixels. A tick
        // lights once the position reaches its unrounded x; the 0.001 tolerance counts a thumb
        // sitting exactly on it. n is at least 11, so n - 1 is never zero.
        const float exact = x + 2.0f + (width - 4.0f) * (float) i / (float) (n - 1);
        const float tx = (float) juce::roundToInt (exact);
        g.setColour (pos + 0.001f >= exact ? p.at (12, 0x75) : p.at (34, 0x42));
        g.fillRect (tx, ty - 3.0f, 1.0f, 2.0f);
        g.fillRect (tx, ty + th + 1.0f, 1.0f, 2.0f);
    }

    // Thumb.
    const float tw = juce::jlimit (20.0f, 28.0f, width * 0.15f);
    // The thumb height is at least 20, otherwise the smaller of height - 2 and 92% of height: a
    // height of 24 gives 22, and 40 gives 36.8.
    const float thh = height * 0.92f < 20.0f ? 20.0f : juce::jmin (juce::jmax (height - 2.0f, 20.0f), height * 0.92f);
    const float kc = juce::jmin (tw * 0.22f, 4.0f);
    const float kt = y + (height - thh) / 2.0f;
    // Centres the thumb on the position but keeps it inside the track. With x = 0, width 100, tw
    // 24 and pos 95, kx = min(76, 83) = 76.
    const float kx = x > pos - tw / 2.0f ? x : juce::jmin (right - tw, pos - tw / 2.0f);

    g.setColour (black.withAlpha ((juce::uint8) 0x54));
    g.fillRoundedRectangle (kx, kt + 1.0f, tw, thh, kc);

    juce::ColourGradient body (p[32], kx, kt, p[34], kx, kt + thh, false);
    body.addColour (0.55, p[33]);
    g.setGradientFill (body);
    g.fillRoundedRectangle (kx, kt, tw, thh, kc);

    g.setColour (p.at (35, 0xd9));
    g.drawRoundedRectangle (kx, kt, tw, thh, kc, 1.0f);
    g.setColour (p.at (32, 0x73));
    g.drawRoundedRectangle (kx + 1.1f, kt + 1.1f, juce::jmax (tw - 2.2f, 0.0f), juce::jmax (thh - 2.2f, 0.0f),
                            juce::jmax (kc - 1.0f, 1.0f), 1.0f);

    const float gw = tw * 0.58f;
    g.setColour (p.at (35, 0x8c));
    // Four vertical grip lines across the middle 58% of the thumb's width, covering the middle 48%
    // of its height.
    for (int j = 0; j <= 3; ++j)
    {
        const float gx = kx + tw / 2.0f - gw / 2.0f + gw * (float) j / 3.0f;
        g.drawLine (gx, kt + thh * 0.26f, gx, kt + thh - thh * 0.26f, 1.0f);
    }
}

void KorvaldaLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float startAngle, float endAngle, juce::Slider&)
{
    const auto& p = palette;
    // The knob fits the smaller side, centred. Its radii are fractions of that side: for s = 60
    // the outer ring is 20.4, the body 18, and the dots sit at 25.2 with radius 1.56.
    const float s = (float) juce::jmin (width, height);
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    const float range = endAngle - startAngle;
    const float angle = startAngle + sliderPos * range;

    const float ro = s * 0.34f, rb = s * 0.3f, rd = s * 0.42f;
    const float dr = juce::jmax (s * 0.026f, 1.0f);

    auto circle = [] (float centreX, float centreY, float radius) {
        return juce::Rectangle<float> (centreX - radius, centreY - radius, radius * 2.0f, radius * 2.0f);
    };
    auto pointOnCircle = [cx, cy] (float radius, float a) {
        // Angles run clockwise from twelve o'clock, matching the radians JUCE passes for rotary
        // start and end angles.
        return juce::Point<float> (cx + radius * std::sin (a), cy - radius * std::cos (a));
    };

    g.setColour (black.withAlpha ((juce::uint8) 0x59));
    // A drop shadow, offset downward by 3% of the size.
    g.fillEllipse (circle (cx, cy + s * 0.03f, ro));

    g.setColour (p.at (19, 0xf2));
    g.fillEllipse (circle (cx, cy, ro));
    g.setColour (p[19].darker (0.15f).withAlpha ((juce::uint8) 0x73));
    g.drawEllipse (circle (cx, cy, ro), 1.0f);

    // A radial gradient whose centre sits up and to the left of the knob's centre.
    juce::ColourGradient body (p[16], cx - rb * 0.55f, cy - rb * 0.7f, p[18], cx + rb * 0.75f, cy + rb * 0.75f, true);
    body.addColour (0.48, p[17]);
    g.setGradientFill (body);
    g.fillEllipse (circle (cx, cy, rb));

    g.setColour (p.at (18, 0x8c));
    g.drawEllipse (circle (cx, cy, rb), 1.0f);
    g.setColour (p.at (16, 0x40));
    g.drawEllipse (cx - rb + 1.0f, cy - rb + 1.0f, 2.0f * rb - 2.0f, 2.0f * rb - 2.0f, 1.0f);

    const int count = rotaryDotCount (s);
    for (int i = 0; i < count; ++i)
    {
        // Dots are spread evenly from the start angle to the end angle, both included. A dot
        // lights once sliderPos reaches its fraction: with 11 dots and sliderPos 0.5, dots 0 to 5
        // light. count is at least 9, so count - 1 is never zero.
        const float fraction = (float) i / (float) (count - 1);
        const auto centre = pointOnCircle (rd, startAngle + range * fraction);
        g.setColour (sliderPos + 0.0001f >= fraction ? p.at (20, 0xcc) : p.at (21, 0xbf));
        g.fillEllipse (circle (centre.x, centre.y, dr));
    }

    // The pointer runs from the centre to 84% of the body radius. Its width is 2.5% of the size,
    // at least 1.3, and a cap dot covers the centre.
    const float pw = juce::jmax (s * 0.025f, 1.3f);
    juce::Path pointer;
    pointer.startNewSubPath (cx, cy);
    pointer.lineTo (pointOnCircle (rb * 0.84f, angle));
    g.setColour (p.at (22, 0xf5));
    g.strokePath (pointer, juce::PathStrokeType (pw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (p.at (16, 0xb8));
    g.fillEllipse (circle (cx, cy, pw * 1.1f / 2.0f));
}

// ---- palette lookup ---------------------------------------------------------------------

const SkinPalette& getSkinPalette (const juce::Component& component)
{
    // Components whose look-and-feel is not this class get the skin 0 palette, built once on first
    // use.
    if (auto* lookAndFeel = dynamic_cast<const KorvaldaLookAndFeel*> (&component.getLookAndFeel()))
        return lookAndFeel->getPalette();

    static const SkinPalette fallback = makeSkinPalette (0);
    return fallback;
}

void styleTextButton (juce::TextButton& button, const SkinPalette& p)
{
    // Colours set on the button itself take precedence over the look-and-feel's colour IDs in
    // JUCE's findColour lookup.
    button.setColour (juce::TextButton::buttonColourId, p[44]);
    button.setColour (juce::TextButton::buttonOnColourId, p.at (12, 0xe6));
    button.setColour (juce::TextButton::textColourOffId, p[48]);
    button.setColour (juce::TextButton::textColourOnId, p[10]);
}
