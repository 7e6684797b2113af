#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "HostedPlugin.h"
#include "ScratchHome.h"

namespace
{
// The host wraps the plug-in's component state (our block followed by the
// wrapper's own trailing data) as base64 inside its own XML.
struct ComponentState
{
    juce::MemoryBlock block;    // the plug-in's own state block
    juce::MemoryBlock trailing; // what the plug-in wrapper appends
};

std::unique_ptr<juce::XmlElement> hostXml (const juce::MemoryBlock& hostState)
{
    return juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
}

ComponentState componentStateOf (const juce::MemoryBlock& hostState)
{
    ComponentState result;
    const auto xml = hostXml (hostState);
    if (xml == nullptr)
        return result;

    juce::MemoryBlock component;
    if (auto* element = xml->getChildByName ("IComponent"))
        component.fromBase64Encoding (element->getAllSubText());
    if (component.getSize() < 9)
        return result;

    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
    const auto blockSize = juce::jmin (component.getSize(), textLength + 9);
    result.block.append (component.getData(), blockSize);
    result.trailing.append (static_cast<const char*> (component.getData()) + blockSize, component.getSize() - blockSize);
    return result;
}

juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const ComponentState& state)
{
    auto xml = hostXml (hostState);
    juce::MemoryBlock component (state.block);
    component.append (state.trailing.getData(), state.trailing.getSize());
    auto* element = xml->getChildByName ("IComponent");
    element->deleteAllChildElements();
    element->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

std::map<juce::String, float> parameterValues (HostedPlugin& plugin)
{
    std::map<juce::String, float> values;
    for (auto* p : plugin.instance().getParameters())
        values[p->getName (1024)] = p->getValue();
    return values;
}

class StateRoundTrip : public ::testing::Test
{
protected:
    ScratchHome home;

    std::unique_ptr<HostedPlugin> load()
    {
        juce::String error;
        auto plugin = HostedPlugin::loadDefault (error);
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin != nullptr)
            plugin->prepare (48000.0, 256);
        return plugin;
    }
};
} // namespace

TEST_F (StateRoundTrip, AFreshInstanceGetsBackEveryParameterAndTheEditorState)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    juce::Random random (4711);
    for (auto* p : first->instance().getParameters())
        if (p->getName (1024) != "Bypass")
            HostedPlugin::setNormalised (*p, random.nextFloat());
    first->render (2);

    // The editor state only travels inside the block: give it one to carry.
    const auto hostState = first->getState();
    auto component = componentStateOf (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (component.block.getData(), (int) component.block.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getTagName(), "KorvaldaX2State");
    xml->setAttribute ("editorSkin", "light");
    xml->setAttribute ("currentPresetKind", "user");
    xml->setAttribute ("currentPresetName", "Round Trip");
    xml->setAttribute ("currentFactoryPresetIndex", -1);
    component.block.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, component.block);
    first->setState (withComponentState (hostState, component));

    const auto saved = first->getState();
    const auto savedBlock = componentStateOf (saved).block;
    EXPECT_EQ (componentStateOf (first->getState()).block, savedBlock) << "two saves differ";

    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (savedBlock.getData(), (int) savedBlock.getSize());
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getStringAttribute ("editorSkin"), "light");
    EXPECT_EQ (savedXml->getStringAttribute ("currentPresetKind"), "user");
    EXPECT_EQ (savedXml->getStringAttribute ("currentPresetName"), "Round Trip");
    EXPECT_EQ (savedXml->getStringAttribute ("currentFactoryPresetIndex"), "-1");

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setState (saved);
    second->render (1);

    const auto expected = parameterValues (*first);
    EXPECT_EQ (expected.size(), 149u); // 148 and the wrapper's bypass
    EXPECT_EQ (parameterValues (*second), expected);
    EXPECT_EQ (componentStateOf (second->getState()).block, savedBlock) << "restored instance saves other bytes";
}

TEST_F (StateRoundTrip, ABrokenBlockFromTheHostChangesNothing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (auto* p : plugin->instance().getParameters())
        if (p->getName (1024) != "Bypass")
            HostedPlugin::setNormalised (*p, 0.25f);
    plugin->render (1);

    const auto hostState = plugin->getState();
    const auto before = componentStateOf (hostState).block;
    auto component = componentStateOf (hostState);

    juce::String deep ("<KorvaldaX2State>");
    for (int i = 0; i < 20000; ++i)
        deep << "<a>";
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) deep.getNumBytesAsUTF8());
    out << deep;
    out.writeByte (0);
    component.block = out.getMemoryBlock();

    plugin->setState (withComponentState (hostState, component));
    plugin->render (1);
    // The plug-in's own block (every parameter and the editor state) is unchanged.
    EXPECT_EQ (componentStateOf (plugin->getState()).block, before);
    EXPECT_GE (home.indexOfMessage ("state restore skipped category=bad_xml"), 0);
}
