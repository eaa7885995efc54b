#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vuri {

class FileHelper {
public:
    // The whole file, or an empty vector when it cannot be opened or is 2 GiB or larger. A failure
    // while reading raises std::runtime_error.
    static std::vector<char> ReadAllBytes(const std::string& path);
    // Writes to a temporary file beside the target, flushes it and renames it over the target, so a
    // failed write leaves the old file as it was. Missing parent folders are created. Returns whether
    // the file was written; failures are logged.
    static bool WriteAllBytes(const std::string& path, const std::vector<uint8_t>& data);
};

}  // namespace Vuri
