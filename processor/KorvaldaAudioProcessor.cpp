/*
 * Sets up and tears down the processor outside the audio block and answers the host's questions
 * about it. The constructor binds each module's routing and modulation to the parameter tree, then
 * registers listeners whose only effect is to set settingsDirty. prepareToPlay readies the
 * modules, modulators and gain ramps, and only then sets prepared, the flag processBlock checks
 * before rendering anything. The atomics prepared, settingsDirty and resetRequested pass requests
 * from these threads to the audio thread. Each lifecycle step writes diagnostics lines; the audio
 * thread only marks its first block, and the line is written later, from the calls here.
 */
#include "KorvaldaAudioProcessor.h"

#include <cmath>

#include "DiagnosticsLog.h"

#include "KorvaldaAudioProcessorEditor.h"

namespace
{
juce::String productText()
{
    return juce::String (edition::productName);
}

// Length of the gain ramps, in samples, from the host's raw
// rate: 7 ms truncated (308 at 44.1 kHz, 336 at 48 kHz). A rate that is not
// positive gives no ramp at all; a rate that is not a number is treated alike.
int gainRampLength (double sampleRate) noexcept
{
    const double samples = std::floor (sampleRate * edition::gainRampSeconds);
    if (! std::isfinite (samples) || samples <= 0.0)
        return 0;
    // Caps the count so the cast to int below cannot overflow when the rate is enormous but
    // finite.
    if (samples > 1.0e9)
        return 1000000000;
    return (int) samples;
}
} // namespace

// ---- construction and destruction -----------------------------------------------

juce::AudioProcessor::BusesProperties KorvaldaAudioProcessor::makeBusesProperties()
{
    BusesProperties buses;
    // Each edition bus name becomes a stereo output; only the first, the main bus, is enabled by
    // default.
    for (size_t i = 0; i < edition::outputBusNames.size(); ++i)
        buses.addBus (false, edition::outputBusNames[i], juce::AudioChannelSet::stereo(), i == 0);
    return buses;
}

KorvaldaAudioProcessor::KorvaldaAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      parameterTree (*this, nullptr, juce::Identifier (edition::stateType), createParameterLayout())
{
    // The editor reads 1 for every voice until the first processed block stores the real algorithm
    // indices.
    for (auto& index : voiceAlgorithmIndex)
        index.store (1);

    // All modules draw from one noise state, which prepareToPlay reseeds.
    for (auto& module : modules)
        module.setNoiseSource (&sharedNoiseState);
    // Every module renders the same chunks at the same rate: the later ones
    // read along the first one's read positions instead of walking them again.
    for (size_t m = 1; m < modules.size(); ++m)
        modules[m].shareReadPlansOf (modules[0]);

    for (int m = 0; m < moduleCount; ++m)
    {
        auto& routing = routings[(size_t) m];
        // Only the parameter bindings and the trigger note are set here; the routing's module
        // pointer is set in prepareToPlay.
        routing.bind (parameterTree, moduleVoiceIds (m));
        routing.note = edition::moduleNotes[(size_t) m];
        modulation[(size_t) m].bind (parameterTree, moduleModulationIds (m));
    }
    outputGainValue = parameterTree.getRawParameterValue (edition::outputGainId);
    bindEditionParameters (parameterTree);
    velocitySensitivityValue = parameterTree.getRawParameterValue (edition::velocitySensitivityId);
    velocitySensitivityEnabledValue = parameterTree.getRawParameterValue (edition::velocitySensitivityEnabledId);

    DiagnosticsLog::writeLine ("processor constructor start product=" + productText());
    // logCpuInfo writes its line only once per loaded module, however many processors are built.
    DiagnosticsLog::logCpuInfo();
    // Added after every binding is in place, so a change reported from here on only marks the
    // settings dirty.
    addVoiceListeners();
    DiagnosticsLog::writeLine ("processor constructor end product=" + productText());
}

