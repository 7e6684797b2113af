#pragma once

#include <juce_core/juce_core.h>

#include "ParameterLayout.h"

// What the parameter ID scheme says of an ID, shared by the state restore, the
// user preset reader and the factory presets: ID predicates and the defaults
// of switches and modulation values that a stored state or preset lacks.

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
