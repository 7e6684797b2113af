/*
 * Hosts VST 3 plug-in bundles for tests. Module loads the binary, runs its entry function and
 * keeps its factory. Plugin::create takes the factory's first audio module class, initialises the
 * component and the controller, links them directly or through ConnectionRelay objects, switches
 * on every output bus and the event input, and sets up processing. Plugin::process then runs
 * blocks into GuardedChannel buffers, whose guard cells reveal writes outside the block. State
 * passes through MemoryStream, and EditorView with PlugFrame drives the editor, counting resize
 * requests and optionally running a host reaction inside one.
 */
#include "SdkHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "SdkModuleSystem.h"

using namespace Steinberg;

namespace sdkhost
{
namespace
{
    // queryInterface for an object that implements the listed interfaces.
    template <typename... Interfaces, typename Object>
    tresult answer (Object* object, const TUID iid, void** obj)
    {
        // Stays kNoInterface unless some listed interface, or FUnknown, matches the asked id.
        tresult result = kNoInterface;
        *obj = nullptr;
        // Only the first match fills obj, and each match takes one reference so the caller owns
        // what it receives.
        auto tryOne = [&] (auto* asInterface, const FUID& interfaceId) {
            if (*obj == nullptr && FUnknownPrivate::iidEqual (iid, interfaceId))
            {
                *obj = asInterface;
                object->addRef();
                result = kResultOk;
            }
        };
        (tryOne (static_cast<Interfaces*> (object), Interfaces::iid), ...);
        // FUnknown is reached through the first listed interface, because a direct cast would be
        // ambiguous when several interfaces each derive from FUnknown. For answer<IBStream,
        // ISizeableStream>, FUnknown comes back as the IBStream base.
        if (*obj == nullptr && FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<FUnknown*> (static_cast<typename std::tuple_element<0, std::tuple<Interfaces...>>::type*> (object));
            object->addRef();
            result = kResultOk;
        }
        return result;
    }

    // Releases the reference this host holds and nulls the pointer, so a second call, or one on a
    // pointer that was never set, does nothing.
    template <typename Interface>
    void releaseAndClear (Interface*& object)
    {
        if (object != nullptr)
            object->release();
        object = nullptr;
    }
} // namespace

// ---- MemoryStream -----------------------------------------------------------------------

tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** obj)
{
    // ISizeableStream is offered only when the stream was made sizeable, so tests can give a
    // plug-in a stream that lacks it.
    if (sizeable)
        return answer<IBStream, ISizeableStream> (this, iid, obj);
    return answer<IBStream> (this, iid, obj);
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead != nullptr)
        *numBytesRead = 0;
    // A zero-byte read with a null buffer is allowed; only a negative count, or a real count with
    // no buffer, is refused.
    if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
        return kInvalidArgument;

    // A position past the end, which seek allows, leaves nothing to read rather than a negative
    // count.
    const auto remaining = std::max<int64> (0, (int64) bytes.size() - position);
    auto count = std::min<int64> (numBytes, remaining);
    // A positive readLimit caps every single read, which yields short reads. With limit 3 and 10
    // bytes left, a request for 8 returns 3 and still answers kResultOk.
    if (readLimit > 0)
        count = std::min<int64> (count, readLimit);
    if (count > 0)
        std::memcpy (buffer, bytes.data() + position, (size_t) count);
    position += count;
    if (numBytesRead != nullptr)
        *numBytesRead = (int32) count;
    return kResultOk;
}

// Overwrites at the current position and grows the buffer as needed. Writing 2 bytes at position 5
// into a 3-byte stream leaves 7 bytes, with bytes 3 and 4 zero-filled by resize.
tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten != nullptr)
        *numBytesWritten = 0;
    if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
        return kInvalidArgument;
    if ((size_t) (position + numBytes) > bytes.size())
        bytes.resize ((size_t) (position + numBytes));
    std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
    position += numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

// Moves relative to the start, the current position or the end. Any other mode is refused.
tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 target = pos;
    if (mode == kIBSeekCur)
        target += position;
    else if (mode == kIBSeekEnd)
        target += (int64) bytes.size();
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    // A target before the start is refused and the position stays as it was. A target past the end
    // is accepted.
    if (target < 0)
        return kResultFalse;
    position = target;
    if (result != nullptr)
        *result = position;
    return kResultOk;
}

// Without a place to write the position, the call fails rather than dereferencing null.
tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

// Reports the bytes held, whatever the current read or write position.
tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
{
    size = (int64) bytes.size();
    return kResultOk;
}

// Truncates or zero-extends the bytes without moving the position, so the position may end up past
// the end.
tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;
    bytes.resize ((size_t) size);
    return kResultOk;
}

// ---- parameter changes and events -------------------------------------------------------

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID iid, void** obj)
{
    return answer<Vst::IParamValueQueue> (this, iid, obj);
}

// Points come back in the order addPoint stored them; an index outside them is kResultFalse.
tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= (int32) points.size())
        return kResultFalse;
    sampleOffset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultOk;
}

