/*
 * Prepares a throwaway folder and launch settings, then runs test bodies in a forked child. The
 * constructor fills the folder, RunInChild sends the child's output into it, and the parent reads
 * the results back with Read before the destructor deletes it all.
 */
#include "tests/app/window/support/HeadlessBootSession.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "runtime/guest/module/TitleModuleLoader.h"

namespace WexorA32Window {

namespace fs = std::filesystem;

HeadlessBootSession::HeadlessBootSession(std::string_view prefix) {
    // The static's initialiser runs once per process, so later sessions keep the first choice;
    // with the variable unset no plugin is configured.
    static const bool selected = [] {
        if (const char* module = std::getenv("WEXOR_TITLE_MODULE")) {
            WexorNativeGame::ConfigureTitlePlugin(module);
        }
        return true;
    }();
    (void)selected;
    // Process id and test name keep tests running in parallel out of each other's folders.
    dir_ = fs::temp_directory_path() / (std::string(prefix) + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "resources");
    std::ofstream(dir_ / "resources" / "readme.txt") << "a folder archive\n";
    // SDL's mapping database the start-up loads: without one it warns on standard error.
    std::ofstream(dir_ / "resources" / "gamecontrollerdb.txt") << "# no mappings\n";
    launch_.headless = true;
    launch_.processManifestPath = (fs::path(WEXOR_BOOT_PACKAGE_DIR) / "manifest.json").string();
    launch_.configPath = (dir_ / "wexor_native_game.json").string();
    launch_.resourceRoot = (dir_ / "resources").string();
    launch_.saveDataDirectory = (dir_ / "save").string();
}

HeadlessBootSession::~HeadlessBootSession() {
    std::error_code error;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    fs::remove_all(dir_, error);
}

int HeadlessBootSession::RunInChild(const std::function<void()>& body,
                                    const std::function<void()>& beforeOutput) const {
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        int code = 0;
        try {
            setenv("VURI_HOME", dir_.c_str(), 1);
            setenv("XDG_DATA_HOME", dir_.c_str(), 1);
            fs::current_path(dir_);
            if (beforeOutput) {
                beforeOutput();
            }
            std::freopen((dir_ / "stdout.txt").c_str(), "w", stdout);
            std::freopen((dir_ / "stderr.txt").c_str(), "w", stderr);
            body();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "child failed: %s\n", error.what());
            code = 100;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // Leaves without static destructors or exit handlers, so the child does not carry on as a
        // second test runner.
        std::_Exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // This is the raw wait status: a child that ended with 100 needs WIFEXITED and WEXITSTATUS to
    // show it.
    return status;
}

std::string HeadlessBootSession::Read(std::string_view name) const {
    std::ifstream file(dir_ / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace WexorA32Window
