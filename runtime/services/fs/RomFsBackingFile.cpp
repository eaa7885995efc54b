// The RomFS image reader of a RomFS session (RomFsBackingFile.h).

#include "runtime/services/fs/RomFsBackingFile.h"

#include <limits>

namespace WexorNativeGame {

// Serves positioned reads of the RomFS image through one shared stream that is opened on first
// use, and reports through `reopened` whether this call did the opening.
bool NativeA32DmrHostServices::RomFsBackingFile::Read(std::uint64_t offset, std::span<std::uint8_t> buffer,
                                                      bool* reopened) {
    if (reopened != nullptr) {
        *reopened = false;
    }
    // Both values become signed stream types below, so anything above the signed 64-bit maximum is
    // refused before the cast.
    constexpr auto kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (offset > kMaxSigned || buffer.size() > kMaxSigned) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (!stream_.is_open()) {
        stream_.clear();
        stream_.open(path_, std::ios::binary | std::ios::in);
        if (!stream_.is_open()) {
            return false;
        }
        if (reopened != nullptr) {
            *reopened = true;
        }
    }
    // A read that ran past the end leaves the fail bit set, and the next seek would fail without
    // this.
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    if (!buffer.empty()) {
        stream_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    }
    return !stream_.fail();
}

}  // namespace WexorNativeGame
