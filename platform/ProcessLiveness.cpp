#include "platform/ProcessLiveness.h"

#include <cerrno>
#include <limits>

#include <signal.h>
#include <sys/types.h>

namespace wexor::platform {

bool ProcessIsRunning(long long pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    // Signal 0 checks only; EPERM means the process exists but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace wexor::platform
