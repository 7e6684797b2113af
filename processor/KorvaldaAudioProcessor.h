#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_audio_processors/juce_audio_processors.h>

#include "voice/DrumModule.h"
#include "EditionProcessorMembers.h"
#include "EditionSettings.h"
#include "voice/ModSources.h"
#include "ModuleRouting.h"
#include "ParameterLayout.h"
#include "VoiceModulation.h"

// The plug-in's audio processor: one per plug-in instance. It declares the
// output buses, owns the parameter tree, the drum modules with their routing
// records, the per-voice modulators, the monitor values the editor polls and
// the editor-state fields that the state block and the presets carry. What
// only one edition's processor holds comes from that edition's
// EditionProcessorMembers.
class KorvaldaAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public EditionProcessorMembers
{
public:
    static constexpr int moduleCount = edition::moduleCount;
    static constexpr int voiceCount = edition::voiceCount;

    KorvaldaAudioProcessor();
    ~KorvaldaAudioProcessor() override;

    // ---- juce::AudioProcessor --------------------------------------------
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // ---- juce::AudioProcessorValueTreeState::Listener ---------------------
    // Any thread: only marks the voice settings dirty.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Asks the next block to cross-fade every voice to a fresh start and to
    // re-apply all voice parameters.
    void requestVoiceReset() noexcept;

