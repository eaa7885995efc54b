#include "frelk/wexor/effects/EffectPassBarrierPlan.h"

#include <gtest/gtest.h>

#include "frelk/wexor/nri/ResourceState.h"

namespace {

using Frelk::Wexor::EffectPassBarrierExecution;
using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceTransition;

EffectPassBarrierPlan PlanWith(std::initializer_list<Frelk::Wexor::EffectPassOutputBarrier> outputs,
                               std::uint32_t transitionsPerExecution) {
    EffectPassBarrierPlan plan;
    for (const auto& output : outputs) {
        plan.outputs[plan.outputCount++] = output;
    }
    plan.graphTransitionsPerExecution = transitionsPerExecution;
    plan.valid = true;
    return plan;
}

TEST(EffectPassBarrierPlanTest, StartingExecutions) {
    const EffectPassBarrierPlan invalid;
    EXPECT_EQ(invalid.BeginExecution(5), EffectPassBarrierExecution{});
    EXPECT_EQ(invalid.Find(EffectResource::UpscaledColor), nullptr);

    const EffectPassBarrierPlan plan =
        PlanWith({{EffectResource::ExtensionGeometry, ResourceAccess::Undefined, ResourceAccess::Undefined, 0, {}},
                  {EffectResource::UpscaledColor, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}},
                  {EffectResource::DirectionalShadowDepth, ResourceAccess::DepthStencilAttachment,
                   ResourceAccess::ShaderRead, 1, ResourceAccess::CopySource}},
                 5);
    EXPECT_EQ(plan.BeginExecution(2).PlannedGraphTransitionCount(), 10u);
    EXPECT_EQ(PlanWith({}, 4).BeginExecution(0xFFFFFFFFu).PlannedGraphTransitionCount(), 0xFFFFFFFFu);
    EXPECT_EQ(plan.BeginOutputExecution(EffectResource::UpscaledColor, 3).PlannedGraphTransitionCount(), 6u);
    EXPECT_EQ(plan.BeginOutputExecution(EffectResource::DirectionalShadowDepth, 1).PlannedGraphTransitionCount(), 3u);
    // Unmanaged and missing outputs plan nothing.
    EXPECT_EQ(plan.BeginOutputExecution(EffectResource::ExtensionGeometry, 1), EffectPassBarrierExecution{});
    EXPECT_EQ(plan.BeginOutputExecution(EffectResource::TaaColor, 1), EffectPassBarrierExecution{});
    // Entries past the output count are not found even though the array holds default entries.
    EXPECT_EQ(plan.Find(EffectResource::None), nullptr);
}

TEST(EffectPassBarrierPlanTest, RecordingCountsEmittedAndElidedTransitions) {
    EffectPassBarrierExecution execution = PlanWith({}, 2).BeginExecution(1);
    const ResourceTransition change{1, {ResourceAccess::ShaderRead, 0}, {ResourceAccess::ComputeStorage, 0}};
    const ResourceTransition same{1, {ResourceAccess::ShaderRead, 0}, {ResourceAccess::ShaderRead, 0}};
    const ResourceTransition queue{1, {ResourceAccess::ShaderRead, 0}, {ResourceAccess::ShaderRead, 2}};
    execution.RecordGraphTransition(change);
    execution.RecordGraphTransition(same);
    execution.RecordPrivateTransition(same);
    execution.RecordPrivateTransition(queue);
    EXPECT_EQ(execution.EmittedGraphTransitionCount(), 1u);
    EXPECT_EQ(execution.ElidedGraphTransitionCount(), 1u);
    EXPECT_EQ(execution.PlannedPrivateTransitionCount(), 2u);
    EXPECT_EQ(execution.EmittedPrivateTransitionCount(), 1u);
    EXPECT_EQ(execution.ElidedPrivateTransitionCount(), 1u);
    execution.RecordGraphTransition(change);
    execution.RecordGraphTransition(change);
    EXPECT_EQ(execution.ElidedGraphTransitionCount(), 0u);  // more emitted than planned
}

}  // namespace
