#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The single-module processor holds nothing beyond the shared members: its
// module's mix is the whole output, so nothing follows the render on the
// main bus but the output gain (no send-to-main switch, smoother or gain),
// and its factory presets set the one module directly.
struct EditionProcessorMembers
{
    // One module: a factory preset's settings are made as they are.
    struct NothingMirrored
    {
    };
    NothingMirrored mirroringModule1ToModule2() noexcept { return {}; }
    bool mirrorsModule1ToModule2() const noexcept { return false; }

    void bindEditionParameters (const juce::AudioProcessorValueTreeState&) noexcept {}
    void prepareMainBusStage (int) noexcept {}
    void readMainBusStage() noexcept {}
    void applyMainBusStage (juce::AudioBuffer<float>&) noexcept {}
};
