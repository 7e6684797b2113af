#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterLayout.h"
#include "UntrustedXml.h"

// Helpers shared by the plug-in state restore and the user preset reader:
// ID predicates, the defaults for switches and modulation values that a stored
// state lacks, and forcing stored values into a parameter's range. Text from
// outside the plug-in is parsed by untrusted_xml (UntrustedXml.h).

// ---- ID predicates (exact, case-sensitive; an empty ID matches nothing) ------
bool idEquals (const juce::String& a, const juce::String& b);
bool isMuteParameterId (const juce::String& id);
bool isDigitalPlusParameterId (const juce::String& id);
bool isLfoParameterId (const juce::String& id);
bool isEnvelopeParameterId (const juce::String& id);

// The eight LFO IDs (enable .. reset) and the five Function/envelope IDs of
// voice 0..2 of a module's modulation table; any other voice is taken as 0.
juce::StringArray lfoIdsOfVoice (ModulationIdTable modulationIds, int voice);
juce::StringArray envelopeIdsOfVoice (ModulationIdTable modulationIds, int voice);

// Real values for LFO and envelope parameters that a state or preset lacks.
float defaultLfoValue (const juce::String& id);
float defaultEnvelopeValue (const juce::String& id);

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
