// libFuzzer target: the private data the VST3 wrapper keeps beside the
// plug-in's state, as the wrapper's restore hands it to the plug-in's reader.
//
// The reader must take any bytes without a crash, in time linear in their
// size; whatever it accepts is plain data of the wrapper's own shape, which
// the framework's own reader then reads the same way (one tree without
// children, the same Bypass flag). That makes the framework's reader the
// oracle here: it is only ever given data the plug-in's reader accepted.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <juce_data_structures/juce_data_structures.h>

#include "WrapperPrivateData.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto bypass = wrapper_private_data::readBypass (data, size);
    if (! bypass.has_value())
        return 0;

    const auto tree = juce::ValueTree::readFromData (data, size);
    const bool same = tree.isValid() && tree.getType().toString() == "JUCEPrivateData" && tree.getNumChildren() == 0
                      && static_cast<bool> (tree.getProperty ("Bypass", juce::var (false))) == *bypass;
    if (! same)
    {
        std::fprintf (stderr, "fuzz check failed: the framework reads accepted private data differently (Bypass %d)\n",
                      (int) *bypass);
        std::abort();
    }
    return 0;
}
