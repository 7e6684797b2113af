#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "ComponentState.h"
#include "BundleFixture.h"

// Component states built to crash or freeze the plug-in, handed to the built
// bundle the way a host restores a project. Each must restore cleanly: no
// crash, either refused with its log category and nothing changed, or
// restored with every value in range; and what the plug-in then saves must
// restore to the same values in a fresh instance.

namespace
{
float valueOf (HostedPlugin& plugin, const char* id)
{
    auto* p = plugin.findParameterById (id);
    return p != nullptr ? p->getValue() : -1.0f;
}

// The plug-in's own state text, for crafted variants of it.
juce::String ownText (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

juce::MemoryBlock blockOfBytes (const juce::MemoryBlock& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getSize());
    out.write (text.getData(), text.getSize());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blockOfText (const juce::String& text)
{
    return blockOfBytes (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock result;
    for (const auto& part : parts)
        result.append (part.getData(), part.getSize());
    return result;
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock repeatedBytes (const juce::String& piece, size_t times)
{
    juce::MemoryOutputStream out;
    for (size_t i = 0; i < times; ++i)
        out << piece;
    return out.getMemoryBlock();
}

// The wrapper's trailer: a zero word, the private data, its size, the identifier.
juce::MemoryBlock privateDataTrailer (const juce::MemoryBlock& privateData, juce::uint64 sizeField)
{
    juce::MemoryOutputStream out;
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 ((juce::int64) sizeField);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

struct HostileCase
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& ownBlock)> component;
    const char* skippedCategory; // nullptr: the state is restored
    std::function<void (HostedPlugin&)> check;
    bool wrapperTakesTheTrailer = false; // the plug-in sees only ownBlockWithDecay
};

// The plug-in's block with m1_voice1_decay changed, so that a restore shows.
juce::MemoryBlock ownBlockWithDecay (const juce::MemoryBlock& own)
{
    return blockOfText (ownText (own).replace ("id=\"m1_voice1_decay\" value=\"0.5\"", "id=\"m1_voice1_decay\" value=\"0.0625\""));
}

void expectDecayRestored (HostedPlugin& plugin)
{
    EXPECT_FLOAT_EQ (valueOf (plugin, "m1_voice1_decay"), 0.0625f);
}

// Private data of nested trees, as ValueTree::writeToStream would write them.
juce::MemoryBlock nestedPrivateData (int depth)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < depth; ++i)
    {
        out.writeString ("JUCEPrivateData");
        out.writeCompressedInt (0); // properties
        out.writeCompressedInt (1); // children
    }
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock privateDataWithChildren (int children)
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (0);
    out.writeCompressedInt (children);
    return out.getMemoryBlock();
}

const std::vector<HostileCase>& hostileCases()
{
    static const std::vector<HostileCase> cases {
        { "nesting hidden behind a malformed reference in an attribute",
          [] (const juce::MemoryBlock&) {
              return blockOfBytes (joined ({ bytesOf ("<KorvaldaX2State><y a=\"&#x\" b=\">"), repeatedBytes ("<x>", 40000),
                                             bytesOf ("\"/></KorvaldaX2State>") }));
          },
          "bad_xml", {} },

        { "nesting hidden behind a malformed reference before a comment",
          [] (const juce::MemoryBlock&) {
              return blockOfBytes (joined ({ bytesOf ("<KorvaldaX2State>&#x<!--"), repeatedBytes ("<x>", 40000),
                                             bytesOf ("--></KorvaldaX2State>") }));
          },
          "bad_xml", {} },

        { "a megabyte of invalid UTF-8 inside a comment",
          [] (const juce::MemoryBlock&) {
              juce::MemoryOutputStream text;
              text << "<KorvaldaX2State><!--";
              text.writeRepeatedByte ((char) 0xEF, 1 << 20);
              text << "--></KorvaldaX2State>";
              return blockOfBytes (text.getMemoryBlock());
          },
          "bad_xml", {} },

        { "a duplicated attribute that would restore one value and save another",
          [] (const juce::MemoryBlock& own) {
              auto text = ownText (own);
              const auto start = text.indexOf ("<PARAM id=\"m1_voice1_decay\"");
              const auto end = text.indexOf (start, "/>") + 2;
              return blockOfText (text.replaceSection (start, end - start,
                                                      "<PARAM id=\"m1_voice1_decay\" value=\"0.25\" value=\"7\" id=\"x\"/>"));
          },
          "bad_xml", {} },

        { "a 31-byte state that is only a JUCEPrivateData trailer with a huge size",
          [] (const juce::MemoryBlock&) { return privateDataTrailer ({}, 0x7fffffffffff0000ull); },
          "bad_xml", {} },

        { "the plug-in's block followed by a trailer whose size points before the block",
          [] (const juce::MemoryBlock& own) {
              return joined ({ ownBlockWithDecay (own), privateDataTrailer (juce::MemoryBlock (4, true), 1ull << 40) });
          },
          nullptr, expectDecayRestored },

        { "private data of 300000 nested trees",
          [] (const juce::MemoryBlock& own) {
              const auto data = nestedPrivateData (300000);
              return joined ({ ownBlockWithDecay (own), privateDataTrailer (data, data.getSize()) });
          },
          nullptr, expectDecayRestored, true },

        { "private data announcing two billion children",
          [] (const juce::MemoryBlock& own) {
              const auto data = privateDataWithChildren (0x7fffffff);
              return joined ({ ownBlockWithDecay (own), privateDataTrailer (data, data.getSize()) });
          },
          nullptr, expectDecayRestored, true },

        { "four megabytes of entity-dense attribute text",
          [] (const juce::MemoryBlock& own) {
              const auto text = ownText (ownBlockWithDecay (own));
              const auto rootEnd = text.indexOf ("<PARAM") - 1; // the root's closing ">"
              const auto padding = repeatedBytes ("a&lt;", (4000000 - (size_t) text.getNumBytesAsUTF8()) / 5);
              return blockOfBytes (joined ({ bytesOf (text.substring (0, rootEnd) + " x=\""), padding,
                                             bytesOf ("\"" + text.substring (rootEnd)) }));
          },
          nullptr, expectDecayRestored },

        { "a megabyte of non-ASCII text as the preset name",
          [] (const juce::MemoryBlock& own) {
              const auto name = repeatedBytes (juce::CharPointer_UTF8 ("\xC3\xA9"), 1 << 19);
              auto text = ownText (own)
                              .replace ("currentPresetKind=\"factory\"", "currentPresetKind=\"user\"")
                              .replace ("currentPresetName=\"Classic Advanced View\"", "currentPresetName=\"@\"");
              const auto at = text.indexOf ("\"@\"") + 1;
              return blockOfBytes (joined ({ bytesOf (text.substring (0, at)), name, bytesOf (text.substring (at + 1)) }));
          },
          nullptr, {} },

        { "numbers whose exponents overflow an integer",
          [] (const juce::MemoryBlock& own) {
              return blockOfText (ownText (own)
                                      .replace ("id=\"m1_voice1_decay\" value=\"0.5\"", "id=\"m1_voice1_decay\" value=\"1e9999999999\"")
                                      .replace ("id=\"m1_voice2_decay\" value=\"0.5\"", "id=\"m1_voice2_decay\" value=\"-1e9999999999\"")
                                      .replace ("id=\"m1_voice3_decay\" value=\"1.0\"", "id=\"m1_voice3_decay\" value=\"1e-9999999999\""));
          },
          nullptr,
          [] (HostedPlugin& plugin) {
              EXPECT_FLOAT_EQ (valueOf (plugin, "m1_voice1_decay"), 0.5f); // not finite: the default
              EXPECT_FLOAT_EQ (valueOf (plugin, "m1_voice2_decay"), 0.5f);
              EXPECT_FLOAT_EQ (valueOf (plugin, "m1_voice3_decay"), 0.0f); // zero
          } },
    };
    return cases;
}

class HostileState : public ::testing::TestWithParam<HostileCase>, protected BundleFixture
{
};

std::string caseName (const ::testing::TestParamInfo<HostileCase>& info)
{
    std::string name;
    bool upper = true;
    for (const char* c = info.param.name; *c != 0; ++c)
    {
        if (juce::CharacterFunctions::isLetterOrDigit (*c))
        {
            name += upper ? (char) juce::CharacterFunctions::toUpperCase (*c) : *c;
            upper = false;
        }
        else
        {
            upper = true;
        }
    }
    return name;
}

void PrintTo (const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}
} // namespace