    // ---- access for the editor, state code and tests ------------------------
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameterTree; }

    // Monitor values of the last processed block (voice 0..voiceCount-1 across modules).
    int32_t getVoiceAlgorithmIndex (int voice) const noexcept;
    float getVoicePeakLevel (int voice) const noexcept;
    int32_t getVoiceTriggerCount (int voice) const noexcept;

    // Raw value of a parameter, or fallback when the tree lacks the ID.
    float readRawParameter (juce::StringRef id, float fallback = 0.0f) const noexcept;

    // ---- state, presets and editor state ---------------------------------
    // Host state: the parameter tree as binary XML with the four editor-state
    // values as root properties. Restoring never throws and always ends with
    // a voice-reset request.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Whether the last setStateInformation restored its block (false after a
    // skipped or failed one): the plug-in wrapper applies the private data it
    // keeps beside the block only then.
    bool acceptedLastState() const noexcept { return lastStateAccepted.load(); }

    // Adds "editorSkin", "currentPresetKind", "currentPresetName" and
    // "currentFactoryPresetIndex" to a copy of the parameter tree.
    void writeEditorState (juce::ValueTree& state) const;

    // The four editor-state values.
    struct EditorState
    {
        bool skinLight = false;
        juce::String kind;
        juce::String name;
        int factoryIndex = 0;
    };
    // The editor-state properties of a restored root, repaired; changes nothing.
    static EditorState validatedEditorState (const juce::ValueTree& restored);
    void storeEditorState (const EditorState& editorState);

    // The one way the processor's own code sets a parameter by ID: real value,
    // snapped and clamped into range (non-finite -> default), inside a change
    // gesture with host notification. Unknown IDs do nothing.
    void setSingleParameterValue (const juce::String& id, float realValue);
    // As above; in the two-module edition also the module-2 counterpart
    // while a factory preset loads (EditionProcessorMembers'
    // mirroringModule1ToModule2).
    void setParameterValue (const juce::String& id, float realValue);
    // A switch from a restored state: on when found with a value of at least
    // 0.5, off when found with a smaller one, the default when not found.
    void setBoolParameterFromState (const juce::String& id, bool found, float value, bool defaultOn);

    // Looks an ID up in a restored tree: a property named by the ID, or a node
    // whose "id" is the ID and that has a "value"; depth first, first find wins.
    static bool findStateValue (const juce::ValueTree& node, const juce::String& id, float& value);

    // Editor state (all under editorStateLock).
    void setCurrentUserPreset (const juce::String& name);
    void setCurrentFactoryPreset (int index);
    juce::String getCurrentPresetName() const;
    void setEditorSkinLight (bool light);
    bool isEditorSkinLight() const;

    static juce::StringArray getFactoryPresetNames();

    // User presets (message thread). Failures return false with one of the
    // texts "Could not create preset folder.", "Could not write preset file.",
    // "Could not read preset file.", "Invalid Korvalda preset.".
    static juce::File getUserPresetFolder();
    static juce::Array<juce::File> listUserPresetFiles();
    // "User Preset " and the local time `now` as YYYY-MM-DD hh-mm-ss.
    static juce::String makeDefaultUserPresetName (juce::Time now = juce::Time::getCurrentTime());
    bool saveUserPreset (const juce::String& typedName, juce::String& storedName, juce::String& errorText);
    bool loadUserPreset (const juce::File& file, juce::String& errorText);

    // Factory presets (message thread): an index out of range loads preset 0.
    void loadFactoryPreset (int index);
    void resetParametersToDefaults();
    // ---- end state ----

    // ---- block processing and modulation ----
    // Host tempo in BPM; 120 when the host gives none or an unusable one.
    double getHostTempo() const noexcept;

    // Re-applies engines and parameters of every module when the settings
    // are dirty; returns whether it did.
    bool applyPendingVoiceParams() noexcept;
    void applyVoiceParamsNow() noexcept;

    // Runs one module's voice modulation over the next render chunk.
    void applyModulation (int moduleIndex, int length) noexcept;

    // Restarts a voice's modulators for a note it plays.
    void resetLfoOnNote (int moduleIndex, int voiceIndex) noexcept;
    void triggerModEnvelope (int moduleIndex, int voiceIndex) noexcept;
    // ---- end block processing ----

    // ---- members, in declaration order -------------------------------------
    // The tree is the first member: its layout is built (and logs its two
    // lines) before anything else of the processor exists.
    juce::AudioProcessorValueTreeState parameterTree;

    // Shared noise word of the 16-bit engines of every module.
    uint32_t sharedNoiseState = edition::sharedNoiseConstructed;

    std::array<DrumModule, moduleCount> modules;
    std::array<ModuleRouting, moduleCount> routings;
    std::array<ModLfo, voiceCount> lfos {};
    std::array<ModEnvelope, voiceCount> envelopes {};

    // Written by the audio thread once per block, read by the editor's timer.
    // (std::atomic value-initialises to zero; the constructor sets the algorithm indices to 1.)
    std::array<std::atomic<int32_t>, voiceCount> voiceAlgorithmIndex;
    std::array<std::atomic<float>, voiceCount> voicePeakLevel;
    std::array<std::atomic<int32_t>, voiceCount> voiceTriggerCount;

    juce::CriticalSection editorStateLock;
    // Held by a state capture and a state restore from start to end, so that a
    // host saving on one thread while another restores gets the state before
    // or after the restore, never one half restored. The audio thread never
    // takes it.
    juce::CriticalSection stateLock;

    std::atomic<bool> prepared { false };
    std::atomic<bool> settingsDirty { false };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> lastStateAccepted { false };

    // Guarded by editorStateLock.
    bool editorSkinLight = false;
    int32_t currentFactoryPresetIndex = edition::initialFactoryPresetIndex;
    juce::String currentPresetKind { edition::initialPresetKind };
    juce::String currentPresetName { edition::initialPresetName };

    float outputGainTarget = 1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoother;

    std::array<bool, moduleCount> modulationActive {};
    // Modulation parameter slots and per-voice modulation flags of each module.
    std::array<ModuleModulation, moduleCount> modulation {};
    // Global parameters, looked up once (null when the tree lacks one).
    const std::atomic<float>* outputGainValue = nullptr;
    const std::atomic<float>* velocitySensitivityValue = nullptr;
    const std::atomic<float>* velocitySensitivityEnabledValue = nullptr;

private:
    static BusesProperties makeBusesProperties();
    void addVoiceListeners();
    void removeVoiceListeners() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaldaAudioProcessor)
};
