#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AudioAnalysis.h"
#include "HostedPlugin.h"
#include "ScratchHome.h"

// Every algorithm on every voice of both modules, at the common host rates:
// each voice sounds on its own bus, and nothing anywhere is non-finite or
// beyond full scale at the default output gain.
namespace
{
using namespace audio_analysis;

constexpr int algorithmCount = 16;
constexpr int busCount = 7;

const char* const algorithmIds[] { "m1_voice1_algorithm", "m1_voice2_algorithm", "m1_voice3_algorithm",
                                   "m2_voice1_algorithm", "m2_voice2_algorithm", "m2_voice3_algorithm" };
constexpr int notes[] { 36, 38, 42, 35, 39, 46 };

class AlgorithmSweep : public ::testing::TestWithParam<double>
{
protected:
    ScratchHome home;
};
} // namespace

TEST_P (AlgorithmSweep, EveryAlgorithmSoundsOnEveryVoiceFiniteAndWithinFullScale)
{
    const double rate = GetParam();
    constexpr int block = 512;
    const int blocksPerCase = (int) (0.3 * rate) / block + 1;

    juce::String error;
    auto plugin = HostedPlugin::load (HostedPlugin::defaultBundle(), error, rate, block);
    ASSERT_NE (plugin, nullptr) << error;
    for (int bus = 1; bus < busCount; ++bus)
        ASSERT_TRUE (plugin->instance().getBus (false, bus)->enable (true));
    plugin->prepare (rate, block);

    std::vector<HostedPlugin::NoteEvent> allNotes;
    for (int note : notes)
        allNotes.push_back ({ 0, juce::MidiMessage::noteOn (1, note, (juce::uint8) 127) });

    for (int algorithm = 0; algorithm < algorithmCount; ++algorithm)
    {
        for (const char* id : algorithmIds)
        {
            auto* p = plugin->findParameterById (id);
            ASSERT_NE (p, nullptr) << id;
            HostedPlugin::setNormalised (*p, (float) algorithm / (float) (algorithmCount - 1));
        }
        const auto name = plugin->findParameterById (algorithmIds[0])->getCurrentValueAsText();
        SCOPED_TRACE ("algorithm " + std::to_string (algorithm) + " " + name.toStdString());

        // One block for the switch (and its cross-fade) to pass, then the notes.
        const auto switchBlock = plugin->render (1);
        const auto out = plugin->render (blocksPerCase, allNotes);

        // A voice reaches its bus at half level and Main at a quarter, and its
        // output stage limits it to full scale: at most 0.5 on a voice bus and
        // 6 x 0.25 on Main when all six voices peak together. Away from 48 kHz
        // the 5-point interpolation may overshoot a full-scale edge a little.
        const float overshoot = rate == 48000.0 ? 1.0f : 1.1f;
        for (const auto* buffer : { &switchBlock, &out })
            for (int bus = 0; bus < busCount; ++bus)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const int index = plugin->firstChannelOfOutputBus (bus) + ch;
                    const Samples x { buffer->getReadPointer (index), (size_t) buffer->getNumSamples() };
                    ASSERT_TRUE (allFinite (x)) << "bus " << bus << " channel " << ch;
                    ASSERT_LE (peak (x), (bus == 0 ? 1.5f : 0.5f) * overshoot) << "bus " << bus << " channel " << ch;
                }

        for (int bus = 0; bus < busCount; ++bus)
        {
            const int first = plugin->firstChannelOfOutputBus (bus);
            for (int ch = 0; ch < 2; ++ch)
            {
                const Samples x { out.getReadPointer (first + ch), (size_t) out.getNumSamples() };
                EXPECT_GT (peak (x), 1.0e-3f) << (bus == 0 ? std::string ("Main") : "voice bus " + std::to_string (bus))
                                              << " channel " << ch;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, AlgorithmSweep, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });
