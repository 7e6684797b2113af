#include "KorvaldaAudioProcessor.h"

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <vector>

#include "DiagnosticsLog.h"
#include "StateValues.h"

// ============================================================================
// ID predicates and defaults for values a state or preset lacks
// ============================================================================

namespace
{
bool endsWith (const juce::String& id, const char* suffix)
{
    return id.endsWith (suffix);
}


int clampVoiceIndex (int voice) noexcept
{
    return (voice == 1 || voice == 2) ? voice : 0;
}

const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier parameterNodeType { "PARAM" };

const juce::Identifier editorSkinProperty { "editorSkin" };
const juce::Identifier presetKindProperty { "currentPresetKind" };
const juce::Identifier presetNameProperty { "currentPresetName" };
const juce::Identifier factoryIndexProperty { "currentFactoryPresetIndex" };

// A stored integer; digits beyond the range of int saturate instead of
// overflowing.
int storedInteger (const juce::var& value)
{
    if (value.isString())
    {
        const auto parsed = std::strtoll (value.toString().toRawUTF8(), nullptr, 10);
        return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, parsed);
    }
    const double number = (double) value;
    return std::isfinite (number) ? (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, number) : 0;
}

constexpr const char* factoryKind = "factory";
constexpr const char* userKind = "user";
} // namespace

bool idEquals (const juce::String& a, const juce::String& b)
{
    return a.isNotEmpty() && b.isNotEmpty() && a == b;
}

bool isMuteParameterId (const juce::String& id)
{
    if (id.isEmpty())
        return false;

    for (int module = 0; module < edition::moduleCount; ++module)
    {
        const auto ids = moduleVoiceIds (module);
        for (int voice = 0; voice < 3; ++voice)
            if (id == ids[(size_t) (voice_id_slot::perVoice * voice + voice_id_slot::mute)])
                return true;
    }
    return false;
}

bool isDigitalPlusParameterId (const juce::String& id)
{
    if (id.isEmpty())
        return false;

    for (int module = 0; module < edition::moduleCount; ++module)
    {
        const auto ids = moduleVoiceIds (module);
        for (size_t i = (size_t) voice_id_slot::digitalPlusStart; i < ids.size(); ++i)
            if (id == ids[i])
                return true;
    }
    return false;
}

bool isLfoParameterId (const juce::String& id)
{
    if (id.isEmpty())
        return false;

    for (int module = 0; module < edition::moduleCount; ++module)
    {
        const auto ids = moduleModulationIds (module);
        for (int voice = 0; voice < 3; ++voice)
            for (int slot = 0; slot < lfoIdsPerVoice; ++slot)
                if (id == ids[(size_t) (modulationIdsPerVoice * voice + slot)])
                    return true;
    }
    return false;
}

bool isEnvelopeParameterId (const juce::String& id)
{
    if (id.isEmpty())
        return false;

    for (int module = 0; module < edition::moduleCount; ++module)
    {
        const auto ids = moduleModulationIds (module);
        for (int voice = 0; voice < 3; ++voice)
            for (int slot = lfoIdsPerVoice; slot < modulationIdsPerVoice; ++slot)
                if (id == ids[(size_t) (modulationIdsPerVoice * voice + slot)])
                    return true;
    }
    return false;
}

juce::StringArray lfoIdsOfVoice (ModulationIdTable modulationIds, int voice)
{
    const int first = modulationIdsPerVoice * clampVoiceIndex (voice);
    juce::StringArray ids;
    for (int i = 0; i < lfoIdsPerVoice; ++i)
        ids.add (modulationIds[(size_t) (first + i)]);
    return ids;
}

juce::StringArray envelopeIdsOfVoice (ModulationIdTable modulationIds, int voice)
{
    const int first = modulationIdsPerVoice * clampVoiceIndex (voice) + lfoIdsPerVoice;
    juce::StringArray ids;
    for (int i = 0; i < envelopeIdsPerVoice; ++i)
        ids.add (modulationIds[(size_t) (first + i)]);
    return ids;
}

