// Cost of an open editor: one timer tick (every 66 ms) when nothing has
// changed, and one repaint of the whole window in JUCE's software renderer.
// A tick's time divided by 66 ms is the share of one core an idle editor
// takes. Runs on a display (xvfb-run) like the editor tests.

#include <benchmark/benchmark.h>

#include "CraftedInputs.h"
#include "KorvaldaAudioProcessorEditor.h"

#include <memory>

namespace
{
struct EditorRig
{
    std::unique_ptr<KorvaldaAudioProcessor> processor = std::make_unique<KorvaldaAudioProcessor>();
    std::unique_ptr<KorvaldaAudioProcessorEditor> editor;

    explicit EditorRig (bool audioRan)
    {
        if (audioRan)
        {
            // A block publishes every voice's algorithm: the ticks find nothing to do.
            processor->prepareToPlay (48000.0, 512);
            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
        }
        editor = std::make_unique<KorvaldaAudioProcessorEditor> (*processor);
        for (int i = 0; i < 4; ++i)
            editor->timerCallback(); // lights settle
    }

    ~EditorRig()
    {
        editor.reset();
        processor.reset();
    }
};

// Arg 1: audio has run (published algorithms match); 0: a host that runs no
// audio, where module 2's default differs from the published value and every
// tick compares the parameters again.
void BM_EditorIdleTick (benchmark::State& state)
{
    EditorRig rig (state.range (0) != 0);
    for (auto _ : state)
        rig.editor->timerCallback();
}

void BM_EditorFullRepaint (benchmark::State& state)
{
    EditorRig rig (true);
    rig.editor->skinIndex = (int) state.range (0);
    rig.editor->applySkin();
    juce::Image image (juce::Image::ARGB, rig.editor->getWidth(), rig.editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        rig.editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}

// Restoring a host state and opening the editor on it, with a current user
// preset name of the given length (the restore bounds it; without that, a
// name of megabytes held the message thread for seconds).
void BM_EditorOpensOnRestoredState (benchmark::State& state)
{
    KorvaldaAudioProcessor processor;
    juce::MemoryBlock own;
    processor.getStateInformation (own);
    const auto text = crafted::textOfStateBlock (own);
    const auto block = crafted::stateBlock (crafted::withUserPresetName (text, crafted::repeated ("n", (size_t) state.range (0))));
    for (auto _ : state)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        KorvaldaAudioProcessorEditor editor (processor);
        benchmark::DoNotOptimize (editor.presetBox.getText());
    }
}
} // namespace

BENCHMARK (BM_EditorOpensOnRestoredState)->Arg (8)->Arg (3 << 20)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorIdleTick)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EditorFullRepaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
