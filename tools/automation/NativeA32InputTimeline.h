#pragma once

// A scripted input timeline ("wexor.native_game.input_timeline.v1"): when a run loads one, the guest
// receives its frames instead of the polled host input. The file lists segments of frames, each with
// the buttons, sticks, touch and motion the guest reads while the segment lasts; outside every segment
// the guest reads neutral input. Loaded once, read-only afterwards.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/input/NativeControlMapping.h"
#include "game/input/model/InputFrames.h"

namespace WexorNativeGame {

inline constexpr const char* kNativeA32InputTimelineSchema = "wexor.native_game.input_timeline.v1";

class NativeA32InputTimeline {
public:
    // The input of frames start_frame <= f < end_frame_exclusive. The input holds what the file sets and
    // the neutral reading elsewhere.
    struct Segment {
        NativeA32InputFrame input;
        std::uint32_t start_frame = 0;
        std::uint32_t end_frame_exclusive = 0;
    };

    // An empty path gives the disabled timeline without touching the file system. Otherwise the whole
    // file is read and checked; the first rule it breaks throws std::runtime_error naming the file or the
    // key (a file that is not JSON throws the JSON library's parse error).
    static NativeA32InputTimeline LoadFile(const std::filesystem::path& path);
    // The checks of LoadFile over a parsed document of the file at `path` (named in messages, and the
    // timeline's source).
    static NativeA32InputTimeline Parse(const nlohmann::json& document, const std::filesystem::path& path);

    // True when a timeline file was loaded.
    bool Enabled() const { return !source_path_.empty(); }
    std::size_t SegmentCount() const { return segments_.size(); }
    // The loaded file, absolute and lexically normal; empty when disabled.
    const std::filesystem::path& SourcePath() const { return source_path_; }
    NativeA32InputTimelineFrameOrigin FrameOrigin() const { return frame_origin_; }

    // The scripted frame of the segment holding the run frame (frame origin run) or the guest frame;
    // neutral with segment -1 outside every segment. `timeline_backed` tells whether a timeline is loaded.
    NativeA32InputFrame Sample(std::uint32_t guestFrame, std::uint32_t runFrame) const;

private:
    std::filesystem::path source_path_;
    std::vector<Segment> segments_;
    NativeA32InputTimelineFrameOrigin frame_origin_ = NativeA32InputTimelineFrameOrigin::Guest;
};

}  // namespace WexorNativeGame
