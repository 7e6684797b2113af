#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

#include "CpuFeatures.h"

// The lane types of the engines' vector code and the operations on them: the
// one vocabulary every engine, the voice, the resampler and the mix use.
//
// A lane type is a float (one lane), a four-lane Float4 or an eight-lane
// Float8. Every operation gives in each lane exactly what the scalar
// expression it stands for gives (the same operations in the same order, no
// reassociation, no fused multiply-add), so a formula written once as a
// template over the lane type renders the same bits whichever width runs it.
// Compiled for the x86-64 baseline, eight lanes run as pairs of four-lane
// instructions; in an AVX2 form (see Isa below) as one instruction each.
//
// The maths on lanes (sines, tanh, phase wraps) is in PreciseMath.h.
namespace lanes
{
typedef float Float4 __attribute__ ((vector_size (16)));
typedef float Float8 __attribute__ ((vector_size (32)));
typedef int32_t Int4 __attribute__ ((vector_size (16)));
typedef double Double2 __attribute__ ((vector_size (16)));
typedef double Double4 __attribute__ ((vector_size (32)));

// Below this magnitude a float engine's state (a filter's memory, an
// envelope) is taken as 0: flushing it there keeps decaying states out of the
// denormal range, where the processor slows down.
inline constexpr float flushFloor = 1.0e-10f;

// The integer lanes that a comparison of V gives: all bits set where true.
template <typename V>
using MaskOf = decltype (V {} < V {});

// The unsigned integer lanes of the same width as V.
template <typename V>
struct UnsignedLanes
{
    typedef uint32_t type __attribute__ ((vector_size (sizeof (V))));
};

template <typename V>
using UnsignedOf = typename UnsignedLanes<V>::type;

template <typename V>
inline constexpr int lanesOf = static_cast<int> (sizeof (V) / sizeof (float));

// The float lanes, and their integer masks, with as many lanes as the double
// lanes D (what converting D to floats gives).
template <typename D>
struct NarrowLanes
{
    typedef float type __attribute__ ((vector_size (sizeof (D) / 2)));
    typedef int32_t mask __attribute__ ((vector_size (sizeof (D) / 2)));
};

template <typename D>
using NarrowOf = typename NarrowLanes<D>::type;

template <typename D>
using NarrowMaskOf = typename NarrowLanes<D>::mask;

// count rounded up to whole vectors of V.
template <typename V>
constexpr int paddedCount (int count) noexcept
{
    return (count + lanesOf<V> - 1) / lanesOf<V> * lanesOf<V>;
}

//==============================================================================
// Moving values in and out

// x in every lane.
template <typename V = Float4>
[[gnu::always_inline]] inline V splat (float x) noexcept
{
    if constexpr (lanesOf<V> == 8)
        return V { x, x, x, x, x, x, x, x };
    else
        return V { x, x, x, x };
}

template <typename V = Float4>
[[gnu::always_inline]] inline V load (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store (float* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

//==============================================================================
// Moving lanes about (each one shuffle of the lanes of one or two vectors)

// {a0, b0, a1, b1}: the low halves of a and b, lane by lane.
[[gnu::always_inline]] inline Float4 interleaveLow (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 0, 4, 1, 5); }

// {a2, b2, a3, b3}: the high halves of a and b, lane by lane.
[[gnu::always_inline]] inline Float4 interleaveHigh (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 2, 6, 3, 7); }

// {a0, a1, b0, b1}: the low half of a, then that of b.
[[gnu::always_inline]] inline Float4 lowHalves (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 4, 5); }

// {a2, a3, b2, b3}: the high half of a, then that of b.
[[gnu::always_inline]] inline Float4 highHalves (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 2, 3, 6, 7); }

// {a2, a3, a2, a3}: the high half of a, twice.
[[gnu::always_inline]] inline Float4 highHalfTwice (Float4 a) noexcept { return __builtin_shufflevector (a, a, 2, 3, 2, 3); }

// {a3, a2, a1, a0}.
[[gnu::always_inline]] inline Float4 reversed (Float4 a) noexcept { return __builtin_shufflevector (a, a, 3, 2, 1, 0); }

// {a1, a2, a3, a3}: every lane takes the next one's value, the last keeps its own.
[[gnu::always_inline]] inline Float4 shiftDown (Float4 a) noexcept { return __builtin_shufflevector (a, a, 1, 2, 3, 3); }

// {first0, a0, a1, a2}: every lane takes the previous one's value, lane 0
// takes lane 0 of first.
[[gnu::always_inline]] inline Float4 shiftUp (Float4 a, Float4 first) noexcept { return __builtin_shufflevector (first, a, 0, 4, 5, 6); }

// {a0, a1, a2, b3}: a with its last lane taken from b.
[[gnu::always_inline]] inline Float4 withLastLaneOf (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 2, 7); }