KorvaldaAudioProcessor::~KorvaldaAudioProcessor()
{
    // Writes the first-block line the audio thread may have marked, since that thread never writes
    // to the log.
    DiagnosticsLog::logFirstProcessBlock();
    DiagnosticsLog::writeLine ("processor destructor start");
    // Removes the same IDs addVoiceListeners added, so the tree cannot call back into a destroyed
    // processor.
    removeVoiceListeners();
    DiagnosticsLog::writeLine ("processor destructor end");
}

void KorvaldaAudioProcessor::addVoiceListeners()
{
    for (int m = 0; m < moduleCount; ++m)
        for (auto* id : listenedVoiceIds (moduleVoiceIds (m)))
            parameterTree.addParameterListener (id, this);
}

void KorvaldaAudioProcessor::removeVoiceListeners() noexcept
{
    for (int m = 0; m < moduleCount; ++m)
        for (auto* id : listenedVoiceIds (moduleVoiceIds (m)))
            parameterTree.removeParameterListener (id, this);
}

// ---- host properties ------------------------------------------------------------------

// clang-format off
const juce::String KorvaldaAudioProcessor::getName() const           { return productText(); }
double KorvaldaAudioProcessor::getTailLengthSeconds() const           { return edition::tailLengthSeconds; }
bool KorvaldaAudioProcessor::acceptsMidi() const                      { return true; }
bool KorvaldaAudioProcessor::producesMidi() const                     { return false; }
bool KorvaldaAudioProcessor::hasEditor() const                        { return true; }
// One nameless program; selecting or renaming it does nothing.
int KorvaldaAudioProcessor::getNumPrograms()                          { return 1; }
int KorvaldaAudioProcessor::getCurrentProgram()                       { return 0; }
void KorvaldaAudioProcessor::setCurrentProgram (int)                  {}
const juce::String KorvaldaAudioProcessor::getProgramName (int)       { return {}; }
void KorvaldaAudioProcessor::changeProgramName (int, const juce::String&) {}
// clang-format on

bool KorvaldaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto main = layouts.getMainOutputChannelSet();
    if (main != juce::AudioChannelSet::mono() && main != juce::AudioChannelSet::stereo())
        return false;

    for (int i = 1; i < layouts.outputBuses.size(); ++i)
    {
        const auto& bus = layouts.outputBuses.getReference (i);
        // Extra buses must be stereo or switched off; a mono voice bus makes the whole layout
        // unsupported.
        if (! bus.isDisabled() && bus != juce::AudioChannelSet::stereo())
            return false;
    }

    // The plug-in takes no audio input, so any layout with an enabled main input is refused.
    return layouts.getMainInputChannelSet().isDisabled();
}

// ---- preparation -----------------------------------------------------------------------

void KorvaldaAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Flushes a first-block line marked by an earlier run before this prepare is logged.
    DiagnosticsLog::logFirstProcessBlock();
    DiagnosticsLog::writeLine ("prepareToPlay start sampleRate=" + juce::String (sampleRate, 1)
                               + " block=" + juce::String (maximumExpectedSamplesPerBlock));

    try
    {
        // Reseeding means every prepare starts the noise from the same state.
        sharedNoiseState = edition::sharedNoiseSeed;

        // Must precede applyVoiceParamsNow below, which pushes values through these pointers.
        for (int m = 0; m < moduleCount; ++m)
            routings[(size_t) m].module = &modules[(size_t) m];

        // A rate or a block size the modules cannot run soundly (a rate of
        // 1e-310 or of infinity, a block of millions of samples) leaves the
        // plug-in unprepared: it outputs silence until a usable prepare.
        for (auto& module : modules)
            if (! module.prepare (sampleRate, maximumExpectedSamplesPerBlock))
            {
                // With prepared false, processBlock clears the buffer and returns, so the output
                // stays silent.
                prepared.store (false);
                DiagnosticsLog::writeLine ("prepareToPlay refused");
                return;
            }

        // The modulators run at 48 kHz when the host gives no usable rate.
        const double modulatorRate = sampleRate > 0.0 ? sampleRate : 48000.0;
        for (auto& lfo : lfos)
            lfo.prepare (modulatorRate);
        for (auto& envelope : envelopes)
            envelope.prepare (modulatorRate);

        // Drops modulation state from any earlier prepare so nothing carries over into the first
        // block.
        for (auto& active : modulationActive)
            active = false;
        for (auto& m : modulation)
            m.reset();

        // Applies the current values directly; that is why settingsDirty can be cleared when
        // preparation ends.
        applyVoiceParamsNow();

        // The gain ramps follow the host's raw rate, not the modulators' fallback.
        const int rampLength = gainRampLength (sampleRate);
        outputGainSmoother.reset (rampLength);
        // Starts the smoother at the current gain, so the first block does not ramp up from
        // another value.
        outputGainSmoother.setCurrentAndTargetValue (readRawParameter (edition::outputGainId));
        prepareMainBusStage (rampLength);

        // Set only after every part is ready; the two flags are then cleared so the first block
        // neither reapplies values nor crossfades the voices.
        prepared.store (true);
        settingsDirty.store (false);
        resetRequested.store (false);
        DiagnosticsLog::writeLine ("prepareToPlay end");
    }
    catch (...)
    {
        // A throw anywhere above leaves the plug-in unprepared and silent rather than half set up.
        prepared.store (false);
        DiagnosticsLog::writeLine ("prepareToPlay exception");
    }
}

