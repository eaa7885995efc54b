// The engine context's resource step lives beside the resource manager it creates.
#include <filesystem>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "vuri/Context.h"
#include "vuri/config/Config.h"
#include "vuri/resource/ResourceManager.h"

namespace Vuri {

// Creates the context's resource manager once and opens the archives it reads from. A repeated
// call returns true at once and ignores its arguments. The archive locations come from the config
// when there is one, so the config has to be in place earlier for its settings to count.
bool Context::InitResourceManager(const std::vector<std::string>& archivePaths,
                                  const std::unordered_set<std::uint32_t>& validGameVersions,
                                  std::uint32_t reservedThreadCount, bool allowMissing) {
    if (mResourceManager != nullptr) {
        return true;
    }

    const std::string appDirectory = GetAppDirectoryPath();
    mMainPath = mConfig != nullptr ? mConfig->GetString("Game.Main Archive", appDirectory) : appDirectory;
    mPatchesPath = mConfig != nullptr ? mConfig->GetString("Game.Patches Archive", appDirectory + "/mods")
                                      : appDirectory + "/mods";

    std::vector<std::string> paths = archivePaths;
    // Paths from the caller replace both defaults; mMainPath and mPatchesPath keep the configured
    // values either way.
    if (paths.empty()) {
        paths = {mMainPath, mPatchesPath};
    }

    mResourceManager = std::make_shared<ResourceManager>();
    mResourceManager->Init(paths, validGameVersions, static_cast<std::int32_t>(reservedThreadCount));

    // With allowMissing, a manager that loaded no archive still counts as success and no message
    // box appears.
    if (allowMissing) {
        return true;
    }
    if (!mResourceManager->IsLoaded()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "VRS file not found",
                                 "Main VRS file not found. Please generate one", nullptr);
        SPDLOG_ERROR("Main VRS file not found!");
        return false;
    }
    return true;
}

}  // namespace Vuri
