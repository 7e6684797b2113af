#pragma once

#include <cstddef>
#include <string_view>

#include <juce_data_structures/juce_data_structures.h>

// XML from outside the plug-in: the text of a host's state block and of user
// preset files. Such text may come from another machine, another version, a
// damaged disk or someone who wants to crash the host, so it is parsed by a
// streaming parser (Expat) that checks every byte (well-formedness, UTF-8,
// duplicated attributes, undeclared entities), works without recursion and in
// time linear in the text, and counts depth, elements and attributes against
// the bounds below while it reads. The framework's own XML parser never sees
// outside text.
namespace untrusted_xml
{
// Real documents are far inside these bounds (two levels, 150 attributes on one element).
inline constexpr int maximumDepth = 32;
inline constexpr int maximumElements = 4096;
inline constexpr int maximumAttributesPerElement = 1024;
inline constexpr int maximumAttributes = 16384; // every attribute name becomes a pooled identifier
inline constexpr size_t maximumStateTextBytes = 4u * 1024u * 1024u;
inline constexpr size_t maximumPresetFileBytes = 1024u * 1024u;

// The document element of UTF-8 XML text as a value tree: each element's name
// becomes the node's type, its attributes become properties (text values, in
// document order), its child elements become children; character data,
// comments, CDATA sections and processing instructions are left out, as the
// framework's own XML-to-tree conversion leaves them out.
//
// The text ends at its first zero byte, if any. It is read as UTF-8 whatever
// its declaration says; a UTF-8 byte-order mark is allowed.
//
// Returns an invalid tree when the text is longer than maximumBytes, is not
// well-formed XML, declares a document type, or exceeds the depth, element or
// attribute bounds.
juce::ValueTree parse (const void* text, size_t numBytes, size_t maximumBytes);

// The number of bytes the framework's XML writer produces for text inside an
// attribute value (markup and characters outside printable ASCII become
// entities or numeric character references).
size_t escapedAttributeLength (const juce::String& text);
} // namespace untrusted_xml

// A number stored as text in outside XML, read the way the framework reads
// decimal text (leading white space skipped, an optional sign, "nan" and "inf"
// in any letter case, digits with an optional point and exponent, anything
// after that ignored, no digits reading as 0), but with a parse that is
// defined for every input: exponents of any length saturate to infinity or
// zero instead of overflowing an integer.
double parseStoredNumber (std::string_view text) noexcept;

// A stored value as a number: text through parseStoredNumber, numbers as they are.
double storedNumber (const juce::var& value);
