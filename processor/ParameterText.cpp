#include "ParameterText.h"

#include <cmath>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

// Whether the text begins with a decimal number: a sign, then digits with a
// point among or before them (what the plug-in writes for a value, and the
// forms people type); an exponent may follow. "nan" and "inf" do not.
bool startsWithNumber (const juce::String& text)
{
    auto c = text.getCharPointer();
    if (*c == '+' || *c == '-')
        ++c;
    if (*c == '.')
        ++c;
    return isDigit (*c);
}
} // namespace

std::optional<float> parameter_text::normalisedValueOf (const juce::AudioProcessorParameter& parameter,
                                                        const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    if (parameter.isDiscrete())
    {
        const auto names = parameter.getAllValueStrings();
        if (! names.isEmpty())
        {
            const auto index = names.indexOf (trimmed, true);
            if (index < 0)
                return std::nullopt;
            return parameter.getValueForText (names[index]);
        }
    }

    // The number is read as the framework reads it (what follows it, such as
    // a unit, is ignored); one beyond any finite value is none.
    if (! startsWithNumber (trimmed) || ! std::isfinite (trimmed.getDoubleValue()))
        return std::nullopt;
    const auto value = parameter.getValueForText (trimmed);
    if (! std::isfinite (value))
        return std::nullopt;
    return juce::jlimit (0.0f, 1.0f, value);
}