// Appends without sorting or merging, so the plug-in sees points in the order the test added them.
tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, ParamValue value, int32& index)
{
    index = (int32) points.size();
    points.emplace_back (sampleOffset, value);
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** obj)
{
    return answer<Vst::IParameterChanges> (this, iid, obj);
}

// Queues are indexed in the order their ids were first added.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= (int32) queues.size())
        return nullptr;
    return queues[(size_t) index].get();
}

// One queue per parameter id: a second request for the same id returns the existing queue and its
// index, not a new one.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const ParamID& id, int32& index)
{
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i]->id == id)
        {
            index = (int32) i;
            return queues[i].get();
        }
    index = (int32) queues.size();
    queues.push_back (std::make_unique<ParamValueQueue> (id));
    return queues.back().get();
}

// Adds a point for id at sampleOffset. Calling set (7, 0.2, 0) and then set (7, 0.9, 64) gives a
// single queue for 7 holding two points. Returns *this so calls can be chained.
ParameterChanges& ParameterChanges::set (ParamID id, ParamValue value, int32 sampleOffset)
{
    int32 index = 0, point = 0;
    addParameterData (id, index)->addPoint (sampleOffset, value, point);
    return *this;
}

tresult PLUGIN_API EventList::queryInterface (const TUID iid, void** obj)
{
    return answer<Vst::IEventList> (this, iid, obj);
}

// Copies the event out, so the plug-in cannot change the stored list through it.
tresult PLUGIN_API EventList::getEvent (int32 index, Vst::Event& e)
{
    if (index < 0 || index >= (int32) events.size())
        return kResultFalse;
    e = events[(size_t) index];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent (Vst::Event& e)
{
    events.push_back (e);
    return kResultOk;
}

namespace
{
    // Common fields of host-made events: bus 0, the given offset, flagged live. The
    // zero-initialised event leaves all other fields zero.
    Vst::Event liveEvent (Vst::Event::EventTypes type, int32 sampleOffset)
    {
        Vst::Event e {};
        e.busIndex = 0;
        e.sampleOffset = sampleOffset;
        e.flags = Vst::Event::kIsLive;
        e.type = (uint16) type;
        return e;
    }
} // namespace

// A noteId of -1 leaves the note to be identified by its pitch. Returns *this so notes can be
// chained.
EventList& EventList::noteOn (int16_t pitch, float velocity, int32 sampleOffset)
{
    auto e = liveEvent (Vst::Event::kNoteOnEvent, sampleOffset);
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    events.push_back (e);
    return *this;
}

// Ends the note by pitch, again with noteId -1, matching the note noteOn starts.
EventList& EventList::noteOff (int16_t pitch, int32 sampleOffset)
{
    auto e = liveEvent (Vst::Event::kNoteOffEvent, sampleOffset);
    e.noteOff.pitch = pitch;
    e.noteOff.noteId = -1;
    events.push_back (e);
    return *this;
}

// ---- host application -------------------------------------------------------------------

tresult PLUGIN_API HostApplication::queryInterface (const TUID iid, void** obj)
{
    return answer<Vst::IHostApplication> (this, iid, obj);
}

// Fills the name through copyToHostText, which cuts it to fit and always terminates it.
tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    copyToHostText ("Korvalda SDK test host", name);
    return kResultOk;
}

// The only object this host makes for the plug-in is a message, and only when the class id and the
// interface id both name IMessage. Every other request gets kNotImplemented and a null obj.
tresult PLUGIN_API HostApplication::createInstance (TUID cid, TUID iid, void** obj)
{
    *obj = nullptr;
    // The new Message goes to the caller, whose release call deletes it once its count reaches
    // zero.
    if (FUnknownPrivate::iidEqual (cid, Vst::IMessage::iid) && FUnknownPrivate::iidEqual (iid, Vst::IMessage::iid))
    {
        *obj = static_cast<Vst::IMessage*> (new Message());
        return kResultOk;
    }
    return kNotImplemented;
}

// ---- messages ---------------------------------------------------------------------------

namespace
{
    // Writes or overwrites the value under the id; a null id is refused before it can be used as a
    // map key.
    template <typename Map, typename Value>
    tresult store (Map& map, const char* id, const Value& value)
    {
        if (id == nullptr)
            return kInvalidArgument;
        map[id] = value;
        return kResultOk;
    }

    // kResultFalse for an id never stored, so a missing attribute differs from a bad argument.
    // value is left unchanged in that case.
    template <typename Map, typename Value>
    tresult lookUp (const Map& map, const char* id, Value& value)
    {
        if (id == nullptr)
            return kInvalidArgument;
        const auto found = map.find (id);
        if (found == map.end())
            return kResultFalse;
        value = found->second;
        return kResultOk;
    }
} // namespace

tresult PLUGIN_API AttributeList::queryInterface (const TUID iid, void** obj)
{
    return answer<Vst::IAttributeList> (this, iid, obj);
}

tresult PLUGIN_API AttributeList::setInt (AttrID id, int64 value)
{
    return store (ints, id, value);
}

