// The compiled PICA extension graph's pass list and the schedule plans the frame start derives from it, the
// extension schedule vocabulary they are built from, and the display effect resource table's bindings.
#include "frelk/wexor/effects/PicaExtensionGraph.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"

namespace wexor::test {
namespace {

using Frelk::Renderer::BuildExtensionPassSchedulePlan;
using Frelk::Renderer::ExtensionContractKind;
using Frelk::Renderer::StableExtensionPassId;
using Frelk::Wexor::BuildPicaEffectPassSchedulePlan;
using Frelk::Wexor::BuildPicaExtensionGraph;
using Frelk::Wexor::EffectResource;

TEST(ExtensionPassScheduleTest, PlansRefuseStagesOutsideTheScheduleAndEarlierFallbacks) {
    struct Row {
        std::uint64_t id;
        std::uint8_t stage;
        std::optional<std::uint8_t> fallback;
        bool valid;
    };
    for (const Row& row :
         {Row{7, 3, 9, true}, Row{7, 10, std::nullopt, true}, Row{7, 0, 1, true}, Row{0, 3, 9, false},
          Row{7, 11, std::nullopt, false}, Row{7, 3, 11, false}, Row{7, 3, 3, false}, Row{7, 5, 4, false}}) {
        SCOPED_TRACE(std::to_string(row.stage) + " fallback " + std::to_string(row.fallback.value_or(255)));
        const auto plan = BuildExtensionPassSchedulePlan(row.id, row.stage, row.fallback);
        EXPECT_EQ(plan.Valid(), row.valid);
        if (row.valid) {
            EXPECT_EQ(plan.PassId(), row.id);
            EXPECT_EQ(plan.Stage(), row.stage);
            EXPECT_EQ(plan.FallbackStage(), row.fallback);
        } else {
            EXPECT_EQ(plan, Frelk::Renderer::ExtensionPassSchedulePlan{}) << "an invalid plan is all zero";
        }
    }
}

TEST(ExtensionPassScheduleTest, ResolveChecksPlanBoundaryStageAndReachInThatOrder) {
    using Frelk::Renderer::ExtensionPassAuthorization;
    using Frelk::Renderer::ExtensionPassSchedulePlan;
    using Frelk::Renderer::ExtensionScheduleBoundary;
    using Status = Frelk::Renderer::ExtensionPassScheduleStatus;
    const ExtensionPassSchedulePlan plan = BuildExtensionPassSchedulePlan(7, 3, 9);
    const ExtensionScheduleBoundary atStage{
        .sequenceId = 40, .surfaceIdentity = 55, .stage = 3, .atTargetEnd = false, .anchorDrawId = 12, .reached = true};
    const auto with = [&](auto change) {
        ExtensionScheduleBoundary boundary = atStage;
        change(boundary);
        return boundary;
    };
    struct Row {
        const char* name;
        ExtensionPassSchedulePlan plan;
        ExtensionScheduleBoundary boundary;
        Status status;
    };
    const Row rows[] = {
        {"authorized at the stage", plan, atStage, Status::Authorized},
        {"authorized at the fallback", plan, with([](auto& b) { b.stage = 9; }), Status::Authorized},
        {"authorized at the target's end", plan, with([](auto& b) { b.atTargetEnd = true, b.anchorDrawId = 0; }),
         Status::Authorized},
        {"invalid plan before a malformed boundary", {}, ExtensionScheduleBoundary{}, Status::InvalidPlan},
        {"no sequence", plan, with([](auto& b) { b.sequenceId = 0; }), Status::MalformedBoundary},
        {"no surface", plan, with([](auto& b) { b.surfaceIdentity = 0; }), Status::MalformedBoundary},
        {"stage above 10", plan, with([](auto& b) { b.stage = 11; }), Status::MalformedBoundary},
        {"end without end flag", plan, with([](auto& b) { b.anchorDrawId = 0; }), Status::MalformedBoundary},
        {"end flag with a draw", plan, with([](auto& b) { b.atTargetEnd = true; }), Status::MalformedBoundary},
        {"malformed before unreached", plan, with([](auto& b) { b.sequenceId = 0, b.reached = false; }),
         Status::MalformedBoundary},
        {"another stage", plan, with([](auto& b) { b.stage = 5; }), Status::StageNotScheduled},
        {"no fallback to match", BuildExtensionPassSchedulePlan(7, 3, std::nullopt), with([](auto& b) { b.stage = 9; }),
         Status::StageNotScheduled},
        {"stage before unreached", plan, with([](auto& b) { b.stage = 4, b.reached = false; }),
         Status::StageNotScheduled},
        {"not reached", plan, with([](auto& b) { b.reached = false; }), Status::NotReached},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto resolution = row.plan.Resolve(row.boundary);
        EXPECT_EQ(resolution.status, row.status);
        if (row.status == Status::Authorized) {
            const ExtensionPassAuthorization expected{7,
                                                      row.boundary.sequenceId,
                                                      row.boundary.surfaceIdentity,
                                                      row.boundary.stage,
                                                      row.boundary.atTargetEnd,
                                                      row.boundary.anchorDrawId};
            EXPECT_EQ(resolution.authorization, expected) << "the authorization carries the boundary's stage";
            EXPECT_TRUE(resolution.authorization.Valid());
        } else {
            EXPECT_EQ(resolution.authorization, ExtensionPassAuthorization{});
            EXPECT_FALSE(resolution.authorization.Valid());
        }
    }
}

TEST(ExtensionPassScheduleTest, StableIdsAreFnv1aWithTheShaderBasis) {
    EXPECT_EQ(StableExtensionPassId(""), 0u);
    EXPECT_EQ(StableExtensionPassId("a"), (0x14650fb0739d0383ull ^ 'a') * 0x100000001b3ull);
    EXPECT_EQ(StableExtensionPassId("ab"),
              (((0x14650fb0739d0383ull ^ 'a') * 0x100000001b3ull) ^ 'b') * 0x100000001b3ull);
    EXPECT_NE(StableExtensionPassId("DirectionalShadowMap"), StableExtensionPassId("PointShadowMap"));
}

TEST(PicaExtensionGraphTest, CompiledPassesCarryTheirStagesKindsAndUses) {
    Frelk::RendererDuomar::PicaAttachmentFeatureRequests requests;
    requests.directionalShadows = true;
    requests.ambientOcclusion = true;
    requests.interactiveGrass = true;
    const auto graph = BuildPicaExtensionGraph(requests);
    std::vector<std::string> order;
    for (const auto& pass : graph.passes) {
        order.push_back(pass.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"DirectionalShadowMap", "DirectionalShadowLighting", "AmbientOcclusion",
                                               "InteractiveGrass"}));
    const auto* map = graph.FindPass("DirectionalShadowMap");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->stage, 3);
    EXPECT_EQ(map->fallbackStage, std::optional<std::uint8_t>(9));
    EXPECT_EQ(map->kind, ExtensionContractKind::AuxiliaryOutput);
    EXPECT_TRUE(map->ReadsResource(EffectResource::ShadowCasters));
    EXPECT_FALSE(map->ReadsResource(EffectResource::DirectionalShadowMap)) << "written, not read";
    const auto* occlusion = graph.FindPass("AmbientOcclusion");
    ASSERT_NE(occlusion, nullptr);
    EXPECT_TRUE(occlusion->ReadsResource(EffectResource::SceneDepth));
    EXPECT_TRUE(occlusion->ReadsResource(EffectResource::NormalGuide));
    EXPECT_FALSE(occlusion->ReadsResource(EffectResource::MaterialGuide));
    EXPECT_TRUE(graph.FindPass("InteractiveGrass")->ReadsResource(EffectResource::DirectionalShadowDepthHistory));
    EXPECT_EQ(graph.FindPass("PointShadowMap"), nullptr);
    EXPECT_EQ(graph.FindPass("ambientocclusion"), nullptr) << "names compare byte for byte";
    EXPECT_TRUE(BuildPicaExtensionGraph({}).passes.empty());
}

