#pragma once

// The save-data archive: plain host files below one folder, at the guest's own relative paths.
//
// Every operation resolves symbolic links first and refuses a target that ends up outside the folder.
// Every change to an existing file's content is built in a temporary file beside it, flushed to disk
// and renamed over the old file, so a crash or a failed write leaves either the old content or the
// new one, never a mix. No folders are created below the root.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace WexorNativeGame {

enum class FsSaveResult : std::uint8_t {
    Ok,
    NotFound,  // missing, or cannot be opened or created
    AlreadyExists,
    Refused,  // outside the root, not a regular file, or the host refused the removal
    IoError,
};

class FsSaveArchive {
public:
    explicit FsSaveArchive(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& Root() const { return root_; }

    // Creates the root folder with all its parents.
    bool PrepareRoot(std::error_code* error = nullptr) const;

    // The host file a host path (the root joined with a relative path) names, with every symbolic link
    // resolved; empty when that leaves the root or cannot be resolved.
    std::optional<std::filesystem::path> Resolve(const std::filesystem::path& host_path) const;

    // Opens a save file; when it is missing (or no regular file) and `create` is set, creates it empty
    // without ever truncating. `host_path` receives the root joined with the relative path.
    FsSaveResult OpenFile(const std::filesystem::path& relative, bool create, std::filesystem::path* host_path,
                          std::uint64_t* size) const;
    // A new file of `size` zero bytes; an existing one is left untouched.
    FsSaveResult CreateFile(const std::filesystem::path& relative, std::uint64_t size) const;
    // Removes a regular file; a link is not followed (and not removed).
    FsSaveResult DeleteFile(const std::filesystem::path& relative) const;

    // Operations on a file already opened, by the host path OpenFile gave.
    std::optional<std::uint64_t> Size(const std::filesystem::path& host_path) const;
    // Reads up to out.size() bytes at `offset`; the end of the file gives a short count, not a failure.
    bool Read(const std::filesystem::path& host_path, std::uint64_t offset, std::span<std::uint8_t> out,
              std::uint64_t* bytes_read) const;
    // Writes at `offset` (past the end extends the file, the gap reads as zeros); the file must exist.
    bool Write(const std::filesystem::path& host_path, std::uint64_t offset, std::span<const std::uint8_t> data,
               std::uint64_t* new_size) const;
    bool Resize(const std::filesystem::path& host_path, std::uint64_t size) const;

private:
    std::filesystem::path root_;
};

}  // namespace WexorNativeGame
