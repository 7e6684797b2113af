// Command-line renderer: loads a built Korvalda VST3 bundle the way a host
// does, plays a note pattern or a MIDI file through it and writes one WAV file
// per output bus. It lets anyone hear the plug-in without a DAW.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>

namespace
{
// Every command-line setting, with the defaults a bare --plugin run uses. A file left as a default
// juce::File means "not given", and renderOnce and buildSequence test for that by comparing
// against juce::File().
struct Options
{
    juce::String plugin;
    juce::File outDir { juce::File::getCurrentWorkingDirectory() };
    double rate = 48000.0;
    int block = 512;
    double seconds = 0.0; // 0: pattern length plus two seconds of tail
    double bpm = 120.0;
    juce::String pattern = "36,42,38,42,36,36,38,42";
    juce::File midiFile;
    // Maps a parameter name or string ID to the normalised value from --set. A repeated name keeps
    // only its last value, and the map's sorted key order decides the order in which the values
    // are applied.
    std::map<juce::String, float> params;
    juce::File stateIn, stateOut, valuesOut;
    // When true, run renders sixteen times, once for each algorithm index from 0 to 15.
    bool eachAlgorithm = false;
};

// main prints this whenever parseArguments returns false, which includes --help and -h.
void printUsage()
{
    std::cout << "usage: korvalda_render --plugin PATH.vst3 [options]\n"
                 "  --out DIR           folder for the WAV files (default: current folder)\n"
                 "  --rate HZ           sample rate (default 48000)\n"
                 "  --block N           block size (default 512)\n"
                 "  --bpm N             tempo of the pattern and the host play head (default 120)\n"
                 "  --pattern LIST      comma-separated notes, one per sixteenth; '-' is a rest,\n"
                 "                      note:velocity sets a velocity (default 36,42,38,42,36,36,38,42)\n"
                 "  --midi FILE         play a standard MIDI file instead of the pattern\n"
                 "  --seconds S         length of the render\n"
                 "  --set NAME=VALUE    set a parameter (by its name or ID) to a normalised value 0..1\n"
                 "  --state-in FILE     restore this state (as the host saved it) before the --set values\n"
                 "  --state-out FILE    save the state (as a host saves it) before rendering\n"
                 "  --values-out FILE   write every parameter's value before rendering, one per line\n"
                 "  --each-algorithm    render once per algorithm, every voice playing it, each into\n"
                 "                      its own folder under --out (algorithm-00 ... algorithm-15)\n";
}

// Walks argv from index 1, skipping the program name, and fills o in place. It returns false on
// --help, on an unknown argument, or when the final checks fail.
bool parseArguments (const juce::StringArray& args, Options& o)
{
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // next moves i past the value so the loop does not read that value as an option. A flag
        // given last with no value gets an empty string, which parses as 0 for numbers; for
        // example, a trailing --rate gives 0 and fails the final check.
        auto next = [&]() -> juce::String { return i + 1 < args.size() ? args[++i] : juce::String(); };
        if (a == "--plugin")
            o.plugin = next();
        else if (a == "--out")
            o.outDir = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--rate")
            o.rate = next().getDoubleValue();
        else if (a == "--block")
            o.block = next().getIntValue();
        else if (a == "--bpm")
            o.bpm = next().getDoubleValue();
        else if (a == "--pattern")
            o.pattern = next();
        else if (a == "--midi")
            o.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--seconds")
            o.seconds = next().getDoubleValue();
        else if (a == "--state-in")
            o.stateIn = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--state-out")
            o.stateOut = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--values-out")
            o.valuesOut = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--each-algorithm")
            o.eachAlgorithm = true;
        else if (a == "--set")
        {
            const auto kv = next();
            // Splits at the first '=', so "Drive=0.25" stores 0.25 under "Drive". Without any '=',
            // the whole argument becomes the key and the value parses as 0.
            o.params[kv.upToFirstOccurrenceOf ("=", false, false)] = kv.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        }
        else if (a == "--help" || a == "-h")
            return false;
        else
        {
            std::cerr << "unknown argument: " << a << "\n";
            return false;
        }
    }
    // Needs a plug-in path and a positive rate, block size and tempo. seconds is not checked here,
    // because a zero or negative value later falls back to the pattern length plus two seconds.
    return o.plugin.isNotEmpty() && o.rate > 0.0 && o.block > 0 && o.bpm > 0.0;
}