tresult PLUGIN_API AttributeList::getInt (AttrID id, int64& value)
{
    return lookUp (ints, id, value);
}

tresult PLUGIN_API AttributeList::setFloat (AttrID id, double value)
{
    return store (floats, id, value);
}

tresult PLUGIN_API AttributeList::getFloat (AttrID id, double& value)
{
    return lookUp (floats, id, value);
}

// Stores a copy of the UTF-16 text up to its terminator, so the caller's buffer may go away
// afterwards.
tresult PLUGIN_API AttributeList::setString (AttrID id, const Vst::TChar* string)
{
    if (string == nullptr)
        return kInvalidArgument;
    return store (strings, id, std::u16string (reinterpret_cast<const char16_t*> (string)));
}

// A missing id keeps lookUp's answer; a found id with no buffer is kInvalidArgument.
tresult PLUGIN_API AttributeList::getString (AttrID id, Vst::TChar* string, uint32 sizeInBytes)
{
    std::u16string text;
    const auto result = lookUp (strings, id, text);
    if (result != kResultOk || string == nullptr)
        return result == kResultOk ? kInvalidArgument : result;
    // Room is counted in characters: 11 bytes give 5 UTF-16 characters, and the odd byte is
    // ignored.
    const auto room = sizeInBytes / sizeof (Vst::TChar);
    if (room == 0)
        return kResultFalse;
    // In the unterminated mode every character of the room is filled and no terminator is written,
    // which tests how a plug-in reads such a buffer. "ab" in a room of 5 gives "ababa".
    if (unterminated)
    {
        // The text again and again, to the last character of the room.
        for (size_t i = 0; i < room; ++i)
            string[i] = text.empty() ? u'x' : (Vst::TChar) text[i % text.size()];
        return kResultOk;
    }
    // Normal mode: the text is cut to the room, and the terminator is written only if there is
    // space. "hello" in a room of 5 fills all five characters with no terminator.
    const auto count = std::min<size_t> (text.size(), room);
    std::copy_n (text.begin(), count, string);
    if (count < room)
        string[count] = 0;
    return kResultOk;
}

// An empty binary with a null pointer is accepted and stored as an empty vector.
tresult PLUGIN_API AttributeList::setBinary (AttrID id, const void* data, uint32 sizeInBytes)
{
    if (data == nullptr && sizeInBytes > 0)
        return kInvalidArgument;
    const auto* bytes = static_cast<const char*> (data);
    return store (binaries, id, std::vector<char> (bytes, bytes + sizeInBytes));
}

// Hands out a pointer into the stored vector with no copy. It stays valid until the same id is set
// again or the list is destroyed.
tresult PLUGIN_API AttributeList::getBinary (AttrID id, const void*& data, uint32& sizeInBytes)
{
    if (id == nullptr)
        return kInvalidArgument;
    const auto found = binaries.find (id);
    if (found == binaries.end())
        return kResultFalse;
    data = found->second.data();
    sizeInBytes = (uint32) found->second.size();
    return kResultOk;
}

// A null id leaves the message without one; hasAttributes is kept as given.
Message::Message (const char* idIn, bool withAttributes) : hasAttributes (withAttributes)
{
    if (idIn != nullptr)
        id = idIn;
}

tresult PLUGIN_API Message::queryInterface (const TUID iid, void** obj)
{
    return answer<Vst::IMessage> (this, iid, obj);
}

// Deletes the message when the last reference goes, so whoever receives one from createInstance
// frees it with release.
uint32 PLUGIN_API Message::release()
{
    const auto left = --references;
    if (left == 0)
        delete this;
    return left;
}

// A null id clears the stored one instead of keeping the previous id.
void PLUGIN_API Message::setMessageID (FIDString idIn)
{
    if (idIn == nullptr)
        id.reset();
    else
        id = idIn;
}

tresult PLUGIN_API ConnectionRelay::queryInterface (const TUID iid, void** obj)
{
    return answer<Vst::IConnectionPoint> (this, iid, obj);
}

// Counts every message, including those dropped when there is no target, so tests can see traffic
// between component and controller.
tresult PLUGIN_API ConnectionRelay::notify (Vst::IMessage* message)
{
    ++messages;
    return target != nullptr ? target->notify (message) : kResultFalse;
}

// ---- module -----------------------------------------------------------------------------

