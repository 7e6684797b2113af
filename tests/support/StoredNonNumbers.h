#pragma once

#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

// Stored values that read as no finite number: a state that holds one must
// give the parameter its default.
namespace stored_non_numbers
{
inline constexpr const char* texts[] { "inf", "-inf", "nan", "1e999", "-Infinity" };
inline constexpr int count = (int) (sizeof (texts) / sizeof (texts[0]));

// True when the parameter ID appears exactly once in the whole tree: as the
// "id" of one node, and nowhere as a property name. Only then does the value
// of that one node decide what a restore sets.
inline bool namedOnce (const juce::ValueTree& root, const juce::String& id)
{
    const juce::Identifier asProperty (id);
    int asId = 0;
    bool asName = false;
    std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& node)
    {
        asName = asName || node.hasProperty (asProperty);
        if (node.getProperty ("id").toString() == id)
            ++asId;
        for (const auto& child : node)
            visit (child);
    };
    visit (root);
    return asId == 1 && ! asName;
}

// The IDs of the root's own PARAM nodes that name one of `parameters`, each
// named once in the tree.
inline juce::StringArray replaceableIds (const juce::ValueTree& root, const juce::StringArray& parameters)
{
    juce::StringArray ids;
    for (const auto& child : root)
    {
        const auto id = child.getProperty ("id").toString();
        if (child.hasType ("PARAM") && parameters.contains (id) && namedOnce (root, id))
            ids.add (id);
    }
    return ids;
}

// A state block holding the tree with the value of the node named `id`
// written as `text`. Written from the tree, not parsed from a saved block:
// the tree may hold whatever text an input put into it.
inline juce::MemoryBlock blockWithStoredText (juce::ValueTree tree, const juce::String& id, const char* text)
{
    tree.getChildWithProperty ("id", id).setProperty ("value", juce::String (text), nullptr);
    juce::MemoryBlock block;
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace stored_non_numbers
