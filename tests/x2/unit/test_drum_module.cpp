/*
 * Tests `DrumModule` on its own, with no processor around it. A `Rig` prepares a module and owns a
 * main buffer and three stereo voice buses. Each test goes through `beginBlock`, then
 * `enqueueTrigger`, then one or more `render` calls over sample ranges, which add into the
 * buffers. State inside the module is read through `DrumModuleTestAccess`. The checks cover
 * trigger timing and mix levels, which rates and block sizes `prepare` accepts, and the trigger
 * queue's offsets, gains, capacity and order. They also cover volume ramps, mute fades, engine
 * cross-fades, and resampling to host rates, checked against one continuous
 * `juce::LagrangeInterpolator` run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "DrumModuleTestAccess.h"
#include "voice/DrumModule.h"
#include "voice/DrumVoice.h"
#include "VoiceMixStep.h"

namespace
{
using Buffer = juce::AudioBuffer<float>;

// A module with cleared stereo main and voice buses of one block each.
struct Rig
{
    std::unique_ptr<DrumModule> module = std::make_unique<DrumModule>();
    Buffer main;
    // One stereo bus for each of the module's three voices, indexed by voice.
    Buffer bus[3];

    // The module is prepared before the buffers are sized; `busLength` sets how many samples one
    // block can hold.
    Rig (double rate, int maxBlock, int busLength, int mainChannels = 2)
    {
        module->prepare (rate, maxBlock);
        main.setSize (mainChannels, busLength);
        for (auto& b : bus)
            b.setSize (2, busLength);
        clear();
    }

    void clear()
    {
        main.clear();
        for (auto& b : bus)
            b.clear();
    }

    // Points into this rig's own bus array, so the pointers are valid only while the rig lives.
    DrumModule::VoiceBuses buses() { return { &bus[0], &bus[1], &bus[2] }; }

    // One host block of n samples (n <= bus length), rendered in chunks of at
    // most `chunk` samples.
    void block (int n, int chunk = 64)
    {
        // Clearing first means each block's buffers hold only that block's output. For example, n
        // = 150 with chunk 64 renders at start 0 (64), 64 (64) and 128 (22).
        clear();
        for (int start = 0; start < n; start += chunk)
            module->render<voice_mix::EditionMix> (main, start, std::min (chunk, n - start), buses());
    }
};

std::vector<float> channel (const Buffer& b, int ch, int n)
{
    // Copies the first n samples of the channel, so results stay valid after the rig renders
    // again.
    return std::vector<float> (b.getReadPointer (ch), b.getReadPointer (ch) + n);
}
} // namespace

//==============================================================================
// Trigger timing and the mix at 48 kHz

TEST (DrumModuleMix, TriggerAtOffsetTenStartsExactlyAtSampleTen)
{
    Rig rig (48000.0, 512, 64);
    // A lone voice, driven sample by sample, serves as the reference. It is triggered below at the
    // point where the module's trigger lands, so step j of the reference lines up with sample j of
    // the rig.
    DrumVoice reference (EngineKind::classicBass);
    reference.setParameters (VoiceParams {});

    rig.module->beginBlock (64);
    rig.module->enqueueTrigger (0, 1.0f, 10);
    rig.block (64);

    for (int j = 0; j < 10; ++j)
    {
        EXPECT_EQ (rig.main.getSample (0, j), 0.0f) << j;
        EXPECT_EQ (rig.bus[0].getSample (0, j), 0.0f) << j;
    }

    reference.trigger (1.0f);
    for (int j = 10; j < 64; ++j)
    {
        reference.renderSample (nullptr);
        // Half level on the voice bus, a quarter on the main bus.
        ASSERT_EQ (rig.bus[0].getSample (0, j), reference.output * 0.5f) << j;
        ASSERT_EQ (rig.bus[0].getSample (1, j), reference.output * 0.5f) << j;
        ASSERT_EQ (rig.main.getSample (0, j), reference.output * 0.25f) << j;
        ASSERT_EQ (rig.main.getSample (1, j), reference.output * 0.25f) << j;
    }
    EXPECT_NE (rig.main.getSample (0, 10), 0.0f);
    EXPECT_EQ (DrumModuleTestAccess::voiceTriggerCount (*rig.module, 0), 1);
    // After the render the queue is empty, but `getQueuedTriggerCount` still reports the one
    // trigger voice 0 received.
    EXPECT_EQ (rig.module->getQueuedTriggerCount (0), 1);
    EXPECT_EQ (DrumModuleTestAccess::queueCount (*rig.module), 0u);

    for (int v = 1; v < 3; ++v)
        for (int j = 0; j < 64; ++j)
            ASSERT_EQ (rig.bus[v].getSample (0, j), 0.0f);
}

TEST (DrumModuleMix, MainIsTheQuarterSumAndPeaksAreHalfLevel)
{
    auto run = [] (int mainChannels) {
        auto rig = std::make_unique<Rig> (48000.0, 512, 256, mainChannels);
        // Volumes are set before the second `prepare`, which makes them start at their targets
        // instead of ramping.
        rig->module->setVoiceVolume (0, 1.3f);
        rig->module->setVoiceVolume (1, 0.7f);
        rig->module->setVoiceVolume (2, 2.0f);
        rig->module->prepare (48000.0, 512); // the volumes start at their targets
        VoiceParams hat;
        hat.slot = { 65535, 65535, 32768, 32768, 32768, 32768 };
        hat.simple = true;
        rig->module->setVoiceParams (2, hat);
        rig->module->beginBlock (256);
        rig->module->enqueueTrigger (0, 1.0f, 0);
        // Triggers at offsets 0, 3 and 17 with three different velocities, so each voice's bus
        // differs from the others.
        rig->module->enqueueTrigger (1, 0.8f, 3);
        rig->module->enqueueTrigger (2, 0.6f, 17);
        rig->block (256, 64);
        return rig;
    };

    const auto stereo = run (2);
    const auto mono = run (1);
    const auto stereoMain = channel (stereo->main, 0, 256);
    const auto monoMain = channel (mono->main, 0, 256);

    float peak[3] = {};
    int nonZero[3] = {};
    for (int j = 0; j < 256; ++j)
    {
        const float y0 = stereo->bus[0].getSample (0, j);
        const float y1 = stereo->bus[1].getSample (0, j);
        const float y2 = stereo->bus[2].getSample (0, j);
        // Main is half the sum of the voice buses, which themselves carry half level. The check
        // uses exact equality, so the order of addition in this expression is part of what is
        // checked. Each main channel must match, and a mono main must equal the stereo left
        // channel.
        ASSERT_EQ (stereoMain[(size_t) j], (y1 + y0 + y2) * 0.5f) << j;
        ASSERT_EQ (stereo->main.getSample (1, j), stereoMain[(size_t) j]) << j;
        ASSERT_EQ (monoMain[(size_t) j], stereoMain[(size_t) j]) << j;
        for (int v = 0; v < 3; ++v)
        {
            const float y = stereo->bus[v].getSample (0, j);
            ASSERT_EQ (stereo->bus[v].getSample (1, j), y);
            peak[v] = std::max (peak[v], std::fabs (y));
            nonZero[v] += y != 0.0f ? 1 : 0;
        }
    }
    for (int v = 0; v < 3; ++v)
    {
        // Each of the 256 samples is checked; more than 100 nonzero samples per voice shows all
        // three voices really sounded.
        EXPECT_GT (nonZero[v], 100) << v;
        EXPECT_EQ (stereo->module->getVoicePeak (v), peak[v]) << v;
    }
    EXPECT_EQ (mono->main.getNumChannels(), 1);

    // beginBlock starts a new peak and trigger count.
    stereo->module->beginBlock (64);
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_EQ (stereo->module->getVoicePeak (v), 0.0f);
        EXPECT_EQ (DrumModuleTestAccess::voiceTriggerCount (*stereo->module, v), 0);
        EXPECT_EQ (stereo->module->getQueuedTriggerCount (v), 1);
    }
}

TEST (DrumModuleMix, AddsIntoTheBusesAndSkipsMissingOnes)
{
    Rig rig (48000.0, 512, 64);
    // A one-channel, 16-sample bus, a null bus and a bus with no channels: rendering must skip
    // what does not fit and still write the main mix.
    Buffer shortBus (1, 16);
    Buffer noChannels (0, 64);
    shortBus.clear();
    rig.main.clear();
    // Main starts at 1.0 everywhere, so the check below shows the module adds into main instead of
    // overwriting it.
    for (int j = 0; j < 64; ++j)
        rig.main.setSample (0, j, 1.0f);

    rig.module->beginBlock (64);
    rig.module->enqueueTrigger (0, 1.0f, 0);
    rig.module->enqueueTrigger (1, 1.0f, 0);
    const DrumModule::VoiceBuses buses { &shortBus, nullptr, &noChannels };
    rig.module->render<voice_mix::EditionMix> (rig.main, 0, 64, buses);

    Rig reference (48000.0, 512, 64);
    reference.module->beginBlock (64);
    reference.module->enqueueTrigger (0, 1.0f, 0);
    reference.module->enqueueTrigger (1, 1.0f, 0);
    reference.block (64);

    for (int j = 0; j < 64; ++j)
    {
        ASSERT_EQ (rig.main.getSample (0, j), 1.0f + reference.main.getSample (0, j)) << j;
        // Only the 16 samples that fit in the short bus are compared with the reference's voice 0
        // bus.
        if (j < 16)
            ASSERT_EQ (shortBus.getSample (0, j), reference.bus[0].getSample (0, j)) << j;
    }
}

TEST (DrumModuleMix, RenderClampsItsRangeAndNeedsPreparationAndAChannel)
{
    {
        // Unprepared: the render does nothing at all. No frames are counted and the queued trigger
        // is never counted as fired.
        DrumModule unprepared;
        Buffer main (2, 64);
        main.clear();
        unprepared.beginBlock (64);
        unprepared.enqueueTrigger (0, 1.0f, 0);
        unprepared.render<voice_mix::EditionMix> (main, 0, 64);
        EXPECT_EQ (DrumModuleTestAccess::framesRendered (unprepared), 0.0);
        EXPECT_EQ (DrumModuleTestAccess::voiceTriggerCount (unprepared, 0), 0);
    }

    Rig rig (48000.0, 512, 64);
    Buffer empty (0, 64);
    // A main buffer with no channels makes the render do nothing, so no frames are counted.
    rig.module->render<voice_mix::EditionMix> (empty, 0, 64);
    EXPECT_EQ (DrumModuleTestAccess::framesRendered (*rig.module), 0.0);

    // Start 60 with count 64 on a 64-sample buffer renders only samples 60 to 63, so 4 frames. The
    // two calls after that add 2 frames between them.
    rig.module->render<voice_mix::EditionMix> (rig.main, 60, 64);
    EXPECT_EQ (DrumModuleTestAccess::framesRendered (*rig.module), 4.0);
    rig.module->render<voice_mix::EditionMix> (rig.main, 64, 8);
    rig.module->render<voice_mix::EditionMix> (rig.main, -5, 2);
    EXPECT_EQ (DrumModuleTestAccess::framesRendered (*rig.module), 6.0);
}

// The module takes the host rates and blocks it can render soundly: a rate
// whose resampling ratio would be infinite or huge (or a float-to-int
// overflow in the ramp lengths), or a block whose buffers would be huge, is
// refused and leaves the module unprepared, silent; no rate (0 or below, NaN)
// is the internal rate. The resampler itself holds any ratio or position it
// is given to its range, so that no value makes it loop without end.
TEST (DrumModulePrepare, AcceptsOnlyRatesAndBlocksItCanRender)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double rate;
        int block;
        bool accepted;
    };
    // Limits on rate: 8000 is accepted and 7999.999 refused; 768000 is accepted and 768000.5
    // refused. Limits on block size: 65536 is accepted and 65537 refused. NaN, 0 and −infinity
    // count as "no rate" and are accepted, and so are blocks of 0 and −1.
    const Case cases[] {
        { 1.0e-310, 512, false },
        { 1.0, 512, false },
        { 7999.999, 512, false },
        { 8000.0, 512, true },
        { 44100.0, 512, true },
        { 768000.0, 512, true },
        { 768000.5, 512, false },
        { 3.0e11, 512, false },
        { inf, 512, false },
        { -inf, 512, true },
        { std::nan (""), 64, true },
        { 0.0, 64, true },
        { 48000.0, 0, true },
        { 48000.0, -1, true },
        { 48000.0, 65536, true },
        { 48000.0, 65537, false },
        { 48000.0, 1 << 24, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        DrumModule module;
        // A fresh module for each case, so a refusal cannot be hidden by an earlier successful
        // prepare.
        EXPECT_EQ (module.prepare (c.rate, c.block), c.accepted);
        EXPECT_EQ (module.isPrepared(), c.accepted);

        Buffer main (2, 64);
        main.clear();
        module.beginBlock (64);
        module.enqueueTrigger (0, 1.0f, 0);
        module.render<voice_mix::EditionMix> (main, 0, 64);
        if (! c.accepted)
            EXPECT_EQ (main.getMagnitude (0, 64), 0.0f);
    }

    // Every pair of bad ratio and position must end within 64 × `maximumRatio` + 16 steps and
    // leave a finite read position.
    for (const double ratio : { inf, -inf, std::nan (""), 1.0e300, -1.0 })
        for (const double position : { 1.0, inf, std::nan (""), 1.0e300 })
        {
            double after = 0.0;
            const int taken = resampling::walkReadPosition (position, ratio, 64, after, [] (int, int, double) {});
            EXPECT_LE (taken, 64 * (int) resampling::maximumRatio + 16);
            EXPECT_TRUE (std::isfinite (after));
        }
}

//==============================================================================
// Trigger queue

TEST (DrumModuleQueue, OffsetsVelocityGainAndCapacity)
{
    DrumModule m;
    // At 44.1 kHz, host offsets are multiplied by 48000 / 44100 to get internal frame times.
    m.prepare (44100.0, 128);

    // Before beginBlock the block is empty: any offset goes to 0.
    m.enqueueTrigger (0, 0.25f, 30);
    EXPECT_EQ (DrumModuleTestAccess::queuedEvent (m, 0).time, 0.0);
    EXPECT_EQ (DrumModuleTestAccess::queuedEvent (m, 0).gain, 1.0f);

    m.beginBlock (100);
    struct Case
    {
        int offset;
        float velocity;
        bool on;
        float sensitivity;
        double expectedOffset;
        float expectedVelocity;
        float expectedGain;
    };
    // Offsets are clamped to 0 to 99 in a 100-sample block, so 500 gives 99 and −3 gives 0.
    // Velocity is clamped to 0 to 1. The gains fit 1 − s + s·√v: v = 0.25 with s = 0.5 gives 1 −
    // 0.5 + 0.5 × 0.5 = 0.75. With sensitivity off the gain is 1.
    const Case cases[] = {
        { 10, 0.25f, true, 1.0f, 10.0, 0.25f, 0.5f },
        { 10, 0.25f, false, 1.0f, 10.0, 0.25f, 1.0f },
        { 99, 0.25f, true, 0.5f, 99.0, 0.25f, 0.75f },
        { 500, 1.5f, true, 1.0f, 99.0, 1.0f, 1.0f },
        { -3, -0.5f, true, 1.0f, 0.0, 0.0f, 0.0f },
        { 0, 0.0f, true, 0.3f, 0.0, 0.0f, 0.7f },
    };
    const double ratio = 48000.0 / 44100.0;
    for (const auto& c : cases)
    {
        m.setVelocitySensitivityEnabled (c.on);
        m.setVelocitySensitivity (c.sensitivity);
        const auto before = DrumModuleTestAccess::queueCount (m);
        m.enqueueTrigger (1, c.velocity, c.offset);
        ASSERT_EQ (DrumModuleTestAccess::queueCount (m), before + 1);
        const auto& e = DrumModuleTestAccess::queuedEvent (m, (int) before);
        EXPECT_EQ (e.voice, 1);
        EXPECT_EQ (e.time, c.expectedOffset * ratio) << c.offset;
        EXPECT_EQ (e.velocity, c.expectedVelocity) << c.velocity;
        EXPECT_FLOAT_EQ (e.gain, c.expectedGain) << c.velocity << " " << c.sensitivity;
        EXPECT_FALSE (e.consumed);
    }

    // A voice index of 3 or more is ignored.
    const auto before = DrumModuleTestAccess::queueCount (m);
    // Only voices 0 to 2 exist, so a trigger for voice 3 adds nothing to the queue.
    m.enqueueTrigger (3, 1.0f, 0);
    EXPECT_EQ (DrumModuleTestAccess::queueCount (m), before);

    // The queue holds 256 triggers; the 257th is dropped, and the per-voice queued counts include
    // only the triggers that were accepted.
    while (DrumModuleTestAccess::queueCount (m) < 256)
        m.enqueueTrigger (2, 1.0f, 0);
    m.enqueueTrigger (2, 1.0f, 0);
    EXPECT_EQ (DrumModuleTestAccess::queueCount (m), 256u);
    EXPECT_EQ (m.getQueuedTriggerCount (0) + m.getQueuedTriggerCount (1) + m.getQueuedTriggerCount (2), 256);
}

TEST (DrumModuleQueue, TriggersInOneFrameLatchOnceWithTheLastLevel)
{
    Rig rig (48000.0, 512, 64);
    rig.module->setVelocitySensitivityEnabled (true);
    rig.module->setVelocitySensitivity (1.0f);
    rig.module->beginBlock (64);
    // Two triggers at offset 5 fire once. The voice keeps the last velocity, stored as √0.9, and
    // the trigger at 40 lies past the 20 rendered samples.
    rig.module->enqueueTrigger (1, 0.2f, 5);
    rig.module->enqueueTrigger (1, 0.9f, 5);
    rig.module->enqueueTrigger (1, 0.4f, 40);
    rig.block (20);

    EXPECT_EQ (DrumModuleTestAccess::voiceTriggerCount (*rig.module, 1), 1);
    EXPECT_EQ (DrumModuleTestAccess::voice (*rig.module, 1).velocity, std::sqrt (0.9f));
    // The trigger due later stays queued, in place.
    ASSERT_EQ (DrumModuleTestAccess::queueCount (*rig.module), 1u);
    EXPECT_EQ (DrumModuleTestAccess::queuedEvent (*rig.module, 0).time, 40.0);
}

//==============================================================================
// Volume ramps and mute fades

TEST (DrumModuleLevels, VolumeChangeRampsLinearlyOver336Samples)
{
    Rig plain (48000.0, 512, 512);
    Rig ramped (48000.0, 512, 512);
    for (auto* r : { &plain, &ramped })
    {
        r->module->beginBlock (512);
        r->module->enqueueTrigger (0, 1.0f, 0);
        r->block (64);
    }

    // The target changes after the first 64 samples. The next 400 samples of the ramped rig must
    // be the plain rig's scaled by 1 − (k + 1) / 336: k = 0 gives 335/336, k = 167 gives 0.5, and
    // from k = 335 on the output is exactly 0.
    ramped.module->setVoiceVolume (0, 0.0f);
    plain.block (400);
    ramped.block (400);

    int compared = 0;
    for (int k = 0; k < 400; ++k)
    {
        const float a = plain.bus[0].getSample (0, k);
        const float b = ramped.bus[0].getSample (0, k);
        if (k >= 335)
        {
            ASSERT_EQ (b, 0.0f) << k;
            continue;
        }
        const float expected = 1.0f - static_cast<float> (k + 1) / 336.0f;
        // Samples near zero are skipped, because their ratio would say nothing about the gain.
        if (std::fabs (a) > 1.0e-3f)
        {
            ASSERT_NEAR (b / a, expected, 2.0e-5f) << k;
            ++compared;
        }
    }
    EXPECT_GT (compared, 200);
}

TEST (DrumModuleLevels, MuteFadesOutAndResetsTheEngineOnce)
{
    Rig plain (48000.0, 512, 512);
    Rig muted (48000.0, 512, 512);
    for (auto* r : { &plain, &muted })
    {
        r->module->beginBlock (512);
        r->module->enqueueTrigger (0, 1.0f, 0);
        r->block (64);
    }
    // The mute fade moves by 1/288 per sample.
    EXPECT_EQ (DrumModuleTestAccess::muteFadeStep (*muted.module), static_cast<float> (1.0 / 288.0));

    muted.module->setVoiceMuted (0, true);
    // The plain rig renders one sample per call, like the muted rig below, so both take the same
    // path.
    plain.block (512, 1);

    // One sample per render call so the fade can be read after every sample.
    muted.clear();
    int zeroAt = -1;
    for (int k = 0; k < 512; ++k)
    {
        muted.module->render<voice_mix::EditionMix> (muted.main, k, 1, muted.buses());
        const float fade = DrumModuleTestAccess::muteFade (*muted.module, 0);
        const float a = plain.bus[0].getSample (0, k);
        ASSERT_EQ (muted.bus[0].getSample (0, k), fade * a) << k;

        if (zeroAt < 0)
        {
            // After sample k the fade is 1 − (k + 1) / 288, floored at 0.
            EXPECT_NEAR (fade, std::max (0.0f, 1.0f - static_cast<float> (k + 1) / 288.0f), 1.0e-5f) << k;
            if (fade == 0.0f)
            {
                zeroAt = k;
                // Reset at the end of this very render: the engine is silent again.
                EXPECT_TRUE (DrumModuleTestAccess::muteResetDone (*muted.module, 0));
                EXPECT_TRUE (DrumModuleTestAccess::pending (*muted.module, 0));
                EXPECT_EQ (DrumModuleTestAccess::voice (*muted.module, 0).output, 0.0f);
            }
            else
            {
                EXPECT_FALSE (DrumModuleTestAccess::muteResetDone (*muted.module, 0)) << k;
            }
        }
    }
    // The 288-step float ramp is a hair above 1e-6 after 288 steps; the 289th
    // sample is the first at exactly 0.
    EXPECT_EQ (zeroAt, 288);

    // Only once: a trigger on the muted voice is not wiped by later renders.
    muted.module->beginBlock (64);
    // Once the fade has reached zero and reset the engine, a trigger on the muted voice is counted
    // and kept, but the voice stays silent with a peak of 0.
    muted.module->enqueueTrigger (0, 1.0f, 0);
    muted.block (64);
    muted.block (64);
    EXPECT_EQ (DrumModuleTestAccess::voiceTriggerCount (*muted.module, 0), 1);
    EXPECT_EQ (muted.module->getVoicePeak (0), 0.0f);

    // Unmuting a fully faded voice starts from a clean engine and fades back in.
    muted.module->setVoiceMuted (0, false);
    EXPECT_EQ (DrumModuleTestAccess::voiceTriggerCount (*muted.module, 0), 0);
    EXPECT_TRUE (DrumModuleTestAccess::pending (*muted.module, 0));
    muted.block (288, 1);
    EXPECT_LT (DrumModuleTestAccess::muteFade (*muted.module, 0), 1.0f);
    muted.block (1, 1);
    EXPECT_EQ (DrumModuleTestAccess::muteFade (*muted.module, 0), 1.0f);
}

//==============================================================================
// Engine changes

TEST (DrumModuleEngines, EngineChangeCrossFadesAndAppliesPendingParameters)
{
    Rig rig (48000.0, 512, 64);
    rig.module->beginBlock (64);
    rig.module->enqueueTrigger (0, 1.0f, 0);
    rig.block (64);
    const float last = DrumModuleTestAccess::voice (*rig.module, 0).output;
    ASSERT_NE (last, 0.0f);

    // Setting the engine the voice already has changes nothing: no pending change and no fade.
    rig.module->setVoiceEngine (0, EngineKind::classicBass);
    EXPECT_FALSE (DrumModuleTestAccess::pending (*rig.module, 0));
    EXPECT_EQ (DrumModuleTestAccess::voice (*rig.module, 0).fadeLeft, 0);

    VoiceParams p;
    p.slot = { 1000, 2000, 3000, 4000, 5000, 6000 };
    // A real engine change switches at once and marks the voice pending. The fade starts from the
    // last output, and parameters set meanwhile are stored when the next render applies the
    // change.
    rig.module->setVoiceEngine (0, EngineKind::cowbell);
    rig.module->setVoiceParams (0, p);
    EXPECT_TRUE (DrumModuleTestAccess::pending (*rig.module, 0));
    EXPECT_EQ (DrumModuleTestAccess::voiceEngine (*rig.module, 0), EngineKind::cowbell);
    EXPECT_EQ (DrumModuleTestAccess::voice (*rig.module, 0).fadeFrom, last);

    rig.block (1);
    EXPECT_FALSE (DrumModuleTestAccess::pending (*rig.module, 0));
    EXPECT_EQ (DrumModuleTestAccess::voice (*rig.module, 0).storedParams, p);
    // The first sample after the change is exactly the old output at half level, since the fade
    // begins where the voice left off.
    EXPECT_EQ (rig.bus[0].getSample (0, 0), last * 0.5f);

    // After a preset load every voice fades from where it is.
    rig.module->crossfadeAllVoices();
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ (DrumModuleTestAccess::voice (*rig.module, v).fadeLeft, 128);
}

//==============================================================================
// Resampling to other host rates

namespace
{
// The 48 kHz voice streams of a module with the given triggers (offsets in
// internal frames, all in the first block), at half level as on the voice buses.
std::vector<std::vector<float>> internalStreams (int frames, const std::vector<std::pair<int, int>>& triggers)
{
    // Rendered at 48 kHz in chunks of 512. With `frames` as the bus length the whole stream fits
    // in one block, and no resampling takes place.
    Rig rig (48000.0, 512, frames);
    rig.module->beginBlock (frames);
    for (auto [voice, offset] : triggers)
        rig.module->enqueueTrigger (voice, 1.0f, offset);
    rig.block (frames, 512);
    std::vector<std::vector<float>> out;
    for (int v = 0; v < 3; ++v)
        out.push_back (channel (rig.bus[v], 0, frames));
    return out;
}
} // namespace

class DrumModuleResampling : public ::testing::TestWithParam<double>
{
};

TEST_P (DrumModuleResampling, MatchesOneContinuousInterpolationOfTheInternalStream)
{
    const double rate = GetParam();
    // Internal frames per host sample. At 44.1 kHz the ratio is about 1.0884, so host offset 10
    // becomes internal time 10.884 and the reference trigger goes on frame 11. At 96 kHz the ratio
    // is 0.5, giving frame 5.
    const double ratio = 48000.0 / rate;
    const int hostBlocks[] = { 37, 64, 1, 300, 5, 128, 251, 64, 190 };
    int hostTotal = 0;
    for (int n : hostBlocks)
        hostTotal += n;

    // Host offset 10 lands on internal frame ceil(10 x ratio).
    const int hostOffset = 10;
    const int internalFrame = static_cast<int> (std::ceil (hostOffset * ratio - DrumModule::triggerTimeTolerance));
    // 64 extra internal frames give the reference interpolator input beyond what the last host
    // sample needs.
    const auto streams = internalStreams (static_cast<int> (hostTotal * ratio) + 64, { { 0, 0 }, { 1, internalFrame } });

    // Prepared for 128-sample blocks but fed blocks of up to 300, which is also the bus length.
    Rig rig (rate, 128, 300);
    std::vector<float> host[3];
    bool first = true;
    for (int n : hostBlocks)
    {
        rig.module->beginBlock (n);
        if (first)
        {
            rig.module->enqueueTrigger (0, 1.0f, 0);
            rig.module->enqueueTrigger (1, 1.0f, hostOffset);
            // The queued time is the exact fractional internal time, not rounded to a frame.
            EXPECT_EQ (DrumModuleTestAccess::queuedEvent (*rig.module, 1).time, hostOffset * ratio);
            first = false;
        }
        rig.block (n, 300); // whole blocks: the module chunks them itself
        for (int v = 0; v < 3; ++v)
        {
            const auto c = channel (rig.bus[v], 0, n);
            host[v].insert (host[v].end(), c.begin(), c.end());
        }
    }

    // Voice 2 is never triggered, so only voices 0 and 1 are compared.
    for (int v = 0; v < 2; ++v)
    {
        juce::LagrangeInterpolator reference;
        std::vector<float> expected ((size_t) hostTotal);
        // `process` returns the number of input samples it consumed; the module's frame count must
        // equal it.
        const int used = reference.process (ratio, streams[(size_t) v].data(), expected.data(), hostTotal);
        if (v == 0)
            EXPECT_EQ (DrumModuleTestAccess::framesRendered (*rig.module), (double) used);
        for (int j = 0; j < hostTotal; ++j)
            ASSERT_EQ (host[v][(size_t) j], expected[(size_t) j]) << "voice " << v << " sample " << j;
    }

    // The read position is mirrored exactly.
    double p = 1.0;
    // For each output sample, p drops below 1 and then advances by the ratio. At ratio 0.5, p goes
    // 1 → 0.5 → 1.0 → 0.5 …, ending where the module's own read position must be.
    for (int j = 0; j < hostTotal; ++j)
    {
        while (p >= 1.0)
            p -= 1.0;
        p += ratio;
    }
    EXPECT_EQ (DrumModuleTestAccess::resamplePosition (*rig.module), p);
}

// Ratios below 1, between 1 and 2, exactly 2, and beyond (where the read
// position takes more than one input per output, or ratio - 1 is not exact).
INSTANTIATE_TEST_SUITE_P (HostRates, DrumModuleResampling,
                          ::testing::Values (44100.0, 96000.0, 88200.0, 22050.0, 32000.0, 24000.0, 176400.0, 8000.0));

TEST (DrumModuleResamplingChunks, ChunkingDoesNotChangeTheOutput)
{
    // The same triggers rendered in chunks of 512, 64, 7 and 1 must give identical main output at
    // 44.1 kHz.
    auto render = [] (int chunk) {
        Rig rig (44100.0, 512, 1024);
        rig.module->beginBlock (1024);
        rig.module->enqueueTrigger (0, 1.0f, 3);
        rig.module->enqueueTrigger (2, 0.5f, 700);
        rig.block (1024, chunk);
        return channel (rig.main, 0, 1024);
    };
    const auto whole = render (512);
    EXPECT_EQ (render (64), whole);
    EXPECT_EQ (render (7), whole);
    EXPECT_EQ (render (1), whole);
}

// A module that takes its read plans from another one renders exactly what
// it renders alone: in step with the other (the plans are shared), and (making
// its own) when the other renders other chunk lengths, is a chunk ahead, or
// was prepared again for smaller blocks.
TEST (DrumModuleResamplingChunks, SharedReadPlansChangeNothing)
{
    // Both modules begin the block, but only the follower gets triggers. Within each of the
    // follower's chunks, the leader renders the same span first, in its own chunk length.
    auto play = [] (Rig& rig, int chunk, Rig* leader, int leaderChunk) {
        for (auto* r : { leader, &rig })
            if (r != nullptr)
            {
                r->module->beginBlock (1024);
                r->clear();
            }
        rig.module->enqueueTrigger (0, 1.0f, 3);
        rig.module->enqueueTrigger (1, 0.7f, 500);
        // Chunk by chunk, the leader always first.
        for (int start = 0; start < 1024; start += chunk)
        {
            const int end = std::min (start + chunk, 1024);
            if (leader != nullptr)
                for (int s = start; s < end; s += leaderChunk)
                    leader->module->render<voice_mix::EditionMix> (leader->main, s, std::min (leaderChunk, end - s), leader->buses());
            rig.module->render<voice_mix::EditionMix> (rig.main, start, end - start, rig.buses());
        }
        return channel (rig.main, 0, 1024);
    };

    Rig alone (44100.0, 512, 1024);
    const auto expected = play (alone, 64, nullptr, 0);

    enum Leader
    {
        inStep,
        otherChunks,
        ahead,
        preparedAgain
    };
    for (const auto how : { inStep, otherChunks, ahead, preparedAgain })
    {
        // The follower uses the leader's read plans in every case. The leader is in step, or
        // renders 37-sample chunks, or is 64 samples ahead, or was prepared again for 16-sample
        // blocks.
        Rig leader (44100.0, 512, 1024), follower (44100.0, 512, 1024);
        follower.module->shareReadPlansOf (*leader.module);
        if (how == ahead) // one chunk further on: its plans have the same length, not the same position
            leader.block (64);
        if (how == preparedAgain)
            leader.module->prepare (44100.0, 16);
        EXPECT_EQ (play (follower, 64, &leader, how == otherChunks ? 37 : 64), expected) << "case " << how;
    }
}

//==============================================================================
// Queue edge cases

TEST (DrumModuleQueue, TriggersOfAnEmptyBlockStartWithTheNextBlock)
{
    Rig rig (48000.0, 512, 64);
    Rig reference (48000.0, 512, 64);
    for (auto* r : { &rig, &reference })
    {
        r->module->beginBlock (64);
        r->block (64);
    }

    // A block without samples: every offset lands on its start.
    rig.module->beginBlock (0);
    rig.module->enqueueTrigger (0, 1.0f, 5);
    EXPECT_EQ (DrumModuleTestAccess::queuedEvent (*rig.module, 0).time, 64.0);
    rig.module->render<voice_mix::EditionMix> (rig.main, 0, 0, rig.buses());
    EXPECT_EQ (DrumModuleTestAccess::queueCount (*rig.module), 1u);
    EXPECT_EQ (DrumModuleTestAccess::framesRendered (*rig.module), 64.0);

    rig.module->beginBlock (64);
    // The deferred trigger fires at the start of this block and must match the reference's trigger
    // at 0 exactly.
    rig.block (64);
    reference.module->beginBlock (64);
    reference.module->enqueueTrigger (0, 1.0f, 0);
    reference.block (64);

    EXPECT_NE (reference.bus[0].getSample (0, 0), 0.0f);
    for (int j = 0; j < 64; ++j)
        ASSERT_EQ (rig.bus[0].getSample (0, j), reference.bus[0].getSample (0, j)) << j;
    EXPECT_EQ (DrumModuleTestAccess::voiceTriggerCount (*rig.module, 0), 1);
    EXPECT_EQ (DrumModuleTestAccess::queueCount (*rig.module), 0u);
}

TEST (DrumModuleQueue, CompactionKeepsTheOrderOfWaitingTriggers)
{
    Rig rig (48000.0, 512, 64);
    rig.module->beginBlock (64);
    rig.module->enqueueTrigger (2, 1.0f, 40);
    rig.module->enqueueTrigger (0, 1.0f, 10);
    rig.module->enqueueTrigger (1, 1.0f, 30);
    rig.module->enqueueTrigger (0, 1.0f, 12);
    // Rendering 20 samples fires voice 0's triggers at 10 and 12. The two waiting triggers stay in
    // the order they were queued, voice 2 at 40 before voice 1 at 30, not sorted by time.
    rig.block (20);

    ASSERT_EQ (DrumModuleTestAccess::queueCount (*rig.module), 2u);
    EXPECT_EQ (DrumModuleTestAccess::queuedEvent (*rig.module, 0).voice, 2);
    EXPECT_EQ (DrumModuleTestAccess::queuedEvent (*rig.module, 0).time, 40.0);
    EXPECT_EQ (DrumModuleTestAccess::queuedEvent (*rig.module, 1).voice, 1);
    EXPECT_EQ (DrumModuleTestAccess::queuedEvent (*rig.module, 1).time, 30.0);
    EXPECT_EQ (DrumModuleTestAccess::voiceTriggerCount (*rig.module, 0), 2);
}

TEST (DrumModuleLevels, UnmutingBeforeTheFadeEndsKeepsTheVoiceRunning)
{
    Rig plain (48000.0, 512, 512);
    Rig muted (48000.0, 512, 512);
    for (auto* r : { &plain, &muted })
    {
        r->module->beginBlock (512);
        r->module->enqueueTrigger (0, 1.0f, 0);
        r->block (64);
    }

    muted.module->setVoiceMuted (0, true);
    // After 100 samples of fading the level lies strictly between 0 and 1, so the engine has not
    // been reset yet.
    muted.block (100, 100);
    const float low = DrumModuleTestAccess::muteFade (*muted.module, 0);
    ASSERT_GT (low, 0.0f);
    ASSERT_LT (low, 1.0f);

    muted.module->setVoiceMuted (0, false);
    EXPECT_FALSE (DrumModuleTestAccess::pending (*muted.module, 0));
    EXPECT_FALSE (DrumModuleTestAccess::muteResetDone (*muted.module, 0));

    // The engine was never reset: it still tracks the unmuted module, scaled
    // by a fade that climbs back from where it stood.
    plain.block (100, 100);
    plain.block (50, 50);
    muted.block (50, 50);
    float fade = low;
    for (int k = 0; k < 50; ++k)
    {
        // The fade climbs back by one step per sample from where it stood, capped at 1.
        fade = std::min (fade + DrumModuleTestAccess::muteFadeStep (*muted.module), 1.0f);
        ASSERT_EQ (muted.bus[0].getSample (0, k), fade * plain.bus[0].getSample (0, k)) << k;
    }
    EXPECT_NE (plain.bus[0].getSample (0, 49), 0.0f);
}
