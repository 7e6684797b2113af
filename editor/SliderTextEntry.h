#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// A slider bound to a parameter of the tree, whose text box reads what
// people type as the plug-in reads a host's text for the parameter
// (parameter_text::normalisedValueOf: "0,5" is a half, a unit may follow).
// A text the plug-in refuses leaves the slider and its parameter as they
// were; the framework's attachment would read it as some other number ("0,5"
// as 0). Nothing when the tree has no such parameter.
std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachSlider (juce::AudioProcessorValueTreeState& tree,
                                                                                    const juce::String& parameterId,
                                                                                    juce::Slider& slider);
