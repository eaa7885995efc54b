#pragma once
// Whole-file reads and writes of the engine, and the resolution of symbolic links that decides where
// a write really lands. Writes never leave a half-written target: they go through WriteFileAtomically.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace Vuri {

class FileHelper {
public:
    // The whole file, or an empty vector when it cannot be opened or is 2 GiB or larger. A failure
    // while reading raises std::runtime_error.
    static std::vector<char> ReadAllBytes(const std::string& path);
    // Writes to a temporary file beside the target, flushes it and renames it over the target, so a
    // failed write leaves the old file as it was. Missing parent folders are created; a target that is
    // a symbolic link has its final target replaced. Returns whether the file was written; failures
    // are logged.
    static bool WriteAllBytes(const std::string& path, const std::vector<std::uint8_t>& data);

    // Follows the chain of symbolic links at the path's last component (a relative link against the
    // folder holding it) to the entry it ends at, which need not exist. A path that is no link comes
    // back unchanged. A chain longer than 40 links fails with ELOOP.
    static std::filesystem::path ResolveLinks(const std::filesystem::path& path, std::error_code& error);
    // The absolute location the path names once every link on it is resolved, also a dangling last
    // one; components that do not exist yet are appended in lexically normal form.
    static std::filesystem::path RealPath(const std::filesystem::path& path, std::error_code& error);
};

}  // namespace Vuri
