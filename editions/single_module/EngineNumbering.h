#pragma once

#include <array>

#include "voice/EngineKinds.h"

// The single-module edition's EngineIds: the engine kind each id (0..27)
// names. It lists "Clap" before the Wood algorithms, so the clap takes 19 and
// Wood 20..24; the other ids are the two-module edition's.
namespace edition
{
// clang-format off
inline constexpr std::array<EngineKind, engineKindCount> engineKindById {
    EngineKind::classicBass,           EngineKind::classicSnareHat,        // 0, 1
    EngineKind::digitalBass,           EngineKind::digitalSnareHat,        // 2, 3
    EngineKind::analogBass,            EngineKind::analogBassExpert,       // 4, 5
    EngineKind::analogSnare,           EngineKind::analogSnareExpert,      // 6, 7
    EngineKind::analogHat,             EngineKind::analogHatExpert,        // 8, 9
    EngineKind::digitalPlusBass,       EngineKind::digitalPlusSnare,       // 10, 11
    EngineKind::digitalPlusHat,        EngineKind::digitalPlusBassExpert,  // 12, 13
    EngineKind::digitalPlusSnareExpert, EngineKind::digitalPlusHatExpert,  // 14, 15
    EngineKind::tomsLow,               EngineKind::tomsMid,                // 16, 17
    EngineKind::tomsHigh,              EngineKind::clap,                   // 18, 19
    EngineKind::woodCongaLow,          EngineKind::woodCongaMid,           // 20, 21
    EngineKind::woodCongaHigh,         EngineKind::woodRimshot,            // 22, 23
    EngineKind::woodClave,             EngineKind::ride,                   // 24, 25
    EngineKind::cowbell,               EngineKind::cymbal,                 // 26, 27
};
// clang-format on
} // namespace edition
