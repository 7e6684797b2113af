/*
 * Renders a module's voices at the internal rate into per-voice work buffers, resamples them to
 * the host rate (or passes them through when the rates match) and fills `chunk` for the mix step.
 * Triggers are queued with due times in internal frames counted by framesRendered since the last
 * reset. Each render call runs beginRender once, which checks the span and applies pending
 * parameters, then renderNextChunk per chunk, then endRender. A chunk runs collectDueTriggers, the
 * voices in noise-stable stretches, the resampler and then makeChunk. prepare() sizes every buffer
 * the other calls index into, so it must run before rendering.
 */
#include "DrumModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Volume smoothers start at unity gain, so a voice sounds at full level until setVoiceVolume is
// called.
DrumModule::DrumModule()
{
    for (auto& v : volume)
        v.setCurrentAndTargetValue (1.0f);
}

// At the lowest host rate a host sample spans internalRate / lowestSampleRate internal frames; the
// resampler must accept that many.
static_assert (DrumModule::internalRate / DrumModule::lowestSampleRate <= resampling::maximumRatio,
               "the resampler reads every supported rate");

namespace
{
// A mute fade this close to 0 ends at 0 (as one within DrumVoice::unityGainFloor
// of 1 ends at 1).
constexpr float silentFadeCeiling = 1.0e-6f;
} // namespace

bool DrumModule::prepare (double newSampleRate, int blockSize)
{
    // NaN fails the comparison, so NaN and any rate of zero or below all fall back to the internal
    // rate.
    const double rate = newSampleRate > 0.0 ? newSampleRate : internalRate;
    // A block size of zero or below passes here and becomes 1 below.
    if (! supportsSampleRate (rate) || blockSize > largestBlockSize)
    {
        prepared = false;
        return false;
    }

    maxBlock = std::max (1, blockSize);
    ratio = internalRate / rate;
    // The mute fade takes about 6 ms of host samples. At 48000 Hz that is 288 samples, so the step
    // is about 0.00347. The floor of 1 keeps the step at most 1 for any rate.
    muteFadeStep = static_cast<float> (1.0 / std::max (rate * 0.006, 1.0));

    // These are the internal frames one host block can need, plus 8 of slack. At 44100 Hz with 512
    // samples the ratio is about 1.0884: ceil(557.3) = 558, so the buffer holds 566 frames.
    const auto internalSize = static_cast<size_t> (std::ceil (maxBlock * std::max (ratio, 1.0))) + 8;
    for (int v = 0; v < voiceCount; ++v)
    {
        // The first historyLength entries hold the resampler's history; voiceFrames() points past
        // them.
        internalBuffer[(size_t) v].assign (resampling::historyLength + internalSize, 0.0f);
        hostBuffer[(size_t) v].assign ((size_t) maxBlock, 0.0f);
        rampVolume[(size_t) v].assign ((size_t) maxBlock, 0.0f);
        rampFade[(size_t) v].assign ((size_t) maxBlock, 0.0f);
        // The volume ramp lasts floor(rate × 0.007) host samples, for example 336 at 48000 Hz.
        volume[(size_t) v].reset (static_cast<int> (std::floor (rate * 0.007)));
    }
    readConsumed.assign ((size_t) maxBlock, 0);
    readOffset.assign ((size_t) maxBlock, 0.0f);
    readWeights.assign ((size_t) maxBlock / 4 + 1, resampling::LagrangeWeights4 {});
    readPlan = {};
    // The mix step's scratch holds voiceCount copies of the larger of a host block and an internal
    // chunk.
    mixScratch.assign ((size_t) (voiceCount * std::max ((size_t) maxBlock, internalSize)), 0.0f);

    // Everything just resized restarts from silence with no queued triggers.
    reset();
    prepared = true;
    return true;
}