TEST_P (HostileState, RestoresCleanlyAndWhatItThenSavesRestoresTheSame)
{
    const auto& c = GetParam();
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto before = plugin->getState();
    const auto ownBlock = ComponentState::of (before).block;
    const auto valuesBefore = plugin->valuesByName();
    const auto crafted = c.component (ownBlock);

    const auto from = home.logMessages().size();
    const auto started = std::chrono::steady_clock::now();
    plugin->setState (ComponentState::withComponentBytes (before, crafted));
    const auto restoreTime = std::chrono::steady_clock::now() - started;
    plugin->render (1);

    const auto messages = home.logMessages();
    ASSERT_GT (messages.size(), from);
    const auto received = c.wrapperTakesTheTrailer ? ownBlockWithDecay (ownBlock).getSize() : crafted.getSize();
    EXPECT_EQ (messages[from], "state restore start bytes=" + juce::String ((int) received));

    if (c.skippedCategory != nullptr)
    {
        EXPECT_EQ (messages[from + 1], juce::String ("state restore skipped category=") + c.skippedCategory);
        EXPECT_EQ (plugin->valuesByName(), valuesBefore);
        EXPECT_EQ (ComponentState::of (plugin->getState()).block, ownBlock);
    }
    else
    {
        EXPECT_EQ (messages[messages.size() - 1], "state restore end");
        for (const auto& [name, value] : plugin->valuesByName())
        {
            EXPECT_GE (value, 0.0f) << name;
            EXPECT_LE (value, 1.0f) << name;
        }
        if (c.check)
            c.check (*plugin);
    }

    // What it saves now restores to the same values and saves the same bytes.
    const auto started2 = std::chrono::steady_clock::now();
    const auto saved = plugin->getState();
    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    fresh->setState (saved);
    const auto roundTripTime = std::chrono::steady_clock::now() - started2;
    fresh->render (1);

    EXPECT_EQ (home.logMessages()[home.logMessages().size() - 1], "state restore end");
    EXPECT_EQ (fresh->valuesByName(), plugin->valuesByName());
    EXPECT_EQ (ComponentState::of (fresh->getState()).block, ComponentState::of (saved).block);

    using ms = std::chrono::duration<double, std::milli>;
    std::cout << "[ measured ] restore " << ms (restoreTime).count() << " ms, save and restore in a fresh instance "
              << ms (roundTripTime).count() << " ms (" << crafted.getSize() << " bytes crafted, "
              << ComponentState::componentBytesOf (saved).getSize() << " bytes saved)\n";
}

INSTANTIATE_TEST_SUITE_P (CraftedInputs, HostileState, ::testing::ValuesIn (hostileCases()), caseName);
