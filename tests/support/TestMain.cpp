#include <cstdlib>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager must exist for parameter trees, timers and hosted
// plug-ins; the tests run on the thread that owns it.
int main (int argc, char** argv)
{
    // The per-user folder is HOME's ".config" in every test (the machine's
    // own XDG_CONFIG_HOME would win over it), for the plug-ins these tests
    // load and the host processes they start alike.
    ::unsetenv ("XDG_CONFIG_HOME");
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
