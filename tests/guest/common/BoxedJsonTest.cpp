// The boxed JSON value: records holding one keep value semantics, so a copied record owns its own list and
// a moved-from record still reads as a value.

#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/guest/common/BoxedJson.h"

namespace {

using WexorNativeGame::BoxedJson;

TEST(BoxedJson, CopiesOwnTheirValueAndAMovedFromBoxHoldsNull) {
    BoxedJson list = BoxedJson::Array();
    EXPECT_TRUE(list.is_array());
    EXPECT_TRUE(list.empty());
    // The inner braces make each pushed element an object with one key, which is why the elements
    // can be read back below by name.
    list.push_back({{"host_frame", 1}});
    list.push_back({{"host_frame", 2}});

    BoxedJson copy = list;
    copy.push_back({{"host_frame", 3}});
    EXPECT_EQ(list.size(), 2u) << "the copy's growth is its own";
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy.front()["host_frame"], 1);
    EXPECT_EQ(copy.back()["host_frame"], 3);

    BoxedJson moved = std::move(copy);
    // The list was 1, 2 before the copy and gained 3, so index 2 shows that the whole list moved
    // across, not just a valid box.
    EXPECT_EQ(moved[2]["host_frame"], 3);
    EXPECT_EQ(copy, nlohmann::json()) << "a moved-from box is null, not empty storage";
    copy = nlohmann::json::array();
    EXPECT_TRUE(copy.is_array()) << "and takes a value again";

    BoxedJson assigned;
    EXPECT_EQ(assigned, nlohmann::json());
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), 3u);
    EXPECT_EQ(moved, nlohmann::json());
}

TEST(BoxedJson, PassesWhereAValueIsTakenAndComparesWithOne) {
    // The double braces around "Mode" make an object; a single pair would build the array ["Mode",
    // "Uncapped"].
    const BoxedJson patch(nlohmann::json{{"FrameRate", {{"Mode", "Uncapped"}}}});
    const nlohmann::json& value = patch;
    EXPECT_TRUE(patch.is_object());
    EXPECT_EQ(value.dump(), R"({"FrameRate":{"Mode":"Uncapped"}})");
    EXPECT_EQ(patch, nlohmann::json::parse(R"({"FrameRate": {"Mode": "Uncapped"}})"));
    // Written with == and EXPECT_FALSE so that the equality operator itself has to tell a filled
    // object from an empty one.
    EXPECT_FALSE(patch == nlohmann::json::object());
    EXPECT_EQ(patch->at("FrameRate").at("Mode"), "Uncapped");
}

}  // namespace
