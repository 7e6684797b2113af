#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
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

// The host's application interface: a name, and nothing it creates (the
// plug-ins' component and controller talk through a direct connection).
class HostApplication : public Steinberg::Vst::IHostApplication
{
public:
    virtual ~HostApplication() = default;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    SDKHOST_REFCOUNT

    tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
};

#undef SDKHOST_REFCOUNT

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

// One instance: component and controller, connected, buses active, set up
// for 32-bit real-time processing and active.
class Plugin
{
public:
    static std::unique_ptr<Plugin> create (const std::shared_ptr<Module>& module, std::string& error,
                                           double sampleRate = 48000.0, int32 maxBlock = 512);
    ~Plugin();

    Steinberg::IPluginFactory* moduleFactory() const noexcept { return module->factory(); }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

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
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
};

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
