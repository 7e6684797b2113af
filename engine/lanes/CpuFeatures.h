#pragma once

// Which instruction sets the block renderers may use beyond the x86-64
// baseline. Engines with a wide form of a block loop (compiled for AVX2 and
// FMA) pick it here once per block; both forms give the same output, to the
// bit, so it does not depend on the choice.
namespace cpu_features
{
// True when the processor and the operating system run AVX2 and FMA code and
// wide forms are allowed.
bool wideLanes() noexcept;

// True when the processor and the operating system run AVX2 and FMA code,
// whatever allowWideLanes says (detected afresh on every call: callers keep
// the answer).
bool avx2FmaUsable() noexcept;

// Tests switch the wide forms off to run the baseline forms on an AVX2
// machine. Not meant to be changed while audio renders.
void allowWideLanes (bool allowed) noexcept;
} // namespace cpu_features
