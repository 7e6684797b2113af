// Compares two pictures of the editor made on different systems (the
// screenshot mode's PNGs): same size, and the same layout and colours,
// allowing for the systems drawing text differently (Linux reads the
// embedded fonts' outlines with FreeType, Windows with GDI, each with its own
// hinting and rounding).
//
//   korvalda_compare_pictures A.png B.png
//
// The pictures are cut into blocks of 32 x 32 pixels (16 x 16 at the editor's
// own scale). A block whose average colour is the same in both within 24 of
// 255 per channel agrees; text drawn a pixel wider or thinner moves a block's
// average a little (the titles' bold text up to about 100), a control, panel
// or colour that differs moves many blocks, and most of them a lot. Exit code
// 0 when at most 1% of the blocks disagree and none by more than 112, 1
// otherwise; the numbers are printed either way.

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
constexpr int blockSize = 32;
constexpr int agreeingWithin = 24;
constexpr int neverBeyond = 112;
constexpr double disagreeingAtMost = 0.01;

struct Average
{
    double r = 0, g = 0, b = 0;
};

Average averageOf (const juce::Image::BitmapData& data, int x0, int y0)
{
    Average a;
    int n = 0;
    for (int y = y0; y < std::min (y0 + blockSize, data.height); ++y)
        for (int x = x0; x < std::min (x0 + blockSize, data.width); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            a.r += c.getRed();
            a.g += c.getGreen();
            a.b += c.getBlue();
            ++n;
        }
    a.r /= n;
    a.g /= n;
    a.b /= n;
    return a;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 3)
    {
        std::cerr << "usage: korvalda_compare_pictures A.png B.png\n";
        return 2;
    }

    const juce::File fileA (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File fileB (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const auto a = juce::ImageFileFormat::loadFrom (fileA);
    const auto b = juce::ImageFileFormat::loadFrom (fileB);
    if (! a.isValid() || ! b.isValid())
    {
        std::cerr << "not a picture: " << (a.isValid() ? argv[2] : argv[1]) << "\n";
        return 1;
    }
    if (a.getBounds() != b.getBounds())
    {
        std::cerr << "sizes differ: " << a.getWidth() << " x " << a.getHeight() << " and " << b.getWidth() << " x "
                  << b.getHeight() << "\n";
        return 1;
    }

    const juce::Image::BitmapData dataA (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dataB (b, juce::Image::BitmapData::readOnly);
    int blocks = 0, disagreeing = 0;
    double worst = 0;
    juce::Point<int> worstAt;
    for (int y = 0; y < a.getHeight(); y += blockSize)
        for (int x = 0; x < a.getWidth(); x += blockSize)
        {
            const auto p = averageOf (dataA, x, y), q = averageOf (dataB, x, y);
            const auto difference = std::max ({ std::abs (p.r - q.r), std::abs (p.g - q.g), std::abs (p.b - q.b) });
            ++blocks;
            if (difference > agreeingWithin)
                ++disagreeing;
            if (difference > worst)
            {
                worst = difference;
                worstAt = { x, y };
            }
        }

    const bool same = disagreeing <= disagreeingAtMost * blocks && worst <= neverBeyond;
    std::cout << fileB.getFileName() << ": " << a.getWidth() << " x " << a.getHeight() << ", " << disagreeing << " of "
              << blocks << " blocks of " << blockSize << " x " << blockSize << " differ by more than " << agreeingWithin
              << "; the most, " << juce::String (worst, 1) << ", at " << worstAt.x << ", " << worstAt.y
              << (same ? ": same layout and colours" : ": DIFFERENT") << "\n";
    return same ? 0 : 1;
}
