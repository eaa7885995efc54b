#pragma once

// The usage text a rejected command line prints: the launch-profile form and the full option form. Two
// options the runtime accepts are left out on purpose: "--parallel-presentation" (the default) and
// "--savestate-action" (for scripted runs).

#include <string>

namespace WexorNativeGame {

// The two lines, each ending in a line feed.
const std::string& WexorNativeGameUsageText();

}  // namespace WexorNativeGame

// Writes the usage text to standard error.
void PrintWexorNativeGameUsage();
