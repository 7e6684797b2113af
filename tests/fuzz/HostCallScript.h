#pragma once

#include <cstdint>
#include <cstring>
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
    opCount = 8
};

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
