// libFuzzer target: the bytes of a user preset file, loaded as the editor's
// preset menu loads a file it lists.
//
// Every input must load or be refused without a crash (the sanitizers watch
// memory and undefined behaviour) and leave every parameter finite and in
// range; a refused file changes nothing.

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz_support::initialiseOnce();
    static auto* processor = new KorvaldaAudioProcessor();
    static const fuzz_support::TemporaryFile input (edition::presetExtension);
    const auto& file = input.file;

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write (fd, data, size) != (ssize_t) size || ::close (fd) != 0)
        fuzz_support::fail ("could not write the input to", file.getFullPathName());

    const auto before = fuzz_support::snapshot (*processor);

    juce::String error;
    const bool loaded = processor->loadUserPreset (file, error);
    fuzz_support::requireParametersInRange (*processor);

    if (! loaded && fuzz_support::snapshot (*processor) != before)
        fuzz_support::fail ("a refused preset changed the parameters or the current preset:", error);
    return 0;
}
