// The selection switches: pure parsers and their once-per-process readers.

#include "frelk/wexor/grass/selection/GrassSelectionSwitches.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "frelk/wexor/grass/GrassWorkerThreads.h"

namespace Frelk::Wexor {

// A given text overrides the hardware count; text without a number parses as 0 and is clamped to
// 1.
std::uint32_t ParseGrassWorkerCount(unsigned hardwareThreads, const char* text) {
    if (text != nullptr) {
        const auto value = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
        return std::clamp<std::uint32_t>(value, 1, 32);
    }
    if (hardwareThreads <= 2) {
        return 1;
    }
    // Leaves two hardware threads free: 8 gives 6, and 13 gives 11, just below the cap of 12.
    if (hardwareThreads <= 13) {
        return hardwareThreads - 2;
    }
    return 12;
}

std::uint32_t GrassSelectionWorkerSetting() {
    // The environment is read on the first call only, so later changes to it have no effect in
    // this process.
    static const std::uint32_t count =
        ParseGrassWorkerCount(GrassHardwareThreadCount(), std::getenv("KESTROWE_GRASS_WORKERS"));
    return count;
}

GrassEnvelopeParameters ParseGrassEnvelopeParameters(const char* text) {
    GrassEnvelopeParameters parameters;
    if (text != nullptr) {
        // sscanf stops at the first field that does not parse, and the remaining ones keep their
        // defaults: "0.5" sets just the translation limit.
        std::sscanf(text, "%f,%f,%f", &parameters.translationLimit, &parameters.rowTolerance, &parameters.clipScale);
    }
    for (float* value : {&parameters.translationLimit, &parameters.rowTolerance, &parameters.clipScale}) {
        *value = *value < 0.0f ? 0.0f : *value;
    }
    return parameters;
}

GrassEnvelopeParameters GrassCandidateEnvelopeParameters() {
    static const GrassEnvelopeParameters parameters =
        ParseGrassEnvelopeParameters(std::getenv("KESTROWE_GRASS_ENVELOPE"));
    return parameters;
}

// On by default: an unset variable or any text not starting with '0' enables it.
bool ParseGrassCandidateCacheSwitch(const char* text) {
    return text == nullptr || text[0] != '0';
}

// Off by default: only text starting with '1' enables it, so "true" leaves it off.
bool ParseGrassOptInSwitch(const char* text) {
    return text != nullptr && text[0] == '1';
}

bool GrassCandidateCacheEnabled() {
    static const bool enabled = ParseGrassCandidateCacheSwitch(std::getenv("KESTROWE_GRASS_CANDIDATE_CACHE"));
    return enabled;
}

bool GrassSelectionVerifyEnabled() {
    static const bool enabled = ParseGrassOptInSwitch(std::getenv("KESTROWE_GRASS_SELECTION_VERIFY"));
    return enabled;
}

bool GrassSelectionHashEnabled() {
    static const bool enabled = ParseGrassOptInSwitch(std::getenv("KESTROWE_GRASS_SELECTION_HASH"));
    return enabled;
}

bool GrassGpuSelectionEnabled() {
    // Uses the default-on parser, so GPU selection runs unless the variable starts with '0', while
    // its verification below has to be asked for.
    static const bool enabled = ParseGrassCandidateCacheSwitch(std::getenv("KESTROWE_GRASS_GPU_SELECTION"));
    return enabled;
}

bool GrassGpuSelectionVerifyEnabled() {
    static const bool enabled = ParseGrassOptInSwitch(std::getenv("KESTROWE_GRASS_GPU_SELECTION_VERIFY"));
    return enabled;
}

}  // namespace Frelk::Wexor
