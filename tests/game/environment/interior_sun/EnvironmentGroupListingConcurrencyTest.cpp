// The environment group listing from several threads at once: the built-in scene id table is made by the
// first calls together, and every call keeps the rest of its work to itself, so all of them list the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/environment/interior_sun/EnvironmentGroupListing.h"
#include "tests/vuri/support/TempDir.h"

namespace environment_group_listing_concurrency_test {

// An information file of the given header commands (8 bytes each, after the 16-byte file header).
std::string Qrm(const std::string& commands) {
    std::string bytes = std::string("QRM\x01", 4) + std::string(12, '\0') + commands;
    bytes.resize(std::max<std::size_t>(bytes.size(), 144), '\0');
    return bytes;
}

std::string Command(char code, char parameter, char data0, char data1, char data2) {
    return std::string{code, parameter, 0, 0, data0, data1, data2, 0};
}

TEST(EnvironmentGroupListingConcurrency, FirstCallsOnSeveralThreadsListTheSame) {
    vuri_test::TempDir folder;
    std::filesystem::create_directories(folder.Path() / "scene");
    const std::string end = Command(0x14, 0, 0, 0, 0);
    vuri_test::WriteFile(folder.Path() / "scene" / "s_info.qrm", Qrm(Command(0x11, 0, 1, 0, 0) + end));
    vuri_test::WriteFile(folder.Path() / "scene" / "s_1_info.qrm",
                         Qrm(Command(0x12, 0, 0, 1, 0) + Command(0x18, 3, 0, 0, 0) + end));
    vuri_test::WriteFile(folder.Path() / "scene" / "s_2_info.qrm",
                         Qrm(Command(0x12, 0, 0, 0, 0) + Command(0x10, 0, 9, 30, 1) + end));
    std::vector<nlohmann::json> listings(4);
    std::vector<std::thread> threads;
    for (nlohmann::json& listing : listings) {
        threads.emplace_back(
            [&folder, &listing] { listing = WexorNativeGame::ListNativeEnvironmentGroups(folder.Path()); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(listings[0]["entries"].size(), 4u);  // setups 0 to 3 of the room with three alternates
    EXPECT_EQ(listings[0]["entries"][0]["rooms"][0]["group"], "indoor");
    EXPECT_EQ(listings[0]["entries"][0]["rooms"][1]["group"], "outdoor-fixed-time");
    for (const nlohmann::json& listing : listings) {
        EXPECT_EQ(listing, listings[0]);
    }
}

}  // namespace environment_group_listing_concurrency_test
