#include "ClassicEngines.h"

// Tables ------------------------------------------------------------------------------------------
// pitchCoefficients: 2 sin(pi f_i / 48000) * 32768 for MIDI note i, stored slightly low (never above
// the exact value) so that the resonators never run sharp; held at 6 kHz from note 115 up.
// dampingCoefficients: 65534 - 65471 (i / 256)^(1/4), strictly falling.

// clang-format off
const uint16_t pitchCoefficients[257] {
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

// PulseEnvelope ----------------------------------------------------------------------------------

namespace
{
// x >>> n on a 32-bit pattern.
constexpr uint32_t lsr (uint32_t v, int n) noexcept { return v >> n; }
} // namespace

// ClassicBassEngine ------------------------------------------------------------------------------

void ClassicBassEngine::reset() noexcept
{
    P0.clear();
    P0.configure (0, 3340);
    P1.clear();
    P1.configure (48, 3072);
    P2.clear();
    P2.configure (192, P2.decay);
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
        tone = static_cast<uint32_t> (s0) / 2u + 8192u;
        decayInput = 65535u - s1;
    }
    else
    {
        const int32_t offset = static_cast<int16_t> (static_cast<uint16_t> (s0 - 32768u));
        pitch = static_cast<int16_t> (basePitch + ((offset * 896) >> 15));
        const uint32_t square = lsr (static_cast<uint32_t> (s1) * s1, 16);
        R.punch = static_cast<int32_t> (lsr (square * square, 24));
        tone = s2;
        decayInput = 65535u - s3;
    }

    toneCoef = static_cast<int32_t> (lsr (tone * tone, 18) * 3u + 512u);
    const uint32_t cube = lsr (lsr (decayInput * decayInput, 16) * decayInput, 18);
    R.damping = static_cast<int16_t> (32640 - static_cast<int32_t> (cube));
    R.dirty = true;
}

// ClassicSnareEngine -----------------------------------------------------------------------------

void ClassicSnareEngine::reset() noexcept
{
    P0.clear();
    P0.configure (0, 1536);
    P1.clear();
    P1.configure (48, 3072);
    P2.clear();
    P2.configure (48, 1200);
    P3.clear();
    P3.configure (0, 4094);

    A = IntResonator { true, 6656, 30024, 0, 0, 0, 0, 0 };
    B = IntResonator { true, 8192, 27524, 0, 0, 0, 0, 0 };
    N = IntResonator { true, 12800, 2000, 0, 0, 0, 0, 0 };

    gainA = 22000;
    gainB = 22000;
    noiseLevel = 16896;
}

void ClassicSnareEngine::setTuning (int16_t t) noexcept
{
    const int32_t d = (static_cast<int32_t> (t) * 896) >> 15;

    auto retune = [] (IntResonator& r, int32_t word) {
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
        gainA = 22000 - static_cast<int32_t> (s0 / 4u);
        gainB = 22000 + static_cast<int32_t> (s0 / 4u);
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
        P3.decay = 4092 + static_cast<int32_t> (s3 / 16384u);
    }
}

// ClassicHatEngine -------------------------------------------------------------------------------

void ClassicHatEngine::reset() noexcept
{
    S1 = IntResonator { true, 13440, 24000, 0, 0, 0, 0, 0 };
    S2 = IntResonator { true, 14080, 0, 0, 0, 0, 0, 0 };
    E.clear();
    E.configure (0, 4093);
    staleSamples = 0;
}
