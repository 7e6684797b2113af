// libFuzzer target: sequences of host calls (HostCallScript.h) made on the
// built bundles of both editions, loaded in-process through the project's own
// VST3 host (tests/sdkhost), so that every call goes through the plug-in
// wrapper as a host's does. The first byte picks the edition.
//
// After every call: the output written is finite and stays inside the host's
// buffers (silent or untouched when the call was refused), every parameter
// holds a value in range, a value that is not a finite number changed nothing, a
// refused set-up leaves the previous one playing, a state of the wrapper's
// trailer alone changes nothing, and the plug-in's own state read back in
// pieces of any size gives the same parameters. Bus layouts changed around
// set-ups and activations, calls with indices outside every table, floods of
// events in any order and texts that are no values leave the next block
// harmless, an index outside the parameter list is refused as an invalid
// argument, and no value the controller hands back is one that is not a
// finite number. Messages of any kind to either half are answered without a
// crash or a read past their data, and the component takes no number a
// message gives as its controller's address, and a track's name of any
// length and form is taken; where there is a display, the editor's view keeps
// the editor's size at the content scale it took, also when the host resizes
// the plug-in's window itself, and takes only scales it can be drawn at; a
// host that closes the view inside the view's resize request goes on, and
// the plug-in makes no X request that fails. At the end the saved state
// holds only finite numbers and restores in a fresh instance.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "HostCallLimits.h"
#include "HostCallScript.h"
#include "SdkHost.h"
#include "ViewSizes.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include "X11HostWindow.h"
#include <X11/Xlib.h>

using namespace sdkhost;
using namespace host_call_script;
namespace Vst = Steinberg::Vst;

