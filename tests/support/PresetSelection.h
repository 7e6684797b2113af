#pragma once

#include "KorvaldaAudioProcessor.h"

// The processor's current preset kind ("factory" or "user") and factory
// preset index, read under its editor-state lock as the state code writes
// them. Only tests ask: the processor itself writes them into the saved state.
inline juce::String currentPresetKind (const KorvaldaAudioProcessor& processor)
{
    const juce::ScopedLock lock (processor.editorStateLock);
    return processor.currentPresetKind;
}

inline int currentFactoryPresetIndex (const KorvaldaAudioProcessor& processor)
{
    const juce::ScopedLock lock (processor.editorStateLock);
    return processor.currentFactoryPresetIndex;
}
