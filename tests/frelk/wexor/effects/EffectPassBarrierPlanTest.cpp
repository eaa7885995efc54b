/*
 * Checks how the barrier plan of one effect pass is read off a compiled graph, and how an
 * execution started from such a plan counts its transitions. The first two tests fill plans by
 * hand through PlanWith, so the counting is exercised without the graph compiler. The later tests
 * chain small passes through Compile and give the resulting graph and a pass name to
 * BuildEffectPassBarrierPlan. Data therefore runs from graph to plan to execution, and each test
 * builds its own objects, so no state passes from one test to the next.
 */
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/nri/ResourceState.h"

namespace {

using Frelk::Wexor::EffectPassBarrierExecution;
using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceTransition;

// Copies the entries in the order given. The per-execution total is a separate argument and is not
// summed from the entries, so a caller has to pass a number that fits them, or an empty list when
// only the total matters. The valid flag is set by hand because no builder runs here.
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
    // A default plan answers with a default execution, not with five executions' worth of counts,
    // and a lookup gives null.
    EXPECT_EQ(invalid.BeginExecution(5), EffectPassBarrierExecution{});
    EXPECT_EQ(invalid.Find(EffectResource::UpscaledColor), nullptr);

    // The total of 5 is the sum of the three entries: 0 for the unmanaged geometry, 2 for the
    // upscaled color (into the write access, then into the final one) and 3 for the shadow depth,
    // whose intermediate access adds a step.
    const EffectPassBarrierPlan plan =
        PlanWith({{EffectResource::ExtensionGeometry, ResourceAccess::Undefined, ResourceAccess::Undefined, 0, {}},
                  {EffectResource::UpscaledColor, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}},
                  {EffectResource::DirectionalShadowDepth, ResourceAccess::DepthStencilAttachment,
                   ResourceAccess::ShaderRead, 1, ResourceAccess::CopySource}},
                 5);
    EXPECT_EQ(plan.BeginExecution(2).PlannedGraphTransitionCount(), 10u);
    // The planned count saturates: 4 times 0xFFFFFFFF does not fit 32 bits, and a wrapped product
    // would be 0xFFFFFFFC.
    EXPECT_EQ(PlanWith({}, 4).BeginExecution(0xFFFFFFFFu).PlannedGraphTransitionCount(), 0xFFFFFFFFu);
    // A single output is counted from its own accesses, not from the plan's total: 2 transitions
    // times 3 executions is 6.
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
    // The access stays the same and only the second member of the state changes, from 0 to 2. That
    // still counts as emitted, so comparing the accesses alone would be too little.
    const ResourceTransition queue{1, {ResourceAccess::ShaderRead, 0}, {ResourceAccess::ShaderRead, 2}};
    execution.RecordGraphTransition(change);
    execution.RecordGraphTransition(same);
    execution.RecordPrivateTransition(same);
    execution.RecordPrivateTransition(queue);
    EXPECT_EQ(execution.EmittedGraphTransitionCount(), 1u);
    // Planned is 2 here (2 per execution, 1 execution) and one transition was emitted, which
    // leaves 1 elided.
    EXPECT_EQ(execution.ElidedGraphTransitionCount(), 1u);
    // No private transitions were planned up front; the planned count follows the two recordings,
    // one of which changed nothing.
    EXPECT_EQ(execution.PlannedPrivateTransitionCount(), 2u);
    EXPECT_EQ(execution.EmittedPrivateTransitionCount(), 1u);
    EXPECT_EQ(execution.ElidedPrivateTransitionCount(), 1u);
    execution.RecordGraphTransition(change);
    execution.RecordGraphTransition(change);
    // Three changes are now emitted against 2 planned. The elided count is the planned number less
    // the emitted one, held at zero; a plain unsigned subtraction would wrap to a huge value.
    EXPECT_EQ(execution.ElidedGraphTransitionCount(), 0u);  // more emitted than planned
}

// A small graph per case: the writer under test, then the users after it, compiled in that order.
struct Writer {
    std::string name;
    Frelk::Renderer::ExtensionStage stage = 5;
    // This default applies only when the member is left out. The tables below write {} in its
    // place, which gives the enum's zero value instead, and Compile turns Observer into Composer.
    // As a result, no case can get an Observer pass through this helper.
    Frelk::Wexor::EffectPassKind kind = Frelk::Wexor::EffectPassKind::Composer;
    std::vector<Frelk::Wexor::EffectResourceUse> uses;
};

