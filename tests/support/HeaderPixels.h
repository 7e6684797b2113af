#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "EditionWindows.h"

// Checks of what a picture of the whole window (the screenshot mode's
// pictures, at twice the window's size) shows in its header: where the logos'
// visible pixels are, and where the single-module window's glow ellipse
// meets the background. The expected places come from the literal boxes of
// EditionWindows.h and the logo images themselves (their opaque content),
// placed by the fitting rules written out here; nothing is read from the
// code under test.
namespace header_pixels
{
using Rect = juce::Rectangle<int>;
using Area = juce::Rectangle<float>;

constexpr float pictureScale = 2.0f;

// Sum over red, green and blue of the absolute differences.
inline int difference (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
         + std::abs ((int) a.getBlue() - (int) b.getBlue());
}

// The smallest rectangle around every pixel of `area` that differs from one
// of its four neighbours by more than `threshold`: the outline of whatever
// is drawn there. The window's backgrounds (gradients, the glow) change by a
// few levels per pixel at most; a logo's edges by far more.
inline std::optional<Rect> contrastBounds (const juce::Image& picture, Rect area, int threshold = 64)
{
    area = area.getIntersection (picture.getBounds().reduced (1));
    std::optional<Rect> bounds;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = picture.getPixelAt (x, y);
            int strongest = 0;
            for (auto [dx, dy] : { std::pair { 1, 0 }, std::pair { -1, 0 }, std::pair { 0, 1 }, std::pair { 0, -1 } })
                strongest = std::max (strongest, difference (p, picture.getPixelAt (x + dx, y + dy)));
            if (strongest > threshold)
                bounds = bounds ? bounds->getUnion ({ x, y, 1, 1 }) : Rect (x, y, 1, 1);
        }
    return bounds;
}

