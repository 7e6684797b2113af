#include "KorvaldaAudioProcessor.h"

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "DiagnosticsLog.h"
#include "StateValues.h"
#include "UserPresets.h"
#include "WrapperPrivateData.h"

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
        for (int voice = 0; voice < edition::voicesPerModule; ++voice)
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
        for (int voice = 0; voice < edition::voicesPerModule; ++voice)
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
        for (int voice = 0; voice < edition::voicesPerModule; ++voice)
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
    if (endsWith (id, "lfo_rate"))
        return 1.0f;
    if (endsWith (id, "lfo_shape"))
        return 0.0f;
    if (endsWith (id, "lfo_division"))
        return 2.0f;
    if (endsWith (id, "lfo_destination"))
        return 1.0f;
    return 0.0f;
}

float defaultEnvelopeValue (const juce::String& id)
{
    if (endsWith (id, "env_attack"))
        return 0.0f;
    if (endsWith (id, "env_decay"))
        return 250.0f;
    if (endsWith (id, "env_depth"))
        return 0.0f;
    if (endsWith (id, "env_destination"))
        return 1.0f;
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

    const double asDouble = storedNumber (*stored);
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
        value = (float) storedNumber (*stored);
        return true;
    }

    if (const auto* nodeId = node.getPropertyPointer (idProperty))
    {
        if (nodeId->toString() == id)
        {
            if (const auto* stored = node.getPropertyPointer (valueProperty))
            {
                value = (float) storedNumber (*stored);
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
// Editor state
// ============================================================================

namespace
{
void setEditorStateProperties (juce::ValueTree& state, const KorvaldaAudioProcessor::EditorState& editorState)
{
    state.setProperty (editorSkinProperty, editorState.skinLight ? "light" : "dark", nullptr);
    state.setProperty (presetKindProperty, editorState.kind, nullptr);
    state.setProperty (presetNameProperty, editorState.name, nullptr);
    state.setProperty (factoryIndexProperty, (int) editorState.factoryIndex, nullptr);
}
} // namespace

void KorvaldaAudioProcessor::writeEditorState (juce::ValueTree& state) const
{
    if (! state.isValid())
        return;

    EditorState current;
    {
        const juce::ScopedLock lock (editorStateLock);
        current = { editorSkinLight, currentPresetKind, currentPresetName, currentFactoryPresetIndex };
    }
    setEditorStateProperties (state, current);
}

KorvaldaAudioProcessor::EditorState KorvaldaAudioProcessor::validatedEditorState (const juce::ValueTree& restored)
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
    // Cleaned and bounded as the names of preset files are: a name longer
    // than any file name names no preset, and would only hold up whatever
    // shows it.
    juce::String name = restored.hasProperty (presetNameProperty)
                            ? preset_files::cleanPresetName (restored.getProperty (presetNameProperty).toString())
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

    return { skinLight, kind, name, index };
}

void KorvaldaAudioProcessor::storeEditorState (const EditorState& editorState)
{
    const juce::ScopedLock lock (editorStateLock);
    editorSkinLight = editorState.skinLight;
    currentPresetKind = editorState.kind;
    currentFactoryPresetIndex = editorState.factoryIndex;
    currentPresetName = editorState.name;
}

void KorvaldaAudioProcessor::setCurrentUserPreset (const juce::String& name)
{
    const auto trimmed = preset_files::cleanPresetName (name);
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

    if (! mirrorsModule1ToModule2())
        return;

    const auto* counterpart = module2IdFor (id.toStdString());
    if (counterpart == nullptr || id == counterpart)
        return;

    setSingleParameterValue (counterpart, realValue);
}

void KorvaldaAudioProcessor::resetParametersToDefaults()
{
    for (auto* parameter : getParameters())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        parameter->endChangeGesture();
    }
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
    // A restore on another thread is whole before the capture begins.
    const juce::ScopedLock lock (stateLock);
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

// The document element of a state block as a tree, or an invalid tree when
// the block is too short, carries another marker or a length field of 0 or
// less, or holds text that is not acceptable XML.
juce::ValueTree readStateBlock (const void* data, int sizeInBytes)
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
    return untrusted_xml::parse (bytes + 8, textBytes, untrusted_xml::maximumStateTextBytes);
}

// What the next save can write for a restored tree, against the reader's
// bounds: the shape (depth, elements, attributes) and an upper bound of the
// text's length. Every restored value that the plug-in rewrites (numbers) is
// counted at the longest text a number can take, and the preset name at no
// less than any name the plug-in sets itself, so restoring a block that fits
// and saving it again gives a block that fits as well; nothing the plug-in
// accepts turns into a state it refuses later.
class SavedStateSize
{
public:
    explicit SavedStateSize (const juce::ValueTree& root)
    {
        bytes = declarationBytes;
        add (root, 1);
    }

    // Room for the editor state to change before the next save: the preset
    // name is counted as no shorter than any name the plug-in sets itself
    // (at most 255 characters, each escaped at its longest), and the skin,
    // kind and index texts at their longest ("light", "factory", an int).
    void reserveEditorStateRoom (const juce::String& name)
    {
        bytes += nameRoom - std::min (nameRoom, untrusted_xml::escapedAttributeLength (name)) + 16;
    }

    bool fits() const noexcept
    {
        return depth <= untrusted_xml::maximumDepth && elements <= untrusted_xml::maximumElements
               && widest <= untrusted_xml::maximumAttributesPerElement && attributes <= untrusted_xml::maximumAttributes
               && bytes <= untrusted_xml::maximumStateTextBytes;
    }

private:
    static constexpr size_t declarationBytes = 39;                                        // <?xml version="1.0" encoding="UTF-8"?> and a space
    static constexpr size_t longestNumberText = 32;                                       // longest decimal text of a double the framework writes
    static constexpr size_t nameRoom = (size_t) preset_files::maximumNameCharacters * 10; // "&#1114111;" each

    static size_t attributeBytes (size_t nameBytes, size_t valueBytes) noexcept
    {
        return 1 + nameBytes + 2 + valueBytes + 1; // name="value" after a space
    }

    // Depth is bounded by the reader, so recursion stays shallow.
    void add (const juce::ValueTree& node, int level)
    {
        depth = std::max (depth, level);
        ++elements;

        const auto typeBytes = node.getType().toString().getNumBytesAsUTF8();
        const int numProperties = node.getNumProperties();
        widest = std::max (widest, numProperties);
        attributes += numProperties;

        bytes += 1 + typeBytes;
        for (int i = 0; i < numProperties; ++i)
        {
            const auto name = node.getPropertyName (i);
            const auto& value = node[name];
            const auto valueBytes = value.isDouble() ? longestNumberText
                                                     : untrusted_xml::escapedAttributeLength (value.toString());
            bytes += attributeBytes (name.toString().getNumBytesAsUTF8(), valueBytes);
        }

        if (node.getNumChildren() == 0)
        {
            bytes += 2; // />
            return;
        }

        bytes += 1 + 2 + typeBytes + 1; // > and </type>
        for (const auto& child : node)
            add (child, level + 1);
    }

    size_t bytes = 0;
    int depth = 0;
    int elements = 0;
    int attributes = 0;
    int widest = 0;
};

// The child the framework's parameter tree binds a parameter to when a tree
// replaces its state: of the children whose "id" is the parameter's ID, the
// last one.
juce::ValueTree lastChildWithId (const juce::ValueTree& tree, const juce::String& id)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getProperty (idProperty).toString() == id)
            return tree.getChild (i);
    return {};
}