// Makes each pass depend on the one before it, so the compiled order is the list order and "later"
// in the tests means further down the list. Names must not be empty: an empty one would leave the
// next pass without a dependency. The checks are EXPECT and not ASSERT because a fatal assertion
// can't be used in a function that returns a value; after a failure the graph is still returned.
Frelk::Wexor::CompiledEffectGraph Compile(const std::vector<Writer>& passes, std::vector<EffectResource> exports = {}) {
    Frelk::Wexor::EffectGraph graph;
    std::string previous;
    for (const Writer& writer : passes) {
        Frelk::Wexor::EffectPass pass;
        pass.name = writer.name;
        pass.stage = writer.stage;
        // A writer with no kind given composes; the kind rules are the compiler's, not the plan's.
        pass.kind = writer.kind == Frelk::Wexor::EffectPassKind::Observer ? Frelk::Wexor::EffectPassKind::Composer
                                                                          : writer.kind;
        pass.uses = writer.uses;
        if (!previous.empty()) {
            pass.dependencies.push_back(previous);
        }
        previous = writer.name;
        EXPECT_TRUE(graph.Add(std::move(pass)));
    }
    for (const EffectResource resource : exports) {
        graph.Export(resource);
    }
    Frelk::Wexor::CompiledEffectGraph compiled = graph.Compile();
    EXPECT_TRUE(compiled.error.empty()) << compiled.error;
    return compiled;
}

constexpr auto kRead = Frelk::Wexor::EffectResourceAccess::Read;
constexpr auto kWrite = Frelk::Wexor::EffectResourceAccess::Write;
constexpr auto kReadWrite = Frelk::Wexor::EffectResourceAccess::ReadWrite;

TEST(EffectPassBarrierPlanBuildTest, ClassifiesEveryWrittenResource) {
    using A = ResourceAccess;
    struct Case {
        EffectResource resource;
        Frelk::Wexor::EffectPassKind kind;
        Frelk::Renderer::ExtensionStage stage;
        A write;
        A final;  // nobody reads it later
        A intermediate;
        // One transition into the write access, one into the final access and one more if there is
        // an intermediate access. A row whose write and final accesses are equal still plans 2,
        // and an unmanaged row plans 0.
        std::uint32_t transitions;
    };
    using K = Frelk::Wexor::EffectPassKind;
    const Case cases[] = {
        {EffectResource::ExtensionGeometry, K::GeometryProvider, 6, A::Undefined, A::Undefined, A::Undefined, 0},
        {EffectResource::AuxiliaryDepth, K::WorldReplacement, 5, A::DepthStencilAttachment, A::DepthStencilAttachment,
         A::Undefined, 2},
        {EffectResource::DirectionalShadowDepth, K::Composer, 5, A::DepthStencilAttachment, A::ShaderRead,
         A::CopySource, 3},
        {EffectResource::PointShadowMap, K::Composer, 5, A::DepthStencilAttachment, A::DepthStencilAttachment,
         A::Undefined, 2},
        {EffectResource::NormalGuide, K::AuxiliaryOutput, 4, A::ColorAttachment, A::ColorAttachment, A::Undefined, 2},
        {EffectResource::DiffuseAlbedoGuide, K::AuxiliaryOutput, 4, A::ColorAttachment, A::ColorAttachment,
         A::Undefined, 2},
        {EffectResource::PresentationTarget, K::Composer, 10, A::ColorAttachment, A::Present, A::Undefined, 2},
        {EffectResource::ComposedScene, K::Composer, 7, A::ColorAttachment, A::ShaderRead, A::Undefined, 2},
        {EffectResource::DirectionalShadowMap, K::Composer, 5, A::CopyDestination, A::CopyDestination,
         A::DepthStencilAttachment, 3},
        {EffectResource::HiZPyramid, K::Composer, 5, A::ComputeStorage, A::ComputeStorage, A::Undefined, 2},
        {EffectResource::UpscaledColor, K::Composer, 9, A::ComputeStorage, A::ComputeStorage, A::Undefined, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.resource));
        const auto graph =
            Compile({{"W", c.stage, c.kind, {{EffectResource::DisplaySource, kRead}, {c.resource, kWrite}}}});
        const EffectPassBarrierPlan plan = Frelk::Wexor::BuildEffectPassBarrierPlan(graph, "W");
        ASSERT_TRUE(plan.Valid());
        ASSERT_EQ(plan.OutputCount(), 1u) << "the read is no output";
        const auto& output = plan.OutputAt(0);
        EXPECT_EQ(output.resource, c.resource);
        EXPECT_EQ(output.writeAccess, c.write);
        EXPECT_EQ(output.finalAccess, c.final);
        EXPECT_EQ(output.intermediateAccess, c.intermediate);
        EXPECT_EQ(output.readLater, 0);
        EXPECT_EQ(plan.graphTransitionsPerExecution, c.transitions);
        const bool managed = c.write != A::Undefined;
        EXPECT_EQ(plan.ManagedOutputCount(), managed ? 1u : 0u);
        // These two counts need not add up to the managed count. PresentationTarget is managed,
        // but it ends in Present, which is neither shader-readable nor its write access, so it
        // falls in neither group.
        EXPECT_EQ(plan.ShaderReadableOutputCount(), c.final == A::ShaderRead ? 1u : 0u);
        EXPECT_EQ(plan.WriteOnlyOutputCount(), managed && c.final == c.write ? 1u : 0u);
        EXPECT_EQ(plan.BeginOutputExecution(c.resource, 1).PlannedGraphTransitionCount(), managed ? c.transitions : 0u);
    }
}

