#pragma once

#include <juce_events/juce_events.h>

// Runs the message loop until the messages posted so far have been handled,
// and those they posted in turn, a few rounds deep (a click posts its
// command, the command may post a closing or a deletion): a marker is posted
// and the loop runs until it comes through, since the queue is first in,
// first out; then again with a fresh marker. Nothing waits for a time.
inline void drainMessages (int rounds = 4)
{
    for (int round = 0; round < rounds; ++round)
    {
        bool handled = false;
        juce::MessageManager::callAsync ([&handled] { handled = true; });
        while (! handled)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}
