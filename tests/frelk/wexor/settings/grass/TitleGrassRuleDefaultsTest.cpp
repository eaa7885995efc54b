// The store of the title's default grass rules.

#include "frelk/wexor/settings/grass/TitleGrassRuleDefaults.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// The store is process-wide: every case leaves it empty.
class TitleGrassRuleDefaultsTest : public testing::Test {
protected:
    void TearDown() override { ClearTitleGrassRuleDefaults(); }
};

TEST_F(TitleGrassRuleDefaultsTest, InstallReplacesAndClearDrops) {
    ClearTitleGrassRuleDefaults();
    EXPECT_EQ(CopyTitleGrassRuleDefaults(), std::nullopt);
    ClearTitleGrassRuleDefaults();  // clearing an empty store does nothing
    EXPECT_EQ(CopyTitleGrassRuleDefaults(), std::nullopt);

    nlohmann::json first = {{"Sources", nlohmann::json::array({{{"RuleId", 1}}})}, {"Masks", nlohmann::json::array()}};
    InstallTitleGrassRuleDefaults(first);
    first["Sources"].clear();  // the store keeps its own copy
    ASSERT_TRUE(CopyTitleGrassRuleDefaults().has_value());
    EXPECT_EQ((*CopyTitleGrassRuleDefaults())["Sources"].size(), 1u);

    const nlohmann::json second = {{"Sources", nlohmann::json::array()}};
    InstallTitleGrassRuleDefaults(second);
    EXPECT_EQ(CopyTitleGrassRuleDefaults(), second);

    std::optional<nlohmann::json> copy = CopyTitleGrassRuleDefaults();
    (*copy)["Masks"] = nlohmann::json::array();
    EXPECT_EQ(CopyTitleGrassRuleDefaults(), second);

    ClearTitleGrassRuleDefaults();
    EXPECT_EQ(CopyTitleGrassRuleDefaults(), std::nullopt);
}

}  // namespace
}  // namespace Frelk::Wexor
