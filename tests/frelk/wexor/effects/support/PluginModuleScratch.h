#pragma once
// A plug-in module is looked for beside the running executable and loaded once per process, so a loader
// test places this test binary (a hard link, or a copy across file systems) in a scratch folder with a
// stand-in module and runs it as a child whose only case writes what the loader answered, one value a
// line, to the file named by an environment variable.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace Frelk::Wexor::Testing {

inline std::filesystem::path RunningExecutable() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

class PluginModuleScratch {
public:
    // `moduleFile` is the module's file name, `fixtureDir` holds one folder per stand-in variant.
    PluginModuleScratch(std::string moduleFile, std::filesystem::path fixtureDir)
        : moduleFile_(std::move(moduleFile)), fixtureDir_(std::move(fixtureDir)) {
        namespace fs = std::filesystem;
        static int serial = 0;
        path_ = RunningExecutable().parent_path() / "plugin_loader_scratch" /
                (std::to_string(getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(path_);
        fs::create_directories(path_);
        const fs::path program = path_ / RunningExecutable().filename();
        std::error_code error;
        fs::create_hard_link(RunningExecutable(), program, error);
        if (error) {
            fs::copy_file(RunningExecutable(), program);
        }
    }
    ~PluginModuleScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PluginModuleScratch(const PluginModuleScratch&) = delete;
    PluginModuleScratch& operator=(const PluginModuleScratch&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Places a copy of a stand-in variant at `relative` (below the folder) with the given permissions.
    std::filesystem::path PlaceModule(const std::string& variant, const std::filesystem::path& relative,
                                      std::filesystem::perms permissions = DefaultPermissions()) const {
        namespace fs = std::filesystem;
        const fs::path target = path_ / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(fixtureDir_ / variant / moduleFile_, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, permissions);
        return target;
    }

    // Runs the placed binary with `filter` and `reportVariable` naming the report file, with a time bound
    // (a child that hangs is killed). Answers the report's lines; none when the child wrote no report.
    std::vector<std::string> Run(const std::string& filter, const std::string& reportVariable,
                                 const std::vector<std::string>& extraEnvironment = {}) const {
        const std::filesystem::path reportFile = path_ / "report.txt";
        const std::string program = (path_ / RunningExecutable().filename()).string();
        const std::string filterArgument = "--gtest_filter=" + filter;
        std::vector<std::string> settings = extraEnvironment;
        settings.push_back(reportVariable + "=" + reportFile.string());
        std::vector<char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.push_back(*entry);
        }
        for (std::string& setting : settings) {
            environment.push_back(setting.data());
        }
        environment.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const std::string log = (path_ / "child.log").string();
            if (freopen(log.c_str(), "w", stdout) == nullptr || freopen(log.c_str(), "a", stderr) == nullptr) {
                _exit(126);
            }
            char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(filterArgument.c_str()),
                                 nullptr};
            execve(program.c_str(), arguments, environment.data());
            _exit(127);
        }
        int status = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << "the loader's child did not finish";
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        std::ifstream in(reportFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    static std::filesystem::perms DefaultPermissions() {
        using std::filesystem::perms;
        return perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
    }

private:
    std::string moduleFile_;
    std::filesystem::path fixtureDir_;
    std::filesystem::path path_;
};

}  // namespace Frelk::Wexor::Testing
