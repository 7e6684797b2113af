#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "voice/DrumModule.h"
#include "EditionSettings.h"
#include "EngineSelection.h"
#include "ParameterLayout.h"
#include "VoiceAlone.h"
#include "VoiceMixStep.h"

// The level at which one voice reaches the main bus, and the peak its
// activity light reads, are the edition's: the two-module edition halves each
// voice and halves the sum again (a quarter of the voice on the main bus, half
// on its voice bus); the single-module edition stores half the sum of its
// voices at full level.
namespace
{
struct Levels
{
    float main, peak;
};

constexpr Levels editionLevels = edition::moduleCount == 1 ? Levels { 0.5f, 1.0f } : Levels { 0.25f, 0.5f };

} // namespace

TEST (ModuleMix, OneVoiceReachesTheMainBusAtTheEditionsLevel)
{
    constexpr int n = 4096;
    struct Case
    {
        int voice;
        EngineKind engine;
    };
    const Case cases[] {
        { 0, edition::engineKindFor (edition::algorithmIndexOf ("Classic Expert"), 0) },
        { 1, edition::engineKindFor (edition::algorithmIndexOf ("Clap"), 1) },
        { 2, edition::engineKindFor (edition::algorithmIndexOf ("Wood Conga/Tom"), 2) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("voice " + std::to_string (c.voice) + " engine " + std::to_string (edition::engineIdOf (c.engine)));
        const auto reference = renderVoiceAlone (c.voice, c.engine, VoiceParams {}, n);

        DrumModule module;
        module.prepare (48000.0, n);
        module.setVoiceEngine (c.voice, c.engine);
        module.setVoiceParams (c.voice, VoiceParams {});
        module.beginBlock (n);
        module.enqueueTrigger (c.voice, 1.0f, 0);
        juce::AudioBuffer<float> main (2, n);
        main.clear();
        module.render<voice_mix::EditionMix> (main, 0, n);

        float loudest = 0.0f;
        int mismatches = 0;
        for (int i = 0; i < n; ++i)
        {
            loudest = std::max (loudest, std::fabs (reference[(size_t) i]));
            for (int ch = 0; ch < 2; ++ch)
                mismatches += main.getSample (ch, i) != editionLevels.main * reference[(size_t) i] ? 1 : 0;
        }
        ASSERT_GT (loudest, 0.01f);
        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (module.getVoicePeak (c.voice), editionLevels.peak * loudest);
    }
}

TEST (ModuleMix, AMonoMainBusGetsChannelZeroOnly)
{
    constexpr int n = 512;
    DrumModule module;
    module.prepare (48000.0, n);
    module.beginBlock (n);
    module.enqueueTrigger (0, 1.0f, 0);
    juce::AudioBuffer<float> mono (1, n);
    mono.clear();
    module.render<voice_mix::EditionMix> (mono, 0, n);
    EXPECT_GT (mono.getMagnitude (0, 0, n), 0.01f);
}
