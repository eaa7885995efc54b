#pragma once
// The two small overlays of the graphics settings that live outside the settings window: the host
// notice, a short message in the top-left corner that any part of the system can post (3 s, or 8 s and
// coloured for an error; a newer notice replaces the older at once, there is no queue), and the modal
// dialog that asks the user to keep or revert a display change while the runtime awaits confirmation.
//
// PostHostNotice may be called from any thread; the drawing runs on the GUI thread with ImGui.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace Frelk::Wexor {

class GraphicsSettingsRuntime;

// Guards the notice.
std::mutex& HostNoticeMutex();
void PostHostNotice(std::string message, bool isError);
// True while the latest notice's time lasts.
bool HostNoticeActive();
// Draws the notice window while the notice's time lasts.
void DrawHostNotice();

// Where the notice reads the time; null restores the steady clock.
using HostNoticeClock = std::function<std::chrono::steady_clock::time_point()>;
void SetHostNoticeClock(HostNoticeClock clock);

// The "Keep display settings?" dialog; open while the runtime's display change awaits confirmation.
// Call every frame, whether or not the settings window is open.
void DrawDisplayConfirmation();
void DrawDisplayConfirmation(GraphicsSettingsRuntime& runtime);

// Whole seconds shown for the milliseconds left, rounded up: never 0 while any time remains.
unsigned DisplayConfirmationSecondsLeft(unsigned millisecondsLeft);

}  // namespace Frelk::Wexor
