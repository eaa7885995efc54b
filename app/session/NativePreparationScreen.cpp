/*
 * Decides from the caller's status and time points when the guest may start and when the covering
 * screen goes away, and paints that screen with ImGui. HoldsGuest makes the step out of preparing,
 * ObserveFrame the step to finished, and Draw only reads the phase and the smooth-frame count they
 * leave behind. The times and counts they gather also feed the diagnostic line, whose numbers stop
 * changing once the finished phase is reached.
 */
#include "app/session/NativePreparationScreen.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include <imgui.h>

namespace WexorNativeGame {

namespace {

// Also the denominator of the first-frames progress bar, so the bar is full exactly when the run
// is long enough.
constexpr uint32_t kSmoothFramesToFinish = 10;
constexpr double kSmoothFrameMilliseconds = 100.0;
constexpr double kFirstFramesLimitSeconds = 30.0;

double SecondsBetween(NativePreparationScreen::Clock::time_point from, NativePreparationScreen::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct StatusLine {
    char text[64];
    float progress;
};

}  // namespace

// Once this has released the guest it ignores the status, so a backend that later reports unready
// work cannot stop the guest again.
bool NativePreparationScreen::HoldsGuest(const Frelk::RendererDuomar::PicaPreparationStatus& status,
                                         Clock::time_point now) {
    if (phase_ != kPreparing) {
        return false;
    }
    // The wait is measured from the first call, not from construction. Created at 0 s, first asked
    // at 2 s and ready at 5 s gives 5 s of startup and 3 s of wait.
    if (!hold_started_) {
        hold_started_ = true;
        hold_started_at_ = now;
    }
    total_programs_ = status.total_programs;
    if (!status.programs_ready || !status.upscaler_ready) {
        return true;
    }
    phase_ = kFirstFrames;
    startup_seconds_ = SecondsBetween(created_at_, now);
    wait_seconds_ = SecondsBetween(hold_started_at_, now);
    // ObserveFrame measures its time limit from here, so this must be set in the same step that
    // enters the first-frames phase.
    ready_at_ = now;
    return false;
}

void NativePreparationScreen::ObserveFrame(double frame_milliseconds, Clock::time_point now) {
    if (phase_ != kFirstFrames) {
        return;
    }
    ++first_frames_observed_;
    // One slow frame restarts the run: after nine smooth frames, a frame of exactly 100 ms sets
    // the count to 0 and ten more are needed.
    consecutive_smooth_frames_ = frame_milliseconds < kSmoothFrameMilliseconds ? consecutive_smooth_frames_ + 1 : 0;
    first_frames_seconds_ = SecondsBetween(ready_at_, now);
    // The time limit is tested only when a frame is reported, so a long frame can carry the phase
    // past 30 s.
    if (consecutive_smooth_frames_ >= kSmoothFramesToFinish || first_frames_seconds_ >= kFirstFramesLimitSeconds) {
        phase_ = kFinished;
    }
}

std::string NativePreparationScreen::InitialPreparationLine() const {
    char line[256];
    std::snprintf(line, sizeof(line),
                  "KESTROWE_INITIAL_PREPARATION parts=%zu startup_seconds=%.3f wait_seconds=%.3f first_frames=%u "
                  "first_frames_seconds=%.3f\n",
                  static_cast<size_t>(total_programs_), startup_seconds_, wait_seconds_, first_frames_observed_,
                  first_frames_seconds_);
    return line;
}

void NativePreparationScreen::Draw(const Frelk::RendererDuomar::PicaPreparationStatus& status) const {
    if (phase_ == kFinished) {
        return;
    }
    StatusLine line{};
    if (phase_ == kPreparing && !status.programs_ready) {
        std::snprintf(line.text, sizeof(line.text), "Programs %zu / %zu", static_cast<size_t>(status.prepared_programs),
                      static_cast<size_t>(status.total_programs));
        // With no programs to prepare the division would be by zero, so the bar is shown full;
        // otherwise 30 of 120 programs gives 0.25.
        line.progress = status.total_programs == 0 ? 1.0f
                                                   : static_cast<float>(static_cast<double>(status.prepared_programs) /
                                                                        static_cast<double>(status.total_programs));
    } else if (phase_ == kFirstFrames) {
        std::snprintf(line.text, sizeof(line.text), "First frames");
        line.progress = static_cast<float>(std::min(consecutive_smooth_frames_, kSmoothFramesToFinish)) /
                        static_cast<float>(kSmoothFramesToFinish);
    } else {
        std::snprintf(line.text, sizeof(line.text), "Upscaler");
        line.progress = 1.0f;
    }

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const ImVec2 origin = viewport->Pos;
    const ImVec2 size = viewport->Size;
    // The opaque fill hides whatever the guest has rendered below, and it must come first because
    // later shapes in a draw list cover earlier ones.
    draw->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), IM_COL32(0, 0, 0, 255));

    // Sizes follow a 720-pixel-high layout and never shrink below it: a height of 1440 gives 2,
    // while 480 still gives 1.
    const float scale = std::max(size.y / 720.0f, 1.0f);
    ImFont* font = ImGui::GetFont();
    const float title_size = scale * 1.6f * ImGui::GetFontSize();
    const float status_size = scale * 1.1f * ImGui::GetFontSize();
    const float cx = origin.x + size.x * 0.5f;
    const float cy = origin.y + size.y * 0.5f;

    const char* title = "Preparing the renderer";
    const ImVec2 title_extent = font->CalcTextSizeA(title_size, FLT_MAX, 0.0f, title);
    draw->AddText(font, title_size, ImVec2(cx - title_extent.x * 0.5f, cy - 2.0f * title_extent.y),
                  IM_COL32(235, 235, 235, 255), title);

    const ImVec2 status_extent = font->CalcTextSizeA(status_size, FLT_MAX, 0.0f, line.text);
    draw->AddText(font, status_size, ImVec2(cx - status_extent.x * 0.5f, cy - status_extent.y * 0.5f),
                  IM_COL32(170, 170, 170, 255), line.text);

    // A 1280x720 window gets a bar of 512 pixels, 40% of its width; at 3440x1440 the cap of 1280
    // applies instead of 1376.
    const float bar_width = std::min(0.4f * size.x, 640.0f * scale);
    const float bar_height = 6.0f * scale;
    const ImVec2 bar_min(cx - bar_width * 0.5f, cy + 1.5f * status_extent.y);
    draw->AddRectFilled(bar_min, ImVec2(bar_min.x + bar_width, bar_min.y + bar_height), IM_COL32(50, 50, 50, 255));
    const float filled = bar_width * std::min(line.progress, 1.0f);
    draw->AddRectFilled(bar_min, ImVec2(bar_min.x + filled, bar_min.y + bar_height), IM_COL32(200, 200, 200, 255));
}

}  // namespace WexorNativeGame
