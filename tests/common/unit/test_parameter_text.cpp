#include <gtest/gtest.h>

#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterText.h"

// Which texts a host may hand in as values of a parameter: for a number
// parameter, a finite number (a point or a comma as its decimal separator)
// with nothing after it but a unit, clamped into range; for a choice or a
// switch, the name of one of its values in any letter case. Anything else
// names no value, and so does a number that reads two ways.
namespace
{
enum class Kind
{
    number,
    choice,
    toggle
};

struct TextCase
{
    Kind kind;
    const char* text;
    std::optional<float> value;
};

const TextCase textCases[] {
    { Kind::number, "1.5", 0.75f },
    { Kind::number, " 1.5 ", 0.75f },
    { Kind::number, "+1.5", 0.75f },
    { Kind::number, ".5", 0.25f },
    { Kind::number, "1.5 dB", 0.75f },
    { Kind::number, "1e0", 0.5f },
    { Kind::number, "-3", 0.0f },
    { Kind::number, "-.5", 0.0f },
    { Kind::number, "300", 1.0f },
    { Kind::number, "1e39", 1.0f },
    { Kind::number, "1e999", std::nullopt },
    { Kind::number, "-1e999", std::nullopt },
    { Kind::number, "nan", std::nullopt },
    { Kind::number, "NaN", std::nullopt },
    { Kind::number, " nan", std::nullopt },
    { Kind::number, "nanny", std::nullopt },
    { Kind::number, "-nan", std::nullopt },
    { Kind::number, "inf", std::nullopt },
    { Kind::number, "-inf", std::nullopt },
    { Kind::number, "Infinity", std::nullopt },
    { Kind::number, "", std::nullopt },
    { Kind::number, "   ", std::nullopt },
    { Kind::number, "hello", std::nullopt },
    { Kind::number, "-", std::nullopt },
    { Kind::number, ".", std::nullopt },
    { Kind::number, "1.5.2", std::nullopt },
    { Kind::number, "1.5 dB 2", std::nullopt },
    { Kind::number, "1 000", std::nullopt },
    { Kind::number, "0x10", std::nullopt },
    { Kind::number, "1.5e", 0.75f },
    { Kind::number, "1e-1x", 0.05f },
    { Kind::number, "1e99999999999", std::nullopt },
    { Kind::number, "1e-99999999999", 0.0f },
    // A comma is the decimal separator where the text has no point.
    { Kind::number, "0,5", 0.25f },
    { Kind::number, "1,25", 0.625f },
    { Kind::number, " +1,5 dB ", 0.75f },
    { Kind::number, ",5", 0.25f },
    { Kind::number, "1,", 0.5f },
    { Kind::number, "1,5e0", 0.75f },
    { Kind::number, "0,250", 0.125f },
    { Kind::number, "1,2500", 0.625f },
    { Kind::number, "1250,5", 1.0f },
    { Kind::number, ",", std::nullopt },
    { Kind::number, "-,", std::nullopt },
    { Kind::number, "1,234.5", std::nullopt },
    { Kind::number, "1.234,5", std::nullopt },
    { Kind::number, "1,5,7", std::nullopt },
    { Kind::number, "1,5 dB,", std::nullopt },
    // One to three digits, a comma and three more could group thousands as
    // well ("1,500" is fifteen hundred in some countries, one and a half in
    // others); a point is always the decimal point, as in the plug-in's own
    // texts.
    { Kind::number, "1,500", std::nullopt },
    { Kind::number, "-1,500", std::nullopt },
    { Kind::number, "12,500 ms", std::nullopt },
    { Kind::number, "100,000e-5", std::nullopt },
    { Kind::number, "1.500", 0.75f },
    { Kind::choice, "Triangle", 0.5f },
    { Kind::choice, "triangle", 0.5f },
    { Kind::choice, " Saw Up ", 1.0f },
    { Kind::choice, "Sine", 0.0f },
    { Kind::choice, "Saw", std::nullopt },
    { Kind::choice, "1", std::nullopt },
    { Kind::choice, "0,5", std::nullopt },
    { Kind::choice, "nan", std::nullopt },
    { Kind::choice, "", std::nullopt },
    { Kind::toggle, "On", 1.0f },
    { Kind::toggle, "off", 0.0f },
    { Kind::toggle, "1", std::nullopt },
    { Kind::toggle, "1,0", std::nullopt },
    { Kind::toggle, "nan", std::nullopt },
    { Kind::toggle, "yes please", std::nullopt },
};
} // namespace

TEST (ParameterText, OnlyTextsThatNameAValueOfTheParameterAreRead)
{
    juce::AudioParameterFloat number { juce::ParameterID { "number", 1 }, "Number",
                                       juce::NormalisableRange<float> (0.0f, 2.0f, 0.01f), 1.0f };
    juce::AudioParameterChoice choice { juce::ParameterID { "choice", 1 }, "Choice", { "Sine", "Triangle", "Saw Up" }, 0 };
    juce::AudioParameterBool toggle { juce::ParameterID { "toggle", 1 }, "Toggle", false };

    for (const auto& row : textCases)
    {
        const juce::AudioProcessorParameter& parameter = row.kind == Kind::number   ? (juce::AudioProcessorParameter&) number
                                                         : row.kind == Kind::choice ? (juce::AudioProcessorParameter&) choice
                                                                                    : (juce::AudioProcessorParameter&) toggle;
        SCOPED_TRACE (parameter.getName (32) + " \"" + row.text + "\"");
        const auto value = parameter_text::normalisedValueOf (parameter, row.text);
        EXPECT_EQ (value.has_value(), row.value.has_value());
        if (value && row.value)
            EXPECT_NEAR (*value, *row.value, 1.0e-6f);
    }
}