void DrumModule::reset() noexcept
{
    for (int v = 0; v < voiceCount; ++v)
    {
        voice[(size_t) v].resetEngine();
        // resetEngine cleared the engine's parameters, so the stored ones are applied again at the
        // next render.
        pendingFlag[(size_t) v] = true;
        voicePeak[(size_t) v] = 0.0f;
        muted[(size_t) v] = false;
        muteResetDone[(size_t) v] = false;
        muteFade[(size_t) v] = 1.0f;
        // The resamplers start from silence.
        std::fill (internalBuffer[(size_t) v].begin(), internalBuffer[(size_t) v].end(), 0.0f);
        // This must match the zeroed buffer, since a voice with silent history and silent frames
        // is skipped entirely.
        historySilent[(size_t) v] = true;
        queuedTriggerCount[(size_t) v] = 0;
    }

    // Queued trigger times count from framesRendered, so emptying the queue here keeps old times
    // from landing in the new timeline.
    resamplePos = 1.0;
    framesRendered = 0.0;
    blockStart = 0.0;
    queueCount = 0;
    blockSamples = 0;
}

void DrumModule::beginBlock (int numSamples) noexcept
{
    for (auto& v : voice)
        v.triggerCount = 0;

    blockSamples = std::max (numSamples, 0);
    // Trigger offsets of this block are measured from here, so beginBlock must come before the
    // block's enqueueTrigger calls.
    blockStart = framesRendered;
    voicePeak.fill (0.0f);
}

void DrumModule::enqueueTrigger (int voiceIndex, float noteVelocity, int sampleOffset) noexcept
{
    if (! validVoice (voiceIndex))
        return;
    // Once the queue is full, further triggers are dropped until endRender removes fired ones.
    if (queueCount >= (uint64_t) queueCapacity)
        return;

    // The offset is clamped into the block; with no block samples it is 0.
    const int offset = sampleOffset < 0 ? 0 : std::min (sampleOffset, std::max (blockSamples - 1, 0));
    const float v = lanes::clamp (noteVelocity, 0.0f, 1.0f);

    float gain = 1.0f;
    if (velocitySensitivityOn)
    {
        const float s = velocitySensitivity;
        // The gain blends a square-root velocity curve with full level. For example, v = 0.25 and
        // s = 0.8 give 0.5 × 0.8 + 0.2 = 0.6.
        gain = std::sqrt (v) * s + (1.0f - s);
    }
    gain = lanes::clamp (gain, 0.0f, 1.0f);

    // The host offset becomes internal frames after the block start. At 44100 Hz, offset 100 is
    // due about 108.84 frames in.
    queue[(size_t) queueCount] = TriggerEvent { voiceIndex, v, gain, static_cast<double> (offset) * ratio + blockStart, false };
    ++queueCount;
    // This count only grows until the next reset.
    ++queuedTriggerCount[(size_t) voiceIndex];
}

//==============================================================================
void DrumModule::setVoiceVolume (int voiceIndex, float x) noexcept
{
    if (! validVoice (voiceIndex))
        return;
    // NaN and negative volumes both become 0.
    if (! (x >= 0.0f))
        x = 0.0f;
    // The smoother ignores a target equal to its current target.
    volume[(size_t) voiceIndex].setTargetValue (std::min (x, 2.0f));
}

void DrumModule::setVoiceMuted (int voiceIndex, bool m) noexcept
{
    if (! validVoice (voiceIndex))
        return;

    const auto i = (size_t) voiceIndex;
    // Repeating the current state leaves the fade and the reset latch alone.
    if (m == muted[i])
        return;

    muted[i] = m;
    // Clearing the latch lets resetMutedVoice reset the engine once after this mute has faded out.
    muteResetDone[i] = false;

    // A voice that had faded out completely starts from a clean engine.
    if (! m && muteFade[i] <= 0.0f)
    {
        voice[i].resetEngine();
        pendingFlag[i] = true;
    }
}

void DrumModule::setVelocitySensitivity (float x) noexcept
{
    velocitySensitivity = lanes::clamp (x, 0.0f, 1.0f);
}

void DrumModule::setVelocitySensitivityEnabled (bool on) noexcept
{
    velocitySensitivityOn = on;
}

void DrumModule::setVoiceEngine (int voiceIndex, EngineKind kind) noexcept
{
    if (! validVoice (voiceIndex))
        return;
    // setEngine reports true only for a different kind; the new engine then needs the stored
    // parameters.
    if (voice[(size_t) voiceIndex].setEngine (kind))
        pendingFlag[(size_t) voiceIndex] = true;
}

void DrumModule::setVoiceParams (int voiceIndex, const VoiceParams& params) noexcept
{
    if (! validVoice (voiceIndex))
        return;
    pendingParams[(size_t) voiceIndex] = params;
    pendingFlag[(size_t) voiceIndex] = true;
}

