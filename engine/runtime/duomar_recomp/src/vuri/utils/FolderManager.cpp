// Application bundle lookup and folder creation under the data folder.

#include "vuri/utils/FolderManager.h"

#include <filesystem>
#include <system_error>

#include "platform/AppSupport.h"
#include "platform/ExecutablePath.h"
#include "platform/SystemLog.h"

namespace Vuri {

void FolderManager::CreateAppSupportDirectory(const char* folderName) {
    const std::filesystem::path folder =
        std::filesystem::path(wexor::platform::ApplicationSupportDirectory()) / folderName;
    std::error_code error;
    if (std::filesystem::exists(folder, error)) {
        return;
    }
    // No intermediate folders, as on the original platform.
    if (!std::filesystem::create_directory(folder, error) && error) {
        wexor::platform::SystemLog("Error creating directory: " + folder.string() + ": " + error.message());
    }
}

const char* FolderManager::getMainBundlePath() {
    mResult = wexor::platform::MainBundleResourcePath();
    return mResult.c_str();
}

}  // namespace Vuri
