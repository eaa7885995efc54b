#pragma once
// One runtime per data folder: the holder of this lock is the only process that may write the
// folder's configuration, saves and savestates. The lock is an advisory lock on the file
// "runtime.lock" in the folder, held for the lifetime of the object and released by the system when
// the process ends in any way, so a crash never leaves the folder locked. The file itself stays
// (removing it could race with the next holder); it records the holder's process id for the message
// a second runtime gets.
#include <filesystem>
#include <memory>
#include <string>

namespace Vuri {

class DataFolderLock {
public:
    static constexpr const char* kFileName = "runtime.lock";

    // Takes the lock of the folder, which must exist. Null, with a message naming the folder in
    // *error (when error is not null), when another holder has it or the lock file cannot be made.
    static std::unique_ptr<DataFolderLock> Acquire(const std::filesystem::path& folder, std::string* error);

    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    const std::filesystem::path& Folder() const { return mFolder; }

private:
    DataFolderLock(std::filesystem::path folder, int fd) : mFolder(std::move(folder)), mFd(fd) {}

    std::filesystem::path mFolder;
    int mFd;
};

}  // namespace Vuri
