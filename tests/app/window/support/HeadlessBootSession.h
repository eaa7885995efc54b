#pragma once

// A headless launch of the boot package (real console services, the version-2 title module) in a folder of
// its own, and the forked child its cases run in: the title module loads once per process, so every case
// sets its session up in a child that reports through files in the folder.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/launch/WexorNativeGameLaunch.h"

namespace WexorA32Window {

class HeadlessBootSession {
public:
    // The folder "<temporary>/<prefix><pid>_<test name>" made afresh with a folder archive as the resource
    // root; the launch is headless over the boot package with its configuration and save data there. The
    // title module named by WEXOR_TITLE_MODULE is chosen on first use.
    explicit HeadlessBootSession(std::string_view prefix);
    ~HeadlessBootSession();
    HeadlessBootSession(const HeadlessBootSession&) = delete;
    HeadlessBootSession& operator=(const HeadlessBootSession&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    WexorNativeGameLaunch& Launch() { return launch_; }

    // Runs `body` in a forked child whose data folders and working folder are the session folder, after
    // `beforeOutput` and with standard output and error then sent to "stdout.txt" and "stderr.txt" there;
    // an exception out of either ends the child with status 100 and its text on standard error. Returns
    // the child's wait status.
    int RunInChild(const std::function<void()>& body, const std::function<void()>& beforeOutput = {}) const;

    // The contents of a file of the folder, empty when it does not exist.
    std::string Read(std::string_view name) const;

private:
    std::filesystem::path dir_;
    WexorNativeGameLaunch launch_;
};

}  // namespace WexorA32Window
