#pragma once

#include <cstdint>
#include <type_traits>

// The tests' way into an engine's private state: every engine names this
// struct its friend. Tests read and, to plant faults, write the state record
// of an engine that has one (its State, a private base) through
// engineState (engine), and read the fields of the others one by one;
// production code has no such access.
struct EngineTestAccess
{
    template <typename Engine>
    static typename Engine::State& state (Engine& engine) noexcept
    {
        return engine;
    }

    template <typename Engine>
    static const typename Engine::State& state (const Engine& engine) noexcept
    {
        return engine;
    }

    template <typename Engine>
    static typename Engine::State copy (const Engine& engine) noexcept
    {
        return engine;
    }

    // Engines that keep their running state as members of their own (the
    // clap, the wood blocks, the metal engines), one field at a time.
    template <typename Engine>
    static std::uint32_t noiseState (const Engine& engine) noexcept
    {
        return engine.noise.state;
    }

    // The clap's burst plan, counters and tail.
    template <typename Clap>
    static int burstCount (const Clap& clap) noexcept
    {
        return clap.burstCount;
    }
    template <typename Clap>
    static int burstTime (const Clap& clap, int burst) noexcept
    {
        return clap.burstTime[burst];
    }
    template <typename Clap>
    static float burstGain (const Clap& clap, int burst) noexcept
    {
        return clap.burstGain[burst];
    }
    template <typename Clap>
    static int nextBurst (const Clap& clap) noexcept
    {
        return clap.nextBurst;
    }
    template <typename Clap>
    static int sampleCount (const Clap& clap) noexcept
    {
        return clap.sampleCount;
    }
    template <typename Clap>
    static int writePosition (const Clap& clap) noexcept
    {
        return clap.writePos;
    }
    template <typename Clap>
    static float tailEnvelope (const Clap& clap) noexcept
    {
        return clap.tailEnv;
    }

    // The wood blocks' variant, accent, base frequencies (0 body, 1 overtone,
    // 2 second body, 3 click) and the stroke's random offsets in the order
    // they are drawn (0 body, 1 second body, 2 click, 3 overtone).
    template <typename Wood>
    static int variant (const Wood& wood) noexcept
    {
        return wood.variant;
    }
    template <typename Wood>
    static float accent (const Wood& wood) noexcept
    {
        return wood.accent;
    }
    template <typename Wood>
    static float baseFrequency (const Wood& wood, int resonator) noexcept
    {
        const float frequency[] { wood.bodyFrequency, wood.overtoneFrequency, wood.secondBodyFrequency, wood.clickFrequency };
        return frequency[resonator];
    }
    template <typename Wood>
    static float randomOffset (const Wood& wood, int index) noexcept
    {
        const float offset[] { wood.bodyDrift, wood.secondBodyDrift, wood.clickDrift, wood.overtoneDrift };
        return offset[index];
    }

    // The metal engines' envelopes, oscillator increments and tuned modes,
    // the cymbal voicing, and what the cowbell and the ride alone tune.
    template <typename Metal>
    static float envelopeLevel (const Metal& metal, int i) noexcept
    {
        return metal.envelope[i];
    }
    template <typename Metal>
    static float oscillatorIncrement (const Metal& metal, int k) noexcept
    {
        return metal.oscIncrement[k];
    }
    template <typename Metal>
    static float modeFrequency (const Metal& metal, int i) noexcept
    {
        return metal.modes.frequency[i];
    }
    template <typename Metal>
    static float bodyFrequency (const Metal& metal) noexcept
    {
        return metal.bodyBaseFrequency;
    }
    template <typename Metal>
    static const auto& voicing (const Metal& metal) noexcept
    {
        return metal.macro;
    }
    template <typename Cowbell>
    static float baseFrequencyHz (const Cowbell& cowbell) noexcept
    {
        return cowbell.baseFrequency;
    }
    template <typename Cowbell>
    static float secondPartialRatio (const Cowbell& cowbell) noexcept
    {
        return cowbell.secondPartialRatio;
    }
    template <typename Ride>
    static float coupling (const Ride& ride) noexcept
    {
        return ride.coupling;
    }
    template <typename Ride>
    static float pulseCentre (const Ride& ride) noexcept
    {
        return ride.pulseCentre;
    }
};

template <typename Engine>
auto& engineState (Engine& engine) noexcept
{
    return EngineTestAccess::state (engine);
}

// A temporary engine's state, copied.
template <typename Engine>
requires (! std::is_lvalue_reference_v<Engine>) auto engineState (Engine&& engine) noexcept
{
    return EngineTestAccess::copy (engine);
}
