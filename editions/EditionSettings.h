#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Every value that tells the two deliverables apart. One compile-time setting
// per build target, KORVALDA_EDITION, picks the edition: 2 builds the
// two-module plug-in (KorvaldaX2), 1 the single-module plug-in (Korvalda).
// CMake's korvalda_add_edition sets it together with the edition's own folder
// (editions/two_module or editions/single_module) on the include path, which
// supplies EditionValues.h and the edition's other files. Code that differs
// between the editions reads its values from here instead of keeping
// literals of its own.
#ifndef KORVALDA_EDITION
 #error "KORVALDA_EDITION is not set: build edition code through korvalda_add_edition (cmake/KorvaldaEdition.cmake)"
#endif

#if KORVALDA_EDITION != 1 && KORVALDA_EDITION != 2
 #error "KORVALDA_EDITION must be 1 (single module) or 2 (two modules)"
#endif

#include "CommonSettings.h"

// The edition's own values (editions/<edition>/EditionValues.h).
#include "EditionValues.h"

namespace edition
{
inline constexpr int voiceCount = moduleCount * voicesPerModule;

// Index of an algorithm in the edition's choice list, -1 when the list has
// no such name. Code that means an algorithm by name (the clap, the wood
// family) goes through this, never through an index of one edition's order.
constexpr int algorithmIndexOf (std::string_view name) noexcept
{
    for (size_t i = 0; i < algorithmNames.size(); ++i)
        if (name == algorithmNames[i])
            return (int) i;
    return -1;
}

// A table with one row per algorithm, each naming its algorithm (row.algorithm),
// put into the edition's choice order: row i of the result belongs to choice
// index i. A name the table lacks leaves its row value-initialised.
template <typename Row, size_t N>
constexpr std::array<Row, algorithmNames.size()> inAlgorithmOrder (const std::array<Row, N>& byName)
{
    std::array<Row, algorithmNames.size()> table {};
    for (size_t i = 0; i < table.size(); ++i)
        for (const auto& row : byName)
            if (std::string_view (row.algorithm) == std::string_view (algorithmNames[i]))
                table[i] = row;
    return table;
}

// Whether row i of a table in the edition's choice order names algorithm i,
// for every i: what an inAlgorithmOrder table shows when its source has a row
// for every algorithm.
template <typename Row>
constexpr bool namesEveryAlgorithm (const std::array<Row, algorithmNames.size()>& table)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (std::string_view (table[i].algorithm) != std::string_view (algorithmNames[i]))
            return false;
    return true;
}

static_assert (outputBusNames.size() == (size_t) outputBusCount);
static_assert (moduleNotes.size() == (size_t) moduleCount);
static_assert (moduleNames.size() == (size_t) moduleCount && defaultAlgorithmIndex.size() == (size_t) moduleCount);
static_assert (drumPanelCount == voiceCount, "one drum panel per voice");
static_assert (
    [] {
        for (auto* name : { "Classic 808", "Classic Expert", "Digital", "Digital Expert", "Analog", "Analog Expert",
                            "Digital+", "Digital+ Expert", "Toms", "Wood Conga/Tom", "Wood Rimshot", "Wood Clave",
                            "Clap", "Ride", "Cowbell", "Cymbal" })
            if (algorithmIndexOf (name) < 0)
                return false;
        return true;
    }(),
    "every edition lists all sixteen algorithms");
} // namespace edition
