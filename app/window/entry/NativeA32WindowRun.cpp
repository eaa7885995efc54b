// The session's run: Setup, then the savestate conversion or the frame loop, then the exit outputs. It calls
// the setup, the savestates and the host frame, so it is linked only into the executable that has them.

#include <cstdio>
#include <stdexcept>

#include "app/window/NativeA32WindowSession.h"
#include "app/window/NativeSessionMembers.h"

namespace WexorA32Window {

void NativeA32WindowSession::Run() {
    Setup();
    if (!members_->launch_.convertStatePath.empty()) {
        const bool saved =
            SaveState(members_->launch_.convertStatePath, false, members_->savestates_.State().initialStateSettings);
        Finish();
        if (!saved) {
            throw std::runtime_error("savestate conversion failed: " +
                                     (members_->savestates_.State().savestateError.empty()
                                          ? std::string("a host continuation is pending")
                                          : members_->savestates_.State().savestateError));
        }
        return;
    }
    // A headless session has no window: its running flag ends the loop where closing the window would.
    while (members_->frame_.SessionRunning() && !GuestExited() && RunFrame()) {
    }
    Finish();
    // Without a window, the run's extent is the one sign of what it did.
    if (members_->launch_.headless) {
        std::fprintf(stderr, "wexor_native_game: headless run ended after %llu host frames and %u guest refreshes\n",
                     static_cast<unsigned long long>(members_->hostFrameStats_.host_frame_index),
                     members_->hostFrameStats_.guest_refreshes_run);
    }
}

void RunWexorNativeA32Window(const WexorNativeGameLaunch& launch) {
    NativeA32WindowSession session(launch);
    session.Run();
}

}  // namespace WexorA32Window
