// libFuzzer target: a host's state block handed to setStateInformation.
//
// Every input must restore without a crash (the sanitizers watch memory and
// undefined behaviour), leave every parameter finite and in range, and what
// the plug-in then saves must restore in a second instance to the same
// values and the same bytes: nothing accepted drifts. A value that is not a
// number, put into the state the input left, restores its parameter's
// default.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    fuzz_support::initialiseOnce();
    static auto* restored = new KorvaldaAudioProcessor();
    static auto* again = new KorvaldaAudioProcessor();

    restored->setStateInformation (data, (int) size);
    fuzz_support::requireParametersInRange (*restored);

    // A refused input changes nothing: the saved state is the one already
    // checked after an earlier input.
    static juce::MemoryBlock lastChecked;
    juce::MemoryBlock saved;
    restored->getStateInformation (saved);
    if (saved == lastChecked)
        return 0;
    lastChecked = saved;

    again->setStateInformation (saved.getData(), (int) saved.getSize());
    if (! again->acceptedLastState())
        fuzz_support::fail ("the plug-in refused a state it saved", juce::String ((int) saved.getSize()) + " bytes");
    fuzz_support::requireSameState (*restored, *again);

    juce::MemoryBlock savedAgain;
    again->getStateInformation (savedAgain);
    if (savedAgain != saved)
        fuzz_support::fail ("a restored state saves other bytes", juce::String ((int) saved.getSize()) + " -> "
                                                                       + juce::String ((int) savedAgain.getSize()));

    // Within whatever this input made of the state, a stored value that is
    // not a number restores its parameter's default.
    size_t pick = 0;
    for (size_t i = 0; i < size; ++i)
        pick = pick * 31 + data[i];
    fuzz_support::requireNonNumberGivesTheDefault (*restored, *again, pick);
    return 0;
}