// A switch of the restored block, looked up before the tree is replaced and
// set after it (setBoolParameterFromState): on when found with a value of at
// least 0.5, off when found with less, its default when not found.
struct SwitchLookup
{
    juce::String id;
    bool defaultOn = false;
    bool found = false;
    float value = 0.0f;
};

// Everything a restore changes, worked out before anything changes: the tree
// the parameter tree takes, the editor state beside it, and the switches and
// modulation values set after it.
struct StateRestore
{
    juce::ValueTree tree;
    KorvaldaAudioProcessor::EditorState editorState;
    std::vector<SwitchLookup> switches;
    std::vector<std::pair<juce::String, float>> missingModulation;
};

// The block's tree when it is a state of this plug-in, else an invalid tree
// (the reason written to the log).
juce::ValueTree readStateTree (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
    {
        DiagnosticsLog::writeLine ("state restore skipped category=empty");
        return {};
    }

    auto restored = readStateBlock (data, sizeInBytes);
    if (! restored.isValid())
    {
        DiagnosticsLog::writeLine ("state restore skipped category=bad_xml");
        return {};
    }

    if (! restored.getType().toString().equalsIgnoreCase (edition::stateType))
    {
        DiagnosticsLog::writeLine ("state restore skipped category=wrong_tag");
        return {};
    }

    // The reader builds the tree directly; a tree without a type cannot come
    // out of it, but the category stays for what it means.
    if (restored.getType().isNull())
    {
        DiagnosticsLog::writeLine ("state restore skipped category=invalid_tree");
        return {};
    }
    return restored;
}

