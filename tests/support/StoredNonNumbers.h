#pragma once

#include <functional>

#include <juce_core/juce_core.h>

// Stored values that read as no finite number: a state or preset that holds
// one must give the parameter its default.
namespace stored_non_numbers
{
inline constexpr const char* texts[] { "inf", "-inf", "nan", "1e999", "-Infinity" };
inline constexpr int count = (int) (sizeof (texts) / sizeof (texts[0]));

// True when the parameter ID appears exactly once in the whole tree: as the
// "id" of one element, and nowhere as an attribute name. Only then does the
// value of that one element decide what a restore sets.
inline bool namedOnce (const juce::XmlElement& root, const juce::String& id)
{
    int asId = 0;
    bool asName = false;
    std::function<void (const juce::XmlElement&)> visit = [&] (const juce::XmlElement& e)
    {
        asName = asName || e.hasAttribute (id);
        if (e.getStringAttribute ("id") == id)
            ++asId;
        for (auto* child : e.getChildIterator())
            visit (*child);
    };
    visit (root);
    return asId == 1 && ! asName;
}
} // namespace stored_non_numbers
