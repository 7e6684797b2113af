/*
 * Checks how raw control values become a voice's six 16-bit slots, how module routing hands those
 * records to a drum module, and how one voice's LFO or envelope moves one slot per chunk. The
 * layout tests call readVoiceParams and readVoiceAlgorithm directly on atomics the test owns. The
 * ModulationRig fixture wires a DrumModule, a ModuleRouting and a ModuleModulation to shared
 * atomics. It alternates chunk(), which runs the modulation step, with consume(), which renders
 * once so the module takes any pending record. The processor tests make the same checks through a
 * full processor's parameter tree.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "DiagnosticsLog.h"
#include "EngineSelection.h"
#include "DrumModuleTestAccess.h"
#include "voice/DrumModule.h"
#include "KorvaldaAudioProcessor.h"
#include "voice/ModSources.h"
#include "ModuleRouting.h"
#include "ParameterLayout.h"
#include "ScratchHome.h"
#include "VoiceMixStep.h"
#include "VoiceModulation.h"

// Which parameter fills which voice slot, which slot a modulator destination
// moves and by how much, and when a voice's modulated record is written or
// taken back.
namespace
{
constexpr int none = -1;

// Position of "m1_voice<V>_<word>" in module 1's voice ID table, found by
// name so the expectations below do not depend on the table's internals.
int voiceIdPosition (int voice, const std::string& word)
{
    // For example voice 0 and "tone" give "m1_voice1_tone"; voices are 0-based here and 1-based in
    // the ID.
    const auto wanted = "m1_voice" + std::to_string (voice + 1) + "_" + word;
    const auto ids = moduleVoiceIds (0);
    for (size_t i = 0; i < ids.size(); ++i)
        if (wanted == ids[i])
            return (int) i;
    // An unknown name fails the test but still returns an index in range, so the caller's array
    // access stays valid.
    ADD_FAILURE() << "no voice ID " << wanted;
    return 0;
}

// Expected slot for a raw value: scale by 65535 and drop the fraction, so 0.25 gives 16383.75 and
// then 16383. There is no clamping, so only pass values inside the unit range.
uint16_t truncated (float x)
{
    return (uint16_t) (int) (x * 65535.0f);
}

// Raw values the routing and the modulation read, owned by the test instead
// of a parameter tree.
struct RawVoiceValues
{
    // One atomic per module voice ID, at the same index the routing's raw pointer table uses.
    std::array<std::atomic<float>, moduleVoiceIdCount> value {};

    // Each routing pointer refers to this struct's atomics, so the struct must outlive the
    // VoiceParameterValues it is bound to.
    void bindTo (VoiceParameterValues& values)
    {
        for (size_t i = 0; i < value.size(); ++i)
            values.raw[i] = &value[i];
    }
};

// One drum module with its routing, its modulation slots and the three
// voices' modulators, driven chunk by chunk.
class ModulationRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module.prepare (48000.0, 64);
        routing.module = &module;
        voiceValues.bindTo (routing.values);
        for (size_t i = 0; i < modulationValue.size(); ++i)
            modulation.raw[i] = &modulationValue[i];
        for (auto& lfo : lfos)
            lfo.prepare (48000.0);
        for (auto& envelope : envelopes)
            envelope.prepare (48000.0);

        // The first 27 IDs hold nine per voice, and each gets a distinct value, 0.05 + 0.03 *
        // index, so a slot filled from the wrong control shows up as a wrong number.
        for (int v = 0; v < 3; ++v)
            for (int p = 0; p < 9; ++p)
                voiceValues.value[(size_t) (9 * v + p)] = 0.05f + 0.03f * (float) (9 * v + p);
        for (size_t p = 27; p < voiceValues.value.size(); ++p)
            voiceValues.value[p] = 0.07f + 0.04f * (float) (p - 27);
        for (int v = 0; v < 3; ++v)
        {
            // Index 6 of each voice's nine is its algorithm, and all three voices start on kind 5.
            setKind (v, 5);
            voiceValues.value[(size_t) (9 * v + 4)] = 1.0f; // volume
            voiceValues.value[(size_t) (9 * v + 5)] = 0.0f; // mute
        }
        // Applying and then consuming once leaves the fixture with no record pending, so each
        // test's first consume() reports only what its own chunks wrote.
        routing.applyVoiceParams();
        consume();
    }

    void setKind (int voice, int kind) { voiceValues.value[(size_t) (9 * voice + 6)] = (float) kind; }
    void setVoice (int voice, const std::string& word, float raw)
    {
        voiceValues.value[(size_t) voiceIdPosition (voice, word)] = raw;
    }
    // Each voice owns 13 consecutive modulation IDs, and slot is the offset inside that group.
    void setModulation (int voice, int slot, float raw) { modulationValue[(size_t) (13 * voice + slot)] = raw; }

    // An envelope that jumps to full level at its trigger and decays slowly:
    // the chunk after the trigger modulates with exactly the depth.
    void envelope (int voice, float depth, float destination)
    {
        namespace m = modulation_id_slot;
        // modType 1 selects the envelope and 0 the LFO; the cases below show the other mode's
        // modulator does not advance.
        setModulation (voice, m::modType, 1.0f);
        setModulation (voice, m::envAttack, 0.0f);
        setModulation (voice, m::envDecay, 5000.0f);
        setModulation (voice, m::envDepth, depth);
        setModulation (voice, m::envDestination, destination);
        // The trigger starts the envelope; an attack of 0 means the next chunk already sees it at
        // full level.
        envelopes[(size_t) voice].trigger();
    }

    // Shape 0 is the sine that starts at phase 0, and the tests use shape 4 for a square; sync 0
    // keeps the rate in Hz and ignores the 120 BPM tempo passed by chunk().
    void lfo (int voice, float depth, float destination, float rateHz = 1.0f, float shape = 0.0f)
    {
        namespace m = modulation_id_slot;
        setModulation (voice, m::modType, 0.0f);
        setModulation (voice, m::lfoEnable, 1.0f);
        setModulation (voice, m::lfoSync, 0.0f);
        setModulation (voice, m::lfoRate, rateHz);
        setModulation (voice, m::lfoDepth, depth);
        setModulation (voice, m::lfoShape, shape);
        setModulation (voice, m::lfoDestination, destination);
    }

    void chunk (int length = 64)
    {
        // active is passed in on every call and the tests read it back as the flag that some voice
        // of this module is still modulated.
        modulation.apply (routing, lfos.data(), envelopes.data(), 120.0, length, active);
    }

    // Lets the module take its pending records (as its next render does) and
    // reports which voices had one.
    std::array<bool, 3> consume()
    {
        // Pending flags are read before rendering because the render takes the records and clears
        // them.
        const std::array<bool, 3> pending { DrumModuleTestAccess::pending (module, 0), DrumModuleTestAccess::pending (module, 1), DrumModuleTestAccess::pending (module, 2) };
        module.beginBlock (64);
        // The rendered audio is only a by-product, so the buffer is cleared and never inspected.
        scratch.clear();
        module.render<voice_mix::EditionMix> (scratch, 0, 64);
        return pending;
    }

    // The record the voice last took from a pending write, modulated or not.
    const VoiceParams& stored (int voice) const { return DrumModuleTestAccess::voice (module, voice).storedParams; }
    VoiceParams unmodulated (int voice) const
    {
        // What the voice would hold with no modulation: recomputed from the current raw values and
        // the current algorithm, so it follows any change a test makes.
        return readVoiceParams (routing.values, voice, readVoiceAlgorithm (routing.values, voice));
    }

    RawVoiceValues voiceValues;
    std::array<std::atomic<float>, moduleModulationIdCount> modulationValue {};
    DrumModule module;
    ModuleRouting routing;
    ModuleModulation modulation;
    std::array<ModLfo, 3> lfos {};
    std::array<ModEnvelope, 3> envelopes {};
    bool active = false;
    juce::AudioBuffer<float> scratch { 2, 64 };
};

const std::array<bool, 3> nonePending { false, false, false };
const std::array<bool, 3> allPending { true, true, true };
} // namespace

// ---- slot layouts ------------------------------------------------------------------------

TEST (VoiceParamsLayout, EveryKindAndVoiceFillsItsSlotsFromTheNamedControls)
{
    using Row = std::array<const char*, 6>;
    // One Layout covers the kinds firstKind to lastKind. Entries a Row leaves out are nullptr and
    // mark a slot that no control fills.
    struct Layout
    {
        int firstKind, lastKind;
        Row voice[3];
    };
    // clang-format off
    const Layout layouts[] {
        { 0, 0, { Row { "tone", "decay" }, Row { "tone", "snappy" }, Row { "tone", "snappy" } } },
        { 1, 4, { Row { "frequency", "punch", "tone", "decay" },
                  Row { "frequency", "tone", "snappy", "decay" },
                  Row { "frequency", "tone", "snappy", "decay" } } },
        { 5, 5, { Row { "frequency", "punch", "analog_attack", "tone", "analog_drive", "decay" },
                  Row { "frequency", "analog_modes", "snappy", "tone", "analog_snap", "decay" },
                  Row { "frequency", "analog_spread", "snappy", "tone", "analog_drive", "decay" } } },
        { 6, 6, { Row { "frequency", "punch", "tone", "decay" },
                  Row { "frequency", "snappy", "tone", "decay" },
                  Row { "frequency", "snappy", "tone", "decay" } } },
        { 7, 7, { Row { "frequency", "punch", "tone", "decay", "digitalplus_click", "digitalplus_feedback" },
                  Row { "frequency", "snappy", "tone", "decay", "digitalplus_snap", "digitalplus_resonance" },
                  Row { "frequency", "snappy", "tone", "decay", "digitalplus_spread", "digitalplus_grit" } } },
        { 8, 15, { Row { "frequency", "punch", "tone", "decay", "analog_drive", "digitalplus_feedback" },
                   Row { "frequency", "snappy", "tone", "decay", "analog_snap", "digitalplus_resonance" },
                   Row { "frequency", "snappy", "tone", "decay", "analog_drive", "digitalplus_grit" } } },
    };
    // clang-format on

    // Every control of the module gets a value of its own.
    RawVoiceValues raw;
    VoiceParameterValues values;
    raw.bindTo (values);
    // Every ID gets its own value, so a slot read from the wrong control cannot match by chance.
    for (size_t p = 0; p < raw.value.size(); ++p)
        raw.value[p] = 0.011f + 0.029f * (float) p;

    for (const auto& layout : layouts)
        for (int kind = layout.firstKind; kind <= layout.lastKind; ++kind)
            for (int voice = 0; voice < 3; ++voice)
            {
                SCOPED_TRACE ("kind " + std::to_string (kind) + " voice " + std::to_string (voice + 1));
                const auto params = readVoiceParams (values, voice, kind);
                // Only kinds 0 and 2 are simple.
                EXPECT_EQ (params.simple, kind == 0 || kind == 2);
                for (size_t s = 0; s < 6; ++s)
                {
                    const char* word = layout.voice[voice][s];
                    // An unfilled slot reads 32768, one above the 32767 that a missing control
                    // reads as, so the two cases stay apart.
                    const uint16_t expected = word == nullptr
                                                  ? uint16_t { 32768 }
                                                  : truncated (raw.value[(size_t) voiceIdPosition (voice, word)].load());
                    EXPECT_EQ (params.slot[s], expected) << "slot " << s << " " << (word ? word : "-");
                }
            }
}

TEST (VoiceParamsLayout, RawValuesTruncateIntoSixteenBitsAndClampOutsideTheUnitRange)
{
    struct Case
    {
        float raw;
        uint16_t slot;
    };
    // Truncation, not rounding: 0.5 gives 32767.5 and then 32767, and 0.99999 gives 65534. Values
    // below 0 or above 1 clamp to the ends, and NaN gives 0.
    const Case cases[] {
        { 0.5f, 32767 },
        { 1.0f, 65535 },
        { 0.0f, 0 },
        { 0.25f, 16383 },
        { 0.99999f, 65534 },
        { -0.25f, 0 },
        { 1.5f, 65535 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
    {
        std::atomic<float> value { c.raw };
        EXPECT_EQ (readParameterAsUint16 (&value), c.slot) << c.raw;
        EXPECT_EQ (toUint16 (c.raw), c.slot) << c.raw;
    }
    // A missing control pointer reads as the half value 32767.
    EXPECT_EQ (readParameterAsUint16 (nullptr), 32767);
}

TEST (VoiceParamsLayout, MissingControlsReadAsHalfAndAMissingAlgorithmAsClassicExpert)
{
    const VoiceParameterValues nothing; // no ID bound
    // With no algorithm bound, every voice reads as kind 1.
    EXPECT_EQ (readVoiceAlgorithm (nothing, 0), 1);
    EXPECT_EQ (readVoiceAlgorithm (nothing, 2), 1);

    const auto classicExpert = readVoiceParams (nothing, 1, readVoiceAlgorithm (nothing, 1));
    // Kind 1 fills four slots from the missing controls (32767 each) and leaves the last two
    // unfilled (32768).
    EXPECT_EQ (classicExpert.slot, (std::array<uint16_t, 6> { 32767, 32767, 32767, 32767, 32768, 32768 }));
    EXPECT_FALSE (classicExpert.simple);

    const auto classic808 = readVoiceParams (nothing, 0, 0);
    EXPECT_EQ (classic808.slot, (std::array<uint16_t, 6> { 32767, 32767, 32768, 32768, 32768, 32768 }));
    EXPECT_TRUE (classic808.simple);

    // The mix reads a missing algorithm as 0, unlike readVoiceAlgorithm's 1. A missing volume
    // reads as 0 and a missing mute as not muted.
    const auto mix = readModuleMix (nothing);
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_EQ (mix.volume[(size_t) v], 0.0f);
        EXPECT_FALSE (mix.mute[(size_t) v]);
        EXPECT_EQ (mix.algorithm[(size_t) v], 0);
    }
}

TEST (VoiceParamsLayout, AlgorithmIndicesOutsideTheListCountAsClassic808)
{
    RawVoiceValues raw;
    VoiceParameterValues values;
    raw.bindTo (values);
    // Fractions truncate, so 5.9 gives 5. Anything outside 0 to 15, including 16, -1 and -0.5,
    // gives kind 0.
    const struct
    {
        float raw;
        int kind;
    } cases[] {
        { 0.0f, 0 },
        { 1.0f, 1 },
        { 5.9f, 5 },
        { 15.0f, 15 },
        { 16.0f, 0 },
        { -1.0f, 0 },
        { -0.5f, 0 },
    };
    for (const auto& c : cases)
    {
        // Index 6 is voice 1's algorithm.
        raw.value[6] = c.raw;
        EXPECT_EQ (readVoiceAlgorithm (values, 0), c.kind) << c.raw;
    }
}

TEST (ModuleRoutingTest, AMissingAlgorithmGivesTheClassicEnginesAndTheClassicExpertRow)
{
    DrumModule module;
    module.prepare (48000.0, 64);
    ModuleRouting routing;
    RawVoiceValues raw;
    raw.bindTo (routing.values);
    for (auto& v : raw.value)
        v = 0.25f;
    // Every voice is set to kind 13, and then voices 1 and 3 lose their algorithm pointer, so only
    // voice 2 keeps kind 13.
    for (int v = 0; v < 3; ++v)
        raw.value[(size_t) (9 * v + 6)] = 13.0f; // Ride
    routing.values.raw[9 * 0 + 6] = nullptr;
    routing.values.raw[9 * 2 + 6] = nullptr;

    // With no module set, the call does nothing, so voice 2 still has the engine it was prepared
    // with.
    routing.applyVoiceParams(); // no module yet: nothing happens
    EXPECT_EQ (edition::engineIdOf (DrumModuleTestAccess::voiceEngine (module, 1)), 1);

    routing.module = &module;
    routing.applyVoiceParams();
    // The voices without a pointer fall back to kind 1 and get that engine, while voice 2 gets
    // kind 13's engine.
    EXPECT_EQ (edition::engineIdOf (DrumModuleTestAccess::voiceEngine (module, 0)), 0);
    EXPECT_EQ (edition::engineIdOf (DrumModuleTestAccess::voiceEngine (module, 1)), 25);
    EXPECT_EQ (edition::engineIdOf (DrumModuleTestAccess::voiceEngine (module, 2)), 1);

    juce::AudioBuffer<float> scratch (2, 64);
    module.beginBlock (64);
    module.render<voice_mix::EditionMix> (scratch, 0, 64);
    // 0.25 truncates to 16383. The fallback voices fill only the four Classic Expert slots, while
    // kind 13 fills all six.
    EXPECT_EQ (DrumModuleTestAccess::voice (module, 0).storedParams.slot, (std::array<uint16_t, 6> { 16383, 16383, 16383, 16383, 32768, 32768 }));
    EXPECT_EQ (DrumModuleTestAccess::voice (module, 1).storedParams.slot, (std::array<uint16_t, 6> { 16383, 16383, 16383, 16383, 16383, 16383 }));
    EXPECT_EQ (DrumModuleTestAccess::voice (module, 2).storedParams.slot, (std::array<uint16_t, 6> { 16383, 16383, 16383, 16383, 32768, 32768 }));
}

TEST (ModuleRoutingTest, BindsTheTreesRawValuesByName)
{
    ScratchHome home;
    DiagnosticsLog::resetOnceFlagsForTesting();
    auto processor = std::make_unique<KorvaldaAudioProcessor>();
    auto& tree = processor->getParameterTree();
    auto set = [&] (const char* id, float raw) {
        auto* p = tree.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        // convertTo0to1 maps the raw value into the parameter's normalised range before the host
        // is notified.
        p->setValueNotifyingHost (p->convertTo0to1 (raw));
    };

    set ("m2_voice3_analog_spread", 0.5f);
    set ("m2_voice3_analog_drive", 1.0f);
    set ("m2_voice3_frequency", 0.25f);
    set ("m1_voice3_analog_spread", 0.0f); // module 1's control must not leak into module 2
    EXPECT_EQ (readParameterAsUint16 (tree, "m2_voice3_analog_spread"), 32767);
    // An unknown ID reads as 32767, like a missing pointer.
    EXPECT_EQ (readParameterAsUint16 (tree, "no_such_parameter"), 32767);

    // routings[1] is module 2 and voice index 2 is its voice 3. On kind 5 that voice's slots are
    // frequency, analog_spread, snappy, tone, analog_drive and decay, so 0.25, 0.5 and 1.0 land in
    // slots 0, 1 and 4.
    const auto params = readVoiceParams (processor->routings[1].values, 2, 5);
    EXPECT_EQ (params.slot[0], 16383);
    EXPECT_EQ (params.slot[1], 32767);
    EXPECT_EQ (params.slot[4], 65535);
}

// ---- the modulation step -------------------------------------------------------------------

TEST_F (ModulationRig, LeavesAVoiceAloneWhenItsModulatorGivesNothingUsable)
{
    namespace m = modulation_id_slot;
    // Destinations 1 to 5 are valid, 0 is Off, and 6 and -1 are rejected. A depth of magnitude
    // 1e-6 or less counts as nothing, while 2e-6 is written. Destination 5 only reaches a voice
    // whose kind has a slot for it.
    struct Case
    {
        const char* what;
        int kind;
        bool useEnvelope;
        float depth, destination;
        float attackMsOrShape; // envelope attack, or LFO shape
        bool written;
    };
    const Case cases[] {
        { "envelope, usable", 5, true, 0.5f, 2.0f, 0.0f, true },
        { "envelope depth 0", 5, true, 0.0f, 2.0f, 0.0f, false },
        { "envelope depth 1e-6", 5, true, 1.0e-6f, 2.0f, 0.0f, false },
        { "envelope depth -1e-6", 5, true, -1.0e-6f, 2.0f, 0.0f, false },
        { "envelope depth 2e-6", 5, true, 2.0e-6f, 2.0f, 0.0f, true },
        { "envelope destination Off", 5, true, 0.5f, 0.0f, 0.0f, false },
        { "envelope destination 6", 5, true, 0.5f, 6.0f, 0.0f, false },
        { "envelope destination -1", 5, true, 0.5f, -1.0f, 0.0f, false },
        { "envelope still at level 0", 5, true, 0.5f, 2.0f, 10.0f, false },
        { "texture on Classic Expert", 1, true, 0.5f, 5.0f, 0.0f, false },
        { "texture on Toms", 8, true, 0.5f, 5.0f, 0.0f, false },
        { "texture on Wood Clave", 11, true, 0.5f, 5.0f, 0.0f, true },
        { "square LFO, usable", 5, false, 1.0f, 1.0f, 4.0f, true },
        { "sine LFO at phase 0", 5, false, 1.0f, 1.0f, 0.0f, false },
        { "square LFO depth 1e-6", 5, false, 1.0e-6f, 1.0f, 4.0f, false },
        { "square LFO destination 6", 5, false, 1.0f, 6.0f, 4.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from rest: the new kind is applied and consumed, both modulators are
        // prepared afresh, and the modulation state and active flag are reset.
        setKind (0, c.kind);
        routing.applyVoiceParams();
        consume();
        envelopes[0].prepare (48000.0);
        lfos[0].prepare (48000.0);
        active = false;
        modulation.reset();

        if (c.useEnvelope)
        {
            envelope (0, c.depth, c.destination);
            // A 10 ms attack keeps the envelope at level 0 through the first 64-sample chunk, so
            // nothing is written.
            setModulation (0, m::envAttack, c.attackMsOrShape);
        }
        else
        {
            lfo (0, c.depth, c.destination, 1.0f, c.attackMsOrShape);
        }
        chunk();
        // Only voice 0 is ever set up, so voices 2 and 3 must never be pending.
        EXPECT_EQ (consume(), (std::array<bool, 3> { c.written, false, false }));
        EXPECT_EQ (active, c.written);
    }
}

TEST_F (ModulationRig, ASineLfoModulatesOnceItHasLeftPhaseZero)
{
    // At 40 Hz a 64-sample chunk moves the phase by 40 * 64 / 48000, about 0.053 cycles. The first
    // chunk is evaluated at phase 0 and gives 0, and the second is already off zero.
    lfo (0, 1.0f, 2.0f, 40.0f);
    chunk();
    EXPECT_EQ (consume(), nonePending);
    chunk();
    EXPECT_EQ (consume(), (std::array<bool, 3> { true, false, false }));
    // On kind 5, destination 2 moves slot 5.
    EXPECT_NE (stored (0).slot[5], unmodulated (0).slot[5]);
}

// The new slot is round(65535 * (slot / 65535 + scale * depth)), clamped to 0 to 65535, where the
// scale depends on the destination and the voice's kind.
TEST_F (ModulationRig, MovesOneSlotByScaleTimesValueAndRoundsToNearest)
{
    struct Case
    {
        int kind, voice, destination;
        const char* control;
        float raw, depth;
        int slot;
        uint16_t expected;
    };
    const Case cases[] {
        // 16383 / 65535 + 0.85 * 0.5 -> 44235.375
        { 5, 1, 2, "decay", 0.25f, 0.5f, 5, 44235 },
        // 39321 / 65535 + 0.92 * 0.3 -> 57408.66, rounded up
        { 13, 0, 5, "analog_drive", 0.6f, 0.3f, 4, 57409 },
        // 45874 / 65535 - 0.88 * 0.4 -> 22805.68, rounded up
        { 7, 2, 5, "digitalplus_grit", 0.7f, -0.4f, 5, 22806 },
        // Clamped at the top and the bottom of the range.
        { 0, 0, 2, "decay", 0.9f, 1.0f, 1, 65535 },
        { 1, 1, 3, "tone", 0.1f, -1.0f, 1, 0 },
        // A depth beyond +-1 acts as +-1: 19660 / 65535 + 0.82 > 1.
        { 8, 2, 3, "tone", 0.3f, 3.0f, 2, 65535 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("kind ") + std::to_string (c.kind) + " voice " + std::to_string (c.voice + 1));
        for (int v = 0; v < 3; ++v)
            setKind (v, c.kind);
        // setVoice runs before applyVoiceParams, so the unmodulated slot is the truncated control
        // value the case comments start from.
        setVoice (c.voice, c.control, c.raw);
        routing.applyVoiceParams();
        consume();
        // Re-preparing the envelope returns it to idle, so each case's trigger starts again from
        // level 0.
        envelopes[(size_t) c.voice].prepare (48000.0);

        envelope (c.voice, c.depth, (float) c.destination);
        chunk();
        std::array<bool, 3> expectedPending {};
        expectedPending[(size_t) c.voice] = true;
        EXPECT_EQ (consume(), expectedPending);

        auto expected = unmodulated (c.voice);
        expected.slot[(size_t) c.slot] = c.expected;
        EXPECT_EQ (stored (c.voice), expected) << "only the destination's slot moves";

        // Back to rest for the next case.
        setModulation (c.voice, modulation_id_slot::envDepth, 0.0f);
        chunk();
        consume();
        EXPECT_FALSE (active);
    }
}

TEST_F (ModulationRig, AModulatedVoicePicksUpParameterChangesAtTheNextChunk)
{
    // With attack 0 and a slow decay, the level right after each trigger is the same, so the
    // modulated decay slot must come out identical.
    envelope (1, 0.25f, 2.0f); // Analog Expert decay: slot 5
    chunk();
    consume();
    const auto first = stored (1);

    setVoice (1, "frequency", 0.8f);
    envelopes[1].trigger();
    chunk();
    EXPECT_EQ (consume(), (std::array<bool, 3> { false, true, false }));
    // The frequency change shows up in the modulated record at the next chunk, unmodulated in its
    // own slot.
    EXPECT_EQ (stored (1).slot[0], truncated (0.8f));
    EXPECT_EQ (stored (1).slot[5], first.slot[5]);
}

TEST_F (ModulationRig, RestoresTheModuleOnceWhenItsLastModulatedVoiceStops)
{
    // A module that is never modulated is never re-applied.
    for (int i = 0; i < 3; ++i)
    {
        chunk();
        EXPECT_EQ (consume(), nonePending);
        EXPECT_FALSE (active);
    }

    // Destination 1 on voice 3.
    envelope (2, 0.5f, 1.0f);
    chunk();
    EXPECT_EQ (consume(), (std::array<bool, 3> { false, false, true }));
    EXPECT_TRUE (active);
    EXPECT_NE (stored (2), unmodulated (2));

    // Each chunk in which a voice stays modulated writes a fresh pending record for it.
    chunk(); // the envelope keeps modulating while it decays
    EXPECT_EQ (consume(), (std::array<bool, 3> { false, false, true }));

    setModulation (2, modulation_id_slot::envDestination, 0.0f);
    chunk();
    // When the module's last modulated voice stops, all three voices get their unmodulated records
    // again, not only the one that stopped.
    EXPECT_EQ (consume(), allPending) << "every voice of the module is re-applied";
    EXPECT_FALSE (active);
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ (stored (v), unmodulated (v));

    chunk();
    EXPECT_EQ (consume(), nonePending) << "once only";
}

TEST_F (ModulationRig, AVoiceThatStopsWhileAnotherIsStillModulatedGetsItsOwnParametersBack)
{
    envelope (0, 0.5f, 3.0f);
    // A square LFO is never 0, so voice 2 stays modulated every chunk; at 2 Hz it holds the same
    // value across these chunks, which is why its record below matches.
    lfo (1, -1.0f, 4.0f, 2.0f, 4.0f); // square: never 0
    chunk();
    EXPECT_EQ (consume(), (std::array<bool, 3> { true, true, false }));
    const auto voice2Modulated = stored (1);

    setModulation (0, modulation_id_slot::envDepth, 0.0f);
    chunk();
    // Voice 1 stops in this chunk and is re-applied with its own record, while voice 2 is written
    // again because it is still modulated.
    EXPECT_EQ (consume(), (std::array<bool, 3> { true, true, false }));
    EXPECT_TRUE (active);
    EXPECT_EQ (stored (0), unmodulated (0)) << "voice 1 is back at its own parameters";
    EXPECT_NE (stored (1), unmodulated (1)) << "voice 2 is still modulated";
    EXPECT_EQ (stored (1), voice2Modulated);

    chunk();
    EXPECT_EQ (consume(), (std::array<bool, 3> { false, true, false })) << "voice 1 is re-applied once only";

    // Disabling the last running modulator restores the whole module once, as in the previous
    // test.
    setModulation (1, modulation_id_slot::lfoEnable, 0.0f);
    chunk();
    EXPECT_EQ (consume(), allPending);
    EXPECT_FALSE (active);
}

TEST_F (ModulationRig, MissingModulationIdsModulateNothing)
{
    envelope (0, 0.5f, 1.0f);
    lfo (1, 1.0f, 1.0f, 2.0f, 4.0f);
    // With every modulation pointer cleared, no setting can be read, so neither modulator moves a
    // voice.
    modulation.raw = {};
    for (int i = 0; i < 3; ++i)
    {
        chunk();
        EXPECT_EQ (consume(), nonePending);
    }
    EXPECT_FALSE (active);
}

TEST_F (ModulationRig, AVoiceWithoutAnAlgorithmIsModulatedAsClassicExpert)
{
    setKind (1, 13); // would be Ride
    // Without an algorithm pointer, voice 2 reads as kind 1 even though its raw value says 13.
    routing.values.raw[9 * 1 + 6] = nullptr;
    // 0.5 truncates to 32767, the start value in the sum below.
    setVoice (1, "tone", 0.5f);
    envelope (1, 0.5f, 3.0f); // Tone/Color: slot 1 of a Classic Expert voice 2, scale 0.74
    chunk();
    EXPECT_EQ (consume(), (std::array<bool, 3> { false, true, false }));
    // 32767 / 65535 + 0.74 * 0.5 -> 57014.95
    EXPECT_EQ (stored (1).slot[1], 57015);
    // The neighbouring snappy slot keeps its plain truncated value.
    EXPECT_EQ (stored (1).slot[2], truncated (voiceValues.value[(size_t) voiceIdPosition (1, "snappy")].load()));
}

TEST_F (ModulationRig, OnlyTheChosenModulatorAdvances)
{
    // Envelope mode leaves the LFO as it stood.
    lfo (0, 1.0f, 1.0f, 10.0f, 2.0f);
    chunk();
    // Shape 2 at 10 Hz has left phase 0 after one chunk; this phase is the reference for the
    // envelope chunks.
    const double lfoPhase = lfos[0].phase;
    EXPECT_GT (lfoPhase, 0.0);
    envelope (0, 0.5f, 1.0f);
    chunk();
    chunk();
    EXPECT_EQ (lfos[0].phase, lfoPhase);
    // The LFO keeps its primed state while another mode runs, so it resumes rather than
    // restarting.
    EXPECT_TRUE (lfos[0].primed);

    // LFO mode leaves the envelope's level and stage alone.
    const float level = envelopes[0].level;
    const int32_t stage = envelopes[0].stage;
    // Switching back to the LFO advances its phase again while the envelope's level and stage stay
    // frozen.
    setModulation (0, modulation_id_slot::modType, 0.0f);
    chunk();
    EXPECT_EQ (envelopes[0].level, level);
    EXPECT_EQ (envelopes[0].stage, stage);
    EXPECT_GT (lfos[0].phase, lfoPhase);
}

// ---- through the processor -------------------------------------------------------------------

TEST (ProcessorModulation, Module2sEnvelopeReachesItsOwnVoiceThroughTheTree)
{
    ScratchHome home;
    DiagnosticsLog::resetOnceFlagsForTesting();
    auto processor = std::make_unique<KorvaldaAudioProcessor>();
    auto set = [&] (const char* id, float raw) {
        auto* p = processor->getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (raw));
    };
    // The test pairs module 2's voice 2 with the voice5_ modulation IDs.
    set ("m2_voice2_algorithm", 5.0f); // Analog Expert
    set ("m2_voice2_decay", 0.25f);
    set ("voice5_mod_type", 1.0f); // Envelope
    set ("voice5_env_attack", 0.0f);
    set ("voice5_env_decay", 2000.0f);
    set ("voice5_env_depth", 0.5f);
    set ("voice5_env_destination", 2.0f); // Decay
    // The values are set before prepareToPlay, and one processBlock must carry them through
    // routing and modulation into module 2.
    processor->prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 39, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);

    // 16383 / 65535 + 0.85 * 0.5 -> 44235.375
    EXPECT_EQ (DrumModuleTestAccess::voice (processor->modules[1], 1).storedParams.slot[5], 44235);
    // Only module 2 reports active modulation, and module 1's voice 2 holds exactly its
    // unmodulated record.
    EXPECT_TRUE (processor->modulationActive[1]);
    EXPECT_FALSE (processor->modulationActive[0]);
    EXPECT_EQ (DrumModuleTestAccess::voice (processor->modules[0], 1).storedParams,
               readVoiceParams (processor->routings[0].values, 1, readVoiceAlgorithm (processor->routings[0].values, 1)));
}
