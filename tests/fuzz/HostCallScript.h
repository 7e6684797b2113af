#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

// The byte form of a sequence of host calls (fuzz_hostcalls reads it, the
// seed writer writes it). Each call is one operation byte followed by its
// operands; a number is either an index into the call's table of values that
// matter, or (selector 255) the raw bytes of the value itself.
namespace host_call_script
{
enum Op : uint8_t
{
    setup = 0,           // rate, maximum block
    process = 1,         // sample count, note (byte), change count (byte), changes (parameter, value)
    setParameter = 2,    // parameter, value (through the controller)
    stateRoundTrip = 3,  // bytes per read, sizeable (byte)
    trailerAlone = 4,    // bypass (byte)
    ownBlockTrailer = 5, // bypass (byte)
    tamperedProcess = 6, // kind (byte)
    rawState = 7,        // length (byte, times 4), bytes, bytes per read, sizeable (byte)
    arrange = 8,         // main bus's arrangement, the other buses', calls around it (byte: arrangeSteps)
    indexCall = 9,       // call (byte: IndexCallKind), index
    eventFlood = 10,     // event count, order (byte: EventOrder), kinds (byte: eventKinds)
    valueText = 11,      // parameter, text (an index into texts, or raw: length byte and characters), value
    message = 12,        // half (byte: 0 controller, 1 component), kind (byte: MessageKind), text, address
    viewCall = 13,       // call (byte: ViewCallKind), rectangle (four numbers from viewSides), scale
    trackName = 14,      // length (a number from nameLengths), form (byte: TrackNameForm), colour (byte)
    opCount = 15
};

// Messages a host may pass to a half's notify (IConnectionPoint).
enum MessageKind : uint8_t
{
    noMessage,
    withoutAttributes,
    withoutId,
    text,             // the text operand
    unterminatedText, // the text operand, filling the room without a zero
    address,          // an address operand as the controller's
    messageKinds
};

// Numbers a message may give as the controller's address (raw: any).
constexpr int64_t addresses[] { 0, 1, 0x1000, -1, 0x7fffffffffffffffll };

// What a host may ask of the editor's view, and do to its window (the view
// exists where there is a display; without one these calls are left out).
enum ViewCallKind : uint8_t
{
    onSize,
    checkSizeConstraint,
    contentScale,
    attach,            // to a window of the host's
    hostResize,        // the host resizes the plug-in's window to the rectangle's size
    closeDuringResize, // the host closes the view inside the resize request of a scale change
    viewCallKinds
};

// Track names (the track's name and colour a host hands the controller):
// their lengths, and how the host's attribute list hands them over (bits).
constexpr int32_t nameLengths[] { 0, 1, 127, 128, 129, 1000 };

enum TrackNameForm : uint8_t
{
    repeatedWithoutZero = 1, // the name again and again to the room's end, no zero
    pairCutAtTheEnd = 2,     // the name's last character a pair's first half
    surrogatesAlone = 4      // halves of pairs alone inside the name
};

// Sides and positions of a view's rectangle, and content scales.
constexpr int32_t viewSides[] { 0, 1, -1, 820, 1160, 23200, 32767, 0x7fffffff, -0x7fffffff - 1 };
constexpr float scales[] { 1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 0.0f, -1.0f, 8.0f, 9.0f, 1000.0f, 1.0e-30f };

// What comes with a layout change (bits of the operand): deactivation
// before, a set-up and an activation after (none of them: a layout changed
// between set-up and processing).
enum ArrangeStep : uint8_t
{
    deactivateFirst = 1,
    setupAfter = 2,
    activateAfter = 4
};

// Speaker arrangements: mono, stereo, 5.1, none, every speaker, the top
// speaker alone (bit 63).
constexpr uint64_t arrangements[] { 1ull << 19, 0x3, 0x3f, 0, ~0ull, 1ull << 63 };

// The calls that take an index, an ID or a bus number.
enum IndexCallKind : uint8_t
{
    parameterInfo,
    audioOutputBusInfo,
    eventInputBusInfo,
    activateAudioOutput,
    outputArrangement,
    controllerUnitInfo,
    programListInfo,
    programName,
    componentUnitInfo,
    classInfo,
    classInfo2,
    classInfoUnicode,
    midiControllerAssignment,
    indexCallKinds
};

constexpr int32_t indices[] { -1, 0, 1, 6, 7, 75, 76, 148, 149, 100000, 0x7fffffff, -0x7fffffff - 1 };

// Events in one block: how many, in which order, of which kinds.
constexpr int32_t eventCounts[] { 0, 1, 100, 1000, 16383, 16384, 20000 };

enum EventOrder : uint8_t
{
    byOffset,
    reversed,
    shuffled,
    eventOrders
};

// Kinds of events beside note-ons (bits of the operand): note-offs, poly
// pressure, data events (some without bytes), offsets outside the block.
enum EventKind : uint8_t
{
    noteOffs = 1,
    polyPressure = 2,
    dataEvents = 4,
    offsetsOutside = 8
};

// Texts a host may hand in for a parameter's value, also with a decimal
// comma and with numbers that read two ways (and, in a message, as a text
// between the halves).
constexpr const char* texts[] { "nan", "NaN", " nan", "nanny", "inf", "-inf", "1e999", "", "   ", "0.5", "1", "-3",
                                "On", "off", "Sine", "Triangle", "hello", "0,5", "-3,25 dB", "1,5e1", "1,500",
                                "1,234.5", "1.234,5", "1,5,7", "1 000" };

constexpr uint8_t raw = 255;

// Parameters: an index into the plug-in's list, or one of these.
constexpr uint8_t outputGain = 254, bypass = 253, everyParameter = 252;

// Sample counts relative to the set-up's maximum block.
enum SampleCount : uint8_t
{
    maximum,
    onePastMaximum,
    twiceMaximum,
    one,
    zero,
    minusOne,
    smallest,
    sampleCountKinds
};

constexpr double rates[] { 48000.0, 44100.0, 8000.0, 768000.0, 0.0, -1.0, 1.0, 7999.0, 768001.0, 3e11, 1e-310 };
constexpr int32_t blocks[] { 512, 1, 64, 65536, 65537, 0, -1, 1 << 24, 0x7fffffff };

// Bytes a stream hands out per read (0: the whole rest).
constexpr int32_t readSizes[] { 0, 1, 7, 4096 };

// Parameter values; NaN and infinity come as raw values.
constexpr double values[] { 0.0, 1.0, 0.3, 0.5, -0.5, 1.5 };

struct Writer
{
    std::vector<uint8_t> bytes;

