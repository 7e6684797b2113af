#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "EditionSettings.h"
#include "voice/EngineKinds.h"

// The edition's EngineIds (editions/<edition>/EngineNumbering.h).
#include "EngineNumbering.h"

// Which engine kind a voice runs for the edition's algorithm menu, and the
// EngineIds the edition numbers the kinds with. The module takes kinds; the
// ids are what the edition's tests and diagnostics speak of.
namespace edition
{
// The engine kinds of one algorithm on voice positions 0 (bass), 1 and 2.
struct AlgorithmEngines
{
    const char* algorithm = "";
    std::array<EngineKind, voicesPerModule> voice {};
};

namespace detail
{
    using enum EngineKind;

    // clang-format off
    // Keyed by algorithm name; algorithmEngines puts the rows into the edition's order.
    inline constexpr std::array<AlgorithmEngines, 16> enginesByName { {
        { "Classic 808",     { classicBass, classicSnareHat, classicSnareHat } },
        { "Classic Expert",  { classicBass, classicSnareHat, classicSnareHat } },
        { "Digital",         { digitalBass, digitalSnareHat, digitalSnareHat } },
        { "Digital Expert",  { digitalBass, digitalSnareHat, digitalSnareHat } },
        { "Analog",          { analogBass, analogSnare, analogHat } },
        { "Analog Expert",   { analogBassExpert, analogSnareExpert, analogHatExpert } },
        { "Digital+",        { digitalPlusBass, digitalPlusSnare, digitalPlusHat } },
        { "Digital+ Expert", { digitalPlusBassExpert, digitalPlusSnareExpert, digitalPlusHatExpert } },
        { "Toms",            { tomsLow, tomsMid, tomsHigh } },
        { "Wood Conga/Tom",  { woodCongaLow, woodCongaMid, woodCongaHigh } },
        { "Wood Rimshot",    { woodRimshot, woodRimshot, woodRimshot } },
        { "Wood Clave",      { woodClave, woodClave, woodClave } },
        { "Clap",            { clap, clap, clap } },
        { "Ride",            { ride, ride, ride } },
        { "Cowbell",         { cowbell, cowbell, cowbell } },
        { "Cymbal",          { cymbal, cymbal, cymbal } },
    } };
    // clang-format on

    // The id of each kind: engineKindById read backwards.
    constexpr std::array<int32_t, engineKindCount> idsOfKinds() noexcept
    {
        std::array<int32_t, engineKindCount> ids {};
        ids.fill (-1);
        for (size_t id = 0; id < engineKindById.size(); ++id)
            ids[static_cast<size_t> (engineKindById[id])] = static_cast<int32_t> (id);
        return ids;
    }
    inline constexpr std::array<int32_t, engineKindCount> engineIdByKind = idsOfKinds();
} // namespace detail

// Row i belongs to the edition's algorithm choice index i.
inline constexpr std::array<AlgorithmEngines, 16> algorithmEngines = inAlgorithmOrder (detail::enginesByName);

static_assert (namesEveryAlgorithm (algorithmEngines), "every algorithm of the edition needs its row of engine kinds");
static_assert (
    [] {
        for (int32_t id : detail::engineIdByKind)
            if (id < 0)
                return false;
        return true;
    }(),
    "the edition numbers every engine kind once");

// The engine kind of an algorithm choice index on voice position 0..2. Indices
// outside 0..15 are clamped into range; a position above 2 counts as a
// snare/hat voice, one below 0 as the bass voice.
constexpr EngineKind engineKindFor (int algorithm, int voiceIndex) noexcept
{
    const auto row = static_cast<size_t> (algorithm < 0 ? 0 : (algorithm > 15 ? 15 : algorithm));
    const auto position = static_cast<size_t> (voiceIndex <= 0 ? 0 : (voiceIndex == 1 ? 1 : 2));
    return algorithmEngines[row].voice[position];
}

// The engine kind of a voice whose algorithm parameter is missing.
constexpr EngineKind fallbackEngineKindFor (int voiceIndex) noexcept
{
    return voiceIndex == 0 ? EngineKind::classicBass : EngineKind::classicSnareHat;
}

// The edition's EngineId of a kind.
constexpr int32_t engineIdOf (EngineKind kind) noexcept
{
    return detail::engineIdByKind[static_cast<size_t> (kind)];
}
} // namespace edition