std::shared_ptr<Module> Module::load (const std::string& path, std::string& error)
{
    // Any early return below drops the only reference, and the destructor then undoes only what
    // was done.
    auto module = std::shared_ptr<Module> (new Module());
    module->handle = moduleSystem::open (path, error);
    if (module->handle == nullptr)
        return nullptr;

    using Exit = bool (*)();
    using GetFactory = IPluginFactory* (*) ();
    // All three symbols are looked up before any is called, so an incomplete binary is refused
    // before its entry function runs.
    auto entry = moduleSystem::find (module->handle, moduleSystem::entryName);
    auto exit = reinterpret_cast<Exit> (moduleSystem::find (module->handle, moduleSystem::exitName));
    auto getFactory = reinterpret_cast<GetFactory> (moduleSystem::find (module->handle, "GetPluginFactory"));
    if (entry == nullptr || exit == nullptr || getFactory == nullptr)
    {
        error = path + " lacks " + moduleSystem::entryName + ", " + moduleSystem::exitName + " or GetPluginFactory";
        return nullptr;
    }
    // moduleExit is recorded only after entry succeeds, so a failed entry is never paired with an
    // exit call.
    if (! moduleSystem::enter (module->handle, entry))
    {
        error = moduleSystem::entryName + (" of " + path + " failed");
        return nullptr;
    }
    module->moduleExit = exit;
    // From here a failure still runs the exit function in the destructor, because moduleExit is
    // already set.
    module->pluginFactory = getFactory();
    if (module->pluginFactory == nullptr)
    {
        error = "GetPluginFactory of " + path + " gave no factory";
        return nullptr;
    }
    return module;
}

// The factory is released before the exit function runs, while the module's code is still
// initialised.
Module::~Module()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();
    if (moduleExit != nullptr)
        moduleExit();
    // The module stays mapped: the framework inside it keeps threads and
    // static objects that outlive ModuleExit in some versions.
}

// ---- buffers ----------------------------------------------------------------------------

GuardedChannel::GuardedChannel (int numSamplesIn)
    : numSamples (std::max (0, numSamplesIn)), storage ((size_t) (numSamples + 2 * guard), pattern)
{
}

// The guard cells before and after the block must still hold the fill pattern. Any other value
// means the plug-in wrote outside the samples it was given.
bool GuardedChannel::guardsIntact() const noexcept
{
    for (int i = 0; i < guard; ++i)
        if (storage[(size_t) i] != pattern || storage[(size_t) (guard + numSamples + i)] != pattern)
            return false;
    return true;
}

// True only if every cell, guards and samples, still holds the fill pattern, meaning the plug-in
// never touched this channel.
bool GuardedChannel::holdsPattern() const noexcept
{
    return std::all_of (storage.begin(), storage.end(), [] (float v) { return v == pattern; });
}

// Checks only the samples between the guards. The guards hold the pattern, which need not be
// finite.
bool GuardedChannel::allFinite() const noexcept
{
    return std::all_of (storage.begin() + guard, storage.end() - guard, [] (float v) { return std::isfinite (v); });
}

// Largest absolute sample value, ignoring the guards. An all-zero channel gives 0.
float GuardedChannel::peak() const noexcept
{
    float result = 0;
    for (int i = 0; i < numSamples; ++i)
        result = std::max (result, std::abs (storage[(size_t) (guard + i)]));
    return result;
}

bool Block::guardsIntact() const
{
    return std::all_of (channels.begin(), channels.end(), [] (const auto& c) { return c->guardsIntact(); });
}

bool Block::allFinite() const
{
    return std::all_of (channels.begin(), channels.end(), [] (const auto& c) { return c->allFinite(); });
}

// A channel passes if the plug-in never wrote it, or wrote only zeros. Audio in any channel makes
// the block fail.
bool Block::untouchedOrSilent() const
{
    return std::all_of (channels.begin(), channels.end(), [] (const auto& c) { return c->holdsPattern() || c->peak() == 0.0f; });
}

float Block::peak() const
{
    float result = 0;
    for (const auto& c : channels)
        result = std::max (result, c->peak());
    return result;
}

// ---- plug-in ----------------------------------------------------------------------------

std::unique_ptr<Plugin> Plugin::create (const std::shared_ptr<Module>& module, std::string& error, double sampleRate,
                                        int32 maxBlock, Connection connection)
{
    // Any early return below destroys this half-built plugin, and its destructor undoes the steps
    // already taken.
    auto plugin = std::unique_ptr<Plugin> (new Plugin());
    plugin->module = module;
    auto* factory = module->factory();

    TUID componentId {};
    bool found = false;
    // Stops at the first class whose category is the audio effect class; later classes of the same
    // category are ignored.
    for (int32 i = 0; i < factory->countClasses() && ! found; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (componentId, info.cid, sizeof (TUID));
            found = true;
        }
    }
    if (! found)
    {
        error = "the factory lists no audio module class";
        return nullptr;
    }

    void* object = nullptr;
    if (factory->createInstance (componentId, Vst::IComponent::iid, &object) != kResultOk || object == nullptr)
    {
        error = "the factory made no component";
        return nullptr;
    }
    plugin->component = static_cast<Vst::IComponent*> (object);
    // The host application object lives inside the Plugin, so it outlives both component and
    // controller.
    if (plugin->component->initialize (&plugin->host) != kResultOk)
    {
        error = "the component did not initialise";
        return nullptr;
    }
    // queryInterfaceOf adds a reference, which the destructor gives back with releaseAndClear.
    plugin->processor = queryInterfaceOf<Vst::IAudioProcessor> (plugin->component);
    if (plugin->processor == nullptr)
    {
        error = "the component has no IAudioProcessor";
        return nullptr;
    }

    // The controller: the component itself, or a class of its own.
    plugin->controller = queryInterfaceOf<Vst::IEditController> (plugin->component);
    // A separate controller class: this host initialises it, so only in this case does the
    // destructor call its terminate.
    if (plugin->controller == nullptr)
    {
        TUID controllerId {};
        object = nullptr;
        if (plugin->component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, &object) != kResultOk || object == nullptr)
        {
            error = "the factory made no controller";
            return nullptr;
        }
        plugin->controller = static_cast<Vst::IEditController*> (object);
        if (plugin->controller->initialize (&plugin->host) != kResultOk)
        {
            error = "the controller did not initialise";
            return nullptr;
        }
        plugin->controllerInitialised = true;

        plugin->componentConnection = queryInterfaceOf<Vst::IConnectionPoint> (plugin->component);
        plugin->controllerConnection = queryInterfaceOf<Vst::IConnectionPoint> (plugin->controller);
        // Linking needs both sides to be connection points and a mode other than none. connected
        // records that a link was made, so the destructor disconnects exactly what was connected.
        if (plugin->componentConnection != nullptr && plugin->controllerConnection != nullptr
            && connection != Connection::none)
        {
            plugin->connected = true;
            // Relayed mode puts a counting ConnectionRelay between the two sides. Each side is
            // told the relay, which forwards to the other side.
            if (connection == Connection::relayed)
            {
                plugin->toController = std::make_unique<ConnectionRelay> (plugin->controllerConnection);
                plugin->toComponent = std::make_unique<ConnectionRelay> (plugin->componentConnection);
                plugin->componentConnection->connect (plugin->toController.get());
                plugin->controllerConnection->connect (plugin->toComponent.get());
            }
            else
            {
                plugin->componentConnection->connect (plugin->controllerConnection);
                plugin->controllerConnection->connect (plugin->componentConnection);
            }
        }
    }

    // Every output bus and the event input on.
    for (int32 i = 0; i < plugin->component->getBusCount (Vst::kAudio, Vst::kOutput); ++i)
    {
        // The channel count of each bus, in bus order, sets how many guarded channels process
        // gives it.
        Vst::BusInfo info {};
        plugin->component->getBusInfo (Vst::kAudio, Vst::kOutput, i, info);
        plugin->component->activateBus (Vst::kAudio, Vst::kOutput, i, true);
        plugin->outputChannels.push_back (info.channelCount);
    }
    // Only the first event input bus is switched on, and only when one exists.
    if (plugin->component->getBusCount (Vst::kEvent, Vst::kInput) > 0)
        plugin->component->activateBus (Vst::kEvent, Vst::kInput, 0, true);

    // The controller learns the component's state, as after loading.
    MemoryStream state;
    // The component's state is written to a stream and rewound before the controller reads it;
    // without the rewind the controller would start reading at the end.
    plugin->component->getState (&state);
    state.seek (0, IBStream::kIBSeekSet, nullptr);
    plugin->controller->setComponentState (&state);

    // setup leaves the component active even when the set-up is refused, but the plug-in is
    // dropped in that case.
    if (plugin->setup (sampleRate, maxBlock) != kResultOk)
    {
        error = "the plug-in refused the set-up " + std::to_string (sampleRate) + " Hz, " + std::to_string (maxBlock);
        return nullptr;
    }
    return plugin;
}

// Undoes create in reverse: stop processing and deactivate, unlink, let go of the connection
// points, terminate and release the controller, then the processor, and finally terminate the
// component.
Plugin::~Plugin()
{
    if (component != nullptr)
    {
        setProcessing (false);
        if (active)
            component->setActive (false);
    }
    if (connected)
    {
        // Each side is disconnected from the same object it was connected to: the relay in relayed
        // mode, the other side otherwise.
        componentConnection->disconnect (toController != nullptr ? toController.get() : controllerConnection);
        controllerConnection->disconnect (toComponent != nullptr ? toComponent.get() : componentConnection);
    }
    releaseAndClear (componentConnection);
    releaseAndClear (controllerConnection);
    // A controller that is the component itself was never initialised here, so it is terminated
    // only once, as the component.
    if (controller != nullptr && controllerInitialised)
        controller->terminate();
    releaseAndClear (controller);
    releaseAndClear (processor);
    if (component != nullptr)
        component->terminate();
    releaseAndClear (component);
}

// Processing stops and the component goes inactive before the set-up changes, then becomes active
// again. The set-up's result is returned even if reactivation fails.
tresult Plugin::setup (double sampleRate, int32 maxBlock)
{
    setProcessing (false);
    if (active)
        component->setActive (false);
    active = false;

    const auto result = setupOnly (sampleRate, maxBlock);
    activate (true);
    return result;
}

// The rate and block limit used by process and peakOfNote change only when the plug-in accepts the
// set-up, so a refused one keeps the previous values.
tresult Plugin::setupOnly (double sampleRate, int32 maxBlock)
{
    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxBlock;
    setup.sampleRate = sampleRate;
    const auto result = processor->setupProcessing (setup);
    if (result == kResultOk)
    {
        rate = sampleRate;
        blockLimit = maxBlock;
    }
    return result;
}