namespace
{
// Loaded once and never unloaded: the framework inside each module must not
// shut down while the process exits.
auto* const modules = new std::shared_ptr<Module>[2];

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

void requireInRange (Plugin& plugin, const char* after)
{
    plugin.syncController();
    for (auto value : plugin.normalizedValues())
        if (! (value >= 0.0 && value <= 1.0))
            fail (std::string ("a parameter out of range after ") + after + ": " + std::to_string (value));
}

void requireSameValues (Plugin& plugin, const std::vector<ParamValue>& before, const char* after)
{
    plugin.syncController();
    if (plugin.normalizedValues() != before)
        fail (std::string ("parameters changed by ") + after);
}

void requireGoodBlock (const Block& block, int32 numSamples, const char* what)
{
    if (! block.guardsIntact())
        fail (std::string ("a write outside the host's buffers: ") + what);
    if (! block.allFinite())
        fail (std::string ("a non-finite sample: ") + what);
    if ((block.result != Steinberg::kResultOk || numSamples <= 0) && ! block.untouchedOrSilent())
        fail (std::string ("sound from a refused or empty call: ") + what);
}

ParamID parameterOf (Plugin& plugin, uint8_t selector, const std::vector<ParamID>& ids)
{
    if (selector == outputGain)
        return plugin.findParameter ("Output Gain");
    if (selector == bypass)
        return plugin.findParameterWithFlags (Vst::ParameterInfo::kIsBypass);
    return ids[selector % ids.size()];
}

int32 sampleCountOf (uint8_t kind, int32 maxBlock)
{
    switch (kind % sampleCountKinds)
    {
        case onePastMaximum: return maxBlock + 1;
        case twiceMaximum: return 2 * maxBlock;
        case one: return 1;
        case zero: return 0;
        case minusOne: return -1;
        case smallest: return std::numeric_limits<int32>::min();
        default: return maxBlock;
    }
}

// One call that takes an index (or a bus, channel or controller number).
tresult callWithIndex (Plugin& plugin, IndexCallKind kind, int32 index)
{
    const auto withUnits = [] (Steinberg::FUnknown* object, const auto& call) -> tresult {
        auto* units = queryInterfaceOf<Vst::IUnitInfo> (object);
        if (units == nullptr)
            return Steinberg::kResultFalse;
        const auto result = call (*units);
        units->release();
        return result;
    };
    switch (kind)
    {
        case parameterInfo:
        {
            Vst::ParameterInfo info {};
            return plugin.controller->getParameterInfo (index, info);
        }
        case audioOutputBusInfo:
        {
            Vst::BusInfo info {};
            return plugin.component->getBusInfo (Vst::kAudio, Vst::kOutput, index, info);
        }
        case eventInputBusInfo:
        {
            Vst::BusInfo info {};
            return plugin.component->getBusInfo (Vst::kEvent, Vst::kInput, index, info);
        }
        case activateAudioOutput:
        {
            plugin.deactivate();
            const auto result = plugin.component->activateBus (Vst::kAudio, Vst::kOutput, index, true);
            plugin.activate (true);
            return result;
        }
        case outputArrangement:
        {
            Vst::SpeakerArrangement arrangement = 0;
            return plugin.processor->getBusArrangement (Vst::kOutput, index, arrangement);
        }
        case controllerUnitInfo:
        case componentUnitInfo:
            return withUnits (kind == controllerUnitInfo ? (Steinberg::FUnknown*) plugin.controller : plugin.component,
                              [index] (Vst::IUnitInfo& units) {
                                  Vst::UnitInfo info {};
                                  return units.getUnitInfo (index, info);
                              });
        case programListInfo:
            return withUnits (plugin.controller, [index] (Vst::IUnitInfo& units) {
                Vst::ProgramListInfo info {};
                return units.getProgramListInfo (index, info);
            });
        case programName:
            return withUnits (plugin.controller, [index] (Vst::IUnitInfo& units) {
                Vst::ProgramListInfo list {};
                units.getProgramListInfo (0, list);
                Vst::String128 name {};
                return units.getProgramName (list.id, index, name);
            });
        case classInfo:
        {
            Steinberg::PClassInfo info {};
            return plugin.moduleFactory()->getClassInfo (index, &info);
        }
        case classInfo2:
        case classInfoUnicode:
        {
            auto* factory = queryInterfaceOf<Steinberg::IPluginFactory3> (plugin.moduleFactory());
            if (factory == nullptr)
                return Steinberg::kResultFalse;
            Steinberg::PClassInfo2 info2 {};
            Steinberg::PClassInfoW infoW {};
            const auto result = kind == classInfo2 ? factory->getClassInfo2 (index, &info2)
                                                   : factory->getClassInfoUnicode (index, &infoW);
            factory->release();
            return result;
        }
        case midiControllerAssignment:
        {
            auto* mapping = queryInterfaceOf<Vst::IMidiMapping> (plugin.controller);
            if (mapping == nullptr)
                return Steinberg::kResultFalse;
            Vst::ParamID id = 0;
            const auto result = mapping->getMidiControllerAssignment (index, (Steinberg::int16) index,
                                                                      (Vst::CtrlNumber) index, id);
            mapping->release();
            return result;
        }
        default: return Steinberg::kResultFalse;
    }
}

// A block's events: note-ons among the kinds asked for, in the order asked for.
void fillEvents (EventList& events, int32 count, EventOrder order, uint8_t kinds, int32 blockSize)
{
    static const Steinberg::uint8 sysex[] { 0x7e, 0x7f, 0x09, 0x01 };
    const auto span = std::max<int32> (blockSize, 1);
    for (int32 i = 0; i < count; ++i)
    {
        auto offset = (int32) ((int64_t) i * span / std::max<int32> (count, 1));
        if ((kinds & offsetsOutside) && i % 7 == 3)
            offset = i % 2 == 0 ? -offset - 1 : span + offset;
        const auto pitch = (int16_t) (35 + i % 12);
        // Every fourth event from the first is a note-on; the others are of
        // the kind their place names, where that kind is asked for.
        constexpr uint8_t kindAt[] { 0, noteOffs, polyPressure, dataEvents };
        switch (kinds & kindAt[i % 4])
        {
            case noteOffs: events.noteOff (pitch, offset); break;
            case polyPressure:
            {
                Vst::Event e {};
                e.type = Vst::Event::kPolyPressureEvent;
                e.sampleOffset = offset;
                e.polyPressure.pitch = pitch;
                e.polyPressure.pressure = 0.5f;
                events.addEvent (e);
                break;
            }
            case dataEvents:
            {
                Vst::Event e {};
                e.type = Vst::Event::kDataEvent;
                e.sampleOffset = offset;
                e.data.type = Vst::DataEvent::kMidiSysEx;
                e.data.bytes = i % 2 == 0 ? sysex : nullptr;
                e.data.size = i % 3 == 0 ? 0 : 4;
                events.addEvent (e);
                break;
            }
            default: events.noteOn (pitch, 0.8f, offset); break;
        }
    }
    if (order == reversed)
        std::reverse (events.events.begin(), events.events.end());
    else if (order == shuffled)
        std::shuffle (events.events.begin(), events.events.end(), std::mt19937 (static_cast<uint32_t> (count)));
}

// A text operand as the host's characters (zero-terminated).
std::array<Vst::TChar, 129> textOf (Reader& in)
{
    std::array<Vst::TChar, 129> text {};
    const auto selector = in.byte();
    if (selector == raw)
    {
        const auto length = std::min<size_t> (in.byte(), 128);
        for (size_t i = 0; i < length; ++i)
        {
            const auto low = in.byte();
            text[i] = (Vst::TChar) (low | (in.byte() << 8));
        }
        return text;
    }
    copyToHostText (texts[selector % (sizeof (texts) / sizeof (texts[0]))], text.data(), text.size());
    return text;
}

// A text with a decimal comma that was read names the number it names with
// a point: the same text with a point reads as the same value.
void requireCommaReadAsPoint (Plugin& plugin, ParamID id, const std::array<Vst::TChar, 129>& text, ParamValue read)
{
    const auto end = std::find (text.begin(), text.end(), Vst::TChar (0));
    if (std::count (text.begin(), end, Vst::TChar (',')) == 0 || std::find (text.begin(), end, Vst::TChar ('.')) != end)
        return;
    auto withPoint = text;
    std::replace (withPoint.begin(), withPoint.end(), Vst::TChar (','), Vst::TChar ('.'));
    ParamValue again = -1;
    if (plugin.controller->getParamValueByString (id, withPoint.data(), again) != Steinberg::kResultOk || again != read)
        fail ("a text with a decimal comma read otherwise than with a point: " + std::to_string (read) + ", "
              + std::to_string (again));
}

// The track's name and colour in an attribute list as the host makes it.
AttributeList* trackInfoOf (Reader& in)
{
    const auto length = (size_t) std::clamp<int32_t> (in.pick (nameLengths), 0, 4096);
    const auto form = in.byte();
    auto* list = new AttributeList();
    std::u16string name (length, u'T');
    if ((form & surrogatesAlone) != 0)
        for (size_t i = 1; i < length; i += 7)
            name[i] = i % 2 == 0 ? u'\xD800' : u'\xDC00';
    if ((form & pairCutAtTheEnd) != 0 && length > 0)
        name.back() = u'\xD83E';
    list->strings[Vst::ChannelContext::kChannelNameKey] = name;
    list->ints[Vst::ChannelContext::kChannelColorKey] = (int64_t) in.byte() * 0x01010101;
    list->unterminated = (form & repeatedWithoutZero) != 0;
    return list;
}

// A message of the kind asked for, with its operands (null for noMessage).
Message* messageOf (MessageKind kind, Reader& in)
{
    switch (kind)
    {
        case withoutAttributes: return new Message ("TextMessage", false);
        case withoutId: return new Message (nullptr, true);
        case text:
        case unterminatedText:
        {
            const auto characters = textOf (in);
            auto* m = new Message ("TextMessage", true);
            m->attributes.strings["Text"] =
                std::u16string (characters.begin(), std::find (characters.begin(), characters.end(), Vst::TChar (0)));
            m->attributes.unterminated = kind == unterminatedText;
            return m;
        }
        case address:
        {
            auto* m = new Message ("JuceVST3EditController", true);
            m->attributes.ints["JuceVST3EditController"] = in.pick (addresses);
            return m;
        }
        default: return nullptr;
    }
}

// Failed X requests in the process (where there is a display), with the
// first one's codes: none may come from the plug-in.
std::atomic<int> failedRequests { 0 };
std::atomic<int> firstFailedRequest { 0 }, firstError { 0 };

int countFailedRequest (Display*, XErrorEvent* event)
{
    if (failedRequests++ == 0)
    {
        firstFailedRequest = event->request_code;
        firstError = event->error_code;
    }
    return 0;
}

void requireNoFailedRequest (const char* after)
{
    if (failedRequests > 0)
        fail (std::string ("a failed X request after ") + after + ": request " + std::to_string (firstFailedRequest)
              + ", error " + std::to_string (firstError));
}

// The editor's view, made at the first view call where there is a display,
// and what it should answer: the editor's size at the scale it took last. A
// new view starts at scale 1 and takes the last scale the host gave any view
// of the controller when it is attached.
struct FuzzedView
{
    // The host's window, made when the view is first attached (this host
    // offers no run loop: the plug-in's own message thread drives the
    // editor). It outlives the view in it.
    std::unique_ptr<sdkhost_tests::HostWindow> host;
    std::unique_ptr<EditorView> editor;
    Steinberg::ViewRect unscaled {};
    float scale = 1.0f, lastScaleTaken = 1.0f;
    bool tried = false;
    bool attached = false;

