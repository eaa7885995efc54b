#pragma once
// The environment switches of the grass selection. Each is parsed by a pure function (so every text
// can be tested) and read once per process by a thin wrapper. Parsing never throws.
#include <cstdint>

namespace Frelk::Wexor {

// Selection workers: with no override, 1 up to 2 hardware threads, two fewer up to 13 and 12 beyond, so
// the render and driver threads keep a core each. An override "KESTROWE_GRASS_WORKERS" is read as a
// base-10 unsigned number whose low 32 bits are used: 0 (and text without digits) gives 1, 32 or more 32.
std::uint32_t ParseGrassWorkerCount(unsigned hardwareThreads, const char* text);
// "KESTROWE_GRASS_WORKERS" with the grass layer's hardware thread count, read once.
std::uint32_t GrassSelectionWorkerSetting();

struct GrassEnvelopeParameters {
    float translationLimit = 96.0f;
    float rowTolerance = 0.04f;
    float clipScale = 2.0f;

    friend bool operator==(const GrassEnvelopeParameters&, const GrassEnvelopeParameters&) = default;
};

// "translation,row,clip"; fields that do not parse keep their defaults and negative values become 0.
GrassEnvelopeParameters ParseGrassEnvelopeParameters(const char* text);
// "KESTROWE_GRASS_ENVELOPE", read once.
GrassEnvelopeParameters GrassCandidateEnvelopeParameters();

// On unless the text is given and starts with '0'.
bool ParseGrassCandidateCacheSwitch(const char* text);
// On only when the text is given and starts with '1'.
bool ParseGrassOptInSwitch(const char* text);

// "KESTROWE_GRASS_CANDIDATE_CACHE", "KESTROWE_GRASS_SELECTION_VERIFY" and "KESTROWE_GRASS_SELECTION_HASH",
// each read once.
bool GrassCandidateCacheEnabled();
bool GrassSelectionVerifyEnabled();
bool GrassSelectionHashEnabled();
// "KESTROWE_GRASS_GPU_SELECTION" (on unless it starts with '0') and "KESTROWE_GRASS_GPU_SELECTION_VERIFY"
// (on only when it starts with '1'), each read once.
bool GrassGpuSelectionEnabled();
bool GrassGpuSelectionVerifyEnabled();

}  // namespace Frelk::Wexor
