// Calls outside VST3's rules, made by the project's own host on the built
// bundles: bus layouts changed between set-up and processing, indices and IDs
// outside every table, floods of events in one block, texts that are no
// values, and a state saved on one thread while another restores. None may
// crash the host, throw out of the plug-in, read outside its tables, hand
// the host a value that is not a finite number, or save a state half
// restored; after the next activation the plug-in sounds again.

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HostCallLimits.h"
#include "SdkHostFixture.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

using namespace sdkhost;
using Steinberg::kInvalidArgument;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
namespace Vst = Steinberg::Vst;
namespace SpeakerArr = Steinberg::Vst::SpeakerArr;

namespace
{
using namespace sdkhost_tests;
// These, not the C library's nan().
using sdkhost_tests::inf;
using sdkhost_tests::nan;

// The process's C locale set, for a scope, to one whose decimal separator
// is a comma (as a host under a German or French locale runs): an installed
// one, or else the one the build compiled for the tests.
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        // Querying with nullptr changes nothing, and later setlocale calls may overwrite the
        // string it returns, so the name is copied into previous at once.
        const auto* current = std::setlocale (LC_ALL, nullptr);
        // A null answer falls back to "C", so the destructor and the failure path always have a
        // name to restore.
        previous = current != nullptr ? current : "C";
        const char* const installed[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "es_ES.UTF-8",
                                          "it_IT.UTF-8", "nl_NL.UTF-8", "pt_BR.UTF-8", "ru_RU.UTF-8", "de_DE",
                                          "fr_FR", "de-DE", "fr-FR", "German_Germany.1252" };
        // The first name the system accepts whose decimal point is a comma wins. A name that loads
        // but keeps a point is left set only until the next name or the restore at the end
        // replaces it.
        for (const auto* name : installed)
            if (use (name))
                return;
#ifdef KORVALDA_COMMA_LOCALE_PATH
        // LOCPATH is read when a locale is loaded; once it is, it may go.
        ::setenv ("LOCPATH", KORVALDA_COMMA_LOCALE_PATH, 1);
        // With LOCPATH pointing at the build's directory, the loader also looks there for
        // de_DE.UTF-8.
        const auto found = use ("de_DE.UTF-8");
        ::unsetenv ("LOCPATH");
        // The locale stays in force after LOCPATH is gone.
        if (found)
            return;
#endif
        // Nothing had a comma: the process gets its earlier locale back and chosen stays empty, so
        // active() answers false.
        std::setlocale (LC_ALL, previous.c_str());
    }

    // Runs at the end of the test's scope, also after a failure or a skip, so later tests see the
    // earlier locale.
    ~CommaDecimalLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    // chosen is written only by a successful use(), so an empty name means no comma locale is in
    // force.
    bool active() const { return ! chosen.empty(); }
    const std::string& name() const { return chosen; }

private:
    // A name counts only when setlocale accepts it and localeconv then reports exactly "," as the
    // decimal point. On failure, chosen keeps its old value.
    bool use (const char* name)
    {
        // localeconv reflects the locale that LC_ALL was just set to, so the check reads the
        // separator of this name.
        if (std::setlocale (LC_ALL, name) == nullptr || std::string (std::localeconv()->decimal_point) != ",")
            return false;
        chosen = name;
        return true;
    }

    // previous holds the name to put back; chosen stays empty until a comma locale is in force.
    std::string previous, chosen;
};

// A parameterised fixture: GetParam() supplies the edition under test, including how many output
// buses it has.
class HostRuleBreaks : public SdkHostTest
{
protected:
    // A few blocks with a note, as a host goes on after its calls: whatever
    // the answer, nothing outside the host's buffers is written, every sample
    // is finite, and a refused call leaves the buffers as they were or silent.
    static void expectProcessingHarmless (Plugin& plugin, int32 blocks = 4)
    {
        // Each block gets a fresh EventList with note 36, so every block starts a note and 512
        // samples are rendered each time.
        for (int32 i = 0; i < blocks; ++i)
        {
            EventList note;
            note.noteOn (36);
            const auto block = plugin.process (512, &note);
            // The guard check covers memory around each host buffer, which the plug-in may not
            // touch whatever it answers.
            EXPECT_TRUE (block.guardsIntact()) << "the plug-in wrote outside the host's buffers";
            EXPECT_TRUE (block.allFinite());
            // The content check applies only to a refused block; an accepted one may carry sound.
            if (block.result != kResultOk)
                EXPECT_TRUE (block.untouchedOrSilent()) << "an error result with sound in the buffers";
        }
    }

    // After a set-up and an activation in the rules' order, with the host's
    // buffers as the plug-in reports its buses, a note sounds.
    static void expectSoundAfterActivation (Plugin& plugin)
    {
        // The set-up at 48 kHz and 512 samples per block must be accepted before the host's
        // buffers are shaped by the plug-in's own arrangements.
        EXPECT_EQ (plugin.setup (48000.0, 512), kResultOk);
        plugin.adoptPluginArrangements();
        // As the message below shows, a negative peak marks an error result, a non-finite sample
        // or a guard write. The first check catches those and the second catches silence.
        const auto peak = plugin.peakOfNote();
        EXPECT_GE (peak, 0.0f) << "an error result, a non-finite sample or a write outside the buffers";
        EXPECT_GT (peak, audible) << "the note is silent after the next activation";
    }

    // Shared by the test under the process's locale and the test under a comma locale; it is
    // defined further down, after its explanation.
    static void expectCommaTextsRead (Plugin& plugin);

    // The host's arrangements: the main bus as given, every other bus stereo.
    std::vector<Vst::SpeakerArrangement> withMain (Vst::SpeakerArrangement main) const
    {
        // With three output buses and kMono as the main bus, the result is {kMono, kStereo,
        // kStereo}. Index 0 needs the vector to hold at least one entry.
        std::vector<Vst::SpeakerArrangement> arrangements ((size_t) GetParam().outputBuses, SpeakerArr::kStereo);
        arrangements[0] = main;
        return arrangements;
    }
};

// ---- bus layouts changed after the set-up -----------------------------------------------------