    EditorView* get (Plugin& plugin)
    {
        if (! tried)
        {
            tried = true;
            editor = EditorView::create (*plugin.controller);
            if (editor != nullptr)
                if (const auto size = editor->size())
                    unscaled = *size;
        }
        return editor.get();
    }

    // The view closed; the next view call makes a new one.
    void closed()
    {
        editor.reset();
        tried = attached = false;
        scale = 1.0f;
    }

    void tookScale (float taken) { scale = lastScaleTaken = taken; }

    void requireOwnSize (const Steinberg::ViewRect& rect, const char* what) const
    {
        const auto own = sdkhost_tests::scaledSize (unscaled, scale);
        const auto width = own.getWidth(), height = own.getHeight();
        if ((int64_t) rect.right - rect.left != width || (int64_t) rect.bottom - rect.top != height)
            fail (std::string (what) + ": " + std::to_string ((int64_t) rect.right - rect.left) + " x "
                  + std::to_string ((int64_t) rect.bottom - rect.top) + " where the view is " + std::to_string (width)
                  + " x " + std::to_string (height));
    }
};

void callView (Plugin& plugin, FuzzedView& fuzzed, Reader& in)
{
    const auto kind = (ViewCallKind) (in.byte() % viewCallKinds);
    Steinberg::ViewRect rect { in.pick (viewSides), in.pick (viewSides), in.pick (viewSides), in.pick (viewSides) };
    const auto scale = in.pick (scales);
    auto* editor = fuzzed.get (plugin);
    if (editor == nullptr)
        return;
    switch (kind)
    {
        case onSize:
            if (editor->view->onSize (&rect) == Steinberg::kResultOk)
                fuzzed.requireOwnSize (rect, "onSize took a size");
            break;
        case checkSizeConstraint:
            if (editor->view->checkSizeConstraint (&rect) == Steinberg::kResultOk)
                fuzzed.requireOwnSize (rect, "checkSizeConstraint gave a size");
            break;
        case contentScale:
            if (editor->setContentScale (scale) == Steinberg::kResultOk)
            {
                if (! (scale >= host_call_limits::smallestContentScale && scale <= host_call_limits::largestContentScale))
                    fail ("the view took the content scale " + std::to_string (scale));
                fuzzed.tookScale (scale);
            }
            break;
        case attach:
            if (! fuzzed.attached)
            {
                if (fuzzed.host == nullptr)
                    fuzzed.host = std::make_unique<sdkhost_tests::HostWindow>();
                fuzzed.attached = fuzzed.host->valid() && editor->attach (fuzzed.host->parent()) == Steinberg::kResultOk;
                if (fuzzed.attached)
                    fuzzed.scale = fuzzed.lastScaleTaken;
            }
            break;
        case hostResize:
            if (fuzzed.attached)
            {
                const auto side = [] (int64_t length) { return (int) std::clamp<int64_t> (length, 1, 32767); };
                fuzzed.host->resizePluginWindow (side ((int64_t) rect.right - rect.left), side ((int64_t) rect.bottom - rect.top));
                // Time for the plug-in's thread to meet the new size, and repaint.
                std::this_thread::sleep_for (std::chrono::milliseconds (30));
                requireNoFailedRequest ("the host resized the plug-in's window");
            }
            break;
        case closeDuringResize:
        {
            // The host removes the view (or closes it: taken from its frame
            // and released) when the view asks for the size of a new scale.
            const bool release = (rect.left & 1) != 0;
            editor->frame.duringResize = [editor, release] {
                if (release)
                    editor->close();
                else
                    editor->remove();
            };
            const auto taken = editor->setContentScale (scale) == Steinberg::kResultOk;
            fuzzed.closed();
            if (taken)
                fuzzed.lastScaleTaken = scale;
            requireNoFailedRequest ("the host closed the view inside its resize request");
            return;
        }
        default: break;
    }
    const auto size = editor->size();
    if (! size)
        fail ("getSize refused after a view call");
    fuzzed.requireOwnSize (*size, "the view's size");
}

void run (Plugin& plugin, Reader& in)
{
    const auto ids = plugin.parameterIds();
    FuzzedView view;
    for (int calls = 0; calls < 32 && ! in.done(); ++calls)
    {
        switch (in.byte() % opCount)
        {
            case setup:
            {
                const auto rate = in.pick (rates);
                const auto block = in.pick (blocks);
                plugin.syncController();
                const auto before = plugin.normalizedValues();
                plugin.setup (rate, block);
                requireSameValues (plugin, before, "a set-up");
                // The set-up in force (the new one, or the previous one after a
                // refusal) plays a block of its maximum, capped for time.
                EventList note;
                note.noteOn (36);
                const auto count = std::min<int32> (std::max<int32> (plugin.maxBlock(), 1), 1 << 16);
                requireGoodBlock (plugin.process (count, &note), count, "a block after a set-up");
                break;
            }
            case process:
            {
                const auto count = sampleCountOf (in.byte(), std::min<int32> (plugin.maxBlock(), 1 << 16));
                EventList note;
                if (in.byte() & 1)
                    note.noteOn (36);
                ParameterChanges changes;
                bool onlyNonNumbers = true;
                const int numChanges = in.byte() % 4;
                for (int i = 0; i < numChanges; ++i)
                {
                    const auto selector = in.byte();
                    const auto value = in.pick (values);
                    onlyNonNumbers = onlyNonNumbers && ! std::isfinite (value);
                    if (selector == everyParameter)
                        for (auto id : ids)
                            changes.set (id, value);
                    else
                        changes.set (parameterOf (plugin, selector, ids), value);
                }
                plugin.syncController();
                const auto before = plugin.normalizedValues();
                requireGoodBlock (plugin.process (count, &note, &changes), count, "a process call");
                if (numChanges > 0 && onlyNonNumbers)
                    requireSameValues (plugin, before, "values that are not finite numbers through process");
                requireInRange (plugin, "a process call");
                break;
            }
            case setParameter:
            {
                const auto selector = in.byte();
                const auto value = in.pick (values);
                plugin.syncController();
                const auto before = plugin.normalizedValues();
                if (selector == everyParameter)
                    for (auto id : ids)
                        plugin.controller->setParamNormalized (id, value);
                else
                    plugin.controller->setParamNormalized (parameterOf (plugin, selector, ids), value);
                if (! std::isfinite (value) && plugin.normalizedValues() != before)
                    fail ("a value that is not a finite number changed the controller's parameters");
                if (! std::isfinite (value))
                    requireSameValues (plugin, before, "a value that is not a finite number through the controller");
                requireInRange (plugin, "setParamNormalized");
                break;
            }
            case stateRoundTrip:
            {
                const auto bytesPerRead = in.pick (readSizes);
                const bool sizeable = in.byte() & 1;
                // What the state holds when read whole; then every parameter
                // moved away, and the state read in pieces.
                const auto state = plugin.saveState();
                plugin.loadState (state);
                const auto whole = plugin.normalizedValues();
                const auto bypassId = plugin.findParameterWithFlags (Vst::ParameterInfo::kIsBypass);
                for (size_t i = 0; i < ids.size(); ++i)
                    if (ids[i] != bypassId)
                        plugin.controller->setParamNormalized (ids[i], std::fmod (whole[i] + 0.5, 1.0));
                if (plugin.loadState (state, bytesPerRead, sizeable) != Steinberg::kResultOk)
                    fail ("the plug-in's own state refused in pieces of " + std::to_string (bytesPerRead));
                requireSameValues (plugin, whole, "the own state read in pieces");
                break;
            }
            case trailerAlone:
            {
                plugin.syncController();
                const auto before = plugin.normalizedValues();
                plugin.loadState (privateDataTrailer (in.byte() & 1));
                requireSameValues (plugin, before, "a state of the wrapper's trailer alone");
                break;
            }
            case ownBlockTrailer:
            {
                auto state = plugin.saveState();
                state.resize (textOfStateBlock (state).size() + 9);
                const auto trailer = privateDataTrailer (in.byte() & 1);
                state.insert (state.end(), trailer.begin(), trailer.end());
                plugin.loadState (state);
                requireInRange (plugin, "the own block with a trailer");
                break;
            }
            case tamperedProcess:
            {
                const auto kind = in.byte() % 4;
                EventList note;
                note.noteOn (36);
                // (The first bus may have fewer channels after a layout
                // change: only what the host's buffers hold is taken away.)
                const auto block = plugin.process (plugin.maxBlock(), &note, nullptr, [kind] (Vst::ProcessData& d) {
                    if (kind == 0)
                        d.outputs = nullptr;
                    else if (kind == 1)
                        d.outputs[0].channelBuffers32 = nullptr;
                    else if (d.outputs[0].numChannels > kind - 2)
                        d.outputs[0].channelBuffers32[kind - 2] = nullptr;
                });
                if (! block.guardsIntact() || ! block.allFinite())
                    fail ("a process call with missing buffers wrote outside them or non-finite samples");
                break;
            }
            case rawState:
            {
                const size_t length = (size_t) in.byte() * 4;
                std::vector<char> bytes;
                for (size_t i = 0; i < length && ! in.done(); ++i)
                    bytes.push_back ((char) in.byte());
                const auto bytesPerRead = in.pick (readSizes);
                plugin.loadState (bytes, bytesPerRead, in.byte() & 1);
                requireInRange (plugin, "a state of raw bytes");
                break;
            }
            case arrange:
            {
                const auto main = in.pick (arrangements);
                const auto others = in.pick (arrangements);
                const auto steps = in.byte();
                if (steps & deactivateFirst)
                {
                    plugin.deactivate();
                }
                std::vector<Vst::SpeakerArrangement> requested ((size_t) plugin.numOutputBuses(), others);
                requested[0] = main;
                plugin.arrangeOutputs (requested);
                if (steps & setupAfter)
                    plugin.setupOnly (48000.0, 512);
                if (steps & activateAfter)
                    plugin.activate (true);
                EventList note;
                note.noteOn (36);
                requireGoodBlock (plugin.process (plugin.maxBlock(), &note), plugin.maxBlock(), "a block after a layout change");
                break;
            }
            case indexCall:
            {
                const auto kind = (IndexCallKind) (in.byte() % indexCallKinds);
                const auto index = in.pick (indices);
                const auto result = callWithIndex (plugin, kind, index);
                if (kind == parameterInfo && (index < 0 || index >= plugin.controller->getParameterCount())
                    && result != Steinberg::kInvalidArgument)
                    fail ("getParameterInfo answered " + std::to_string (result) + " for index " + std::to_string (index));
                break;
            }
            case eventFlood:
            {
                const auto count = std::clamp<int32> (in.pick (eventCounts), 0, 1 << 16);
                const auto order = (EventOrder) (in.byte() % eventOrders);
                const auto kinds = in.byte();
                EventList events;
                fillEvents (events, count, order, kinds, plugin.maxBlock());
                plugin.syncController();
                const auto before = plugin.normalizedValues();
                requireGoodBlock (plugin.process (plugin.maxBlock(), &events), plugin.maxBlock(), "a block with many events");
                requireSameValues (plugin, before, "events");
                break;
            }
            case valueText:
            {
                const auto id = parameterOf (plugin, in.byte(), ids);
                const auto text = textOf (in);
                const auto value = in.pick (values);
                ParamValue read = 0.25;
                const auto result = plugin.controller->getParamValueByString (id, const_cast<Vst::TChar*> (text.data()), read);
                if (result == Steinberg::kResultOk && ! (read >= 0.0 && read <= 1.0))
                    fail ("a text read as " + std::to_string (read));
                if (result == Steinberg::kResultOk)
                    requireCommaReadAsPoint (plugin, id, text, read);
                Vst::String128 shown {};
                if (plugin.controller->getParamStringByValue (id, value, shown) == Steinberg::kResultOk && ! std::isfinite (value))
                    fail ("a text for a value that is not a finite number");
                if (! std::isfinite (plugin.controller->normalizedParamToPlain (id, value))
                    || ! std::isfinite (plugin.controller->plainParamToNormalized (id, value)))
                    fail ("a value that is not a finite number from the controller");
                break;
            }
            case message:
            {
                const bool toComponent = in.byte() & 1;
                const auto kind = (MessageKind) (in.byte() % messageKinds);
                auto* m = messageOf (kind, in);
                auto* half = toComponent ? plugin.componentConnection : plugin.controllerConnection;
                const auto result = half->notify (m);
                if (m == nullptr && result != Steinberg::kInvalidArgument)
                    fail ("notify without a message answered " + std::to_string (result));
                if (kind == address && toComponent && result == Steinberg::kResultOk)
                    fail ("the component took a message's number as its controller's address");
                if (m != nullptr)
                    m->release();
                EventList note;
                note.noteOn (36);
                requireGoodBlock (plugin.process (plugin.maxBlock(), &note), plugin.maxBlock(), "a block after a message");
                break;
            }
            case viewCall: callView (plugin, view, in); break;
            case trackName:
            {
                auto* list = trackInfoOf (in);
                auto* listener = queryInterfaceOf<Vst::ChannelContext::IInfoListener> (plugin.controller);
                if (listener == nullptr)
                    fail ("the controller takes no track information");
                if (listener->setChannelContextInfos (list) != Steinberg::kResultOk)
                    fail ("the controller refused a track's name and colour");
                listener->release();
                delete list;
                break;
            }
            default: break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    ::setenv ("HOME", "/nonexistent/korvalda-fuzz-home", 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    // (Process-wide, as a host's: it sees the plug-in's failed requests too.)
    XSetErrorHandler (countFailedRequest);
    const char* binaries[] { KORVALDA_X2_BINARY, KORVALDA_SINGLE_BINARY };
    for (int i = 0; i < 2; ++i)
    {
        std::string error;
        modules[i] = Module::load (binaries[i], error);
        if (modules[i] == nullptr)
            fail (error);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Reader in { data + 1, size - 1 };
    std::string error;
    auto plugin = Plugin::create (modules[data[0] & 1], error);
    if (plugin == nullptr)
        fail (error);
    run (*plugin, in);

    // The state holds only finite numbers and restores.
    const auto state = plugin->saveState();
    const auto nonFinite = firstNonFiniteNumber (textOfStateBlock (state));
    if (! nonFinite.empty())
        fail ("the saved state holds \"" + nonFinite + "\"");
    plugin->syncController();
    auto fresh = Plugin::create (modules[data[0] & 1], error);
    if (fresh == nullptr)
        fail (error);
    // A restore snaps each stored value onto its parameter's steps, while a
    // host may have set a value between them: the state restores the same
    // parameters in a fresh instance as in the instance that saved it.
    if (fresh->loadState (state) != Steinberg::kResultOk || plugin->loadState (state) != Steinberg::kResultOk
        || fresh->normalizedValues() != plugin->normalizedValues())
        fail ("the saved state does not restore the same parameters");
    return 0;
}
