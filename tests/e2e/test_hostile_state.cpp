/*
 * Hands crafted component states to each built edition the way a host restores a project, then
 * checks what happened. Each HostileCase builds its bytes from the plug-in's own saved block and
 * the edition, and the single TEST_P runs every case against every edition. The crafted bytes
 * replace only the component part of the host's state and are restored under an address-space
 * limit. The log's new lines then decide the outcome: a refusal with its category and nothing
 * changed, or a restore with every value in 0..1 plus the case's own check. Whatever the plug-in
 * saves next must restore to the same values and bytes in a fresh instance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "ComponentState.h"
#include "CraftedInputs.h"
#include "BundleFixture.h"

// Component states built to crash or freeze the plug-in, handed to the built
// bundle the way a host restores a project. Each must restore cleanly: no
// crash, either refused with its log category and nothing changed, or
// restored with every value in range; and what the plug-in then saves must
// restore to the same values in a fresh instance.

namespace
{
using namespace crafted;

float valueOf (HostedPlugin& plugin, const std::string& id)
{
    // A missing id gives -1, which lies outside the normalised range, so an equality check against
    // a real value fails instead of dereferencing null.
    auto* p = plugin.findParameterById (id);
    return p != nullptr ? p->getValue() : -1.0f;
}

// The component function gets the freshly saved block of the instance under test, so cases that
// edit the plug-in's own text stay valid for either edition.
struct HostileCase
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& ownBlock, const EditionUnderTest&)> component;
    // When set, the restore must log exactly this category as its second line and change nothing;
    // check is then never called.
    const char* skippedCategory; // nullptr: the state is restored
    std::function<void (HostedPlugin&, const EditionUnderTest&)> check;
};

// Without this overload gtest would print each parameter as raw bytes, std::function members
// included, in failure messages.
void PrintTo (const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

// The plug-in's block with voice 1's decay changed, so that a restore shows.
juce::MemoryBlock ownBlockWithDecay (const juce::MemoryBlock& own, const EditionUnderTest& edition)
{
    // Rewrites the stored text of voice index 0's decay and re-wraps it as a block, so a restore
    // can be told apart from a refusal that keeps the old block.
    return stateBlock (withStoredValue (textOfStateBlock (own), edition.voiceId (0, "decay"), "0.0625"));
}

void expectDecayRestored (HostedPlugin& plugin, const EditionUnderTest& edition)
{
    // The stored text 0.0625 is 1/16, exact in binary, so the restored parameter value must equal
    // it with no rounding.
    EXPECT_FLOAT_EQ (valueOf (plugin, edition.voiceId (0, "decay")), 0.0625f);
}

// The restored block's own values, and the host's Bypass left as it was:
// the wrapper ignores private data of a shape it never writes.
void expectDecayRestoredAndNotBypassed (HostedPlugin& plugin, const EditionUnderTest& edition)
{
    expectDecayRestored (plugin, edition);
    // Bypass must read 0, meaning the trailer's private data did not reach the host's Bypass
    // parameter.
    EXPECT_EQ (plugin.findParameterByName ("Bypass")->getValue(), 0.0f);
}

// The plug-in's block with voice 1's decay changed, followed by the wrapper's
// trailer around the given private data.
juce::MemoryBlock withTrailer (const juce::MemoryBlock& own, const EditionUnderTest& edition, const juce::MemoryBlock& privateData)
{
    // The trailer announces the data's true size; cases that lie about the size call
    // privateDataTrailer directly, as the case at 315 does.
    return joined ({ ownBlockWithDecay (own, edition), privateDataTrailer (privateData, privateData.getSize()) });
}

// The current preset name a saved state holds.
juce::String savedPresetName (HostedPlugin& plugin)
{
    // Reads the saved block's text as XML; an unparsable block gives an empty name, so the
    // caller's comparison fails rather than crashing.
    const auto block = ComponentState::of (plugin.getState()).block;
    const auto xml = juce::parseXML (textOfStateBlock (block));
    return xml != nullptr ? xml->getStringAttribute ("currentPresetName") : juce::String();
}

const std::vector<HostileCase>& hostileCases()
{
    // Built once on first call, when INSTANTIATE_TEST_SUITE_P registers the parameters; the
    // lambdas run later, once per test, on that test's saved block.
    static const std::vector<HostileCase> cases {
        { "nesting hidden behind a malformed reference in an attribute",
          [] (const juce::MemoryBlock&, const EditionUnderTest& e) { return stateBlock (nestingHiddenInAttribute (e.stateType)); },
          "bad_xml",
          {} },

        { "nesting hidden behind a malformed reference before a comment",
          [] (const juce::MemoryBlock&, const EditionUnderTest& e) { return stateBlock (nestingHiddenBeforeComment (e.stateType)); },
          "bad_xml",
          {} },

        { "a megabyte of invalid UTF-8 inside a comment",
          [] (const juce::MemoryBlock&, const EditionUnderTest& e) { return stateBlock (invalidUtf8InComment (e.stateType)); },
          "bad_xml",
          {} },

        { "a duplicated attribute that would restore one value and save another",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) { return stateBlock (withDuplicatedAttributes (textOfStateBlock (own), e.voiceId (0, "decay"))); },
          "bad_xml",
          {} },

        { "a 31-byte state that is only a JUCEPrivateData trailer with a huge size",
          [] (const juce::MemoryBlock&, const EditionUnderTest&) { return privateDataTrailer ({}, 0x7fffffffffff0000ull); },
          "bad_xml",
          {} },

        { "the plug-in's block followed by a trailer whose size points before the block",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) {
              // Four zero bytes whose trailer claims 2^40 bytes, far more than precede it; the
              // expected outcome is an ordinary restore of the block with its changed decay.
              return joined ({ ownBlockWithDecay (own, e), privateDataTrailer (juce::MemoryBlock (4, true), 1ull << 40) });
          },
          nullptr, expectDecayRestored },

        { "private data of 300000 nested trees",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) { return withTrailer (own, e, nestedPrivateData (300000)); },
          nullptr, expectDecayRestoredAndNotBypassed },

        { "private data announcing two billion children",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) { return withTrailer (own, e, privateDataWithChildren (0x7fffffff)); },
          nullptr, expectDecayRestoredAndNotBypassed },

        { "private data hiding 50000 nested trees behind a value's announced size",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) { return withTrailer (own, e, privateDataHiding (nestedChildren (50000))); },
          nullptr, expectDecayRestoredAndNotBypassed },

        { "private data hiding a count of 1.4 billion children behind a value's announced size",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) { return withTrailer (own, e, privateDataHiding (childCount (1400000000))); },
          nullptr, expectDecayRestoredAndNotBypassed },

        { "private data hiding the largest child count behind a value's announced size",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) { return withTrailer (own, e, privateDataHiding (childCount (0x7fffffff))); },
          nullptr, expectDecayRestoredAndNotBypassed },

        { "a refused block whose trailer switches Bypass on",
          [] (const juce::MemoryBlock&, const EditionUnderTest&) {
              const auto data = privateDataOf (true);
              // A block the parser refuses, followed by a well-formed trailer; the skip category
              // together with unchanged values means a refused block's trailer must not apply
              // either.
              return joined ({ stateBlock ("<unfinished"), privateDataTrailer (data, data.getSize()) });
          },
          "bad_xml",
          {} },

        { "another product's block whose trailer switches Bypass on",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) {
              const auto data = privateDataOf (true);
              // Renaming the root keeps the text well-formed XML, so the refusal has to come from
              // the root check ("wrong_tag") and not from the parser.
              const auto text = textOfStateBlock (own).replace (e.stateType, "SomeOtherSynthState");
              return joined ({ stateBlock (text), privateDataTrailer (data, data.getSize()) });
          },
          "wrong_tag",
          {} },

        { "a current preset name of three megabytes",
          [] (const juce::MemoryBlock& own, const EditionUnderTest&) {
              // 3 << 20 is 3,145,728 characters; after restoring, the saved name must hold only
              // the first 255 of them.
              return stateBlock (withUserPresetName (textOfStateBlock (own), repeated ("n", 3 << 20)));
          },
          nullptr,
          [] (HostedPlugin& plugin, const EditionUnderTest&) {
              // Checked in what the plug-in saves, not in the parameters, since the preset name is
              // stored only in the block.
              EXPECT_EQ (savedPresetName (plugin), juce::String::repeatedString ("n", 255));
          } },

        { "four megabytes of entity-dense attribute text",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) {
              // The decay is changed before the 4,000,000 units of attribute text are added, so a
              // restore must still carry 0.0625 through them.
              return stateBlock (entityDenseAttribute (textOfStateBlock (ownBlockWithDecay (own, e)), 4000000));
          },
          nullptr, expectDecayRestored },

        { "a megabyte of non-ASCII text as the preset name",
          [] (const juce::MemoryBlock& own, const EditionUnderTest&) {
              // 1 << 19 repetitions of the sequence go in; the saved name must hold 255
              // repetitions, the same bound as the ASCII name at 362.
              return stateBlock (withUserPresetName (textOfStateBlock (own), repeated (juce::CharPointer_UTF8 ("\xC3\xA9"), 1 << 19)));
          },
          nullptr,
          [] (HostedPlugin& plugin, const EditionUnderTest&) {
              EXPECT_EQ (savedPresetName (plugin), juce::String::repeatedString (juce::CharPointer_UTF8 ("\xC3\xA9"), 255));
          } },

        { "numbers whose exponents overflow an integer",
          [] (const juce::MemoryBlock& own, const EditionUnderTest& e) {
              return stateBlock (withOverflowingExponents (textOfStateBlock (own),
                                                           { e.voiceId (0, "decay"), e.voiceId (1, "decay"), e.voiceId (2, "decay") }));
          },
          nullptr,
          [] (HostedPlugin& plugin, const EditionUnderTest& e) {
              // A stored number that is not finite falls back to the default 0.5, while one that
              // reads as zero keeps zero, so three ids cover both outcomes.
              EXPECT_FLOAT_EQ (valueOf (plugin, e.voiceId (0, "decay")), 0.5f); // not finite: the default
              EXPECT_FLOAT_EQ (valueOf (plugin, e.voiceId (1, "decay")), 0.5f);
              EXPECT_FLOAT_EQ (valueOf (plugin, e.voiceId (2, "decay")), 0.0f); // zero
          } },
    };
    return cases;
}

// Empty on purpose: BundleFixture supplies load and home, the parameter supplies the edition and
// case.
class HostileState : public ::testing::TestWithParam<std::tuple<EditionUnderTest, HostileCase>>, protected BundleFixture
{
};

#if defined(__SANITIZE_ADDRESS__)
 // GCC defines __SANITIZE_ADDRESS__, Clang answers __has_feature; when neither applies the macro
 // stays undefined and #if ! treats it as 0, so the limit is set.
 #define KORVALDA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define KORVALDA_ADDRESS_SANITIZER 1
 #endif
#endif

// A host rarely has room for whatever a state asks for: the restore runs with
// the process's address space limited to 8 GB, so that an input that makes
// the plug-in (or its wrapper) reserve gigabytes fails here as it would on a
// smaller machine. (The address sanitizer reserves terabytes of address
// space for itself; its build runs without the limit.)
class AddressSpaceLimit
{
public:
    // Only ever lowers the soft limit: it becomes the smaller of the hard maximum and 8 << 30
    // bytes, so with an unlimited hard limit the soft one becomes 8 GiB.
    AddressSpaceLimit()
    {
#if ! KORVALDA_ADDRESS_SANITIZER
        // If getrlimit fails nothing is changed and active stays false.
        if (::getrlimit (RLIMIT_AS, &previous) == 0)
        {
            auto limited = previous;
            limited.rlim_cur = std::min<rlim_t> (previous.rlim_max, (rlim_t) 8 << 30);
            // active is set only when setrlimit succeeded, so the destructor restores the old
            // limit only when this object changed it.
            active = ::setrlimit (RLIMIT_AS, &limited) == 0;
        }
#endif
    }

    // Runs when the scope at 473 ends, so the limit covers setState alone and not the renders,
    // saves and fresh loads after it.
    ~AddressSpaceLimit()
    {
        if (active)
            ::setrlimit (RLIMIT_AS, &previous);
    }

private:
    rlimit previous {};
    bool active = false;
};

// gtest accepts only letters, digits and underscores in test names, so each run of other
// characters is dropped and capitalises the next letter: "a 31-byte state" becomes "A31ByteState"
// after the product and an underscore.
std::string caseName (const ::testing::TestParamInfo<std::tuple<EditionUnderTest, HostileCase>>& info)
{
    std::string name = std::get<0> (info.param).product + "_";
    bool upper = true;
    for (const char* c = std::get<1> (info.param).name; *c != 0; ++c)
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
} // namespace

TEST_P (HostileState, RestoresCleanlyAndWhatItThenSavesRestoresTheSame)
{
    const auto& [edition, c] = GetParam();
    auto plugin = load (edition);
    ASSERT_NE (plugin, nullptr);

    // The current state is the base: its block feeds the case's builder, and its values and block
    // are what a refused restore must leave.
    const auto before = plugin->getState();
    const auto ownBlock = ComponentState::of (before).block;
    const auto valuesBefore = plugin->valuesByName();
    const auto crafted = c.component (ownBlock, edition);

    // Counting lines first makes messages[from] the first line this restore writes.
    const auto from = home.logMessages().size();
    // Only the component bytes are swapped; the rest of the host state stays as saved in before.
    const auto hostState = ComponentState::withComponentBytes (before, crafted);
    const auto started = std::chrono::steady_clock::now();
    {
        // Kept in its own block so the limit ends before the render below.
        const AddressSpaceLimit limit;
        plugin->setState (hostState);
    }
    const auto restoreTime = std::chrono::steady_clock::now() - started;
    // One block is processed with the restored values before any checks, so a state that breaks
    // processing fails here too.
    plugin->render (1);

    const auto messages = home.logMessages();
    ASSERT_GT (messages.size(), from);
    // The wrapper keeps a trailer of its own shape; the plug-in gets the rest.
    const auto received = crafted.getSize() - trailerSizeOf (crafted);
    // received is size_t and is cast to int for the string; every case here stays below that
    // range.
    EXPECT_EQ (messages[from], "state restore start bytes=" + juce::String ((int) received));

    if (c.skippedCategory != nullptr)
    {
        EXPECT_EQ (messages[from + 1], juce::String ("state restore skipped category=") + c.skippedCategory);
        // Both the values and the saved block must be exactly as before the refused restore.
        EXPECT_EQ (plugin->valuesByName(), valuesBefore);
        EXPECT_EQ (ComponentState::of (plugin->getState()).block, ownBlock);
    }
    else
    {
        // The last log line, read after the render, must still be the restore's end line.
        EXPECT_EQ (messages[messages.size() - 1], "state restore end");
        for (const auto& [name, value] : plugin->valuesByName())
        {
            EXPECT_GE (value, 0.0f) << name;
            EXPECT_LE (value, 1.0f) << name;
        }
        // An empty check is skipped; the range test above applies to every restored case.
        if (c.check)
            c.check (*plugin, edition);
    }

    // What it saves now restores to the same values and saves the same bytes.
    const auto started2 = std::chrono::steady_clock::now();
    // The round trip is timed from the save through the fresh instance's restore.
    const auto saved = plugin->getState();
    auto fresh = load (edition);
    ASSERT_NE (fresh, nullptr);
    fresh->setState (saved);
    const auto roundTripTime = std::chrono::steady_clock::now() - started2;
    fresh->render (1);

    // The newest log line comes from the fresh instance's restore of the saved state.
    EXPECT_EQ (home.logMessages()[home.logMessages().size() - 1], "state restore end");
    EXPECT_EQ (fresh->valuesByName(), plugin->valuesByName());
    // Comparing blocks checks that a saved state saves back to the same bytes after one more
    // restore.
    EXPECT_EQ (ComponentState::of (fresh->getState()).block, ComponentState::of (saved).block);

    using ms = std::chrono::duration<double, std::milli>;
    // Printed for every case, refused or restored, so slow restores show in the test output.
    std::cout << "[ measured ] restore " << ms (restoreTime).count() << " ms, save and restore in a fresh instance "
              << ms (roundTripTime).count() << " ms (" << crafted.getSize() << " bytes crafted, "
              << ComponentState::componentBytesOf (saved).getSize() << " bytes saved)\n";
}

// Combine yields every edition paired with every case, each named by caseName.
INSTANTIATE_TEST_SUITE_P (CraftedInputs, HostileState,
                          ::testing::Combine (::testing::ValuesIn (editionsUnderTest()), ::testing::ValuesIn (hostileCases())),
                          caseName);
