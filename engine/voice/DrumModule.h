#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "DrumVoice.h"
#include "LagrangeResampler.h"
#include "VoiceMixChunk.h"
#include "VoiceParams.h"

// One queued note-on of a module.
struct TriggerEvent
{
    int32_t voice = 0;
    float velocity = 1.0f; // note velocity, 0..1
    float gain = 1.0f;     // level the voice plays at, velocity-sensitivity shaped
    double time = 0.0;     // due time in internal 48 kHz frames since the last reset
    bool consumed = false;
};

// One drum module: three voices rendered at a fixed internal rate of 48 kHz and
// resampled to the host rate (five-point Lagrange; bypassed at 48 kHz). A mix
// step, which the caller names to render(), puts the voices on the buses (the
// edition's: in the two-module edition each at half level on its own stereo
// bus and at a quarter, summed, on the main bus; in the single-module edition
// half the sum of the three on the one output).
//
// A chunk is rendered voice by voice: each voice renders all its internal
// frames in one call (split only where its triggers fall), then each voice is
// resampled, then the mix step runs over the chunk. A voice whose samples and
// resampler history are all zero is neither resampled nor mixed.
//
// Audio-thread calls (beginBlock, enqueueTrigger, render, the setters) take no
// lock and allocate nothing; prepare() is the only place that allocates.
class DrumModule
{
public:
    static constexpr int voiceCount = voice_mix::voiceCount;
    static constexpr int queueCapacity = 256;
    static constexpr double internalRate = dsp::internalRate;
    // A queued trigger falls due on the first internal frame no more than
    // this before its time (forgiving the rounding of its host offset).
    static constexpr double triggerTimeTolerance = 1.0e-6;

    // The host rates and block sizes the module renders soundly at: the
    // resampler reads at most six internal frames per host sample, and a
    // block's buffers stay a few megabytes. Every real host's settings lie
    // inside.
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 768000.0;
    static constexpr int largestBlockSize = 65536;

    // Whether prepare() accepts a host rate (false for NaN and infinity).
    static constexpr bool supportsSampleRate (double rate) noexcept
    {
        return rate >= lowestSampleRate && rate <= highestSampleRate;
    }

    using Buffer = juce::AudioBuffer<float>;
    using VoiceBuses = std::array<Buffer*, voiceCount>;

    DrumModule();

    // Prepares for a host rate (0 or below, or NaN: the internal rate) and a
    // largest block (0 or below: 1). A rate or a block size the module does
    // not support leaves it unprepared (rendering nothing) and returns false.
    bool prepare (double newSampleRate, int blockSize);
    void reset() noexcept;

    // Starts a host block of numSamples samples: clears the voices' per-block
    // trigger counts and peaks and anchors trigger offsets to this block.
    void beginBlock (int numSamples) noexcept;

    // Queues a note-on for voice 0..2 at sampleOffset within the current block.
    void enqueueTrigger (int voiceIndex, float noteVelocity, int sampleOffset) noexcept;

    // Mixes numSamples host samples, from startSample on, into the main bus and
    // the voice buses (entries may be null; a bus may have no channels) with
    // the mix step Mix: a type with
    //   static Targets makeTargets (Buffer& mainBus, const VoiceBuses& voiceBuses)
    //   static void mixChunk (const Targets&, const voice_mix::Chunk&,
    //                         std::array<float, voiceCount>& peak, float* scratch)
    // (voice_mix::Chunk and the gain stage: VoiceMixChunk.h). The mix step
    // runs on each chunk as soon as the voices have rendered it.
    template <typename Mix>
    void render (Buffer& mainBus, int startSample, int numSamples, const VoiceBuses& voiceBuses) noexcept
    {
        RenderSpan span;
        span.start = startSample;
        span.count = numSamples;
        if (! renderChunk (mainBus, span))
            return;
        const auto targets = Mix::makeTargets (mainBus, voiceBuses);
        do
            Mix::mixChunk (targets, chunk, voicePeak, mixScratch.data());
        while (! span.ended && renderChunk (mainBus, span));
    }

    template <typename Mix>
    void render (Buffer& mainBus, int startSample, int numSamples) noexcept
    {
        render<Mix> (mainBus, startSample, numSamples, VoiceBuses { nullptr, nullptr, nullptr });
    }

    void setVoiceVolume (int voiceIndex, float x) noexcept;
    void setVoiceMuted (int voiceIndex, bool m) noexcept;
    void setVelocitySensitivity (float x) noexcept;
    void setVelocitySensitivityEnabled (bool on) noexcept;
    void setVoiceEngine (int voiceIndex, EngineKind kind) noexcept;
    void setVoiceParams (int voiceIndex, const VoiceParams& params) noexcept;
    void crossfadeAllVoices() noexcept;

    // Modules that render the same chunks at the same host rate walk the same
    // read positions: this module then takes the read plan of each chunk from
    // `other` when that one has just made it for the same position (the other
    // renders its chunk first), and makes its own otherwise.
    void shareReadPlansOf (const DrumModule& other) noexcept { planSource = &other; }

    // Where the voices' 16-bit engines draw their shared noise from.
    void setNoiseSource (uint32_t* state) noexcept;

    // Monitoring, read by the processor after each block.
    float getVoicePeak (int voiceIndex) const noexcept;
    int32_t getQueuedTriggerCount (int voiceIndex) const noexcept;
    bool isPrepared() const noexcept { return prepared; }

private:
    friend struct DrumModuleTestAccess;

