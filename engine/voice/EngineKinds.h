#pragma once

#include <array>
#include <cstdint>

// What a voice runs: one synthesis engine together with the model or variant
// it plays. The engine knows its kinds by name only; an edition numbers them
// (its EngineIds) and maps each entry of its algorithm menu and voice
// position to one, and hands the module the kind.
enum class EngineKind : uint8_t
{
    classicBass,
    classicSnareHat, // the snare, or the hat in hat mode
    digitalBass,
    digitalSnareHat,
    analogBass,
    analogBassExpert,
    analogSnare,
    analogSnareExpert,
    analogHat,
    analogHatExpert,
    digitalPlusBass,
    digitalPlusSnare,
    digitalPlusHat,
    digitalPlusBassExpert,
    digitalPlusSnareExpert,
    digitalPlusHatExpert,
    tomsLow,
    tomsMid,
    tomsHigh,
    woodCongaLow,
    woodCongaMid,
    woodCongaHigh,
    woodRimshot,
    woodClave,
    clap,
    ride,
    cowbell,
    cymbal,
};

inline constexpr int engineKindCount = static_cast<int> (EngineKind::cymbal) + 1;

// The engine family a kind runs: the table a voice dispatches on.
enum class EngineFamily : uint8_t
{
    classicBass,
    classicSnareHat,
    digital,
    analog,
    digitalPlus,
    toms,
    wood,
    clap,
    ride,
    cowbell,
    cymbal,
};

inline constexpr int engineFamilyCount = static_cast<int> (EngineFamily::cymbal) + 1;

namespace engine_kinds::detail
{
// A kind's family, the model (or variant) its engine plays and whether it
// takes the expert mapping. Models: Digital 0 bass, 1 snare/hat; Analog and
// Digital+ 0 bass, 1 snare, 2 hat; Toms 0 low, 1 mid, 2 high; Wood 0..2
// conga/tom low, mid, high, 3 rimshot, 4 clave.
struct Traits
{
    EngineFamily family;
    int8_t model;
    bool expert;
};

// clang-format off
inline constexpr std::array<Traits, engineKindCount> traits { {
    { EngineFamily::classicBass, 0, false },     { EngineFamily::classicSnareHat, 0, false },
    { EngineFamily::digital, 0, false },         { EngineFamily::digital, 1, false },
    { EngineFamily::analog, 0, false },          { EngineFamily::analog, 0, true },
    { EngineFamily::analog, 1, false },          { EngineFamily::analog, 1, true },
    { EngineFamily::analog, 2, false },          { EngineFamily::analog, 2, true },
    { EngineFamily::digitalPlus, 0, false },     { EngineFamily::digitalPlus, 1, false },
    { EngineFamily::digitalPlus, 2, false },     { EngineFamily::digitalPlus, 0, true },
    { EngineFamily::digitalPlus, 1, true },      { EngineFamily::digitalPlus, 2, true },
    { EngineFamily::toms, 0, false },            { EngineFamily::toms, 1, false },
    { EngineFamily::toms, 2, false },            { EngineFamily::wood, 0, false },
    { EngineFamily::wood, 1, false },            { EngineFamily::wood, 2, false },
    { EngineFamily::wood, 3, false },            { EngineFamily::wood, 4, false },
    { EngineFamily::clap, 0, false },            { EngineFamily::ride, 0, false },
    { EngineFamily::cowbell, 0, false },         { EngineFamily::cymbal, 0, false },
} };
// clang-format on

constexpr const Traits& of (EngineKind kind) noexcept { return traits[static_cast<size_t> (kind)]; }
} // namespace engine_kinds::detail

constexpr EngineFamily engineFamilyOf (EngineKind kind) noexcept { return engine_kinds::detail::of (kind).family; }

// The model or variant of its family that a kind plays (see Traits above).
constexpr int32_t engineModelOf (EngineKind kind) noexcept { return engine_kinds::detail::of (kind).model; }

constexpr bool isExpertEngine (EngineKind kind) noexcept { return engine_kinds::detail::of (kind).expert; }
