// The DLSS module is looked for beside the running executable, so each case places this test binary (a
// hard link, or a copy across file systems) in a scratch folder with a stand-in module, and runs it as a
// child whose only case reports what DlssModule() answered. The answer is made once per process, hence
// one child per case.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/DlssModule.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kReportVariable = "WEXOR_DLSS_LOADER_REPORT";
constexpr const char* kModuleFile = "libkestrowe_dlss.so";
constexpr const char* kWritableReason = "the DLSS module (libkestrowe_dlss.so) is writable by other users";
constexpr const char* kVersionReason = "the DLSS module does not implement this interface version";

fs::path Executable() {
    return fs::read_symlink("/proc/self/exe");
}

// What the child saw: the reason, the loaded module's description ("-" for none) and whether a module
// file of either candidate is still mapped in the process after the loader finished.
struct Report {
    bool ran = false;
    std::string reason;
    std::string description;
    bool resident = false;
};

class ScratchFolder {
public:
    ScratchFolder() {
        static int serial = 0;
        path_ = Executable().parent_path() / "dlss_loader_scratch" /
                (std::to_string(getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(path_);
        fs::create_directories(path_);
        const fs::path program = path_ / Executable().filename();
        std::error_code error;
        fs::create_hard_link(Executable(), program, error);
        if (error) {
            fs::copy_file(Executable(), program);
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

    // Places a copy of a stand-in variant at `relative` (below the folder) with the given permissions.
    fs::path PlaceModule(const std::string& variant, const fs::path& relative,
                         fs::perms permissions = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec) const {
        const fs::path target = path_ / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(WEXOR_FIXTURE_DLSS_DIR) / variant / kModuleFile, target,
                      fs::copy_options::overwrite_existing);
        fs::permissions(target, permissions);
        return target;
    }

    // Runs the placed binary's reporting case with a time bound; a child that hangs is killed.
    Report Run() const {
        const fs::path reportFile = path_ / "report.txt";
        const std::string program = (path_ / Executable().filename()).string();
        const std::string filter = "--gtest_filter=DlssModuleChild.Report";
        const std::string reportSetting = std::string(kReportVariable) + "=" + reportFile.string();
        std::vector<char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.push_back(*entry);
        }
        environment.push_back(const_cast<char*>(reportSetting.c_str()));
        environment.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const std::string log = (path_ / "child.log").string();
            if (freopen(log.c_str(), "w", stdout) == nullptr || freopen(log.c_str(), "a", stderr) == nullptr) {
                _exit(126);
            }
            char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()), nullptr};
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
        Report report;
        std::string resident;
        report.ran = static_cast<bool>(std::getline(in, report.reason)) &&
                     static_cast<bool>(std::getline(in, report.description)) &&
                     static_cast<bool>(std::getline(in, resident));
        report.resident = resident == "resident";
        return report;
    }

private:
    fs::path path_;
};

}  // namespace

// Runs only inside a child started above.
TEST(DlssModuleChild, Report) {
    const char* reportFile = std::getenv(kReportVariable);
    if (reportFile == nullptr) {
        GTEST_SKIP() << "runs only as the DLSS loader tests' child";
    }
    const Frelk::Wexor::DlssModuleDescriptor* module = Frelk::Wexor::DlssModule();
    const fs::path directory = Executable().parent_path();
    bool resident = false;
    for (const fs::path& candidate : {directory / kModuleFile, directory / "lib" / kModuleFile}) {
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            resident = true;
            dlclose(handle);
        }
    }
    std::ofstream out(reportFile);
    out << Frelk::Wexor::DlssModuleUnavailableReason() << '\n'
        << (module != nullptr && module->description != nullptr ? module->description : "-") << '\n'
        << (resident ? "resident" : "closed") << '\n';
}

TEST(DlssModuleLoader, FindsTheModuleBesideTheExecutableOrInItsLibFolder) {
    struct Case {
        const char* name;
        const char* besideVariant;  // null: nothing; "dir": a directory of the module's name
        const char* libVariant;     // null: nothing
        const char* description;
    };
    for (const Case& c : {Case{"beside", "v1", nullptr, "v1"}, Case{"only in lib", nullptr, "v1", "v1"},
                          Case{"a directory beside", "dir", "v1", "v1"}}) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        if (c.besideVariant != nullptr && std::string(c.besideVariant) == "dir") {
            fs::create_directories(folder.Path() / kModuleFile);
        } else if (c.besideVariant != nullptr) {
            folder.PlaceModule(c.besideVariant, kModuleFile);
        }
        if (c.libVariant != nullptr) {
            folder.PlaceModule(c.libVariant, fs::path("lib") / kModuleFile);
        }
        const Report report = folder.Run();
        ASSERT_TRUE(report.ran);
        EXPECT_EQ(report.reason, "");
        EXPECT_EQ(report.description, c.description);
        EXPECT_TRUE(report.resident);
    }
}

TEST(DlssModuleLoader, RefusesAnotherVersionANullRecordAndAMissingEntryAndClosesTheLibrary) {
    // The last row: a refused first candidate is not followed by the usable one in "lib".
    for (const char* variant : {"v2", "null_record", "no_entry", "v2 before lib"}) {
        SCOPED_TRACE(variant);
        ScratchFolder folder;
        const std::string name = variant;
        folder.PlaceModule(name == "v2 before lib" ? "v2" : name, kModuleFile);
        if (name == "v2 before lib") {
            folder.PlaceModule("v1", fs::path("lib") / kModuleFile);
        }
        const Report report = folder.Run();
        ASSERT_TRUE(report.ran);
        EXPECT_EQ(report.reason, kVersionReason);
        EXPECT_EQ(report.description, "-");
        EXPECT_FALSE(report.resident);
    }
}

TEST(DlssModuleLoader, RefusesAFileThatIsNoLibrary) {
    ScratchFolder folder;
    const fs::path module = folder.Path() / kModuleFile;
    std::ofstream(module) << "not a shared library";
    const Report report = folder.Run();
    ASSERT_TRUE(report.ran);
    EXPECT_EQ(report.reason, "the DLSS module could not be loaded");
    EXPECT_EQ(report.description, "-");
}

TEST(DlssModuleLoader, RefusesAModuleOthersCouldHaveWritten) {
    using fs::perms;
    const perms base = perms::owner_all | perms::group_read | perms::others_read;
    for (const perms extra : {perms::group_write, perms::others_write}) {
        SCOPED_TRACE(static_cast<int>(extra));
        ScratchFolder folder;
        folder.PlaceModule("v1", fs::path("lib") / kModuleFile, base | extra);
        const Report report = folder.Run();
        ASSERT_TRUE(report.ran);
        EXPECT_EQ(report.reason, kWritableReason);
        EXPECT_EQ(report.description, "-");
        EXPECT_FALSE(report.resident);
    }
}

TEST(DlssModuleLoader, RefusesAModuleOwnedByAnotherUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    ScratchFolder folder;
    const fs::path module = folder.PlaceModule("v1", kModuleFile);
    ASSERT_EQ(chown(module.c_str(), 4242, 4242), 0);
    const Report report = folder.Run();
    ASSERT_TRUE(report.ran);
    EXPECT_EQ(report.reason, kWritableReason);
    EXPECT_FALSE(report.resident);
}