    // The host samples of one render call (start and count as asked, until the
    // first chunk settles them) and how far it has come.
    struct RenderSpan
    {
        int start = 0, count = 0, done = 0;
        bool begun = false, ended = false;
        bool direct = false; // the host runs at the internal rate: no resampling
        size_t smallestHost = 0, smallestInternal = 0;
    };
    // Renders the span's next chunk for the mix step into `chunk`: the voices,
    // resampled, with their volume and mute-fade values. The first call checks the span
    // and applies the pending parameters. Returns false when there is no
    // chunk. The call that renders the last chunk, or finds no room for one,
    // also ends the render (which changes nothing the mix step reads) and sets
    // span.ended.
    bool renderChunk (Buffer& mainBus, RenderSpan& span) noexcept;
    bool beginRender (Buffer& mainBus, RenderSpan& span) noexcept;
    bool renderNextChunk (RenderSpan& span) noexcept;
    // What follows the last chunk: muted voices that have faded out restart,
    // the fired triggers leave the queue.
    void endRender() noexcept;

    void applyPendingParams() noexcept;
    void compactTriggerQueue() noexcept;
    float advanceMuteFade (int voiceIndex) noexcept;
    void resetMutedVoice (int voiceIndex) noexcept;

    // Renders `frames` internal frames of every voice into its work buffer,
    // firing the queued triggers at the frames where they fall due.
    void renderVoices (int frames) noexcept;
    void renderVoiceFrames (int voiceIndex, int from, int to) noexcept;
    void collectDueTriggers (int frames) noexcept;
    int noiseStableFrames() const noexcept;

    // Render the chunk's voices; a voice that is silent throughout keeps a null entry in samples.
    void renderDirect (int m, std::array<const float*, voiceCount>& samples) noexcept;
    void renderResampled (const resampling::ReadPlan& plan, std::array<const float*, voiceCount>& samples) noexcept;
    // The read plan of `outputs` host samples from the current read position.
    const resampling::ReadPlan& readPlanFor (int outputs) noexcept;
    // Fills `chunk` for the mix step: the samples with the volume and mute-fade
    // values of m host samples (a silent voice: its null sample only).
    void makeChunk (int h0, int m, const std::array<const float*, voiceCount>& samples) noexcept;

    static bool validVoice (int v) noexcept { return v >= 0 && v < voiceCount; }
    float* voiceFrames (int v) noexcept { return internalBuffer[(size_t) v].data() + resampling::historyLength; }
    size_t internalCapacity() const noexcept;

    std::array<DrumVoice, voiceCount> voice { DrumVoice (EngineKind::classicBass), DrumVoice (EngineKind::classicSnareHat),
                                              DrumVoice (EngineKind::classicSnareHat) };
    std::array<VoiceParams, voiceCount> pendingParams {};
    std::array<bool, voiceCount> pendingFlag { true, true, true };
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, voiceCount> volume;
    std::array<bool, voiceCount> muted { false, false, false };
    std::array<bool, voiceCount> muteResetDone { false, false, false };
    std::array<float, voiceCount> muteFade { 1.0f, 1.0f, 1.0f };
    std::array<float, voiceCount> voicePeak { 0.0f, 0.0f, 0.0f };
    double ratio = 1.0;
    float velocitySensitivity = 0.0f;
    float muteFadeStep = 1.0f / 256.0f;
    bool velocitySensitivityOn = false;
    int32_t maxBlock = 512;
    int32_t blockSamples = 0;
    bool prepared = false;
    double resamplePos = 1.0;
    double framesRendered = 0.0;
    double blockStart = 0.0;
    // Per voice: the five resampler inputs that precede the chunk, then the
    // chunk's internal frames.
    std::array<std::vector<float>, voiceCount> internalBuffer;
    std::array<std::vector<float>, voiceCount> hostBuffer;
    std::array<bool, voiceCount> historySilent { true, true, true };
    std::array<bool, voiceCount> framesSilent { true, true, true };
    std::vector<int> readConsumed;
    std::vector<float> readOffset;
    std::vector<resampling::LagrangeWeights4> readWeights;
    resampling::ReadPlan readPlan;
    const DrumModule* planSource = nullptr;
    std::array<std::vector<float>, voiceCount> rampVolume;
    std::array<std::vector<float>, voiceCount> rampFade;
    std::vector<float> mixScratch;
    voice_mix::Chunk chunk; // the chunk the mix step takes
    std::array<TriggerEvent, queueCapacity> queue {};
    uint64_t queueCount = 0;
    std::array<int32_t, voiceCount> queuedTriggerCount { 0, 0, 0 };

    // The triggers that fall due in the chunk being rendered, per voice, in
    // frame order (queue order within a frame).
    struct DueTrigger
    {
        int frame;
        float gain;
    };
    std::array<std::array<DueTrigger, queueCapacity>, voiceCount> due {};
    std::array<int, voiceCount> dueCount {};

    // Per voice, the stretches of the chunk it rested through before it first
    // sounded in it (zeros still to be written if it does).
    struct RestRanges
    {
        static constexpr int capacity = 8;
        int from[capacity] {};
        int to[capacity] {};
        int count = 0;
        bool rendered = false;
    };
    std::array<RestRanges, voiceCount> rest {};
};