// The pixels of an image whose alpha is above 8 (the whole image when none
// is): what of a logo is meant to be seen.
inline Rect opaqueContent (const juce::Image& image)
{
    int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 8)
            {
                minX = std::min (minX, x);
                maxX = std::max (maxX, x);
                minY = std::min (minY, y);
                maxY = std::max (maxY, y);
            }
    return maxX < 0 ? image.getBounds() : Rect (minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// Where, in window pixels, the opaque content of a logo lands when the
// window draws it into `box`:
// - cropped: the content grown by 2 pixels (kept inside the image) is fitted
//   into the box keeping its aspect, to whole pixels, centred across the
//   axis it does not fill;
// - otherwise the whole image, scaled down (never up) to fit and centred.
inline Area logoContentInWindow (const juce::Image& logo, Rect box, bool cropped)
{
    const auto content = opaqueContent (logo);
    Area source, drawn;
    if (cropped)
    {
        source = content.expanded (2).getIntersection (logo.getBounds()).toFloat();
        const float aspect = source.getWidth() / source.getHeight();
        if ((float) box.getWidth() / (float) box.getHeight() > aspect)
        {
            const int w = juce::jlimit (1, box.getWidth(), (int) std::lround ((float) box.getHeight() * aspect));
            drawn = Rect (box.getX() + (box.getWidth() - w) / 2, box.getY(), w, box.getHeight()).toFloat();
        }
        else
        {
            const int h = juce::jlimit (1, box.getHeight(), (int) std::lround ((float) box.getWidth() / aspect));
            drawn = Rect (box.getX(), box.getY() + (box.getHeight() - h) / 2, box.getWidth(), h).toFloat();
        }
    }
    else
    {
        source = logo.getBounds().toFloat();
        const float scale = std::min ({ 1.0f, (float) box.getWidth() / source.getWidth(), (float) box.getHeight() / source.getHeight() });
        const float w = source.getWidth() * scale, h = source.getHeight() * scale;
        drawn = { (float) box.getX() + ((float) box.getWidth() - w) * 0.5f, (float) box.getY() + ((float) box.getHeight() - h) * 0.5f, w, h };
    }
    const float sx = drawn.getWidth() / source.getWidth(), sy = drawn.getHeight() / source.getHeight();
    return { drawn.getX() + ((float) content.getX() - source.getX()) * sx, drawn.getY() + ((float) content.getY() - source.getY()) * sy,
             (float) content.getWidth() * sx, (float) content.getHeight() * sy };
}

// One logo: the outline of what the picture shows around the box (the box
// grown by 16 window pixels, within the header band above its rule at y 58)
// must be the logo's content where the box puts it, each edge within two
// window pixels (antialiasing and the resampler's reach).
inline void expectLogoAt (const juce::Image& picture, const juce::Image& logo, Rect box, bool cropped, const std::string& what)
{
    ASSERT_TRUE (logo.isValid()) << what;
    const auto expected = logoContentInWindow (logo, box, cropped) * pictureScale;
    const auto searched = (box.expanded (16).getIntersection ({ 0, 0, 100000, 56 }).toFloat() * pictureScale).toNearestInt();
    const auto seen = contrastBounds (picture, searched);
    ASSERT_TRUE (seen.has_value()) << what << ": nothing drawn around " << box.toString();

    constexpr float tolerance = 2.0f * pictureScale;
    const auto s = seen->toFloat();
    EXPECT_NEAR (s.getX(), expected.getX(), tolerance) << what << ": seen " << seen->toString() << ", expected " << expected.toString();
    EXPECT_NEAR (s.getY(), expected.getY(), tolerance) << what << ": seen " << seen->toString() << ", expected " << expected.toString();
    EXPECT_NEAR (s.getRight(), expected.getRight(), tolerance) << what << ": seen " << seen->toString() << ", expected " << expected.toString();
    EXPECT_NEAR (s.getBottom(), expected.getBottom(), tolerance) << what << ": seen " << seen->toString() << ", expected " << expected.toString();
}

// The header glow of the single-module window's dark skin: an ellipse in
// `ellipse` whose upper edge crosses the empty header between the mark and
// the save button (x 195 to 270). Down each of those columns the strongest
// step between neighbouring rows must lie on that edge and brighten towards
// the inside; where there is no glow (the light skin, the two-module window)
// no step above the background's own is found there at all.
inline void expectHeaderGlow (const juce::Image& picture, const edition_windows::Window& window, bool light, const std::string& what)
{
    const bool glowShown = window.headerGlow && ! light;
    const auto ellipse = window.headerGlowEllipse.toFloat();
    // Columns of empty header in both windows: between the product logo and
    // the save button, above the preset bar.
    const int columns[] = { 195, 215, 235, 255, 270 };
    const int columnShift = window.headerGlow ? 0 : 60; // the two-module logo reaches x 230

    for (int column : columns)
    {
        const int x = column + columnShift;
        int strongest = 0, at = -1;
        for (int y = 0; y + 1 < (int) (18 * pictureScale); ++y)
        {
            const int step = difference (picture.getPixelAt ((int) (x * pictureScale), y), picture.getPixelAt ((int) (x * pictureScale), y + 1));
            if (step > strongest)
            {
                strongest = step;
                at = y + 1;
            }
        }
        if (! glowShown)
        {
            EXPECT_LE (strongest, 4) << what << ": a step at x " << x << ", picture row " << at;
            continue;
        }

        // The ellipse's upper edge at this column.
        const float rx = ellipse.getWidth() * 0.5f, ry = ellipse.getHeight() * 0.5f;
        const float cx = ellipse.getCentreX(), cy = ellipse.getCentreY();
        const float u = ((float) x - cx) / rx;
        ASSERT_LT (std::abs (u), 1.0f) << what;
        const float edge = (cy - ry * std::sqrt (1.0f - u * u)) * pictureScale;
        EXPECT_GE (strongest, 8) << what << ": no glow edge at x " << x;
        EXPECT_NEAR ((float) at, edge, 2.0f) << what << ": the glow's edge at x " << x;
        const auto outside = picture.getPixelAt ((int) (x * pictureScale), std::max (at - 3, 0));
        const auto inside = picture.getPixelAt ((int) (x * pictureScale), at + 2);
        EXPECT_GT (inside.getRed(), outside.getRed()) << what << ": the glow lightens the background at x " << x;
    }
}

// The dark skin's radial glow (and the light skin's header gradient) is
// centred on the window: in the rows above every component the picture is
// mirror-symmetric about the window's middle.
inline void expectBackgroundCentred (const juce::Image& picture, const edition_windows::Window& window, const std::string& what)
{
    const int middle = (int) ((float) window.width * pictureScale / 2.0f);
    for (int y : { 2, 6, 9 })
        for (int d : { 40, 200, 400, 700 })
        {
            if (middle - d - 1 < 0)
                continue;
            // Pixel columns middle - d - 1 and middle + d mirror each other.
            const auto left = picture.getPixelAt (middle - d - 1, y), right = picture.getPixelAt (middle + d, y);
            EXPECT_LE (difference (left, right), 3) << what << ": row " << y << ", " << d << " pixels either side of the middle";
        }
}

// Everything above for one picture of a window in one skin.
inline void expectHeader (const juce::Image& picture, const edition_windows::Window& window, bool light,
                          const juce::Image& productLogo, const juce::Image& makerLogo)
{
    const std::string what = std::string (window.product) + (light ? " light" : " dark");
    ASSERT_EQ (picture.getWidth(), window.snapshotWidth) << what;
    ASSERT_EQ (picture.getHeight(), window.snapshotHeight) << what;
    expectLogoAt (picture, productLogo, window.productLogoBox, window.productLogoCropped, what + ", product logo");
    expectLogoAt (picture, makerLogo, window.makerLogoBox, false, what + ", maker logo");
    expectHeaderGlow (picture, window, light, what);
    expectBackgroundCentred (picture, window, what);
}
} // namespace header_pixels
