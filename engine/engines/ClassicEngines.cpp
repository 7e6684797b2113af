/*
 * Holds the two interpolation tables the Q15 resonators read, and the control-side methods of the
 * Classic bass, snare and hat engines. Each reset() copies an engine's start values back,
 * restarting its envelopes without clearing their pulse amplitudes. Each setParameters() turns
 * 16-bit control slots into pitch, damping, gain and envelope words and only marks resonators
 * dirty. The per-sample render code then looks the coefficients up again on the next sample, so
 * parameter changes cost nothing per sample.
 */
#include "ClassicEngines.h"

// Tables ------------------------------------------------------------------------------------------
// pitchCoefficients: 2 sin(pi f_i / 48000) * 32768 for MIDI note i, stored slightly low (never above
// the exact value) so that the resonators never run sharp; held at 6 kHz from note 115 up.
// dampingCoefficients: 65534 - 65471 (i / 256)^(1/4), strictly falling.

// clang-format off
const uint16_t pitchCoefficients[257] {
    // There are 257 entries so that an index of 255 can still read entry 256 for the interpolation
    // step.
    35, 37, 39, 41, 44, 46, 49, 52, 55, 58, 62, 66,
    70, 74, 78, 83, 88, 93, 99, 105, 111, 117, 124, 132,
    140, 148, 157, 166, 176, 187, 198, 210, 222, 235, 249, 264,
    280, 297, 314, 333, 353, 374, 396, 420, 445, 471, 499, 529,
    561, 594, 629, 667, 706, 748, 793, 840, 890, 943, 999, 1059,
    1122, 1188, 1259, 1334, 1413, 1497, 1586, 1681, 1781, 1886, 1999, 2117,
    2243, 2377, 2518, 2668, 2826, 2994, 3172, 3361, 3560, 3772, 3996, 4233,
    4485, 4751, 5033, 5332, 5648, 5983, 6338, 6713, 7111, 7532, 7978, 8450,
    8949, 9477, 10037, 10628, 11254, 11916, 12616, 13356, 14138, 14965, 15837, 16759,
    17730, 18756, 19837, 20976, 22175, 23436, 24761, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078, 25078,
    25078, 25078, 25078, 25078, 25078,
};
// clang-format on

// clang-format off
const uint16_t dampingCoefficients[257] {
    // The formula gives the endpoints directly: i = 0 gives 65534, and i = 256 gives 65534 - 65471
    // = 63.
    65534, 49166, 46069, 43993, 42386, 41059, 39917, 38911, 38007, 37184, 36428, 35726,
    35070, 34454, 33873, 33322, 32798, 32299, 31820, 31361, 30920, 30496, 30086, 29690,
    29306, 28935, 28574, 28224, 27883, 27551, 27228, 26912, 26605, 26304, 26010, 25723,
    25441, 25166, 24896, 24631, 24371, 24116, 23866, 23620, 23379, 23141, 22908, 22678,
    22452, 22229, 22010, 21794, 21581, 21371, 21164, 20960, 20759, 20560, 20364, 20171,
    19980, 19791, 19605, 19421, 19239, 19059, 18881, 18706, 18532, 18360, 18190, 18022,
    17856, 17691, 17528, 17366, 17207, 17049, 16892, 16737, 16583, 16431, 16280, 16130,
    15982, 15835, 15690, 15546, 15403, 15261, 15120, 14981, 14842, 14705, 14569, 14434,
    14300, 14167, 14035, 13905, 13775, 13646, 13518, 13391, 13265, 13139, 13015, 12892,
    12769, 12647, 12527, 12406, 12287, 12169, 12051, 11934, 11818, 11703, 11588, 11474,
    11361, 11248, 11137, 11025, 10915, 10805, 10696, 10588, 10480, 10372, 10266, 10160,
    10055, 9950, 9846, 9742, 9639, 9536, 9435, 9333, 9232, 9132, 9032, 8933,
    8834, 8736, 8639, 8541, 8445, 8349, 8253, 8158, 8063, 7969, 7875, 7781,
    7688, 7596, 7504, 7412, 7321, 7230, 7140, 7050, 6961, 6872, 6783, 6695,
    6607, 6519, 6432, 6345, 6259, 6173, 6087, 6002, 5917, 5833, 5749, 5665,
    5582, 5498, 5416, 5333, 5251, 5169, 5088, 5007, 4926, 4846, 4766, 4686,
    4607, 4527, 4448, 4370, 4291, 4214, 4136, 4058, 3981, 3905, 3828, 3752,
    3676, 3600, 3525, 3450, 3375, 3300, 3226, 3152, 3078, 3005, 2931, 2858,
    2786, 2713, 2641, 2569, 2497, 2426, 2354, 2283, 2213, 2142, 2072, 2002,
    1932, 1862, 1793, 1724, 1655, 1586, 1517, 1449, 1381, 1313, 1246, 1178,
    1111, 1044, 977, 910, 844, 778, 712, 646, 581, 515, 450, 385,
    320, 256, 191, 127, 63,
};
// clang-format on

namespace
{
// x >>> n on a 32-bit pattern.
constexpr uint32_t lsr (uint32_t v, int n) noexcept { return v >> n; }

// A control slot as a signed offset from its centre (32768).
constexpr int16_t centredSlot (uint16_t slot) noexcept { return static_cast<int16_t> (static_cast<uint16_t> (slot - 32768u)); }

// The pitch-word offset of a centred tuning control: up to 7 semitones (896) either way.
constexpr int32_t tuningOffset (int16_t tuning) noexcept { return (static_cast<int32_t> (tuning) * 896) >> 15; }
} // namespace

// ClassicBassEngine ------------------------------------------------------------------------------

