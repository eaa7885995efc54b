#pragma once

// A test hook for tests that look at the window from outside (an X capture): they must know when the game's
// picture is on the screen, which a fixed sleep cannot tell on a loaded machine. With the environment
// variable WEXOR_TEST_PRESENTED_FRAME_FILE naming a file, the window session writes that file once the
// WEXOR_TEST_PRESENTED_FRAME-th frame showing the game (the renderer's preparation screen gone) has been
// handed to presentation (1 when that variable is unset); the file holds the frame's count and a line
// feed and is replaced atomically, so a reader never sees it half written. Without the variable nothing
// changes. A count that is not a whole number from 1 up switches the hook off with one line on standard
// error naming the variable.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace WexorNativeGame {

inline constexpr const char* kPresentedFrameFileVariable = "WEXOR_TEST_PRESENTED_FRAME_FILE";
inline constexpr const char* kPresentedFrameCountVariable = "WEXOR_TEST_PRESENTED_FRAME";

struct PresentedFrameMarkerRequest {
    std::filesystem::path file;
    std::uint64_t frame = 1;
};

// The request the two variables' values make (null: unset); nothing without a file, and nothing with
// `error` set for a count that is not a whole number from 1 up.
std::optional<PresentedFrameMarkerRequest> ParsePresentedFrameMarkerRequest(const char* file, const char* frame,
                                                                            std::string* error);

class PresentedFrameMarker {
public:
    PresentedFrameMarker() = default;
    explicit PresentedFrameMarker(std::optional<PresentedFrameMarkerRequest> request) : request_(std::move(request)) {}

    // From the process environment; a refused count is reported on standard error.
    static PresentedFrameMarker FromEnvironment();

    // Counts one presented frame showing the game; writes the file at the requested one. A file that cannot
    // be written is reported once on standard error.
    void FramePresented();

    std::uint64_t FramesCounted() const { return counted_; }

private:
    std::optional<PresentedFrameMarkerRequest> request_;
    std::uint64_t counted_ = 0;
};

}  // namespace WexorNativeGame
