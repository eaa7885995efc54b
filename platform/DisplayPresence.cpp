/*
 * Judges by two environment variables alone, either of which suffices; no connection to the
 * display server is attempted.
 */
#include "platform/DisplayPresence.h"

#include <cstdlib>

namespace wexor::platform {

namespace {

bool Names(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable() {
    return Names("DISPLAY") || Names("WAYLAND_DISPLAY");
}

}  // namespace wexor::platform
