#pragma once

#include <cstring>
#include <string>

#include <initializer_list>
#include <utility>

#include <juce_data_structures/juce_data_structures.h>

// Outside input built to crash or freeze the plug-in: XML for host states and
// preset files, and the state block around it. Regression tests and the fuzz
// targets' seed corpus use the same inputs.
namespace crafted
{
inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

inline juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock result;
    for (const auto& part : parts)
        result.append (part.getData(), part.getSize());
    return result;
}

inline juce::MemoryBlock repeated (const juce::String& piece, size_t times)
{
    juce::MemoryOutputStream out;
    for (size_t i = 0; i < times; ++i)
        out << piece;
    return out.getMemoryBlock();
}

// A plug-in state block: "VC2!", the text's length, the text, a zero byte.
inline juce::MemoryBlock stateBlock (const juce::MemoryBlock& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getSize());
    out.write (text.getData(), text.getSize());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock stateBlock (const juce::String& text)
{
    return stateBlock (bytesOf (text));
}

// The text of a state block.
inline juce::String textOfStateBlock (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// Deep nesting that a pre-parse check reading quoted values its own way did
// not see: the framework's parser takes the closing quote after "&#x" as part
// of the reference, so everything up to the next quote is markup to it.
inline juce::MemoryBlock nestingHiddenInAttribute (const juce::String& root, int levels = 40000)
{
    return joined ({ bytesOf ("<" + root + "><y a=\"&#x\" b=\">"), repeated ("<x>", (size_t) levels),
                     bytesOf ("\"/></" + root + ">") });
}

// The same with a comment: after "&#x" the framework's parser consumed the "<"
// of "<!--" and read the comment's contents as elements.
inline juce::MemoryBlock nestingHiddenBeforeComment (const juce::String& root, int levels = 40000)
{
    return joined ({ bytesOf ("<" + root + ">&#x<!--"), repeated ("<x>", (size_t) levels), bytesOf ("--></" + root + ">") });
}

// Lead bytes without their continuation bytes inside a comment: the
// framework's UTF-8 reading skipped past the end of its buffer.
inline juce::MemoryBlock invalidUtf8InComment (const juce::String& root, size_t numBytes = 1 << 20)
{
    juce::MemoryOutputStream out;
    out << "<" << root << "><!--";
    out.writeRepeatedByte ((char) 0xEF, numBytes);
    out << "--></" << root << ">";
    return out.getMemoryBlock();
}

// The position just inside the end of a document's root start tag (before
// ">" or "/>"). The plug-in's own documents carry no ">" inside values.
inline int endOfRootStartTag (const juce::String& text)
{
    int start = 0;
    while ((start = text.indexOfChar (start, '<')) >= 0 && (text[start + 1] == '?' || text[start + 1] == '!'))
        ++start;
    const auto end = text.indexOfChar (start, '>');
    return text[end - 1] == '/' ? end - 1 : end;
}

// An extra attribute on the root element of a document, its value given as
// raw bytes (already escaped where needed).
inline juce::MemoryBlock withRootAttribute (const juce::String& text, const juce::String& name,
                                            const juce::MemoryBlock& rawValue)
{
    const auto at = endOfRootStartTag (text);
    return joined ({ bytesOf (text.substring (0, at) + " " + name + "=\""), rawValue, bytesOf ("\"" + text.substring (at)) });
}

// Entity-dense text: one reference for every other character. The
// framework's parser appended one character per reference and copied the
// string each time, so loading took time in the square of the length.
inline juce::MemoryBlock entityDenseAttribute (const juce::String& text, size_t totalBytes)
{
    const auto room = totalBytes > (size_t) text.getNumBytesAsUTF8() + 8 ? totalBytes - (size_t) text.getNumBytesAsUTF8() - 8 : 0;
    return withRootAttribute (text, "x", repeated ("a&lt;", room / 5));
}

// Replaces the stored text of a value: "value" of the node whose "id" is id
// (state), or the attribute named id (preset).
inline juce::String withStoredValue (const juce::String& text, const juce::String& id, const juce::String& value)
{
    auto start = text.indexOf ("id=\"" + id + "\" value=\"");
    if (start >= 0)
        start += (int) (id.length() + 13);
    else if ((start = text.indexOf (" " + id + "=\"")) >= 0)
        start += id.length() + 3;
    else
        return text;

    const auto end = text.indexOfChar (start, '"');
    return text.replaceSection (start, end - start, value);
}

// Numbers whose exponents overflow a 32-bit integer in the framework's reading.
inline juce::String withOverflowingExponents (const juce::String& text, std::initializer_list<std::string> ids)
{
    const char* values[] { "1e9999999999", "-1e9999999999", "1e-9999999999" };
    auto result = text;
    size_t i = 0;
    for (const auto& id : ids)
        result = withStoredValue (result, id, values[i++ % 3]);
    return result;
}

// A state text whose PARAM node for id carries "value" twice (and "id" twice):
// the framework's reading used the first, its writer kept the last.
inline juce::String withDuplicatedAttributes (const juce::String& stateText, const juce::String& id)
{
    const auto start = stateText.indexOf ("<PARAM id=\"" + id + "\"");
    const auto end = stateText.indexOf (start, "/>") + 2;
    return stateText.replaceSection (start, end - start,
                                     "<PARAM id=\"" + id + "\" value=\"0.25\" value=\"7\" id=\"x\"/>");
}

// A state text whose current preset is a user preset with this name, given as
// raw UTF-8 bytes.
inline juce::MemoryBlock withUserPresetName (const juce::String& stateText, const juce::MemoryBlock& name)
{
    auto text = stateText.replace ("currentPresetKind=\"factory\"", "currentPresetKind=\"user\"");
    const auto start = text.indexOf ("currentPresetName=\"") + 19;
    const auto end = text.indexOfChar (start, '"');
    return joined ({ bytesOf (text.substring (0, start)), name, bytesOf (text.substring (end)) });
}

// The VST3 wrapper's trailer after the plug-in's block: a zero word, the
// private data, a 64-bit size field (normally the data's size), "JUCEPrivateData".
inline juce::MemoryBlock privateDataTrailer (const juce::MemoryBlock& privateData, juce::uint64 sizeField)
{
    juce::MemoryOutputStream out;
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 ((juce::int64) sizeField);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

// Private data of nested trees in the framework's binary tree format.
inline juce::MemoryBlock nestedPrivateData (int depth)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i <= depth; ++i)
    {
        out.writeString ("JUCEPrivateData");
        out.writeCompressedInt (0);                 // properties
        out.writeCompressedInt (i < depth ? 1 : 0); // children
    }
    return out.getMemoryBlock();
}

