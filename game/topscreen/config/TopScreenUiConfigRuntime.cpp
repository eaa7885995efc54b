#include "game/topscreen/config/TopScreenUiConfigRuntime.h"

#include <utility>

namespace WexorNativeGame {

TopScreenUiConfigRuntime::TopScreenUiConfigRuntime(std::filesystem::path path, const TopScreenUiConfig& config)
    : mPath(std::move(path)), mCurrent{config, 1} {}

TopScreenUiConfigSnapshot TopScreenUiConfigRuntime::Snapshot() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrent;
}

void TopScreenUiConfigRuntime::Preview(const TopScreenUiConfig& config) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (config == mCurrent.config) {
        return;
    }
    mCurrent.config = config;
    ++mCurrent.revision;
}

}  // namespace WexorNativeGame
