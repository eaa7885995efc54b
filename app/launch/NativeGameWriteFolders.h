#pragma once

// The folders a run writes besides the data folder: the engine configuration's folder (configuration,
// language choice, savestate preferences) and the save-data folder. With a launch profile both are
// usually the profile's folder, which the data-folder lock of another user or HOME does not cover, so each
// is locked as the data folder is: two runtimes never write one configuration or one save.

#include <filesystem>
#include <memory>
#include <vector>

#include "app/launch/WexorNativeGameLaunch.h"

namespace Vuri {
class DataFolderLock;
}

namespace WexorNativeGame {

// `--save-data` when given, else "wexor_native_savedata" beside the process manifest.
std::filesystem::path NativeGameSaveDataDirectory(const WexorNativeGameLaunch& launch);

// The configuration's folder, then the save-data folder, absolute and normal, without repeats.
std::vector<std::filesystem::path> NativeGameWriteFolders(const WexorNativeGameLaunch& launch);

// Creates and locks every write folder that is not `held` (the data folder, already locked). Throws
// std::runtime_error with the lock's message, naming the folder, when one cannot be made or is in use.
std::vector<std::unique_ptr<Vuri::DataFolderLock>> LockNativeGameWriteFolders(const WexorNativeGameLaunch& launch,
                                                                              const std::filesystem::path& held);

}  // namespace WexorNativeGame
