#pragma once

#include <array>
#include <optional>

#include "FactoryPresetSettings.h"
#include "ParameterLayout.h"

// The two-module edition's 13 factory presets, as data the processor applies
// (KorvaldaAudioProcessor::loadFactoryPreset), and the tables they are made of.
namespace factory_presets
{
inline constexpr int count = 13;

// The names, in index order.
extern const std::array<const char*, count> names;
} // namespace factory_presets

// The order that factory preset value tables follow: module 1's 76 module
// parameter IDs, then module 2's without the four globals.
inline constexpr int factoryPresetIdCount = 148;

constexpr std::array<const char*, factoryPresetIdCount> makeFactoryPresetIds() noexcept
{
    std::array<const char*, factoryPresetIdCount> ids {};
    size_t n = 0;
    for (auto* id : moduleParameterIds (moduleVoiceIds (0)))
        ids[n++] = id;
    const auto module2 = moduleVoiceIds (1);
    for (size_t i = 0; i < (size_t) moduleVoiceIdCount; ++i)
        ids[n++] = module2[i];
    for (auto* id : moduleModulationIds (1))
        ids[n++] = id;
    return ids;
}

inline constexpr std::array<const char*, factoryPresetIdCount> factoryPresetIds = makeFactoryPresetIds();

inline constexpr float skippedPresetEntry = -1.0f;

// The real value a parameter holds after a reset to defaults, by ID.
float factoryDefaultValue (const char* id);

// The 148 values (in factoryPresetIds order) of a preset stored as a value
// table, with skippedPresetEntry where the preset leaves the parameter alone;
// nothing for the presets built from lists or explicit calls (0, 1, 6, 7)
// and for indices out of range.
std::optional<std::array<float, factoryPresetIdCount>> factoryPresetTable (int index);
