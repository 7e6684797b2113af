// Draws the editor's logo images and writes them as RGBA PNG files:
//
//   korvalda_logos <resources folder>
//
// reads <resources>/fonts/barlow_condensed_bold.ttf and writes
// <resources>/images/korvalda_x2_transparent.png (product logo, 2240 x 480),
// korvalda_mark.png (the single-module edition's mark, 2240 x 480) and
// logobrisvane_tr808_header.png (maker logo, 2040 x 384), all on a
// transparent background. Run by hand when the artwork changes; the build
// embeds the committed files.
//
// The editor shows these images about twelve times smaller with bilinear
// resampling, so every shape is bold: no stroke is thinner than about 36
// pixels here (3 pixels on screen).

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace
{
const juce::Colour cream { 0xfff5edd8 };
const juce::Colour creamShade { 0xffe0cca4 };
const juce::Colour orange { 0xffe84a00 };
const juce::Colour orangeDeep { 0xffb83000 };
const juce::Colour yellow { 0xfff5c800 };
const juce::Colour ink { 0xff17120d };

// The outline of one line of text, scaled so that its capitals fill `box`'s
// height exactly and its left edge sits at box.getX(); the width follows the
// face's proportions, stretched by `widthFactor`.
juce::Path textPath (const juce::Font& font, const juce::String& text, juce::Rectangle<float> box, float widthFactor = 1.0f)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    const auto bounds = path.getBounds();
    const float scale = box.getHeight() / bounds.getHeight();
    path.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                             .scaled (scale * widthFactor, scale)
                             .translated (box.getX(), box.getY()));
    return path;
}

// Words side by side, `gap` apart, capitals box.getHeight() high from
// box.getX(); the whole line shrinks uniformly (about the box's vertical
// centre) when it would be wider than the box.
std::vector<juce::Path> lineOfWords (const juce::Font& font, const juce::StringArray& words, juce::Rectangle<float> box,
                                     float gap, float widthFactor = 1.0f)
{
    std::vector<juce::Path> paths;
    float x = box.getX();
    for (const auto& word : words)
    {
        paths.push_back (textPath (font, word, box.withX (x), widthFactor));
        x = paths.back().getBounds().getRight() + gap;
    }
    const float width = x - gap - box.getX();
    if (width > box.getWidth())
    {
        const float k = box.getWidth() / width;
        for (auto& path : paths)
            path.applyTransform (juce::AffineTransform::scale (k, k, box.getX(), box.getCentreY()));
    }
    return paths;
}

void fillVertical (juce::Graphics& g, const juce::Path& path, juce::Colour top, juce::Colour bottom)
{
    const auto b = path.getBounds();
    g.setGradientFill (juce::ColourGradient (top, 0.0f, b.getY(), bottom, 0.0f, b.getBottom(), false));
    g.fillPath (path);
}

// A drop shadow under a shape: the same path, offset and darkened.
void shadow (juce::Graphics& g, const juce::Path& path, float dx, float dy)
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillPath (path, juce::AffineTransform::translation (dx, dy));
}

// The first word in cream, the rest in the yellow-to-orange accent, each
// over its shadow.
void paintWords (juce::Graphics& g, const std::vector<juce::Path>& words, float shadowX, float shadowY)
{
    for (size_t i = 0; i < words.size(); ++i)
    {
        shadow (g, words[i], shadowX, shadowY);
        fillVertical (g, words[i], i == 0 ? cream : yellow, i == 0 ? creamShade : orange);
    }
}

