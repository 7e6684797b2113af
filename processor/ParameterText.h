#pragma once

#include <optional>

namespace juce
{
class AudioProcessorParameter;
class String;
} // namespace juce

// Which texts a host may hand the plug-in as values of its parameters (a
// host's text field for a parameter, VST3's getParamValueByString, asked by
// our patch to the VST3 wrapper), and a person may type into the editor's
// text boxes. The framework reads any text as some value: "nan" as a value
// that is not a number, "Saw" as the first LFO shape, "0,5" as 0.
namespace parameter_text
{
// The normalised value (0..1) that `text` names for `parameter`, leading and
// trailing spaces aside: for a parameter with named values (a choice, a
// switch), one of the texts the plug-in shows for them, in any letter case;
// for any other, a finite number in the parameter's own terms, with a point
// or a comma as its decimal separator, followed by nothing but a unit (what
// the plug-in shows for a value reads back as that value). Nothing for any
// other text: one that names no value, is empty, reads as a number that is
// not finite ("nan", "inf", "1e999"), or whose number could be read two ways
// ("1,234.5", "1 000", "1,500"). The C locale plays no part.
std::optional<float> normalisedValueOf (const juce::AudioProcessorParameter& parameter, const juce::String& text);
} // namespace parameter_text
