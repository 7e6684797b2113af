#pragma once

#include <array>
#include <string>
#include <vector>

// The single-module edition's 23 factory presets, as data the processor
// applies (KorvaldaAudioProcessor::loadFactoryPreset).
namespace factory_presets
{
inline constexpr int count = 23;

// The names, in index order.
extern const std::array<const char*, count> names;

// One parameter setting: a real value by ID.
struct Setting
{
    std::string id;
    float value;
};

// What preset `index` sets after the reset to defaults, in the order it sets
// it; nothing for an index out of range.
std::vector<Setting> settingsOf (int index);
} // namespace factory_presets
