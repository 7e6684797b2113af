#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

#include "EditionSettings.h"

// What the two-module processor holds beyond the shared members: the
// send-to-main switch with its 7 ms ramp on the main bus, and the flag that
// makes factory presets set module 2 along with module 1.
struct EditionProcessorMembers
{
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> sendToMainSmoother;
    bool mirrorModule1ToModule2 = false;

    // While a factory preset loads (the returned object's lifetime), what it
    // sets on module 1 is set on module 2 as well.
    [[nodiscard]] juce::ScopedValueSetter<bool> mirroringModule1ToModule2()
    {
        return juce::ScopedValueSetter<bool> (mirrorModule1ToModule2, true);
    }
    bool mirrorsModule1ToModule2() const noexcept { return mirrorModule1ToModule2; }

    // Looks the switch up once (null when the tree lacks it: then it reads as off).
    void bindEditionParameters (const juce::AudioProcessorValueTreeState& tree)
    {
        sendToMainValue = tree.getRawParameterValue (edition::sendVoicesToMainId);
    }

    // prepareToPlay: the ramp's length, starting where the switch stands.
    void prepareMainBusStage (int rampLength) noexcept
    {
        sendToMainSmoother.reset (rampLength);
        sendToMainSmoother.setCurrentAndTargetValue (readSendToMain() ? 1.0f : 0.0f);
    }

    // Start of a block: the switch as the block's other globals are read.
    void readMainBusStage() noexcept { sendToMainOn = readSendToMain(); }

    // After the modules rendered: the voices leave the main bus while the
    // switch is off (the voice buses keep them).
    void applyMainBusStage (juce::AudioBuffer<float>& mainBus) noexcept
    {
        sendToMainSmoother.setTargetValue (sendToMainOn ? 1.0f : 0.0f);
        sendToMainSmoother.applyGain (mainBus, mainBus.getNumSamples());
    }

private:
    bool readSendToMain() const noexcept
    {
        return sendToMainValue != nullptr && sendToMainValue->load (std::memory_order_relaxed) >= 0.5f;
    }

    const std::atomic<float>* sendToMainValue = nullptr;
    bool sendToMainOn = true;
};
