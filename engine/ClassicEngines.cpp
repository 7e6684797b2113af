/*
 * Fixed-point drum voices that each render one 16-bit sample per call. Pitch and damping words
 * index the two 257-entry tables through interpolatedLookup: the high bits pick an entry and the
 * low 7 bits interpolate toward the next. PulseEnvelope decays a level and adds a pulse when its
 * countdown ends, and IntResonator is an integer state-variable filter in Q15. The bass and snare
 * setParameters only store words and mark resonators dirty; render brings the coefficients up to
 * date before stepping, and a set bit 1 of phase triggers the voice.
 */
#include "ClassicEngines.h"

// Tables ------------------------------------------------------------------------------------------
// pitchCoefficients: 2 sin(pi f_i / 48000) * 32768 for MIDI note i, stored slightly low (never above
// the exact value) so that the resonators never run sharp; held at 6 kHz from note 115 up.
// dampingCoefficients: 65534 - 65471 (i / 256)^(1/4), strictly falling.

const uint16_t pitchCoefficients[257] {
    // Entries 115 to 256 all hold 25078, so every word from 14720 (115 × 128) upward reads the
    // same coefficient.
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

const uint16_t dampingCoefficients[257] {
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

namespace
{
// Interpolated 7-bit lookup. The step toward the next entry is an arithmetic shift of a signed
// product, so a falling table rounds toward minus infinity.
uint16_t interpolatedLookup (const uint16_t* table, int16_t word) noexcept
{
    // The arithmetic shift and the 0xff mask keep i in 0 to 255, so i + 1 stays inside the 257
    // entries. A negative word wraps: -128 gives i = 255 and f = 0.
    const int32_t i = (static_cast<int32_t> (word) >> 7) & 0xff;
    const int32_t f = static_cast<int32_t> (word) & 0x7f;
    const int32_t a = table[i];
    const int32_t b = table[i + 1];
    // Example on the damping table: word 130 gives i = 1, f = 2, a = 49166, b = 46069. Then (-3097
    // × 2) >> 7 is -49, not -48, so the result is 49117.
    return static_cast<uint16_t> (a + (((b - a) * f) >> 7));
}

// x >>> n on a 32-bit pattern.
constexpr uint32_t lsr (uint32_t v, int n) noexcept { return v >> n; }
} // namespace

uint16_t lookupPitchCoefficient (int16_t word) noexcept { return interpolatedLookup (pitchCoefficients, word); }
uint16_t lookupDampingCoefficient (int16_t word) noexcept { return interpolatedLookup (dampingCoefficients, word); }

// PulseEnvelope ----------------------------------------------------------------------------------

void PulseEnvelope::step() noexcept
{
    // The product is taken wide: a roll of retriggers stacks pulses, and a 32-bit product of the
    // stacked level and the decay factor would wrap.
    const uint64_t decayed = (static_cast<uint64_t> (static_cast<uint32_t> (env))
                              * static_cast<uint64_t> (static_cast<uint32_t> (decay))) >> 12;
    // decay is a factor over 4096: 3072 multiplies the level by 0.75 each step.
    int64_t level = static_cast<int64_t> (decayed);

    // A count of zero means no pulse is pending. A nonzero count falls by one each step, and the
    // magnitude of amp is added on the step where it reaches zero.
    if (count > 0)
    {
        count -= 1;
        if (count == 0)
            level += (amp < 0) ? -static_cast<int64_t> (amp) : static_cast<int64_t> (amp);
    }

    // The level is capped at levelCeiling before narrowing, so stacked pulses saturate instead of
    // overflowing env.
    env = static_cast<int32_t> (level > levelCeiling ? levelCeiling : level);
}

// IntResonator -----------------------------------------------------------------------------------

void IntResonator::updateCoefficients() noexcept
{
    // The two table lookups run only here, once per change that marked the object dirty.
    coefF = lookupPitchCoefficient (pitch);
    coefQ = lookupDampingCoefficient (damping);
    dirty = false;
}

int32_t IntResonator::step (int32_t x) noexcept
{
    int64_t f = coefF;
    int64_t q = coefQ;

    if (punch != 0)
    {
        // Punch bends the filter by its own low-pass output. While lp is at most 4096, u is 2048,
        // so with punch 255 f rises by (128 × 255) >> 9 = 63 and q does not change. At lp = 32767,
        // f rises by 1019 and q by 3839, so loud passages sound higher and are damped harder.
        const int64_t u = (lp > 4096) ? lp : 2048;
        f += ((u >> 4) * punch) >> 9;
        q += (u - 2048) >> 3;
    }

    // Wide intermediates: with punch the damping coefficient can exceed Q15 unity, and stacked
    // inputs can be far beyond 16 bits.
    const int64_t h = static_cast<int64_t> (x) - ((static_cast<int64_t> (bp) * q) >> 15);
    // The order matters: lp uses the previous bp, hp uses the new lp, and bp uses the new hp. lp
    // and bp are stored through clamp15, while hp is only clipped to int32 on return.
    lp = clamp15 (static_cast<int64_t> (lp) + ((static_cast<int64_t> (bp) * f) >> 15));
    const int64_t hp = h - lp;
    bp = clamp15 (static_cast<int64_t> (bp) + ((f * hp) >> 15));

    if (hp > INT32_MAX) return INT32_MAX;
    if (hp < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t> (hp);
}

// ClassicBassEngine ------------------------------------------------------------------------------

void ClassicBassEngine::reset() noexcept
{
    P0.clear(); P0.configure (0, 3340);
    P1.clear(); P1.configure (48, 3072);
    // P2 is configured with its own current decay, so reset leaves that value unchanged.
    P2.clear(); P2.configure (192, P2.decay);
    R.clearState();
    R.damping = 30593;
    R.punch = 255;
    R.dirty = true;
    lastPitch = 4224;
    pitch = basePitch;
    toneCoef = 12800;
    out = 0;
}

void ClassicBassEngine::setParameters (uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, bool simple) noexcept
{
    uint32_t tone = 0;
    uint32_t decayInput = 0;

    if (simple)
    {
        pitch = basePitch;
        R.punch = 35;
        // Simple mode ignores s2 and s3. s0 sets the tone word in the range 8192 to 40959, s1 sets
        // the decay, and pitch and punch are fixed.
        tone = static_cast<uint32_t> (s0) / 2u + 8192u;
        decayInput = 65535u - s1;
    }
    else
    {
        const int32_t offset = static_cast<int16_t> (static_cast<uint16_t> (s0 - 32768u));
        // The offset spans about ±896, seven table steps of 128: s0 = 0 lowers the pitch by 896
        // and s0 = 65535 raises it by 895.
        pitch = static_cast<int16_t> (basePitch + ((offset * 896) >> 15));
        const uint32_t square = lsr (static_cast<uint32_t> (s1) * s1, 16);
        // Punch follows the fourth power of s1. s1 = 65535 gives square 65534 and punch 255, the
        // reset value, while s1 = 32768 gives square 16384 and punch 16.
        R.punch = static_cast<int32_t> (lsr (square * square, 24));
        tone = s2;
        decayInput = 65535u - s3;
    }

    // A tone of 0 gives a coefficient of 512; a tone of 65535 gives 16383 × 3 + 512 = 49661.
    toneCoef = static_cast<int32_t> (lsr (tone * tone, 18) * 3u + 512u);
    const uint32_t cube = lsr (lsr (decayInput * decayInput, 16) * decayInput, 18);
    // decayInput 0 gives damping word 32640, near the table's end and its lightest damping.
    // decayInput 65535 gives a cube of 16383 and word 16257, so a higher decay setting means a
    // longer ring.
    R.damping = static_cast<int16_t> (32640 - static_cast<int32_t> (cube));
    R.dirty = true;
}

int16_t ClassicBassEngine::render (uint8_t phase, int16_t* out16) noexcept
{
    if ((phase & 2) != 0)
    {
        P0.trigger (275251);
        P1.trigger (-13763);
        P2.start();
    }

    P0.step();
    int64_t x = P0.signedValue();
    if (P1.count != 0)  // attack step: the trigger sample and the 48 after it
        x += 16384;
    P1.step();
    x += P1.signedValue();

    P2.step();
    const int16_t p = static_cast<int16_t> (pitch + (P2.count != 0 ? pitchKick : 0));

    // Coefficients are looked up again only when a setter marked R dirty or when the pitch kick
    // switches on or off.
    if (R.dirty || p != lastPitch)
    {
        R.pitch = p;
        R.updateCoefficients();
        lastPitch = p;
    }

    const int32_t input = static_cast<int32_t> (x);
    R.step (input);

    const int64_t target = static_cast<int64_t> (R.bp) + (input >> 4) - out;
    // A one-pole smoother moves out toward bp plus a sixteenth of the input. A toneCoef of 12800
    // closes 12800/32768, about 39 %, of the gap each sample.
    out = static_cast<int32_t> (out + ((target * toneCoef) >> 15));

    const auto sample = static_cast<int16_t> (clamp15 (out));
    if (out16 != nullptr)
        *out16 = sample;
    return sample;
}

// ClassicSnareEngine -----------------------------------------------------------------------------

void ClassicSnareEngine::reset() noexcept
{
    P0.clear(); P0.configure (0, 1536);
    P1.clear(); P1.configure (48, 3072);
    P2.clear(); P2.configure (48, 1200);
    P3.clear(); P3.configure (0, 4094);

    A = IntResonator { true, 6656, 30024, 0, 0, 0, 0, 0 };
    B = IntResonator { true, 8192, 27524, 0, 0, 0, 0, 0 };
    N = IntResonator { true, 12800, 2000, 0, 0, 0, 0, 0 };

    gainA = 22000;
    gainB = 22000;
    noiseLevel = 16896;
}

void ClassicSnareEngine::setTuning (int16_t t) noexcept
{
    // d spans -896 to 895, the same seven-step range as the bass pitch.
    const int32_t d = (static_cast<int32_t> (t) * 896) >> 15;

    auto retune = [] (IntResonator& r, int32_t word)
    {
        const auto w = static_cast<int16_t> (word);
        if (r.pitch != w)
        {
            r.pitch = w;
            r.dirty = true;
        }
    };

    retune (A, 6656 + d);
    retune (B, 8192 + d);
    retune (N, 12800 + d);
}

void ClassicSnareEngine::setParameters (uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, bool simple) noexcept
{
    if (simple)
    {
        setTuning (0);
        A.damping = 30024;
        B.damping = 27524;
        A.dirty = true;
        B.dirty = true;
        P3.decay = 4094;
        // s0 moves gain between the two bodies and keeps their sum at 44000: s0 = 65535 gives 5617
        // and 38383.
        gainA = 22000 - static_cast<int32_t> (s0 / 4u);
        gainB = 22000 + static_cast<int32_t> (s0 / 4u);
        // The noise level runs from 512 to 29184, and every s1 from 57344 upward hits the cap.
        noiseLevel = static_cast<uint16_t> ((s1 / 2u < 28672u ? s1 / 2u : 28672u) + 512u);
    }
    else
    {
        setTuning (static_cast<int16_t> (static_cast<uint16_t> (s0 - 32768u)));
        gainA = 22000 - static_cast<int32_t> (s1 / 4u);
        gainB = 22000 + static_cast<int32_t> (s1 / 4u);
        noiseLevel = static_cast<uint16_t> ((s2 / 2u < 28672u ? s2 / 2u : 28672u) + 512u);
        A.damping = static_cast<int16_t> (29000 + static_cast<int32_t> (s3 / 32u));
        B.damping = static_cast<int16_t> (26500 + static_cast<int32_t> (s3 / 32u));
        A.dirty = true;
        B.dirty = true;
        // s3 / 16384 is 0 to 3, so P3's decay stays within 4092 to 4095, just below a factor of 1.
        P3.decay = 4092 + static_cast<int32_t> (s3 / 16384u);
    }
}

int16_t ClassicSnareEngine::render (uint8_t phase, int16_t* out16) noexcept
{
    if ((phase & 2) != 0)
    {
        P0.trigger (491520);
        P1.trigger (-32768);
        P2.trigger (13107);
        P3.trigger (noiseLevel);
    }

    // Coefficients are updated before any step, so setters called between samples take effect on
    // the next one.
    A.updateIfDirty();
    B.updateIfDirty();
    N.updateIfDirty();

    // Body 1: pulse minus a delayed dip, with a step while the dip is pending.
    P0.step();
    P1.step();
    int32_t xa = P0.signedValue() + P1.signedValue();
    if (P1.count != 0)
        xa += 2621;
    A.step (xa);
    const int64_t ya = static_cast<int64_t> (A.bp) + (xa >> 4);

    // Body 2: delayed pulse with a step while it is pending.
    P2.step();
    int32_t xb = P2.signedValue();
    if (P2.count != 0)
        xb += 13107;
    B.step (xb);
    const int64_t yb = static_cast<int64_t> (B.bp) + (xb >> 4);

    // The noise is drawn every sample, sounding or not, so the shared sequence stays in step.
    const int16_t n = sharedNoise.draw();
    N.step (n);

    P3.step();
    const int64_t en = P3.signedValue();

    // The gains are Q15, so 22000 weighs a body by about 0.67. The noise resonator's band-pass
    // output is scaled by P3's level.
    const int64_t mix = ((ya * gainA) >> 15) + ((yb * gainB) >> 15) + ((en * N.bp) >> 15);
    const auto sample = static_cast<int16_t> (clamp15 (mix));
    if (out16 != nullptr)
        *out16 = sample;
    return sample;
}

// ClassicHatEngine -------------------------------------------------------------------------------

void ClassicHatEngine::reset() noexcept
{
    S1 = IntResonator { true, 13440, 24000, 0, 0, 0, 0, 0 };
    // Damping word 0 reads the table's first entry, 65534, which is about 2.0 in Q15 and the
    // heaviest damping the table gives.
    S2 = IntResonator { true, 14080, 0, 0, 0, 0, 0, 0 };
    E.clear();
    E.configure (0, 4093);
}

int16_t ClassicHatEngine::render (uint8_t phase, int16_t* out16) noexcept
{
    if ((phase & 2) != 0)
        E.trigger (491520);

    int32_t x = 0;
    for (int k = 0; k < 6; ++k)
    {
        // Each oscillator adds 4096 while the top bit of its phase is set, so x takes multiples of
        // 4096 from 0 to 24576.
        phases[k] += oscillatorIncrements[k];
        if ((phases[k] & 0x80000000u) != 0)
            x += 4096;
    }

    S1.updateIfDirty();
    S2.updateIfDirty();

    // The resonators run at twice the sample rate.
    S1.step (x);
    int64_t y1 = S1.bp;
    S1.step (x);
    y1 += S1.bp;
    // The summed band-pass output is clamped to 0 to 32767, which drops its negative half.
    y1 = y1 < 0 ? 0 : (y1 > 32767 ? 32767 : y1);

    E.step();
    const int32_t y2 = clamp15 (((static_cast<int64_t> (E.signedValue()) >> 4) * y1) >> 14);

    int64_t hp = S2.step (y2);
    hp += S2.step (y2);
    const auto sample = static_cast<int16_t> (clamp15 (2 * hp));
    if (out16 != nullptr)
        *out16 = sample;
    return sample;
}
