#pragma once

// The live single-screen HUD configuration shared by the window session and the settings tab: the
// configuration it was created with, made current, and a revision that grows with every change, so that
// readers adopt a change exactly once. Preview makes a configuration current without saving it. Safe to
// use from several threads.

#include <cstdint>
#include <filesystem>
#include <mutex>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

struct TopScreenUiConfigSnapshot {
    TopScreenUiConfig config;
    std::uint64_t revision = 0;
};

class TopScreenUiConfigRuntime {
public:
    TopScreenUiConfigRuntime(std::filesystem::path path, const TopScreenUiConfig& config);

    TopScreenUiConfigSnapshot Snapshot() const;
    // Makes `config` current; the revision grows only when it differs from the current one.
    void Preview(const TopScreenUiConfig& config);

    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
    mutable std::mutex mMutex;
    TopScreenUiConfigSnapshot mCurrent;
};

}  // namespace WexorNativeGame
