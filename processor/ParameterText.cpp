#include "ParameterText.h"

#include <cmath>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

// Moves the digits at `c` onto the end of `number`; how many there were.
int takeDigits (juce::String::CharPointerType& c, juce::String& number)
{
    int count = 0;
    for (; isDigit (*c); ++count)
        number << (char) c.getAndAdvance();
    return count;
}

// The number a text is, in the form the framework reads ("-12.5e3"), or
// nothing when the text is no number or reads two ways.
//
// A number is a sign, digits with at most one decimal separator among or
// around them, and an exponent; after it may come a unit (" ms"), which
// holds no digit, point or comma. The separator is a point or, for people
// whose numbers have one, a comma. The point is always a decimal point (the
// plug-in's own texts have one); a comma after one to three digits (not
// starting with 0) and before exactly three could as well group thousands
// ("1,500": fifteen hundred or one and a half), and so names no value. Texts
// with both, or with more than one, name none either ("1,234.5",
// "1.234,5", "1 000"): no other number is read in their place.
std::optional<juce::String> numberIn (const juce::String& text)
{
    auto c = text.getCharPointer();
    juce::String number;

    if (*c == '+' || *c == '-')
        number << (char) c.getAndAdvance();

    const auto firstDigit = *c;
    const auto integerDigits = takeDigits (c, number);
    const auto separator = *c;
    int fractionDigits = 0;
    if (separator == '.' || separator == ',')
    {
        ++c;
        number << '.';
        fractionDigits = takeDigits (c, number);
    }

    if (integerDigits + fractionDigits == 0)
        return std::nullopt;
    if (separator == ',' && firstDigit != '0' && integerDigits <= 3 && fractionDigits == 3)
        return std::nullopt;

    // An "e" without digits after it is part of the unit. An exponent of
    // more than four digits names no finite number but 0 (in a text of any
    // sensible length) and is written as 9999, on which the framework's
    // reading (it keeps the exponent in an int) cannot overflow.
    if (*c == 'e' || *c == 'E')
    {
        auto e = c + 1;
        const auto exponentSign = (*e == '+' || *e == '-') ? (char) e.getAndAdvance() : '+';
        while (*e == '0' && isDigit (e[1]))
            ++e;
        juce::String exponent;
        if (takeDigits (e, exponent) > 0)
        {
            number << 'e' << exponentSign << (exponent.length() > 4 ? juce::String ("9999") : exponent);
            c = e;
        }
    }

    for (; ! c.isEmpty(); ++c)
        if (isDigit (*c) || *c == '.' || *c == ',')
            return std::nullopt;

    return number;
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

    // The parameter reads the number alone, with a point (the framework's
    // reading stops at a comma, and ignores whatever follows the number);
    // one beyond any finite value is none.
    const auto number = numberIn (trimmed);
    if (! number || ! std::isfinite (number->getDoubleValue()))
        return std::nullopt;
    const auto value = parameter.getValueForText (*number);
    if (! std::isfinite (value))
        return std::nullopt;
    return juce::jlimit (0.0f, 1.0f, value);
}
