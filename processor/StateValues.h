#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterIds.h"
#include "ParameterLayout.h"
#include "UntrustedXml.h"

// Helpers shared by the plug-in state restore and the user preset reader:
// the ID predicates and defaults of ParameterIds.h, and forcing stored values
// into a parameter's range. Text from outside the plug-in is parsed by
// untrusted_xml (UntrustedXml.h).

// ---- forcing stored values into range -------------------------------------------
// The parameter's default as a real value (default clamped to 0..1, converted
// and snapped).
float fallbackRealValue (const juce::RangedAudioParameter& parameter);

// Real value brought onto a legal step of the parameter's range; a non-finite
// value becomes the fallback.
float sanitisedRealValue (const juce::RangedAudioParameter& parameter, float value);

void sanitiseStateProperty (const juce::RangedAudioParameter& parameter, juce::ValueTree& node,
                            const juce::Identifier& property);
void sanitiseStateValue (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& node,
                         const juce::String& id);
void sanitiseStateValues (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& restored);