float defaultLfoValue (const juce::String& id)
{
    if (endsWith (id, "lfo_rate"))        return 1.0f;
    if (endsWith (id, "lfo_shape"))       return 0.0f;
    if (endsWith (id, "lfo_division"))    return 2.0f;
    if (endsWith (id, "lfo_destination")) return 1.0f;
    return 0.0f;
}

float defaultEnvelopeValue (const juce::String& id)
{
    if (endsWith (id, "env_attack"))      return 0.0f;
    if (endsWith (id, "env_decay"))       return 250.0f;
    if (endsWith (id, "env_depth"))       return 0.0f;
    if (endsWith (id, "env_destination")) return 1.0f;
    return 0.0f;
}

// ============================================================================
// Forcing stored values into a parameter's range
// ============================================================================

float fallbackRealValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const float normalised = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
    return range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

float sanitisedRealValue (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    const float usable = std::isfinite (value) ? value : fallbackRealValue (parameter);
    const float snapped = range.snapToLegalValue (usable);
    const float normalised = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (snapped));
    return range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

void sanitiseStateProperty (const juce::RangedAudioParameter& parameter, juce::ValueTree& node,
                            const juce::Identifier& property)
{
    const auto* stored = node.getPropertyPointer (property);
    if (stored == nullptr)
        return;

    const double asDouble = (double) *stored;
    float value = fallbackRealValue (parameter);

    // A double beyond float's range would not convert; it lands on the
    // range's end through the clamp below anyway.
    if (std::isfinite (asDouble))
        value = (float) juce::jlimit (-(double) FLT_MAX, (double) FLT_MAX, asDouble);

    node.setProperty (property, (double) sanitisedRealValue (parameter, value), nullptr);
}

namespace
{
void sanitiseNode (const juce::RangedAudioParameter& parameter, juce::ValueTree node,
                   const juce::Identifier& property, const juce::String& id)
{
    sanitiseStateProperty (parameter, node, property);

    if (const auto* nodeId = node.getPropertyPointer (idProperty))
        if (nodeId->toString() == id)
            sanitiseStateProperty (parameter, node, valueProperty);

    for (auto child : node)
        sanitiseNode (parameter, child, property, id);
}

bool findInNode (const juce::ValueTree& node, const juce::Identifier& property, const juce::String& id,
                 float& value)
{
    if (const auto* stored = node.getPropertyPointer (property))
    {
        value = (float) (double) *stored;
        return true;
    }

    if (const auto* nodeId = node.getPropertyPointer (idProperty))
    {
        if (nodeId->toString() == id)
        {
            if (const auto* stored = node.getPropertyPointer (valueProperty))
            {
                value = (float) (double) *stored;
                return true;
            }
        }
    }

    for (const auto& child : node)
        if (findInNode (child, property, id, value))
            return true;

    return false;
}
} // namespace

void sanitiseStateValue (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& node,
                         const juce::String& id)
{
    if (! node.isValid() || id.isEmpty())
        return;

    const auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return;

    sanitiseNode (*parameter, node, juce::Identifier (id), id);
}

void sanitiseStateValues (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& restored)
{
    for (int module = 0; module < edition::moduleCount; ++module)
        for (auto* id : moduleParameterIds (moduleVoiceIds (module)))
            sanitiseStateValue (parameters, restored, id);
}

bool KorvaldaAudioProcessor::findStateValue (const juce::ValueTree& node, const juce::String& id, float& value)
{
    if (! node.isValid() || id.isEmpty())
        return false;

    float found = 0.0f;
    if (! findInNode (node, juce::Identifier (id), id, found))
        return false;

    value = found;
    return true;
}

// ============================================================================
// XML from outside the plug-in
// ============================================================================