void DrumModule::crossfadeAllVoices() noexcept
{
    for (auto& v : voice)
        v.beginCrossfade();
}

void DrumModule::setNoiseSource (uint32_t* state) noexcept
{
    for (auto& v : voice)
        v.setNoiseSource (state);
}

float DrumModule::getVoicePeak (int voiceIndex) const noexcept
{
    return validVoice (voiceIndex) ? voicePeak[(size_t) voiceIndex] : 0.0f;
}

int32_t DrumModule::getQueuedTriggerCount (int voiceIndex) const noexcept
{
    return validVoice (voiceIndex) ? queuedTriggerCount[(size_t) voiceIndex] : 0;
}

//==============================================================================
void DrumModule::applyPendingParams() noexcept
{
    for (int v = 0; v < voiceCount; ++v)
    {
        // This runs once per render call, from beginRender, so parameter changes take effect at
        // span boundaries.
        if (pendingFlag[(size_t) v])
        {
            voice[(size_t) v].setParameters (pendingParams[(size_t) v]);
            pendingFlag[(size_t) v] = false;
        }
    }
}

void DrumModule::compactTriggerQueue() noexcept
{
    // Consumed events are removed in place and the survivors keep their order, which
    // collectDueTriggers relies on to order triggers that fall on one frame.
    uint64_t kept = 0;
    for (uint64_t i = 0; i < queueCount; ++i)
    {
        if (! queue[(size_t) i].consumed)
        {
            if (kept != i)
                queue[(size_t) kept] = queue[(size_t) i];
            ++kept;
        }
    }
    queueCount = kept;
}

float DrumModule::advanceMuteFade (int voiceIndex) noexcept
{
    const auto i = (size_t) voiceIndex;
    const float target = muted[i] ? 0.0f : 1.0f;
    float fade = muteFade[i];

    // The fade moves one step per call. At a step of 0.00347 it goes from 1 to 0 in 288 calls.
    if (target > fade)
        fade = std::min (fade + muteFadeStep, target);
    else if (target < fade)
        fade = std::max (fade - muteFadeStep, target);

    // Snapping to exactly 0 or 1 lets makeChunk's equality test see the fade as finished.
    if (fade < silentFadeCeiling)
        fade = 0.0f;
    else if (fade > DrumVoice::unityGainFloor)
        fade = 1.0f;

    muteFade[i] = fade;
    return fade;
}

void DrumModule::resetMutedVoice (int voiceIndex) noexcept
{
    const auto i = (size_t) voiceIndex;
    // Each fade-out resets a muted voice once. The cleared flag makes its parameters return at the
    // next render.
    if (muted[i] && muteFade[i] <= 0.0f && ! muteResetDone[i])
    {
        voice[i].resetEngine();
        pendingFlag[i] = true;
        muteResetDone[i] = true;
    }
}

size_t DrumModule::internalCapacity() const noexcept
{
    size_t smallest = internalBuffer[0].size();
    for (const auto& b : internalBuffer)
        smallest = std::min (smallest, b.size());
    // This is the space left for frames in the smallest work buffer, or 0 when no buffer reaches
    // past the history.
    return smallest > (size_t) resampling::historyLength ? smallest - (size_t) resampling::historyLength : 0;
}

//==============================================================================
bool DrumModule::renderChunk (Buffer& mainBus, RenderSpan& span) noexcept
{
    if (! span.begun && ! beginRender (mainBus, span))
        return false;
    const bool rendered = renderNextChunk (span);
    // A failed chunk or a complete span ends the render. span.ended then stops the loop in
    // render().
    if (! rendered || span.done >= span.count)
    {
        endRender();
        span.ended = true;
    }
    return rendered;
}

inline bool DrumModule::beginRender (Buffer& mainBus, RenderSpan& span) noexcept
{
    if (! prepared || span.count <= 0 || mainBus.getNumChannels() < 1)
        return false;

    const int busLength = mainBus.getNumSamples();
    // For example, a bus of 512 samples with start 500 and count 64 gives n = 12.
    const int start = std::clamp (span.start, 0, busLength);
    const int n = std::min (span.count, busLength - start);
    if (n <= 0)
        return false;

    applyPendingParams();

    span.begun = true;
    span.start = start;
    span.count = n;
    span.done = 0;
    // When the ratio is practically 1, the host runs at the internal rate and the work buffer is
    // used as host samples.
    span.direct = std::abs (ratio - 1.0) < 1.0e-12;

    size_t smallestHost = hostBuffer[0].size();
    for (const auto& b : hostBuffer)
        smallestHost = std::min (smallestHost, b.size());
    span.smallestHost = smallestHost;
    span.smallestInternal = internalCapacity();
    return true;
}

