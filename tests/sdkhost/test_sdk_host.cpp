// The built bundles driven by a host of the project's own, written against
// the VST3 interfaces alone: what a host itself may send (values that are not
// numbers, a state holding only the wrapper's trailer, streams that hand out
// a few bytes per read, set-ups and process calls outside what the plug-in
// supports) must leave the plug-in working, its output finite, its
// parameters as they were (or clamped into range) and its saved state
// restorable.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SdkHostFixture.h"

using namespace sdkhost;
using Steinberg::kResultOk;
namespace Vst = Steinberg::Vst;

namespace
{
using namespace sdkhost_tests;
// These, not the C library's nan().
using sdkhost_tests::inf;
using sdkhost_tests::nan;

class SdkHost : public SdkHostTest
{
};

// ---- parameter values that are not finite or out of range -------------------------------------
// A value that is not a finite number is no value: it changes nothing. A
// finite value outside 0..1 is clamped.

enum class Path
{
    process,   // a point in process()'s parameter changes
    controller // IEditController::setParamNormalized
};

enum class Expect
{
    unchanged,
    top,
    bottom
};

struct ParameterCase
{
    const char* name;
    double value;
    Path path;
    Expect expect;
    bool everyParameter; // all of them at once, else Output Gain alone
};

const ParameterCase parameterCases[] {
    { "NaN to Output Gain through process", nan, Path::process, Expect::unchanged, false },
    { "negative NaN to Output Gain through process", -nan, Path::process, Expect::unchanged, false },
    { "+inf to Output Gain through process", inf, Path::process, Expect::unchanged, false },
    { "-inf to Output Gain through process", -inf, Path::process, Expect::unchanged, false },
    { "1.5 to Output Gain through process", 1.5, Path::process, Expect::top, false },
    { "-0.5 to Output Gain through process", -0.5, Path::process, Expect::bottom, false },
    { "NaN to Output Gain through the controller", nan, Path::controller, Expect::unchanged, false },
    { "negative NaN to Output Gain through the controller", -nan, Path::controller, Expect::unchanged, false },
    { "+inf to Output Gain through the controller", inf, Path::controller, Expect::unchanged, false },
    { "-inf to Output Gain through the controller", -inf, Path::controller, Expect::unchanged, false },
    { "1.5 to Output Gain through the controller", 1.5, Path::controller, Expect::top, false },
    { "-0.5 to Output Gain through the controller", -0.5, Path::controller, Expect::bottom, false },
    { "NaN to every parameter through process", nan, Path::process, Expect::unchanged, true },
    { "NaN to every parameter through the controller", nan, Path::controller, Expect::unchanged, true },
};

TEST_P (SdkHost, FiniteValuesOutsideTheRangeAreClampedAndNonFiniteOnesChangeNothing)
{
    for (const auto& row : parameterCases)
    {
        SCOPED_TRACE (row.name);
        auto plugin = make();
        ASSERT_NE (plugin, nullptr);
        const auto gain = plugin->findParameter ("Output Gain");
        ASSERT_NE (gain, ~0u);

        // A gain away from its default and from both ends.
        plugin->controller->setParamNormalized (gain, 0.3);
        plugin->syncController();
        const auto ids = plugin->parameterIds();
        const auto before = plugin->normalizedValues();
        const std::vector<ParamID> targets = row.everyParameter ? ids : std::vector<ParamID> { gain };

        ParameterChanges changes;
        for (auto id : targets)
            changes.set (id, row.value);
        float peak = 0;
        if (row.path == Path::process)
        {
            peak = plugin->peakOfNote (0.1, &changes);
            plugin->syncController();
        }
        else
        {
            for (auto id : targets)
                plugin->controller->setParamNormalized (id, row.value);
            peak = plugin->peakOfNote (0.1);
        }
        EXPECT_GE (peak, 0.0f) << "an error result, a non-finite sample or a write outside the buffers";
        if (row.expect != Expect::bottom)
            EXPECT_GT (peak, audible) << "the note is silent";

        auto expected = before;
        for (size_t i = 0; i < ids.size(); ++i)
            if (row.expect != Expect::unchanged && std::find (targets.begin(), targets.end(), ids[i]) != targets.end())
                expected[i] = row.expect == Expect::top ? 1.0 : 0.0;
        EXPECT_EQ (differences (*plugin, plugin->normalizedValues(), expected), "");
        expectStateRestores (*plugin);
    }
}

// ---- a state holding only the wrapper's trailer ---------------------------------------------

struct TrailerCase
{
    const char* name;
    bool bypassedBefore;
    bool withOwnBlock; // the plug-in's own block before the trailer, else the trailer alone
    bool trailerBypass;
    bool bypassedAfter;
};

const TrailerCase trailerCases[] {
    { "own block with Bypass on", false, true, true, true },
    { "own block with Bypass off while bypassed", true, true, false, false },
    { "trailer alone with Bypass on", false, false, true, false },
    { "trailer alone with Bypass off while bypassed", true, false, false, true },
};

TEST_P (SdkHost, AStateOfTheWrapperTrailerAloneChangesNothing)
{
    for (const auto& row : trailerCases)
    {
        SCOPED_TRACE (row.name);
        auto plugin = make();
        ASSERT_NE (plugin, nullptr);
        const auto bypass = plugin->findParameterWithFlags (Vst::ParameterInfo::kIsBypass);
        ASSERT_NE (bypass, ~0u);

        // An accepted state first: the plug-in's own, with a gain of its own.
        plugin->controller->setParamNormalized (plugin->findParameter ("Output Gain"), 0.3);
        plugin->syncController();
        const auto own = plugin->saveState();
        ASSERT_EQ (plugin->loadState (own), kResultOk);
        plugin->controller->setParamNormalized (bypass, row.bypassedBefore ? 1.0 : 0.0);
        ASSERT_EQ (plugin->peakOfNote() > audible, ! row.bypassedBefore) << "Bypass does not silence the note";
        const auto before = plugin->normalizedValues();

        auto state = row.withOwnBlock ? std::vector<char> (own.begin(), own.begin() + (long) (textOfStateBlock (own).size() + 9))
                                      : std::vector<char>();
        const auto trailer = privateDataTrailer (row.trailerBypass);
        state.insert (state.end(), trailer.begin(), trailer.end());
        plugin->loadState (state);

        EXPECT_EQ (plugin->controller->getParamNormalized (bypass), row.bypassedAfter ? 1.0 : 0.0);
        const auto peak = plugin->peakOfNote();
        EXPECT_GE (peak, 0.0f);
        if (row.bypassedAfter)
            EXPECT_EQ (peak, 0.0f) << "the note sounds through Bypass";
        else
            EXPECT_GT (peak, audible) << "the note is silent";

        const auto ids = plugin->parameterIds();
        auto expected = before;
        expected[(size_t) (std::find (ids.begin(), ids.end(), bypass) - ids.begin())] = row.bypassedAfter ? 1.0 : 0.0;
        EXPECT_EQ (differences (*plugin, plugin->normalizedValues(), expected), "");
        expectStateRestores (*plugin);
    }
}

// ---- short reads ------------------------------------------------------------------------------

struct ReadCase
{
    int32 bytesPerRead; // 0: the whole rest at once
    bool sizeable;
};

const ReadCase readCases[] { { 0, true }, { 1, true }, { 7, true }, { 4096, true }, { 0, false }, { 1, false }, { 7, false }, { 4096, false } };

TEST_P (SdkHost, AStateReadAFewBytesAtATimeRestoresTheSameParameters)
{
    for (const auto& row : readCases)
    {
        SCOPED_TRACE (std::to_string (row.bytesPerRead) + " bytes per read, "
                      + (row.sizeable ? "with" : "without") + " the stream's size");
        auto plugin = make();
        ASSERT_NE (plugin, nullptr);
        const auto ids = plugin->parameterIds();
        const auto bypass = plugin->findParameterWithFlags (Vst::ParameterInfo::kIsBypass);

        // Values of its own for every parameter (Bypass off), saved.
        giveEveryParameterItsOwnValue (*plugin, 0.137, 0.389);
        const auto state = plugin->saveState();
        // What the state holds when read whole (a switch stores on or off).
        ASSERT_EQ (plugin->loadState (state), kResultOk);
        const auto saved = plugin->normalizedValues();

        // Moved away, then read back.
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] != bypass)
                plugin->controller->setParamNormalized (ids[i], std::fmod (saved[i] + 0.5, 1.0));
        plugin->syncController();
        ASSERT_NE (plugin->normalizedValues(), saved);

