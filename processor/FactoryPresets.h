#pragma once

#include <array>
#include <optional>

#include "ParameterLayout.h"

// The factory presets compiled into the plug-in. Loading is
// KorvaldaAudioProcessor::loadFactoryPreset; this header exposes the data.

inline constexpr float skippedPresetEntry = -1.0f;

// The real value a parameter holds after a reset to defaults, by ID.
float factoryDefaultValue (const char* id);

// The 148 values (in factoryPresetIds order) of a preset stored as a value
// table, with skippedPresetEntry where the preset leaves the parameter alone;
// nothing for the presets built from lists or explicit calls (0, 1, 6, 7)
// and for indices out of range.
std::optional<std::array<float, factoryPresetIdCount>> factoryPresetTable (int index);