// rows[j] = lane j of each of in[0..3] (a 4 x 4 transpose).
[[gnu::always_inline]] inline void transpose4 (const Float4* in, Float4* rows) noexcept
{
    const Float4 t0 = interleaveLow (in[0], in[1]);
    const Float4 t1 = interleaveLow (in[2], in[3]);
    const Float4 t2 = interleaveHigh (in[0], in[1]);
    const Float4 t3 = interleaveHigh (in[2], in[3]);
    rows[0] = lowHalves (t0, t1);
    rows[1] = highHalves (t0, t1);
    rows[2] = lowHalves (t2, t3);
    rows[3] = highHalves (t2, t3);
}

// Four vectors of four lanes transposed in place: afterwards v[k] holds, in
// lane l, what lane k of v[l] held.
[[gnu::always_inline]] inline void transpose (Float4 (&v)[4]) noexcept
{
    Float4 rows[4];
    transpose4 (v, rows);
    for (int k = 0; k < 4; ++k)
        v[k] = rows[k];
}

// Eight lanes from two groups of four, and the groups back.
[[gnu::always_inline]] inline Float8 joined (Float4 low, Float4 high) noexcept
{
    return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

[[gnu::always_inline]] inline Float4 lowGroup (Float8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
[[gnu::always_inline]] inline Float4 highGroup (Float8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }

// Six values in a ring over eight lanes (lanes 6 and 7 unused), each lane
// given its next one's value: lanes 0..4 take lanes 1..5 of v, lane 5 takes
// lane 0 of wrap (v itself, or what lane 0 became since). The unused lanes get
// lane 0 of wrap as well. In groups of four: the low group from v's low and
// high groups, the high group from v's high group and wrap's low one.
[[gnu::always_inline]] inline Float8 nextInRingOfSix (Float8 v, Float8 wrap) noexcept
{
    return __builtin_shufflevector (v, wrap, 1, 2, 3, 4, 5, 8, 8, 8);
}

[[gnu::always_inline]] inline Float4 nextInRingOfSixLow (Float4 low, Float4 high) noexcept
{
    return __builtin_shufflevector (low, high, 1, 2, 3, 4);
}

[[gnu::always_inline]] inline Float4 nextInRingOfSixHigh (Float4 high, Float4 wrapLow) noexcept
{
    return __builtin_shufflevector (high, wrapLow, 1, 4, 4, 4);
}

//==============================================================================
// Selections and guards

// a where the mask is set, else b.
template <typename V>
[[gnu::always_inline]] inline V select (MaskOf<V> mask, V a, V b) noexcept
{
    using Bits = MaskOf<V>;
    return std::bit_cast<V> ((mask & std::bit_cast<Bits> (a)) | (~mask & std::bit_cast<Bits> (b)));
}

[[gnu::always_inline]] inline float abs (float v) noexcept { return std::fabs (v); }

template <typename V>
[[gnu::always_inline]] inline V abs (V v) noexcept
{
    return std::bit_cast<V> (std::bit_cast<MaskOf<V>> (v) & 0x7fffffff);
}

// The larger per lane, with b kept where they are equal (as std::max (a, b)
// returns a unless a < b).
template <typename V>
[[gnu::always_inline]] inline V max (V a, V b) noexcept
{
    return select<V> (a < b, b, a);
}

// std::clamp lane by lane: below lo gives lo, above hi gives hi, anything
// else (NaN included) passes.
template <typename V>
[[gnu::always_inline]] inline V clamp (V v, float lo, float hi) noexcept
{
    const V l = splat<V> (lo), h = splat<V> (hi);
    const V t = v < l ? l : v;
    return h < t ? h : t;
}

#if defined(__SSE__)
// Four lanes: maxps (l, v) is "l > v ? l : v" and minps (h, t) is
// "h < t ? h : t", the same selects (NaN passing through) in one instruction
// each.
[[gnu::always_inline]] inline Float4 clamp (Float4 v, float lo, float hi) noexcept
{
    return _mm_min_ps (splat (hi), _mm_max_ps (splat (lo), v));
}
#endif

// The scalar std::clamp (lo < hi), as two selects: on a recursion's chain
// their rarely taken branches cost less latency than a min/max pair would.
[[gnu::always_inline]] inline float clamp (float v, float lo, float hi) noexcept
{
    const float t = v < lo ? lo : v;
    return hi < t ? hi : t;
}

// The same selects as min/max instructions: cheaper than the branches where a
// loop is limited by its instruction count rather than a dependency chain.
// (Lanes: clamp, which has no branches.)
template <typename V>
[[gnu::always_inline]] inline V clampMinMax (V v, float lo, float hi) noexcept
{
    return clamp (v, lo, hi);
}

[[gnu::always_inline]] inline float clampMinMax (float v, float lo, float hi) noexcept
{
#if defined(__SSE__)
    return _mm_cvtss_f32 (_mm_min_ss (_mm_set_ss (hi), _mm_max_ss (_mm_set_ss (lo), _mm_set_ss (v))));
#else
    return clamp (v, lo, hi);
#endif
}

// 0 for NaN and infinity. Tests the exponent bits rather than std::isfinite
// so that the check survives any optimisation setting.
[[gnu::always_inline]] inline float finiteOrZero (float x) noexcept
{
    const auto bits = std::bit_cast<uint32_t> (x);
    return (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : x;
}

// Lanes: a float comparison of the magnitude (NaN and infinity fail it).
template <typename V>
[[gnu::always_inline]] inline V finiteOrZero (V x) noexcept
{
    return abs (x) <= splat<V> (std::numeric_limits<float>::max()) ? x : V {};
}

// The state flush: 0 where |v| is below the threshold or v is not finite
// (NaN, infinity).
//
// For a magnitude, threshold <= |v| <= FLT_MAX is one range of bit patterns
// (non-negative floats order like their bits, and NaN and infinity lie above
// FLT_MAX). Offsetting the bits by the range start and the sign bit turns the
// range test into one signed comparison.
template <typename V>
[[gnu::always_inline]] inline V flushed (V v, float threshold) noexcept
{
    using Bits = MaskOf<V>;
    const uint32_t low = std::bit_cast<uint32_t> (threshold);
    const uint32_t high = std::bit_cast<uint32_t> (std::numeric_limits<float>::max());
    const uint32_t offset = 0x80000000u - low;
    const auto limit = static_cast<int32_t> (high + offset); // (high - low) - 2^31
    const auto magnitude = std::bit_cast<UnsignedOf<V>> (v) & 0x7fffffffu;
    const Bits keep = std::bit_cast<Bits> (magnitude + offset) <= limit;
    return std::bit_cast<V> (keep & std::bit_cast<Bits> (v));
}

// The scalar flush as one range test and a select.
[[gnu::always_inline]] inline float flushed (float v, float threshold) noexcept
{
    const float a = std::fabs (v);
    return (a >= threshold && a <= std::numeric_limits<float>::max()) ? v : 0.0f;
}

// The flush of values known to be finite: only the lower bound is tested.
template <typename V>
[[gnu::always_inline]] inline V flushedFinite (V v, float threshold) noexcept
{
    return std::bit_cast<V> ((abs (v) >= splat<V> (threshold)) & std::bit_cast<MaskOf<V>> (v));
}

[[gnu::always_inline]] inline float flushedFinite (float v, float threshold) noexcept
{
#if defined(__SSE2__)
    const __m128 x = _mm_set_ss (v);
    const __m128 magnitude = _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    return _mm_cvtss_f32 (_mm_and_ps (_mm_cmpge_ss (magnitude, _mm_set_ss (threshold)), x));
#else
    return std::fabs (v) >= threshold ? v : 0.0f;
#endif
}

// The same flush of a finite value as the select the compiler forms from the
// comparison itself: on a per-sample recursion's dependency chain (the Wood
// engine's filters and DC blockers) it costs less latency than the SSE form
// above, whose operand set-up sits on the chain (that form made the Wood
// algorithms some 20% slower; the metal engines' filters keep it, the form
// they were tuned with). Both give the same bits (test_lanes).
[[gnu::always_inline]] inline float flushedFiniteOnChain (float v, float threshold) noexcept
{
    return std::fabs (v) >= threshold ? v : 0.0f;
}

// The scalar flush as a branch instead of a selection: a state that runs in
// a per-sample recursion then carries no compare-and-select on its
// dependency chain (the branch is taken only where the state dies away).
[[gnu::always_inline]] inline void flushOnBranch (float& v, float threshold) noexcept
{
    const float a = std::fabs (v);
    if (__builtin_expect (! (a >= threshold && a <= std::numeric_limits<float>::max()), 0))
    {
        v = 0.0f;
        asm volatile(""
                     : "+x"(v)); // keeps it a branch
    }
}

//==============================================================================
// Whole-vector tests

// The mask's lanes as bits, lane 0 in bit 0.
[[gnu::always_inline]] inline int laneBits (Int4 m) noexcept
{
#if defined(__SSE__)
    return _mm_movemask_ps (std::bit_cast<__m128> (m));
#else
    return (m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8);
#endif
}

// True when every lane of the mask is set.
[[gnu::always_inline]] inline bool allLanes (Int4 m) noexcept
{
#if defined(__SSE__)
    return _mm_movemask_ps (std::bit_cast<__m128> (m)) == 0xf;
#else
    return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
}

// True when any lane of the mask is set.
[[gnu::always_inline]] inline bool anyLane (Int4 m) noexcept
{
#if defined(__SSE__)
    return _mm_movemask_ps (std::bit_cast<__m128> (m)) != 0;
#else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

// Whether every lane is at or above t (NaN is not).
[[gnu::always_inline]] inline bool allAtLeast (Float4 v, float t) noexcept
{
    return allLanes (v >= splat (t));
}

// Whether any of the count values (whole groups of four) is at or above t.
inline bool anyAtLeast (const float* v, int count, float t) noexcept
{
    Int4 any {};
    for (int i = 0; i < count; i += 4)
        any |= load (v + i) >= splat (t);
    return anyLane (any);
}

inline float horizontalMax (Float4 v) noexcept
{
    float m = v[0];
    for (int i = 1; i < 4; ++i)
        m = m < v[i] ? v[i] : m;
    return m;
}

//==============================================================================
// Whole blocks of samples (four lanes at a time, the tail one by one, each
// sample exactly as the scalar expression gives it)

// True when every sample is +0 or -0.
inline bool allZero (const float* x, int n) noexcept
{
    int i = 0;
    Int4 bits {};
    for (; i + 4 <= n; i += 4)
        bits |= std::bit_cast<Int4> (load (x + i));
    uint32_t rest = 0;
    for (; i < n; ++i)
    {
        uint32_t b;
        std::memcpy (&b, x + i, sizeof (b));
        rest |= b;
    }
    rest |= (uint32_t) (bits[0] | bits[1] | bits[2] | bits[3]);
    return (rest & 0x7fffffffu) == 0;
}

// x *= k.
inline void scale (float* x, int n, float k) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        store (x + i, load (x + i) * k);
    for (; i < n; ++i)
        x[i] *= k;
}

// dst += src.
inline void add (float* dst, const float* src, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        store (dst + i, load (dst + i) + load (src + i));
    for (; i < n; ++i)
        dst[i] += src[i];
}

// Renders count samples of an engine in pieces of at most pieceLength while it
// is active, and silence once it has stopped. piece (out, n) renders up to n
// samples and returns how many it rendered (fewer when the engine stopped
// within them); active is read again after every piece.
template <typename Piece>
inline void renderWhileActive (float* out, int count, int pieceLength, const bool& active, Piece&& piece) noexcept
{
    int done = 0;
    while (done < count && active)
        done += piece (out + done, std::min (pieceLength, count - done));
    std::fill (out + done, out + count, 0.0f);
}

// The one-sample render of such an engine: a piece of one sample while it is
// active, 0 once it has stopped.
template <typename Piece>
inline float renderOneWhileActive (bool active, Piece&& piece) noexcept
{
    if (! active)
        return 0.0f;
    float y;
    piece (&y, 1);
    return y;
}

//==============================================================================
// The two forms of a kernel
//
// A kernel that renders with lanes is compiled twice: for the x86-64 baseline
// and for AVX2 with FMA (three-operand encodings, eight lanes in one
// register). Both run the same operations in the same order, and no fused
// multiply-add appears unless a kernel asks for one and checks that it gives
// the same float, so both render the same samples. The AVX2 form runs where
// the processor and the operating system support it, found when the library
// loads (cpu_features); tests switch it off to run the baseline form.
//
// A kernel is a type with `template <Isa isa> static R run (Args...)`, always
// inlined with everything it calls, so that each form is compiled whole for
// its instruction set; it usually picks its vector width from isa (Wide<isa>).
enum class Isa
{
    baseline,
    avx2,
};

// Eight lanes in the AVX2 form, four in the baseline one.
template <Isa isa>
using Wide = std::conditional_t<isa == Isa::avx2, Float8, Float4>;

inline Isa loadedIsa() noexcept { return cpu_features::wideLanes() ? Isa::avx2 : Isa::baseline; }

template <typename Kernel, typename... Args>
[[gnu::noinline]] auto runBaseline (Args&&... args) noexcept
{
    return Kernel::template run<Isa::baseline> (std::forward<Args> (args)...);
}

#if defined(__x86_64__) || defined(__i386__)
template <typename Kernel, typename... Args>
[[gnu::noinline]] __attribute__ ((target ("avx2,fma"))) auto runAvx2 (Args&&... args) noexcept
{
    return Kernel::template run<Isa::avx2> (std::forward<Args> (args)...);
}
#else
template <typename Kernel, typename... Args>
[[gnu::noinline]] auto runAvx2 (Args&&... args) noexcept
{
    return Kernel::template run<Isa::baseline> (std::forward<Args> (args)...);
}
#endif

// Runs the kernel in the form for isa.
template <typename Kernel, typename... Args>
[[gnu::always_inline]] inline auto run (Isa isa, Args&&... args) noexcept
{
    if (isa == Isa::avx2)
        return runAvx2<Kernel> (std::forward<Args> (args)...);
    return runBaseline<Kernel> (std::forward<Args> (args)...);
}
} // namespace lanes
