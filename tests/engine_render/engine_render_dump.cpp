// Renders every engine the way a voice runs it and writes the raw float
// samples to a file, so that the renders of two builds (Linux and the Windows
// cross build, run under Wine) can be compared byte for byte:
//
//   engine_render_dump OUT.bin            render and write
//   engine_render_dump --compare A B      compare two files case by case
//
// Every engine kind is rendered through DrumVoice (both roles for the integer
// engines, simple and expert), with its controls all at 0, all at 1, centred,
// and at scattered values; each case strikes three times at falling
// velocities, changes the controls while the voice still sounds, and strikes
// once more while the controls move every block. The LFO
// shapes of the modulation sources are rendered too. Each case is rendered
// with the wide (AVX2) lane forms allowed and with the baseline forms only:
// the two must agree to the bit (the program fails otherwise), and the file
// holds one copy.
//
// File layout, little endian: per case a 64-byte zero-padded name, a 32-bit
// sample count, then the samples as 32-bit floats.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EveryEngineKind.h"
#include "lanes/CpuFeatures.h"
#include "voice/DrumVoice.h"
#include "voice/EngineKinds.h"
#include "voice/ModSources.h"
#include "voice/VoiceParams.h"

namespace
{
struct Case
{
    std::string name;
    std::vector<float> samples;
};

constexpr int strikeLength = 8000;

// Fixed control sets: the ends, the centre and scattered values.
std::vector<VoiceParams> controlSets()
{
    std::vector<VoiceParams> sets;
    for (uint16_t v : { uint16_t (0), uint16_t (65535), uint16_t (32768) })
    {
        VoiceParams p;
        p.slot.fill (v);
        sets.push_back (p);
    }
    uint32_t state = 0x9e3779b9u;
    for (int s = 0; s < 4; ++s)
    {
        VoiceParams p;
        for (auto& slot : p.slot)
        {
            state = state * 1664525u + 1013904223u;
            slot = static_cast<uint16_t> (state >> 16);
        }
        sets.push_back (p);
    }
    return sets;
}

std::vector<float> renderVoice (int voiceIndex, EngineKind kind, const VoiceParams& first, const VoiceParams& second)
{
    DrumVoice voice (voiceIndex == 0 ? EngineKind::classicBass : EngineKind::classicSnareHat);
    voice.resetEngine();
    voice.setEngine (kind);
    voice.setParameters (first);
    std::vector<float> out (4 * strikeLength);
    float* at = out.data();
    const float velocities[3] = { 1.0f, 0.62f, 0.31f };
    for (int strike = 0; strike < 3; ++strike)
    {
        if (strike == 2)
            voice.setParameters (second); // while the second strike still sounds
        voice.trigger (velocities[strike]);
        // Uneven block lengths, as a host's chunks give them.
        for (int done = 0; done < strikeLength;)
        {
            const int n = std::min (strikeLength - done, 64 - (done / 64) % 3 * 17);
            voice.renderBlock (at + done, n);
            done += n;
        }
        at += strikeLength;
    }

    // A modulated strike: the controls move every block, as an LFO or an
    // envelope moves them, through many more values of each control.
    uint32_t state = 0x2545f491u ^ static_cast<uint32_t> (kind);
    VoiceParams moving = second;
    voice.trigger (0.8f);
    for (int done = 0; done < strikeLength; done += 64)
    {
        for (auto& slot : moving.slot)
        {
            state = state * 1664525u + 1013904223u;
            slot = static_cast<uint16_t> (std::clamp (static_cast<int> (slot) + static_cast<int> (state >> 20) - 2048, 0, 65535));
        }
        voice.setParameters (moving);
        voice.renderBlock (at + done, 64);
    }
    return out;
}

std::vector<Case> renderAll()
{
    std::vector<Case> cases;
    const auto sets = controlSets();
    for (EngineKind kind : allEngineKinds)
    {
        const int id = static_cast<int> (kind); // the case's name: the kind's place in the engine's order
        const bool integer = isIntegerEngine (kind);
        for (int voiceIndex : { 0, 1 })
        {
            if (! integer && voiceIndex == 0)
                continue; // the float engines do not depend on the voice's role
            for (bool simple : { false, true })
            {
                if (! integer && simple)
                    continue;
                for (size_t s = 0; s < sets.size(); ++s)
                {
                    VoiceParams first = sets[s], second = sets[(s + 3) % sets.size()];
                    first.simple = second.simple = simple;
                    char name[64];
                    std::snprintf (name, sizeof (name), "engine %d voice %d %s controls %zu", id, voiceIndex,
                                   simple ? "simple" : "expert", s);
                    cases.push_back ({ name, renderVoice (voiceIndex, kind, first, second) });
                }
            }
        }
    }

    // The LFO shapes, free and tempo-synced, at both ends of the rate range.
    for (double rate : { 44100.0, 48000.0 })
        for (int shape = 0; shape < 6; ++shape)
            for (float hz : { 0.01f, 1.0f, 7.3f, 40.0f })
                for (bool sync : { false, true })
                {
                    ModLfo lfo;
                    lfo.prepare (rate);
                    lfo.reset();
                    LfoSettings settings;
                    settings.enabled = true;
                    settings.sync = sync;
                    settings.rateHz = hz;
                    settings.depth = 1.0f;
                    settings.shape = shape;
                    settings.division = shape % 6;
                    settings.destination = 1;
                    settings.bpm = 97.5;
                    std::vector<float> values (4000);
                    for (auto& v : values)
                        v = lfo.process (settings, 64);
                    char name[64];
                    std::snprintf (name, sizeof (name), "lfo %g Hz shape %d rate %g%s", rate, shape, static_cast<double> (hz),
                                   sync ? " synced" : "");
                    cases.push_back ({ name, values });
                }
    return cases;
}

bool writeCases (const char* path, const std::vector<Case>& cases)
{
    std::FILE* f = std::fopen (path, "wb");
    if (f == nullptr)
        return false;
    bool ok = true;
    for (const auto& c : cases)
    {
        char name[64] = {};
        std::strncpy (name, c.name.c_str(), sizeof (name) - 1);
        const auto count = static_cast<uint32_t> (c.samples.size());
        ok = ok && std::fwrite (name, 1, sizeof (name), f) == sizeof (name);
        ok = ok && std::fwrite (&count, sizeof (count), 1, f) == 1;
        ok = ok && std::fwrite (c.samples.data(), sizeof (float), c.samples.size(), f) == c.samples.size();
    }
    return std::fclose (f) == 0 && ok;
}

bool readCases (const char* path, std::vector<Case>& cases)
{
    std::FILE* f = std::fopen (path, "rb");
    if (f == nullptr)
        return false;
    for (;;)
    {
        char name[64];
        uint32_t count = 0;
        if (std::fread (name, 1, sizeof (name), f) != sizeof (name))
            break;
        if (std::fread (&count, sizeof (count), 1, f) != 1 || count > (1u << 24))
        {
            std::fclose (f);
            return false;
        }
        name[sizeof (name) - 1] = 0;
        Case c { name, std::vector<float> (count) };
        if (std::fread (c.samples.data(), sizeof (float), count, f) != count)
        {
            std::fclose (f);
            return false;
        }
        cases.push_back (std::move (c));
    }
    std::fclose (f);
    return ! cases.empty();
}

int compare (const char* pathA, const char* pathB)
{
    std::vector<Case> a, b;
    if (! readCases (pathA, a) || ! readCases (pathB, b))
    {
        std::fprintf (stderr, "cannot read %s or %s\n", pathA, pathB);
        return 2;
    }
    if (a.size() != b.size())
    {
        std::fprintf (stderr, "%s has %zu cases, %s %zu\n", pathA, a.size(), pathB, b.size());
        return 1;
    }
    size_t identical = 0;
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& x = a[i];
        const auto& y = b[i];
        if (x.name != y.name || x.samples.size() != y.samples.size())
        {
            std::fprintf (stderr, "case %zu: '%s' against '%s'\n", i, x.name.c_str(), y.name.c_str());
            return 1;
        }
        if (std::memcmp (x.samples.data(), y.samples.data(), x.samples.size() * sizeof (float)) == 0)
        {
            ++identical;
            continue;
        }
        size_t differing = 0, first = x.samples.size();
        double maxDifference = 0.0;
        for (size_t k = 0; k < x.samples.size(); ++k)
        {
            if (std::memcmp (&x.samples[k], &y.samples[k], sizeof (float)) == 0)
                continue;
            ++differing;
            first = std::min (first, k);
            maxDifference = std::max (maxDifference, std::fabs (static_cast<double> (x.samples[k]) - y.samples[k]));
        }
        largest = std::max (largest, maxDifference);
        std::printf ("differs: %s: %zu samples from sample %zu, largest difference %.3g\n", x.name.c_str(), differing,
                     first, maxDifference);
    }
    std::printf ("%zu of %zu cases byte-identical; largest difference %.3g\n", identical, a.size(), largest);
    return identical == a.size() ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && std::strcmp (argv[1], "--compare") == 0)
        return compare (argv[2], argv[3]);
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUT.bin | --compare A.bin B.bin\n", argv[0]);
        return 2;
    }

    cpu_features::allowWideLanes (true);
    const bool wide = cpu_features::wideLanes();
    const auto cases = renderAll();
    if (wide)
    {
        cpu_features::allowWideLanes (false);
        const auto baseline = renderAll();
        cpu_features::allowWideLanes (true);
        for (size_t i = 0; i < cases.size(); ++i)
            if (std::memcmp (cases[i].samples.data(), baseline[i].samples.data(), cases[i].samples.size() * sizeof (float)) != 0)
            {
                std::fprintf (stderr, "%s: the wide and the baseline forms differ\n", cases[i].name.c_str());
                return 1;
            }
    }
    if (! writeCases (argv[1], cases))
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 2;
    }
    std::printf ("%zu cases written to %s (%s)\n", cases.size(), argv[1],
                 wide ? "wide and baseline lane forms agree" : "baseline lane forms only: no AVX2 and FMA here");
    return 0;
}