tresult Plugin::activate (bool on)
{
    const auto result = component->setActive (on);
    // active stays false if activation was refused, so the destructor does not deactivate a
    // component that never became active.
    active = on && result == kResultOk;
    return result;
}

tresult Plugin::deactivate()
{
    setProcessing (false);
    return activate (false);
}

// Requests arrangements for the output buses only, none for inputs. Channel counts follow the
// request whatever the plug-in answers; adoptPluginArrangements reads back what the plug-in
// actually holds.
tresult Plugin::arrangeOutputs (const std::vector<Vst::SpeakerArrangement>& arrangements)
{
    auto requested = arrangements;
    const auto result = processor->setBusArrangements (nullptr, 0, requested.data(), (int32) requested.size());
    for (size_t b = 0; b < arrangements.size() && b < outputChannels.size(); ++b)
        outputChannels[b] = Vst::SpeakerArr::getChannelCount (arrangements[b]);
    return result;
}

void Plugin::adoptPluginArrangements()
{
    for (size_t b = 0; b < outputChannels.size(); ++b)
    {
        Vst::SpeakerArrangement arrangement = 0;
        // A bus whose arrangement the plug-in does not report keeps its previous channel count.
        if (processor->getBusArrangement (Vst::kOutput, (int32) b, arrangement) == kResultOk)
            outputChannels[b] = Vst::SpeakerArr::getChannelCount (arrangement);
    }
}

// The plug-in is told only when the state changes, so repeated calls do not send repeated
// setProcessing calls.
void Plugin::setProcessing (bool on)
{
    if (processing != on)
        processor->setProcessing (on);
    processing = on;
}

// Turns processing on before the first block, as a host would. Repeated blocks do not repeat that
// call.
tresult Plugin::processRaw (Vst::ProcessData& data)
{
    setProcessing (true);
    return processor->process (data);
}

Block Plugin::process (int32 numSamples, EventList* events, ParameterChanges* changes, const Tamper& tamper)
{
    Block block;
    // Keeps the channel pointer arrays alive until the call returns. Growing the outer vector
    // moves inner vectors without moving their buffers, so earlier channelBuffers32 pointers stay
    // valid.
    std::vector<std::vector<float*>> pointers;
    std::vector<Vst::AudioBusBuffers> buses (outputChannels.size());
    for (size_t b = 0; b < outputChannels.size(); ++b)
    {
        pointers.emplace_back();
        for (int32 c = 0; c < outputChannels[b]; ++c)
        {
            block.channels.push_back (std::make_unique<GuardedChannel> (numSamples));
            pointers.back().push_back (block.channels.back()->data());
        }
        buses[b].numChannels = outputChannels[b];
        buses[b].channelBuffers32 = pointers.back().data();
        buses[b].silenceFlags = 0;
    }

    // Only the rate and a stopped transport are set; all other context fields are zero.
    Vst::ProcessContext context {};
    context.sampleRate = rate;
    context.state = 0; // transport stopped: the controller's changes still reach the processor

    // The plug-in's output changes land here and are discarded with the block.
    ParameterChanges outputChanges;
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 0;
    data.inputs = nullptr;
    data.numOutputs = (int32) buses.size();
    data.outputs = buses.data();
    data.inputParameterChanges = changes;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = events;
    data.processContext = &context;
    // The tamper callback can alter any field, for example the sample count or the bus pointers,
    // just before the plug-in sees them.
    if (tamper)
        tamper (data);
    block.result = processRaw (data);
    return block;
}

float Plugin::peakOfNote (double seconds, ParameterChanges* changes)
{
    EventList note;
    note.noteOn (36);
    // At most 4096 samples a block and 200 blocks: a set-up that should
    // never have been accepted (a rate of 1e11) still finishes.
    const int32 blockSize = std::clamp<int32> (blockLimit, 1, 4096);
    // Blocks are needed to cover the seconds wanted. At 48000 Hz with a 512-sample limit, 1 second
    // needs ceil (93.75), which is 94 blocks. A result that is not finite, or at most 1, gives one
    // block.
    const double wanted = std::ceil (seconds * rate / blockSize);
    // Capped at 200 blocks, as the note above explains. With rate 1e11 the raw count is huge, so
    // 200 blocks run.
    const int blocks = std::isfinite (wanted) && wanted > 1 ? (int) std::min (wanted, 200.0) : 1;
    float peak = 0;
    for (int i = 0; i < blocks; ++i)
    {
        // The note and the parameter changes go only with the first block; later blocks run with
        // no input so the note can ring out.
        const auto block = process (blockSize, i == 0 ? &note : nullptr, i == 0 ? changes : nullptr);
        // -1 marks a failed block, non-finite output or a write outside the block, which sets it
        // apart from any real peak, which is zero or more.
        if (block.result != kResultOk || ! block.allFinite() || ! block.guardsIntact())
            return -1.0f;
        peak = std::max (peak, block.peak());
    }
    return peak;
}