namespace untrusted_xml
{
juce::String decodeUtf8 (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    // The decoder looks at the bytes following a multi-byte lead byte: a zero
    // tail keeps it inside our own copy.
    juce::MemoryBlock copy (numBytes + 4, true);
    copy.copyFrom (data, 0, numBytes);
    return juce::String::fromUTF8 (static_cast<const char*> (copy.getData()), (int) numBytes);
}

namespace
{
bool isNameChar (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isNameStart (unsigned char c) noexcept
{
    return isNameChar (c);
}

bool isSpace (unsigned char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Position just after the first occurrence of terminator at or after from, or
// npos when it does not occur.
size_t skipPast (std::string_view text, size_t from, std::string_view terminator) noexcept
{
    const auto found = text.find (terminator, from);
    return found == std::string_view::npos ? std::string_view::npos : found + terminator.size();
}
} // namespace

// A strict, iterative check of the document's shape. It accepts only the
// plain forms that the framework's writer produces (declaration, comments,
// quoted attributes, start/end/empty tags, text, CDATA), so that on every
// text it accepts the framework's recursive parser sees the same nesting,
// and it refuses anything deeper, wider or larger than the limits.
bool isWithinLimits (const juce::String& text)
{
    const std::string_view s (text.toRawUTF8(), text.getNumBytesAsUTF8());
    size_t i = 0;

    if (s.substr (0, 3) == "\xEF\xBB\xBF")
        i = 3;

    int depth = 0;
    int elements = 0;
    int allAttributes = 0;

    while (i < s.size())
    {
        if (s[i] != '<')
        {
            ++i;
            continue;
        }

        const auto rest = s.substr (i);

        if (rest.starts_with ("<!--"))
        {
            i = skipPast (s, i + 4, "-->");
        }
        else if (rest.starts_with ("<![CDATA["))
        {
            i = skipPast (s, i + 9, "]]>");
        }
        else if (rest.starts_with ("<?"))
        {
            i = skipPast (s, i + 2, "?>");
        }
        else if (rest.starts_with ("<!"))
        {
            return false; // document type declarations and the like
        }
        else if (rest.starts_with ("</"))
        {
            size_t j = i + 2;
            if (j >= s.size() || ! isNameStart ((unsigned char) s[j]))
                return false;
            while (j < s.size() && isNameChar ((unsigned char) s[j]))
                ++j;
            while (j < s.size() && isSpace ((unsigned char) s[j]))
                ++j;
            if (j >= s.size() || s[j] != '>' || depth == 0)
                return false;
            --depth;
            i = j + 1;
        }
        else
        {
            size_t j = i + 1;
            if (j >= s.size() || ! isNameStart ((unsigned char) s[j]))
                return false;
            while (j < s.size() && isNameChar ((unsigned char) s[j]))
                ++j;

            if (++elements > maximumElements)
                return false;

            int attributes = 0;
            bool closed = false;

            while (! closed)
            {
                while (j < s.size() && isSpace ((unsigned char) s[j]))
                    ++j;
                if (j >= s.size())
                    return false;

                if (s[j] == '/')
                {
                    if (j + 1 >= s.size() || s[j + 1] != '>')
                        return false;
                    i = j + 2;
                    closed = true;
                }
                else if (s[j] == '>')
                {
                    if (++depth > maximumDepth)
                        return false;
                    i = j + 1;
                    closed = true;
                }
                else if (isNameStart ((unsigned char) s[j]))
                {
                    while (j < s.size() && isNameChar ((unsigned char) s[j]))
                        ++j;
                    while (j < s.size() && isSpace ((unsigned char) s[j]))
                        ++j;
                    if (j >= s.size() || s[j] != '=')
                        return false;
                    ++j;
                    while (j < s.size() && isSpace ((unsigned char) s[j]))
                        ++j;
                    if (j >= s.size() || (s[j] != '"' && s[j] != '\''))
                        return false;
                    const char quote = s[j];
                    const auto end = s.find (quote, j + 1);
                    if (end == std::string_view::npos)
                        return false;
                    j = end + 1;

                    if (++attributes > maximumAttributesPerElement || ++allAttributes > maximumAttributes)
                        return false;
                }
                else
                {
                    return false;
                }
            }
        }

        if (i == std::string_view::npos)
            return false;
    }

    return depth == 0;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (text.isEmpty() || ! isWithinLimits (text))
        return {};

    return juce::XmlDocument::parse (text);
}
} // namespace untrusted_xml

// ============================================================================
// Editor state
// ============================================================================

juce::StringArray KorvaldaAudioProcessor::getFactoryPresetNames()
{
    return { "Classic Advanced View", "Classic 808 Sweet Spot", "Digital Kit", "Digital Expert Kit",
             "Analog", "Digital+", "Korvalda", "Toms", "Tribal", "Cortex", "Easy Rider", "Hotline", "Vex2" };
}

void KorvaldaAudioProcessor::writeEditorState (juce::ValueTree& state) const
{
    if (! state.isValid())
        return;

    const juce::ScopedLock lock (editorStateLock);
    state.setProperty (editorSkinProperty, editorSkinLight ? "light" : "dark", nullptr);
    state.setProperty (presetKindProperty, currentPresetKind, nullptr);
    state.setProperty (presetNameProperty, currentPresetName, nullptr);
    state.setProperty (factoryIndexProperty, (int) currentFactoryPresetIndex, nullptr);
}

void KorvaldaAudioProcessor::readEditorState (const juce::ValueTree& restored)
{
    bool skinLight = false;
    if (const auto* skin = restored.getPropertyPointer (editorSkinProperty))
    {
        const auto text = skin->toString();
        skinLight = text.equalsIgnoreCase ("light") || text.equalsIgnoreCase ("true") || text == "1";
    }

    const auto names = getFactoryPresetNames();

    juce::String kind = restored.hasProperty (presetKindProperty)
                            ? restored.getProperty (presetKindProperty).toString()
                            : juce::String (factoryKind);
    juce::String name = restored.hasProperty (presetNameProperty)
                            ? restored.getProperty (presetNameProperty).toString().trim()
                            : juce::String();
    int index = restored.hasProperty (factoryIndexProperty)
                    ? storedInteger (restored.getProperty (factoryIndexProperty))
                    : -1;

    if (kind != userKind && kind != factoryKind)
        kind = factoryKind;

    if (kind == userKind)
    {
        if (name.isNotEmpty())
        {
            index = -1;
        }
        else
        {
            kind = factoryKind;
            index = 0;
            name = names[0];
        }
    }

    if (kind == factoryKind)
    {
        if (index < 0 || index >= names.size())
        {
            const int position = name.isNotEmpty() ? names.indexOf (name) : -1;
            index = position >= 0 ? position : 0;
        }
        name = names[index];
    }

    const juce::ScopedLock lock (editorStateLock);
    editorSkinLight = skinLight;
    currentPresetKind = kind;
    currentFactoryPresetIndex = index;
    currentPresetName = name;
}

void KorvaldaAudioProcessor::setCurrentUserPreset (const juce::String& name)
{
    const auto trimmed = name.trim();
    const juce::ScopedLock lock (editorStateLock);
    currentPresetKind = userKind;
    currentFactoryPresetIndex = -1;
    currentPresetName = trimmed.isNotEmpty() ? trimmed : juce::String ("User Preset");
}

void KorvaldaAudioProcessor::setCurrentFactoryPreset (int index)
{
    const auto names = getFactoryPresetNames();
    if (index < 0 || index >= names.size())
        index = 0;

    const juce::ScopedLock lock (editorStateLock);
    currentPresetKind = factoryKind;
    currentFactoryPresetIndex = index;
    currentPresetName = names[index];
}

juce::String KorvaldaAudioProcessor::getCurrentPresetName() const
{
    const juce::ScopedLock lock (editorStateLock);
    return currentPresetName;
}

juce::String KorvaldaAudioProcessor::getCurrentPresetKind() const
{
    const juce::ScopedLock lock (editorStateLock);
    return currentPresetKind;
}

int KorvaldaAudioProcessor::getCurrentFactoryPresetIndex() const
{
    const juce::ScopedLock lock (editorStateLock);
    return currentFactoryPresetIndex;
}

void KorvaldaAudioProcessor::setEditorSkinLight (bool light)
{
    const juce::ScopedLock lock (editorStateLock);
    editorSkinLight = light;
}

bool KorvaldaAudioProcessor::isEditorSkinLight() const
{
    const juce::ScopedLock lock (editorStateLock);
    return editorSkinLight;
}

// ============================================================================
// Setting parameters by ID
// ============================================================================

void KorvaldaAudioProcessor::setSingleParameterValue (const juce::String& id, float realValue)
{
    auto* parameter = parameterTree.getParameter (id);
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    const float usable = std::isfinite (realValue) ? realValue : fallbackRealValue (*parameter);
    const float normalised = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (usable)));

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

void KorvaldaAudioProcessor::setParameterValue (const juce::String& id, float realValue)
{
    setSingleParameterValue (id, realValue);

    if (! mirrorModule1ToModule2)
        return;

    const auto* counterpart = module2IdFor (id.toStdString());
    if (counterpart == nullptr || id == counterpart)
        return;

    setSingleParameterValue (counterpart, realValue);
}

void KorvaldaAudioProcessor::setBoolParameterFromState (const juce::String& id, bool found, float value, bool defaultOn)
{
    const bool on = found ? value >= 0.5f : defaultOn;
    setParameterValue (id, on ? 1.0f : 0.0f);
}

// ============================================================================
// Save and restore
// ============================================================================

void KorvaldaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    try
    {
        auto state = parameterTree.copyState();
        writeEditorState (state);

        if (auto xml = state.createXml())
            copyXmlToBinary (*xml, destData);
    }
    catch (...)
    {
        DiagnosticsLog::writeLine ("state save exception");
    }
}

