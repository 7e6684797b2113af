#include "CpuFeatures.h"

#include <atomic>

namespace cpu_features
{
namespace
{
    std::atomic<bool> wideAllowed { true };

    bool detectWide() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
#else
        return false;
#endif
    }

    // Found when the library loads, so the audio thread's first block takes
    // no initialisation guard.
    const bool wideDetected = detectWide();
} // namespace

bool wideLanes() noexcept
{
    return wideDetected && wideAllowed.load (std::memory_order_relaxed);
}

void allowWideLanes (bool allowed) noexcept { wideAllowed.store (allowed, std::memory_order_relaxed); }
} // namespace cpu_features
