// The per-user data folder on this system, from the environment or the password database.

#include "platform/AppSupport.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace wexor::platform {

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return {};
}

std::string ApplicationSupportDirectory() {
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] != '\0') {
        return dataHome;
    }
    return HomeDirectory() + "/.local/share";
}

}  // namespace wexor::platform
