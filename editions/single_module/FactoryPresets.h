#pragma once

#include <array>

#include "FactoryPresetSettings.h"

// The single-module edition's 23 factory presets, as data the processor
// applies (KorvaldaAudioProcessor::loadFactoryPreset).
namespace factory_presets
{
inline constexpr int count = 23;

// The names, in index order.
extern const std::array<const char*, count> names;
} // namespace factory_presets