// Lists ids in the controller's index order and skips any index whose info the controller refuses.
std::vector<ParamID> Plugin::parameterIds() const
{
    std::vector<ParamID> ids;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk)
            ids.push_back (info.id);
    }
    return ids;
}

// Empty when no parameter has this id, which cannot be told apart from an empty title.
std::string Plugin::titleOf (ParamID id) const
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk && info.id == id)
            return asciiOfHostText (info.title);
    }
    return {};
}

// Returns the first parameter whose ASCII title matches exactly, or ~0u when none does.
ParamID Plugin::findParameter (const std::string& title) const
{
    for (auto id : parameterIds())
        if (titleOf (id) == title)
            return id;
    return ~0u;
}

// Every requested flag bit must be set; other bits may be set too. Flags of 0 match the first
// parameter the controller describes.
ParamID Plugin::findParameterWithFlags (int32 flags) const
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & flags) == flags)
            return info.id;
    }
    return ~0u;
}

// One value per parameterIds entry, in the same order, so two lists taken at different times can
// be compared element by element.
std::vector<ParamValue> Plugin::normalizedValues() const
{
    std::vector<ParamValue> values;
    for (auto id : parameterIds())
        values.push_back (controller->getParamNormalized (id));
    return values;
}

// A refused getState gives an empty vector, the same as an empty state.
std::vector<char> Plugin::saveState()
{
    MemoryStream stream;
    if (component->getState (&stream) != kResultOk)
        return {};
    return stream.bytes;
}

// readLimit and sizeable shape the stream the plug-in reads, giving short reads or no
// ISizeableStream.
tresult Plugin::loadState (const std::vector<char>& bytes, int32 readLimit, bool sizeable)
{
    MemoryStream stream (bytes, readLimit, sizeable);
    const auto result = component->setState (&stream);
    // The controller is updated even when setState fails, so it reflects whatever state the
    // component ended up with.
    syncController();
    return result;
}

void Plugin::syncController()
{
    MemoryStream state;
    component->getState (&state);
    state.seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (&state);
}

// ---- state bytes ------------------------------------------------------------------------

// ---- editor views -----------------------------------------------------------------------

tresult PLUGIN_API PlugFrame::queryInterface (const TUID iid, void** obj)
{
#if SMTG_OS_LINUX
    // On Linux the frame also offers the run loop the host supplies, as the plug-in's view
    // requires. Any other interface comes from the frame itself.
    if (runLoop != nullptr && FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        return runLoop->queryInterface (iid, obj);
#endif
    return answer<IPlugFrame> (this, iid, obj);
}

tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    // Every request is counted and recorded, including ones that get refused.
    ++resizeRequests;
    lastAsked = *newSize;
    if (duringResize)
    {
        // (Once: the host's reaction to this request.)
        const auto reaction = std::move (duringResize);
        duringResize = nullptr;
        reaction();
        // A request that triggered the host's reaction is refused, and onSize is not called on a
        // view that may already be removed.
        lastAnswer = kResultFalse;
        return lastAnswer;
    }
    // Otherwise the requested size is granted straight away through the view's onSize.
    lastAnswer = view->onSize (newSize);
    return lastAnswer;
}

std::unique_ptr<EditorView> EditorView::create (Vst::IEditController& controller)
{
    // A controller without an editor gives a null view, and no EditorView is made.
    auto* view = controller.createView (Vst::ViewType::kEditor);
    if (view == nullptr)
        return nullptr;
    auto editor = std::unique_ptr<EditorView> (new EditorView());
    editor->view = view;
    // The frame belongs to the EditorView, so the view's pointer to it stays valid until close
    // clears it.
    view->setFrame (&editor->frame);
    return editor;
}

EditorView::~EditorView()
{
    close();
}

// Safe to call twice: after the first call the view is null and nothing more happens.
void EditorView::close()
{
    if (view == nullptr)
        return;
    remove();
    // The view pointer is cleared before the frame is taken away and the view released, so a
    // nested close through the frame finds nothing left to close.
    auto* closing = std::exchange (view, nullptr);
    closing->setFrame (nullptr);
    closing->release();
}

tresult EditorView::attach (void* parent)
{
#ifdef _WIN32
    const auto type = kPlatformTypeHWND;
#else
    const auto type = kPlatformTypeX11EmbedWindowID;
#endif
    if (view == nullptr)
        return kResultFalse;
    // Attached from the host's side from this call on: the host may remove
    // the view again before the call returns (through the frame).
    attached = true;
    // On refusal the view counts as not attached, so remove will not call removed for it.
    const auto result = view->attached (parent, type);
    if (result != kResultOk)
        attached = false;
    return result;
}

void EditorView::remove()
{
    // (Cleared first: a view may be removed again from inside its removal,
    // through the frame.)
    if (std::exchange (attached, false))
        view->removed();
}