        EXPECT_EQ (plugin->loadState (state, row.bytesPerRead, row.sizeable), kResultOk);
        EXPECT_EQ (differences (*plugin, plugin->normalizedValues(), saved), "");
        EXPECT_GE (plugin->peakOfNote(), 0.0f);
        expectStateRestores (*plugin);
    }
}

// ---- set-ups --------------------------------------------------------------------------------

// The supported range: 8 kHz to 768 kHz, blocks of 1 to 65,536 samples.
enum class Answer
{
    accepted,
    refused
};

struct SetupCase
{
    const char* name;
    double rate;
    int32 maxBlock;
    Answer answer;
};

const SetupCase setupCases[] {
    { "rate 1e-310", 1e-310, 512, Answer::refused },
    { "rate 1", 1.0, 512, Answer::refused },
    { "rate 7999", 7999.0, 512, Answer::refused },
    { "rate 8000", 8000.0, 512, Answer::accepted },
    { "rate 44100", 44100.0, 512, Answer::accepted },
    { "rate 768000", 768000.0, 512, Answer::accepted },
    { "rate 768001", 768001.0, 512, Answer::refused },
    { "rate 3e11", 3e11, 512, Answer::refused },
    { "rate +inf", inf, 512, Answer::refused },
    { "rate NaN", nan, 512, Answer::refused },
    { "rate 0", 0.0, 512, Answer::refused },
    { "rate -48000", -48000.0, 512, Answer::refused },
    { "block INT_MAX", 44100.0, std::numeric_limits<int32>::max(), Answer::refused },
    { "block 2^24", 44100.0, 1 << 24, Answer::refused },
    { "block 65537", 44100.0, 65537, Answer::refused },
    { "block 65536", 44100.0, 65536, Answer::accepted },
    { "block 1", 44100.0, 1, Answer::accepted },
    { "block 0", 44100.0, 0, Answer::refused },
    { "block -1", 44100.0, -1, Answer::refused },
};

