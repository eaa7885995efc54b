#pragma once

// The save-data archive: plain host files below one folder, at the guest's own relative paths.
//
// Every operation resolves symbolic links first and refuses a target that ends up outside the folder.
// Files the game changes are worked on through FsSaveFile: one working copy per file, shared by every
// session on it, made durable at commit points. A new file is built in a temporary beside it and moved
// into place only when nothing exists there yet. The archive holds at most Capacity() bytes in all
// (file sizes, pending working copies at their new size); a change beyond that is refused as out of
// space, and the first refusal is reported with the folder, the capacity and the bytes used. As on the
// console, the archive holds the game's files: those it opened or created through the archive. Whatever
// else lies in the folder (a user's backup, our own temporaries and lock) takes none of the room. No
// folders are created below the root. Preparing the root the first time removes the
// temporaries that crashed runs left behind.
//
// The room a change needs is checked against the sizes the archive last saw of the game's files (as they
// were opened, created and committed, pending changes at their new size), so the check costs the same in
// a folder of thousands of saves as in an empty one; only a change that those sizes refuse reads every
// file again (a save removed behind the archive's back then frees its room).
//
// One archive writes a folder within a process: two would each keep working copies of the same files,
// and the later commit would drop the other's acknowledged writes. Preparing a root that another live
// archive of this process has prepared is refused until that archive is gone.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

namespace WexorNativeGame {

class FsSaveFile;

enum class FsSaveResult : std::uint8_t {
    Ok,
    NotFound,  // missing, or cannot be opened or created
    AlreadyExists,
    Refused,  // outside the root, not a regular file, or the host refused the removal
    OutOfSpace,
    IoError,
};

// Held through std::shared_ptr: the files it hands out keep it alive for their capacity checks.
class FsSaveArchive : public std::enable_shared_from_this<FsSaveArchive> {
public:
    FsSaveArchive(std::filesystem::path root, std::uint64_t capacity);
    FsSaveArchive(const FsSaveArchive&) = delete;
    FsSaveArchive& operator=(const FsSaveArchive&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::uint64_t Capacity() const { return capacity_; }

    ~FsSaveArchive();

    // Creates the root folder with all its parents; the first success sweeps stale temporaries. False
    // (with std::errc::device_or_resource_busy) while another archive of this process writes the folder.
    bool PrepareRoot(std::error_code* error = nullptr);

    // The host file a host path (the root joined with a relative path) names, with every symbolic link
    // resolved; empty when that leaves the root or cannot be resolved.
    std::optional<std::filesystem::path> Resolve(const std::filesystem::path& host_path) const;

    // Opens a save file; when it is missing (or no regular file) and `create` is set, creates it empty
    // without ever truncating. `host_path` receives the root joined with the relative path.
    FsSaveResult OpenFile(const std::filesystem::path& relative, bool create, std::filesystem::path* host_path,
                          std::uint64_t* size);
    // A new file of `size` zero bytes; an existing one is left untouched.
    FsSaveResult CreateFile(const std::filesystem::path& relative, std::uint64_t size);
    // Removes a regular file, with its pending changes; a link is not followed (and not removed).
    FsSaveResult DeleteFile(const std::filesystem::path& relative);

    // The shared working file of a host path OpenFile gave; null when it resolves outside the root.
    std::shared_ptr<FsSaveFile> File(const std::filesystem::path& host_path);
    // Commits every file with pending changes; false when any of them failed.
    bool CommitAll();

    // What the game's files take in bytes, read from the folder, pending changes included, leaving out the
    // file `except`; empty when the folder cannot be read.
    std::optional<std::uint64_t> UsedBytes(const std::filesystem::path& except) const;
    // Whether `size` more bytes fit beside `used`; the first refusal is reported on standard error.
    bool HasRoom(std::uint64_t used, std::uint64_t size) const;
    // Whether the game's files but `except` leave room for `size` bytes: from the sizes last seen, and
    // from the folder when those refuse. IoError when the folder cannot be read then.
    FsSaveResult RoomFor(const std::filesystem::path& except, std::uint64_t size) const;
    // A file of the game's now has `size` bytes on disk (a commit made it so).
    void NoteSize(const std::filesystem::path& target, std::uint64_t size) const;

private:
    // The game's files but `except` by the sizes last seen, pending changes at their new size.
    std::uint64_t KnownUsedBytes(const std::filesystem::path& except) const;
    void Hold(const std::filesystem::path& target, std::uint64_t size) const;
    void Recount() const;

    std::filesystem::path root_;
    std::uint64_t capacity_;
    bool swept_ = false;
    mutable bool refusal_reported_ = false;  // a diagnostic latch: the user learns once why saves fail
    // The game's files, by resolved host path, with their sizes as last seen, and those sizes' sum.
    mutable std::map<std::filesystem::path, std::uint64_t> held_;
    mutable std::uint64_t held_bytes_ = 0;
    std::map<std::filesystem::path, std::weak_ptr<FsSaveFile>> files_;  // by resolved host path
    std::filesystem::path writing_;                                     // the folder this archive writes, once prepared
};

}  // namespace WexorNativeGame