// nullopt when there is no view or the view refuses to report its size.
std::optional<ViewRect> EditorView::size() const
{
    ViewRect rect {};
    if (view == nullptr || view->getSize (&rect) != kResultOk)
        return std::nullopt;
    return rect;
}

tresult EditorView::setContentScale (float factor)
{
    // (The host's reference to the view's scale support keeps the view while
    // the call runs, also when the host closes it meanwhile.)
    auto* support = queryInterfaceOf<IPlugViewContentScaleSupport> (view);
    // A view without scale support answers kNoInterface and is left untouched.
    if (support == nullptr)
        return kNoInterface;
    const auto result = support->setContentScaleFactor (factor);
    support->release();
    return result;
}

// Builds the bytes some plug-ins append to their state to carry the bypass flag: 8 zero bytes, the
// value tree, its size as 8 little-endian bytes, and the identifier without its terminator. With
// the tree's 29 bytes the trailer is 8 + 29 + 8 + 15, which is 60 bytes.
std::vector<char> privateDataTrailer (bool bypass)
{
    // The framework's binary value tree: type name, property count (a
    // compressed int: byte count, then the bytes), each property's name and
    // value (size, type marker: 2 true, 3 false), child count.
    std::vector<char> data;
    // Each name is stored with its terminating zero, so "Bypass" takes 7 bytes.
    auto text = [&] (const char* s) { data.insert (data.end(), s, s + std::strlen (s) + 1); };
    text ("JUCEPrivateData");
    data.insert (data.end(), { 1, 1 });
    text ("Bypass");
    data.insert (data.end(), { 1, 1, (char) (bypass ? 2 : 3) });
    // The final zero is the child count, which closes the tree.
    data.push_back (0);

    std::vector<char> trailer (8, 0);
    trailer.insert (trailer.end(), data.begin(), data.end());
    const auto size = (uint64) data.size();
    for (int i = 0; i < 8; ++i)
        trailer.push_back ((char) ((size >> (8 * i)) & 0xff));
    const char* identifier = "JUCEPrivateData";
    trailer.insert (trailer.end(), identifier, identifier + std::strlen (identifier));
    return trailer;
}

// Reads the text from a block of magic, 4-byte little-endian length, text and terminator. Returns
// empty if the magic is missing or the stated length runs past the data.
std::string textOfStateBlock (const std::vector<char>& state)
{
    if (state.size() < 9 || std::memcmp (state.data(), "VC2!", 4) != 0)
        return {};
    uint32 length = 0;
    for (int i = 0; i < 4; ++i)
        length |= (uint32) (unsigned char) state[(size_t) (4 + i)] << (8 * i);
    // The 9 covers the 8 header bytes and the terminator. A block with text "ab" needs at least 11
    // bytes.
    if ((size_t) length + 9 > state.size())
        return {};
    return std::string (state.data() + 8, length);
}

// Inverse of textOfStateBlock: "ab" becomes the magic, bytes 2, 0, 0, 0, then "ab" and a zero, 11
// bytes in all.
std::vector<char> stateBlockOf (const std::string& text)
{
    std::vector<char> block { 'V', 'C', '2', '!' };
    const auto length = (uint32) text.size();
    for (int i = 0; i < 4; ++i)
        block.push_back ((char) ((length >> (8 * i)) & 0xff));
    block.insert (block.end(), text.begin(), text.end());
    block.push_back (0);
    return block;
}

// Widens each byte as unsigned and always terminates within room. "abcdef" in a room of 4 gives
// "abc" and a zero; a room of 0 writes nothing.
void copyToHostText (const std::string& text, Vst::TChar* out, size_t room)
{
    if (room == 0)
        return;
    size_t i = 0;
    for (; i < text.size() && i + 1 < room; ++i)
        out[i] = (Vst::TChar) (unsigned char) text[i];
    out[i] = 0;
}

// Reads at most 128 characters, the size of a String128, and turns any character outside ASCII
// into '?'.
std::string asciiOfHostText (const Vst::TChar* text)
{
    std::string result;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        result += text[i] < 128 ? (char) text[i] : '?';
    return result;
}

// Scans quoted substrings in order and returns the first whose whole content parses as a number
// that is not finite, such as "inf" or "nan" as strtod reads them. In x="1" y="inf", "1" passes
// and "inf" is returned.
std::string firstNonFiniteNumber (const std::string& text)
{
    for (size_t open = text.find ('"'); open != std::string::npos; open = text.find ('"', open + 1))
    {
        const auto close = text.find ('"', open + 1);
        if (close == std::string::npos)
            break;
        const auto value = text.substr (open + 1, close - open - 1);
        char* end = nullptr;
        const double number = std::strtod (value.c_str(), &end);
        // The whole quote must parse: "1e999" overflows to infinity and is returned, while "inf2"
        // is not a complete number and is skipped.
        if (! value.empty() && end == value.c_str() + value.size() && ! std::isfinite (number))
            return value;
        // The next search starts after this closing quote, so quotes pair up in order and a
        // closing quote never opens the next substring.
        open = close;
    }
    return {};
}
} // namespace sdkhost
