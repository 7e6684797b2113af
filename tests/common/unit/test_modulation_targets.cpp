/*
 * Tests the per-algorithm tables behind modulationTargetSlot and modulationDepthScale. Each
 * algorithm is found by name at its edition's choice index. Each destination 1 to 5 names the
 * parameter slot it moves on each of the three voices and the scale applied to its depth.
 * Destination 0, and any value outside 1 to 5, must move no slot and scale by zero for every
 * algorithm.
 */
#include <gtest/gtest.h>

#include "ParameterLayout.h"
#include "VoiceModulation.h"

// Which slot a modulator moves and how far, per algorithm: the tables belong
// to the algorithm whatever index the edition lists it at.
namespace
{
// Means "no slot", so an empty optional can be compared through value_or.
constexpr int none = -1;
} // namespace

// ---- destination -> slot and depth scale ---------------------------------------------

TEST (ModulationTargets, EveryKindDestinationAndVoiceMovesItsSlotByItsScale)
{
    struct Cell
    {
        int slot[3];
        float scale;
    };
    // No slot on any voice, yet 0.76 is still the reported scale.
    constexpr Cell off { { none, none, none }, 0.76f };
    // Rows by algorithm, each found at its own choice index of the edition;
    // columns: Pitch/Tune, Decay, Tone/Color, Punch/Snappy, Expert/Texture.
    struct Row
    {
        const char* algorithm;
        Cell cells[5];
    };
    // In some rows the slot differs per voice: Classic Expert's Tone/Color moves slot 2 on voice 1
    // but slot 1 on voices 2 and 3.
    const Row table[16] {
        { "Classic 808", { { { 0, 0, 0 }, 0.72f }, { { 1, 1, 1 }, 0.85f }, { { 0, 0, 0 }, 0.74f }, { { 1, 1, 1 }, 0.78f }, off } },
        { "Classic Expert", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 1, 1 }, 0.74f }, { { 1, 2, 2 }, 0.78f }, off } },
        { "Digital", { { { 0, 0, 0 }, 0.72f }, { { 1, 1, 1 }, 0.85f }, { { 0, 0, 0 }, 0.74f }, { { 1, 1, 1 }, 0.78f }, off } },
        { "Digital Expert", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 1, 1 }, 0.74f }, { { 1, 2, 2 }, 0.78f }, off } },
        { "Analog", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 1, 1 }, 0.74f }, { { 1, 2, 2 }, 0.78f }, off } },
        { "Analog Expert", { { { 0, 0, 0 }, 0.72f }, { { 5, 5, 5 }, 0.85f }, { { 3, 3, 3 }, 0.74f }, { { 1, 2, 2 }, 0.78f }, { { 4, 4, 4 }, 0.76f } } },
        { "Digital+", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 2, 2 }, 0.74f }, { { 1, 2, 2 }, 0.78f }, off } },
        { "Digital+ Expert", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 2, 2 }, 0.74f }, { { 1, 2, 2 }, 0.78f }, { { 5, 5, 5 }, 0.88f } } },
        { "Toms", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 2, 2 }, 0.82f }, { { 1, 1, 1 }, 0.78f }, off } },
        { "Wood Conga/Tom", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 2, 2 }, 0.84f }, { { 1, 1, 1 }, 0.88f }, { { 4, 4, 4 }, 0.92f } } },
        { "Wood Rimshot", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 2, 2 }, 0.84f }, { { 1, 1, 1 }, 0.88f }, { { 4, 4, 4 }, 0.92f } } },
        { "Wood Clave", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 2, 2 }, 0.84f }, { { 1, 1, 1 }, 0.88f }, { { 4, 4, 4 }, 0.92f } } },
        { "Clap", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 2, 2 }, 0.82f }, { { 1, 1, 1 }, 0.84f }, { { 4, 4, 4 }, 0.90f } } },
        { "Ride", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 2, 2 }, 0.86f }, { { 1, 1, 1 }, 0.88f }, { { 4, 4, 4 }, 0.92f } } },
        { "Cowbell", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 2, 2 }, 0.84f }, { { 1, 1, 1 }, 0.86f }, { { 4, 4, 4 }, 0.90f } } },
        { "Cymbal", { { { 0, 0, 0 }, 0.72f }, { { 3, 3, 3 }, 0.85f }, { { 2, 2, 2 }, 0.86f }, { { 1, 1, 1 }, 0.88f }, { { 4, 4, 4 }, 0.92f } } },
    };

    for (const auto& row : table)
        for (int d = 1; d <= 5; ++d)
        {
            // The name is looked up instead of using the row position, because the editions list
            // Clap and the Wood algorithms at different indexes.
            const int kind = edition::algorithmIndexOf (row.algorithm);
            ASSERT_GE (kind, 0) << row.algorithm;
            SCOPED_TRACE (row.algorithm);
            const auto& cell = row.cells[d - 1];
            // Kinds without a texture control still report the generic scale;
            // only the missing slot keeps them unmodulated.
            EXPECT_EQ (modulationDepthScale (kind, d), cell.scale) << "kind " << kind << " destination " << d;
            for (int voice = 0; voice < 3; ++voice)
            {
                // Voices are 0-based here and in slot[], but 1-based in the failure message.
                const auto slot = modulationTargetSlot (voice, kind, d);
                EXPECT_EQ (slot.value_or (none), cell.slot[voice])
                    << "kind " << kind << " destination " << d << " voice " << voice + 1;
            }
        }
}

TEST (ModulationTargets, OffAndUnknownDestinationsMoveNothing)
{
    for (int kind = 0; kind < 16; ++kind)
        for (int d : { 0, -1, 6, 7, 100 })
        {
            EXPECT_EQ (modulationDepthScale (kind, d), 0.0f) << kind << " " << d;
            for (int voice = 0; voice < 3; ++voice)
                EXPECT_FALSE (modulationTargetSlot (voice, kind, d).has_value()) << kind << " " << d;
        }
}