TEST(PicaExtensionGraphTest, SchedulePlansNeedAValidGraphTheNameAndTheContractKind) {
    Frelk::RendererDuomar::PicaAttachmentFeatureRequests requests;
    requests.directionalShadows = true;
    requests.pointShadows = true;
    auto graph = BuildPicaExtensionGraph(requests);
    const auto plan =
        BuildPicaEffectPassSchedulePlan(graph, "DirectionalShadowMap", ExtensionContractKind::AuxiliaryOutput);
    ASSERT_TRUE(plan.Valid());
    EXPECT_EQ(plan.PassId(), StableExtensionPassId("DirectionalShadowMap"));
    EXPECT_EQ(plan.Stage(), 3);
    EXPECT_EQ(plan.FallbackStage(), std::optional<std::uint8_t>(9));
    EXPECT_TRUE(
        BuildPicaEffectPassSchedulePlan(graph, "PointShadowMap", ExtensionContractKind::AuxiliaryOutput).Valid());
    EXPECT_FALSE(
        BuildPicaEffectPassSchedulePlan(graph, "DirectionalShadowMap", ExtensionContractKind::Composer).Valid())
        << "another contract kind";
    EXPECT_FALSE(
        BuildPicaEffectPassSchedulePlan(graph, "DirectionalShadowLighting", ExtensionContractKind::AuxiliaryOutput)
            .Valid());
    EXPECT_FALSE(BuildPicaEffectPassSchedulePlan(graph, "Unknown", ExtensionContractKind::AuxiliaryOutput).Valid());
    graph.message = "pass AmbientOcclusion reads an unwritten resource";
    EXPECT_FALSE(
        BuildPicaEffectPassSchedulePlan(graph, "DirectionalShadowMap", ExtensionContractKind::AuxiliaryOutput).Valid())
        << "a graph in error has no plans";
}

