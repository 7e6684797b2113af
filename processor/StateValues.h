#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterLayout.h"

// Helpers shared by the plug-in state restore and the user preset reader:
// ID predicates, the defaults for switches and modulation values that a stored
// state lacks, forcing stored values into a parameter's range, and a guarded
// XML parse for text that comes from outside the plug-in.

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

// ---- XML from outside ---------------------------------------------------------------
// Bounds for documents that the plug-in reads from host state and preset files.
// Real documents are far inside them (two levels, 150 attributes on one element).
namespace untrusted_xml
{
inline constexpr int maximumDepth = 32;
inline constexpr int maximumElements = 4096;
inline constexpr int maximumAttributesPerElement = 1024;
inline constexpr int maximumAttributes = 16384; // every attribute name becomes a pooled identifier
inline constexpr size_t maximumStateTextBytes = 4u * 1024u * 1024u;
inline constexpr size_t maximumPresetFileBytes = 1024u * 1024u;

// Decodes UTF-8 bytes without reading past the given size.
juce::String decodeUtf8 (const void* data, size_t numBytes);

// True when the text stays inside the bounds above and carries no document
// type declaration (the parser would expand entities from it recursively).
bool isWithinLimits (const juce::String& text);

// The document element, or null when the text is outside the bounds or is
// not well-formed enough for the framework's parser.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
} // namespace untrusted_xml
