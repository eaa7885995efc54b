#pragma once
// Where this program and its bundle live. The staging folder keeps a bundle's layout:
// <bundle>/Contents/MacOS/<executable>, <bundle>/Contents/Resources, <bundle>/Contents/Frameworks.
#include <string>

namespace wexor::platform {

// The running executable's absolute path (from /proc/self/exe); empty if it cannot be read.
std::string ExecutablePath();
// The bundle's resource folder: Contents/Resources when the executable sits in Contents/MacOS,
// otherwise the executable's own folder (as for an executable outside a bundle).
std::string MainBundleResourcePath();

}  // namespace wexor::platform
