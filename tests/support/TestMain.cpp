#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "UserFolderForTests.h"

// JUCE's message manager must exist for parameter trees, timers and hosted
// plug-ins; the tests run on the thread that owns it.
int main (int argc, char** argv)
{
    prepareUserFoldersForTests();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
