#pragma once
// Writes a whole file so that readers see either the old or the new contents: a temporary file in
// the same folder, synced, then renamed over the target.
#include <filesystem>
#include <string>
#include <string_view>

namespace Vuri {

struct ConfigWriteResult {
    bool success = false;
    std::string message;  // empty on success
};

ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace Vuri
