#pragma once

#include <cstdint>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

// A small VST3 host written against the SDK's interface headers alone: it
// loads a module, creates the component and its controller, connects them
// and drives them with the calls a host makes (bus activation, set-up,
// processing with notes and parameter changes, state through streams), with
// nothing in between that could smooth over what a host really sends.
namespace sdkhost
{
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::tresult;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

// The host objects below live on the host's side for as long as the test
// needs them; their reference counts are kept for the plug-in's sake but
// never delete them.
#define SDKHOST_REFCOUNT                                                  \
 Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }  \
 Steinberg::uint32 PLUGIN_API release() override { return --references; } \
 Steinberg::uint32 references = 1;

// A byte stream in memory. Reads hand out at most `readLimit` bytes per call
// (0: no limit), as streams from files or sockets do; without `sizeable` it
// does not answer for ISizeableStream, as a host's stream of unknown length.
class MemoryStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> bytesIn, int32 readLimitIn = 0, bool sizeableIn = true)
        : bytes (std::move (bytesIn)), readLimit (readLimitIn), sizeable (sizeableIn)
    {
    }
    virtual ~MemoryStream() = default;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    SDKHOST_REFCOUNT

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell (int64* pos) override;
    tresult PLUGIN_API getStreamSize (int64& size) override;
    tresult PLUGIN_API setStreamSize (int64 size) override;

    std::vector<char> bytes;
    int64 position = 0;
    int32 readLimit = 0;
    bool sizeable = true;
};

// One parameter's points for one block.
class ParamValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ParamValueQueue (ParamID idIn) : id (idIn) {}
    virtual ~ParamValueQueue() = default;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    SDKHOST_REFCOUNT

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult PLUGIN_API addPoint (int32 sampleOffset, ParamValue value, int32& index) override;

    ParamID id;
    std::vector<std::pair<int32, ParamValue>> points;
};

// The parameter changes of one block, in or out.
class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    virtual ~ParameterChanges() = default;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    SDKHOST_REFCOUNT

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override;

    // A change of one parameter at the block's start.
    ParameterChanges& set (ParamID id, ParamValue value, int32 sampleOffset = 0);

    std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

// The events of one block.
class EventList : public Steinberg::Vst::IEventList
{
public:
    virtual ~EventList() = default;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    SDKHOST_REFCOUNT

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }
    tresult PLUGIN_API getEvent (int32 index, Steinberg::Vst::Event& e) override;
    tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override;

    EventList& noteOn (int16_t pitch, float velocity = 1.0f, int32 sampleOffset = 0);
    EventList& noteOff (int16_t pitch, int32 sampleOffset = 0);

    std::vector<Steinberg::Vst::Event> events;
};

// An attribute list as a host makes it. Texts are kept as the host's
// characters; getString copies as much of the text and its zero as the room
// takes, so a text as long as the room or longer comes without its zero, as
// from the SDK's own host attribute list. With `unterminated`, getString
// fills all the room it is given with the text, again and again, and writes
// no zero, as a careless host's list may.
class AttributeList : public Steinberg::Vst::IAttributeList
{
public:
    virtual ~AttributeList() = default;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    SDKHOST_REFCOUNT

    tresult PLUGIN_API setInt (AttrID id, int64 value) override;
    tresult PLUGIN_API getInt (AttrID id, int64& value) override;
    tresult PLUGIN_API setFloat (AttrID id, double value) override;
    tresult PLUGIN_API getFloat (AttrID id, double& value) override;
    tresult PLUGIN_API setString (AttrID id, const Steinberg::Vst::TChar* string) override;
    tresult PLUGIN_API getString (AttrID id, Steinberg::Vst::TChar* string, Steinberg::uint32 sizeInBytes) override;
    tresult PLUGIN_API setBinary (AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    tresult PLUGIN_API getBinary (AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

    std::map<std::string, int64> ints;
    std::map<std::string, double> floats;
    std::map<std::string, std::u16string> strings;
    std::map<std::string, std::vector<char>> binaries;
    bool unterminated = false;
};

// A message between the plug-in's halves as a host makes it, also for the
// plug-in (IHostApplication::createInstance). It goes with its last
// reference. Without an ID or without attributes it answers null for them,
// as a broken host's message.
class Message : public Steinberg::Vst::IMessage
{
public:
    Message() = default;
    Message (const char* idIn, bool withAttributes);
    virtual ~Message() = default;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::FIDString PLUGIN_API getMessageID() override { return id ? id->c_str() : nullptr; }
    void PLUGIN_API setMessageID (Steinberg::FIDString idIn) override;
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return hasAttributes ? &attributes : nullptr; }

    std::optional<std::string> id;
    bool hasAttributes = true;
    AttributeList attributes;

private:
    std::atomic<Steinberg::uint32> references { 1 };
};

// The host's application interface: a name, and the messages the plug-in
// asks it for.
class HostApplication : public Steinberg::Vst::IHostApplication
{
public:
    virtual ~HostApplication() = default;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    SDKHOST_REFCOUNT

    tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
};

// The object's interface of this type (referenced: release it), or null.
template <typename Interface>
Interface* queryInterfaceOf (Steinberg::FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// A loaded module (its entry function called on load, its exit function on
// unload: SdkModuleSystem.h) and its factory.
class Module
{
public:
    // Null with `error` set when the file cannot be loaded or is no VST3 module.
    static std::shared_ptr<Module> load (const std::string& path, std::string& error);
    ~Module();

    Steinberg::IPluginFactory* factory() const noexcept { return pluginFactory; }

private:
    Module() = default;
    void* handle = nullptr;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    bool (*moduleExit)() = nullptr;
};

// A channel of audio the host owns, with guard zones on both sides filled
// with a pattern the plug-in has no reason to write: a write outside the
// channel shows as a changed guard (and, in a sanitizer build, each channel
// is an allocation of its own).
struct GuardedChannel
{
    static constexpr int guard = 64;
    static constexpr float pattern = 12345.678f;

    explicit GuardedChannel (int numSamples);
    float* data() noexcept { return storage.data() + guard; }
    bool guardsIntact() const noexcept;
    bool holdsPattern() const noexcept; // untouched inside too
    bool allFinite() const noexcept;    // every sample finite
    float peak() const noexcept;        // largest magnitude inside

    int numSamples;
    std::vector<float> storage;
};

// What one process call left in the host's buffers.
struct Block
{
    tresult result = Steinberg::kResultFalse;
    std::vector<std::unique_ptr<GuardedChannel>> channels; // every channel of every output bus

    bool guardsIntact() const;
    bool allFinite() const; // inside the channels
    bool untouchedOrSilent() const;
    float peak() const;
};

// A connection point of the host's own that passes each message on to
// another (as hosts that keep the plug-in's halves apart do).
class ConnectionRelay : public Steinberg::Vst::IConnectionPoint
{
public:
    explicit ConnectionRelay (Steinberg::Vst::IConnectionPoint* targetIn) : target (targetIn) {}
    virtual ~ConnectionRelay() = default;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    SDKHOST_REFCOUNT

    tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API notify (Steinberg::Vst::IMessage* message) override;

    Steinberg::Vst::IConnectionPoint* target;
    int messages = 0;
};

// How the host connects the component and the controller: each given the
// other's connection point, each given a relay of the host's to the other,
// or not at all.
enum class Connection
{
    direct,
    relayed,
    none
};

// One instance: component and controller, connected, buses active, set up
// for 32-bit real-time processing and active.
class Plugin
{
public:
    static std::unique_ptr<Plugin> create (const std::shared_ptr<Module>& module, std::string& error,
                                           double sampleRate = 48000.0, int32 maxBlock = 512,
                                           Connection connection = Connection::direct);
    ~Plugin();

    Steinberg::IPluginFactory* moduleFactory() const noexcept { return module->factory(); }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    // The halves' connection points (null where a half has none).
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    // The host's relays, with Connection::relayed.
    std::unique_ptr<ConnectionRelay> toController, toComponent;

    // Deactivates, offers a set-up, activates again; setupProcessing's answer.
    tresult setup (double sampleRate, int32 maxBlock);
    // The single calls, for hosts that make them in another order: a set-up
    // offered as it is (processing and activation as they are), activation.
    tresult setupOnly (double sampleRate, int32 maxBlock);
    tresult activate (bool on);
    // Stops processing, then deactivates (also when not active); setActive's answer.
    tresult deactivate();
    // Asks for these output arrangements (bus 0 first); the host's buffers
    // from then on have the channels it asked for, whatever the answer, as a
    // host that goes on with its own idea of the layout.
    tresult arrangeOutputs (const std::vector<Steinberg::Vst::SpeakerArrangement>& arrangements);
    // The host's buffers from then on have the channels the plug-in reports
    // for its buses, as a host that asks after the plug-in refused a layout.
    void adoptPluginArrangements();
    double sampleRate() const noexcept { return rate; }
    int32 maxBlock() const noexcept { return blockLimit; }

    // One process call of numSamples with the host's own guarded buffers for
    // every output bus (processing is switched on first); `tamper` may change
    // the call's data before it goes out.
    using Tamper = std::function<void (Steinberg::Vst::ProcessData&)>;
    Block process (int32 numSamples, EventList* events = nullptr, ParameterChanges* changes = nullptr,
                   const Tamper& tamper = {});
    // One process call with the caller's data (processing switched on first).
    tresult processRaw (Steinberg::Vst::ProcessData& data);
    // Output of a note played in blocks of the current maximum block size
    // until `seconds` have passed (at least one block), parameter changes in
    // the first block; the peak over every block, or -1 when a block came
    // back with an error, a non-finite sample or a broken guard.
    float peakOfNote (double seconds = 0.1, ParameterChanges* changes = nullptr);

    void setProcessing (bool on);

    // Parameters as the controller lists them.
    std::vector<ParamID> parameterIds() const;
    std::string titleOf (ParamID id) const;
    // The first parameter with this title / with these flags; ~0u when none.
    ParamID findParameter (const std::string& title) const;
    ParamID findParameterWithFlags (int32 flags) const;
    std::vector<ParamValue> normalizedValues() const;

    // The component's state as the plug-in writes it.
    std::vector<char> saveState();
    // The state restored as a host restores a project: the component reads it
    // from a stream with the given read limit, then the controller is told.
    tresult loadState (const std::vector<char>& bytes, int32 readLimit = 0, bool sizeable = true);
    // The controller told the component's current state (as a host does after
    // parameter changes went through process()).
    void syncController();

    int32 numOutputBuses() const noexcept { return (int32) outputChannels.size(); }
    const std::vector<int32>& outputBusChannels() const noexcept { return outputChannels; }

private:
    Plugin() = default;
    std::shared_ptr<Module> module;
    HostApplication host;
    std::vector<int32> outputChannels;
    double rate = 0;
    int32 blockLimit = 0;
    bool active = false;
    bool processing = false;
    bool controllerInitialised = false;
    bool connected = false;
};

#if SMTG_OS_LINUX
// The host's run loop on Linux, which the frame offers the view (IRunLoop):
// the plug-in registers its file descriptors and timers, and the host serves
// them on its own UI thread, the thread that runs the loop, as Linux hosts
// do; the plug-in's framework then takes that thread for its message thread.
// The loop runs only while a test runs it (run, runUntil), between the
// host's other calls, which come from the same thread.
class RunLoop : public Steinberg::Linux::IRunLoop
{
public:
    RunLoop() = default;
    virtual ~RunLoop();

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    SDKHOST_REFCOUNT

    tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                             Steinberg::Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                      Steinberg::Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    // Serves what falls due for `time`.
    void run (std::chrono::milliseconds time);
    // Serves what falls due until `done` answers true (asked after each
    // round) or `limit` has passed; done's last answer.
    bool runUntil (const std::function<bool()>& done, std::chrono::milliseconds limit);

    size_t numDescriptors() const noexcept { return handlers.size(); }
    size_t numTimers() const noexcept { return timers.size(); }

private:
    using Clock = std::chrono::steady_clock;
    // One round: waits until a descriptor is readable, a timer falls due or
    // `until` comes, then calls the handlers of what is ready.
    void serve (Clock::time_point until);

    struct Descriptor
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };
    std::vector<Descriptor> handlers;
    std::vector<Timer> timers;
};
#endif

// The host's frame around an editor view: a resize the view asks for is
// recorded and passed back to the view's onSize, as hosts do. Where the
// frame is given a run loop (Linux), it offers it to the view.
class PlugFrame : public Steinberg::IPlugFrame
{
public:
    virtual ~PlugFrame() = default;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    SDKHOST_REFCOUNT

    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    // The host's run loop (a RunLoop on Linux), or null for a host without one.
    Steinberg::FUnknown* runLoop = nullptr;
    // What the host does while it handles a resize request, before it
    // answers the view (for instance, close the view).
    std::function<void()> duringResize;