inline bool DrumModule::renderNextChunk (RenderSpan& span) noexcept
{
    // A chunk is never longer than the host buffers and ramps sized in prepare().
    int length = std::min (span.count - span.done, (int) maxBlock);
    std::array<const float*, voiceCount> samples {};
    if (span.direct)
    {
        length = std::min (length, (int) span.smallestInternal);
        if (length < 1)
            return false;
        // While passing straight through, the read position stays at its start value.
        resamplePos = 1.0;
        renderDirect (length, samples);
    }
    else
    {
        // The length shrinks until the plan's needed internal frames fit the work buffers. Each
        // step may build a new plan.
        length = std::min (length, (int) std::min (span.smallestHost, readConsumed.size()));
        const resampling::ReadPlan* plan = nullptr;
        for (; length > 0; --length)
        {
            plan = &readPlanFor (length);
            if ((size_t) plan->needed <= span.smallestInternal)
                break;
        }
        if (length < 1)
            return false;
        renderResampled (*plan, samples);
    }

    // h0 is the bus index of the chunk's first sample.
    makeChunk (span.start + span.done, length, samples);
    span.done += length;
    return true;
}

void DrumModule::endRender() noexcept
{
    for (int v = 0; v < voiceCount; ++v)
        resetMutedVoice (v);

    // Compaction waits until the span's last chunk, so indices into the queue stay stable
    // throughout the render.
    compactTriggerQueue();
}

//==============================================================================
// Triggers

void DrumModule::collectDueTriggers (int frames) noexcept
{
    dueCount.fill (0);
    // base is the internal frame index of the chunk's first frame.
    const double base = framesRendered;

    for (uint64_t i = 0; i < queueCount; ++i)
    {
        auto& e = queue[(size_t) i];
        if (e.consumed)
            continue;

        // The first frame f of the chunk with e.time <= f + triggerTimeTolerance:
        // found from an estimate, then settled with exactly that comparison.
        const double estimate = std::ceil (e.time - triggerTimeTolerance - base);
        // For example, with time 108.84 and base 0 the estimate is 109. Frame 108 fails the test
        // and 109 passes, so k = 109.
        int k = estimate <= 0.0 ? 0 : (estimate >= (double) frames ? frames : (int) estimate);
        while (k > 0 && e.time <= (base + (double) (k - 1)) + triggerTimeTolerance)
            --k;
        while (k < frames && ! (e.time <= (base + (double) k) + triggerTimeTolerance))
            ++k;
        // A trigger due after this chunk stays queued for a later one.
        if (k >= frames)
            continue;

        e.consumed = true;
        const auto v = (size_t) e.voice;
        // Keep frame order; entries of one frame stay in queue order.
        int at = dueCount[v]++;
        // This is an insertion sort. The strict comparison keeps equal frames in queue order, and
        // a voice never has more entries than the queue holds.
        while (at > 0 && due[v][(size_t) (at - 1)].frame > k)
        {
            due[v][(size_t) at] = due[v][(size_t) (at - 1)];
            --at;
        }
        due[v][(size_t) at] = { k, lanes::clamp (e.gain, 0.0f, 1.0f) };
    }
}

// A 16-bit hat whose watchdog fires becomes a snare again and starts drawing
// noise; the voices' shares of the shared noise are planned for stretches in
// which that cannot happen.
int DrumModule::noiseStableFrames() const noexcept
{
    // With no 16-bit hat present the whole chunk is one stretch. Otherwise a stretch ends before
    // any hat's watchdog could fire.
    int frames = INT32_MAX;
    for (const auto& v : voice)
        if (v.engineKind == EngineKind::classicSnareHat && v.hatMode)
            frames = std::min (frames, (int) v.watchdogSafeRun());
    return frames;
}

