// Locking the folders a run writes (NativeGameWriteFolders.h).

#include "app/launch/NativeGameWriteFolders.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

#include "vuri/utils/DataFolderLock.h"

namespace WexorNativeGame {

namespace fs = std::filesystem;

namespace {

// One spelling per folder, links resolved as far as they exist, so that one folder is never locked twice.
fs::path Identity(const fs::path& folder) {
    // The error code keeps a path that cannot be resolved from throwing; such a folder is then
    // compared by its normalised spelling.
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(folder, error);
    return error ? folder.lexically_normal() : canonical;
}

}  // namespace

fs::path NativeGameSaveDataDirectory(const WexorNativeGameLaunch& launch) {
    // Without an explicit directory, a manifest at "/g/a/manifest.json" gives
    // "/g/a/wexor_native_savedata".
    return launch.saveDataDirectory.empty()
               ? fs::path(launch.processManifestPath).parent_path() / "wexor_native_savedata"
               : fs::path(launch.saveDataDirectory);
}

std::vector<fs::path> NativeGameWriteFolders(const WexorNativeGameLaunch& launch) {
    std::vector<fs::path> folders;
    for (const fs::path& folder : {fs::path(launch.configPath).parent_path(), NativeGameSaveDataDirectory(launch)}) {
        // A bare file name lives in the working folder.
        const fs::path normal = fs::absolute(folder.empty() ? fs::path(".") : folder).lexically_normal();
        // Catches equal spellings only; two paths that meet through a link both stay in the list
        // and are told apart when locking.
        if (std::find(folders.begin(), folders.end(), normal) == folders.end()) {
            folders.push_back(normal);
        }
    }
    return folders;
}

std::vector<std::unique_ptr<Vuri::DataFolderLock>> LockNativeGameWriteFolders(const WexorNativeGameLaunch& launch,
                                                                              const fs::path& held) {
    // Holds the identities already covered. The held folder is entered here but gets no entry in
    // the returned locks, since the caller has that lock already.
    std::vector<fs::path> locked;
    if (!held.empty()) {
        locked.push_back(Identity(held));
    }
    std::vector<std::unique_ptr<Vuri::DataFolderLock>> locks;
    for (const fs::path& folder : NativeGameWriteFolders(launch)) {
        std::error_code error;
        // Created before its identity is taken, so that the whole path exists and can be resolved.
        // A folder that is already there is no error.
        fs::create_directories(folder, error);
        if (error) {
            throw std::runtime_error("Unable to lock the data folder " + folder.string() + ": " + error.message());
        }
        const fs::path identity = Identity(folder);
        if (std::find(locked.begin(), locked.end(), identity) != locked.end()) {
            continue;
        }
        std::string message;
        std::unique_ptr<Vuri::DataFolderLock> lock = Vuri::DataFolderLock::Acquire(folder, &message);
        if (lock == nullptr) {
            // Leaving by exception destroys the vector and with it the lock objects taken so far.
            throw std::runtime_error(message);
        }
        // Recorded only once the lock is held, so a later folder with the same identity is skipped
        // and not locked a second time.
        locked.push_back(identity);
        locks.push_back(std::move(lock));
    }
    return locks;
}

}  // namespace WexorNativeGame
