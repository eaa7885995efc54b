/*
 * Builds a window over test fakes and has the engine context open it. The fakes' ownership is
 * handed on, so the struct keeps raw pointers for pushing keys and reading recorded calls.
 */
#include "tests/app/window/support/FakeEngineWindow.h"

#include <stdexcept>
#include <utility>

#include "vuri/Context.h"
#include "vuri/window/gui/Gui.h"

namespace session_test {

bool FrameRecordingApi::HasActiveFrame() const {
    std::lock_guard lock(mutex_);
    // A const query can record its caller because the lock and the stored id are mutable.
    lastFrameCheck_ = std::this_thread::get_id();
    return activeFrames.load();
}

std::thread::id FrameRecordingApi::LastFrameCheckThread() const {
    std::lock_guard lock(mutex_);
    return lastFrameCheck_;
}

FakeEngineWindow::FakeEngineWindow(Vuri::Context& context) {
    // No GUI: the host frame's GUI steps are skipped, and no ImGui backend needs a platform window.
    window = std::make_shared<Frelk::RastelWindow>(std::shared_ptr<Vuri::Gui>{});
    auto ownedBackend = std::make_unique<wexor::test::FakeGfxWindowBackend>();
    auto ownedApi = std::make_unique<FrameRecordingApi>();
    // Taken before the moves below empty the unique_ptrs.
    backend = ownedBackend.get();
    api = ownedApi.get();
    window->HandBackendsForTesting(std::move(ownedApi), std::move(ownedBackend));
    if (!context.InitWindow(window) || context.GetWindow() != window) {
        throw std::runtime_error("the engine context did not open the fake window");
    }
    // Drops whatever opening the window recorded, so a test's log starts empty.
    backend->calls.clear();
    api->calls.clear();
}

}  // namespace session_test
