/*
 * Binds a slider to a parameter with JUCE's attachment, then replaces the slider's text-to-value
 * function with the plug-in's own parser.
 */
#include "SliderTextEntry.h"

#include "ParameterText.h"

std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachSlider (juce::AudioProcessorValueTreeState& tree,
                                                                                    const juce::String& parameterId,
                                                                                    juce::Slider& slider)
{
    auto* parameter = tree.getParameter (parameterId);
    // An unknown id returns before any attachment exists, leaving the slider unbound.
    if (parameter == nullptr)
        return nullptr;

    // The attachment sets its own reading; this one replaces it.
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, slider);
    // The lambda holds the parameter pointer and a reference to the slider, so both must outlive
    // the slider's use of it.
    slider.valueFromTextFunction = [parameter, &slider] (const juce::String& text) {
        if (const auto value = parameter_text::normalisedValueOf (*parameter, text))
            return (double) parameter->convertFrom0to1 (*value);
        return slider.getValue();
    };
    return attachment;
}