// Only the first later user counts. If it reads, even as part of a read-write, the output is read
// later; if it overwrites, the value is dead, whatever a further pass or an export wants. The
// export decides only when no later pass uses the resource.
TEST(EffectPassBarrierPlanBuildTest, TheNextUseOrTheExportDecidesWhetherAnOutputIsReadLater) {
    using A = ResourceAccess;
    const EffectResource taa = EffectResource::TaaColor;
    struct Case {
        const char* name;
        std::vector<Writer> later;
        std::vector<EffectResource> exports;
        std::uint8_t readLater;
    };
    const Case cases[] = {
        {"read by the next user", {{"U", 7, {}, {{taa, kRead}}}}, {}, 1},
        {"read and written by the next user", {{"U", 7, {}, {{taa, kReadWrite}}}}, {}, 1},
        {"overwritten first, then read", {{"U", 7, {}, {{taa, kWrite}}}, {"V", 7, {}, {{taa, kRead}}}}, {}, 0},
        {"no later user, exported", {}, {taa}, 1},
        {"overwritten by the next user although exported", {{"U", 7, {}, {{taa, kWrite}}}}, {taa}, 0},
        {"no later user", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Writer> passes = {{"W", 7, {}, {{EffectResource::DisplaySource, kRead}, {taa, kWrite}}}};
        passes.insert(passes.end(), c.later.begin(), c.later.end());
        const auto graph = Compile(passes, c.exports);
        const EffectPassBarrierPlan plan = Frelk::Wexor::BuildEffectPassBarrierPlan(graph, "W");
        ASSERT_TRUE(plan.Valid());
        EXPECT_EQ(plan.OutputAt(0).readLater, c.readLater);
        EXPECT_EQ(plan.OutputAt(0).finalAccess, c.readLater != 0 ? A::ShaderRead : A::ComputeStorage);
        // With a single managed output that ends in one of two states, exactly one of the counts
        // is 1.
        EXPECT_EQ(plan.ShaderReadableOutputCount() + plan.WriteOnlyOutputCount(), 1u);
    }
}

TEST(EffectPassBarrierPlanBuildTest, MissingPassesAndBrokenGraphsGiveInvalidPlans) {
    auto graph = Compile({{"W", 7, {}, {{EffectResource::DisplaySource, kRead}, {EffectResource::SmaaColor, kWrite}}},
                          {"ReadsOnly", 10, {}, {{EffectResource::SmaaColor, kRead}}}});
    // A pass that writes nothing is a valid case and differs from a missing pass only in Valid(),
    // since both start empty executions.
    const EffectPassBarrierPlan reader = Frelk::Wexor::BuildEffectPassBarrierPlan(graph, "ReadsOnly");
    EXPECT_TRUE(reader.Valid());
    EXPECT_EQ(reader.OutputCount(), 0u);
    EXPECT_EQ(reader.BeginExecution(5), EffectPassBarrierExecution{});
    const EffectPassBarrierPlan missing = Frelk::Wexor::BuildEffectPassBarrierPlan(graph, "w");
    EXPECT_FALSE(missing.Valid()) << "names match byte for byte";
    EXPECT_EQ(missing.BeginExecution(5), EffectPassBarrierExecution{});
    // The passes stay intact and W still exists, so the error text alone is what voids the plan.
    // The graph is non-const for this line.
    graph.error = "fault";
    const EffectPassBarrierPlan broken = Frelk::Wexor::BuildEffectPassBarrierPlan(graph, "W");
    EXPECT_FALSE(broken.Valid());
    EXPECT_EQ(broken.OutputCount(), 0u);
}

}  // namespace
