#pragma once

#include <string>
#include <vector>

// What an edition's factory presets are made of, as data the processor
// applies (KorvaldaAudioProcessor::loadFactoryPreset). Each edition's
// FactoryPresets.h adds its count and names.
namespace factory_presets
{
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
