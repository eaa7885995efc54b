// System log lines, written to standard error.

#include "platform/SystemLog.h"

#include <cstdio>

namespace wexor::platform {

void SystemLog(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

}  // namespace wexor::platform