TEST_P (SdkHost, SetUpsOutsideTheSupportedRangeAreRefusedAndLeaveThePreviousOne)
{
    for (const auto& row : setupCases)
    {
        SCOPED_TRACE (row.name);
        auto plugin = makeWithOwnGain();
        ASSERT_NE (plugin, nullptr);
        const auto before = plugin->normalizedValues();

        const auto result = plugin->setup (row.rate, row.maxBlock);
        EXPECT_EQ (result, row.answer == Answer::accepted ? kResultOk : Steinberg::kResultFalse);
        // Working at whichever set-up holds (the host plays blocks of the
        // accepted maximum, or of the previous one after a refusal): a note
        // sounds, every sample finite.
        expectWorkingAndUnchanged (*plugin, before);
    }
}

// ---- process calls a host should not make ---------------------------------------------------

struct ProcessCase
{
    const char* name;
    int32 numSamples;
    Plugin::Tamper tamper;
};

TEST_P (SdkHost, MalformedProcessCallsWriteNothingOutsideTheirBuffersAndChangeNothing)
{
    const ProcessCase processCases[] {
        { "one sample more than the set-up's maximum", 513, {} },
        { "twice the set-up's maximum", 1024, {} },
        { "sixteen times the set-up's maximum", 8192, {} },
        { "-1 samples", -1, {} },
        { "INT_MIN samples", std::numeric_limits<int32>::min(), {} },
        { "outputs null", 512, [] (Vst::ProcessData& d) { d.outputs = nullptr; } },
        { "the first bus's channel array null", 512, [] (Vst::ProcessData& d) { d.outputs[0].channelBuffers32 = nullptr; } },
        { "every bus's channel array null", 512,
          [] (Vst::ProcessData& d) {
              for (int32 b = 0; b < d.numOutputs; ++b)
                  d.outputs[b].channelBuffers32 = nullptr;
          } },
        { "the first bus's second channel null", 512, [] (Vst::ProcessData& d) { d.outputs[0].channelBuffers32[1] = nullptr; } },
        { "the first bus's first channel null", 512, [] (Vst::ProcessData& d) { d.outputs[0].channelBuffers32[0] = nullptr; } },
    };

    for (const auto& row : processCases)
    {
        SCOPED_TRACE (row.name);
        auto plugin = makeWithOwnGain();
        ASSERT_NE (plugin, nullptr);
        const auto before = plugin->normalizedValues();

        EventList note;
        note.noteOn (36);
        const auto block = plugin->process (row.numSamples, &note, nullptr, row.tamper);
        EXPECT_TRUE (block.guardsIntact()) << "the plug-in wrote outside the host's buffers";
        EXPECT_TRUE (block.allFinite());
        if (block.result != kResultOk || row.numSamples <= 0)
            EXPECT_TRUE (block.untouchedOrSilent()) << "an error result with sound in the buffers";

        expectWorkingAndUnchanged (*plugin, before);
    }
}

INSTANTIATE_TEST_SUITE_P (Editions, SdkHost, testing::ValuesIn (editions), editionName);
} // namespace