std::vector<SwitchLookup> lookUpSwitches (const juce::ValueTree& restored)
{
    std::vector<SwitchLookup> switches;
    for (const auto& global : edition::globalStateSwitches)
        switches.push_back ({ global.id, global.value >= 0.5f });
    for (int module = 0; module < edition::moduleCount; ++module)
    {
        const auto ids = moduleVoiceIds (module);
        for (int voice = 0; voice < edition::voicesPerModule; ++voice)
            switches.push_back ({ ids[(size_t) (voice_id_slot::perVoice * voice + voice_id_slot::mute)], false });
    }
    for (int module = 0; module < edition::moduleCount; ++module)
    {
        const auto ids = moduleModulationIds (module);
        for (int voice = 0; voice < edition::voicesPerModule; ++voice)
            for (int slot : { modulation_id_slot::lfoEnable, modulation_id_slot::lfoSync, modulation_id_slot::lfoReset })
                switches.push_back ({ ids[(size_t) (modulationIdsPerVoice * voice + slot)], false });
    }
    for (auto& entry : switches)
        entry.found = KorvaldaAudioProcessor::findStateValue (restored, entry.id, entry.value);
    return switches;
}

// Modulation values the block itself lacks, with their fixed defaults:
// decided before the tree gains nodes for them.
std::vector<std::pair<juce::String, float>> missingModulationValues (const juce::ValueTree& restored)
{
    std::vector<std::pair<juce::String, float>> missing;
    const auto addIfMissing = [&] (const juce::String& id, float defaultValue) {
        float ignored = 0.0f;
        if (! KorvaldaAudioProcessor::findStateValue (restored, id, ignored))
            missing.emplace_back (id, defaultValue);
    };
    for (int module = 0; module < edition::moduleCount; ++module)
    {
        const auto ids = moduleModulationIds (module);
        for (int voice = 0; voice < edition::voicesPerModule; ++voice)
        {
            const auto lfoIds = lfoIdsOfVoice (ids, voice);
            for (int slot : { modulation_id_slot::lfoRate, modulation_id_slot::lfoDepth, modulation_id_slot::lfoShape,
                              modulation_id_slot::lfoDivision, modulation_id_slot::lfoDestination })
                addIfMissing (lfoIds[slot], defaultLfoValue (lfoIds[slot]));
        }
    }
    for (int module = 0; module < edition::moduleCount; ++module)
    {
        const auto ids = moduleModulationIds (module);
        for (int voice = 0; voice < edition::voicesPerModule; ++voice)
            for (const auto& id : envelopeIdsOfVoice (ids, voice))
                addIfMissing (id, defaultEnvelopeValue (id));
    }
    return missing;
}

