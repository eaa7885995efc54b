// The iMMERSE module is looked for beside the running executable and loaded once per process, so each case
// runs this test binary as a child from a scratch folder with a stand-in module (support/PluginModuleScratch.h);
// the child's only case reports what ImmerseModule() answered. The shared loader's own path rules are
// asked in this process, since they are not cached.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/ImmerseModule.h"
#include "frelk/wexor/effects/PluginModuleLoader.h"
#include "tests/frelk/wexor/effects/support/PluginModuleScratch.h"

namespace {

namespace fs = std::filesystem;
using Frelk::Wexor::Testing::PluginModuleScratch;
using Frelk::Wexor::Testing::RunningExecutable;

constexpr const char* kReportVariable = "WEXOR_IMMERSE_LOADER_REPORT";
constexpr const char* kModuleFile = "libkestrowe_immerse.so";
constexpr const char* kNotInstalled = "the iMMERSE module (libkestrowe_immerse.so) is not installed";
constexpr const char* kWritable = "the iMMERSE module (libkestrowe_immerse.so) is writable by other users";
constexpr const char* kVersion = "the iMMERSE module does not implement this interface version";

// What the child saw: the reason, the quality label of the loaded module's settings description ("-"
// for no module), and whether a module file of either candidate is still mapped after the load.
struct Report {
    bool ran = false;
    std::string reason;
    std::string label;
    bool resident = false;
};

Report RunIn(const PluginModuleScratch& folder) {
    const std::vector<std::string> lines = folder.Run("ImmerseModuleChild.Report", kReportVariable);
    Report report;
    report.ran = lines.size() >= 3;
    if (report.ran) {
        report.reason = lines[0];
        report.label = lines[1];
        report.resident = lines[2] == "resident";
    }
    return report;
}

}  // namespace

// Runs only inside a child started below.
TEST(ImmerseModuleChild, Report) {
    const char* reportFile = std::getenv(kReportVariable);
    if (reportFile == nullptr) {
        GTEST_SKIP() << "runs only as the iMMERSE loader tests' child";
    }
    const Frelk::Wexor::ImmerseModuleInterface* module = Frelk::Wexor::ImmerseModule();
    // A second ask answers the same table without loading again.
    EXPECT_EQ(Frelk::Wexor::ImmerseModule(), module);
    const fs::path directory = RunningExecutable().parent_path();
    bool resident = false;
    for (const fs::path& candidate : {directory / kModuleFile, directory / "lib" / kModuleFile}) {
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            resident = true;
            dlclose(handle);
        }
    }
    const bool described = module != nullptr && module->settingsDescription != nullptr &&
                           module->settingsDescription->quality.label != nullptr;
    std::ofstream out(reportFile);
    out << Frelk::Wexor::ImmerseModuleUnavailableReason() << '\n'
        << (described ? module->settingsDescription->quality.label : "-") << '\n'
        << (resident ? "resident" : "closed") << '\n';
}

TEST(ImmerseModuleLoader, FindsTheModuleBesideTheExecutableOrInItsLibFolder) {
    struct Case {
        const char* name;
        const char* beside;  // null: nothing
        const char* lib;     // null: nothing
        const char* reason;
        const char* label;
    };
    for (const Case& c :
         {Case{"none", nullptr, nullptr, kNotInstalled, "-"}, Case{"beside", "v1", nullptr, "", "v1 quality"},
          Case{"only in lib", nullptr, "v1", "", "v1 quality"}}) {
        SCOPED_TRACE(c.name);
        PluginModuleScratch folder(kModuleFile, WEXOR_FIXTURE_IMMERSE_DIR);
        if (c.beside != nullptr) {
            folder.PlaceModule(c.beside, kModuleFile);
        }
        if (c.lib != nullptr) {
            folder.PlaceModule(c.lib, fs::path("lib") / kModuleFile);
        }
        const Report report = RunIn(folder);
        ASSERT_TRUE(report.ran);
        EXPECT_EQ(report.reason, c.reason);
        EXPECT_EQ(report.label, c.label);
        EXPECT_EQ(report.resident, c.beside != nullptr || c.lib != nullptr);
    }
}

TEST(ImmerseModuleLoader, RefusesAnotherVersionANullTableAndAMissingEntryAndClosesTheLibrary) {
    // The last row: a refused first candidate is not followed by the usable one in "lib".
    for (const std::string variant : {"v2", "null_table", "no_entry", "v2 before lib"}) {
        SCOPED_TRACE(variant);
        PluginModuleScratch folder(kModuleFile, WEXOR_FIXTURE_IMMERSE_DIR);
        folder.PlaceModule(variant == "v2 before lib" ? "v2" : variant, kModuleFile);
        if (variant == "v2 before lib") {
            folder.PlaceModule("v1", fs::path("lib") / kModuleFile);
        }
        const Report report = RunIn(folder);
        ASSERT_TRUE(report.ran);
        EXPECT_EQ(report.reason, kVersion);
        EXPECT_EQ(report.label, "-");
        EXPECT_FALSE(report.resident);
    }
}

TEST(ImmerseModuleLoader, RefusesAFileThatIsNoLibraryAndOneOthersCouldHaveWritten) {
    {
        PluginModuleScratch folder(kModuleFile, WEXOR_FIXTURE_IMMERSE_DIR);
        std::ofstream(folder.Path() / kModuleFile) << "not a shared library";
        const Report report = RunIn(folder);
        ASSERT_TRUE(report.ran);
        EXPECT_EQ(report.reason, "the iMMERSE module could not be loaded");
        EXPECT_EQ(report.label, "-");
    }
    using fs::perms;
    const perms base = perms::owner_all | perms::group_read | perms::others_read;
    for (const perms extra : {perms::group_write, perms::others_write}) {
        SCOPED_TRACE(static_cast<int>(extra));
        PluginModuleScratch folder(kModuleFile, WEXOR_FIXTURE_IMMERSE_DIR);
        folder.PlaceModule("v1", fs::path("lib") / kModuleFile, base | extra);
        const Report report = RunIn(folder);
        ASSERT_TRUE(report.ran);
        EXPECT_EQ(report.reason, kWritable);
        EXPECT_EQ(report.label, "-");
        EXPECT_FALSE(report.resident);
    }
}

// An unknown or relative runtime directory loads nothing, even with a module in the working directory:
// only absolute candidates are opened.
TEST(ImmerseModuleLoader, AnUnknownRuntimeDirectoryLoadsNothing) {
    PluginModuleScratch folder(kModuleFile, WEXOR_FIXTURE_IMMERSE_DIR);
    folder.PlaceModule("v1", kModuleFile);
    const fs::path previous = fs::current_path();
    fs::current_path(folder.Path());
    const Frelk::Wexor::PluginModuleName name{"iMMERSE", kModuleFile, "kestrowe_immerse_module"};
    for (const char* executable : {"", "program", "./program"}) {
        SCOPED_TRACE(executable);
        const Frelk::Wexor::LoadedPluginModule loaded = Frelk::Wexor::LoadPluginModule(name, executable);
        EXPECT_EQ(loaded.table, nullptr);
        EXPECT_EQ(loaded.reason, "the runtime directory is unknown");
    }
    fs::current_path(previous);
    void* handle = dlopen((folder.Path() / kModuleFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr);
    if (handle != nullptr) {
        dlclose(handle);
    }
}
