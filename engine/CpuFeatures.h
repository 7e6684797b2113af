#pragma once

// Which instruction sets the block renderers may use beyond the x86-64
// baseline. Engines with a wide (AVX2) form of a block loop pick it here once
// per block; both forms compute the same lane operations in the same order,
// so the output does not depend on the choice.
namespace cpu_features
{
// True when the processor and the operating system run AVX2 code and wide
// forms are allowed.
bool wideLanes() noexcept;

// Tests switch the wide forms off to run the baseline forms on an AVX2
// machine. Not meant to be changed while audio renders.
void allowWideLanes (bool allowed) noexcept;
} // namespace cpu_features
