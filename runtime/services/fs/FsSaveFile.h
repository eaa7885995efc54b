#pragma once

// One save file while the game works on it, shared by every session that opened it, so that no session
// ever overwrites what another one wrote. The first change copies the save into a working copy beside it
// (holes stay holes) and every later change lands there in place: a change costs the bytes it writes,
// never the file's size. Commit makes the working copy the save in one step (synced, then renamed over
// it); until then the save on disk is the previous complete version, which is what a crash leaves.
// Reads see the working copy. A change that would take the archive past its capacity is refused before
// anything changes. Dropping the last reference commits what is still pending.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "runtime/services/fs/HostFileDescriptor.h"

namespace WexorNativeGame {

class FsSaveArchive;

enum class FsSaveChange : std::uint8_t {
    Ok,
    OutOfSpace,  // the archive's capacity would be exceeded; nothing changed
    IoError,
};

class FsSaveFile {
public:
    // `target` is the resolved host file (FsSaveArchive::File makes these).
    FsSaveFile(std::shared_ptr<const FsSaveArchive> archive, std::filesystem::path target);
    ~FsSaveFile();
    FsSaveFile(const FsSaveFile&) = delete;
    FsSaveFile& operator=(const FsSaveFile&) = delete;

    const std::filesystem::path& Target() const { return target_; }
    // Changes not yet committed exist.
    bool Pending() const { return working_.Valid(); }

    // The size the game sees: the working copy's while one exists, else the save's on disk.
    std::optional<std::uint64_t> Size() const;
    // Reads up to out.size() bytes at `offset`; the end of the file gives a short count, not a failure.
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out, std::uint64_t* bytes_read) const;
    // Writes at `offset` (past the end extends the file, the gap reads as zeros).
    FsSaveChange Write(std::uint64_t offset, std::span<const std::uint8_t> data, std::uint64_t* new_size);
    FsSaveChange Resize(std::uint64_t size);

    // Makes pending changes the save; true when there were none. A failure keeps them pending.
    bool Commit();
    // Forgets pending changes (the save was deleted).
    void Discard();

private:
    bool BeginWorkingCopy();
    FsSaveChange CheckRoom(std::uint64_t new_size) const;

    std::shared_ptr<const FsSaveArchive> archive_;
    std::filesystem::path target_;
    std::filesystem::path working_path_;
    HostFileDescriptor working_;
    std::uint64_t size_ = 0;  // of the working copy
};

}  // namespace WexorNativeGame
