// Unique rule ids, the same algorithm for reflection materials (silent) and grass source rules (one
// issue per replaced id).
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "tests/frelk/wexor/settings/support/ValueRuleCase.h"

namespace Frelk::Wexor {
namespace {

// The largest 32-bit id. Adding 1 wraps to 0, which stands for a missing id, so a search that
// passes this value has to continue at 1.
constexpr std::uint32_t kLast = 4294967295u;

// The ids are listed in rule order before and after validation. The count of replaced ids matters
// only to the grass test, because materials report nothing.
struct RuleIdCase {
    const char* name;
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> expected;
    std::size_t replaced;
};

// In {0, 4, 4} the largest id is 4, so the search starts at 5: the first rule gets 5, the second
// keeps 4, and the third, now a duplicate, gets 6. In the last case the wrap hands id 1 to the
// third rule, so the fourth loses its own 1 and gets 2.
const std::vector<RuleIdCase> kRuleIdCases = {
    {"duplicates and a missing id", {5, 5, 0}, {5, 6, 7}, 2},
    {"the first free value after the largest", {0, 4, 4}, {5, 4, 6}, 2},
    {"unique ids stay", {9, 3, 7}, {9, 3, 7}, 0},
    {"all missing", {0, 0, 0}, {1, 2, 3}, 3},
    {"the last id is ignored when choosing where to start", {kLast, 0, kLast}, {kLast, 1, 2}, 2},
    {"the search wraps past the last id", {kLast - 1, 0, 0}, {kLast - 1, kLast, 1}, 2},
    {"a taken last id is skipped by the wrap", {kLast, kLast - 1, 0}, {kLast, kLast - 1, 1}, 1},
    {"values taken later are not reused", {0, 1, 2}, {3, 1, 2}, 1},
    {"after a wrap, an id regenerated first takes a later rule's own id",
     {kLast - 1, 0, 0, 1},
     {kLast - 1, kLast, 1, 2},
     3},
};

TEST(RuleIdsTest, MaterialIdsRegenerateSilently) {
    for (const RuleIdCase& rule : kRuleIdCases) {
        SCOPED_TRACE(rule.name);
        GraphicsSettings settings = Testing::CustomSettings();
        for (std::uint32_t id : rule.ids)
            settings.Effects.Reflections.Materials.push_back(
                {id, {1, 1, 1, 7}, ReflectionMaterialProfile::Water, 0.5f, 0.5f});
        const GraphicsSettingsValidation validation = Testing::ValidateWithEverything(settings);
        std::vector<std::uint32_t> ids;
        for (const ReflectionMaterialRule& material : validation.Settings.Effects.Reflections.Materials)
            ids.push_back(material.RuleId);
        // Comparing the lists in order also shows that no material was moved or dropped.
        EXPECT_EQ(ids, rule.expected);
        EXPECT_TRUE(validation.Issues.empty());
    }
}

TEST(RuleIdsTest, GrassRuleIdsRegenerateWithOneIssueEach) {
    for (const RuleIdCase& rule : kRuleIdCases) {
        SCOPED_TRACE(rule.name);
        GraphicsSettings settings = Testing::CustomSettings();
        for (std::uint32_t id : rule.ids) {
            GrassPlacementRule source;
            source.RuleId = id;
            settings.Grass.Sources.push_back(source);
        }
        const GraphicsSettingsValidation validation = Testing::ValidateWithEverything(settings);
        std::vector<std::uint32_t> ids;
        for (const GrassPlacementRule& source : validation.Settings.Grass.Sources)
            ids.push_back(source.RuleId);
        EXPECT_EQ(ids, rule.expected);
        // Unchanged ids raise no issue, so {0, 1, 2} gives exactly one. The size is asserted first
        // because the loop below would pass on an empty list.
        ASSERT_EQ(validation.Issues.size(), rule.replaced);
        for (const GraphicsSettingsIssue& issue : validation.Issues) {
            EXPECT_EQ(issue.Path, "Graphics.Grass.Rules.RuleId");
            EXPECT_EQ(issue.Message, "missing or duplicate grass rule id regenerated");
            EXPECT_TRUE(issue.Accepted);
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor
