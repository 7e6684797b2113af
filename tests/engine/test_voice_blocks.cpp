// A voice rendered in blocks, resting whenever it can, against the same voice
// rendered one sample at a time: every engine kind, with strokes, silences long
// enough for every engine to come to rest (and for the 16-bit engines'
// watchdog delay to pass), parameter changes while ringing and while at rest,
// an engine switch and a cross-fade. The two must agree to the bit, and so
// must the shared noise they draw.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EveryEngineKind.h"
#include "FlushDenormals.h"
#include "voice/DrumVoice.h"
#include "voice/EngineKinds.h"
#include "voice/VoiceParams.h"

namespace
{
VoiceParams paramsFor (EngineKind kind, uint16_t a, uint16_t b)
{
    VoiceParams p;
    p.slot = { a, b, static_cast<uint16_t> (65535 - a), static_cast<uint16_t> (b / 2 + 20000), 41000, 23000 };
    p.simple = kind == EngineKind::classicBass || kind == EngineKind::digitalBass;
    return p;
}

// Bit patterns, with -0 read as +0 (the sign of a silent sample is not heard).
uint32_t bitsOf (float x)
{
    uint32_t b;
    const float y = x == 0.0f ? 0.0f : x;
    std::memcpy (&b, &y, sizeof (b));
    return b;
}

struct Step
{
    int at;                                  // sample position
    std::function<void (DrumVoice&)> action; // applied to both voices before that sample
};

class VoiceBlocks : public ::testing::TestWithParam<EngineKind>
{
};

TEST_P (VoiceBlocks, RestingBlocksRenderWhatSampleBySampleRenders)
{
    const FlushDenormals ftz;
    const EngineKind kind = GetParam();
    const bool integer = isIntegerEngine (kind);
    // The 16-bit engines run past the watchdog's 12-second delay.
    const int length = integer ? 48000 * 14 : 48000 * 5;
    const EngineKind other = kind == EngineKind::cymbal ? EngineKind::cowbell : static_cast<EngineKind> (static_cast<int> (kind) + 1);

    std::vector<Step> steps {
        { 0, [kind] (DrumVoice& v) { v.setParameters (paramsFor (kind, 30000, 52000)); } },
        { 10, [] (DrumVoice& v) { v.trigger (1.0f); } },
        { 3000, [kind] (DrumVoice& v) { v.setParameters (paramsFor (kind, 41000, 12000)); } },
        { 48000 * 2, [] (DrumVoice& v) { v.trigger (0.55f); } },
        { 48000 * 2 + 7, [] (DrumVoice& v) { v.trigger (0.8f); } },
        { 48000 * 3 + 5, [kind] (DrumVoice& v) { v.setParameters (paramsFor (kind, 20000, 60000)); } },
        { length - 48000, [] (DrumVoice& v) { v.trigger (1.0f); } },
        { length - 30000, [other] (DrumVoice& v) { v.setEngine (other); } },
        { length - 25000, [] (DrumVoice& v) { v.trigger (0.9f); } },
        { length - 20000, [] (DrumVoice& v) { v.beginCrossfade(); } },
    };

    uint32_t wordA = 0x4b6f7276u, wordB = 0x4b6f7276u;
    DrumVoice bySample (kind), byBlock (kind);
    bySample.setNoiseSource (&wordA);
    byBlock.setNoiseSource (&wordB);

    const int blockSizes[] { 64, 1, 37, 300, 64, 129, 5 };
    std::vector<float> block;
    size_t nextStep = 0, nextSize = 0;
    int mismatches = 0;
    for (int pos = 0; pos < length;)
    {
        while (nextStep < steps.size() && steps[nextStep].at <= pos)
        {
            steps[nextStep].action (bySample);
            steps[nextStep].action (byBlock);
            ++nextStep;
        }
        int n = std::min (blockSizes[nextSize++ % std::size (blockSizes)], length - pos);
        if (nextStep < steps.size())
            n = std::min (n, steps[nextStep].at - pos);

        block.assign ((size_t) n, 0.5f);
        byBlock.renderBlock (block.data(), n);
        for (int i = 0; i < n; ++i)
        {
            int16_t scratch = 0;
            bySample.renderSample (&scratch);
            if (bitsOf (block[(size_t) i]) != bitsOf (bySample.output) && ++mismatches <= 5)
                ADD_FAILURE() << "engine kind " << static_cast<int> (kind) << ", sample " << pos + i << ": block " << block[(size_t) i]
                              << ", sample by sample " << bySample.output;
        }
        pos += n;
    }
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (wordA, wordB) << "shared noise drawn differently";
    EXPECT_EQ (byBlock.triggerCount, bySample.triggerCount);
}

INSTANTIATE_TEST_SUITE_P (EveryEngine, VoiceBlocks, ::testing::ValuesIn (allEngineKinds),
                          [] (const ::testing::TestParamInfo<EngineKind>& info) {
                              return "EngineKind" + std::to_string (static_cast<int> (info.param));
                          });

// Resting is where the time goes away: an idle voice must actually rest.
TEST (VoiceBlocksRest, EveryEngineComesToRestAfterItsSound)
{
    const FlushDenormals ftz;
    for (EngineKind kind : allEngineKinds)
    {
        DrumVoice v (kind);
        v.setParameters (paramsFor (kind, 30000, 30000));
        v.trigger (1.0f);
        std::vector<float> block (512);
        for (int i = 0; i < 48000 * 12 / 512; ++i)
            v.renderBlock (block.data(), 512);
        EXPECT_TRUE (v.isResting()) << "engine kind " << static_cast<int> (kind);
    }
}
} // namespace
