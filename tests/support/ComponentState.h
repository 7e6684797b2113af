#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The state a VST3 host keeps for a hosted JUCE plug-in: JUCE's host wraps the
// plug-in's component state (the plug-in's own block followed by the plug-in
// wrapper's trailing data) as base64 inside its own XML. Tests that want to
// hand the plug-in particular bytes go through the component state, as a host
// restoring a project does.
struct ComponentState
{
    juce::MemoryBlock block;    // the plug-in's own state block
    juce::MemoryBlock trailing; // what the plug-in wrapper appends

    static std::unique_ptr<juce::XmlElement> hostXml (const juce::MemoryBlock& hostState)
    {
        return juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    }

    // The whole component state of a host state, as the plug-in receives it.
    static juce::MemoryBlock componentBytesOf (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;
        if (const auto xml = hostXml (hostState))
            if (auto* element = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (element->getAllSubText());
        return component;
    }

    // The component state split into the plug-in's block ("VC2!", its length,
    // the text and a zero byte) and the wrapper's trailing data.
    static ComponentState of (const juce::MemoryBlock& hostState)
    {
        ComponentState result;
        const auto component = componentBytesOf (hostState);
        if (component.getSize() < 9)
            return result;

        const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
        const auto blockSize = juce::jmin (component.getSize(), textLength + 9);
        result.block.append (component.getData(), blockSize);
        result.trailing.append (static_cast<const char*> (component.getData()) + blockSize, component.getSize() - blockSize);
        return result;
    }

    // hostState with its component state replaced by exactly these bytes.
    static juce::MemoryBlock withComponentBytes (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
    {
        auto xml = hostXml (hostState);
        auto* element = xml->getChildByName ("IComponent");
        element->deleteAllChildElements();
        element->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    // hostState with its component state replaced by this block and trailing data.
    juce::MemoryBlock replacing (const juce::MemoryBlock& hostState) const
    {
        juce::MemoryBlock component (block);
        component.append (trailing.getData(), trailing.getSize());
        return withComponentBytes (hostState, component);
    }
};
