#include <gtest/gtest.h>

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

#include "BundleFixture.h"

// korvalda_render hosts a built bundle and writes one WAV file per output
// bus: 32-bit float, so that what it renders can be measured without loss,
// also beyond full scale.
class RenderTool : public ::testing::TestWithParam<EditionUnderTest>
{
};

KORVALDA_FOR_EACH_EDITION (RenderTool);

TEST_P (RenderTool, WritesEveryBusAsFloatWavKeepingSamplesBeyondFullScale)
{
    const auto& edition = GetParam();
    const ScratchHome home;
    const auto out = home.folder().getChildFile ("renders");

    // Output gain and the three volumes at the top of their ranges.
    juce::ChildProcess tool;
    juce::StringArray arguments { KORVALDA_RENDER_BINARY, "--plugin", edition.bundle().getFullPathName(),
                                  "--out", out.getFullPathName(), "--pattern", "36,38,42", "--seconds", "0.5",
                                  "--set", edition.globalId ("output_gain") + "=1" };
    for (int voice = 0; voice < 3; ++voice)
        arguments.addArray ({ "--set", edition.voiceId (voice, "volume") + "=1" });
    ASSERT_TRUE (tool.start (arguments));
    const auto output = tool.readAllProcessOutput();
    ASSERT_EQ (tool.getExitCode(), 0u) << output;

    auto files = out.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), edition.busCount()) << output;

    juce::WavAudioFormat wav;
    float loudest = 0.0f;
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, 24000);

        juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&samples, 0, samples.getNumSamples(), 0, true, true));
        loudest = juce::jmax (loudest, samples.getMagnitude (0, samples.getNumSamples()));

        // The peak the tool reported for this file is the peak in the file.
        const auto reported = output.fromFirstOccurrenceOf (file.getFileName() + "  peak ", false, false).getFloatValue();
        EXPECT_NEAR (samples.getMagnitude (0, samples.getNumSamples()), reported, 1e-4f);
    }
    EXPECT_GT (loudest, 1.0f); // a 24-bit file would have clipped these
}