// Host play head reporting a steady tempo and a running position.
struct RenderPlayHead : juce::AudioPlayHead
{
    // These defaults are overwritten by renderOnce before any block is processed.
    double bpm = 120.0, rate = 48000.0;
    // The render loop sets this to the first sample of the block it is about to process.
    juce::int64 samplePos = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setTimeInSamples (samplePos);
        info.setTimeInSeconds ((double) samplePos / rate);
        // Position in quarter notes: at 120 bpm and 48000 Hz, sample 96000 is 2 s, which gives
        // 4.0.
        info.setPpqPosition ((double) samplePos / rate * bpm / 60.0);
        return info;
    }
};

// Returns the notes to play and reports their span through lengthSeconds. A given MIDI file takes
// precedence over the pattern.
juce::MidiMessageSequence buildSequence (const Options& o, double& lengthSeconds)
{
    juce::MidiMessageSequence seq;
    if (o.midiFile != juce::File())
    {
        juce::FileInputStream in (o.midiFile);
        juce::MidiFile mf;
        // On an unreadable file it returns an empty sequence and leaves lengthSeconds as the
        // caller set it, so the render is silence lasting --seconds, or two seconds.
        if (! in.openedOk() || ! mf.readFrom (in))
            return seq;
        // Timestamps in seconds let the render loop compare them directly with sample positions.
        mf.convertTimestampTicksToSeconds();
        for (int t = 0; t < mf.getNumTracks(); ++t)
            seq.addSequence (*mf.getTrack (t), 0.0);
        // Merging the tracks one after another mixes up the event times, and sorting restores a
        // single time order.
        seq.sort();
        lengthSeconds = seq.getEndTime();
        return seq;
    }

    // One step is a sixteenth note: at 120 bpm, 60 / 120 / 4 = 0.125 s.
    const double step = 60.0 / o.bpm / 4.0;
    const auto items = juce::StringArray::fromTokens (o.pattern, ",", "");
    for (int i = 0; i < items.size(); ++i)
    {
        const auto item = items[i].trim();
        // A rest still uses up its step, because the item index i, not a count of notes, sets each
        // note's time.
        if (item.isEmpty() || item == "-")
            continue;
        const int note = item.upToFirstOccurrenceOf (":", false, false).getIntValue();
        // Velocity defaults to 100 and is clamped to 1..127 on the next line, so "38:0" plays at
        // velocity 1.
        const int velocity = item.containsChar (':') ? item.fromFirstOccurrenceOf (":", false, false).getIntValue() : 100;
        seq.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) juce::jlimit (1, 127, velocity)), i * step);
        // Each note lasts half a step; at 120 bpm the note-off comes 0.0625 s after the note-on.
        seq.addEvent (juce::MidiMessage::noteOff (10, note), i * step + step * 0.5);
    }
    seq.updateMatchedPairs();
    // The length counts rests as well: the default eight items at 120 bpm give 1 s, so the default
    // render lasts 3 s.
    lengthSeconds = items.size() * step;
    return seq;
}

// Every parameter as the host sees it: name, the exact bits of its
// normalised value, and the plug-in's text for it.
juce::String describeValues (juce::AudioPluginInstance& instance)
{
    juce::String text;
    for (auto* p : instance.getParameters())
    {
        const float value = p->getValue();
        juce::uint32 bits = 0;
        // Copying the float's bytes into an integer keeps its exact bit pattern, so two runs can
        // be compared without any rounding; for example, 0.5f prints as 3f000000.
        std::memcpy (&bits, &value, sizeof (bits));
        text << p->getName (256) << "\t" << juce::String::toHexString ((int) bits).paddedLeft ('0', 8) << "\t"
             << p->getText (value, 256) << "\n";
    }
    return text;
}

// The parameters that choose a voice's algorithm (sixteen choices each).
juce::Array<juce::AudioProcessorParameter*> algorithmParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> found;
    for (auto* p : instance.getParameters())
        if (p->getName (256).endsWith (" Algorithm") && p->getNumSteps() == 16)
            found.add (p);
    return found;
}

