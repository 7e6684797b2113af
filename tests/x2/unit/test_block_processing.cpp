/*
 * Drives the processor's block loop in-process and checks its output sample by sample. The
 * fixture's `block` hands `processBlock` one buffer pre-filled with 0.25 plus MIDI at local
 * offsets. `blocks` spreads one timeline of events over consecutive blocks and stitches the
 * outputs together. `differences` counts exact sample mismatches, so renders of the same notes
 * with other block splits, or after separate prepares, can be compared bit for bit. `applied` and
 * `unmodulated` compare the record a drum module voice stores with the one computed from the
 * routing values. Each test sets parameters first, then calls `prepareToPlay`, then renders.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "AudioAnalysis.h"
#include "DiagnosticsLog.h"
#include "DrumModuleTestAccess.h"
#include "KorvaldaAudioProcessor.h"
#include "ModuleRouting.h"
#include "ScratchHome.h"

// The processor's block loop driven in-process: preparation, odd block sizes,
// note positions, voice resets and the return of unmodulated parameters.
namespace
{
using namespace audio_analysis;

// A MIDI message with an absolute position in a render of several blocks; `blocks` turns the
// position into an offset within the block that holds it.
struct Event
{
    int sample; // counted from the first sample of a render
    juce::MidiMessage message;
};

// Note-on on MIDI channel 1; the velocity is cast to `uint8`, so values above 255 wrap.
juce::MidiMessage noteOn (int note, int velocity = 127)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
}

class BlockProcessingTest : public ::testing::Test
{
protected:
    // Seven stereo output buses give 14 channels. Channels 0 and 1 carry the main mix and voice
    // v's bus starts at channel 2 × (v + 1), which the bus-channel tests rely on.
    void enableAllBuses()
    {
        juce::AudioProcessor::BusesLayout layout;
        for (int i = 0; i < 7; ++i)
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor->setBusesLayout (layout));
    }

    void set (const char* id, float rawValue)
    {
        // The parameter is looked up by its string ID and takes a value in its own units.
        // `convertTo0to1` maps it to the normalised range, so an algorithm index of 4.0 lands on
        // that choice.
        auto* p = processor->getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
    }

    // One block of n samples; the buffer arrives filled with garbage, as hosts
    // may hand it over.
    juce::AudioBuffer<float> block (int n, const std::vector<Event>& events = {})
    {
        // The channel count follows the current bus layout, so after `enableAllBuses` every voice
        // bus is in the buffer. The 0.25 fill shows whether the processor overwrites or clears
        // each channel.
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), n);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, n);
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent (e.message, e.sample);
        processor->processBlock (buffer, midi);
        return buffer;
    }

    // Blocks of the given sizes joined end to end; events land in the block
    // holding their position.
    juce::AudioBuffer<float> blocks (const std::vector<int>& sizes, const std::vector<Event>& events = {})
    {
        // The output buffer spans the sum of all block sizes, so { 512, 512 } gives 1024 samples.
        int total = 0;
        for (int n : sizes)
            total += n;
        juce::AudioBuffer<float> out (processor->getTotalNumOutputChannels(), total);
        int start = 0;
        for (int n : sizes)
        {
            std::vector<Event> inBlock;
            // An event goes to the block where start ≤ sample < start + n, shifted to a local
            // offset. With sizes { 512, 512 }, an event at 600 lands in the second block at 88.
            // Events past the total length are dropped, and events at the same position keep their
            // order.
            for (const auto& e : events)
                if (e.sample >= start && e.sample < start + n)
                    inBlock.push_back ({ e.sample - start, e.message });
            // Each block gets its own freshly filled buffer; only its n samples are copied into
            // place.
            const auto b = block (n, inBlock);
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                out.copyFrom (ch, start, b, ch, 0, n);
            start += n;
        }
        return out;
    }

    // A view on one channel from `from`; a negative count means "to the end". For example,
    // `channel (b, 0, 0, 511)` covers samples 0 to 510.
    static Samples channel (const juce::AudioBuffer<float>& b, int ch, int from = 0, int count = -1)
    {
        return { b.getReadPointer (ch) + from, (size_t) (count < 0 ? b.getNumSamples() - from : count) };
    }

    // Counts samples whose floats differ exactly, across all of a's channels. b must have at least
    // as many channels and samples as a.
    static int differences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        int d = 0;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                d += a.getSample (ch, i) != b.getSample (ch, i) ? 1 : 0;
        return d;
    }

    static bool silent (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            if (! exactlySilent (channel (b, ch)))
                return false;
        return true;
    }

    // The first prepare after construction (or after an algorithm change)
    // switches voices away from their constructed engines, which fades them
    // in over 128 samples. Tests that compare renders after separate prepares
    // start from an instance that has been through one already.
    void warmUp (double rate)
    {
        processor->prepareToPlay (rate, 512);
        block (512);
    }

    // The unmodulated parameter record of a voice as the tree holds it now.
    VoiceParams unmodulated (int moduleIndex, int voice) const
    {
        // The voice's algorithm is read first, because `readVoiceParams` needs it to build the
        // record from the same routing values.
        const auto& routing = processor->routings[(size_t) moduleIndex];
        return readVoiceParams (routing.values, voice, readVoiceAlgorithm (routing.values, voice));
    }

    const VoiceParams& applied (int moduleIndex, int voice) const
    {
        // The record the module voice holds now; when it differs from `unmodulated`, modulation is
        // being applied to that voice.
        return DrumModuleTestAccess::voice (processor->modules[(size_t) moduleIndex], voice).storedParams;
    }

    ScratchHome home;
    // Members are built in declaration order, so the diagnostics once-flags are reset before the
    // processor below is constructed.
    const bool freshModule = [] { DiagnosticsLog::resetOnceFlagsForTesting(); return true; }();
    std::unique_ptr<KorvaldaAudioProcessor> processor = std::make_unique<KorvaldaAudioProcessor>();
};
} // namespace

TEST_F (BlockProcessingTest, UnpreparedBlocksAreSilentAndTheirNotesAreForgotten)
{
    enableAllBuses();
    const auto before = block (512, { { 0, noteOn (36) }, { 100, noteOn (38) }, { 511, noteOn (35) } });
    EXPECT_TRUE (silent (before)) << "the buffer is cleared, nothing rendered";
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ (processor->getVoiceTriggerCount (v), 0) << v;

    processor->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (silent (blocks ({ 512, 512 }))) << "no note from the unprepared block sounds later";

    const auto played = blocks ({ 512, 512 }, { { 0, noteOn (36) } });
    EXPECT_GT (peak (channel (played, 0)), 1.0e-3f);
    EXPECT_EQ (processor->getVoiceTriggerCount (0), 1);
}

TEST_F (BlockProcessingTest, ABlockOf150SamplesIsModulatedInChunksOf64_64_22)
{
    // Fast pitch LFOs on two live-pitched voices make every chunk boundary
    // audible: the modulation is evaluated once per chunk.
    for (const char* prefix : { "m1_voice1_", "m2_voice1_" })
    {
        const juce::String p (prefix);
        set ((p + "algorithm").toRawUTF8(), 4.0f); // "Analog"
        set ((p + "lfo_enable").toRawUTF8(), 1.0f);
        set ((p + "lfo_depth").toRawUTF8(), 1.0f);
        set ((p + "lfo_rate").toRawUTF8(), 37.0f);
    }
    const std::vector<Event> notes { { 0, noteOn (36) }, { 0, noteOn (35) } };
    warmUp (48000.0);

    // Every render prepares again, so all three start from the same state. `warmUp` beforehand
    // keeps the post-construction engine fade out of the first render only.
    auto render = [&] (const std::vector<int>& pattern, int repeats) {
        std::vector<int> sizes;
        for (int r = 0; r < repeats; ++r)
            sizes.insert (sizes.end(), pattern.begin(), pattern.end());
        processor->prepareToPlay (48000.0, 512);
        return blocks (sizes, notes);
    };

    // All three renders are 3000 samples long: 20 × 150, 20 × (64 + 64 + 22) and 60 × 50. If 150
    // is cut as 64, 64, 22, the first two match exactly. The 50-sample blocks put chunk boundaries
    // elsewhere, which the fast LFOs make audible.
    const auto whole = render ({ 150 }, 20);
    const auto split = render ({ 64, 64, 22 }, 20);
    const auto other = render ({ 50 }, 60);

    EXPECT_GT (peak (channel (whole, 0)), 1.0e-3f);
    EXPECT_EQ (differences (whole, split), 0) << "a 150-sample block is three chunks: 64, 64, 22";
    EXPECT_GT (differences (whole, other), 0) << "chunk boundaries are audible with these LFOs";
}

TEST_F (BlockProcessingTest, ANoteBeyondTheBlockSoundsFromItsLastSample)
{
    // Note 60 gives silence over 1024 samples here, so it serves as a note that sounds nothing.
    processor->prepareToPlay (48000.0, 512);
    const auto late = blocks ({ 512, 512 }, { { 0, noteOn (60) } });
    EXPECT_TRUE (silent (late));

    processor->prepareToPlay (48000.0, 512);
    // This MIDI event sits at 600 in a 512-sample block; the output must match a note at 511
    // exactly and stay silent up to sample 510.
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (36), 600);
    // The processor runs on its default layout here, so two channels are enough for these buffers.
    juce::AudioBuffer<float> beyond (2, 1024);
    {
        juce::AudioBuffer<float> first (2, 512);
        processor->processBlock (first, midi);
        beyond.copyFrom (0, 0, first, 0, 0, 512);
        beyond.copyFrom (1, 0, first, 1, 0, 512);
        const auto second = block (512);
        beyond.copyFrom (0, 512, second, 0, 0, 512);
        beyond.copyFrom (1, 512, second, 1, 0, 512);
    }

    processor->prepareToPlay (48000.0, 512);
    const auto atLast = blocks ({ 512, 512 }, { { 511, noteOn (36) } });

    EXPECT_TRUE (exactlySilent (channel (beyond, 0, 0, 511)));
    EXPECT_GT (peak (channel (beyond, 0)), 1.0e-3f);
    EXPECT_EQ (differences (beyond, atLast), 0);
}

TEST_F (BlockProcessingTest, AZeroSampleBlockQueuesItsNoteForTheNextBlock)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        // `warmUp` and a fresh prepare keep both renders in this loop on an equal footing at each
        // rate.
        warmUp (rate);
        processor->prepareToPlay (rate, 512);
        // A zero-length block cannot render, yet voice 0's trigger is already counted. The next
        // blocks must sound exactly as if both notes came at sample 0 of the first of them.
        block (0, { { 0, noteOn (36) }, { 0, noteOn (46) } });
        EXPECT_EQ (processor->getVoiceTriggerCount (0), 1) << "queued, counted";
        const auto deferred = blocks ({ 512, 512 });

        processor->prepareToPlay (rate, 512);
        const auto direct = blocks ({ 512, 512 }, { { 0, noteOn (36) }, { 0, noteOn (46) } });

        EXPECT_GT (peak (channel (direct, 0)), 1.0e-3f);
        EXPECT_EQ (differences (deferred, direct), 0);
    }
}

TEST_F (BlockProcessingTest, AVoiceResetCrossFadesFromTheLastOutputInTheNextBlockOnly)
{
    // The timeline is head = 0 to 511, faded = 512 to 1023 and tail = 1024 to 2047. Each part is
    // compared with the same span of an uninterrupted reference render.
    enableAllBuses();
    set ("m1_voice1_algorithm", 4.0f); // "Analog": a float engine, no repeated 16-bit steps
    set ("m1_voice1_decay", 1.0f);
    set ("m2_voice1_decay", 1.0f);
    const std::vector<Event> notes { { 0, noteOn (36) }, { 0, noteOn (35) } };

    processor->prepareToPlay (48000.0, 512);
    const auto reference = blocks ({ 512, 512, 512, 512 }, notes);

    processor->prepareToPlay (48000.0, 512);
    const auto head = blocks ({ 512 }, notes);
    processor->requestVoiceReset();
    const auto faded = block (512);
    // Both flags are cleared by the block that carried out the reset.
    EXPECT_FALSE (processor->resetRequested.load());
    EXPECT_FALSE (processor->settingsDirty.load());
    const auto tail = blocks ({ 512, 512 });

    // Voice buses of the two sounding voices ("M1 Voice 1" and "M2 Voice 1").
    for (const int busChannel : { 2, 8 })
    {
        SCOPED_TRACE ("channel " + std::to_string (busChannel));
        // The last output must be nonzero, and must differ from what the reference has at 512.
        // Only then does faded[0] == lastBefore prove a fade from the old output rather than plain
        // continuation.
        const float lastBefore = head.getSample (busChannel, 511);
        ASSERT_NE (lastBefore, 0.0f);
        EXPECT_EQ (faded.getSample (busChannel, 0), lastBefore) << "the fade starts at the last output";
        EXPECT_NE (reference.getSample (busChannel, 512), lastBefore);

        // After 128 samples the voice is its own running self again.
        int late = 0;
        // From sample 128 on, the fade is over and the reset voice must match the reference
        // exactly, sample for sample.
        for (int i = 128; i < 512; ++i)
            late += faded.getSample (busChannel, i) != reference.getSample (busChannel, 512 + i) ? 1 : 0;
        EXPECT_EQ (late, 0);
    }

    // The block after it is not faded again.
    for (int ch = 0; ch < tail.getNumChannels(); ++ch)
    {
        int d = 0;
        for (int i = 0; i < 1024; ++i)
            d += tail.getSample (ch, i) != reference.getSample (ch, 1024 + i) ? 1 : 0;
        EXPECT_EQ (d, 0) << "channel " << ch;
    }
}

namespace
{
// One way to end a voice's modulation: `what` names the test instance, and `id` and `rawValue`
// give the parameter and the raw value that switch it off.
struct SwitchOff
{
    const char* what;
    const char* id;
    float rawValue;
};

// GoogleTest calls this to print a parameter in failure messages, showing the ID and value instead
// of raw bytes.
void PrintTo (const SwitchOff& c, std::ostream* out)
{
    *out << c.id << " set to " << c.rawValue;
}

class ModulationEndTest : public BlockProcessingTest, public ::testing::WithParamInterface<SwitchOff>
{
};
} // namespace

// A voice whose modulation ends while another voice of its module is still
// modulated must get its unmodulated parameters back, not keep the last
// modulated record.
TEST_P (ModulationEndTest, AVoiceWhoseLfoStopsGetsItsUnmodulatedParametersBack)
{
    // Both voices of module 1 get a full-depth triangle LFO on pitch, so both are modulated before
    // one of them is switched off.
    for (const char* voice : { "m1_voice1_", "m1_voice2_" })
    {
        const juce::String p (voice);
        set ((p + "lfo_enable").toRawUTF8(), 1.0f);
        set ((p + "lfo_depth").toRawUTF8(), 1.0f);
        set ((p + "lfo_shape").toRawUTF8(), 1.0f); // Triangle: -1 at phase 0
        set ((p + "lfo_rate").toRawUTF8(), 3.0f);
        set ((p + "lfo_destination").toRawUTF8(), 1.0f); // Pitch/Tune
    }
    // Voice 2 gets a different frequency from voice 1.
    set ("m1_voice2_frequency", 0.4f);
    processor->prepareToPlay (48000.0, 512);
    blocks ({ 512, 512, 512 }, { { 0, noteOn (36) }, { 0, noteOn (38) } });

    ASSERT_NE (applied (0, 0).slot[0], unmodulated (0, 0).slot[0]) << "voice 1 is modulated";
    ASSERT_NE (applied (0, 1).slot[0], unmodulated (0, 1).slot[0]) << "voice 2 is modulated";

    const auto& c = GetParam();
    // Only voice 2's modulation is turned off; one block later it must hold exactly its
    // unmodulated record and have nothing pending, while voice 1 still differs.
    set (c.id, c.rawValue);
    blocks ({ 512 });

    EXPECT_NE (applied (0, 0).slot[0], unmodulated (0, 0).slot[0]) << "voice 1 is still modulated";
    EXPECT_EQ (applied (0, 1), unmodulated (0, 1));
    EXPECT_FALSE (DrumModuleTestAccess::pending (processor->modules[0], 1));

    // And it stays there while voice 1 keeps going.
    blocks ({ 512, 512 });
    EXPECT_EQ (applied (0, 1), unmodulated (0, 1));
    EXPECT_NE (applied (0, 0).slot[0], unmodulated (0, 0).slot[0]);
}

// The fourth argument names each instance by its `what` field, for example
// `WaysToStop/ModulationEndTest.AVoiceWhoseLfoStopsGetsItsUnmodulatedParametersBack/depthZero`.
INSTANTIATE_TEST_SUITE_P (WaysToStop, ModulationEndTest,
                          ::testing::Values (SwitchOff { "depthZero", "m1_voice2_lfo_depth", 0.0f },
                                             SwitchOff { "destinationOff", "m1_voice2_lfo_destination", 0.0f },
                                             SwitchOff { "lfoDisabled", "m1_voice2_lfo_enable", 0.0f }),
                          [] (const auto& info) { return std::string (info.param.what); });

TEST_F (BlockProcessingTest, AnEnvelopeThatHasRunOutRestoresItsVoiceWhileAnotherVoiceIsModulated)
{
    // Voice 1 of module 2: a running LFO. Voice 2: a short envelope on pitch.
    set ("m2_voice1_lfo_enable", 1.0f);
    set ("m2_voice1_lfo_depth", 1.0f);
    set ("m2_voice1_lfo_shape", 1.0f);
    set ("m2_voice1_lfo_rate", 2.0f);
    // The `voice5_` IDs address module index 1, voice index 1, which `applied (1, 1)` reads below.
    set ("voice5_mod_type", 1.0f); // Envelope
    set ("voice5_env_attack", 0.0f);
    set ("voice5_env_decay", 5.0f);
    set ("voice5_env_depth", 1.0f);
    set ("voice5_env_destination", 1.0f);

    processor->prepareToPlay (48000.0, 512);
    // Note 39 triggers this voice, as the trigger counts in the next test show for voice index 4.
    block (64, { { 0, noteOn (39) } });
    ASSERT_NE (applied (1, 1).slot[0], unmodulated (1, 1).slot[0]) << "the envelope moves voice 2's pitch";

    // 5 ms = 240 samples: long over after a few blocks.
    blocks ({ 512, 512 });
    EXPECT_EQ (applied (1, 1), unmodulated (1, 1));
    EXPECT_NE (applied (1, 0).slot[0], unmodulated (1, 0).slot[0]) << "voice 1 is still modulated";
}

TEST_F (BlockProcessingTest, PublishesEachVoicesPeakTriggerCountAndAlgorithmPerBlock)
{
    enableAllBuses();
    set ("m2_voice3_algorithm", 13.0f); // "Ride"
    processor->prepareToPlay (48000.0, 512);

    // Note 36 triggers voice 0 once and the two notes 39 trigger voice 4 twice. The algorithm
    // indices are the defaults, except the last one, set above to 13.
    const auto first = block (512, { { 0, noteOn (36) }, { 200, noteOn (39) }, { 300, noteOn (39) } });
    const int expectedAlgorithm[] { 1, 1, 1, 8, 8, 13 };
    const int expectedTriggers[] { 1, 0, 0, 0, 2, 0 };
    for (int v = 0; v < 6; ++v)
    {
        SCOPED_TRACE ("voice " + std::to_string (v));
        // Left channel of voice v's stereo bus; for example, voice 4 is at channel 10.
        const int busChannel = 2 * (v + 1);
        EXPECT_EQ (processor->getVoiceAlgorithmIndex (v), expectedAlgorithm[v]);
        EXPECT_EQ (processor->getVoiceTriggerCount (v), expectedTriggers[v]);
        // At unity output gain the peak is exactly the voice bus's.
        EXPECT_EQ (processor->getVoicePeakLevel (v), peak (channel (first, busChannel)));
    }
    EXPECT_GT (processor->getVoicePeakLevel (0), 0.0f);
    EXPECT_GT (processor->getVoicePeakLevel (4), 0.0f);

    // Counts run on since the last prepare; peaks are the new block's own.
    const auto second = block (256, { { 0, noteOn (36) } });
    EXPECT_EQ (processor->getVoiceTriggerCount (0), 2);
    EXPECT_EQ (processor->getVoiceTriggerCount (4), 2);
    EXPECT_EQ (processor->getVoicePeakLevel (4), peak (channel (second, 10)));
}

TEST_F (BlockProcessingTest, BlocksLongerThanThePreparedSizeRenderAsUsual)
{
    // Hosts do not always keep to the block size they announced.
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        const std::vector<Event> notes { { 0, noteOn (36) }, { 100, noteOn (38) }, { 900, noteOn (46) } };
        warmUp (rate);
        // After preparing for 40-sample blocks, three 512-sample blocks must render exactly like
        // the announced size. The note at 900 falls at 388 in the second block.
        processor->prepareToPlay (rate, 512);
        const auto announced = blocks ({ 512, 512, 512 }, notes);
        processor->prepareToPlay (rate, 40);
        const auto longer = blocks ({ 512, 512, 512 }, notes);
        EXPECT_GT (peak (channel (announced, 0)), 1.0e-3f);
        EXPECT_EQ (differences (announced, longer), 0);
    }
}
