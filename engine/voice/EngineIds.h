#pragma once

#include <cstdint>

#include "EditionSettings.h"
#include "EngineNumbering.h"

// An EngineId (0..27) names the synthesis engine a voice runs, together with
// the engine's model or variant. It follows from the algorithm kind (0..15)
// and the voice's position in its module (0 bass, 1 and 2 snare/hat).
//
// The two editions agree on ids 0..18 and on 25..27. They differ in where the
// clap and the wood engines sit, because the single-module edition lists the
// clap algorithm before the wood ones: two-module Wood 19..23 and Clap 24,
// single-module Clap 19 and Wood 20..24 (EngineNumbering.h in the edition's
// folder). So the voice and the module, which include this, are compiled
// per edition; the engines themselves know nothing of EngineIds.
namespace engine_ids
{
inline constexpr int32_t woodLastId = woodFirstId + 4;
inline constexpr int32_t rideId = 25;
inline constexpr int32_t cowbellId = 26;
inline constexpr int32_t cymbalId = 27;
inline constexpr int32_t count = 28;
} // namespace engine_ids

// clang-format off
constexpr bool isIntegerEngine (int32_t id) noexcept      { return id < 4; }
constexpr bool isDigitalEngine (int32_t id) noexcept      { return id == 2 || id == 3; }
constexpr bool isAnalogEngine (int32_t id) noexcept       { return id >= 4 && id <= 9; }
constexpr bool isAnalogExpert (int32_t id) noexcept       { return id == 5 || id == 7 || id == 9; }
constexpr bool isDigitalPlusEngine (int32_t id) noexcept  { return id >= 10 && id <= 15; }
constexpr bool isDigitalPlusExpert (int32_t id) noexcept  { return id >= 13 && id <= 15; }
constexpr bool isTomsEngine (int32_t id) noexcept         { return id >= 16 && id <= 18; }
constexpr bool isWoodEngine (int32_t id) noexcept
{
    return id >= engine_ids::woodFirstId && id <= engine_ids::woodLastId;
}
constexpr bool isClapEngine (int32_t id) noexcept         { return id == engine_ids::clapId; }
constexpr bool isRideEngine (int32_t id) noexcept         { return id == engine_ids::rideId; }
constexpr bool isCowbellEngine (int32_t id) noexcept      { return id == engine_ids::cowbellId; }
constexpr bool isCymbalEngine (int32_t id) noexcept       { return id == engine_ids::cymbalId; }
// The engines below the wood/clap block leave a DC offset that the voice
// removes; ids 0..18 name the same engines in both editions.
constexpr bool usesDcBlocker (int32_t id) noexcept        { return id < 19; }
// clang-format on
static_assert (engine_ids::woodFirstId >= 19 && engine_ids::clapId >= 19, "the DC blocker's range holds in every edition");

// Model of the analog engine: 0 bass, 1 snare, 2 hat.
constexpr int32_t analogModelOf (int32_t id) noexcept
{
    if (id == 4 || id == 5)
        return 0;
    if (id == 8 || id == 9)
        return 2;
    return 1;
}

// Model of the Digital+ engine: 0 bass, 1 snare, 2 hat.
constexpr int32_t digitalPlusModelOf (int32_t id) noexcept
{
    if (id == 11 || id == 14)
        return 1;
    if (id == 12 || id == 15)
        return 2;
    return 0;
}

// Model of the toms engine: 0 low, 1 mid, 2 high.
constexpr int32_t tomsModelOf (int32_t id) noexcept
{
    if (id == 17)
        return 1;
    if (id == 18)
        return 2;
    return 0;
}

// Variant of the wood engine: 0..2 conga/tom, 3 rimshot, 4 clave.
constexpr int32_t woodVariantOf (int32_t id) noexcept
{
    const int32_t offset = id - engine_ids::woodFirstId;
    return (offset >= 1 && offset <= 4) ? offset : 0;
}

// EngineId for an algorithm kind (0..15) on voice position 0..2. Kinds outside
// 0..15 are clamped into range; a voice index above 2 counts as a snare/hat voice.
constexpr int32_t engineIdFor (int kind, int voiceIndex) noexcept
{
    if (kind < 0)
        kind = 0;
    if (kind > 15)
        kind = 15;
    const int v = voiceIndex <= 0 ? 0 : (voiceIndex == 1 ? 1 : 2);

    switch (kind)
    {
        case 0:
        case 1: return v == 0 ? 0 : 1;
        case 2:
        case 3: return v == 0 ? 2 : 3;
        case 4: return v == 0 ? 4 : (v == 1 ? 6 : 8);
        case 5: return v == 0 ? 5 : (v == 1 ? 7 : 9);
        case 6: return 10 + v;
        case 7: return 13 + v;
        case 8: return 16 + v;
        default: break;
    }

    // The clap and the Wood algorithms by name: their choice indices are the edition's.
    if (kind == edition::algorithmIndexOf ("Clap"))
        return engine_ids::clapId;
    if (kind == edition::algorithmIndexOf ("Wood Conga/Tom"))
        return engine_ids::woodFirstId + v;
    if (kind == edition::algorithmIndexOf ("Wood Rimshot"))
        return engine_ids::woodFirstId + 3;
    if (kind == edition::algorithmIndexOf ("Wood Clave"))
        return engine_ids::woodFirstId + 4;

    switch (kind)
    {
        case 13: return engine_ids::rideId;
        case 14: return engine_ids::cowbellId;
        default: return engine_ids::cymbalId;
    }
}

// The engine family an EngineId runs: the table a voice dispatches on.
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

namespace engine_ids::detail
{
constexpr EngineFamily familyByTests (int32_t id) noexcept
{
    if (id == 0)
        return EngineFamily::classicBass;
    if (isDigitalEngine (id))
        return EngineFamily::digital;
    if (isAnalogEngine (id))
        return EngineFamily::analog;
    if (isDigitalPlusEngine (id))
        return EngineFamily::digitalPlus;
    if (isTomsEngine (id))
        return EngineFamily::toms;
    if (isWoodEngine (id))
        return EngineFamily::wood;
    if (isClapEngine (id))
        return EngineFamily::clap;
    if (isRideEngine (id))
        return EngineFamily::ride;
    if (isCowbellEngine (id))
        return EngineFamily::cowbell;
    if (isCymbalEngine (id))
        return EngineFamily::cymbal;
    return EngineFamily::classicSnareHat; // 1, and anything out of range
}

struct FamilyTable
{
    EngineFamily family[count];

    constexpr FamilyTable() noexcept : family {}
    {
        for (int32_t id = 0; id < count; ++id)
            family[id] = familyByTests (id);
    }
};

inline constexpr FamilyTable familyTable {};
} // namespace engine_ids::detail

// Looked up once per block and per resting voice: a table.
constexpr EngineFamily engineFamilyOf (int32_t id) noexcept
{
    if (static_cast<uint32_t> (id) >= static_cast<uint32_t> (engine_ids::count))
        return EngineFamily::classicSnareHat; // anything out of range
    return engine_ids::detail::familyTable.family[id];
}

// EngineId a voice gets when its algorithm parameter is missing.
constexpr int32_t fallbackEngineIdFor (int voiceIndex) noexcept
{
    return voiceIndex == 0 ? 0 : 1;
}