void ClassicBassEngine::reset() noexcept
{
    // restart() leaves each envelope's amplitude alone, but a pulse cannot land without a new
    // trigger, so this is silent.
    strike.restart (strikeStart);
    attackDip.restart (attackDipStart);
    pitchKickTimer.restart (pitchKickTimerStart);
    // bodyStart is dirty, so the first render after a reset sets the pitch word and looks up the
    // coefficients.
    body = bodyStart;
    lastPitch = bodyStart.pitch;
    // Any tuning, punch, damping or tone set by setParameters is dropped here until the next
    // setParameters call.
    pitch = basePitch;
    toneCoef = toneCoefStart;
    out = 0;
}

void ClassicBassEngine::setParameters (uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, bool simple) noexcept
{
    uint32_t tone = 0;
    uint32_t decayInput = 0;

    if (simple)
    {
        pitch = basePitch;
        body.punch = 35;
        // The simple tone covers only 8192..40959, the lower part of the expert range.
        tone = static_cast<uint32_t> (s0) / 2u + 8192u;
        decayInput = 65535u - s1;
    }
    else
    {
        pitch = static_cast<int16_t> (basePitch + tuningOffset (centredSlot (s0)));
        // Squaring twice gives a steep curve: s1 = 65535 gives square 65534, and 65534^2 >> 24 =
        // 255, which is the start punch. Every product fits in 32 bits.
        const uint32_t square = lsr (static_cast<uint32_t> (s1) * s1, 16);
        body.punch = static_cast<int32_t> (lsr (square * square, 24));
        tone = s2;
        decayInput = 65535u - s3;
    }

    // The result runs from 512 at tone 0 to 49661 at tone 65535. Example: 65535^2 >> 18 = 16383,
    // and 16383 * 3 + 512 = 49661.
    toneCoef = static_cast<int32_t> (lsr (tone * tone, 18) * 3u + 512u);
    // The cube of the inverted decay is at most 16383. The damping word therefore runs from 32640
    // at the longest decay down to 16257 at the shortest, and a larger word damps less.
    const uint32_t cube = lsr (lsr (decayInput * decayInput, 16) * decayInput, 18);
    body.damping = static_cast<int16_t> (32640 - static_cast<int32_t> (cube));
    // This is what makes the next render reload the coefficients.
    body.dirty = true;
}

// ClassicSnareEngine -----------------------------------------------------------------------------

void ClassicSnareEngine::reset() noexcept
{
    bodyAStrike.restart (bodyAStrikeStart);
    bodyADip.restart (bodyADipStart);
    bodyBStrike.restart (bodyBStrikeStart);
    noiseEnvelope.restart (noiseEnvelopeStart);
    bodyA = bodyAStart;
    bodyB = bodyBStart;
    noiseBand = noiseBandStart;
    gainA = bodyGainStart;
    gainB = bodyGainStart;
    noiseLevel = noiseLevelStart;
}

void ClassicSnareEngine::setTuning (int16_t t) noexcept
{
    // Over the full slot range this offset runs from -896 to 895.
    const int32_t d = tuningOffset (t);

    // Each resonator keeps its start interval and moves by the same offset. It is marked dirty
    // only when its word really changes, which avoids needless lookups.
    auto retune = [d] (IntResonator& r, const IntResonator& start) {
        const auto w = static_cast<int16_t> (start.pitch + d);
        if (r.pitch != w)
        {
            r.pitch = w;
            r.dirty = true;
        }
    };

    retune (bodyA, bodyAStart);
    retune (bodyB, bodyBStart);
    retune (noiseBand, noiseBandStart);
}

void ClassicSnareEngine::setParameters (uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, bool simple) noexcept
{
    // Tone moves the mix from body A toward body B; snappy sets the noise envelope's pulse.
    const auto setTone = [this] (uint16_t tone) {
        // At the extremes, tone/4 reaches 16383, so gainA runs 22000..5617 and gainB runs
        // 22000..38383. The two gains always sum to 44000.
        gainA = bodyGainStart - static_cast<int32_t> (tone / 4u);
        gainB = bodyGainStart + static_cast<int32_t> (tone / 4u);
    };
    const auto setSnappy = [this] (uint16_t snappy) {
        // Half of snappy is capped at 28672 and then raised by 512, so the pulse runs from 512 to
        // 29184.
        noiseLevel = static_cast<uint16_t> ((snappy / 2u < 28672u ? snappy / 2u : 28672u) + 512u);
    };

    if (simple)
    {
        setTuning (0);
        bodyA.damping = bodyAStart.damping;
        bodyB.damping = bodyBStart.damping;
        noiseEnvelope.decay = noiseEnvelopeStart.decay;
        setTone (s0);
        setSnappy (s1);
    }
    else
    {
        setTuning (centredSlot (s0));
        setTone (s1);
        setSnappy (s2);
        // s3/32 adds 0..2047, so the start damping words (30024, 27524) fall at s3/32 = 1024. The
        // noise decay only reaches 4092..4095.
        bodyA.damping = static_cast<int16_t> (29000 + static_cast<int32_t> (s3 / 32u));
        bodyB.damping = static_cast<int16_t> (26500 + static_cast<int32_t> (s3 / 32u));
        noiseEnvelope.decay = 4092 + static_cast<int32_t> (s3 / 16384u);
    }
    // Damping can change in either branch, so both bodies are reloaded every time. The noise band
    // is reloaded only through setTuning.
    bodyA.dirty = true;
    bodyB.dirty = true;
}

// ClassicHatEngine -------------------------------------------------------------------------------

void ClassicHatEngine::reset() noexcept
{
    bandPass = bandPassStart;
    highPass = highPassStart;
    envelope.restart (envelopeStart);
    // The band-pass is back at its start state, so no slept samples are left to replay.
    staleSamples = 0;
}
