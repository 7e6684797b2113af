#pragma once

#include <type_traits>

// The tests' way into an engine's private state: every engine with a state
// record (its State, a private base) names this struct its friend. Tests read
// and, to plant faults, write the record through engineState (engine);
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
