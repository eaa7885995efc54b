// The resource state tracker: untracked resources start from Undefined, planning records nothing, and
// Forget and Clear send resources back to Undefined.
#include "frelk/wexor/nri/ResourceState.h"

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceState;
using Frelk::Wexor::ResourceStateTracker;

// The second member is the queue family; both states use 0, so going from one to the other changes
// the access only.
constexpr ResourceState kSampled{ResourceAccess::ShaderRead, 0};
constexpr ResourceState kStorage{ResourceAccess::ComputeStorage, 0};

TEST(ResourceStateTracker, PlanningStartsUntrackedResourcesFromUndefinedAndRecordsNothing) {
    ResourceStateTracker tracker;
    // A plan only describes a move. The tracker learns the new state from Commit, while Transition
    // plans and commits in one call.
    const auto planned = tracker.PlanTransition(7, kSampled);
    EXPECT_EQ(planned.resource, 7u);
    EXPECT_EQ(planned.before, ResourceState{});
    EXPECT_EQ(planned.after, kSampled);
    EXPECT_FALSE(tracker.Find(7).has_value());

    tracker.Commit(planned);
    EXPECT_EQ(tracker.Find(7), kSampled);
    const auto next = tracker.Transition(7, kStorage);
    EXPECT_EQ(next.before, kSampled);
    EXPECT_EQ(tracker.Find(7), kStorage);
}

TEST(ResourceStateTracker, ForgetAndClearSendResourcesBackToUndefined) {
    ResourceStateTracker tracker;
    tracker.Clear();  // nothing to drop
    tracker.Transition(1, kSampled);
    tracker.Transition(2, kStorage);
    tracker.Forget(1);
    // Planning is a harmless way to look here, since it does not put the forgotten resource back.
    // Resource 2 keeps its state, so Forget drops one entry only.
    EXPECT_EQ(tracker.PlanTransition(1, kSampled).before, ResourceState{});
    EXPECT_EQ(tracker.Find(2), kStorage);
    tracker.Clear();
    EXPECT_EQ(tracker.PlanTransition(2, kSampled).before, ResourceState{});
}

TEST(ResourceTransition, ChangesWhenTheAccessOrTheQueueFamilyDiffers) {
    struct Case {
        ResourceState before;
        ResourceState after;
        bool changes;
    };
    const Case cases[] = {
        {kSampled, kSampled, false},
        {kSampled, kStorage, true},
        {kSampled, {ResourceAccess::ShaderRead, 3}, true},
        {{}, {}, false},
    };
    for (const Case& c : cases) {
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ((Frelk::Wexor::ResourceTransition{1, c.before, c.after}.ChangesSomething()), c.changes);
    }
}

}  // namespace
}  // namespace wexor::test
