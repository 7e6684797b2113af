/*
 * Builds the plug-in's parameters. Small makers fix each parameter type's range, step, skew and
 * default. The add functions then create a module's parameters group by group from its ID tables,
 * naming each one with the module's prefix. Inside each group, the order of the add calls is the
 * order in which parameters enter the layout. Each ID carries the same edition version hint.
 */
#include "ParameterLayout.h"

#include "DiagnosticsLog.h"

namespace
{
juce::ParameterID parameterId (const juce::String& id)
{
    // All IDs share edition::parameterVersionHint, so changing it affects every parameter alike.
    return juce::ParameterID { id, edition::parameterVersionHint };
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      float start, float end, float interval, float skew,
                                                      float defaultValue)
{
    // In the NormalisableRange, interval 0 means continuous, skew 1 is linear, and a skew below 1
    // spreads the low end of the range over more of the control's travel.
    return std::make_unique<juce::AudioParameterFloat> (parameterId (id), name,
                                                        juce::NormalisableRange<float> (start, end, interval, skew),
                                                        defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id, const juce::String& name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (parameterId (id), name, choices, defaultIndex);
}

juce::StringArray toStringArray (std::span<const char* const> texts)
{
    juce::StringArray result;
    for (auto* text : texts)
        result.add (juce::String::fromUTF8 (text));
    return result;
}
} // namespace

// ---- choice lists -------------------------------------------------------------

juce::StringArray algorithmChoices()
{
    return toStringArray (edition::algorithmNames);
}

juce::StringArray destinationChoices()
{
    // Stored values are indices into this list, so reordering it changes the meaning of saved LFO
    // and envelope destinations; both destination makers default to index 1, "Pitch/Tune".
    return { "Off", "Pitch/Tune", "Decay", "Tone/Color", "Punch/Snappy", "Expert/Texture" };
}

juce::StringArray divisionChoices()
{
    // The LFO division default, index 2, is "1/4".
    return { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" };
}

juce::StringArray lfoShapeChoices()
{
    return { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random/S&H" };
}

juce::StringArray modulatorTypeChoices()
{
    // Index 0, "LFO", is the default for each voice's Function parameter.
    return { "LFO", "Envelope" };
}

// ---- parameter makers -------------------------------------------------------------

std::unique_ptr<juce::AudioParameterFloat> makeUnitParameter (const juce::String& id, const juce::String& name,
                                                              float defaultValue)
{
    // Continuous, linear 0..1; readParameterAsUint16 turns these raw values into 16-bit slots.
    return makeFloat (id, name, 0.0f, 1.0f, 0.0f, 1.0f, defaultValue);
}

std::unique_ptr<juce::AudioParameterFloat> makeVolumeParameter (const juce::String& id, const juce::String& name)
{
    // Range 0..2 in steps of 0.01 with unity default, the same range applyModuleMix clamps to.
    return makeFloat (id, name, 0.0f, 2.0f, 0.01f, 1.0f, 1.0f);
}

std::unique_ptr<juce::AudioParameterChoice> makeAlgorithmParameter (const juce::String& id, const juce::String& name,
                                                                    int defaultIndex)
{
    return makeChoice (id, name, algorithmChoices(), defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeMuteParameter (const juce::String& id, const juce::String& name)
{
    return makeBoolParameter (id, name, false);
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& name,
                                                             bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (parameterId (id), name, defaultValue);
}

std::unique_ptr<juce::AudioParameterFloat> makeLfoRateParameter (const juce::String& id, const juce::String& name)
{
    return makeFloat (id, name, edition::lfoRateMin, edition::lfoRateMax, edition::lfoRateInterval,
                      edition::lfoRateSkew, edition::lfoRateDefault);
}

std::unique_ptr<juce::AudioParameterFloat> makeLfoDepthParameter (const juce::String& id, const juce::String& name)
{
    // Bipolar depth from -1 to 1 in steps of 0.001; the default 0 leaves the destination unmoved.
    return makeFloat (id, name, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f);
}

std::unique_ptr<juce::AudioParameterChoice> makeLfoShapeParameter (const juce::String& id, const juce::String& name)
{
    return makeChoice (id, name, lfoShapeChoices(), 0);
}

std::unique_ptr<juce::AudioParameterChoice> makeLfoDivisionParameter (const juce::String& id, const juce::String& name)
{
    return makeChoice (id, name, divisionChoices(), 2);
}

std::unique_ptr<juce::AudioParameterChoice> makeLfoDestinationParameter (const juce::String& id, const juce::String& name)
{
    return makeChoice (id, name, destinationChoices(), 1);
}

std::unique_ptr<juce::AudioParameterChoice> makeModulatorTypeParameter (const juce::String& id, const juce::String& name)
{
    return makeChoice (id, name, modulatorTypeChoices(), 0);
}

std::unique_ptr<juce::AudioParameterFloat> makeEnvelopeAttackParameter (const juce::String& id, const juce::String& name)
{
    // Skew 0.55 gives short attacks more of the control's travel; the default is 0.
    return makeFloat (id, name, 0.0f, 500.0f, 0.1f, 0.55f, 0.0f);
}

std::unique_ptr<juce::AudioParameterFloat> makeEnvelopeDecayParameter (const juce::String& id, const juce::String& name)
{
    // Range 1..5000 with default 250; skew 0.45 favours the short end even more strongly than the
    // attack does.
    return makeFloat (id, name, 1.0f, 5000.0f, 0.1f, 0.45f, 250.0f);
}

std::unique_ptr<juce::AudioParameterFloat> makeEnvelopeDepthParameter (const juce::String& id, const juce::String& name)
{
    return makeFloat (id, name, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f);
}

std::unique_ptr<juce::AudioParameterChoice> makeEnvelopeDestinationParameter (const juce::String& id,
                                                                              const juce::String& name)
{
    return makeChoice (id, name, destinationChoices(), 1);
}

std::unique_ptr<juce::AudioParameterFloat> makeOutputGainParameter (const juce::String& id, const juce::String& name)
{
    // Same range and default as a voice volume: 0..2, unity.
    return makeFloat (id, name, 0.0f, 2.0f, 0.01f, 1.0f, 1.0f);
}

std::unique_ptr<juce::AudioParameterFloat> makeVelocitySensitivityParameter (const juce::String& id,
                                                                             const juce::String& name)
{
    // Sensitivity defaults to 0, and its enable switch below defaults to off.
    return makeFloat (id, name, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
}

std::unique_ptr<juce::AudioParameterBool> makeVelocitySensitivityEnabledParameter (const juce::String& id,
                                                                                   const juce::String& name)
{
    return makeBoolParameter (id, name, false);
}

// ---- groups of parameters, in the order each group is created ---------------------------

void addVoiceSoundParameters (ParameterLayout& layout, VoiceIdTable ids, const juce::String& namePrefix,
                              int defaultAlgorithm)
{
    namespace slot = voice_id_slot;
    // Each voice owns a block of perVoice IDs. Example: voice 2's frequency is ids[perVoice*2 +
    // frequency].
    const auto id = [ids] (int voice, int position) { return juce::String (ids[(size_t) (slot::perVoice * voice + position)]); };

    // Frequency, the two voice-specific sound words, decay, volume and
    // algorithm for each voice; voice 3 starts fully open.
    struct SoundWords
    {
        const char* frequency;
        const char* second;
        const char* third;
        const char* decay;
        const char* volume;
        const char* algorithm;
        // One default serves all four sound controls of a voice, so voice 3 starts with frequency,
        // tone, snappy and decay at 1.0.
        float defaultValue;
    };
    // The words follow the slot meanings: on voice 1, second is Punch and third is Tone; on voices
    // 2 and 3, second is Tone and third is Snappy. slotSources relies on this split.
    const SoundWords words[edition::voicesPerModule] {
        { "Voice 1 Frequency", "Voice 1 Punch", "Voice 1 Tone", "Voice 1 Decay", "Voice 1 Volume", "Voice 1 Algorithm", 0.5f },
        { "Voice 2 Frequency", "Voice 2 Tone", "Voice 2 Snappy", "Voice 2 Decay", "Voice 2 Volume", "Voice 2 Algorithm", 0.5f },
        { "Voice 3 Frequency", "Voice 3 Tone", "Voice 3 Snappy", "Voice 3 Decay", "Voice 3 Volume", "Voice 3 Algorithm", 1.0f },
    };

    for (int v = 0; v < edition::voicesPerModule; ++v)
    {
        const auto& w = words[v];
        layout.add (makeUnitParameter (id (v, slot::frequency), namePrefix + w.frequency, w.defaultValue));
        layout.add (makeUnitParameter (id (v, slot::second), namePrefix + w.second, w.defaultValue));
        layout.add (makeUnitParameter (id (v, slot::third), namePrefix + w.third, w.defaultValue));
        layout.add (makeUnitParameter (id (v, slot::decay), namePrefix + w.decay, w.defaultValue));
        layout.add (makeVolumeParameter (id (v, slot::volume), namePrefix + w.volume));
        // Every voice of the module starts on the same algorithm index.
        layout.add (makeAlgorithmParameter (id (v, slot::algorithm), namePrefix + w.algorithm, defaultAlgorithm));
    }
}

void addAnalogParameters (ParameterLayout& layout, VoiceIdTable ids, const juce::String& namePrefix)
{
    namespace slot = voice_id_slot;
    // Each voice has its own pair of words for the same two slots, analogFirst and analogSecond;
    // all of them default to 0.5.
    const char* analogWords[edition::voicesPerModule][2] {
        { "Voice 1 Analog Attack", "Voice 1 Analog Drive" },
        { "Voice 2 Analog Modes", "Voice 2 Analog Snap" },
        { "Voice 3 Analog Spread", "Voice 3 Analog Drive" },
    };
    for (int v = 0; v < edition::voicesPerModule; ++v)
    {
        layout.add (makeUnitParameter (ids[(size_t) (slot::perVoice * v + slot::analogFirst)], namePrefix + analogWords[v][0], 0.5f));
        layout.add (makeUnitParameter (ids[(size_t) (slot::perVoice * v + slot::analogSecond)], namePrefix + analogWords[v][1], 0.5f));
    }
}

void addDigitalPlusParameters (ParameterLayout& layout, VoiceIdTable ids, const juce::String& namePrefix)
{
    // Two words per voice in voice order, matching the digitalPlusStart + 2 * voice pairing that
    // slotSources reads.
    const char* digitalPlusWords[6] {
        "Voice 1 Digital+ Click",
        "Voice 1 Digital+ Feedback",
        "Voice 2 Digital+ Snap",
        "Voice 2 Digital+ Resonance",
        "Voice 3 Digital+ Spread",
        "Voice 3 Digital+ Grit",
    };
    for (int i = 0; i < 6; ++i)
        layout.add (makeUnitParameter (ids[(size_t) (voice_id_slot::digitalPlusStart + i)], namePrefix + digitalPlusWords[i], 0.5f));
}

void addMuteParameters (ParameterLayout& layout, VoiceIdTable ids, const juce::String& namePrefix)
{
    namespace slot = voice_id_slot;
    // Names count voices from 1, while the ID table is indexed from 0.
    for (int v = 0; v < edition::voicesPerModule; ++v)
        layout.add (makeMuteParameter (ids[(size_t) (slot::perVoice * v + slot::mute)],
                                       namePrefix + "Voice " + juce::String (v + 1) + " Mute"));
}

void addLfoParameters (ParameterLayout& layout, const juce::String& namePrefix,
                       std::span<const char* const, lfoIdsPerVoice> ids, int voice)
{
    namespace slot = modulation_id_slot;
    // voice arrives 1-based from addModulationParameters, so the name says "Voice 1" for the first
    // voice.
    const auto name = [&] (const char* word) { return namePrefix + "Voice " + juce::String (voice) + " LFO " + word; };

    layout.add (makeBoolParameter (ids[slot::lfoEnable], name ("Enable"), false));
    layout.add (makeLfoRateParameter (ids[slot::lfoRate], name ("Rate")));
    layout.add (makeLfoDepthParameter (ids[slot::lfoDepth], name ("Depth")));
    layout.add (makeLfoShapeParameter (ids[slot::lfoShape], name ("Shape")));
    layout.add (makeBoolParameter (ids[slot::lfoSync], name ("Sync"), false));
    layout.add (makeLfoDivisionParameter (ids[slot::lfoDivision], name ("Division")));
    layout.add (makeLfoDestinationParameter (ids[slot::lfoDestination], name ("Destination")));
    layout.add (makeBoolParameter (ids[slot::lfoReset], name ("Reset"), false));
}

void addEnvelopeParameters (ParameterLayout& layout, const juce::String& namePrefix,
                            std::span<const char* const, envelopeIdsPerVoice> ids, int voice)
{
    const auto name = [&] (const char* word) { return namePrefix + "Voice " + juce::String (voice) + " " + word; };

    // The envelope IDs are taken by plain position: Function, attack, decay, depth, destination.
    layout.add (makeModulatorTypeParameter (ids[0], name ("Function")));
    layout.add (makeEnvelopeAttackParameter (ids[1], name ("Envelope Attack")));
    layout.add (makeEnvelopeDecayParameter (ids[2], name ("Envelope Decay")));
    layout.add (makeEnvelopeDepthParameter (ids[3], name ("Envelope Depth")));
    layout.add (makeEnvelopeDestinationParameter (ids[4], name ("Envelope Destination")));
}

void addModulationParameters (ParameterLayout& layout, ModulationIdTable ids, const juce::String& namePrefix)
{
    // Each voice's block holds its LFO IDs followed by its envelope IDs. Example: v = 2 starts at
    // modulationIdsPerVoice, then takes lfoIdsPerVoice IDs for the LFO and the next
    // envelopeIdsPerVoice IDs for the envelope.
    for (int v = 1; v <= edition::voicesPerModule; ++v)
    {
        const auto voiceIds = ids.subspan ((size_t) (modulationIdsPerVoice * (v - 1)), (size_t) modulationIdsPerVoice);
        addLfoParameters (layout, namePrefix, voiceIds.first<lfoIdsPerVoice>(), v);
        addEnvelopeParameters (layout, namePrefix, voiceIds.subspan<lfoIdsPerVoice, envelopeIdsPerVoice>(), v);
    }
}
