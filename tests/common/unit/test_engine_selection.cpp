#include <gtest/gtest.h>

#include <cstdint>

#include "EditionSettings.h"
#include "EngineSelection.h"
#include "voice/DrumVoice.h"
#include "EngineTestAccess.h"

namespace
{
// Algorithm choice index -> EngineId of voices 1, 2, 3. The editions agree but
// for the clap and the Wood algorithms: the two-module edition lists Wood
// (choices 9..11, ids 19..23) before the clap (choice 12, id 24), the
// single-module edition the clap (choice 9, id 19) before Wood (choices
// 10..12, ids 20..24).
// clang-format off
constexpr int32_t twoModuleIds[16][3] {
    { 0, 1, 1 },    { 0, 1, 1 },    { 2, 3, 3 },    { 2, 3, 3 },    { 4, 6, 8 },    { 5, 7, 9 },
    { 10, 11, 12 }, { 13, 14, 15 }, { 16, 17, 18 }, { 19, 20, 21 }, { 22, 22, 22 }, { 23, 23, 23 },
    { 24, 24, 24 }, { 25, 25, 25 }, { 26, 26, 26 }, { 27, 27, 27 },
};
constexpr int32_t singleModuleIds[16][3] {
    { 0, 1, 1 },    { 0, 1, 1 },    { 2, 3, 3 },    { 2, 3, 3 },    { 4, 6, 8 },    { 5, 7, 9 },
    { 10, 11, 12 }, { 13, 14, 15 }, { 16, 17, 18 }, { 19, 19, 19 }, { 20, 21, 22 }, { 23, 23, 23 },
    { 24, 24, 24 }, { 25, 25, 25 }, { 26, 26, 26 }, { 27, 27, 27 },
};
// clang-format on
constexpr const auto& editionIds = edition::moduleCount == 2 ? twoModuleIds : singleModuleIds;

// The EngineId an algorithm choice index runs on a voice position.
int32_t engineIdFor (int algorithm, int voiceIndex)
{
    return edition::engineIdOf (edition::engineKindFor (algorithm, voiceIndex));
}
} // namespace

TEST (EngineNumbering, EveryAlgorithmAndVoiceSelectsTheEditionsEngineId)
{
    for (int algorithm = 0; algorithm < 16; ++algorithm)
        for (int voice = 0; voice < 3; ++voice)
            EXPECT_EQ (engineIdFor (algorithm, voice), editionIds[algorithm][voice])
                << "algorithm " << algorithm << " voice " << voice;

    // Out of range: the index is clamped, a position above 2 is a snare/hat voice.
    EXPECT_EQ (engineIdFor (-3, 0), editionIds[0][0]);
    EXPECT_EQ (engineIdFor (99, 1), editionIds[15][1]);
    EXPECT_EQ (engineIdFor (4, 7), editionIds[4][2]);
    EXPECT_EQ (engineIdFor (4, -1), editionIds[4][0]);

    // A voice without an algorithm parameter: the classic engines.
    EXPECT_EQ (edition::engineIdOf (edition::fallbackEngineKindFor (0)), 0);
    EXPECT_EQ (edition::engineIdOf (edition::fallbackEngineKindFor (1)), 1);
    EXPECT_EQ (edition::engineIdOf (edition::fallbackEngineKindFor (2)), 1);
}

// Every id 0..27 names one engine kind, and the kind runs the engine the id
// stands for in this edition.
TEST (EngineNumbering, EachIdNamesOneKindAndRunsItsEngine)
{
    const int32_t clapId = editionIds[edition::algorithmIndexOf ("Clap")][0];
    const int32_t woodFirstId = editionIds[edition::algorithmIndexOf ("Wood Conga/Tom")][0];
    for (int32_t id = 0; id < engineKindCount; ++id)
    {
        SCOPED_TRACE (id);
        const EngineKind kind = edition::engineKindById[(size_t) id];
        EXPECT_EQ (edition::engineIdOf (kind), id);

        DrumVoice voice (kind);
        const bool wood = id >= woodFirstId && id < woodFirstId + 5;
        EXPECT_EQ (engineFamilyOf (voice.engineKind) == EngineFamily::wood, wood);
        EXPECT_EQ (engineFamilyOf (voice.engineKind) == EngineFamily::clap, id == clapId);
        if (wood)
            EXPECT_EQ (EngineTestAccess::variant (voice.wood), id - woodFirstId);
    }
}
