#pragma once

#include <array>
#include <string_view>

#include "EditionSettings.h"
#include "WindowGeometry.h"

// The editor's edition values: what the drum panels look like and which knobs
// each algorithm shows. The editor's components read these instead of
// keeping literals, so that each edition's window is built from the same code.
namespace edition::editor
{
// ---- knob labels ---------------------------------------------------------------
// One knob a panel shows for an algorithm: the panel's sound slot (its index
// in the panel's list of sound parameter IDs) and the label shown above it.
struct KnobLabel
{
    int slot = -1;
    const char* text = "";
};

// The knobs of one voice role in display order; a list of five or more makes
// the panel dense.
struct KnobLabelList
{
    std::array<KnobLabel, 6> knobs {};
    int count = 0;
};

struct AlgorithmKnobLabels
{
    const char* algorithm = "";
    KnobLabelList bass, voice2, voice3; // voice roles 0, 1, 2
};

namespace detail
{
    constexpr KnobLabelList knobs (std::initializer_list<KnobLabel> list)
    {
        KnobLabelList result;
        for (const auto& knob : list)
            result.knobs[(size_t) result.count++] = knob;
        return result;
    }

    // Keyed by algorithm name; knobLabelTable puts the rows into the edition's
    // algorithm order.
    inline constexpr std::array<AlgorithmKnobLabels, 16> knobLabelsByName { {
        { "Classic 808",
          knobs ({ { 3, "BD Tone" }, { 5, "BD Decay" } }),
          knobs ({ { 3, "SD Tone" }, { 2, "Snappy" } }),
          knobs ({ { 3, "SD Tone" }, { 2, "Snappy" } }) },
        { "Classic Expert",
          knobs ({ { 0, "Base" }, { 1, "Punch" }, { 3, "Tone" }, { 5, "Decay" } }),
          knobs ({ { 0, "Base" }, { 3, "Tone" }, { 2, "Snappy" }, { 5, "Decay" } }),
          knobs ({ { 0, "Base" }, { 3, "Tone" }, { 2, "Snappy" }, { 5, "Decay" } }) },
        { "Digital",
          knobs ({ { 0, "BD Morph" }, { 1, "BD Variation" } }),
          knobs ({ { 0, "SD Morph" }, { 3, "SD Variation" } }),
          knobs ({ { 0, "SD Morph" }, { 3, "SD Variation" } }) },
        { "Digital Expert",
          knobs ({ { 0, "Frequency" }, { 1, "FM Intensity" }, { 3, "Env Decay" }, { 5, "Color" } }),
          knobs ({ { 0, "Frequency" }, { 3, "FM Intensity" }, { 2, "Env Decay" }, { 5, "Color" } }),
          knobs ({ { 0, "Frequency" }, { 3, "FM Intensity" }, { 2, "Env Decay" }, { 5, "Color" } }) },
        { "Analog",
          knobs ({ { 0, "Pitch" }, { 1, "Punch" }, { 3, "Tone" }, { 5, "Decay" } }),
          knobs ({ { 0, "Body" }, { 3, "Tone" }, { 2, "Snappy" }, { 5, "Decay" } }),
          knobs ({ { 0, "Metal" }, { 3, "Tone" }, { 2, "Noise" }, { 5, "Decay" } }) },
        { "Analog Expert",
          knobs ({ { 0, "Pitch" }, { 1, "Punch" }, { 3, "Tone" }, { 5, "Decay" }, { 2, "Attack" }, { 4, "Drive" } }),
          knobs ({ { 0, "Body" }, { 3, "Tone" }, { 2, "Snappy" }, { 5, "Decay" }, { 1, "Modes" }, { 4, "Snap Shape" } }),
          knobs ({ { 0, "Metal" }, { 2, "Noise" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Drive" }, { 1, "Spread" } }) },
        { "Digital+",
          knobs ({ { 0, "Pitch" }, { 1, "FM" }, { 3, "Color" }, { 5, "Decay" } }),
          knobs ({ { 0, "Body" }, { 2, "Noise" }, { 3, "Filter" }, { 5, "Decay" } }),
          knobs ({ { 0, "Metal" }, { 2, "Dust" }, { 3, "Filter" }, { 5, "Decay" } }) },
        { "Digital+ Expert",
          knobs ({ { 0, "Pitch" }, { 1, "FM" }, { 3, "Color" }, { 5, "Decay" }, { 6, "Click" }, { 7, "Feedback" } }),
          knobs ({ { 0, "Body" }, { 2, "Noise" }, { 3, "Filter" }, { 5, "Decay" }, { 6, "Snap" }, { 7, "Resonance" } }),
          knobs ({ { 0, "Metal" }, { 2, "Dust" }, { 3, "Filter" }, { 5, "Decay" }, { 6, "Spread" }, { 7, "Grit" } }) },
        { "Toms",
          knobs ({ { 0, "Tune" }, { 1, "Sweep" }, { 3, "Tone" }, { 5, "Decay" } }),
          knobs ({ { 0, "Tune" }, { 2, "Attack" }, { 3, "Tone" }, { 5, "Decay" } }),
          knobs ({ { 0, "Tune" }, { 2, "Bend" }, { 3, "Tone" }, { 5, "Decay" } }) },
        { "Wood Conga/Tom",
          knobs ({ { 0, "Tune" }, { 1, "Bend" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Drive" } }),
          knobs ({ { 0, "Tune" }, { 2, "Bend" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Drive" } }),
          knobs ({ { 0, "Tune" }, { 2, "Bend" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Drive" } }) },
        { "Wood Rimshot",
          knobs ({ { 0, "Tune" }, { 1, "Body" }, { 3, "Snap" }, { 5, "Decay" }, { 4, "Bite" } }),
          knobs ({ { 0, "Tune" }, { 2, "Body" }, { 3, "Snap" }, { 5, "Decay" }, { 4, "Bite" } }),
          knobs ({ { 0, "Tune" }, { 2, "Body" }, { 3, "Snap" }, { 5, "Decay" }, { 4, "Bite" } }) },
        { "Wood Clave",
          knobs ({ { 0, "Tune" }, { 1, "Wood" }, { 3, "Hit" }, { 5, "Decay" }, { 4, "Drive" } }),
          knobs ({ { 0, "Tune" }, { 2, "Wood" }, { 3, "Hit" }, { 5, "Decay" }, { 4, "Drive" } }),
          knobs ({ { 0, "Tune" }, { 2, "Wood" }, { 3, "Hit" }, { 5, "Decay" }, { 4, "Drive" } }) },
        { "Clap",
          knobs ({ { 0, "Tune" }, { 1, "Crowd" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Drive" }, { 7, "Room" } }),
          knobs ({ { 0, "Tune" }, { 2, "Crowd" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Drive" }, { 7, "Room" } }),
          knobs ({ { 0, "Tune" }, { 2, "Crowd" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Drive" }, { 7, "Room" } }) },
        { "Ride",
          knobs ({ { 0, "Tune" }, { 1, "Shape" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Metal" }, { 7, "Air" } }),
          knobs ({ { 0, "Tune" }, { 2, "Shape" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Metal" }, { 7, "Air" } }),
          knobs ({ { 0, "Tune" }, { 2, "Shape" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Metal" }, { 7, "Air" } }) },
        { "Cowbell",
          knobs ({ { 0, "Tune" }, { 1, "Shape" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Drive" }, { 7, "Shell" } }),
          knobs ({ { 0, "Tune" }, { 2, "Shape" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Drive" }, { 7, "Shell" } }),
          knobs ({ { 0, "Tune" }, { 2, "Shape" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Drive" }, { 7, "Shell" } }) },
        { "Cymbal",
          knobs ({ { 0, "Tune" }, { 1, "Shape" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Metal" }, { 7, "Air" } }),
          knobs ({ { 0, "Tune" }, { 2, "Shape" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Metal" }, { 7, "Air" } }),
          knobs ({ { 0, "Tune" }, { 2, "Shape" }, { 3, "Tone" }, { 5, "Decay" }, { 4, "Metal" }, { 7, "Air" } }) },
    } };
} // namespace detail

// Row i belongs to the edition's algorithm choice index i.
inline constexpr std::array<AlgorithmKnobLabels, 16> knobLabelTable = inAlgorithmOrder (detail::knobLabelsByName);

static_assert (namesEveryAlgorithm (knobLabelTable), "every algorithm of the edition needs its row of knob labels");

// The knobs of an algorithm choice index for voice role 0 (bass), 1 or 2;
// an index outside 0..15 takes row 0, a role outside 0..2 the bass list.
constexpr const KnobLabelList& knobLabelsFor (int algorithmIndex, int voiceRole) noexcept
{
    const auto& row = knobLabelTable[(algorithmIndex >= 1 && algorithmIndex <= 15) ? (size_t) algorithmIndex : 0u];
    return voiceRole == 1   ? row.voice2
           : voiceRole == 2 ? row.voice3
                            : row.bass;
}

// ---- drum panels -------------------------------------------------------------------
// The panel's inner margin (edition::drumPanelMargin) and whether the footer
// has a send-to-main toggle (edition::hasSendAllToMainToggle) live with the
// other edition values; the panel titles and the dark skin's panel card with
// the window record.

// The edition's panel titles, panel look and window record
// (editions/<edition>/EditorEditionValues.h).
} // namespace edition::editor

#include "EditorEditionValues.h"

namespace edition::editor
{
static_assert (window.width == editorWidth && window.height == editorHeight
                   && window.presetBarLeft == presetBarLeft && window.presetBarRightInset == presetBarRightInset
                   && window.sendToMainButton == hasSendAllToMainToggle
                   && window.moduleColumns == (moduleCount > 1),
               "the window record must agree with the edition settings");
} // namespace edition::editor
