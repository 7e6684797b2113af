#include "UntrustedXml.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <expat.h>

namespace untrusted_xml
{
namespace
{
    struct ParserDeleter
    {
        void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
    };

    // Builds the tree from the parser's events with an explicit stack of open
    // elements; stops the parser as soon as a bound is exceeded.
    class TreeBuilder
    {
    public:
        explicit TreeBuilder (XML_Parser p) : parser (p)
        {
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetStartDoctypeDeclHandler (parser, startDoctype);
        }

        bool failed() const noexcept { return refused; }
        juce::ValueTree result() const { return root; }

    private:
        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            static_cast<TreeBuilder*> (userData)->openElement (name, attributes);
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            auto& self = *static_cast<TreeBuilder*> (userData);
            if (! self.open.empty())
                self.open.pop_back();
        }

        // A document type declaration could define entities; it is refused
        // before any of it is read.
        static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            static_cast<TreeBuilder*> (userData)->refuse();
        }

        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        void openElement (const XML_Char* name, const XML_Char** attributes)
        {
            if (refused)
                return;

            int count = 0;
            while (attributes[2 * count] != nullptr)
                ++count;

            attributeTotal += count;
            if (++elements > maximumElements || (int) open.size() >= maximumDepth
                || count > maximumAttributesPerElement || attributeTotal > maximumAttributes)
            {
                refuse();
                return;
            }

            juce::ValueTree node { juce::Identifier (name) };
            for (int i = 0; i < count; ++i)
                node.setProperty (juce::Identifier (attributes[2 * i]),
                                  juce::String::fromUTF8 (attributes[2 * i + 1]), nullptr);

            if (open.empty())
                root = node;
            else
                open.back().appendChild (node, nullptr);

            open.push_back (node);
        }

        XML_Parser parser;
        std::vector<juce::ValueTree> open;
        juce::ValueTree root;
        int elements = 0;
        int attributeTotal = 0;
        bool refused = false;
    };
} // namespace

juce::ValueTree parse (const void* text, size_t numBytes, size_t maximumBytes)
{
    if (text == nullptr || numBytes == 0 || numBytes > maximumBytes)
        return {};

    const auto* bytes = static_cast<const char*> (text);
    if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, numBytes)))
        numBytes = (size_t) (zero - bytes);

    if (numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    // The encoding is fixed here: a declaration naming another one is ignored.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return {};

    TreeBuilder builder (parser.get());
    const auto status = XML_Parse (parser.get(), bytes, (int) numBytes, XML_TRUE);

    if (status != XML_STATUS_OK || builder.failed())
        return {};

    return builder.result();
}

size_t escapedAttributeLength (const juce::String& text)
{
    size_t length = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (juce::uint32) p.getAndAdvance();

        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || (c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr);
        if (plain)
            length += 1;
        else if (c == '&')
            length += 5; // &amp;
        else if (c == '"')
            length += 6; // &quot;
        else if (c == '<' || c == '>')
            length += 4; // &lt; &gt;
        else
            length += 3 + (size_t) juce::String ((int) c).length(); // &#N;
    }

    return length;
}
} // namespace untrusted_xml

// ============================================================================
// Numbers stored as text
// ============================================================================

namespace
{
bool isAsciiSpace (char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

char lower (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c;
}

bool startsWithWord (std::string_view text, size_t at, const char* word) noexcept
{
    for (size_t i = 0; word[i] != 0; ++i)
        if (at + i >= text.size() || lower (text[at + i]) != word[i])
            return false;
    return true;
}
} // namespace

double parseStoredNumber (std::string_view text) noexcept
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Significant digits kept; later integer digits only raise the exponent,
    // later fraction digits are dropped (the framework's reading).
    constexpr int maximumSignificantDigits = 18;
    // Far beyond any double's exponent; saturating there keeps the sums below
    // from overflowing whatever the text holds.
    constexpr long long exponentCap = 100000;

    size_t i = 0;
    while (i < text.size() && isAsciiSpace (text[i]))
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    if (i < text.size() && lower (text[i]) == 'n')
        return startsWithWord (text, i, "nan") ? std::numeric_limits<double>::quiet_NaN() : 0.0;

    if (i < text.size() && lower (text[i]) == 'i')
        return startsWithWord (text, i, "inf") ? (negative ? -infinity : infinity) : 0.0;

    // The digits as the framework keeps them: leading zeros of the integer
    // part skipped, then at most 18 digits (zeros after the point count).
    char digits[maximumSignificantDigits] = {};
    int digitCount = 0;
    int integerDigits = 0;
    int firstNonZero = -1; // index in digits of the first digit other than 0
    long long extraExponent = 0;
    bool pointFound = false;
    bool leadingZeros = false;

    for (; i < text.size(); ++i)
    {
        const char c = text[i];

        if (isDigit (c))
        {
            if (digitCount >= maximumSignificantDigits)
            {
                if (! pointFound)
                    extraExponent = std::min (extraExponent + 1, exponentCap);
                continue;
            }

            if (! pointFound && digitCount == 0 && c == '0')
            {
                leadingZeros = true;
                continue;
            }

            if (firstNonZero < 0 && c != '0')
                firstNonZero = digitCount;
            if (! pointFound)
                ++integerDigits;
            digits[digitCount++] = c;
        }
        else if (c == '.' && ! pointFound)
        {
            pointFound = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && digitCount == 0)
        return 0.0;

    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '-' || text[j] == '+'))
            negativeExponent = text[j++] == '-';

        const size_t firstDigit = j;
        long long value = 0;
        for (; j < text.size() && isDigit (text[j]); ++j)
            value = std::min (value * 10 + (text[j] - '0'), exponentCap);

        if (j > firstDigit) // "1e" and "1e+" carry no exponent
            exponent = negativeExponent ? -value : value;
    }

    // Only zeros: the sign survives when a zero digit was kept ("-0.0"), as
    // the framework's reading gives.
    if (firstNonZero < 0)
        return (negative && digitCount > 0) ? -0.0 : 0.0;

    // The value is d.ddd x 10^leadingExponent: decide the cases far beyond
    // double's range before converting.
    exponent += extraExponent - (digitCount - integerDigits);
    const long long leadingExponent = exponent + (digitCount - firstNonZero) - 1;
    if (leadingExponent < std::numeric_limits<double>::min_exponent10 - 20)
        return negative ? -0.0 : 0.0;
    if (leadingExponent > std::numeric_limits<double>::max_exponent10 + 1)
        return negative ? -infinity : infinity;

    // digits x 10^exponent, handed to the locale-independent converter.
    char number[maximumSignificantDigits + 24] = {};
    std::memcpy (number, digits, (size_t) digitCount);
    size_t length = (size_t) digitCount;
    number[length++] = 'e';
    length = (size_t) (std::to_chars (number + length, number + sizeof (number), exponent).ptr - number);

    double value = 0.0;
    const auto result = std::from_chars (number, number + length, value, std::chars_format::scientific);

    if (result.ec == std::errc::result_out_of_range)
        value = leadingExponent > 0 ? infinity : 0.0;
    else if (result.ec != std::errc())
        value = 0.0;

    return negative ? -value : value;
}

double storedNumber (const juce::var& value)
{
    if (value.isString())
    {
        const auto& text = value.toString();
        return parseStoredNumber (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    return (double) value;
}