// Creates a fresh instance and configures it in a fixed order: bus layout, restored state, --set
// values, algorithm, then the state and values snapshots. It then renders and writes one WAV per
// enabled output bus. It returns the process exit code (0 or 1). An algorithm of -1 leaves the
// algorithm parameters untouched.
int renderOnce (const Options& o, const juce::PluginDescription& description, int algorithm)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    juce::String error;
    // The instance is created at the render rate and block size that prepareToPlay later receives.
    auto instance = formats.createPluginInstance (description, o.rate, o.block, error);
    if (instance == nullptr)
    {
        std::cerr << "could not load the plug-in: " << error << "\n";
        return 1;
    }

    // Ask for every output bus, as a host with a mixer channel per bus would.
    auto layout = instance->getBusesLayout();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::stereo();
    // If the layout is refused, the instance keeps the layout it had, and the WAV loop below
    // follows whichever layout is active.
    if (! instance->setBusesLayout (layout))
        std::cerr << "note: the plug-in refused all buses enabled; rendering its default layout\n";

    if (o.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! o.stateIn.loadFileAsData (state))
        {
            std::cerr << "could not read " << o.stateIn.getFullPathName() << "\n";
            return 1;
        }
        // The state is restored before the --set values, so command-line values override the
        // stored ones.
        instance->setStateInformation (state.getData(), (int) state.getSize());
    }

    for (const auto& [name, value] : o.params)
    {
        // A VST3 host sees the numeric ID that the plug-in derives from its
        // string ID (the string's hash with the top bit cleared).
        const auto numericId = juce::String (static_cast<juce::uint32> (name.hashCode()) & 0x7fffffffu);
        bool set = false;
        for (auto* p : instance->getParameters())
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
            // The first parameter matching either the display name or the derived numeric ID wins.
            if (p->getName (256) == name || (hosted != nullptr && hosted->getParameterID() == numericId))
            {
                // Out-of-range values are clamped; for example, 1.5 becomes 1.
                p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
                set = true;
                break;
            }
        }
        if (! set)
            std::cerr << "note: no parameter named " << name << "\n";
    }

    auto outDir = o.outDir;
    if (algorithm >= 0)
    {
        const auto choices = algorithmParameters (*instance);
        if (choices.isEmpty())
        {
            std::cerr << "the plug-in has no algorithm parameters\n";
            return 1;
        }
        for (auto* p : choices)
            p->setValueNotifyingHost ((float) algorithm / 15.0f);
        // Folder names are zero-padded to two digits, such as algorithm-05.
        outDir = outDir.getChildFile ("algorithm-" + juce::String (algorithm).paddedLeft ('0', 2));
    }

    if (o.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        // Both snapshots are taken after every setting has been applied, so they describe exactly
        // what is rendered.
        instance->getStateInformation (state);
        if (! o.stateOut.replaceWithData (state.getData(), state.getSize()))
        {
            std::cerr << "could not write " << o.stateOut.getFullPathName() << "\n";
            return 1;
        }
    }
    if (o.valuesOut != juce::File() && ! o.valuesOut.replaceWithText (describeValues (*instance), false, false, "\n"))
    {
        std::cerr << "could not write " << o.valuesOut.getFullPathName() << "\n";
        return 1;
    }

    double patternLength = 0.0;
    auto seq = buildSequence (o, patternLength);
    const double seconds = o.seconds > 0.0 ? o.seconds : patternLength + 2.0;
    // Rounds up, so a fractional sample count still gets its last sample; 3 s at 44100 Hz gives
    // 132300.
    const auto totalSamples = (juce::int64) std::ceil (seconds * o.rate);

    RenderPlayHead playHead;
    playHead.bpm = o.bpm;
    playHead.rate = o.rate;
    instance->setPlayHead (&playHead);
    // Tells the plug-in that blocks are not bound to a real-time deadline.
    instance->setNonRealtime (true);
    instance->prepareToPlay (o.rate, o.block);

    const int outChannels = instance->getTotalNumOutputChannels();
    // processBlock uses one buffer for both inputs and outputs, so the buffer gets the larger
    // channel count; inputs are silence because the buffer is cleared each block.
    juce::AudioBuffer<float> block (juce::jmax (outChannels, instance->getTotalNumInputChannels()), o.block);
    // Holds the whole render in memory, with outChannels channels of totalSamples floats.
    juce::AudioBuffer<float> result (outChannels, (int) totalSamples);
    juce::MidiBuffer midi;
    // Persists across blocks, so each event is sent exactly once and in time order.
    int nextEvent = 0;

    for (juce::int64 pos = 0; pos < totalSamples; pos += o.block)
    {
        // The last block can be shorter: 132300 samples in blocks of 512 leave a final block of
        // 204.
        const int n = (int) juce::jmin ((juce::int64) o.block, totalSamples - pos);
        // Reallocation is avoided, so the short final block only changes the buffer's size.
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();
        midi.clear();
        const double blockEnd = (double) (pos + n) / o.rate;
        // An event goes into the first block whose end lies after its timestamp.
        while (nextEvent < seq.getNumEvents() && seq.getEventTime (nextEvent) < blockEnd)
        {
            const auto& m = seq.getEventPointer (nextEvent)->message;
            // Converts the timestamp to an offset inside the block; for example, 0.125 s at 48000
            // Hz is sample 6000, which in the block starting at 5632 is offset 368. The clamp
            // keeps a value that rounds to the block's end inside the block.
            const int offset = juce::jlimit (0, n - 1, (int) std::llround (m.getTimeStamp() * o.rate) - (int) pos);
            midi.addEvent (m, offset);
            ++nextEvent;
        }
        // Set before processBlock, so the play head reports this block's first sample.
        playHead.samplePos = pos;
        instance->processBlock (block, midi);
        for (int ch = 0; ch < outChannels; ++ch)
            result.copyFrom (ch, (int) pos, block, ch, 0, n);
    }
    instance->releaseResources();

    outDir.createDirectory();
    juce::WavAudioFormat wav;
    const int buses = instance->getBusCount (false);
    for (int b = 0; b < buses; ++b)
    {
        auto* bus = instance->getBus (false, b);
        // Disabled buses and buses with no channels produce no file.
        if (bus == nullptr || ! bus->isEnabled() || bus->getNumberOfChannels() == 0)
            continue;
        // A bus's channels sit contiguously in the process buffer, starting at this index.
        const int first = bus->getChannelIndexInProcessBlockBuffer (0);
        const int channels = bus->getNumberOfChannels();
        // Spaces in the bus name become underscores, so a bus "Main Out" at index 0 is written as
        // <plug-in name>_0_Main_Out.wav.
        auto name = juce::File::createLegalFileName (bus->getName()).replaceCharacter (' ', '_');
        auto file = outDir.getChildFile (description.name + "_" + juce::String (b) + "_" + name + ".wav");
        // A JUCE file output stream opened on an existing file writes after its old content, so
        // the old file is removed first.
        file.deleteFile();
        auto fileStream = file.createOutputStream();
        if (fileStream == nullptr)
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            return 1;
        }
        // The writer owns the stream; its status still tells whether every byte reached the file.
        auto* written = fileStream.get();
        std::unique_ptr<juce::OutputStream> stream (fileStream.release());
        // 32 bits: IEEE float, every rendered sample kept as it is (also beyond full scale).
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), o.rate, (unsigned) channels, 32, {}, 0));
        if (writer == nullptr)
            return 1;
        stream.release();
        // A view onto this bus's channels of result, made without copying any samples.
        juce::AudioBuffer<float> view (result.getArrayOfWritePointers() + first, channels, result.getNumSamples());
        // A full disk must not leave a short file behind a successful exit.
        if (! writer->writeFromAudioSampleBuffer (view, 0, view.getNumSamples()) || ! writer->flush()
            || ! written->getStatus().wasOk())
        {
            // The status can still be OK when the write or the flush returned false, hence the
            // fallback message.
            const auto& status = written->getStatus();
            std::cerr << "could not write " << file.getFullPathName() << ": "
                      << (status.failed() ? status.getErrorMessage() : juce::String ("not every byte was written"))
                      << "\n";
            return 1;
        }
        // Reports the highest absolute sample value across all of the bus's channels, to four
        // decimal places.
        std::cout << file.getFullPathName() << "  peak " << juce::String (view.getMagnitude (0, view.getNumSamples()), 4) << "\n";
    }
    return 0;
}

// Finds the plug-in classes in the bundle and always uses the first one. It returns the exit code
// of the last render, or of the first render that fails.
int run (const Options& o)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile (found, o.plugin);
    if (found.isEmpty())
    {
        std::cerr << "no VST3 plug-in found in " << o.plugin << "\n";
        return 1;
    }

    if (! o.eachAlgorithm)
        return renderOnce (o, *found[0], -1);

    // A fresh instance per algorithm, as a host that loads a project of each.
    for (int algorithm = 0; algorithm < 16; ++algorithm)
        if (const int result = renderOnce (o, *found[0], algorithm); result != 0)
            return result;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE's message manager and GUI support initialised for the whole program, for the
    // plug-in hosting classes.
    juce::ScopedJuceInitialiser_GUI juceInit;
    Options options;
    if (! parseArguments (juce::StringArray (argv, argc), options))
    {
        printUsage();
        // Exit code 2 marks a usage error, distinct from the 1 returned by failures while loading,
        // writing or rendering.
        return 2;
    }
    return run (options);
}
