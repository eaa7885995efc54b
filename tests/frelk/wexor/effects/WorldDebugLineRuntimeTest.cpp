// The process-wide runtime of published world debug line sets.
#include <gtest/gtest.h>

#include "frelk/wexor/effects/WorldDebugLineRuntime.h"

namespace Frelk::Wexor {
namespace {

TEST(WorldDebugLineRuntimeTest, PublishedSetsReplaceEachOtherAndAnEmptySetOrClearLeavesNone) {
    WorldDebugLineRuntime& runtime = WorldDebugLineRuntime::Instance();
    runtime.Clear();
    EXPECT_EQ(runtime.Latest(), nullptr);

    WorldDebugLineSet set;
    set.lines.push_back({{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {1.0f, 0.0f, 0.0f, 1.0f}});
    set.width = 3.0f;
    set.hidden_opacity = 0.5f;
    runtime.Publish(set);
    const auto first = runtime.Latest();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->lines.size(), 1u);
    EXPECT_EQ(first->lines[0].to, (std::array<float, 3>{4.0f, 5.0f, 6.0f}));
    EXPECT_FLOAT_EQ(first->width, 3.0f);
    EXPECT_FLOAT_EQ(first->hidden_opacity, 0.5f);

    // A reader keeps the set it took while a later publication replaces it.
    set.lines.push_back(set.lines.front());
    runtime.Publish(set);
    EXPECT_EQ(first->lines.size(), 1u);
    EXPECT_EQ(runtime.Latest()->lines.size(), 2u);

    runtime.Publish(WorldDebugLineSet{});
    EXPECT_EQ(runtime.Latest(), nullptr);

    runtime.Publish(set);
    runtime.Clear();
    EXPECT_EQ(runtime.Latest(), nullptr);
}

}  // namespace
}  // namespace Frelk::Wexor