struct LayoutCase
{
    // Shown by SCOPED_TRACE, so a failure names its case.
    const char* name;
    // Receives the plug-in and a function that turns a main-bus arrangement into the full list for
    // every output bus.
    std::function<void (Plugin&, const std::function<std::vector<Vst::SpeakerArrangement> (Vst::SpeakerArrangement)>&)> calls;
};

// Each case gets a fresh plug-in and runs its out-of-order calls; then processing must stay
// harmless and a proper set-up must bring the sound back.
TEST_P (HostRuleBreaks, ALayoutChangedAfterTheSetUpNeverTakesTheHostDown)
{
    using Arrangements = std::function<std::vector<Vst::SpeakerArrangement> (Vst::SpeakerArrangement)>;
    // Each case but the last deactivates first. The last one, without that call, shows the
    // arrangement being refused while the plug-in that make() returns is active.
    const LayoutCase cases[] {
        { "mono, set up, stereo",
          [&] (Plugin& p, const Arrangements& with) {
              p.deactivate();
              EXPECT_EQ (p.arrangeOutputs (with (SpeakerArr::kMono)), kResultOk);
              EXPECT_EQ (p.setupOnly (48000.0, 512), kResultOk);
              // The arrangement changes after the set-up, with no new set-up, so the next blocks
              // run against a set-up made for mono.
              EXPECT_EQ (p.arrangeOutputs (with (SpeakerArr::kStereo)), kResultOk);
          } },
        { "stereo, set up, mono",
          [&] (Plugin& p, const Arrangements& with) {
              p.deactivate();
              EXPECT_EQ (p.setupOnly (48000.0, 512), kResultOk);
              // The set-up was made for stereo and the main bus then drops to mono.
              EXPECT_EQ (p.arrangeOutputs (with (SpeakerArr::kMono)), kResultOk);
          } },
        { "mono, set up, 5.1 (refused)",
          [&] (Plugin& p, const Arrangements& with) {
              p.deactivate();
              EXPECT_EQ (p.arrangeOutputs (with (SpeakerArr::kMono)), kResultOk);
              EXPECT_EQ (p.setupOnly (48000.0, 512), kResultOk);
              // The main bus takes mono and stereo but not 5.1, and the refusal must leave the
              // earlier mono layout in place.
              EXPECT_EQ (p.arrangeOutputs (with (SpeakerArr::k51)), kResultFalse);
          } },
        { "mono, set up, activated, deactivated, stereo",
          [&] (Plugin& p, const Arrangements& with) {
              p.deactivate();
              EXPECT_EQ (p.arrangeOutputs (with (SpeakerArr::kMono)), kResultOk);
              EXPECT_EQ (p.setupOnly (48000.0, 512), kResultOk);
              // An activation and a deactivation lie between the set-up and the change; both must
              // be accepted.
              EXPECT_EQ (p.activate (true), kResultOk);
              EXPECT_EQ (p.activate (false), kResultOk);
              EXPECT_EQ (p.arrangeOutputs (with (SpeakerArr::kStereo)), kResultOk);
          } },
        { "mono, set up, activated, processing, stopped, deactivated, 5.1 (refused)",
          [&] (Plugin& p, const Arrangements& with) {
              p.deactivate();
              EXPECT_EQ (p.arrangeOutputs (with (SpeakerArr::kMono)), kResultOk);
              EXPECT_EQ (p.setupOnly (48000.0, 512), kResultOk);
              EXPECT_EQ (p.activate (true), kResultOk);
              // Processing is switched on and the plug-in is then deactivated directly, and that
              // deactivation must still answer kResultOk.
              p.setProcessing (true);
              EXPECT_EQ (p.deactivate(), kResultOk);
              EXPECT_EQ (p.arrangeOutputs (with (SpeakerArr::k51)), kResultFalse);
          } },
        { "every speaker (bit 63 included) on the main bus",
          [&] (Plugin& p, const Arrangements& with) {
              p.deactivate();
              // All 64 bits are set, so every speaker position is present at once; the plug-in
              // must refuse it.
              EXPECT_EQ (p.arrangeOutputs (with (~Vst::SpeakerArrangement { 0 })), kResultFalse);
          } },
        { "the top speaker alone on the main bus",
          [&] (Plugin& p, const Arrangements& with) {
              p.deactivate();
              // Only the highest bit is set: a single speaker, but one far outside any layout the
              // plug-in offers.
              EXPECT_EQ (p.arrangeOutputs (with (Vst::SpeakerArrangement { 1 } << 63)), kResultFalse);
          } },
        { "while active (refused), stereo to mono",
          [&] (Plugin& p, const Arrangements& with) { EXPECT_EQ (p.arrangeOutputs (with (SpeakerArr::kMono)), kResultFalse); } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        auto plugin = make();
        ASSERT_NE (plugin, nullptr);
        // The lambda captures this so that withMain can read GetParam() for the current edition.
        row.calls (*plugin, [this] (Vst::SpeakerArrangement main) { return withMain (main); });
        expectProcessingHarmless (*plugin);
        // This proves that the plug-in recovers after the odd calls, not only that it survived
        // them.
        expectSoundAfterActivation (*plugin);
    }
}

// Calls setBusArrangements directly, so counts and pointers reach the plug-in as given, without
// the test host's own shaping.
TEST_P (HostRuleBreaks, BusArrangementCallsWithCountsOrArraysThatDoNotFitAreRefused)
{
    auto plugin = make();
    ASSERT_NE (plugin, nullptr);
    // The plug-in is inactive, so any refusal comes from the arguments and not from the active
    // state.
    plugin->deactivate();
    auto* processor = plugin->processor;
    // With 64 readable entries, every count up to 64 points at valid memory, so a refusal has to
    // come from checking the count.
    std::vector<Vst::SpeakerArrangement> many (64, SpeakerArr::kStereo);
    Vst::SpeakerArrangement one = SpeakerArr::kStereo;
    const auto outputs = GetParam().outputBuses;

    // One more output than the plug-in has.
    EXPECT_EQ (processor->setBusArrangements (nullptr, 0, many.data(), outputs + 1), kResultFalse);
    EXPECT_EQ (processor->setBusArrangements (nullptr, 0, many.data(), 64), kResultFalse);
    // A null array paired with a count of one.
    EXPECT_EQ (processor->setBusArrangements (nullptr, 0, nullptr, 1), kResultFalse);
    // A negative count, here -1 and below it the most negative int32.
    EXPECT_EQ (processor->setBusArrangements (nullptr, 0, &one, -1), kResultFalse);
    EXPECT_EQ (processor->setBusArrangements (nullptr, 0, &one, std::numeric_limits<int32>::min()), kResultFalse);
    // A non-empty input list for a plug-in with no audio input bus.
    EXPECT_EQ (processor->setBusArrangements (&one, 1, &one, 1), kResultFalse) << "the plug-in has no input bus";
    // A negative input count with a null input array.
    EXPECT_EQ (processor->setBusArrangements (nullptr, -1, &one, 1), kResultFalse);
    // After all the refusals, a proper set-up still yields sound, so the refused calls left a
    // layout that works.
    expectSoundAfterActivation (*plugin);
}

// ---- indices and IDs outside the tables -------------------------------------------------------

enum class Answer
{
    refused,   // anything but kResultOk
    invalid,   // kInvalidArgument
    anyAnswer, // the call has nothing to refuse (its answer holds for any index)
};

// One call that takes an index, how long its table is, and what answer an index outside the table
// is owed.
struct IndexCall
{
    std::string name;
    Answer answer;
    // The table's length (valid indices are 0..count-1).
    std::function<int32 (Plugin&)> count;
    // Receives the plug-in and the index under test, and returns the plug-in's own result.
    std::function<tresult (Plugin&, int32)> call;
};

// The unit information of the controller or of the component.
template <typename Object>
tresult withUnitInfo (Object* object, const std::function<tresult (Vst::IUnitInfo&)>& call)
{
    // The pointer comes back with a reference that this function releases once the call is done.
    auto* units = queryInterfaceOf<Vst::IUnitInfo> (object);
    // Without IUnitInfo every unit call answers kResultFalse, which counts as a refusal, and the
    // table counts stay zero.
    if (units == nullptr)
        return kResultFalse;
    // The result is kept so the release comes before the return.
    const auto result = call (*units);
    units->release();
    return result;
}

// The first program list, or one with no ID and no programs where there is none.
Vst::ProgramListInfo firstProgramList (Vst::IUnitInfo& units)
{
    Vst::ProgramListInfo info {};
    // The info call is checked as well, so a list the plug-in counts but will not describe also
    // falls back.
    if (units.getProgramListCount() > 0 && units.getProgramListInfo (0, info) == kResultOk)
        return info;
    info = {};
    // The fallback also has programCount 0, so for such a plug-in every probed program index lies
    // outside.
    info.id = Vst::kNoProgramListId;
    return info;
}

// Builds the IUnitInfo rows for one owner; objectOf picks the controller or the component, so the
// same rows run against both.
std::vector<IndexCall> unitInfoCalls (const char* owner, const std::function<Steinberg::FUnknown*(Plugin&)>& objectOf)
{
    // The owner "controller IUnitInfo" and the call "getUnitInfo" give the name "controller
    // IUnitInfo getUnitInfo".
    const auto name = [owner] (const char* call) { return std::string (owner) + " " + call; };
    const auto units = [objectOf] (Plugin& p, const std::function<tresult (Vst::IUnitInfo&)>& call) {
        return withUnitInfo (objectOf (p), call);
    };
    // A table's length, as the unit information tells it.
    const auto countOf = [units] (int32 (*read) (Vst::IUnitInfo&)) {
        // The count stays 0 when the object has no IUnitInfo, because the inner lambda never runs.
        return [units, read] (Plugin& p) {
            int32 count = 0;
            // This lambda answers kResultOk only to fit withUnitInfo's signature; the count is its
            // real output.
            units (p, [&] (Vst::IUnitInfo& u) {
                count = read (u);
                return kResultOk;
            });
            return count;
        };
    };
    const auto unitCount = countOf ([] (Vst::IUnitInfo& u) { return u.getUnitCount(); });
    const auto listCount = countOf ([] (Vst::IUnitInfo& u) { return u.getProgramListCount(); });
    // This counts the programs of the same first list that the program rows below index, so count
    // and call agree.
    const auto programs = countOf ([] (Vst::IUnitInfo& u) { return firstProgramList (u).programCount; });
    return {
        { name ("getUnitInfo"), Answer::refused, unitCount,
          [units] (Plugin& p, int32 i) {
              return units (p, [i] (Vst::IUnitInfo& u) {
                  Vst::UnitInfo info {};
                  return u.getUnitInfo (i, info);
              });
          } },
        { name ("getProgramListInfo"), Answer::refused, listCount,
          [units] (Plugin& p, int32 i) {
              return units (p, [i] (Vst::IUnitInfo& u) {
                  Vst::ProgramListInfo info {};
                  return u.getProgramListInfo (i, info);
              });
          } },
        { name ("getProgramName"), Answer::refused, programs,
          [units] (Plugin& p, int32 i) {
              return units (p, [i] (Vst::IUnitInfo& u) {
                  Vst::String128 text {};
                  // The program list ID is looked up afresh on each call; only the program index
                  // is out of range.
                  return u.getProgramName (firstProgramList (u).id, i, text);
              });
          } },
        { name ("getProgramInfo"), Answer::refused, programs,
          [units] (Plugin& p, int32 i) {
              return units (p, [i] (Vst::IUnitInfo& u) {
                  Vst::String128 text {};
                  // The attribute is fixed; only the program index varies.
                  return u.getProgramInfo (firstProgramList (u).id, i, "Name", text);
              });
          } },
        { name ("hasProgramPitchNames"), Answer::refused, programs,
          [units] (Plugin& p, int32 i) {
              return units (p, [i] (Vst::IUnitInfo& u) { return u.hasProgramPitchNames (firstProgramList (u).id, i); });
          } },
        { name ("getProgramPitchName"), Answer::refused, programs,
          [units] (Plugin& p, int32 i) {
              return units (p, [i] (Vst::IUnitInfo& u) {
                  Vst::String128 text {};
                  // Pitch 36 is fixed; the index under test is the program, not the pitch.
                  return u.getProgramPitchName (firstProgramList (u).id, i, 36, text);
              });
          } },
        { name ("setUnitProgramData"), Answer::refused, programs,
          [units] (Plugin& p, int32 i) {
              return units (p, [i] (Vst::IUnitInfo& u) {
                  // An empty stream: an out-of-range program must be refused without its data
                  // mattering.
                  MemoryStream empty;
                  return u.setUnitProgramData (firstProgramList (u).id, i, &empty);
              });
          } },
        { name ("getUnitByBus"), Answer::anyAnswer, [] (Plugin& p) { return p.numOutputBuses(); },
          [units] (Plugin& p, int32 i) {
              // The answer is not checked for this row; the call has only to come back. The count
              // is the plug-in's number of output buses.
              return units (p, [i] (Vst::IUnitInfo& u) {
                  Vst::UnitID unit = 0;
                  // The channel is fixed at 0; the index under test is the bus.
                  return u.getUnitByBus (Vst::kAudio, Vst::kOutput, i, 0, unit);
              });
          } },
    };
}

// Collects every row: parameter info, bus info and activation, bus arrangements, MIDI controller
// assignments and factory class info, then the unit rows for the controller and for the component.
std::vector<IndexCall> indexCalls()
{
    std::vector<IndexCall> calls {
        { "IEditController::getParameterInfo", Answer::invalid, [] (Plugin& p) { return p.controller->getParameterCount(); },
          [] (Plugin& p, int32 i) {
              Vst::ParameterInfo info {};
              // This call alone is owed kInvalidArgument itself rather than any refusal.
              return p.controller->getParameterInfo (i, info);
          } },
        { "IComponent::getBusInfo, audio outputs", Answer::refused,
          [] (Plugin& p) { return p.component->getBusCount (Vst::kAudio, Vst::kOutput); },
          [] (Plugin& p, int32 i) {
              Vst::BusInfo info {};
              return p.component->getBusInfo (Vst::kAudio, Vst::kOutput, i, info);
          } },
        { "IComponent::getBusInfo, audio inputs", Answer::refused,
          [] (Plugin& p) { return p.component->getBusCount (Vst::kAudio, Vst::kInput); },
          [] (Plugin& p, int32 i) {
              Vst::BusInfo info {};
              return p.component->getBusInfo (Vst::kAudio, Vst::kInput, i, info);
          } },
        { "IComponent::getBusInfo, event inputs", Answer::refused,
          [] (Plugin& p) { return p.component->getBusCount (Vst::kEvent, Vst::kInput); },
          [] (Plugin& p, int32 i) {
              Vst::BusInfo info {};
              return p.component->getBusInfo (Vst::kEvent, Vst::kInput, i, info);
          } },
        { "IComponent::getBusInfo, event outputs", Answer::refused,
          [] (Plugin& p) { return p.component->getBusCount (Vst::kEvent, Vst::kOutput); },
          [] (Plugin& p, int32 i) {
              Vst::BusInfo info {};
              return p.component->getBusInfo (Vst::kEvent, Vst::kOutput, i, info);
          } },
        { "IComponent::activateBus, audio outputs", Answer::refused,
          [] (Plugin& p) { return p.component->getBusCount (Vst::kAudio, Vst::kOutput); },
          [] (Plugin& p, int32 i) {
              p.deactivate();
              // A bus is switched only while the plug-in is inactive. The plug-in is then
              // activated again so later rows find it active as before, and that activation's
              // answer is not checked.
              const auto result = p.component->activateBus (Vst::kAudio, Vst::kOutput, i, true);
              p.activate (true);
              return result;
          } },
        { "IComponent::activateBus, event inputs", Answer::refused,
          [] (Plugin& p) { return p.component->getBusCount (Vst::kEvent, Vst::kInput); },
          [] (Plugin& p, int32 i) {
              p.deactivate();
              const auto result = p.component->activateBus (Vst::kEvent, Vst::kInput, i, true);
              p.activate (true);
              return result;
          } },
        { "IAudioProcessor::getBusArrangement, outputs", Answer::refused,
          [] (Plugin& p) { return p.component->getBusCount (Vst::kAudio, Vst::kOutput); },
          [] (Plugin& p, int32 i) {
              Vst::SpeakerArrangement arrangement = 0;
              return p.processor->getBusArrangement (Vst::kOutput, i, arrangement);
          } },
        { "IAudioProcessor::getBusArrangement, inputs", Answer::refused,
          [] (Plugin& p) { return p.component->getBusCount (Vst::kAudio, Vst::kInput); },
          [] (Plugin& p, int32 i) {
              Vst::SpeakerArrangement arrangement = 0;
              return p.processor->getBusArrangement (Vst::kInput, i, arrangement);
          } },
        { "IMidiMapping::getMidiControllerAssignment, bus", Answer::refused, [] (Plugin&) { return 1; },
          [] (Plugin& p, int32 i) {
              auto* mapping = queryInterfaceOf<Vst::IMidiMapping> (p.controller);
              // A controller without IMidiMapping answers kResultFalse, which counts as a refusal.
              if (mapping == nullptr)
                  return (tresult) kResultFalse;
              Vst::ParamID id = 0;
              // Only the bus index varies; channel 0 and the volume controller stay fixed.
              const auto result = mapping->getMidiControllerAssignment (i, 0, Vst::kCtrlVolume, id);
              mapping->release();
              return result;
          } },
        { "IMidiMapping::getMidiControllerAssignment, channel and controller", Answer::refused, [] (Plugin&) { return 16; },
          [] (Plugin& p, int32 i) {
              auto* mapping = queryInterfaceOf<Vst::IMidiMapping> (p.controller);
              if (mapping == nullptr)
                  return (tresult) kResultFalse;
              Vst::ParamID id = 0;
              // The index serves as both the channel and the controller number, narrowed to their
              // 16-bit types; with a count of 16, index 16 is one past the last channel.
              const auto result = mapping->getMidiControllerAssignment (0, (Steinberg::int16) i, (Vst::CtrlNumber) i, id);
              mapping->release();
              return result;
          } },
        { "IPluginFactory::getClassInfo", Answer::refused,
          [] (Plugin& p) { return p.moduleFactory()->countClasses(); },
          [] (Plugin& p, int32 i) {
              Steinberg::PClassInfo info {};
              return p.moduleFactory()->getClassInfo (i, &info);
          } },
        { "IPluginFactory2::getClassInfo2", Answer::refused,
          [] (Plugin& p) { return p.moduleFactory()->countClasses(); },
          [] (Plugin& p, int32 i) {
              // The extended factory interface is queried from the module's factory and released
              // after its one call.
              auto* factory = queryInterfaceOf<Steinberg::IPluginFactory2> (p.moduleFactory());
              if (factory == nullptr)
                  return (tresult) kResultFalse;
              Steinberg::PClassInfo2 info {};
              const auto result = factory->getClassInfo2 (i, &info);
              factory->release();
              return result;
          } },
        { "IPluginFactory3::getClassInfoUnicode", Answer::refused,
          [] (Plugin& p) { return p.moduleFactory()->countClasses(); },
          [] (Plugin& p, int32 i) {
              auto* factory = queryInterfaceOf<Steinberg::IPluginFactory3> (p.moduleFactory());
              if (factory == nullptr)
                  return (tresult) kResultFalse;
              Steinberg::PClassInfoW info {};
              const auto result = factory->getClassInfoUnicode (i, &info);
              factory->release();
              return result;
          } },
    };
    // The unit rows for each owner are appended after the fixed rows.
    for (auto& call : unitInfoCalls ("controller IUnitInfo", [] (Plugin& p) { return p.controller; }))
        calls.push_back (call);
    for (auto& call : unitInfoCalls ("component IUnitInfo", [] (Plugin& p) { return p.component; }))
        calls.push_back (call);
    return calls;
}

// Every row gets six indices around and far beyond its table; then IDs the plug-in does not have
// are sent to every ID call.
TEST_P (HostRuleBreaks, EveryCallThatTakesAnIndexRefusesOneOutsideItsTable)
{
    auto plugin = make();
    ASSERT_NE (plugin, nullptr);
    // Compared at the end, so no probe may change a parameter.
    const auto before = plugin->normalizedValues();

    for (const auto& call : indexCalls())
    {
        // The count is read anew for each row, on the same plug-in the earlier rows ran on.
        const auto count = call.count (*plugin);
        // With a count of 3 the indices are -1, 3, 4, 100000, 2147483647 and -2147483648.
        for (const int32 index : { -1, count, count + 1, 100000, std::numeric_limits<int32>::max(),
                                   std::numeric_limits<int32>::min() })
        {
            SCOPED_TRACE (call.name + " with index " + std::to_string (index) + " (count "
                          + std::to_string (count) + ")");
            const auto result = call.call (*plugin, index);
            // Rows that may answer anything get no check; they only have to return.
            if (call.answer == Answer::invalid)
                EXPECT_EQ (result, kInvalidArgument);
            else if (call.answer == Answer::refused)
                EXPECT_NE (result, kResultOk);
        }
    }

    // Unknown parameter IDs: nothing changes, nothing non-finite comes back.
    const auto ids = plugin->parameterIds();
    // Any candidate the plug-in really uses is skipped below, so only unknown IDs are probed.
    for (const ParamID id : { 0u, 12345u, 0x7fffffffu, 0xfffffffeu, 0xffffffffu })
    {
        if (std::find (ids.begin(), ids.end(), id) != ids.end())
            continue;
        SCOPED_TRACE ("parameter ID " + std::to_string (id));
        Vst::String128 text {};
        // The text "0.5", terminated by a zero, as the host's UTF-16 characters.
        Vst::TChar half[] = { '0', '.', '5', 0 };
        ParamValue value = 0.25;
        EXPECT_NE (plugin->controller->getParamStringByValue (id, 0.5, text), kResultOk);
        EXPECT_NE (plugin->controller->getParamValueByString (id, half, value), kResultOk);
        // These three return numbers rather than results, so finiteness is all that can be
        // checked.
        EXPECT_TRUE (std::isfinite (plugin->controller->getParamNormalized (id)));
        EXPECT_TRUE (std::isfinite (plugin->controller->normalizedParamToPlain (id, 0.5)));
        EXPECT_TRUE (std::isfinite (plugin->controller->plainParamToNormalized (id, 0.5)));
        // The answer is ignored; the call has only to change nothing, which the final comparison
        // checks.
        plugin->controller->setParamNormalized (id, 0.5);
        ParameterChanges changes;
        // The unknown ID also reaches processing as a parameter change; a peak of 0 or more means
        // no error, non-finite sample or guard write.
        changes.set (id, 0.5);
        EXPECT_GE (plugin->peakOfNote (0.05, &changes), 0.0f);
    }
    plugin->syncController();
    expectWorkingAndUnchanged (*plugin, before);
}

// ---- many events in one block -----------------------------------------------------------------

// The first sample of one channel louder than silence, or -1.
int onsetOf (GuardedChannel& channel)
{
    // Scans the channel's samples in order and returns the index of the first one above the
    // audible level.
    for (int i = 0; i < channel.numSamples; ++i)
        if (std::abs (channel.data()[i]) > audible)
            return i;
    // -1 means nothing sounded, which then fails the onset check against 300.
    return -1;
}

// How the host lays out its list: by offset, backwards, or shuffled.
enum class Order
{
    byOffset,
    reversed,
    shuffled,
};

TEST_P (HostRuleBreaks, ManyEventsInOneBlockAllReachThePluginInTimeOrder)
{
    // Notes the plug-in does not play fill the block; one that it plays lies
    // among them at offset 300: it sounds there, however the host orders the
    // events.
    for (const int count : { 1, 1000, 30000 })
        for (const auto order : { Order::byOffset, Order::reversed, Order::shuffled })
        {
            // The trace names the count and the order.
            SCOPED_TRACE (std::to_string (count) + " events, " + (order == Order::byOffset ? "sorted" : order == Order::reversed ? "reversed"
                                                                                                                                 : "shuffled"));
            auto plugin = make();
            ASSERT_NE (plugin, nullptr);
            // This is the index of the played note, midway through the events the plug-in reads. A
            // count of 1 gives 0, so the only event is the note; a count of 1000 gives 499 when
            // the bound exceeds 1000.
            const int played = std::min (count - 1, host_call_limits::maximumEventsPerBlock - 1) / 2;
            EventList events;
            for (int i = 0; i < count; ++i)
            {
                // 509 is 3 less than 512, so the other offsets step down by 3 and wrap: i=1 gives
                // 509, i=2 gives 506, i=3 gives 503.
                const auto offset = (int32) ((i == played) ? 300 : (i * 509) % 512);
                // Even indices are notes 60, which the plug-in does not play; odd ones are
                // note-offs of 36 at every offset, so the note must survive them and still sound
                // from 300.
                if (i == played)
                    events.noteOn (36, 1.0f, offset);
                else if (i % 2 == 0)
                    events.noteOn (60, 1.0f, offset);
                else
                    events.noteOff (36, offset);
            }
            // The events the plug-in reads are the host's first ones in its
            // own order: reordering keeps the played note among them.
            auto& list = events.events;
            // Only the bounded prefix is reordered, so the played note, whose index lies inside
            // it, stays among the events read.
            if (order == Order::reversed)
                std::reverse (list.begin(), list.begin() + std::min (count, host_call_limits::maximumEventsPerBlock));
            else if (order == Order::shuffled)
                std::shuffle (list.begin(), list.begin() + std::min (count, host_call_limits::maximumEventsPerBlock),
                              std::mt19937 (7));

            const auto block = plugin->process (512, &events);
            EXPECT_EQ (block.result, kResultOk);
            EXPECT_TRUE (block.guardsIntact());
            EXPECT_TRUE (block.allFinite());
            // The onset is taken on the first channel of the first output.
            const auto onset = onsetOf (*block.channels[0]);
            // The onset has to fall at sample 300 or up to 39 samples later.
            EXPECT_GE (onset, 300) << "the note sounds before its offset";
            EXPECT_LT (onset, 340) << "the note does not sound at its offset";
        }
}

TEST_P (HostRuleBreaks, EventsBeyondTheBlockBoundAreLeftOut)
{
    // Note-offs (which the plug-in ignores) up to the bound, then a note: it
    // sounds when it is among the first maximumEventsPerBlock events, and not
    // when it comes after them.
    const auto limit = host_call_limits::maximumEventsPerBlock;
    // With limit-1 note-offs the note is the last event within the bound; with limit, or with 5000
    // more, it comes after the bound and must be dropped.
    for (const int before : { limit - 1, limit, limit + 5000 })
    {
        SCOPED_TRACE (std::to_string (before) + " note-offs before the note");
        auto plugin = make();
        ASSERT_NE (plugin, nullptr);
        EventList events;
        for (int i = 0; i < before; ++i)
            events.noteOff (36, i % 512);
        // The note is at offset 0 but last in the list, so list position, not offset, decides
        // whether it is read.
        events.noteOn (36, 1.0f, 0);
        auto block = plugin->process (512, &events);
        EXPECT_EQ (block.result, kResultOk);
        EXPECT_TRUE (block.allFinite());
        float peak = block.peak();
        // Four more empty blocks, so the peak covers five blocks in all.
        for (int i = 0; i < 4; ++i)
            peak = std::max (peak, plugin->process (512).peak());
        if (before < limit)
            EXPECT_GT (peak, audible) << "a note among the first events is silent";
        else
            EXPECT_EQ (peak, 0.0f) << "a note after the bound sounds";
    }
}

TEST_P (HostRuleBreaks, OddDataEventsAreIgnored)
{
    auto plugin = make();
    ASSERT_NE (plugin, nullptr);
    const auto before = plugin->normalizedValues();
    // A short SysEx payload, used only as readable bytes.
    static const Steinberg::uint8 sysex[] = { 0x7e, 0x7f, 0x09, 0x01 };
    EventList events;
    // Five data events: null with size 0, null with size 4, real bytes with size 0, real bytes
    // with size 4, and null with the largest 32-bit size.
    for (const auto [bytes, size] : { std::pair<const Steinberg::uint8*, Steinberg::uint32> { nullptr, 0 },
                                      { nullptr, 4 },
                                      { sysex, 0 },
                                      { sysex, 4 },
                                      { nullptr, 0xffffffffu } })
    {
        Vst::Event e {};
        e.type = Vst::Event::kDataEvent;
        // All of them come before the note at offset 20, so the note is read after them.
        e.sampleOffset = 10;
        e.data.type = Vst::DataEvent::kMidiSysEx;
        e.data.bytes = bytes;
        e.data.size = size;
        events.addEvent (e);
    }
    events.noteOn (36, 1.0f, 20);
    const auto block = plugin->process (512, &events);
    EXPECT_EQ (block.result, kResultOk);
    EXPECT_TRUE (block.guardsIntact());
    // The note still sounds after the odd data events.
    EXPECT_GT (block.peak(), audible);
    expectWorkingAndUnchanged (*plugin, before);
}

// ---- value texts ------------------------------------------------------------------------------

using Text = std::array<Vst::TChar, 128>;

TEST_P (HostRuleBreaks, OnlyTextsThatAreValuesOfTheParameterAreRead)
{
    auto plugin = make();
    ASSERT_NE (plugin, nullptr);
    auto* controller = plugin->controller;
    // Spellings of NaN and infinity, exponents that overflow a double, blank texts and words.
    const char* const notValues[] = { "nan", "NaN", " nan", "nanny", "-nan", "inf", "-inf",
                                      "Infinity", "1e999", "-1e999", "", "   ", "hello", "Sine?" };

    for (const auto id : plugin->parameterIds())
    {
        SCOPED_TRACE (plugin->titleOf (id));
        // What the controller shows for a value reads back as a value it
        // shows the same.
        for (const double value : { 0.0, 0.25, 0.5, 0.75, 1.0 })
        {
            Text shown {};
            ASSERT_EQ (controller->getParamStringByValue (id, value, shown.data()), kResultOk);
            // Starting at -1 makes a call that leaves the value untouched fail the range check.
            ParamValue read = -1;
            EXPECT_EQ (controller->getParamValueByString (id, shown.data(), read), kResultOk) << asciiOfHostText (shown.data());
            EXPECT_TRUE (read >= 0.0 && read <= 1.0) << asciiOfHostText (shown.data()) << " reads as " << read;
            Text again {};
            EXPECT_EQ (controller->getParamStringByValue (id, read, again.data()), kResultOk);
            EXPECT_EQ (asciiOfHostText (again.data()), asciiOfHostText (shown.data()));
        }

        for (const auto* text : notValues)
        {
            Text given {};
            copyToHostText (text, given.data());
            // A refused read must not leave a non-finite number behind; 0.25 is only a finite
            // start.
            ParamValue read = 0.25;
            EXPECT_EQ (controller->getParamValueByString (id, given.data(), read), kResultFalse) << "\"" << text << "\"";
            EXPECT_TRUE (std::isfinite (read));
        }

        // Each non-finite input must get no text and must map to finite numbers both ways.
        for (const double value : { nan, -nan, inf, -inf })
        {
            Text shown {};
            EXPECT_EQ (controller->getParamStringByValue (id, value, shown.data()), kResultFalse) << value;
            EXPECT_TRUE (std::isfinite (controller->normalizedParamToPlain (id, value))) << value;
            EXPECT_TRUE (std::isfinite (controller->plainParamToNormalized (id, value))) << value;
        }
        EXPECT_TRUE (std::isfinite (controller->getParamNormalized (id)));
    }
}

// A comma is the decimal separator where a text has no point: every number
// parameter reads "x,y" (and "x,y" with a unit) as it reads "x.y", and a
// choice or a switch refuses it. A text whose number reads two ways ("1,500"
// is fifteen hundred in some countries), or that holds more numbers than
// one, is refused for every parameter and changes nothing. The texts the
// plug-in shows keep the point.
void HostRuleBreaks::expectCommaTextsRead (Plugin& plugin)
{
    auto* controller = plugin.controller;
    // Texts that read one way with a grouping comma and another with a decimal comma, or that hold
    // several numbers.
    const char* const twoWays[] = { "1,500", "-1,500", "12,500 ms", "1,234.5", "1.234,5", "1,5,7", "1 000", "0,5 0" };
    // Copies the text into a host buffer of 128 characters and asks the controller to read it.
    const auto read = [controller] (ParamID id, const std::string& text, ParamValue& value) {
        Text given {};
        copyToHostText (text, given.data());
        return controller->getParamValueByString (id, given.data(), value);
    };

    // The snapshot taken here is compared at the end, so none of the reads below may change a
    // value.
    plugin.syncController();
    const auto before = plugin.normalizedValues();
    for (const auto id : plugin.parameterIds())
    {
        SCOPED_TRACE (plugin.titleOf (id));
        // Each value's shown text decides the verdict again. The first text with anything but
        // digits, signs and a point marks the parameter as no number and stops the loop.
        bool isNumber = true;
        for (const double value : { 0.0, 0.3, 0.5, 0.7, 1.0 })
        {
            Text shown {};
            ASSERT_EQ (controller->getParamStringByValue (id, value, shown.data()), kResultOk);
            const auto shownText = asciiOfHostText (shown.data());
            // Texts the plug-in shows never use a comma, under any locale.
            EXPECT_EQ (shownText.find (','), std::string::npos) << shownText;
            // "-12.5" counts as a number; "Sine" does not.
            isNumber = shownText.find_first_not_of ("+-0123456789.") == std::string::npos;
            if (! isNumber)
                break;

            // Three decimals after a comma could group thousands: one more
            // zero leaves the number as it is and reads one way only.
            auto point = shownText;
            const auto at = point.find ('.');
            // "0.500" gives 5 - 1 - 1 = 3 decimals and becomes "0.5000", whose comma form "0,5000"
            // cannot be read as a thousands group. "1.25" stays as it is.
            if (at != std::string::npos && point.size() - at - 1 == 3)
                point += '0';
            auto comma = point;
            std::replace (comma.begin(), comma.end(), '.', ',');

            // The point's text reads as the value shown.
            ParamValue expected = -1;
            // The point form must read, and the value it gives is the reference for the comma
            // forms.
            ASSERT_EQ (read (id, point, expected), kResultOk) << point;
            Text again {};
            EXPECT_EQ (controller->getParamStringByValue (id, expected, again.data()), kResultOk);
            // Showing that value again must give the very text first shown.
            EXPECT_EQ (asciiOfHostText (again.data()), shownText);
            for (const auto& text : { comma, comma + " dB" })
            {
                ParamValue actual = -1;
                EXPECT_EQ (read (id, text, actual), kResultOk) << "\"" << text << "\"";
                // Exact equality: the comma form, with or without a unit, must give the same
                // double as the point form.
                EXPECT_EQ (actual, expected) << "\"" << text << "\" reads otherwise than \"" << point << "\"";
            }
        }

        // Every parameter gets the ambiguous texts; a parameter that is no number also gets plain
        // comma decimals, which it must refuse.
        std::vector<std::string> refused (std::begin (twoWays), std::end (twoWays));
        if (! isNumber)
            refused.insert (refused.end(), { "0,5", "1,0", ",5" });
        for (const auto& text : refused)
        {
            ParamValue value = 0.25;
            EXPECT_EQ (read (id, text, value), kResultFalse) << "\"" << text << "\"";
            // A refused read leaves the caller's value as it was, not merely finite.
            EXPECT_EQ (value, 0.25) << "\"" << text << "\"";
        }
    }
    // An empty text of differences means no parameter moved during all the reads.
    EXPECT_EQ (differences (plugin, plugin.normalizedValues(), before), "");
}

// Runs the comma checks under whatever locale the test process already has.
TEST_P (HostRuleBreaks, ACommaIsTheDecimalSeparatorWhereATextHasNoPoint)
{
    auto plugin = make();
    ASSERT_NE (plugin, nullptr);
    expectCommaTextsRead (*plugin);
}

// Hosts run under locales whose numbers have a decimal comma: the plug-in
// reads and writes parameter texts as it does under the C locale.
TEST_P (HostRuleBreaks, ParameterTextsAreTheSameUnderACommaDecimalLocale)
{
    // Set for this test's scope and put back by the destructor, even when the test fails or is
    // skipped.
    const CommaDecimalLocale locale;
    // With no comma locale, the test fails on non-Windows systems when the test command's variable
    // equals "1", and is skipped otherwise.
    if (! locale.active())
    {
#ifndef _WIN32
        // The test command installs the locales package, from which the build
        // compiles one.
        if (const auto* command = std::getenv ("KORVALDA_TEST_COMMAND"); command != nullptr && std::string (command) == "1")
            FAIL() << "no locale with a decimal comma: neither installed nor compiled by the build";
#endif
        GTEST_SKIP() << "no locale with a decimal comma is installed (locale -a) or compiled by the build";
    }
    SCOPED_TRACE ("locale " + locale.name());

    auto plugin = make();
    ASSERT_NE (plugin, nullptr);
    // The same checks as under the process's own locale; the results must not depend on the
    // locale.
    expectCommaTextsRead (*plugin);
}

// ---- state saved on one thread while another restores -----------------------------------------

// A state's text without the values of the modulators' rates, depths,
// shapes, divisions, destinations and envelope times.
std::string withoutModulatorValues (const std::string& text)
{
    // A parameter is removed when its ID contains any of these words anywhere.
    static const char* const words[] { "lfo_rate", "lfo_depth", "lfo_shape", "lfo_division", "lfo_destination",
                                       "env_attack", "env_decay", "env_depth", "env_destination" };
    std::string result;
    size_t from = 0;
    // Visits each "<PARAM id=\"" marker in turn; the marker is 11 characters long, so the ID
    // starts 11 characters after it.
    for (auto at = text.find ("<PARAM id=\""); at != std::string::npos; at = text.find ("<PARAM id=\"", at + 1))
    {
        const auto idEnd = text.find ('"', at + 11);
        const auto end = text.find ("/>", at);
        // A marker with no closing quote or no "/>" ends the scan, and the rest of the text is
        // kept as it is.
        if (idEnd == std::string::npos || end == std::string::npos)
            break;
        const auto id = text.substr (at + 11, idEnd - at - 11);
        if (std::any_of (std::begin (words), std::end (words), [&] (const char* word) { return id.find (word) != std::string::npos; }))
        {
            // Copies everything since the last removal up to this element, then skips past its
            // "/>". `<S><PARAM id="lfo_rate" v="1"/><PARAM id="gain" v="2"/>` becomes `<S><PARAM
            // id="gain" v="2"/>`.
            result += text.substr (from, at - from);
            from = end + 2;
        }
    }
    // The tail after the last removed element is kept.
    return result + text.substr (from);
}

TEST_P (HostRuleBreaks, AStateSavedWhileAnotherThreadRestoresIsWholeBeforeOrAfter)
{
    auto plugin = make();
    ASSERT_NE (plugin, nullptr);

    // Two states: one with values of its own for every parameter, and one
    // without the modulators' values (a state from before the modulators),
    // whose restore gives them their fixed defaults after the tree is
    // replaced. The states a capture may see: each as the plug-in saves it
    // again after restoring it.
    giveEveryParameterItsOwnValue (*plugin, 0.37, 0.29);
    // The full state, saved after every parameter was given a value of its own.
    const auto full = plugin->saveState();
    const auto withoutModulators = stateBlockOf (withoutModulatorValues (textOfStateBlock (full)));
    // A different size proves that at least one modulator element was removed.
    ASSERT_NE (withoutModulators.size(), full.size());
    // The captures are compared with what the plug-in saves after a restore, not with the blocks
    // themselves, since its own save may differ from a hand-made block.
    const auto savedAfterRestoring = [&] (const std::vector<char>& block) {
        EXPECT_EQ (plugin->loadState (block), kResultOk);
        return plugin->saveState();
    };
    const std::vector<char> blocks[] { full, withoutModulators };
    const std::string states[] { textOfStateBlock (savedAfterRestoring (blocks[0])),
                                 textOfStateBlock (savedAfterRestoring (blocks[1])) };
    // The two states must differ; otherwise a capture could not tell them apart.
    ASSERT_NE (states[0], states[1]);

    // The restorer alternates the two; meanwhile a host thread saves, and
    // the audio thread plays (it takes no lock).
    constexpr int restores = 200;
    // Cleared by the restorer, this flag stops both the audio loop and the capture loop.
    std::atomic<bool> restoring { true };
    std::thread restorer ([&] {
        for (int i = 0; i < restores; ++i)
        {
            // Even i restore the full state and odd i the one without modulators; with 200
            // restores the last is the state without modulators.
            MemoryStream stream (blocks[i % 2]);
            // The answer is not checked; only the captures and the audio are judged.
            plugin->component->setState (&stream);
        }
        // Set only after the last restore, so the other loops run across all 200.
        restoring = false;
    });
    std::atomic<int> blocksProcessed { 0 };
    std::thread audio ([&] {
        while (restoring.load())
        {
            // Small blocks of 128 samples, so many of them fall within the restores; only accepted
            // and finite blocks count.
            const auto block = plugin->process (128);
            if (block.result == kResultOk && block.allFinite())
                ++blocksProcessed;
        }
    });

    int captures = 0;
    int torn = 0;
    std::string firstTorn;
    // The do-while makes at least one capture even if the restorer has already finished.
    do
    {
        MemoryStream stream;
        plugin->component->getState (&stream);
        const auto text = textOfStateBlock (stream.bytes);
        // torn counts only when the text matches neither state, and the first such text is kept
        // for the message.
        if (text != states[0] && text != states[1] && ++torn == 1)
            firstTorn = text;
        ++captures;
    } while (restoring.load());
    // Both threads are joined before the counters and the captured text are read.
    restorer.join();
    audio.join();

    const auto differsAt = [&] (const std::string& state) {
        // The length of the prefix the torn text shares with the given state.
        return std::mismatch (firstTorn.begin(), firstTorn.end(), state.begin(), state.end()).first - firstTorn.begin();
    };
    // The longer shared prefix marks where the torn text leaves both states; with no torn capture
    // the text is empty and this is 0.
    const auto at = std::max (differsAt (states[0]), differsAt (states[1]));
    EXPECT_EQ (torn, 0) << torn << " of " << captures << " captures during " << restores
                        << " restores were neither state; the first differs from both at " << firstTorn.substr ((size_t) at, 80);
    // Shows that processing ran during the restores, so the test covered the audio thread too.
    EXPECT_GT (blocksProcessed.load(), 0) << "the audio thread played no block while the state was restored";
}

// One instance of each test per edition, named by editionName.
INSTANTIATE_TEST_SUITE_P (Editions, HostRuleBreaks, testing::ValuesIn (editions), editionName);
} // namespace
