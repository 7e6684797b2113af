#pragma once

#include <array>
#include <string_view>

#include <juce_gui_basics/juce_gui_basics.h>

// What each edition's window is, written out as the product describes it:
// its size, the screenshot pictures' size, the panel titles, and where its
// header draws the logos and (single-module dark skin) the glow. Tests
// compare the code's output with these literals, never with the tables the
// code reads.
namespace edition_windows
{
using Rect = juce::Rectangle<int>;

struct Window
{
    std::string_view product;
    int width, height;
    int snapshotWidth, snapshotHeight; // the screenshot mode's pictures
    std::array<std::string_view, 6> panelTitles; // the single-module window shows the first three
    int panelCount;

    // The product logo's box; the two-module window crops the logo to its
    // opaque content and fits that into the box (aspect kept, centred), the
    // single-module window fits the whole 2240 x 480 mark, only reduced.
    Rect productLogoBox;
    bool productLogoCropped;
    // The maker logo (2040 x 384) is fitted, only reduced and centred, into
    // this box: at 168 x 30 it is 159.375 x 30.
    Rect makerLogoBox;
    // The logo images, in the source tree's resources/images folder.
    std::string_view productLogoFile, makerLogoFile;

    // The dark skin's radial glow is centred across the window; the
    // single-module window adds a glow ellipse behind the header mark.
    bool headerGlow;
    Rect headerGlowEllipse;
};

inline constexpr std::array<std::string_view, 6> twoModuleTitles {
    "Voice 1 - Bass (C1 / MIDI 36)",       "Voice 2 - Snare/Hat (D1 / MIDI 38)",
    "Voice 3 - Snare/Hat (F#1 / MIDI 42)", "Voice 4 - Bass (B0 / MIDI 35)",
    "Voice 5 - Snare/Hat (D#1 / MIDI 39)", "Voice 6 - Snare/Hat (A#1 / MIDI 46)",
};

inline const Window& twoModule()
{
    static const Window w { "KorvaldaX2", 1160, 760, 2320, 1520, twoModuleTitles, 6,
                            { 20, 12, 210, 40 }, true, { 976, 17, 168, 30 },
                            "korvalda_x2_transparent.png", "logobrisvane_tr808_header.png",
                            false, {} };
    return w;
}

inline const Window& singleModule()
{
    static const Window w { "Korvalda", 820, 740, 1640, 1480,
                            { "Voice 1 - Bass (C1 / MIDI 36)", "Voice 2 - Snare/Hat (D1 / MIDI 38)",
                              "Voice 3 - Snare/Hat (F#1 / MIDI 42)", "", "", "" },
                            3, { 20, 12, 168, 40 }, false, { 636, 17, 168, 30 },
                            "korvalda_mark.png", "logobrisvane_tr808_header.png",
                            true, { 40, 6, 320, 130 } };
    return w;
}

// The window of the product of that name; nullptr for an unknown name.
inline const Window* windowOf (std::string_view product)
{
    for (const auto* w : { &twoModule(), &singleModule() })
        if (w->product == product)
            return w;
    return nullptr;
}
} // namespace edition_windows
