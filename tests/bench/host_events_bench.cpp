// What one process call with many note events costs through the plug-in's
// VST3 wrapper, driven by the project's own host on the built KorvaldaX2
// bundle: "per_event" is the time per event of the call (events and audio of
// one 512-sample block at 48 kHz). Events come sorted by offset (as VST3
// asks) or shuffled; beyond the wrapper's bound per block (16,384) the
// events are left out, so the largest count measures what reading the bound
// costs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "SdkHost.h"

namespace
{
std::shared_ptr<sdkhost::Module> bundle()
{
    static std::shared_ptr<sdkhost::Module> module = [] {
        std::string error;
        return sdkhost::Module::load (KORVALDA_X2_BINARY, error);
    }();
    return module;
}

void BM_HostEventsInOneBlock (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const bool shuffled = state.range (1) != 0;
    std::string error;
    auto plugin = bundle() != nullptr ? sdkhost::Plugin::create (bundle(), error) : nullptr;
    if (plugin == nullptr)
    {
        state.SkipWithError ("the KorvaldaX2 bundle did not load");
        return;
    }

    sdkhost::EventList events;
    const int16_t notes[] { 36, 38, 42, 35, 39, 46 };
    for (int i = 0; i < count; ++i)
        events.noteOn (notes[i % 6], 0.8f, (sdkhost::int32) ((int64_t) i * 512 / count));
    if (shuffled)
        std::shuffle (events.events.begin(), events.events.end(), std::mt19937 (11));

    for (auto _ : state)
    {
        auto block = plugin->process (512, &events);
        benchmark::DoNotOptimize (block.result);
    }
    state.counters["per_event"] = benchmark::Counter ((double) count, benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_HostEventsInOneBlock)
    ->ArgsProduct ({ { 1000, 10000, 100000 }, { 0, 1 } })
    ->ArgNames ({ "events", "shuffled" })
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
