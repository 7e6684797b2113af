// Minimal editor host: loads a built Korvalda VST3 bundle the way a host
// does, opens the plug-in's editor in a window at the top left of the screen,
// runs the message loop for a while and closes everything again.
//
// With KORVALDA_CAPTURE_SCREENSHOTS set, or "--capture-screenshots" on this
// program's command line, the editor writes its screenshots into
// GuiScreenshots beside the bundle (see the README).

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <memory>

#include "editor_host/EditorHostDisplay.h"

namespace
{
void printUsage()
{
    std::cout << "usage: korvalda_editor_host --plugin PATH.vst3 [--seconds S] [--until FILE] [--capture-screenshots]\n"
                 "  --plugin PATH         the VST3 bundle\n"
                 "  --seconds S           how long the editor stays open (default 2)\n"
                 "  --until FILE          close the editor 1.5 s after FILE was written (created, or replaced\n"
                 "                        when it exists already), at the latest after S seconds\n"
                 "  --capture-screenshots ask the editor for its screenshots (it reads the command line)\n";
}
} // namespace

int main (int argc, char** argv)
{
    editor_host::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::String pluginPath, untilPath;
    double seconds = 2.0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--plugin" && i + 1 < argc)
            pluginPath = argv[++i];
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--until" && i + 1 < argc)
            untilPath = argv[++i];
        else if (arg == "--capture-screenshots")
            continue;
        else
        {
            printUsage();
            return 2;
        }
    }
    if (pluginPath.isEmpty() || seconds <= 0.0)
    {
        printUsage();
        return 2;
    }

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (pluginPath);
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* format : formats.getFormats())
        format->findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        std::cerr << "no plug-in found in " << bundle.getFullPathName() << "\n";
        return 1;
    }

    juce::String error;
    auto instance = formats.createPluginInstance (*types[0], 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "could not load the plug-in: " << error << "\n";
        return 1;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "the plug-in gave no editor\n";
        return 1;
    }
    std::cout << "editor " << editor->getWidth() << " x " << editor->getHeight() << std::endl;

    // A file that the editor writes (--until) ends the wait early, so that a
    // slow machine gets all the time it needs and a fast one none extra.
    const auto untilFile = untilPath.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (untilPath);
    const auto untilStamp = untilFile.getLastModificationTime();

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    const double deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    double closeAt = deadline;
    for (double now = juce::Time::getMillisecondCounterHiRes(); now < closeAt; now = juce::Time::getMillisecondCounterHiRes())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) juce::jmin (50.0, closeAt - now) + 1);
        if (untilFile != juce::File() && closeAt == deadline && untilFile.getLastModificationTime() != untilStamp)
            closeAt = juce::jmin (deadline, juce::Time::getMillisecondCounterHiRes() + 1500.0);
    }

    editor.reset();
    instance.reset();
    std::cout << "closed" << std::endl;
    return 0;
}