void DrumModule::renderVoiceFrames (int voiceIndex, int from, int to) noexcept
{
    auto& v = voice[(size_t) voiceIndex];
    float* out = voiceFrames (voiceIndex);
    const auto& list = due[(size_t) voiceIndex];
    auto& voiceRest = rest[(size_t) voiceIndex];

    // Rested stretches are written out (as zeros) only once the voice has
    // sounded somewhere in the chunk.
    const auto run = [&] (int a, int b) {
        // Once the voice has sounded, or the range list is full, rested stretches are written as
        // zeros straight away.
        if (v.renderBlock (out + a, b - a, voiceRest.rendered || voiceRest.count == RestRanges::capacity))
        {
            // On the voice's first sound in the chunk, the stretches it skipped are zeroed, so the
            // whole range is written.
            if (! voiceRest.rendered)
                for (int i = 0; i < voiceRest.count; ++i)
                    std::fill (out + voiceRest.from[i], out + voiceRest.to[i], 0.0f);
            voiceRest.rendered = true;
        }
        else if (! voiceRest.rendered && voiceRest.count < RestRanges::capacity)
        {
            voiceRest.from[voiceRest.count] = a;
            voiceRest.to[voiceRest.count] = b;
            ++voiceRest.count;
        }
    };

    int pos = from;
    for (int i = 0; i < dueCount[(size_t) voiceIndex]; ++i)
    {
        const int k = list[(size_t) i].frame;
        if (k < from || k >= to)
            continue;
        if (k > pos)
        {
            run (pos, k);
            pos = k;
        }
        // Triggers on one frame fire back to back with no render between them, and each replaces
        // the pending level, so the last one in queue order sets the level.
        v.trigger (list[(size_t) i].gain);
    }
    if (to > pos)
        run (pos, to);
}

void DrumModule::renderVoices (int frames) noexcept
{
    collectDueTriggers (frames);
    for (auto& r : rest)
        r = {};

    for (int from = 0; from < frames;)
    {
        const int to = from + std::min (frames - from, noiseStableFrames());

        // Each voice that draws shared noise takes every D-th value of its
        // word, D being the number of voices drawing from it, starting with
        // the value it would draw in frame order.
        std::array<uint32_t*, voiceCount> word {};
        std::array<int, voiceCount> drawers {};
        for (int v = 0; v < voiceCount; ++v)
            if (voice[(size_t) v].drawsSharedNoise())
                word[(size_t) v] = voice[(size_t) v].sharedNoiseWord();
        // drawers counts every voice sharing the word, itself included.
        for (int v = 0; v < voiceCount; ++v)
            for (int u = 0; u < voiceCount; ++u)
                if (word[(size_t) v] != nullptr && word[(size_t) u] == word[(size_t) v])
                    ++drawers[(size_t) v];
        for (int v = 0; v < voiceCount; ++v)
        {
            if (word[(size_t) v] == nullptr)
                continue;
            int before = 0;
            for (int u = 0; u < v; ++u)
                before += word[(size_t) u] == word[(size_t) v] ? 1 : 0;
            const auto d = (uint32_t) drawers[(size_t) v];
            // before counts the earlier sharers. With d = 2, the first sharer's step count is 0 −
            // 1 (wrapping as unsigned) and the second's is 0; each then strides d draws.
            const uint32_t cursor = NoiseStep::draws ((uint32_t) before + 1u - d).apply (*word[(size_t) v]);
            voice[(size_t) v].beginNoiseStride (cursor, NoiseStep::draws (d));
        }

        for (int v = 0; v < voiceCount; ++v)
            renderVoiceFrames (v, from, to);

        for (int v = 0; v < voiceCount; ++v)
        {
            if (word[(size_t) v] == nullptr)
                continue;
            voice[(size_t) v].endNoiseStride();
            bool first = true;
            for (int u = 0; u < v; ++u)
                first = first && word[(size_t) u] != word[(size_t) v];
            // Only the first sharer moves the shared word. It advances by d draws for every frame
            // of the stretch.
            if (first)
                *word[(size_t) v] = NoiseStep::draws ((uint32_t) drawers[(size_t) v] * (uint32_t) (to - from))
                                        .apply (*word[(size_t) v]);
        }
        from = to;
    }

    for (int v = 0; v < voiceCount; ++v)
    {
        const auto i = (size_t) v;
        if (! rest[i].rendered)
        {
            // The resampler still reads this chunk while its history is
            // sounding out: give it the zeros.
            if (! historySilent[i])
                std::fill (voiceFrames (v), voiceFrames (v) + frames, 0.0f);
            framesSilent[i] = true;
        }
        else
        {
            // A voice that rendered can still have produced only zeros.
            framesSilent[i] = lanes::allZero (voiceFrames (v), frames);
        }
    }
}

