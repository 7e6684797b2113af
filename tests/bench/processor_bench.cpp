// Cost of the real processor, rendered in host-sized blocks with all seven
// output buses enabled. Per iteration one second of audio is rendered, so the
// reported time per iteration is the CPU time per second of audio; "realtime"
// is how many seconds of audio one second of CPU renders.
//
// - BM_Algorithm: one algorithm on all six voices, every voice struck on each
//   sixteenth note at 120 BPM; "voice_sample" is the time per voice and host
//   sample.
// - BM_AllSixLfos: the same with every voice's LFO on Pitch/Tune.
// - BM_Idle: the default sound set with nothing sounding, either never struck
//   or after every voice has finished (struck once, then left alone for ten
//   seconds before the measurement).
// - BM_Finished: one algorithm on all six voices, struck once and left alone
//   for ten seconds: what a voice costs once its sound has died away.
// - BM_Pattern: the default sound set playing a kick/snare/hat pattern at
//   120 BPM (notes 36, 38, 42 and 46), as a drummer would program it.
// - BM_RestoreState: restoring a state block (bytes per second).

#include <benchmark/benchmark.h>

#include "KorvaldaAudioProcessor.h"

#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
void setRaw (KorvaldaAudioProcessor& p, const char* id, float plainValue)
{
    if (auto* param = p.getParameterTree().getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// What a rig plays: steps of a fixed length from the start of playback, and
// the notes (number, velocity) of each step.
struct Score
{
    juce::int64 stepLength = 1;
    std::function<void (juce::int64 step, std::vector<std::pair<int, int>>& notes)> notesAt;
};

constexpr int allNotes[] { 36, 38, 42, 35, 39, 46 };

struct Rig
{
    std::unique_ptr<KorvaldaAudioProcessor> processor = std::make_unique<KorvaldaAudioProcessor>();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double rate;
    int block;
    juce::int64 position = 0;
    Score score;
    std::vector<std::pair<int, int>> notes;

    // algorithm < 0 keeps the default sound set.
    Rig (int algorithm, double sampleRate, int blockSize, bool lfos, Score playing)
        : rate (sampleRate), block (blockSize), score (std::move (playing))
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
                if (algorithm >= 0)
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

    void render (double seconds)
    {
        const auto total = (juce::int64) (rate * seconds);
        for (juce::int64 done = 0; done < total; done += block)
        {
            const int n = (int) juce::jmin ((juce::int64) block, total - done);
            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            midi.clear();
            const auto length = score.stepLength;
            for (juce::int64 step = (position + length - 1) / length; step * length < position + n; ++step)
            {
                notes.clear();
                score.notesAt (step, notes);
                for (const auto& [note, velocity] : notes)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), (int) (step * length - position));
            }
            processor->processBlock (buffer, midi);
            position += n;
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
};

// Kept out of line so that profilers can collect exactly the measured part.
__attribute__ ((noinline)) void measure (benchmark::State& state, Rig& rig)
{
    for (auto _ : state)
        rig.render (1.0);
    state.counters["realtime"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Every voice on each sixteenth note at 120 BPM.
Score everySixteenth (double rate)
{
    return { (juce::int64) (rate * 0.125), [] (juce::int64, auto& notes) {
                for (int note : allNotes)
                    notes.emplace_back (note, 110);
            } };
}

// Every voice once, at the start.
Score strikeOnce()
{
    return { std::numeric_limits<juce::int64>::max() / 2, [] (juce::int64 step, auto& notes) {
                if (step == 0)
                    for (int note : allNotes)
                        notes.emplace_back (note, 110);
            } };
}

Score silence()
{
    return { std::numeric_limits<juce::int64>::max() / 2, [] (juce::int64, auto&) {} };
}

// One bar of sixteenths at 120 BPM, repeated: kick on 1, 9 and 11, snare on 5
// and 13, closed hat on every eighth note with an accent on the beat, open hat
// on the last eighth.
Score drumPattern (double rate)
{
    return { (juce::int64) (rate * 0.125), [] (juce::int64 sixteenth, auto& notes) {
                const int step = (int) (sixteenth % 16);
                if (step == 0 || step == 8 || step == 10)
                    notes.emplace_back (36, 120);
                if (step == 4 || step == 12)
                    notes.emplace_back (38, 110);
                if (step % 2 == 0 && step != 14)
                    notes.emplace_back (42, step % 4 == 0 ? 100 : 70);
                if (step == 14)
                    notes.emplace_back (46, 90);
            } };
}

void runProcessor (benchmark::State& state, bool lfos)
{
    const int algorithm = (int) state.range (0);
    const double rate = (double) state.range (1);
    const int block = (int) state.range (2);
    Rig rig (algorithm, rate, block, lfos, everySixteenth (rate));
    rig.render (1.0); // warm-up: first notes, allocations of the host buffer
    measure (state, rig);
    state.counters["voice_sample"] = benchmark::Counter (6.0 * rate, benchmark::Counter::kIsIterationInvariantRate
                                                                         | benchmark::Counter::kInvert);
    state.SetLabel (juce::String (edition::algorithmNames[(size_t) algorithm]).toStdString());
}

void BM_Algorithm (benchmark::State& state) { runProcessor (state, false); }
void BM_AllSixLfos (benchmark::State& state) { runProcessor (state, true); }

// range(0): 0 never struck, 1 every voice finished.
void BM_Idle (benchmark::State& state)
{
    const bool finished = state.range (0) != 0;
    const double rate = (double) state.range (1);
    Rig rig (-1, rate, (int) state.range (2), false, finished ? strikeOnce() : silence());
    rig.render (10.0);
    measure (state, rig);
    state.SetLabel (finished ? "every voice finished" : "never struck");
}

void BM_Finished (benchmark::State& state)
{
    const int algorithm = (int) state.range (0);
    Rig rig (algorithm, (double) state.range (1), (int) state.range (2), false, strikeOnce());
    rig.render (10.0);
    measure (state, rig);
    state.SetLabel (juce::String (edition::algorithmNames[(size_t) algorithm]).toStdString());
}

void BM_Pattern (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    Rig rig (-1, rate, (int) state.range (1), false, drumPattern (rate));
    rig.render (2.0);
    measure (state, rig);
    state.SetLabel ("kick/snare/hat, 120 BPM");
}

void algorithmArgs (benchmark::internal::Benchmark* b)
{
    for (int algorithm = 0; algorithm < 16; ++algorithm)
        for (int rate : { 44100, 48000 })
            for (int block : { 64, 512 })
                b->Args ({ algorithm, rate, block });
}

void finishedArgs (benchmark::internal::Benchmark* b)
{
    for (int algorithm = 0; algorithm < 16; ++algorithm)
        b->Args ({ algorithm, 48000, 512 });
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
BENCHMARK (BM_Idle)->ArgsProduct ({ { 0, 1 }, { 44100, 48000 }, { 512 } })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Finished)->Apply (finishedArgs)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Pattern)->ArgsProduct ({ { 44100, 48000 }, { 64, 512 } })->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The processors write their diagnostics log under HOME: keep benchmark
    // runs out of the real user folder.
    const auto scratchHome = juce::File::createTempFile ("korvalda-bench-home");
    scratchHome.getChildFile (".config").createDirectory();
    setenv ("HOME", scratchHome.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scratchHome.deleteRecursively();
    return 0;
}