// The Korvalda emblem: an orange rounded square holding a drum head seen from
// above (a cream ring) struck by a heavy yellow beater bar.
void drawEmblem (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float s = area.getWidth();
    juce::Path tile;
    tile.addRoundedRectangle (area, s * 0.2f);
    shadow (g, tile, s * 0.02f, s * 0.035f);
    g.setGradientFill (juce::ColourGradient (orange.brighter (0.15f), area.getX(), area.getY(),
                                             orangeDeep, area.getRight(), area.getBottom(), false));
    g.fillPath (tile);

    const auto centre = area.getCentre();
    juce::Path ring;
    ring.addEllipse (juce::Rectangle<float> (s * 0.64f, s * 0.64f).withCentre (centre));
    ring.setUsingNonZeroWinding (false);
    ring.addEllipse (juce::Rectangle<float> (s * 0.36f, s * 0.36f).withCentre (centre));
    g.setColour (ink.withAlpha (0.35f));
    g.fillPath (ring, juce::AffineTransform::translation (0.0f, s * 0.02f));
    fillVertical (g, ring, cream, creamShade);

    juce::Path hit;
    hit.addEllipse (juce::Rectangle<float> (s * 0.2f, s * 0.2f).withCentre (centre));
    g.setColour (yellow);
    g.fillPath (hit);

    juce::Path beater;
    beater.addRoundedRectangle (juce::Rectangle<float> (s * 0.56f, s * 0.12f).withCentre ({ 0.0f, 0.0f }), s * 0.06f);
    const auto place = juce::AffineTransform::rotation (-0.7f).translated (centre.x + s * 0.2f, centre.y - s * 0.2f);
    g.setColour (ink.withAlpha (0.5f));
    g.fillPath (beater, place.translated (s * 0.015f, s * 0.025f));
    g.setColour (yellow);
    g.fillPath (beater, place);
}

// The maker's mark: three slanted vane blades of growing height.
void drawVanes (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float w = area.getWidth() / 3.4f;
    const juce::Colour colours[] { yellow, orange, orangeDeep.brighter (0.1f) };
    for (int i = 0; i < 3; ++i)
    {
        const float h = area.getHeight() * (0.55f + 0.225f * (float) i);
        const float x = area.getX() + (float) i * w * 1.2f;
        const float bottom = area.getBottom();
        juce::Path blade;
        blade.startNewSubPath (x, bottom);
        blade.lineTo (x + w * 0.55f, bottom - h);
        blade.lineTo (x + w * 1.55f, bottom - h);
        blade.lineTo (x + w, bottom);
        blade.closeSubPath();
        shadow (g, blade, 6.0f, 10.0f);
        g.setColour (colours[i]);
        g.fillPath (blade);
    }
}

juce::Image productLogo (const juce::Font& font, bool withEditionSuffix)
{
    juce::Image image (juce::Image::ARGB, 2240, 480, true);
    juce::Graphics g (image);
    drawEmblem (g, { 40.0f, 50.0f, 380.0f, 380.0f });

    const juce::Rectangle<float> line { 480.0f, 95.0f, 1720.0f, 290.0f };
    const auto words = withEditionSuffix ? lineOfWords (font, { "KORVALDA", "X2" }, line, 50.0f)
                                         : lineOfWords (font, { "KORVALDA" }, line, 0.0f, 1.12f);
    paintWords (g, words, 10.0f, 16.0f);

    if (! withEditionSuffix)
    {
        // The single-module mark underlines the name with an accent bar.
        const auto name = words.front().getBounds();
        juce::Path bar;
        bar.addRoundedRectangle (juce::Rectangle<float> (name.getX(), name.getBottom() + 24.0f, name.getWidth(), 40.0f), 20.0f);
        g.setColour (orange);
        g.fillPath (bar);
    }
    return image;
}

juce::Image makerLogo (const juce::Font& font)
{
    juce::Image image (juce::Image::ARGB, 2040, 384, true);
    juce::Graphics g (image);
    drawVanes (g, { 30.0f, 60.0f, 330.0f, 260.0f });

    const auto words = lineOfWords (font, { "BRISVANE", "DSP" }, { 450.0f, 72.0f, 1560.0f, 240.0f }, 44.0f);
    paintWords (g, words, 8.0f, 12.0f);
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, out))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File resources (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::MemoryBlock fontData;
    if (! resources.getChildFile ("fonts/barlow_condensed_bold.ttf").loadFileAsData (fontData))
    {
        std::fprintf (stderr, "cannot read the condensed bold font\n");
        return 1;
    }
    auto typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    juce::Font font (typeface);
    font.setHeight (400.0f);

    const auto images = resources.getChildFile ("images");
    images.createDirectory();
    const std::pair<juce::Image, const char*> outputs[] {
        { productLogo (font, true), "korvalda_x2_transparent.png" },
        { productLogo (font, false), "korvalda_mark.png" },
        { makerLogo (font), "logobrisvane_tr808_header.png" },
    };
    for (const auto& [image, name] : outputs)
    {
        if (! writePng (image, images.getChildFile (name)))
        {
            std::fprintf (stderr, "cannot write %s\n", name);
            return 1;
        }
        std::printf ("%s %d x %d\n", name, image.getWidth(), image.getHeight());
    }
    return 0;
}
