#pragma once

#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "KorvaldaAudioProcessor.h"

// Reading and setting the processor's parameters by ID in raw (plain) values,
// as the tests of either edition do.
namespace test_parameters
{
using Values = std::map<juce::String, float>;

// The raw value of a parameter, NaN when there is no such parameter.
inline float raw (const KorvaldaAudioProcessor& processor, const juce::String& id)
{
    return processor.readRawParameter (id, std::numeric_limits<float>::quiet_NaN());
}

// Sets a parameter as a host would (normalised, with notification).
inline void setRaw (KorvaldaAudioProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.getParameterTree().getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Every parameter's raw value by ID.
inline Values rawValues (const KorvaldaAudioProcessor& processor)
{
    Values values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] = raw (processor, ranged->getParameterID());
    return values;
}
} // namespace test_parameters
