#pragma once
// The system log of this machine: standard error, one line per message.
#include <string_view>

namespace wexor::platform {

void SystemLog(std::string_view message);

}  // namespace wexor::platform