    template <typename T>
    Writer& rawValue (T value)
    {
        bytes.push_back (raw);
        uint8_t buffer[sizeof (T)];
        std::memcpy (buffer, &value, sizeof (T));
        bytes.insert (bytes.end(), buffer, buffer + sizeof (T));
        return *this;
    }
    Writer& byte (uint8_t b)
    {
        bytes.push_back (b);
        return *this;
    }

    Writer& setupCall (double rate, int32_t block)
    {
        byte (setup);
        rawValue (rate);
        return rawValue (block);
    }
    Writer& processCall (SampleCount count, bool note, std::initializer_list<std::pair<uint8_t, double>> changes = {})
    {
        byte (process).byte (count).byte (note ? 1 : 0).byte ((uint8_t) changes.size());
        for (const auto& [parameter, value] : changes)
            byte (parameter).rawValue (value);
        return *this;
    }
    Writer& setParameterCall (uint8_t parameter, double value)
    {
        byte (setParameter).byte (parameter);
        return rawValue (value);
    }
    Writer& stateRoundTripCall (int32_t bytesPerRead, bool sizeable)
    {
        byte (stateRoundTrip).rawValue (bytesPerRead);
        return byte (sizeable ? 1 : 0);
    }
    Writer& arrangeCall (uint64_t main, uint64_t others, uint8_t steps)
    {
        byte (arrange).rawValue (main).rawValue (others);
        return byte (steps);
    }
    Writer& indexCallCall (IndexCallKind kind, int32_t index)
    {
        byte (indexCall).byte (kind);
        return rawValue (index);
    }
    Writer& eventFloodCall (int32_t count, EventOrder order, uint8_t kinds)
    {
        byte (eventFlood).rawValue (count).byte (order);
        return byte (kinds);
    }
    Writer& valueTextCall (uint8_t parameter, uint8_t text, double value)
    {
        byte (valueText).byte (parameter).byte (text);
        return rawValue (value);
    }
    // A text of raw characters (UTF-16 units, surrogates alone among them).
    Writer& rawText (std::initializer_list<uint16_t> characters)
    {
        byte (raw).byte ((uint8_t) characters.size());
        for (auto c : characters)
            byte ((uint8_t) (c & 0xff)).byte ((uint8_t) (c >> 8));
        return *this;
    }
    Writer& messageCall (bool toComponent, MessageKind kind)
    {
        return byte (message).byte (toComponent ? 1 : 0).byte (kind);
    }
    Writer& viewCallCall (ViewCallKind kind, int32_t left, int32_t top, int32_t right, int32_t bottom, float scale)
    {
        byte (viewCall).byte (kind).rawValue (left).rawValue (top).rawValue (right).rawValue (bottom);
        return rawValue (scale);
    }
    Writer& trackNameCall (int32_t length, uint8_t form)
    {
        return byte (trackName).rawValue (length).byte (form).byte (0x80);
    }
};

// Reads operands; past the end every byte reads as zero.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool done() const noexcept { return at >= size; }
    uint8_t byte() noexcept { return at < size ? data[at++] : 0; }

    template <typename T>
    T rawValue() noexcept
    {
        uint8_t buffer[sizeof (T)] {};
        for (auto& b : buffer)
            b = byte();
        T value;
        std::memcpy (&value, buffer, sizeof (T));
        return value;
    }

    template <typename T, size_t n>
    T pick (const T (&table)[n]) noexcept
    {
        const auto selector = byte();
        return selector == raw ? rawValue<T>() : table[selector % n];
    }
};
} // namespace host_call_script
