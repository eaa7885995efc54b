#pragma once

// A scripted input timeline: when a run loads one, the guest receives its frames instead of the polled
// host input. This build reads no timeline files: the only timeline is the empty one, which is disabled
// and samples neutral input.

#include <cstdint>
#include <filesystem>

#include "game/input/model/InputFrames.h"

namespace WexorNativeGame {

class NativeA32InputTimeline {
public:
    // An empty path gives the empty timeline; any other path throws std::runtime_error
    // ("--input-timeline is not available in this build").
    static NativeA32InputTimeline LoadFile(const std::filesystem::path& path);

    // True when a timeline file was loaded.
    bool Enabled() const { return !mSourcePath.empty(); }
    // The scripted frame of the segment holding the guest or run frame; neutral with segment -1 outside
    // every segment.
    NativeA32InputFrame Sample(std::uint32_t guestFrame, std::uint32_t runFrame) const;

private:
    std::filesystem::path mSourcePath;
};

}  // namespace WexorNativeGame
