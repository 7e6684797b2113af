/*
 * Checks that KorvaldaAudioProcessor::processBlock makes no global allocations once its first
 * block has run, at three sample rates. It does this by replacing the global operator new and
 * delete forms. New goes through allocate or allocateAligned, which bump a shared counter only
 * while an AllocationScope is open on the calling thread. Delete passes plain blocks to free and
 * aligned blocks to freeAligned. The test sets up the processor, runs one uncounted block, then
 * counts forty blocks with parameter writes and a voice reset mixed in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "DiagnosticsLog.h"
#include "KorvaldaAudioProcessor.h"
#include "ScratchHome.h"
#include "ProcessorParameters.h"

// Counts the global allocations made on one thread while a scope is open.
// The replaced operators forward to malloc/free and count nothing outside a
// scope, so the rest of the test program is unaffected.
namespace
{
using test_parameters::setRaw;
std::atomic<long> allocationCount { 0 };
// Because this flag is thread_local, allocations made by other threads are never counted, even
// while this thread has a scope open.
thread_local bool countingAllocations = false;

void* allocate (std::size_t size)
{
    if (countingAllocations)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    // malloc(0) may return null, so at least one byte is asked for; a null result then always
    // means failure, which is thrown as operator new requires.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Aligned blocks come from malloc too (not every C library has
// aligned_alloc): the block is over-allocated, and the pointer malloc gave
// is kept just below the aligned one for freeAligned.
void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    // Taking at least pointer size keeps the hidden slot below the returned pointer inside the
    // block and pointer-aligned.
    const auto a = std::max ((std::size_t) alignment, sizeof (void*));
    if (void* raw = std::malloc (size + a + sizeof (void*)))
    {
        const auto start = reinterpret_cast<std::uintptr_t> (raw) + sizeof (void*);
        // Rounds up to a multiple of a. For example, with raw at 0x1008 and a of 32, start is
        // 0x1010, aligned is 0x1020, and raw is stored at 0x1018.
        auto* aligned = reinterpret_cast<void**> ((start + a - 1) / a * a);
        aligned[-1] = raw;
        return aligned;
    }
    throw std::bad_alloc();
}

// Takes only pointers from allocateAligned, since it reads the malloc pointer kept in the slot
// just below.
void freeAligned (void* p) noexcept
{
    if (p != nullptr)
        std::free (static_cast<void**> (p)[-1]);
}

struct AllocationScope
{
    // Resets the shared count, so each scope counts from zero.
    AllocationScope() { allocationCount = 0; countingAllocations = true; }
    ~AllocationScope() { countingAllocations = false; }
    long count() const { return allocationCount.load(); }
};
} // namespace

// Every unaligned form ends in allocate, which returns malloc's own pointer, so the matching
// deletes can hand it straight to free.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
// Aligned blocks do not start where malloc's did, so they must be freed through the stored
// pointer.
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }

namespace
{
} // namespace

TEST (AudioThreadAllocations, ProcessBlockAllocatesNothingAfterTheFirstBlock)
{
    const ScratchHome home;
    DiagnosticsLog::resetOnceFlagsForTesting();

    for (const double rate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        auto processor = std::make_unique<KorvaldaAudioProcessor>();

        juce::AudioProcessor::BusesLayout layout;
        // Seven stereo buses; if the layout is accepted, the buffer below gets 14 channels.
        for (int i = 0; i < 7; ++i)
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor->setBusesLayout (layout));

        // Every voice modulated: LFOs of all shapes (one tempo-synced), and two
        // voices on envelopes.
        for (int m = 1; m <= 2; ++m)
            for (int v = 1; v <= 3; ++v)
            {
                const auto prefix = "m" + juce::String (m) + "_voice" + juce::String (v) + "_lfo_";
                setRaw (*processor, prefix + "enable", 1.0f);
                setRaw (*processor, prefix + "depth", 0.8f);
                setRaw (*processor, prefix + "rate", 7.0f);
                // Gives each of the six voices a different shape, 0 to 5: m1 voice1 is 0, m2
                // voice3 is 5.
                setRaw (*processor, prefix + "shape", (float) (3 * (m - 1) + v - 1));
                setRaw (*processor, prefix + "destination", (float) v);
                setRaw (*processor, prefix + "reset", 1.0f);
            }
        setRaw (*processor, "m1_voice3_lfo_sync", 1.0f);
        for (const char* voice : { "voice2", "voice6" })
        {
            const juce::String p (voice);
            setRaw (*processor, p + "_mod_type", 1.0f);
            setRaw (*processor, p + "_env_depth", -0.7f);
            setRaw (*processor, p + "_env_decay", 30.0f);
            setRaw (*processor, p + "_env_destination", 3.0f);
        }

        constexpr int blockSize = 256;
        processor->prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer notes, empty;
        int position = 0;
        for (int note : { 36, 38, 42, 35, 39, 46 })
            notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position += 31);
        notes.addEvent (juce::MidiMessage::noteOff (1, 36), 250);
        notes.addEvent (juce::MidiMessage::controllerEvent (1, 7, 20), 251);

        // The first block is left uncounted, so one-time allocations there are allowed.
        processor->processBlock (buffer, notes);

        long allocations = 0;
        for (int b = 0; b < 40; ++b)
        {
            // Parameter writes happen on the host's side; the audio thread then
            // re-applies the voices and cross-fades them.
            if (b == 10)
                setRaw (*processor, "m1_voice2_algorithm", 12.0f);
            if (b == 20)
                processor->requestVoiceReset();
            if (b == 30)
                setRaw (*processor, "m2_voice1_mute", 1.0f);

            // Opened after the parameter writes, so the String building in setRaw is not counted,
            // only processBlock.
            AllocationScope scope;
            // Notes go in at b = 0, 8, 16, 24 and 32; with the first block, six blocks receive
            // notes.
            processor->processBlock (buffer, b % 8 == 0 ? notes : empty);
            allocations += scope.count();
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (processor->getVoiceTriggerCount (5), 6) << "the counted blocks played notes";
        EXPECT_GT (processor->getVoicePeakLevel (5), 0.0f);

        // The count is real: an allocation inside a scope is seen.
        AllocationScope scope;
        // make_unique<int> calls the replaced operator new exactly once.
        auto probe = std::make_unique<int> (1);
        EXPECT_EQ (scope.count(), 1);
    }
}
