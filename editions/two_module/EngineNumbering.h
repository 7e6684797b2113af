#pragma once

#include <array>

#include "voice/EngineKinds.h"

// The two-module edition's EngineIds: the engine kind each id (0..27) names.
// It lists the Wood algorithms before "Clap", so Wood takes 19..23 and the
// clap 24.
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
    EngineKind::tomsHigh,              EngineKind::woodCongaLow,           // 18, 19
    EngineKind::woodCongaMid,          EngineKind::woodCongaHigh,          // 20, 21
    EngineKind::woodRimshot,           EngineKind::woodClave,              // 22, 23
    EngineKind::clap,                  EngineKind::ride,                   // 24, 25
    EngineKind::cowbell,               EngineKind::cymbal,                 // 26, 27
};
// clang-format on
} // namespace edition
