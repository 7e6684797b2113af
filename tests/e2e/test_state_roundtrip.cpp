/*
 * Runs end-to-end state tests against a hosted plug-in, once for each edition the fixture loads.
 * The first test sets every parameter except the wrapper's Bypass, edits editor attributes inside
 * the plug-in's XML block, and checks three things: two saves give identical bytes, a fresh
 * instance restores the same values, and that instance saves the same bytes. The second test feeds
 * a hand-built, deeply nested block and expects the old block to survive and a bad_xml message.
 * The third checks that Bypass travels in the trailing part of the host state, outside the
 * plug-in's block.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "ComponentState.h"
#include "BundleFixture.h"

namespace
{
class StateRoundTrip : public ::testing::TestWithParam<EditionUnderTest>, protected BundleFixture
{
protected:
    // Forwards the edition this test instance was parameterised with to the fixture's loader.
    std::unique_ptr<HostedPlugin> load() { return BundleFixture::load (GetParam()); }
};
} // namespace

// TEST_P suites need an instantiation, and this supplies one for each edition.
KORVALDA_FOR_EACH_EDITION (StateRoundTrip);

TEST_P (StateRoundTrip, AFreshInstanceGetsBackEveryParameterAndTheEditorState)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    // A fixed seed makes the random parameter values repeat from run to run.
    juce::Random random (4711);
    // Bypass is left alone because it belongs to the wrapper and is saved in the trailer, not in
    // the plug-in's block.
    for (auto* p : first->instance().getParameters())
        if (p->getName (1024) != "Bypass")
            HostedPlugin::setNormalised (*p, random.nextFloat());
    first->render (2);

    // The editor state only travels inside the block: give it one to carry.
    const auto hostState = first->getState();
    auto component = ComponentState::of (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (component.block.getData(), (int) component.block.getSize());
    ASSERT_NE (xml, nullptr);
    // Confirms the block decodes to XML rooted at the edition's state type before it is edited.
    ASSERT_EQ (xml->getTagName(), juce::String (GetParam().stateType));
    xml->setAttribute ("editorSkin", "light");
    xml->setAttribute ("currentPresetKind", "user");
    xml->setAttribute ("currentPresetName", "Round Trip");
    xml->setAttribute ("currentFactoryPresetIndex", -1);
    // The block is emptied first so that it holds only the re-encoded XML.
    component.block.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, component.block);
    first->setState (component.replacing (hostState));

    const auto saved = first->getState();
    const auto savedBlock = ComponentState::of (saved).block;
    // Saving twice in a row must give byte-identical blocks.
    EXPECT_EQ (ComponentState::of (first->getState()).block, savedBlock) << "two saves differ";

    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (savedBlock.getData(), (int) savedBlock.getSize());
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getStringAttribute ("editorSkin"), "light");
    EXPECT_EQ (savedXml->getStringAttribute ("currentPresetKind"), "user");
    EXPECT_EQ (savedXml->getStringAttribute ("currentPresetName"), "Round Trip");
    // The integer attribute -1 is read back as the string "-1".
    EXPECT_EQ (savedXml->getStringAttribute ("currentFactoryPresetIndex"), "-1");

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setState (saved);
    second->render (1);

    const auto expected = first->valuesByName();
    // 149 entries for two-module editions and 76 otherwise, with the wrapper's Bypass counted in
    // both.
    EXPECT_EQ (expected.size(), GetParam().twoModule() ? 149u : 76u); // and the wrapper's bypass
    EXPECT_EQ (second->valuesByName(), expected);
    EXPECT_EQ (ComponentState::of (second->getState()).block, savedBlock) << "restored instance saves other bytes";
}

TEST_P (StateRoundTrip, ABrokenBlockFromTheHostChangesNothing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (auto* p : plugin->instance().getParameters())
        if (p->getName (1024) != "Bypass")
            HostedPlugin::setNormalised (*p, 0.25f);
    plugin->render (1);

    const auto hostState = plugin->getState();
    const auto before = ComponentState::of (hostState).block;
    auto component = ComponentState::of (hostState);

    // Builds the root tag followed by 20000 unclosed nested elements.
    auto deep = "<" + juce::String (GetParam().stateType) + ">";
    for (int i = 0; i < 20000; ++i)
        deep << "<a>";
    juce::MemoryOutputStream out;
    // The hand-written block has a header int, then the UTF-8 length of the text, then the text,
    // then a terminating zero byte.
    out.writeInt (0x21324356);
    out.writeInt ((int) deep.getNumBytesAsUTF8());
    out << deep;
    out.writeByte (0);
    component.block = out.getMemoryBlock();

    plugin->setState (component.replacing (hostState));
    plugin->render (1);
    // The plug-in's own block (every parameter and the editor state) is unchanged.
    EXPECT_EQ (ComponentState::of (plugin->getState()).block, before);
    // The fixture's message log must contain the skipped-restore message with category bad_xml.
    EXPECT_GE (home.indexOfMessage ("state restore skipped category=bad_xml"), 0);
}

TEST_P (StateRoundTrip, TheWrappersBypassFlagStillTravelsInItsTrailer)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    auto* bypass = first->findParameterByName ("Bypass");
    ASSERT_NE (bypass, nullptr);
    HostedPlugin::setNormalised (*bypass, 1.0f);

    const auto saved = first->getState();
    // With Bypass on, the saved host state carries a non-empty trailer after the plug-in's block.
    EXPECT_GT (ComponentState::of (saved).trailing.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    // A fresh instance starts with Bypass off, so the 1.0 read after setState can only come from
    // the restored trailer.
    EXPECT_EQ (second->findParameterByName ("Bypass")->getValue(), 0.0f);
    second->setState (saved);
    EXPECT_EQ (second->findParameterByName ("Bypass")->getValue(), 1.0f);
}
