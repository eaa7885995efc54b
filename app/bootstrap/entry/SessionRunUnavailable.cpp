// The window session's run in a tree whose session has no set-up and host frame yet: the executable links
// and answers its tool modes, and a launch ends with this error instead of a run that cannot happen.

#include <stdexcept>

#include "app/window/NativeA32WindowSession.h"

namespace WexorA32Window {

void RunWexorNativeA32Window(const WexorNativeGameLaunch& /*launch*/) {
    throw std::runtime_error("the window session cannot run in this build: its set-up and host frame are not built");
}

}  // namespace WexorA32Window
