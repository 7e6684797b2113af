// Anchor translation unit: keeps the engine library non-empty while the
// module's resampling code is the only part of it that needs JUCE.
namespace korvalda_engine_anchor { int unused = 0; }