// The framework would give a parameter without a node its default; such
// parameters keep their current value instead. The node the framework takes a
// parameter's value from, and saves it into, is the last child with its ID;
// when that node has no value it gets the default the framework would give,
// written into the tree so that the next save writes the same bytes whatever
// the framework's own record of changed values says.
void completeParameterNodes (const juce::Array<juce::AudioProcessorParameter*>& parameters, juce::ValueTree& restored)
{
    for (auto* parameter : parameters)
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& paramId = ranged->getParameterID();
            auto bound = lastChildWithId (restored, paramId);
            if (! bound.isValid())
            {
                juce::ValueTree node (parameterNodeType);
                node.setProperty (idProperty, paramId, nullptr);
                node.setProperty (valueProperty, (double) ranged->convertFrom0to1 (ranged->getValue()), nullptr);
                restored.appendChild (node, nullptr);
            }
            else if (! bound.hasProperty (valueProperty))
            {
                bound.setProperty (valueProperty, (double) ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
            }
        }
    }
}

// What restoring the block would change, or nothing when the block is
// refused (the reason written to the log). Changes nothing of the processor.
std::optional<StateRestore> planStateRestore (KorvaldaAudioProcessor& processor, const void* data, int sizeInBytes)
{
    auto restored = readStateTree (data, sizeInBytes);
    if (! restored.isValid())
        return std::nullopt;

    sanitiseStateValues (processor.parameterTree, restored);
    StateRestore plan;
    plan.editorState = KorvaldaAudioProcessor::validatedEditorState (restored);
    plan.switches = lookUpSwitches (restored);
    plan.missingModulation = missingModulationValues (restored);
    completeParameterNodes (processor.getParameters(), restored);

    // A root accepted in another letter case is saved back under the
    // plug-in's own name.
    if (restored.getType().toString() != edition::stateType)
    {
        juce::ValueTree renamed { juce::Identifier (edition::stateType) };
        renamed.copyPropertiesAndChildrenFrom (restored, nullptr);
        restored = renamed;
    }

    // The repaired editor state, where the next save writes it.
    setEditorStateProperties (restored, plan.editorState);

    SavedStateSize savedSize (restored);
    savedSize.reserveEditorStateRoom (plan.editorState.name);
    if (! savedSize.fits())
    {
        DiagnosticsLog::writeLine ("state restore skipped category=bad_xml");
        return std::nullopt;
    }

    plan.tree = restored;
    return plan;
}

void applyStateRestore (KorvaldaAudioProcessor& processor, const StateRestore& plan)
{
    processor.storeEditorState (plan.editorState);
    processor.parameterTree.replaceState (plan.tree);

    for (const auto& entry : plan.switches)
        processor.setBoolParameterFromState (entry.id, entry.found, entry.value, entry.defaultOn);

    for (const auto& [id, value] : plan.missingModulation)
        processor.setParameterValue (id, value);
}
} // namespace

void KorvaldaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    DiagnosticsLog::logFirstProcessBlock();
    DiagnosticsLog::writeLine ("state restore start bytes=" + juce::String (sizeInBytes));
    // A capture on another thread waits for the whole restore.
    const juce::ScopedLock lock (stateLock);
    lastStateAccepted = false;

    try
    {
        if (const auto plan = planStateRestore (*this, data, sizeInBytes))
        {
            applyStateRestore (*this, *plan);
            lastStateAccepted = true;
            DiagnosticsLog::writeLine ("state restore end");
        }
    }
    catch (...)
    {
        DiagnosticsLog::writeLine ("state restore exception");
    }

    requestVoiceReset();
}

bool wrapper_private_data::acceptedLastState (juce::AudioProcessor& processor) noexcept
{
    const auto* ours = dynamic_cast<KorvaldaAudioProcessor*> (&processor);
    return ours != nullptr && ours->acceptedLastState();
}
