// Cost of the real processor: one algorithm on all six voices, every voice
// struck on each sixteenth note at 120 BPM, rendered in host-sized blocks.
// Per iteration one second of audio is rendered, so the reported time per
// iteration is the CPU time per second of audio; "voice_sample" is the time
// per voice and host sample, "realtime" how many seconds of audio one second
// of CPU renders.

#include <benchmark/benchmark.h>

#include "KorvaldaAudioProcessor.h"

#include <cstdlib>
#include <memory>

namespace
{
void setRaw (KorvaldaAudioProcessor& p, const char* id, float plainValue)
{
    if (auto* param = p.getParameterTree().getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

struct Rig
{
    std::unique_ptr<KorvaldaAudioProcessor> processor = std::make_unique<KorvaldaAudioProcessor>();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double rate;
    int block;
    juce::int64 position = 0;

    Rig (int algorithm, double sampleRate, int blockSize, bool lfos) : rate (sampleRate), block (blockSize)
    {
        auto& p = *processor;
        auto layout = p.getBusesLayout();
        for (auto& bus : layout.outputBuses)
            bus = juce::AudioChannelSet::stereo();
        p.setBusesLayout (layout);
        for (int m = 1; m <= 2; ++m)
            for (int v = 1; v <= 3; ++v)
            {
                const auto prefix = juce::String ("m") + juce::String (m) + "_voice" + juce::String (v) + "_";
                setRaw (p, (prefix + "algorithm").toRawUTF8(), (float) algorithm);
                if (lfos)
                {
                    setRaw (p, (prefix + "lfo_enable").toRawUTF8(), 1.0f);
                    setRaw (p, (prefix + "lfo_depth").toRawUTF8(), 0.5f);
                    setRaw (p, (prefix + "lfo_rate").toRawUTF8(), 5.0f);
                    setRaw (p, (prefix + "lfo_destination").toRawUTF8(), 1.0f);
                }
            }
        p.prepareToPlay (rate, block);
        buffer.setSize (p.getTotalNumOutputChannels(), block);
    }

    void renderOneSecond()
    {
        const auto sixteenth = (juce::int64) (rate * 0.125);
        const auto total = (juce::int64) rate;
        for (juce::int64 done = 0; done < total; done += block)
        {
            const int n = (int) juce::jmin ((juce::int64) block, total - done);
            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            midi.clear();
            for (juce::int64 s = position; s < position + n; ++s)
                if (s % sixteenth == 0)
                    for (int note : { 36, 38, 42, 35, 39, 46 })
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), (int) (s - position));
            processor->processBlock (buffer, midi);
            position += n;
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
};

void runProcessor (benchmark::State& state, bool lfos)
{
    const int algorithm = (int) state.range (0);
    const double rate = (double) state.range (1);
    const int block = (int) state.range (2);
    Rig rig (algorithm, rate, block, lfos);
    rig.renderOneSecond(); // warm-up: first notes, allocations of the host buffer
    for (auto _ : state)
        rig.renderOneSecond();
    state.counters["voice_sample"] = benchmark::Counter (6.0 * rate, benchmark::Counter::kIsIterationInvariantRate
                                                                         | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel (juce::String (edition::algorithmNames[(size_t) algorithm]).toStdString());
}

void BM_Algorithm (benchmark::State& state) { runProcessor (state, false); }
void BM_AllSixLfos (benchmark::State& state) { runProcessor (state, true); }

void algorithmArgs (benchmark::internal::Benchmark* b)
{
    for (int algorithm = 0; algorithm < 16; ++algorithm)
        for (int rate : { 44100, 48000 })
            for (int block : { 64, 512 })
                b->Args ({ algorithm, rate, block });
}

// Restoring a state block: the plug-in's own, and two that are large on
// purpose (an entity-dense foreign attribute near the 4 MB bound, a preset
// name of 1 MB of non-ASCII text as the plug-in saves it, one reference per
// character). Bytes per second show whether the cost grows with the length
// only.
juce::MemoryBlock stateBlockFor (int kind)
{
    KorvaldaAudioProcessor source;
    juce::MemoryBlock own;
    source.getStateInformation (own);
    if (kind == 0)
        return own;

    auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    if (kind == 1)
        xml->setAttribute ("x", juce::String::repeatedString ("a<", 790000)); // written as a&lt;
    else
        xml->setAttribute ("currentPresetName", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xC3\xA9"), 1 << 19));
    xml->setAttribute ("currentPresetKind", "user");

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

void BM_RestoreState (benchmark::State& state)
{
    const auto block = stateBlockFor ((int) state.range (0));
    KorvaldaAudioProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
    state.SetLabel (state.range (0) == 0 ? "own state" : state.range (0) == 1 ? "4 MB entity-dense attribute"
                                                                               : "1 MB non-ASCII preset name");
}
} // namespace

BENCHMARK (BM_RestoreState)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Algorithm)->Apply (algorithmArgs)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AllSixLfos)->Args ({ 4, 48000, 64 })->Args ({ 4, 48000, 512 })->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The processors write their diagnostics log under HOME: keep benchmark
    // runs out of the real user folder.
    const auto scratchHome = juce::File::createTempFile ("korvalda-bench-home");
    scratchHome.getChildFile (".config").createDirectory();
    setenv ("HOME", scratchHome.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scratchHome.deleteRecursively();
    return 0;
}
