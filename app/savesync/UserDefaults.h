#pragma once

// Boolean user preferences kept in one small JSON object file, standing in for the platform's per-user
// defaults store. A missing file, a missing key or a value that is not a boolean reads as the given
// fallback. Writes replace the file atomically; a file that does not parse is moved aside first, never
// overwritten. Not thread-safe: callers serialise access.

#include <filesystem>
#include <string>

namespace WexorNativeGame {

class UserDefaults {
public:
    explicit UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

    // "user-defaults.json" in the product's data folder.
    static std::filesystem::path DefaultFile();

    bool ReadBool(const std::string& key, bool fallback) const;
    // Returns whether the value reached the file.
    bool WriteBool(const std::string& key, bool value) const;

    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace WexorNativeGame
