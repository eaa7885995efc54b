#pragma once
// The per-user data folder that stands in for Application Support: $XDG_DATA_HOME, or else
// $HOME/.local/share. Everything that names Application Support goes through this function.
#include <string>

namespace wexor::platform {

std::string ApplicationSupportDirectory();
// $HOME, or the home directory of the current user's password-database entry; empty if neither.
std::string HomeDirectory();

}  // namespace wexor::platform
