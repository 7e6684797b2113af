#include "WrapperPrivateData.h"

#include "WellFormedUtf8.h"

#include <cstdint>
#include <cstring>

namespace
{
// The markers the framework's variant writer puts before a value.
enum Marker : unsigned char
{
    intMarker = 1,
    trueMarker = 2,
    falseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6
};

class Reader
{
public:
    Reader (const void* data, std::size_t size) noexcept
        : bytes (static_cast<const unsigned char*> (data)), remaining (data != nullptr ? size : 0)
    {
    }

    std::size_t left() const noexcept { return remaining; }

    bool byte (unsigned char& value) noexcept
    {
        if (remaining == 0)
            return false;
        value = *bytes++;
        --remaining;
        return true;
    }

    bool skip (std::size_t count) noexcept
    {
        if (count > remaining)
            return false;
        bytes += count;
        remaining -= count;
        return true;
    }

    // A zero-terminated string; its bytes without the terminator.
    bool string (const unsigned char*& text, std::size_t& length) noexcept
    {
        const auto* end = static_cast<const unsigned char*> (std::memchr (bytes, 0, remaining));
        if (end == nullptr)
            return false;
        text = bytes;
        length = (std::size_t) (end - bytes);
        return skip (length + 1);
    }

    // The framework's compressed integer: a byte with the number of bytes
    // that follow (the top bit marks a negative number), then the value's
    // bytes, least significant first. Only counts and sizes are read here,
    // so a negative value is refused.
    bool count (std::uint32_t& value) noexcept
    {
        unsigned char sizeByte = 0;
        if (! byte (sizeByte) || (sizeByte & 0x80) != 0 || sizeByte > 4)
            return false;

        value = 0;
        for (unsigned int i = 0; i < sizeByte; ++i)
        {
            unsigned char b = 0;
            if (! byte (b))
                return false;
            value |= (std::uint32_t) b << (8 * i);
        }
        return value <= 0x7fffffffu;
    }

    // A little-endian integer of n bytes.
    std::uint64_t littleEndian (std::size_t n) const noexcept
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i)
            value |= (std::uint64_t) bytes[i] << (8 * i);
        return value;
    }

    const unsigned char* position() const noexcept { return bytes; }

private:
    const unsigned char* bytes;
    std::size_t remaining;
};

bool equals (const unsigned char* text, std::size_t length, const char* expected) noexcept
{
    return length == std::strlen (expected) && std::memcmp (text, expected, length) == 0;
}

bool isSpace (unsigned char c) noexcept
{
    return c == ' ';
}

// A string value (printable ASCII) as the framework's variant reads it into
// a boolean: true when its text, read as a 32-bit integer (digits after
// optional blanks and a minus sign, wrapping around as the framework's
// reader does), is not 0, or when it says "true" or "yes" in any letter
// case, blanks around it aside.
bool stringAsBool (const unsigned char* text, std::size_t length) noexcept
{
    std::size_t start = 0;
    while (start < length && isSpace (text[start]))
        ++start;

    std::uint32_t number = 0;
    for (auto i = start + (start < length && text[start] == '-' ? 1 : 0); i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        number = number * 10u + (std::uint32_t) (text[i] - '0');
    if (number != 0)
        return true;

    auto end = length;
    while (end > start && isSpace (text[end - 1]))
        --end;

    auto says = [&] (const char* word)
    {
        const auto n = std::strlen (word);
        if (end - start != n)
            return false;
        for (std::size_t k = 0; k < n; ++k)
            if ((text[start + k] | 0x20) != (unsigned char) word[k])
                return false;
        return true;
    };
    return says ("true") || says ("yes");
}
} // namespace

std::optional<bool> wrapper_private_data::readBypass (const void* data, std::size_t size) noexcept
{
    Reader in (data, size);

    const unsigned char* type = nullptr;
    std::size_t typeLength = 0;
    if (! in.string (type, typeLength) || ! equals (type, typeLength, "JUCEPrivateData"))
        return std::nullopt;

    std::uint32_t properties = 0;
    // Every property takes at least three bytes (a name, its terminator, a size).
    if (! in.count (properties) || properties > in.left() / 3)
        return std::nullopt;

    bool bypass = false;
    for (std::uint32_t i = 0; i < properties; ++i)
    {
        const unsigned char* name = nullptr;
        std::size_t nameLength = 0;
        std::uint32_t valueSize = 0;
        unsigned char marker = 0;
        // Names are text: the framework's text type would read other bytes
        // its own way (a name that is "Bypass" only to it).
        if (! in.string (name, nameLength) || nameLength == 0
            || ! well_formed_utf8::isWellFormed ({ reinterpret_cast<const char*> (name), nameLength })
            || ! in.count (valueSize) || valueSize == 0 || valueSize > in.left() || ! in.byte (marker))
            return std::nullopt;

        // The size a value announces must be the size its type has; the
        // framework's reader goes by the type alone.
        const std::size_t payload = valueSize - 1;
        bool value = false;
        switch (marker)
        {
            case intMarker:
                if (payload != 4)
                    return std::nullopt;
                value = in.littleEndian (4) != 0;
                break;
            case trueMarker:
            case falseMarker:
                if (payload != 0)
                    return std::nullopt;
                value = marker == trueMarker;
                break;
            case doubleMarker:
            {
                if (payload != 8)
                    return std::nullopt;
                const auto bits = in.littleEndian (8);
                double number = 0.0;
                std::memcpy (&number, &bits, sizeof (number));
                value = number != 0.0;
                break;
            }
            case int64Marker:
                if (payload != 8)
                    return std::nullopt;
                value = in.littleEndian (8) != 0;
                break;
            case stringMarker:
            {
                // Printable ASCII and its terminator: text whose reading as a
                // flag is the same here as in the framework.
                if (payload == 0 || in.position()[payload - 1] != 0)
                    return std::nullopt;
                for (std::size_t k = 0; k + 1 < payload; ++k)
                    if (in.position()[k] < 0x20 || in.position()[k] > 0x7e)
                        return std::nullopt;
                value = stringAsBool (in.position(), payload - 1);
                break;
            }
            default:
                return std::nullopt; // arrays, binary data and anything unknown
        }

        if (! in.skip (payload))
            return std::nullopt;

        // A name given twice keeps its last value, as in the framework's tree.
        if (equals (name, nameLength, "Bypass"))
            bypass = value;
    }

    std::uint32_t children = 0;
    if (! in.count (children) || children != 0 || in.left() != 0)
        return std::nullopt;

    return bypass;
}
