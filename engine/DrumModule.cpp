/*
 * Runs three drum voices at an internal rate and mixes them into a host bus. prepare sizes the
 * per-voice buffers, and beginBlock records the block's starting frame. enqueueTrigger stamps each
 * note with a time in internal frames. render applies any pending parameters and then works in
 * chunks: when the rates match it renders each voice directly, otherwise it renders internal
 * frames and interpolates them to host frames. Queued triggers fire once the frame counter reaches
 * their time. writeFrame applies the volume smoothing, the mute fade and peak tracking, then sums
 * into the main bus and any per-voice buses. prepare must run before render, and beginBlock before
 * a block's triggers are queued.
 */
#include "DrumModule.h"

#include <algorithm>
#include <cmath>

namespace
{
inline float clampFloat (float x, float lo, float hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

} // namespace

DrumModule::DrumModule()
{
    // Voices start at unity volume, so they are audible before any setVoiceVolume call.
    for (auto& v : volume)
        v.setCurrentAndTargetValue (1.0f);
}

void DrumModule::prepare (double newSampleRate, int blockSize)
{
    // A non-positive rate falls back to internalRate, which makes ratio exactly 1 and selects the
    // direct path.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : internalRate;
    maxBlock = std::max (1, blockSize);
    // Internal frames per host frame.
    ratio = internalRate / sampleRate;
    // Step for a 6 ms mute ramp; at 48000 Hz that is 288 samples, a step of about 0.00347.
    muteFadeStep = static_cast<float> (1.0 / std::max (sampleRate * 0.006, 1.0));

    // Holds at least maxBlock frames, more when the internal rate is higher, plus 8 frames of
    // slack; ratio 2 with a 512-frame block gives 1032.
    const auto internalSize = static_cast<size_t> (std::ceil (maxBlock * std::max (ratio, 1.0))) + 8;
    for (int v = 0; v < voiceCount; ++v)
    {
        internalBuffer[(size_t) v].resize (internalSize, 0.0f);
        hostBuffer[(size_t) v].resize ((size_t) maxBlock, 0.0f);
        interpolator[(size_t) v].reset();
        volume[(size_t) v].reset (static_cast<int> (std::floor (sampleRate * 0.007)));
    }

    // prepared is set last, so render does nothing until the buffers and voices are ready.
    reset();
    prepared = true;
}

void DrumModule::reset() noexcept
{
    for (int v = 0; v < voiceCount; ++v)
    {
        voice[(size_t) v].resetEngine();
        // Marks every voice so the stored parameters are applied to the fresh engines on the next
        // render.
        pendingFlag[(size_t) v] = true;
        voicePeak[(size_t) v] = 0.0f;
        muted[(size_t) v] = false;
        muteResetDone[(size_t) v] = false;
        muteFade[(size_t) v] = 1.0f;
        interpolator[(size_t) v].reset();
        queuedTriggerCount[(size_t) v] = 0;
    }

    // A position of 1.0 makes the first host frame consume one internal frame first, as in
    // countInternalFrames.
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
    blockStart = framesRendered;
    // Peaks are cleared per block, so getVoicePeak reports the current block only.
    voicePeak.fill (0.0f);
}

void DrumModule::enqueueTrigger (int voiceIndex, float noteVelocity, int sampleOffset) noexcept
{
    if (! validVoice (voiceIndex))
        return;
    // A full queue drops the event without notice.
    if (queueCount >= (uint64_t) queueCapacity)
        return;

    // The offset is clamped into the block; with no block samples it becomes 0.
    const int offset = sampleOffset < 0 ? 0 : std::min (sampleOffset, std::max (blockSamples - 1, 0));
    const float v = clampFloat (noteVelocity, 0.0f, 1.0f);

    float gain = 1.0f;
    if (velocitySensitivityOn)
    {
        const float s = velocitySensitivity;
        // Sensitivity s blends from a constant 1 towards sqrt(velocity); v = 0.25 with s = 0.5
        // gives 0.5 * 0.5 + 0.5 = 0.75.
        gain = std::sqrt (v) * s + (1.0f - s);
    }
    gain = clampFloat (gain, 0.0f, 1.0f);

    // The time is in internal frames: the host offset times ratio, added to the frame count at the
    // block's start.
    queue[(size_t) queueCount] = TriggerEvent { voiceIndex, v, gain, static_cast<double> (offset) * ratio + blockStart, false };
    ++queueCount;
    ++queuedTriggerCount[(size_t) voiceIndex];
}

//==============================================================================
void DrumModule::setVoiceVolume (int voiceIndex, float x) noexcept
{
    if (! validVoice (voiceIndex))
        return;
    // The negated test also turns NaN into 0.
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
    // An unchanged state returns early, so muteResetDone is not cleared again.
    if (m == muted[i])
        return;

    muted[i] = m;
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
    velocitySensitivity = clampFloat (x, 0.0f, 1.0f);
}

void DrumModule::setVelocitySensitivityEnabled (bool on) noexcept
{
    velocitySensitivityOn = on;
}

void DrumModule::setVoiceEngine (int voiceIndex, int32_t id) noexcept
{
    if (! validVoice (voiceIndex))
        return;
    // Only when setEngine returns true are the stored parameters reapplied to the new engine.
    if (voice[(size_t) voiceIndex].setEngine (id))
        pendingFlag[(size_t) voiceIndex] = true;
}

void DrumModule::setVoiceParams (int voiceIndex, const VoiceParams& params) noexcept
{
    if (! validVoice (voiceIndex))
        return;
    // Stored now and applied at the start of the next render.
    pendingParams[(size_t) voiceIndex] = params;
    pendingFlag[(size_t) voiceIndex] = true;
}

void DrumModule::crossfadeVoice (int voiceIndex) noexcept
{
    if (validVoice (voiceIndex))
        voice[(size_t) voiceIndex].beginCrossfade();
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

int32_t DrumModule::getVoiceTriggerCount (int voiceIndex) const noexcept
{
    return validVoice (voiceIndex) ? voice[(size_t) voiceIndex].triggerCount : 0;
}

//==============================================================================
void DrumModule::applyPendingParams() noexcept
{
    for (int v = 0; v < voiceCount; ++v)
    {
        if (pendingFlag[(size_t) v])
        {
            voice[(size_t) v].setParameters (pendingParams[(size_t) v]);
            pendingFlag[(size_t) v] = false;
        }
    }
}

void DrumModule::fireDueTriggers (double frame) noexcept
{
    for (uint64_t i = 0; i < queueCount; ++i)
    {
        auto& e = queue[(size_t) i];
        // The tolerance absorbs rounding in fractional trigger times; a late trigger fires at the
        // first frame checked. Fired events stay in the queue until compactTriggerQueue.
        if (! e.consumed && e.time <= frame + 1.0e-6)
        {
            voice[(size_t) e.voice].trigger (clampFloat (e.gain, 0.0f, 1.0f));
            e.consumed = true;
        }
    }
}

void DrumModule::compactTriggerQueue() noexcept
{
    // Removes fired events and keeps the rest in their order.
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

int DrumModule::countInternalFrames (int n, double* positionAfter) const noexcept
{
    // The interpolators' own read loop: consume inputs while the position is at
    // least 1, then produce one output and advance by the ratio.
    int needed = 0;
    // Example: position 1.0, ratio 0.5, n = 4 gives needed = 2 and a final position of 1.0.
    double p = resamplePos;
    for (int i = 0; i < n; ++i)
    {
        while (p >= 1.0)
        {
            p -= 1.0;
            ++needed;
        }
        p += ratio;
    }
    if (positionAfter != nullptr)
        *positionAfter = p;
    return needed;
}

float DrumModule::advanceMuteFade (int voiceIndex) noexcept
{
    const auto i = (size_t) voiceIndex;
    const float target = muted[i] ? 0.0f : 1.0f;
    float fade = muteFade[i];

    // Moves the fade one step per sample towards its target, then snaps values near 0 or 1 to
    // exactly 0 or 1.
    if (target > fade)
        fade = std::min (fade + muteFadeStep, target);
    else if (target < fade)
        fade = std::max (fade - muteFadeStep, target);

    if (fade < 1.0e-6f)
        fade = 0.0f;
    else if (fade > 0.999999f)
        fade = 1.0f;

    muteFade[i] = fade;
    return fade;
}

void DrumModule::resetMutedVoice (int voiceIndex) noexcept
{
    const auto i = (size_t) voiceIndex;
    // Resets a muted voice once, after its fade reaches zero, and flags its parameters for
    // reapplication.
    if (muted[i] && muteFade[i] <= 0.0f && ! muteResetDone[i])
    {
        voice[i].resetEngine();
        pendingFlag[i] = true;
        muteResetDone[i] = true;
    }
}

DrumModule::FrameTargets DrumModule::makeFrameTargets (Buffer& mainBus, const VoiceBuses& voiceBuses) noexcept
{
    // Missing channels and null voice buses leave their pointers unset, and writeFrame skips
    // those.
    FrameTargets t;
    const int mainChannels = mainBus.getNumChannels();
    if (mainChannels >= 1)
        t.main[0] = mainBus.getWritePointer (0);
    if (mainChannels >= 2)
        t.main[1] = mainBus.getWritePointer (1);

    for (int v = 0; v < voiceCount; ++v)
    {
        auto* bus = voiceBuses[(size_t) v];
        if (bus == nullptr)
            continue;
        const int channels = bus->getNumChannels();
        if (channels >= 1)
            t.voice[v][0] = bus->getWritePointer (0);
        if (channels >= 2)
            t.voice[v][1] = bus->getWritePointer (1);
        t.voiceLength[v] = bus->getNumSamples();
    }
    return t;
}

void DrumModule::writeFrame (const FrameTargets& targets, int index, float s0, float s1, float s2) noexcept
{
    // Non-finite voice samples become 0 before mixing.
    const float s[voiceCount] { dsp::finiteOrZero (s0), dsp::finiteOrZero (s1), dsp::finiteOrZero (s2) };
    float y[voiceCount];

    for (int v = 0; v < voiceCount; ++v)
    {
        const auto i = (size_t) v;
        // Every voice advances its volume smoothing and mute fade on each frame, whether or not it
        // has a bus.
        const float vol = volume[i].getNextValue();
        const float fade = advanceMuteFade (v);
        y[v] = fade * (vol * s[v]) * 0.5f;
        voicePeak[i] = std::max (voicePeak[i], std::fabs (y[v]));
    }

    const float sum = dsp::finiteOrZero ((y[1] + y[0] + y[2]) * 0.5f);

    // Channel 0 exists because render returns early for a bus with no channels; both main channels
    // get the same mono sum, scaled by a further 0.5.
    targets.main[0][index] += sum;
    if (targets.main[1] != nullptr)
        targets.main[1][index] += sum;

    // A voice bus gets channel 0, and channel 1 when it has one.
    for (int v = 0; v < voiceCount; ++v)
    {
        // Frames past a voice bus's length are skipped for that bus.
        if (index >= targets.voiceLength[v])
            continue;
        if (auto* left = targets.voice[v][0])
            left[index] += y[v];
        if (auto* right = targets.voice[v][1])
            right[index] += y[v];
    }
}

//==============================================================================
void DrumModule::render (Buffer& mainBus, int startSample, int numSamples) noexcept
{
    static constexpr VoiceBuses noBuses { nullptr, nullptr, nullptr };
    render (mainBus, startSample, numSamples, noBuses);
}

void DrumModule::render (Buffer& mainBus, int startSample, int numSamples, const VoiceBuses& voiceBuses) noexcept
{
    // These early returns advance nothing, so queued triggers wait for a later call.
    if (! prepared || numSamples <= 0 || mainBus.getNumChannels() < 1)
        return;

    const int busLength = mainBus.getNumSamples();
    const int start = std::clamp (startSample, 0, busLength);
    // The range is clipped to the bus; a start at or past its end renders nothing.
    const int n = std::min (numSamples, busLength - start);
    if (n <= 0)
        return;

    applyPendingParams();

    const auto targets = makeFrameTargets (mainBus, voiceBuses);
    const bool direct = std::abs (ratio - 1.0) < 1.0e-12;

    // The smallest buffer sizes across all voices bound every chunk.
    size_t smallestHost = hostBuffer[0].size();
    size_t smallestInternal = internalBuffer[0].size();
    for (int v = 1; v < voiceCount; ++v)
    {
        smallestHost = std::min (smallestHost, hostBuffer[(size_t) v].size());
        smallestInternal = std::min (smallestInternal, internalBuffer[(size_t) v].size());
    }

    int done = 0;
    while (done < n)
    {
        int chunk = std::min (n - done, (int) maxBlock);

        if (! direct)
        {
            chunk = std::min (chunk, (int) smallestHost);
            // Shrinks the chunk until the internal frames it needs fit in every internal buffer.
            while (chunk > 0 && (size_t) countInternalFrames (chunk) > smallestInternal)
                --chunk;
        }

        if (chunk < 1)
            break;

        if (direct)
        {
            // Keeps the resampling position at its start value, so a later switch to the resampled
            // path begins cleanly.
            resamplePos = 1.0;
            for (int j = 0; j < chunk; ++j)
            {
                fireDueTriggers (framesRendered);
                for (auto& v : voice)
                    v.renderSample (&scratch16);
                writeFrame (targets, start + done + j, voice[0].output, voice[1].output, voice[2].output);
                framesRendered += 1.0;
            }
        }
        else
        {
            renderResampled (targets, start + done, chunk);
        }

        done += chunk;
    }

    // Muted-voice resets happen after all chunks have been rendered.
    for (int v = 0; v < voiceCount; ++v)
        resetMutedVoice (v);

    compactTriggerQueue();
}

void DrumModule::renderResampled (const FrameTargets& targets, int h0, int m) noexcept
{
    double p = resamplePos;
    const int needed = countInternalFrames (m, &p);

    for (int v = 0; v < voiceCount; ++v)
    {
        if ((size_t) m > hostBuffer[(size_t) v].size() || (size_t) needed > internalBuffer[(size_t) v].size())
            return;
    }

    for (int k = 0; k < needed; ++k)
    {
        // framesRendered is only advanced after this loop, so k gives each internal frame its own
        // trigger time.
        fireDueTriggers (framesRendered + k);
        for (int v = 0; v < voiceCount; ++v)
        {
            voice[(size_t) v].renderSample (&scratch16);
            internalBuffer[(size_t) v][(size_t) k] = voice[(size_t) v].output;
        }
    }

    for (int v = 0; v < voiceCount; ++v)
        interpolator[(size_t) v].process (ratio, internalBuffer[(size_t) v].data(), hostBuffer[(size_t) v].data(), m, needed, 0);

    // The position and frame count are committed only after rendering and interpolation.
    resamplePos = p;
    framesRendered += needed;

    for (int j = 0; j < m; ++j)
        writeFrame (targets, h0 + j, hostBuffer[0][(size_t) j], hostBuffer[1][(size_t) j], hostBuffer[2][(size_t) j]);
}
