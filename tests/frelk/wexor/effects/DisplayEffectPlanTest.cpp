#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"

namespace {

using Frelk::Wexor::DisplayEffectExecutionOutcome;
using Frelk::Wexor::DisplayEffectPass;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectResourceAccess;

TEST(DisplayEffectPlanTest, PlansTheScanoutOrForAnImportTheCompositionAlone) {
    Frelk::Wexor::DisplayEffectPlanInput input;
    input.antiAliasingMode = 2;
    input.ambientOcclusionMode = 1;
    const auto scanout = Frelk::Wexor::BuildDisplayEffectPlan(input);
    ASSERT_EQ(scanout.graph.passes.size(), 1u);
    EXPECT_TRUE(scanout.Enabled(DisplayEffectPass::Scanout));
    EXPECT_FALSE(scanout.Enabled(DisplayEffectPass::SMAA));
    EXPECT_EQ(scanout.FirstColorRead(DisplayEffectPass::Scanout), EffectResource::DisplaySource);
    const auto uses = scanout.Bindings(DisplayEffectPass::Scanout);
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[1].resource, EffectResource::PresentationTarget);
    EXPECT_EQ(uses[1].access, EffectResourceAccess::Write);
    EXPECT_FALSE(scanout.temporalInputs || scanout.uiOverlay || scanout.needsSceneTarget);
    EXPECT_TRUE(scanout.graph.error.empty());

    input.importPresent = true;
    const auto copy = Frelk::Wexor::BuildDisplayEffectPlan(input);
    ASSERT_EQ(copy.graph.passes.size(), 1u);
    EXPECT_TRUE(copy.Enabled(DisplayEffectPass::SceneComposition));
    EXPECT_FALSE(copy.Enabled(DisplayEffectPass::Scanout));
    EXPECT_EQ(copy.sceneCompositionMode, 2u);
    EXPECT_EQ(copy.FirstColorRead(DisplayEffectPass::SceneComposition), EffectResource::DisplaySource);
}

TEST(DisplayEffectPlanTest, TheTestHookPlansFurtherPassesBeforeTheScanout) {
    Frelk::Wexor::SetDisplayEffectPlanTestHook([](Frelk::Wexor::DisplayEffectPlan& plan, const auto&) {
        Frelk::Wexor::PlanDisplayEffectPass(plan, DisplayEffectPass::SMAA,
                                            {{EffectResource::FogGuide, EffectResourceAccess::Read},
                                             {EffectResource::SmaaColor, EffectResourceAccess::Write}});
    });
    const auto plan = Frelk::Wexor::BuildDisplayEffectPlan({});
    Frelk::Wexor::SetDisplayEffectPlanTestHook(nullptr);
    ASSERT_EQ(plan.graph.passes.size(), 2u);
    EXPECT_EQ(plan.graph.passes[0].name, "SMAA");
    EXPECT_EQ(plan.graph.passes[1].name, "Scanout");
    EXPECT_EQ(plan.graph.order, (std::vector<std::string>{"SMAA", "Scanout"})) << "the order follows the passes";
    EXPECT_EQ(plan.graph.DeclaredBindingCount(), 4u);
    EXPECT_EQ(Frelk::Wexor::BuildDisplayEffectPlan({}).graph.passes.size(), 1u);
}

TEST(DisplayEffectResourceTableTest, ResolveReadsNamesTheFirstUnboundDeclaredRead) {
    Frelk::Wexor::DisplayEffectResourceTable table;
    ASSERT_TRUE(
        table.BindImage(EffectResource::DisplaySource, 1, 2, 37, 240, 400, 9, Frelk::Wexor::SceneColorEncoding::Srgb));
    const std::vector<Frelk::Wexor::EffectResourceUse> uses = {
        {EffectResource::DisplaySource, EffectResourceAccess::Read},
        {EffectResource::PresentationTarget, EffectResourceAccess::Write},  // writes are not looked up
        {EffectResource::FogGuide, EffectResourceAccess::Read},
        {EffectResource::NormalGuide, EffectResourceAccess::ReadWrite},
    };
    const auto resolution = table.ResolveReads(uses);
    EXPECT_EQ(resolution.declaredReads, 3u);
    EXPECT_EQ(resolution.resolvedReads, 1u);
    EXPECT_EQ(resolution.firstUnresolved, EffectResource::FogGuide);
    EXPECT_FALSE(resolution.Complete());
    EXPECT_TRUE(table.ResolveReads({uses[0], uses[1]}).Complete());
}

TEST(DisplayEffectExecutionLedgerTest, KeepsTheFirstOutcomeOfPlannedPassesAndRejectsTheRest) {
    const auto plan = Frelk::Wexor::BuildDisplayEffectPlan({});
    Frelk::Wexor::DisplayEffectExecutionLedger ledger(plan);
    EXPECT_EQ(ledger.Summary().unrecorded, 1u);
    EXPECT_FALSE(ledger.Record(DisplayEffectPass::SMAA, DisplayEffectExecutionOutcome::Ran));
    EXPECT_FALSE(ledger.Record(DisplayEffectPass::Scanout, DisplayEffectExecutionOutcome::None));
    EXPECT_FALSE(ledger.Record(DisplayEffectPass::Scanout, static_cast<DisplayEffectExecutionOutcome>(6)));
    EXPECT_TRUE(ledger.Record(DisplayEffectPass::Scanout, DisplayEffectExecutionOutcome::Ran));
    EXPECT_TRUE(ledger.Record(DisplayEffectPass::Scanout, DisplayEffectExecutionOutcome::NotRun));
    EXPECT_EQ(ledger.Outcome(DisplayEffectPass::Scanout), DisplayEffectExecutionOutcome::Ran);
    const auto summary = ledger.Summary();
    EXPECT_EQ(summary.planned, 1u);
    EXPECT_EQ(summary.recorded, 1u);
    EXPECT_EQ(summary.unrecorded, 0u);
    EXPECT_EQ(summary.outcomes[1], 1u);
    EXPECT_EQ(summary.outcomes[4], 0u);
}

}  // namespace
