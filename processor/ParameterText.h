#pragma once

#include <optional>

namespace juce
{
class AudioProcessorParameter;
class String;
} // namespace juce

// Which texts a host may hand the plug-in as values of its parameters (a
// host's text field for a parameter, VST3's getParamValueByString), asked by
// our patch to the VST3 wrapper. The framework reads any text as some value:
// "nan" as a value that is not a number, "Saw" as the first LFO shape.
namespace parameter_text
{
// The normalised value (0..1) that `text` names for `parameter`, leading and
// trailing spaces aside: for a parameter with named values (a choice, a
// switch), one of the texts the plug-in shows for them, in any letter case;
// for any other, a text that begins with a finite number in the parameter's
// own terms (what the plug-in shows for a value reads back as that value).
// Nothing for any other text: one that names no value, is empty, or reads as
// a number that is not finite ("nan", "inf", "1e999").
std::optional<float> normalisedValueOf (const juce::AudioProcessorParameter& parameter, const juce::String& text);
} // namespace parameter_text