namespace
{
constexpr juce::uint32 stateBlockMarker = 0x21324356; // "VC2!" read little-endian

// The document element of a state block, or null when the block is too
// short, carries another marker or a length field of 0 or less, or holds
// text that is not acceptable XML.
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateBlockMarker)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto textBytes = (size_t) std::min (length, sizeInBytes - 8);
    if (textBytes > untrusted_xml::maximumStateTextBytes)
        return {};

    return untrusted_xml::parse (untrusted_xml::decodeUtf8 (bytes + 8, textBytes));
}

struct SwitchLookup
{
    juce::String id;
    bool defaultOn = false;
    bool found = false;
    float value = 0.0f;
};
} // namespace

void KorvaldaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    DiagnosticsLog::logFirstProcessBlock();
    DiagnosticsLog::writeLine ("state restore start bytes=" + juce::String (sizeInBytes));

    try
    {
        [&]
        {
            if (data == nullptr || sizeInBytes <= 0)
            {
                DiagnosticsLog::writeLine ("state restore skipped category=empty");
                return;
            }

            auto xml = readStateBlock (data, sizeInBytes);
            if (xml == nullptr)
            {
                DiagnosticsLog::writeLine ("state restore skipped category=bad_xml");
                return;
            }

            if (! xml->getTagName().equalsIgnoreCase (edition::stateType))
            {
                DiagnosticsLog::writeLine ("state restore skipped category=wrong_tag");
                return;
            }

            auto restored = juce::ValueTree::fromXml (*xml);
            xml.reset();
            if (! restored.isValid())
            {
                DiagnosticsLog::writeLine ("state restore skipped category=invalid_tree");
                return;
            }

            sanitiseStateValues (parameterTree, restored);
            readEditorState (restored);

            // Switches, looked up before the tree is replaced.
            std::vector<SwitchLookup> switches;
            switches.push_back ({ edition::velocitySensitivityEnabledId, false });
            switches.push_back ({ edition::sendVoicesToMainId, true });
            for (int module = 0; module < moduleCount; ++module)
            {
                const auto ids = moduleVoiceIds (module);
                for (int voice = 0; voice < 3; ++voice)
                    switches.push_back ({ ids[(size_t) (voice_id_slot::perVoice * voice + voice_id_slot::mute)], false });
            }
            for (int module = 0; module < moduleCount; ++module)
            {
                const auto ids = moduleModulationIds (module);
                for (int voice = 0; voice < 3; ++voice)
                    for (int slot : { modulation_id_slot::lfoEnable, modulation_id_slot::lfoSync, modulation_id_slot::lfoReset })
                        switches.push_back ({ ids[(size_t) (modulationIdsPerVoice * voice + slot)], false });
            }
            for (auto& entry : switches)
                entry.found = findStateValue (restored, entry.id, entry.value);

            // Modulation values the block itself lacks get their fixed
            // defaults below; decided now, before the tree gains nodes for them.
            std::vector<std::pair<juce::String, float>> missingModulation;
            for (int module = 0; module < moduleCount; ++module)
            {
                const auto ids = moduleModulationIds (module);
                for (int voice = 0; voice < 3; ++voice)
                {
                    const auto lfoIds = lfoIdsOfVoice (ids, voice);
                    for (int slot : { modulation_id_slot::lfoRate, modulation_id_slot::lfoDepth, modulation_id_slot::lfoShape,
                                      modulation_id_slot::lfoDivision, modulation_id_slot::lfoDestination })
                    {
                        float ignored = 0.0f;
                        if (! findStateValue (restored, lfoIds[slot], ignored))
                            missingModulation.emplace_back (lfoIds[slot], defaultLfoValue (lfoIds[slot]));
                    }
                }
            }
            for (int module = 0; module < moduleCount; ++module)
            {
                const auto ids = moduleModulationIds (module);
                for (int voice = 0; voice < 3; ++voice)
                    for (const auto& id : envelopeIdsOfVoice (ids, voice))
                    {
                        float ignored = 0.0f;
                        if (! findStateValue (restored, id, ignored))
                            missingModulation.emplace_back (id, defaultEnvelopeValue (id));
                    }
            }

            // The framework would give a parameter without a node its default;
            // such parameters keep their current value instead.
            for (auto* parameter : getParameters())
            {
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                {
                    const auto& paramId = ranged->getParameterID();
                    if (! restored.getChildWithProperty (idProperty, paramId).isValid())
                    {
                        juce::ValueTree node (parameterNodeType);
                        node.setProperty (idProperty, paramId, nullptr);
                        node.setProperty (valueProperty, (double) ranged->convertFrom0to1 (ranged->getValue()), nullptr);
                        restored.appendChild (node, nullptr);
                    }
                }
            }

            // A root accepted in another letter case is saved back under the
            // plug-in's own name.
            if (restored.getType().toString() != edition::stateType)
            {
                juce::ValueTree renamed { juce::Identifier (edition::stateType) };
                renamed.copyPropertiesAndChildrenFrom (restored, nullptr);
                restored = renamed;
            }

            parameterTree.replaceState (restored);

            for (const auto& entry : switches)
                setBoolParameterFromState (entry.id, entry.found, entry.value, entry.defaultOn);

            for (const auto& [id, value] : missingModulation)
                setParameterValue (id, value);

            DiagnosticsLog::writeLine ("state restore end");
        }();
    }
    catch (...)
    {
        DiagnosticsLog::writeLine ("state restore exception");
    }

    requestVoiceReset();
}
