#pragma once

// The live single-screen HUD configuration shared by the window session and the settings tab: the
// configuration it was created with, made current, and a revision that grows with every change, so that
// readers adopt a change exactly once. Preview makes a configuration current without saving it; Apply
// saves it to the external file first and Reload reads that file again, and neither changes anything
// when the file fails. The path never changes, so a run without one stays session-only. Safe to use
// from several threads; the file is read and written outside the lock that guards the record.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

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
    // Saves `config` to the external file, then makes it current as Preview does. "no external TopScreen
    // UI config path is selected" without a path; the saver's message when the save fails.
    bool Apply(const TopScreenUiConfig& config, std::string* error);
    // Loads the external file into a default record and makes it current. The same message as Apply
    // without a path; the loader's message when the file fails.
    bool Reload(std::string* error);

    const std::filesystem::path& Path() const { return mPath; }
    bool Persistent() const { return !mPath.empty(); }

private:
    // The one rule of Preview, Apply and Reload: copy and count a record that differs from the current one.
    void MakeCurrent(const TopScreenUiConfig& config);

    std::filesystem::path mPath;
    // Held across a save or load and the change in memory that follows it, so that two writers cannot
    // leave the file holding one configuration and memory another; taken before `mMutex`.
    std::mutex mFileMutex;
    mutable std::mutex mMutex;
    TopScreenUiConfigSnapshot mCurrent;
};

}  // namespace WexorNativeGame
