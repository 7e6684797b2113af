#include <gtest/gtest.h>

#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterText.h"

// Which texts a host may hand in as values of a parameter: for a number
// parameter, a text that begins with a finite number (read as the framework
// reads numbers, clamped into range); for a choice or a switch, the name of
// one of its values in any letter case. Anything else names no value.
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
    { Kind::choice, "Triangle", 0.5f },
    { Kind::choice, "triangle", 0.5f },
    { Kind::choice, " Saw Up ", 1.0f },
    { Kind::choice, "Sine", 0.0f },
    { Kind::choice, "Saw", std::nullopt },
    { Kind::choice, "1", std::nullopt },
    { Kind::choice, "nan", std::nullopt },
    { Kind::choice, "", std::nullopt },
    { Kind::toggle, "On", 1.0f },
    { Kind::toggle, "off", 0.0f },
    { Kind::toggle, "1", std::nullopt },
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
        ASSERT_EQ (value.has_value(), row.value.has_value());
        if (value)
            EXPECT_NEAR (*value, *row.value, 1.0e-6f);
    }
}
