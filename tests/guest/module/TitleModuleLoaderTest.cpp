// The loader looks for the module once per process, so every case runs as its own CTest entry
// (tests/guest/title_module.cmake) with WEXOR_TITLE_MODULE naming the fixture module it loads.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/module/TitleModuleLoader.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using namespace WexorNativeGame;

// An unset variable gives an empty path, since building a path from a null pointer is not allowed.
std::filesystem::path ModuleUnderTest() {
    const char* path = std::getenv("WEXOR_TITLE_MODULE");
    return path != nullptr ? std::filesystem::path(path) : std::filesystem::path();
}

// Turns the outcome into text so one comparison covers both success and the exact error.
// Exceptions not derived from std::runtime_error pass through and fail the test.
std::string ConfigureMessage(const std::filesystem::path& path) {
    try {
        ConfigureTitlePlugin(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no exception)";
}

std::vector<std::uint32_t> EntryPoints() {
    const auto points = WexorWholeAotEntryPoints();
    return {points.begin(), points.end()};
}

// Checks that the queries agree with each other: both descriptors are null and the derived answers
// are false or empty. These queries also settle the module choice for the process, so
// ConfigureTitlePlugin has to be called before this helper.
void ExpectNothingOffered() {
    EXPECT_FALSE(WexorWholeAotPluginV2Available());
    EXPECT_EQ(WexorWholeAotProgramDescriptor(), nullptr);
    EXPECT_EQ(WexorDirectAotProgramDescriptor(), nullptr);
    EXPECT_FALSE(WexorWholeAotPluginObservesMemoryWrites());
    EXPECT_FALSE(WexorWholeAotPluginExecutionActive());
    EXPECT_TRUE(WexorWholeAotEntryPoints().empty());
    EXPECT_FALSE(WexorWholeAotAvailable());
}

// The parameter only names the variant, as in title_module.refused.size_55. The module itself
// still comes from the environment, so the two have to be set up to match.
class RefusedTitleModule : public ::testing::TestWithParam<const char*> {};

// Each module breaks one rule of its descriptor; the version it offers is absent.
TEST_P(RefusedTitleModule, OffersNothing) {
    WEXOR_REQUIRE_ISOLATED((std::string("title_module.refused.") + GetParam()).c_str());
    ConfigureTitlePlugin(ModuleUnderTest());
    ExpectNothingOffered();
}

INSTANTIATE_TEST_SUITE_P(Variants, RefusedTitleModule,
                         ::testing::Values("size_55", "write_observation_2", "zero_entries", "duplicate_pcs",
                                           "null_observable_exit", "block_index_at_count"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(TitleModuleLoader, BothVersionsUseVersionTwo) {
    WEXOR_REQUIRE_ISOLATED("title_module.both_versions");
    ConfigureTitlePlugin(ModuleUnderTest());
    EXPECT_TRUE(WexorWholeAotPluginV2Available());
    // The version-1 descriptor stays reachable even though version 2 is available.
    EXPECT_NE(WexorDirectAotProgramDescriptor(), nullptr);
    EXPECT_EQ(EntryPoints(), (std::vector<std::uint32_t>{0x00100000, 0x00100010, 0x00100020}));
    EXPECT_TRUE(WexorWholeAotAvailable());
    EXPECT_TRUE(WexorWholeAotPluginObservesMemoryWrites());
    EXPECT_FALSE(WexorWholeAotPluginExecutionActive());
}

TEST(TitleModuleLoader, OnlyVersionOne) {
    WEXOR_REQUIRE_ISOLATED("title_module.only_version_1");
    ConfigureTitlePlugin(ModuleUnderTest());
    EXPECT_FALSE(WexorWholeAotPluginV2Available());
    EXPECT_TRUE(WexorWholeAotPluginObservesMemoryWrites());
    EXPECT_FALSE(WexorWholeAotPluginExecutionActive());
    EXPECT_EQ(EntryPoints(), (std::vector<std::uint32_t>{0x00200000, 0x00200040}));
    EXPECT_TRUE(WexorWholeAotAvailable());
    // An observable exit needs a version-2 module; without one the program ends.
    const wexor::recomp::a32::GuestState state{};
    // The call has to end the process; a thrown exception would fail this check. The empty pattern
    // accepts any error output.
    EXPECT_DEATH(WexorWholeAotPluginObservableExit(0x00200000, state), "");
}

TEST(TitleModuleLoader, QueriesThatReturnNull) {
    WEXOR_REQUIRE_ISOLATED("title_module.none");
    // Must not throw: the file exists, so selecting it succeeds, and the lack of a program shows
    // only in the queries.
    ConfigureTitlePlugin(ModuleUnderTest());
    ExpectNothingOffered();
}

TEST(TitleModuleLoader, NoModuleBesideTheExecutable) {
    WEXOR_REQUIRE_ISOLATED("title_module.not_found");
    ASSERT_FALSE(std::filesystem::exists(ModuleUnderTest())) << "the test binary's folder must hold no module";
    // This first query settles the choice without any configured path. The configure call further
    // down is therefore refused as already queried, and that error takes precedence over the file
    // being missing.
    EXPECT_FALSE(WexorWholeAotAvailable());
    ExpectNothingOffered();
    EXPECT_EQ(ConfigureMessage(ModuleUnderTest()), "Title plugin was already queried");
}

// Makes no configure call, so the first query has to find the module by itself.
TEST(TitleModuleLoader, DefaultNameBesideTheExecutable) {
    WEXOR_REQUIRE_ISOLATED("title_module.default_name");
    EXPECT_TRUE(WexorWholeAotPluginV2Available());
    EXPECT_TRUE(WexorWholeAotAvailable());
    EXPECT_EQ(EntryPoints().front(), 0x00100000u);
}

TEST(TitleModuleLoader, ConfiguredPathsAreAbsoluteAndNormalised) {
    WEXOR_REQUIRE_ISOLATED("title_module.configure");
    // The process id keeps test processes that run at the same time out of each other's folders.
    const std::filesystem::path root =
        std::filesystem::path(::testing::TempDir()) / ("title_module_configure_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "inner");
    std::filesystem::copy_file(ModuleUnderTest(), root / "module.dylib");
    // The temporary folder may be reached through a symbolic link. Relative paths are resolved
    // against the real working directory, so the expected messages need the resolved root.
    const std::filesystem::path canonical_root = std::filesystem::canonical(root);
    std::filesystem::current_path(root / "inner");

    // The root exists but is a folder, and a folder is reported as missing too.
    EXPECT_EQ(ConfigureMessage(canonical_root), "Selected title plugin is missing: " + canonical_root.string());
    // From root/inner this becomes root/absent.dylib. The folder named missing does not exist, so
    // the dot-dot steps have to be removed from the path text.
    EXPECT_EQ(ConfigureMessage("../missing/../absent.dylib"),
              "Selected title plugin is missing: " + (canonical_root / "absent.dylib").string());
    // The two failed attempts above do not use up the selection; only a query closes it.
    EXPECT_EQ(ConfigureMessage("../inner/../module.dylib"), "(no exception)");

    // The selection is already absolute: leaving the folder does not change which file loads.
    std::filesystem::current_path("/");
    EXPECT_TRUE(WexorWholeAotPluginV2Available());
    EXPECT_EQ(ConfigureMessage(canonical_root / "module.dylib"), "Title plugin was already queried");
    std::filesystem::remove_all(root);
}

TEST(TitleModuleLoader, MissingSelectionMeansNoModule) {
    WEXOR_REQUIRE_ISOLATED("title_module.selection_missing");
    const vuri_test::TempDir dir;
    const std::filesystem::path missing = dir.Unreachable("kestrowe_title_aot.dylib");
    // A refused path leaves nothing selected, and the queries that follow must not offer a module.
    // They also close the selection, so the last call fails even for another path.
    EXPECT_EQ(ConfigureMessage(missing), "Selected title plugin is missing: " + missing.string());
    ExpectNothingOffered();
    EXPECT_EQ(ConfigureMessage(ModuleUnderTest()), "Title plugin was already queried");
}

}  // namespace
