#pragma once

#include <array>
#include <cstdint>

// The values both editions share: code that is the same in both deliverables
// (and is compiled once for both) reads them from here. EditionSettings.h
// adds the values that tell the editions apart.
namespace edition
{
// ---- values shared by both editions --------------------------------------
inline constexpr const char* vendorName = "BrisvaneDSP";
#if ! defined(KORVALDA_VERSION)
 #error "The build gives the version (CMake's project version) as KORVALDA_VERSION"
#endif
inline constexpr const char* versionString = KORVALDA_VERSION;

inline constexpr double tailLengthSeconds = 3.0;
inline constexpr int renderChunkLength = 64;
inline constexpr double gainRampSeconds = 0.007;
inline constexpr uint32_t sharedNoiseConstructed = 33u;
inline constexpr uint32_t sharedNoiseSeed = 0x4b6f7276u;

inline constexpr const char* initialPresetKind = "factory";
inline constexpr const char* initialPresetName = "Classic Advanced View";
inline constexpr int initialFactoryPresetIndex = 0;

// The diagnostics log is one file for both editions.
inline constexpr std::array<const char*, 3> diagnosticsFolders { "BrisvaneDSP", "Korvalda", "Diagnostics" };
inline constexpr const char* diagnosticsFileName = "startup.log";

inline constexpr const char* screenshotEnvironmentVariable = "KORVALDA_CAPTURE_SCREENSHOTS";
inline constexpr const char* screenshotCommandWord = "capture-screenshots";

inline constexpr int parameterVersionHint = 1;
inline constexpr int voicesPerModule = 3;

// The LFO rate's default is the same in both editions (its range is not).
inline constexpr float lfoRateDefault = 1.0f;

// A parameter with the value it takes when a stored state or preset lacks it.
struct IdDefault
{
    const char* id;
    float value;
};
} // namespace edition