    int resizeRequests = 0;
    Steinberg::ViewRect lastAsked {};
    tresult lastAnswer = Steinberg::kResultFalse;
};

// A controller's editor view as a host holds it: its frame set, attached to a
// parent window of the host's or not at all; removed and released with this
// object.
class EditorView
{
public:
    // Null when the controller offers no editor.
    static std::unique_ptr<EditorView> create (Steinberg::Vst::IEditController& controller);
    ~EditorView();

    // Attaches the view to a window of this system's platform type.
    tresult attach (void* parent);
    void remove();
    // Closes the view as a host does: removed from its window, its frame
    // taken away and released (the view is null from then on).
    void close();
    // What getSize answers, or nothing when it refuses.
    std::optional<Steinberg::ViewRect> size() const;
    // setContentScaleFactor's answer (kNoInterface without scale support).
    tresult setContentScale (float factor);

    Steinberg::IPlugView* view = nullptr;
    PlugFrame frame;

private:
    EditorView() = default;
    bool attached = false;
};

#undef SDKHOST_REFCOUNT

// The VST3 wrapper's private data trailer: a zero word, the private data
// (the framework's binary value tree "JUCEPrivateData" with its Bypass flag),
// the data's size as a 64-bit word and "JUCEPrivateData".
std::vector<char> privateDataTrailer (bool bypass);

// The plug-in's own block of a saved state ("VC2!", the text's length, the
// text, a zero byte): its text, empty when the state has no such block.
std::string textOfStateBlock (const std::vector<char>& state);
// The plug-in's block of a state holding `text`.
std::vector<char> stateBlockOf (const std::string& text);

// A text for the plug-in's string parameters (String128 and the like): the
// text's first `room - 1` bytes, each a character, then a zero.
void copyToHostText (const std::string& text, Steinberg::Vst::TChar* out, size_t room = 128);
// The plug-in's text up to its zero (at most 128 characters), in ASCII ('?'
// for any character beyond it).
std::string asciiOfHostText (const Steinberg::Vst::TChar* text);

// The first quoted value of a state's text that reads whole as a number that
// is not finite ("nan", "inf", "1e999"); empty when there is none.
std::string firstNonFiniteNumber (const std::string& text);
} // namespace sdkhost
