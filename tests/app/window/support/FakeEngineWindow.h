#pragma once

// An engine window over the renderer host's fakes, opened by the current engine context the way the
// context opens its window: the fake window backend and a recording rendering API handed in for the
// OpenGL id. Keys pushed here reach the window at its next HandleEvents, as a platform's would. The
// rendering API also tells on which thread the frame configuration asked for the active frame, so a test
// sees whether it ran synchronously on the main thread or on the render worker.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "frelk/engine_window/RastelWindow.h"
#include "tests/frelk/support/FakeGfxWindowBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"

namespace Vuri {
class Context;
}

namespace session_test {

class FrameRecordingApi : public wexor::test::RecordingGfxRenderingAPI {
public:
    // Whether StartFrame leaves a frame open for drawing; a test may flip it between host frames.
    std::atomic<bool> activeFrames{true};

    bool HasActiveFrame() const override;
    // The thread of the latest HasActiveFrame; a default id before the first.
    std::thread::id LastFrameCheckThread() const;

private:
    mutable std::mutex mutex_;
    mutable std::thread::id lastFrameCheck_;
};

struct FakeEngineWindow {
    // Opens the window through `context` (whose control deck and console must be initialised).
    explicit FakeEngineWindow(Vuri::Context& context);

    void Key(int keyCode, bool down) { backend->PushKey(keyCode, down); }

    std::shared_ptr<Frelk::RastelWindow> window;
    wexor::test::FakeGfxWindowBackend* backend = nullptr;
    FrameRecordingApi* api = nullptr;
};

}  // namespace session_test
