// The DLSS module is looked for beside the running executable and loaded once per process, so each case
// runs this test binary as a child from a scratch folder with a stand-in module (support/PluginModuleScratch.h);
// the child's only case reports what DlssModule() answered.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/DlssModule.h"
#include "tests/frelk/wexor/effects/support/PluginModuleScratch.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kReportVariable = "WEXOR_DLSS_LOADER_REPORT";
constexpr const char* kModuleFile = "libkestrowe_dlss.so";
constexpr const char* kWritableReason = "the DLSS module (libkestrowe_dlss.so) is writable by other users";
constexpr const char* kVersionReason = "the DLSS module does not implement this interface version";

fs::path Executable() {
    return Frelk::Wexor::Testing::RunningExecutable();
}

// What the child saw: the reason, the loaded module's description ("-" for none) and whether a module
// file of either candidate is still mapped in the process after the loader finished.
struct Report {
    bool ran = false;
    std::string reason;
    std::string description;
    bool resident = false;
};

// The stand-in modules' scratch folder, reporting the three lines the child writes.
class ScratchFolder : public Frelk::Wexor::Testing::PluginModuleScratch {
public:
    ScratchFolder() : PluginModuleScratch(kModuleFile, WEXOR_FIXTURE_DLSS_DIR) {}

    Report Run() const {
        const std::vector<std::string> lines = PluginModuleScratch::Run("DlssModuleChild.Report", kReportVariable);
        Report report;
        report.ran = lines.size() >= 3;
        if (report.ran) {
            report.reason = lines[0];
            report.description = lines[1];
            report.resident = lines[2] == "resident";
        }
        return report;
    }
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