// Private data that announces a child count the data cannot hold.
inline juce::MemoryBlock privateDataWithChildren (int children)
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (0);
    out.writeCompressedInt (children);
    return out.getMemoryBlock();
}

// The private data as the wrapper writes it: one tree with the Bypass flag.
inline juce::MemoryBlock privateDataOf (bool bypass)
{
    juce::ValueTree tree ("JUCEPrivateData");
    tree.setProperty ("Bypass", bypass, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// Private data whose one property announces more bytes than its type takes:
// an int marker (4 bytes) followed by `hidden`, all counted as the value's
// size, then the tree's child count 0. A reader that steps over values by
// their announced size sees a plain tree; the framework's reader takes the
// int and then reads `hidden` as the tree's child count and children.
inline juce::MemoryBlock privateDataHiding (const juce::MemoryBlock& hidden)
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (1);
    out.writeString ("Bypass");
    out.writeCompressedInt (1 + 4 + (int) hidden.getSize());
    out.writeByte (1); // an int
    out.writeInt (0);
    out.write (hidden.getData(), hidden.getSize());
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

// Children nested `depth` levels deep, as the framework's reader meets them
// after a tree's properties: one child, whose one child, ...
inline juce::MemoryBlock nestedChildren (int depth)
{
    juce::MemoryOutputStream out;
    out.writeCompressedInt (1);
    for (int i = 0; i < depth; ++i)
    {
        out.writeString ("t");
        out.writeCompressedInt (0);
        out.writeCompressedInt (i + 1 < depth ? 1 : 0);
    }
    return out.getMemoryBlock();
}

// A child count as the framework's reader meets it after a tree's
// properties, followed by the first child: the reader reserves room for the
// whole count, then stores that child.
inline juce::MemoryBlock childCount (int children)
{
    juce::MemoryOutputStream out;
    out.writeCompressedInt (children);
    out.writeString ("t");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

// The size of the private data a component state's trailer announces, or 0
// when the state does not end with a trailer.
inline size_t trailerSizeOf (const juce::MemoryBlock& component)
{
    constexpr size_t identifier = 15; // "JUCEPrivateData"
    const auto size = component.getSize();
    if (size < identifier + 16 || std::memcmp (static_cast<const char*> (component.getData()) + size - identifier, "JUCEPrivateData", identifier) != 0)
        return 0;
    const auto field = (size_t) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (component.getData()) + size - identifier - 8);
    return field <= size - identifier - 16 ? field + identifier + 16 : 0;
}
} // namespace crafted
