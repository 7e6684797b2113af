#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DrumModuleTestAccess.h"
#include "EngineSelection.h"
#include "KorvaldaAudioProcessor.h"
#include "ModuleRouting.h"
#include "ScratchHome.h"
#include "VoiceAlone.h"
#include "ProcessorParameters.h"
#include "EngineTestAccess.h"

namespace
{
using test_parameters::setRaw;
// What the processor's voice `voice` plays at 48 kHz for one note at full
// velocity with every sound control at its default, through the one output.
std::vector<float> playedThroughTheProcessor (float algorithm, int voice, int n)
{
    KorvaldaAudioProcessor processor;
    setRaw (processor, "korvalda_voice" + juce::String (voice + 1) + "_algorithm", algorithm);
    processor.prepareToPlay (48000.0, n);
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, edition::moduleNotes[0][(size_t) voice], (juce::uint8) 127), 0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (edition::engineIdOf (DrumModuleTestAccess::voiceEngine (processor.modules[0], voice)), edition::engineIdOf (edition::engineKindFor ((int) algorithm, voice)));
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
}

// The engine the edition numbers `id` alone, with the parameters the routing reads for the voice.
std::vector<float> engineAlone (KorvaldaAudioProcessor& defaults, int32_t id, int kind, int voice, int n)
{
    VoiceParameterValues values;
    values.bind (defaults.getParameterTree(), moduleVoiceIds (0));
    return renderVoiceAlone (voice, edition::engineKindById[(size_t) id], readVoiceParams (values, voice, kind), n);
}
} // namespace

// Heard on the output: choice 9 plays the clap engine, choices 10 to 12 the
// Wood engine's variants, each at half its level on the one output.
TEST (SingleModuleEngines, EachChoicePlaysItsEngine)
{
    ScratchHome home;
    KorvaldaAudioProcessor defaults;
    constexpr int n = 4800;
    struct Case
    {
        float choice;
        int voice;
        int32_t engine;
        int variant;
    };
    const Case cases[] { { 9.0f, 1, 19, -1 }, { 9.0f, 0, 19, -1 }, { 10.0f, 2, 22, 2 }, { 11.0f, 1, 23, 3 }, { 12.0f, 2, 24, 4 } };
    std::vector<std::vector<float>> played;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("choice " + std::to_string ((int) c.choice) + " voice " + std::to_string (c.voice));
        const auto out = playedThroughTheProcessor (c.choice, c.voice, n);
        const auto reference = engineAlone (defaults, c.engine, (int) c.choice, c.voice, n);
        int mismatches = 0;
        float loudest = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            mismatches += out[(size_t) i] != 0.5f * reference[(size_t) i] ? 1 : 0;
            loudest = std::max (loudest, std::fabs (out[(size_t) i]));
        }
        EXPECT_EQ (mismatches, 0);
        EXPECT_GT (loudest, 1.0e-3f);
        played.push_back (out);

        if (c.variant >= 0)
        {
            DrumVoice probe (edition::engineKindById[(size_t) c.engine]);
            EXPECT_EQ (EngineTestAccess::variant (probe.wood), c.variant);
        }
    }
    EXPECT_NE (played[0], played[4]) << "the clap and the clave sound different";
}