TEST(DisplayEffectResourceTableTest, FindsOnlyCompleteBindings) {
    using Frelk::Wexor::SceneColorEncoding;
    Frelk::Wexor::DisplayEffectResourceTable table;
    EXPECT_EQ(table.Find(EffectResource::SceneDepth), nullptr);
    EXPECT_TRUE(table.BindImage(EffectResource::SceneDepth, 0x10, 0x11, 126, 64, 32, 5, SceneColorEncoding{}));
    const auto* depth = table.Find(EffectResource::SceneDepth);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->kind, Frelk::Wexor::EffectResourceBindingKind::Image);
    EXPECT_EQ(depth->image, 0x10u);
    EXPECT_EQ(depth->serial, 5u);
    // Incomplete images, colour rules and resources outside the table change nothing.
    EXPECT_FALSE(table.BindImage(EffectResource::NormalGuide, 0x20, 0, 37, 64, 32, 5, SceneColorEncoding{}));
    EXPECT_FALSE(table.BindImage(EffectResource::NormalGuide, 0x20, 0x21, 37, 64, 32, 5, SceneColorEncoding::Srgb));
    EXPECT_FALSE(table.BindImage(EffectResource::DisplaySource, 0x30, 0x31, 37, 64, 32, 5, SceneColorEncoding{}));
    EXPECT_TRUE(table.BindImage(EffectResource::DisplaySource, 0x30, 0x31, 37, 64, 32, 5, SceneColorEncoding::Srgb));
    EXPECT_FALSE(table.BindImage(EffectResource::None, 0x40, 0x41, 37, 64, 32, 5, SceneColorEncoding{}));
    EXPECT_EQ(table.Find(EffectResource::NormalGuide), nullptr);
    EXPECT_EQ(table.Find(EffectResource::None), nullptr);
    const int view = 0;
    EXPECT_FALSE(table.BindSemanticObject(EffectResource::SceneView, nullptr, 4, 1));
    EXPECT_TRUE(table.BindSemanticObject(EffectResource::SceneView, &view, sizeof(view), 1));
    EXPECT_EQ(table.Find(EffectResource::SceneView)->kind, Frelk::Wexor::EffectResourceBindingKind::Semantic);
    table.Unbind(EffectResource::SceneDepth);
    EXPECT_EQ(table.Find(EffectResource::SceneDepth), nullptr);
    table.Clear();
    EXPECT_EQ(table.Find(EffectResource::SceneView), nullptr);
}

}  // namespace
}  // namespace wexor::test
