/*
 * Publishes one configuration and its revision to several threads, with every change passing
 * through `MakeCurrent`. Apply and Reload hold `mFileMutex` from the disk access to the
 * publication, while Preview takes only the record lock and so never waits for the disk.
 */
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"

#include <utility>

#include "game/topscreen/config/TopScreenUiConfigFile.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

// The first revision is 1, so a reader that starts from a default snapshot at 0 sees the initial
// configuration as a change.
TopScreenUiConfigRuntime::TopScreenUiConfigRuntime(std::filesystem::path path, const TopScreenUiConfig& config)
    : mPath(std::move(path)), mCurrent{config, 1} {}

TopScreenUiConfigSnapshot TopScreenUiConfigRuntime::Snapshot() const {
    // One lock covers the whole copy, so the revision always belongs to the configuration beside
    // it.
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrent;
}

void TopScreenUiConfigRuntime::Preview(const TopScreenUiConfig& config) {
    MakeCurrent(config);
}

void TopScreenUiConfigRuntime::MakeCurrent(const TopScreenUiConfig& config) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Applying an equal record at revision 4 still saves the file, but the revision stays 4.
    if (config == mCurrent.config) {
        return;
    }
    mCurrent.config = config;
    ++mCurrent.revision;
}

bool TopScreenUiConfigRuntime::Apply(const TopScreenUiConfig& config, std::string* error) {
    if (!Persistent()) {
        return Fail(error, "no external TopScreen UI config path is selected");
    }
    std::lock_guard<std::mutex> file(mFileMutex);
    if (!SaveTopScreenUiConfig(mPath, config, error)) {
        return false;
    }
    MakeCurrent(config);
    return true;
}

bool TopScreenUiConfigRuntime::Reload(std::string* error) {
    if (!Persistent()) {
        return Fail(error, "no external TopScreen UI config path is selected");
    }
    std::lock_guard<std::mutex> file(mFileMutex);
    TopScreenUiConfig loaded;
    if (!LoadTopScreenUiConfig(mPath, &loaded, error)) {
        return false;
    }
    MakeCurrent(loaded);
    return true;
}

}  // namespace WexorNativeGame
