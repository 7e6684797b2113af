#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AudioAnalysis.h"
#include "EditionsUnderTest.h"
#include "HostedPlugin.h"
#include "ScratchHome.h"

// Every algorithm on every voice of each edition, at the common host rates:
// each voice sounds (on its own bus where the edition has voice buses), and
// nothing anywhere is non-finite or beyond full scale at the default output
// gain.
namespace
{
using namespace audio_analysis;

constexpr int algorithmCount = 16;

class AlgorithmSweep : public ::testing::TestWithParam<std::tuple<EditionUnderTest, double>>
{
protected:
    ScratchHome home;
};
} // namespace

TEST_P (AlgorithmSweep, EveryAlgorithmSoundsOnEveryVoiceFiniteAndWithinFullScale)
{
    const auto& edition = std::get<0> (GetParam());
    const double rate = std::get<1> (GetParam());
    const int busCount = edition.busCount();
    constexpr int block = 512;
    const int blocksPerCase = (int) (0.3 * rate) / block + 1;

    juce::String error;
    auto plugin = HostedPlugin::load (edition.bundle(), error, rate, block);
    ASSERT_NE (plugin, nullptr) << error;
    for (int bus = 1; bus < busCount; ++bus)
        ASSERT_TRUE (plugin->instance().getBus (false, bus)->enable (true));
    plugin->prepare (rate, block);

    std::vector<HostedPlugin::NoteEvent> allNotes;
    for (int note : edition.notes)
        allNotes.push_back ({ 0, juce::MidiMessage::noteOn (1, note, (juce::uint8) 127) });

    for (int algorithm = 0; algorithm < algorithmCount; ++algorithm)
    {
        for (int voice = 0; voice < edition.voiceCount(); ++voice)
        {
            const auto id = edition.voiceId (voice, "algorithm");
            auto* p = plugin->findParameterById (id);
            ASSERT_NE (p, nullptr) << id;
            HostedPlugin::setNormalised (*p, (float) algorithm / (float) (algorithmCount - 1));
        }
        const auto name = plugin->findParameterById (edition.voiceId (0, "algorithm"))->getCurrentValueAsText();
        SCOPED_TRACE ("algorithm " + std::to_string (algorithm) + " " + name.toStdString());

        // One block for the switch (and its cross-fade) to pass, then the notes.
        const auto switchBlock = plugin->render (1);
        const auto out = plugin->render (blocksPerCase, allNotes);

        // A voice's output stage limits it to full scale; it reaches a voice
        // bus at half level and the main bus at the edition's level (a
        // quarter of each of six voices, or half of each of three): at most
        // 0.5 on a voice bus and 1.5 on Main when all voices peak together.
        // Away from 48 kHz the 5-point interpolation may overshoot a
        // full-scale edge a little.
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

INSTANTIATE_TEST_SUITE_P (HostRates, AlgorithmSweep,
                          ::testing::Combine (::testing::ValuesIn (editionsUnderTest()),
                                              ::testing::Values (44100.0, 48000.0, 96000.0)),
                          [] (const auto& info) {
                              return std::get<0> (info.param).product + "_" + std::to_string ((int) std::get<1> (info.param));
                          });
