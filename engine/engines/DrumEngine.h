#pragma once

#include <concepts>
#include <cstdint>

// The level below which a float engine's sound has died away: an engine whose
// envelopes (and resonators' energy) fall under it stops.
inline constexpr float engineStopLevel = 1.0e-7f;

// The one interface of the sound engines, through which the voice drives them
// all (DrumVoice.cpp, the family table).
//
// - Sample: what one render gives: a float, or for the 16-bit engines a
//   signed 16-bit value, which the voice scales and blocks itself.
// - isActive(): the engine still renders a sound of its own; a float engine
//   that is not active renders 0.
// - restsAt (sample): true when the engine renders `sample` every sample from
//   now until something from outside changes it (a trigger, new parameters, a
//   reset), and nothing moves in it but what sleep() advances. The voice then
//   rests: it stops rendering the engine and sleeps it instead.
// - sleep (count): count samples at rest, exactly as rendering them would
//   leave the engine (free-running oscillators and noise move on; an engine
//   at rest that has nothing running does nothing).
// - render(): one sample. The 16-bit engines take an optional phase byte:
//   bit value 2 starts a hit (the voice runs the byte through 3, 4, 0 after a
//   trigger).
// - renderBlock (out, count): count samples, each exactly as render() would
//   give it.
// - reset(): silence until the next trigger.
template <typename Engine>
concept DrumEngine = requires (Engine& engine, const Engine& constEngine, typename Engine::Sample& sample,
                               typename Engine::Sample* out, int count)
{
    {
        constEngine.isActive()
        } -> std::same_as<bool>;
    {
        constEngine.restsAt (sample)
        } -> std::same_as<bool>;
    engine.sleep (count);
    {
        engine.render()
        } -> std::same_as<typename Engine::Sample>;
    engine.renderBlock (out, count);
    engine.reset();
};

// The rest of a float engine whose sound stops by itself and that then has
// nothing running: it rests at 0 once stopped, and sleeping leaves it as it
// is. An engine takes these members from here (Engine::isActive() decides).
template <typename Engine>
struct RestsSilentWhenStopped
{
    using Sample = float;

    bool restsAt (float& sample) const noexcept
    {
        sample = 0.0f;
        return ! static_cast<const Engine&> (*this).isActive();
    }

    void sleep (int) noexcept {}
    static constexpr bool frozenAtRest = true;
};

// Whether an engine's sleep() does nothing (it says so with a constant
// frozenAtRest): the voice then does not call it.
template <typename Engine>
inline constexpr bool isFrozenAtRest = requires
{
    requires Engine::frozenAtRest;
};

// What the 16-bit engines share beyond their own render(), restsAt() and
// sleep(): their sample type, their activity (anything but rest) and their
// block render (render() without a phase byte, sample by sample; the voice
// renders them one sample at a time as it scales and blocks each).
template <typename Engine>
struct SixteenBitEngine
{
    using Sample = int16_t;

    bool isActive() const noexcept
    {
        Sample sample;
        return ! static_cast<const Engine&> (*this).restsAt (sample);
    }

    void renderBlock (Sample* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<Engine&> (*this).render();
    }
};