void KorvaldaAudioProcessor::releaseResources()
{
}

// ---- parameters and flags -----------------------------------------------------------------

void KorvaldaAudioProcessor::parameterChanged (const juce::String&, float)
{
    // The ID and value are ignored: any listened change makes the next block reapply every
    // routing's values.
    settingsDirty.store (true);
}

void KorvaldaAudioProcessor::requestVoiceReset() noexcept
{
    // Dirty is set as well, so the block that crossfades the voices also reapplies the current
    // values.
    resetRequested.store (true);
    settingsDirty.store (true);
}

float KorvaldaAudioProcessor::readRawParameter (juce::StringRef id, float fallback) const noexcept
{
    // Falls back when the tree has no parameter with this ID.
    if (auto* value = parameterTree.getRawParameterValue (id))
        return value->load();
    return fallback;
}

int32_t KorvaldaAudioProcessor::getVoiceAlgorithmIndex (int voice) const noexcept
{
    // A voice index outside 0..voiceCount-1 reads as 0 instead of indexing past the array; the two
    // getters below behave the same way.
    return juce::isPositiveAndBelow (voice, voiceCount) ? voiceAlgorithmIndex[(size_t) voice].load (std::memory_order_relaxed) : 0;
}

float KorvaldaAudioProcessor::getVoicePeakLevel (int voice) const noexcept
{
    return juce::isPositiveAndBelow (voice, voiceCount) ? voicePeakLevel[(size_t) voice].load (std::memory_order_relaxed) : 0.0f;
}

int32_t KorvaldaAudioProcessor::getVoiceTriggerCount (int voice) const noexcept
{
    return juce::isPositiveAndBelow (voice, voiceCount) ? voiceTriggerCount[(size_t) voice].load (std::memory_order_relaxed) : 0;
}

// ---- editor -----------------------------------------------------------------------------

juce::AudioProcessorEditor* KorvaldaAudioProcessor::createEditor()
{
    DiagnosticsLog::logFirstProcessBlock();
    DiagnosticsLog::writeLine ("createEditor start");

    try
    {
        // If building the full editor throws, the generic parameter editor is tried next, and null
        // is returned only if that also fails.
        auto* editor = new KorvaldaAudioProcessorEditor (*this);
        DiagnosticsLog::writeLine ("createEditor end");
        return editor;
    }
    catch (...)
    {
        DiagnosticsLog::writeLine ("createEditor exception");
    }

    try
    {
        return new juce::GenericAudioProcessorEditor (*this);
    }
    catch (...)
    {
        DiagnosticsLog::writeLine ("createEditor generic fallback exception");
    }
    return nullptr;
}

// ---- plug-in entry point ------------------------------------------------------------------

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host calls this once for each plug-in instance it creates.
    return new KorvaldaAudioProcessor();
}
