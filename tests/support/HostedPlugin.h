#pragma once

#include <map>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

// Loads the built VST3 bundle the way a host does (AudioPluginFormatManager +
// VST3PluginFormat) and drives it: prepare, render blocks with MIDI, state,
// parameters by name or by string ID.
//
// The plug-in resolves its per-user folders through HOME; set HOME (see
// ScratchHome) before loading when a test looks at files.
class HostedPlugin
{
public:
    struct NoteEvent
    {
        int sample; // position counted from the first rendered sample
        juce::MidiMessage message;
    };

    // The bundle folder (".../Korvalda.vst3") of a plug-in binary inside it
    // (".../Korvalda.vst3/Contents/x86_64-linux/Korvalda.so").
    static juce::File bundleOfBinary (const juce::File& binary)
    {
        return binary.getParentDirectory().getParentDirectory().getParentDirectory();
    }

    // Loads the first plug-in type of the bundle; null with errorMessage set on failure.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& errorMessage,
                                               double sampleRate = 48000.0, int blockSize = 512)
    {
        auto hosted = std::unique_ptr<HostedPlugin> (new HostedPlugin());
        hosted->formats.addFormat (new juce::VST3PluginFormat());

        juce::OwnedArray<juce::PluginDescription> types;
        for (auto* format : hosted->formats.getFormats())
            format->findAllTypesForFile (types, bundle.getFullPathName());

        if (types.isEmpty())
        {
            errorMessage = "no plug-in type found in " + bundle.getFullPathName();
            return nullptr;
        }

        hosted->description = *types[0];
        hosted->plugin = hosted->formats.createPluginInstance (hosted->description, sampleRate, blockSize, errorMessage);
        if (hosted->plugin == nullptr)
            return nullptr;

        return hosted;
    }

    // Loads the first plug-in type of the bundle and prepares it for playing.
    static std::unique_ptr<HostedPlugin> loadPrepared (const juce::File& bundle, juce::String& errorMessage,
                                                       double sampleRate = 48000.0, int blockSize = 256)
    {
        auto plugin = load (bundle, errorMessage, sampleRate, blockSize);
        if (plugin != nullptr)
            plugin->prepare (sampleRate, blockSize);
        return plugin;
    }

    ~HostedPlugin()
    {
        if (plugin != nullptr)
            plugin->setPlayHead (nullptr);
        if (plugin != nullptr && prepared)
            plugin->releaseResources();
        plugin.reset();
    }

    juce::AudioPluginInstance& instance() noexcept { return *plugin; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    // ---- audio --------------------------------------------------------------------
    // Every call reaches the plug-in: JUCE's VST3 host ignores a prepare that
    // repeats the active rate and block size, so a prepared instance is
    // released first, as a host does when it restarts audio.
    void prepare (double sampleRate, int blockSize)
    {
        if (prepared)
            release();
        renderedSamples = 0;
        rate = sampleRate;
        block = blockSize;
        plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);
        prepared = true;
    }

    void release()
    {
        plugin->releaseResources();
        prepared = false;
    }

    // Renders numBlocks blocks of the prepared block size; each event lands in
    // the block holding its sample position. Returns every output channel of
    // every enabled bus, blocks joined end to end.
    juce::AudioBuffer<float> render (int numBlocks, const std::vector<NoteEvent>& events = {})
    {
        const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> output (plugin->getTotalNumOutputChannels(), numBlocks * block);
        juce::AudioBuffer<float> buffer (channels, block);

        for (int b = 0; b < numBlocks; ++b)
        {
            const int start = b * block;
            juce::MidiBuffer midi;
            for (const auto& e : events)
                if (e.sample >= start && e.sample < start + block)
                    midi.addEvent (e.message, e.sample - start);

            buffer.clear();
            playHead.timeInSamples = renderedSamples;
            plugin->processBlock (buffer, midi);
            renderedSamples += block;

            for (int ch = 0; ch < output.getNumChannels(); ++ch)
                output.copyFrom (ch, start, buffer, ch, 0, block);
        }
        return output;
    }

    // ---- transport ------------------------------------------------------------------
    // Gives the plug-in a play head that reports this tempo (and the running
    // sample time) from the next rendered block on. Without a call the plug-in
    // has no play head at all.
    void setHostTempo (double bpm)
    {
        playHead.bpm = bpm;
        plugin->setPlayHead (&playHead);
    }

    // Index of the first output channel of an output bus in the host buffer.
    int firstChannelOfOutputBus (int busIndex) const
    {
        return plugin->getChannelIndexInProcessBlockBuffer (false, busIndex, 0);
    }

    // ---- state ----------------------------------------------------------------------
    // The host's state block (the plug-in's component state wrapped by the host).
    juce::MemoryBlock getState()
    {
        juce::MemoryBlock data;
        plugin->getStateInformation (data);
        return data;
    }

    void setState (const juce::MemoryBlock& data)
    {
        plugin->setStateInformation (data.getData(), (int) data.getSize());
    }

    // ---- parameters -----------------------------------------------------------------
    // VST3 parameter ID that the plug-in wrapper derives from a string ID.
    static juce::uint32 vst3IdOf (const juce::String& stringId)
    {
        return static_cast<juce::uint32> (stringId.hashCode()) & 0x7fffffffu;
    }

    juce::AudioProcessorParameter* findParameterById (const juce::String& stringId) const
    {
        const auto wanted = juce::String (vst3IdOf (stringId));
        for (auto* p : plugin->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == wanted)
                    return p;
        return nullptr;
    }

    // Every parameter's normalised value by its name (the wrapper's bypass included).
    std::map<juce::String, float> valuesByName() const
    {
        std::map<juce::String, float> values;
        for (auto* p : plugin->getParameters())
            values[p->getName (1024)] = p->getValue();
        return values;
    }

    juce::AudioProcessorParameter* findParameterByName (const juce::String& name) const
    {
        for (auto* p : plugin->getParameters())
            if (p->getName (1024) == name)
                return p;
        return nullptr;
    }

    // Sets a parameter from its raw value given as a normalised 0..1 value.
    static void setNormalised (juce::AudioProcessorParameter& p, float normalised)
    {
        p.beginChangeGesture();
        p.setValueNotifyingHost (normalised);
        p.endChangeGesture();
    }

private:
    HostedPlugin() = default;

    struct TransportPlayHead final : juce::AudioPlayHead
    {
        double bpm = 120.0;
        juce::int64 timeInSamples = 0;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setTimeInSamples (timeInSamples);
            info.setIsPlaying (true);
            return info;
        }
    };

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    double rate = 48000.0;
    int block = 512;
    bool prepared = false;
    TransportPlayHead playHead;
    juce::int64 renderedSamples = 0;
};
