/*
 * Shows one short-lived message in the top left corner of the main viewport. Posting stores the
 * text, its error flag and a deadline, and a later post replaces the earlier one instead of
 * queueing behind it. Drawing and the activity test compare that deadline with the current time,
 * so nothing has to clear an expired notice. The notice and the replaceable clock share one mutex.
 */
#include "frelk/wexor/settings_panel/HostNotice.h"

#include <utility>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"

namespace Frelk::Wexor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kNoticeLifetime = std::chrono::seconds(3);
// An error posted at 10 s shows until 18 s, an ordinary notice until 13 s.
constexpr auto kErrorNoticeLifetime = std::chrono::seconds(8);
const ImVec4 kNoticeErrorColour(1.0f, 0.45f, 0.40f, 1.0f);

struct HostNoticeState {
    std::string message;
    bool isError = false;
    Clock::time_point deadline{};  // the epoch: nothing shows
};

// Both guarded by HostNoticeMutex().
HostNoticeState& Notice() {
    static HostNoticeState notice;
    return notice;
}

HostNoticeClock& NoticeClock() {
    static HostNoticeClock clock;
    return clock;
}

// The caller must hold HostNoticeMutex(). An installed clock runs under that lock, so it must not
// call back into functions here that take it: std::mutex is not recursive.
Clock::time_point NowLocked() {
    const HostNoticeClock& clock = NoticeClock();
    return clock ? clock() : Clock::now();
}

}  // namespace

std::mutex& HostNoticeMutex() {
    static std::mutex mutex;
    return mutex;
}

// An empty function brings back the steady clock. A deadline already stored is not converted to
// the new clock.
void SetHostNoticeClock(HostNoticeClock clock) {
    std::lock_guard lock(HostNoticeMutex());
    NoticeClock() = std::move(clock);
}

void PostHostNotice(std::string message, bool isError) {
    std::lock_guard lock(HostNoticeMutex());
    HostNoticeState& notice = Notice();
    notice.message = std::move(message);
    notice.isError = isError;
    notice.deadline = NowLocked() + (isError ? kErrorNoticeLifetime : kNoticeLifetime);
}

bool HostNoticeActive() {
    std::lock_guard lock(HostNoticeMutex());
    return NowLocked() < Notice().deadline;
}

void DrawHostNotice() {
    HostNoticeState notice;
    Clock::time_point now;
    {
        // Copies the notice and the time together, then releases the lock, so posting threads do
        // not wait while ImGui draws.
        std::lock_guard lock(HostNoticeMutex());
        notice = Notice();
        now = NowLocked();
    }
    if (now >= notice.deadline) {
        return;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + 16.0f, viewport->WorkPos.y + 16.0f), ImGuiCond_Always,
                            ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.75f);
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##KesTroweHostNotice", nullptr, flags)) {
        if (notice.isError) {
            PanelWidgets::TextColored(kNoticeErrorColour, "%s", notice.message.c_str());
        } else {
            PanelWidgets::Text("%s", notice.message.c_str());
        }
    }
    // ImGui requires End() even when Begin() returned false.
    ImGui::End();
}

}  // namespace Frelk::Wexor
