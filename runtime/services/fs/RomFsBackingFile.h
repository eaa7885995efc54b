#pragma once

// The reader of a RomFS session: the prepared RomFS image, opened on the first read and kept open
// until the session closes. The mutex makes each seek-and-read one step.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>

#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorNativeGame {

class NativeA32DmrHostServices::RomFsBackingFile {
public:
    explicit RomFsBackingFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const { return path_; }

    // Fills the whole buffer from `offset` (a short read fails); `reopened` tells whether this call
    // had to open the image.
    bool Read(std::uint64_t offset, std::span<std::uint8_t> buffer, bool* reopened);

private:
    std::filesystem::path path_;
    std::ifstream stream_;
    std::mutex mutex_;
};

}  // namespace WexorNativeGame
