#pragma once

#include <array>

#include "voice/EngineKinds.h"

// The engine kinds as the tests and the render dump walk them.

// Every kind, in the engine's order.
inline constexpr std::array<EngineKind, engineKindCount> allEngineKinds = [] {
    std::array<EngineKind, engineKindCount> kinds {};
    for (int k = 0; k < engineKindCount; ++k)
        kinds[(size_t) k] = static_cast<EngineKind> (k);
    return kinds;
}();

// The 16-bit engines: trigger phase byte, watchdog, shared noise.
constexpr bool isIntegerEngine (EngineKind kind) noexcept
{
    const auto family = engineFamilyOf (kind);
    return family == EngineFamily::classicBass || family == EngineFamily::classicSnareHat
           || family == EngineFamily::digital;
}