//==============================================================================
// Chunks

void DrumModule::renderDirect (int m, std::array<const float*, voiceCount>& samples) noexcept
{
    renderVoices (m);
    // With no resampling, the internal frames rendered equal the host samples.
    framesRendered += m;

    for (int v = 0; v < voiceCount; ++v)
        samples[(size_t) v] = framesSilent[(size_t) v] ? nullptr : voiceFrames (v);
}

const resampling::ReadPlan& DrumModule::readPlanFor (int outputs) noexcept
{
    // Another module's plan is reused only when it matches this position, ratio and length.
    if (planSource != nullptr && planSource->readPlan.isFor (resamplePos, ratio, outputs))
        return planSource->readPlan;
    if (! readPlan.isFor (resamplePos, ratio, outputs))
        readPlan.make (resamplePos, ratio, outputs, readConsumed.data(), readOffset.data(), readWeights.data());
    return readPlan;
}

void DrumModule::renderResampled (const resampling::ReadPlan& plan, std::array<const float*, voiceCount>& samples) noexcept
{
    const int needed = plan.needed;

    // The voices render exactly the internal frames the plan reads.
    renderVoices (needed);

    std::array<bool, voiceCount> active {};
    for (int v = 0; v < voiceCount; ++v)
    {
        // Silent voices read only zeros: their output is zero and their
        // history stays zero.
        active[(size_t) v] = ! (framesSilent[(size_t) v] && historySilent[(size_t) v]);
        if (active[(size_t) v])
            resampling::resample (plan, internalBuffer[(size_t) v].data(), hostBuffer[(size_t) v].data());
    }

    for (int v = 0; v < voiceCount; ++v)
    {
        if (! active[(size_t) v])
            continue;
        auto* b = internalBuffer[(size_t) v].data();
        // The last historyLength frames of the chunk become the next chunk's history. For example,
        // with needed = 558, b[i] takes b[558 + i].
        for (int i = 0; i < resampling::historyLength; ++i)
            b[i] = b[i + needed];
        historySilent[(size_t) v] = lanes::allZero (b, resampling::historyLength);
        samples[(size_t) v] = hostBuffer[(size_t) v].data();
    }

    // The read position and the frame count advance together, so the next chunk and its trigger
    // times line up.
    resamplePos = plan.positionAfter;
    framesRendered += needed;
}

void DrumModule::makeChunk (int h0, int m, const std::array<const float*, voiceCount>& samples) noexcept
{
    chunk.index = h0;
    chunk.count = m;

    for (int v = 0; v < voiceCount; ++v)
    {
        const auto i = (size_t) v;
        auto& ramp = volume[i];
        // The voice is fading while its fade has not reached the value its mute state aims at.
        const bool fading = muteFade[i] != (muted[i] ? 0.0f : 1.0f);
        chunk.sample[i] = samples[i];
        chunk.volume[i] = nullptr;
        chunk.fade[i] = nullptr;

        if (samples[i] == nullptr)
        {
            // Nothing to add, but the ramps move on.
            if (ramp.isSmoothing())
                for (int j = 0; j < m; ++j)
                    ramp.getNextValue();
            if (fading)
                for (int j = 0; j < m; ++j)
                    advanceMuteFade (v);
            continue;
        }

        if (ramp.isSmoothing())
        {
            float* vol = rampVolume[i].data();
            for (int j = 0; j < m; ++j)
                vol[j] = ramp.getNextValue();
            chunk.volume[i] = vol;
        }
        // The per-sample array is given only while the ramp is moving; otherwise the mix uses this
        // constant.
        chunk.volumeValue[i] = ramp.getTargetValue();

        if (fading)
        {
            float* fade = rampFade[i].data();
            for (int j = 0; j < m; ++j)
                fade[j] = advanceMuteFade (v);
            chunk.fade[i] = fade;
        }
        // This is the fade after the chunk's last sample, which is the constant when no fade array
        // is set.
        chunk.fadeValue[i] = muteFade[i];
    }
}
