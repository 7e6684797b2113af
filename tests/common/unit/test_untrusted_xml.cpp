/*
 * Tests the bounded XML reader that states and preset files go through, and the number reading
 * that stored values use. The reader must accept well-formed UTF-8 text within its depth, element,
 * attribute and byte limits, refuse everything else, and build the same tree that juce::parseXML
 * followed by ValueTree::fromXml builds, including from the plug-in's own state and preset files.
 * escapedAttributeLength is checked against XmlElement's writer. parseStoredNumber must give fixed
 * bit patterns for given texts and saturate on exponents of any length. The helpers below build
 * nested, attribute-heavy and repeated text for these checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "KorvaldaAudioProcessor.h"
#include "ScratchHome.h"
#include "UntrustedXml.h"

namespace
{
// The limit defaults to the state-text bound, so a case meets only the structural limits unless it
// passes a smaller byte limit.
juce::ValueTree parseText (const std::string& text, size_t limit = untrusted_xml::maximumStateTextBytes)
{
    return untrusted_xml::parse (text.data(), text.size(), limit);
}

// nested (2, "<b/>") gives "<a><a><b/></a></a>": the leaf adds one more level, which is why a leaf
// inside maximumDepth levels is refused.
std::string nested (int depth, const std::string& leaf = {})
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    s += leaf;
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}

// withAttributes (2) gives <a x0="1" x1="1"/>; the names all differ, so only the per-element count
// can make it fail.
std::string withAttributes (int count)
{
    std::string s ("<a");
    for (int i = 0; i < count; ++i)
        s += " x" + std::to_string (i) + "=\"1\"";
    return s + "/>";
}

// Reserving up front keeps the 200000-unit texts of the entity test from reallocating as they
// grow.
std::string repeated (const std::string& piece, size_t times)
{
    std::string s;
    s.reserve (piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}
} // namespace

TEST (UntrustedXml, AcceptsWellFormedTextWithinTheBoundsAndRefusesEverythingElse)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool accepted;
    };
    // The two malformed-reference cases put more nesting than allowed, or elements, after a broken
    // reference: a reader that resynchronised after the reference would see structure there, so
    // the text must be refused whole.
    const std::vector<Case> cases {
        { "declaration, comment, CDATA, text", "<?xml version=\"1.0\"?>\r\n<!-- c --><a b='1'><c/><![CDATA[<<]]>t</a>", true },
        { "processing instruction and trailing comment", "<a/><?pi x?><!-- end -->\n", true },
        { "UTF-8 byte-order mark", "\xEF\xBB\xBF<a/>", true },
        { "depth at the limit", nested (untrusted_xml::maximumDepth), true },
        { "depth beyond the limit", nested (untrusted_xml::maximumDepth + 1), false },
        { "leaf beyond the depth limit", nested (untrusted_xml::maximumDepth, "<b/>"), false },
        { "attributes at the limit", withAttributes (untrusted_xml::maximumAttributesPerElement), true },
        { "attributes beyond the limit", withAttributes (untrusted_xml::maximumAttributesPerElement + 1), false },
        { "document type", "<!DOCTYPE a><a/>", false },
        { "entity declarations", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a x=\"&e;\"/>", false },
        { "undeclared entity", "<a x=\"&unknown;\"/>", false },
        { "duplicated attribute", "<a value=\"0.25\" value=\"7\"/>", false },
        { "unquoted attribute hiding nesting", "<a x=y\"><b><b>\"", false },
        { "malformed reference before a quote", "<r><y a=\"&#x\" b=\">" + nested (100) + "\"/></r>", false },
        { "malformed reference before a comment", "<r>&#x<!--<x><x>--></r>", false },
        { "reference to a character XML forbids", "<a x=\"&#0;\"/>", false },
        { "reference beyond Unicode", "<a x=\"&#x110000;\"/>", false },
        { "lone continuation byte", "<a x=\"\x80\"/>", false },
        { "overlong encoding", "<a x=\"\xC0\xAF\"/>", false },
        { "encoded surrogate", "<a x=\"\xED\xA0\x80\"/>", false },
        { "truncated sequence at the end", "<a/><!--\xE2\x82", false },
        { "invalid bytes inside a comment", "<a><!--" + std::string (1000, '\xEF') + "--></a>", false },
        { "unterminated comment", "<a><!-- ", false },
        { "unclosed", "<a><b></b>", false },
        { "close without open", "</a>", false },
        { "text after the document element", "<a/>junk", false },
        { "second document element", "<a/><b/>", false },
        { "empty", "", false },
        { "only white space", " \r\n", false },
    };
    // Only validity is compared here; what the accepted texts build is checked in the next test.
    for (const auto& c : cases)
        EXPECT_EQ (parseText (c.text).isValid(), c.accepted) << c.name;

    // The root plus maximumElements - 1 children is exactly maximumElements elements; appending
    // one more <p/> goes one over and must be refused.
    std::string manyElements ("<r>");
    for (int i = 1; i < untrusted_xml::maximumElements; ++i)
        manyElements += "<p/>";
    EXPECT_TRUE (parseText (manyElements + "</r>").isValid());
    EXPECT_FALSE (parseText (manyElements + "<p/></r>").isValid());

    // This builds maximumAttributes / 1000 + 1 elements of 1000 attributes each, always more than
    // maximumAttributes in total (with 2500 as the bound: 3 elements, 3000 attributes). The names
    // carry both counters, so none repeats.
    std::string manyAttributes ("<r>");
    for (int i = 0; i <= untrusted_xml::maximumAttributes / 1000; ++i)
    {
        manyAttributes += "<p";
        for (int a = 0; a < 1000; ++a)
            manyAttributes += " a" + std::to_string (i) + "_" + std::to_string (a) + "=\"\"";
        manyAttributes += "/>";
    }
    EXPECT_FALSE (parseText (manyAttributes + "</r>").isValid());

    // The text is 10 bytes: a limit of 10 accepts it and 9 refuses it, so the byte limit is
    // inclusive.
    const std::string small ("<a x=\"1\"/>");
    EXPECT_TRUE (parseText (small, small.size()).isValid());
    EXPECT_FALSE (parseText (small, small.size() - 1).isValid());
}

TEST (UntrustedXml, BuildsTheTreeTheFrameworkWouldBuild)
{
    // Attributes cover the predefined and numeric references, a tab and a line feed given as
    // references, and a character beyond 16 bits; the root mixes text, children, a comment and an
    // empty attribute.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<Root b=\"2\" a=\"&lt;&amp;&gt;&quot;&apos;\" t=\"tab&#9;line&#10;end\" n=\"caf\xC3\xA9 &#x1F600;\">"
        "text<Child id=\"x\" value=\"0.5\"/><!-- skipped --><Child id=\"y\"><Inner q=\"\"/></Child>more</Root>";
    const auto tree = parseText (text);
    ASSERT_TRUE (tree.isValid());

    // The declaration's encoding is ignored, as it always was: the text is UTF-8.
    const auto expected = juce::ValueTree::fromXml (*juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size())
                                                                         .replace ("ISO-8859-1", "UTF-8")));
    // On failure both trees are printed as XML so the differing node can be seen.
    EXPECT_TRUE (tree.isEquivalentTo (expected)) << tree.toXmlString() << "\n"
                                                 << expected.toXmlString();

    // "b" comes before "a" in the text, so the first property being "b" shows attributes are kept
    // in document order, not sorted.
    EXPECT_EQ (tree.getPropertyName (0).toString(), "b"); // document order
    EXPECT_EQ (tree["a"].toString(), "<&>\"'");
    EXPECT_EQ (tree["n"].toString(), juce::String (juce::CharPointer_UTF8 ("caf\xC3\xA9 \xF0\x9F\x98\x80")));
    // Attribute values stay strings even where they look like numbers.
    EXPECT_TRUE (tree["b"].isString());

    // A zero byte ends the text.
    const std::string withZero ("<a x=\"1\"/>\0<b", 13);
    // Built with an explicit length, the string keeps the bytes after the zero; the valid result
    // shows the unclosed "<b" after it is never read.
    EXPECT_TRUE (parseText (withZero).isValid());
}

TEST (UntrustedXml, ReadsWhatThePlugInWritesExactlyAsTheFrameworkDid)
{
    ScratchHome home;
    KorvaldaAudioProcessor processor;
    // A fixed seed gives every run the same parameter values.
    juce::Random random (31);
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
    // The preset name mixes an accented letter, quotes, markup characters and a CJK character, so
    // the state exercises both escaping and multi-byte UTF-8.
    processor.setCurrentUserPreset (juce::CharPointer_UTF8 ("Caf\xC3\xA9 \"<&>\" \xE6\x97\xA5"));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // By these offsets the XML text starts 8 bytes into the block, which holds one more byte after
    // it, hence the size minus 9.
    const auto* text = static_cast<const char*> (state.getData()) + 8;
    const auto length = state.getSize() - 9;
    const auto fromFramework = juce::ValueTree::fromXml (*juce::parseXML (juce::String::fromUTF8 (text, (int) length)));
    EXPECT_TRUE (parseText (std::string (text, length)).isEquivalentTo (fromFramework));

    juce::String stored, error;
    ASSERT_TRUE (processor.saveUserPreset ("Written", stored, error)) << error;
    juce::MemoryBlock preset;
    // The preset file is parsed under the preset-file byte bound instead of the state bound.
    ASSERT_TRUE (KorvaldaAudioProcessor::getUserPresetFolder().getChildFile (stored + edition::presetExtension).loadFileAsData (preset));
    const auto presetFromFramework = juce::ValueTree::fromXml (*juce::parseXML (preset.toString()));
    EXPECT_TRUE (untrusted_xml::parse (preset.getData(), preset.getSize(), untrusted_xml::maximumPresetFileBytes)
                     .isEquivalentTo (presetFromFramework));
}

TEST (UntrustedXml, EntityDenseValuesDecodeWhole)
{
    // Each reference decodes to one character; the whole value arrives in one piece.
    const size_t units = 200000;
    // x holds 200000 "a&lt;" units, each decoding to "a<" (400000 characters); y holds 200000
    // "&#233;", each one character.
    const auto tree = parseText ("<a x=\"" + repeated ("a&lt;", units) + "\" y=\"" + repeated ("&#233;", units) + "\"/>");
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ ((size_t) tree["x"].toString().length(), 2 * units);
    EXPECT_EQ ((size_t) tree["y"].toString().length(), units);
}

TEST (UntrustedXml, EscapedLengthIsWhatTheFrameworksWriterProduces)
{
    // A fixed seed keeps the 200 random values the same from run to run.
    juce::Random random (5);
    // The alphabet mixes plain ASCII with characters the writer escapes (&, quotes, <, >, tab,
    // line ends), 0x7f, and characters taking two, three and four bytes in UTF-8.
    const std::vector<juce::juce_wchar> alphabet { 'a', 'Z', '0', ' ', '&', '"', '\'', '<', '>', '\t', '\n', '\r', '!',
                                                   '`', '^', 0x7f, 0xe9, 0x2028, 0xffff - 2, 0x1F600, 0x10FFFF };
    for (int round = 0; round < 200; ++round)
    {
        juce::String value;
        // nextInt (40) gives 0 to 39 characters, so an empty value is among the rounds.
        for (int i = random.nextInt (40); --i >= 0;)
            value << juce::String::charToString (alphabet[(size_t) random.nextInt ((int) alphabet.size())]);

        juce::XmlElement element ("e");
        element.setAttribute ("v", value);
        // Single-line output without a header is just <e v="..."/>: the six bytes before the value
        // and the three after make the 9 taken away.
        const auto written = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        // <e v="..."/>
        EXPECT_EQ (untrusted_xml::escapedAttributeLength (value), written.getNumBytesAsUTF8() - 9) << written;
    }
}

// Stored values read alike on every system: a preset file or state written
// on Linux restores the same parameter values on Windows and back (the
// framework's own reading differs between them). The bits are those read on
// Linux, where they equal the framework's reading (the test above).
TEST (StoredNumbers, ReadTheSameOnEverySystem)
{
    // Several cases pin the reading down by sharing bits: "1e", "1e+", "1e-", "1,5" and "12abc"
    // read only their leading number; "-0" reads as "0" but "-0.0" keeps its sign; every NaN
    // spelling gives one pattern; "infantry" reads as "inf"; and text that starts no number ("n",
    // "nope", "", "-", "e5") reads as "0".
    const std::vector<std::pair<const char*, std::uint64_t>> cases {
        { "0", 0x0000000000000000ULL },
        { "1", 0x3ff0000000000000ULL },
        { "-1", 0xbff0000000000000ULL },
        { "+2", 0x4000000000000000ULL },
        { "0.5", 0x3fe0000000000000ULL },
        { ".5", 0x3fe0000000000000ULL },
        { "5.", 0x4014000000000000ULL },
        { "  \t0.25", 0x3fd0000000000000ULL },
        { "1e3", 0x408f400000000000ULL },
        { "1E-3", 0x3f50624dd2f1a9fcULL },
        { "2.5e+2", 0x406f400000000000ULL },
        { "1e", 0x3ff0000000000000ULL },
        { "1e+", 0x3ff0000000000000ULL },
        { "1e-", 0x3ff0000000000000ULL },
        { "-0", 0x0000000000000000ULL },
        { "-0.0", 0x8000000000000000ULL },
        { "0.0001", 0x3f1a36e2eb1c432dULL },
        { "123456789012345678901234567890", 0x45f8ee90ff6c373eULL },
        { "0.000000000000000000000012345", 0x0000000000000000ULL },
        { "3.14159265358979323846264", 0x400921fb54442d18ULL },
        { "1e300", 0x7e37e43c8800759cULL },
        { "-1e300", 0xfe37e43c8800759cULL },
        { "1e308", 0x7fe1ccf385ebc8a0ULL },
        { "1.7976931348623157e308", 0x7fefffffffffffffULL },
        { "2.2250738585072014e-308", 0x0010000000000000ULL },
        { "1e-300", 0x01a56e1fc2f8f359ULL },
        { "nan", 0x7ff8000000000000ULL },
        { "NaN", 0x7ff8000000000000ULL },
        { "-nan", 0x7ff8000000000000ULL },
        { "inf", 0x7ff0000000000000ULL },
        { "-Infinity", 0xfff0000000000000ULL },
        { "INF", 0x7ff0000000000000ULL },
        { "n", 0x0000000000000000ULL },
        { "i", 0x0000000000000000ULL },
        { "nope", 0x0000000000000000ULL },
        { "infantry", 0x7ff0000000000000ULL },
        { "banana", 0x0000000000000000ULL },
        { "", 0x0000000000000000ULL },
        { "-", 0x0000000000000000ULL },
        { ".", 0x0000000000000000ULL },
        { "e5", 0x0000000000000000ULL },
        { "0x10", 0x0000000000000000ULL },
        { "12abc", 0x4028000000000000ULL },
        { "1,5", 0x3ff0000000000000ULL },
        { "9999999999999999999", 0x43e158e460913d00ULL },
        { "0.30000001192092896", 0x3fd3333340000000ULL },
        { "1e39", 0x48078287f49c4a1dULL },
        { "-1e39", 0xc8078287f49c4a1dULL },
        { "123.456e-7", 0x3ee9e3fe580f5494ULL },
        { "00000001.5", 0x3ff8000000000000ULL },
        { "1.5e0010", 0x420bf08eb0000000ULL },
    };
    // Bits are compared through memcpy because == would hide the sign of a zero and never match a
    // NaN.
    for (const auto& [text, bits] : cases)
    {
        const double value = parseStoredNumber (text);
        std::uint64_t read = 0;
        std::memcpy (&read, &value, sizeof (read));
        EXPECT_EQ (read, bits) << text;
    }
}

TEST (StoredNumbers, ExponentsOfAnyLengthSaturate)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // Exponents far beyond any integer type still end at infinity or zero. The case with 400 zeros
    // and e-400 reads exactly 1.0, so the long digit run does not saturate before the exponent is
    // applied.
    const std::vector<std::pair<std::string, double>> cases {
        { "1e9999999999", infinity },
        { "-1e9999999999", -infinity },
        { "1e-9999999999", 0.0 },
        { "1e" + std::string (10000, '9'), infinity },
        { "0.5e-99999999999999999999999", 0.0 },
        { std::string (5000, '9'), infinity },           // beyond double as an integer
        { "1" + std::string (400, '0') + "e-400", 1.0 }, // the exponent brings it back into range
        { "1e400", infinity },
        { "1e-400", 0.0 },
    };
    // Only the first 40 characters go into a failure message, since some texts run to 10000
    // characters.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (parseStoredNumber (text), expected) << text.substr (0, 40);

    // A var holding text goes through the same reading; a var holding a double or an int comes
    // back as that number.
    EXPECT_EQ (storedNumber (juce::var (juce::String ("0.25"))), 0.25);
    EXPECT_EQ (storedNumber (juce::var (0.75)), 0.75);
    EXPECT_EQ (storedNumber (juce::var (3)), 3.0);
}
