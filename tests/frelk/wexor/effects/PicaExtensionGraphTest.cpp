// The compiled PICA extension graph's pass list and the schedule plans the frame start derives from it, the
// extension schedule vocabulary they are built from, and the display effect resource table's bindings.
#include "frelk/wexor/effects/PicaExtensionGraph.h"

#include <algorithm>
#include <optional>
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

// A plan is valid when its id is not zero, its stage is 0 to 10, and its fallback, if there is
// one, is also at most 10 and strictly later than the stage. The rows sit on both sides of each
// limit.
TEST(ExtensionPassScheduleTest, PlansRefuseStagesOutsideTheScheduleAndEarlierFallbacks) {
    struct Row {
        std::uint64_t id;
        std::uint8_t stage;
        std::optional<std::uint8_t> fallback;
        bool valid;
    };
    // For stage 5 the fallbacks 4 and 5 are refused and 6 is accepted, which pins the comparison
    // as strictly greater. Stage 0 is an ordinary stage, so a zero stage alone does not mark a
    // plan as empty; the zero id does that.
    for (const Row& row : {Row{7, 3, 9, true}, Row{7, 10, std::nullopt, true}, Row{7, 0, 1, true}, Row{0, 3, 9, false},
                           Row{7, 11, std::nullopt, false}, Row{7, 3, 11, false}, Row{7, 3, 3, false},
                           Row{7, 5, 5, false}, Row{7, 5, 6, true}, Row{7, 5, 4, false}}) {
        // The 255 only labels a row without a fallback in the trace. It lies above stage 10, so it
        // cannot be mistaken for a fallback that a valid plan could hold.
        SCOPED_TRACE(std::to_string(row.stage) + " fallback " + std::to_string(row.fallback.value_or(255)));
        const auto plan = BuildExtensionPassSchedulePlan(row.id, row.stage, row.fallback);
        EXPECT_EQ(plan.Valid(), row.valid);
        if (row.valid) {
            EXPECT_EQ(plan.PassId(), row.id);
            EXPECT_EQ(plan.Stage(), row.stage);
            EXPECT_EQ(plan.FallbackStage(), row.fallback);
        } else {
            // Comparing with a default plan checks that a refused build keeps none of its inputs,
            // so a caller cannot read a plausible stage from a plan it forgot to test.
            EXPECT_EQ(plan, Frelk::Renderer::ExtensionPassSchedulePlan{}) << "an invalid plan is all zero";
        }
    }
}

// Resolve reports the first check that fails, so a boundary with several faults still has one
// defined status. Reordering the checks would change what is reported without changing which
// boundaries are authorized.
TEST(ExtensionPassScheduleTest, ResolveChecksPlanBoundaryStageAndReachInThatOrder) {
    using Frelk::Renderer::ExtensionPassAuthorization;
    using Frelk::Renderer::ExtensionPassSchedulePlan;
    using Frelk::Renderer::ExtensionScheduleBoundary;
    using Status = Frelk::Renderer::ExtensionPassScheduleStatus;
    // With stage 3 and fallback 9 this plan can be authorized at exactly two stages, 3 and 9. The
    // stages between them are refused.
    const ExtensionPassSchedulePlan plan = BuildExtensionPassSchedulePlan(7, 3, 9);
    // This is the well-formed boundary just before a draw, from which the rows are made. A
    // boundary is either before a draw (end flag 0, draw identity not zero) or at the target's end
    // (end flag 1, draw identity 0); every other pairing tried below is malformed.
    const ExtensionScheduleBoundary atStage{.sequenceId = 40,
                                            .surface = {{0x51, 0x18300000, 55}},
                                            .stage = 3,
                                            .atTargetEnd = 0,
                                            .drawIdentity = 12,
                                            .reached = true};
    // Each change is applied to a fresh copy, so a row differs from the valid boundary only in the
    // fields its lambda names and the rows cannot affect one another.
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
    // The rows with two faults are the ones that fix the order. Sequence 0 together with an
    // unreached boundary gives MalformedBoundary, and stage 4 together with an unreached boundary
    // gives StageNotScheduled. Stage 11 is not in the plan either, yet it counts as malformed, so
    // the range is tested before the stage is matched.
    const Row rows[] = {
        {"authorized at the stage", plan, atStage, Status::Authorized},
        {"authorized at the fallback", plan, with([](auto& b) { b.stage = 9; }), Status::Authorized},
        {"authorized at the target's end", plan, with([](auto& b) { b.atTargetEnd = 1, b.drawIdentity = 0; }),
         Status::Authorized},
        {"invalid plan before a malformed boundary", {}, ExtensionScheduleBoundary{}, Status::InvalidPlan},
        {"no sequence", plan, with([](auto& b) { b.sequenceId = 0; }), Status::MalformedBoundary},
        {"no surface hash", plan, with([](auto& b) { b.surface.words[2] = 0; }), Status::MalformedBoundary},
        {"stage above 10", plan, with([](auto& b) { b.stage = 11; }), Status::MalformedBoundary},
        {"end without end flag", plan, with([](auto& b) { b.drawIdentity = 0; }), Status::MalformedBoundary},
        {"end flag with a draw", plan, with([](auto& b) { b.atTargetEnd = 1; }), Status::MalformedBoundary},
        {"end flag 2 at the end", plan, with([](auto& b) { b.atTargetEnd = 2, b.drawIdentity = 0; }),
         Status::MalformedBoundary},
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
            // The 7 is the id given to the plan above; everything else is copied from the
            // boundary. In the fallback row the expected stage is therefore 9 and not the plan's
            // first choice of 3.
            const ExtensionPassAuthorization expected{7,
                                                      row.boundary.sequenceId,
                                                      row.boundary.surface,
                                                      row.boundary.stage,
                                                      row.boundary.atTargetEnd,
                                                      row.boundary.drawIdentity};
            EXPECT_EQ(resolution.authorization, expected) << "the authorization carries the boundary's stage";
            EXPECT_TRUE(resolution.authorization.Valid());
        } else {
            // A refusal must hand back the empty authorization, so that code which ignores the
            // status still holds nothing that Valid() accepts.
            EXPECT_EQ(resolution.authorization, ExtensionPassAuthorization{});
            EXPECT_FALSE(resolution.authorization.Valid());
        }
    }
}

TEST(ExtensionPassScheduleTest, StableIdsAreFnv1aWithTheShaderBasis) {
    EXPECT_EQ(StableExtensionPassId(""), 0u);
    // For each byte the hash takes the xor first and then multiplies, in unsigned 64-bit
    // arithmetic that wraps. Multiplying first would be FNV-1, which gives other ids for the same
    // names.
    EXPECT_EQ(StableExtensionPassId("a"), (0x14650fb0739d0383ull ^ 'a') * 0x100000001b3ull);
    EXPECT_EQ(StableExtensionPassId("ab"),
              (((0x14650fb0739d0383ull ^ 'a') * 0x100000001b3ull) ^ 'b') * 0x100000001b3ull);
    // Values printed by support/stable_pass_id.py, an implementation independent of this one.
    EXPECT_EQ(StableExtensionPassId("A"), 0x44bd6ad473cd62a6ull);
    // Where char is signed, this byte would widen to a value with its upper 56 bits set and the
    // xor would disturb the whole hash. Converting to an unsigned byte first keeps ids equal
    // across platforms.
    EXPECT_EQ(StableExtensionPassId("\xff"), 0x44bd24d473ccebb4ull) << "bytes are unsigned";
    // These two lines pin the ids of real pass names. Renaming a pass or touching the hash changes
    // its id, and so breaks anything that compares against the old value.
    EXPECT_EQ(StableExtensionPassId("DirectionalShadowMap"), 0x6299e9e2b10d0011ull);
    EXPECT_EQ(StableExtensionPassId("PointShadowMap"), 0x7c49418b0588080bull);
}

// Matches asks for two things: that the authorization is well formed in itself, and that pass,
// stage and all three surface words are equal to those asked for.
TEST(ExtensionPassScheduleTest, AnAuthorizationMatchesOnlyItsPassStageAndWholeSurface) {
    using Frelk::Renderer::ExtensionPassAuthorization;
    using Frelk::Renderer::ExtensionSurfaceIdentity;
    const ExtensionSurfaceIdentity surface{{0x51, 0x18300000, 55}};
    // The fields are pass 7, sequence 40, the surface, stage 3, end flag 0 and draw 12. The next
    // one is its counterpart at the target's end, with flag 1 and draw 0. Both are valid forms and
    // both must match.
    const ExtensionPassAuthorization before{7, 40, surface, 3, 0, 12};
    const ExtensionPassAuthorization atEnd{7, 40, surface, 3, 1, 0};
    // The authorization is taken by value, so the change stays in the row's own copy.
    const auto with = [](ExtensionPassAuthorization a, auto change) {
        change(a);
        return a;
    };
    struct Row {
        const char* name;
        ExtensionPassAuthorization authorization;
        std::uint64_t pass;
        std::uint8_t stage;
        ExtensionSurfaceIdentity surface;
        bool matches;
    };
    // The malformed rows ask for the same pass, stage and surface that the authorization holds, so
    // only its own validity can refuse them. The stage 11 row asks for stage 11 for that reason,
    // and the empty authorization is asked for all zeros: equal fields alone are not enough.
    const Row rows[] = {
        {"before a draw", before, 7, 3, surface, true},
        {"at the target's end", atEnd, 7, 3, surface, true},
        {"another pass", before, 8, 3, surface, false},
        {"another stage", before, 7, 4, surface, false},
        {"another first word", before, 7, 3, {{0x52, 0x18300000, 55}}, false},
        {"another second word", before, 7, 3, {{0x51, 0x18400000, 55}}, false},
        {"another hash", before, 7, 3, {{0x51, 0x18300000, 56}}, false},
        {"no sequence", with(before, [](auto& a) { a.sequenceId = 0; }), 7, 3, surface, false},
        {"end flag with a draw", with(before, [](auto& a) { a.atTargetEnd = 1; }), 7, 3, surface, false},
        {"end flag 2", with(atEnd, [](auto& a) { a.atTargetEnd = 2; }), 7, 3, surface, false},
        {"stage above 10", with(before, [](auto& a) { a.stage = 11; }), 7, 11, surface, false},
        {"the empty authorization", ExtensionPassAuthorization{}, 0, 0, ExtensionSurfaceIdentity{}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.authorization.Matches(row.pass, row.stage, row.surface), row.matches);
    }
}

// The three requests yield five passes, because the guide outputs and the shadow lighting are
// added as a consequence of other requests and have no switch of their own here.
TEST(PicaExtensionGraphTest, CompiledPassesCarryTheirStagesKindsAndUses) {
    Frelk::RendererDuomar::PicaAttachmentFeatureRequests requests;
    requests.directionalShadows = true;
    requests.ambientOcclusion = true;
    requests.interactiveGrass = true;
    const auto graph = BuildPicaExtensionGraph(requests);
    ASSERT_EQ(graph.error, "");
    // The stages run 3, 4, 4, 5, 6. PicaAuxiliaryOutputs is present because ambient occlusion
    // needs the normal and ambient guides, and it stands before the lighting pass that shares
    // stage 4.
    EXPECT_EQ(graph.order,
              (std::vector<std::string>{"DirectionalShadowMap", "PicaAuxiliaryOutputs", "DirectionalShadowLighting",
                                        "AmbientOcclusion", "InteractiveGrass"}));
    const auto* map = graph.FindPass("DirectionalShadowMap");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->stage, 3);
    EXPECT_EQ(map->fallbackStage, std::optional<std::uint8_t>(9));
    EXPECT_EQ(map->kind, ExtensionContractKind::AuxiliaryOutput);
    EXPECT_TRUE(map->ReadsResource(EffectResource::ShadowCasters));
    // ReadsResource looks only at uses with read access. The pass that makes the shadow map lists
    // it as a write, while consumers read the separate history resource.
    EXPECT_FALSE(map->ReadsResource(EffectResource::DirectionalShadowMap)) << "written, not read";
    const auto* occlusion = graph.FindPass("AmbientOcclusion");
    ASSERT_NE(occlusion, nullptr);
    EXPECT_TRUE(occlusion->ReadsResource(EffectResource::SceneDepth));
    EXPECT_TRUE(occlusion->ReadsResource(EffectResource::NormalGuide));
    EXPECT_FALSE(occlusion->ReadsResource(EffectResource::MaterialGuide));
    // The grass pass reads the shadow histories only when directional shadows are requested as
    // well, as they are here. With grass alone it would have no such use.
    EXPECT_TRUE(graph.FindPass("InteractiveGrass")->ReadsResource(EffectResource::DirectionalShadowDepthHistory));
    EXPECT_EQ(graph.FindPass("PointShadowMap"), nullptr);
    EXPECT_EQ(graph.FindPass("ambientocclusion"), nullptr) << "names compare byte for byte";
    EXPECT_TRUE(BuildPicaExtensionGraph({}).passes.empty());
}

// The plan builder looks the pass up by name, requires its kind to equal the kind asked for, and
// copies its stage and fallback. When any of this fails it returns an invalid plan, so callers
// test Valid() and not an error.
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
    // This pass is in the graph, but as a LightingContributor, so the refusal comes from the kind
    // and not from a missing name.
    EXPECT_FALSE(
        BuildPicaEffectPassSchedulePlan(graph, "DirectionalShadowLighting", ExtensionContractKind::AuxiliaryOutput)
            .Valid());
    EXPECT_FALSE(BuildPicaEffectPassSchedulePlan(graph, "Unknown", ExtensionContractKind::AuxiliaryOutput).Valid());
    // Only the error text is set and the passes stay in place, so the call that succeeded above
    // now fails because of the error alone.
    graph.error = "pass AmbientOcclusion reads an unwritten resource";
    EXPECT_FALSE(
        BuildPicaEffectPassSchedulePlan(graph, "DirectionalShadowMap", ExtensionContractKind::AuxiliaryOutput).Valid())
        << "a graph in error has no plans";
}

// Turns an 11-bit mask into requests by position: bit 0 fills the first member, bit 10 the last.
// The order must agree with the bit numbers used in ExpectedPasses and ExpectedExports. For
// example, mask 2 turns on bit 1 alone, which is ambient occlusion.
Frelk::RendererDuomar::PicaAttachmentFeatureRequests RequestsOf(std::uint32_t mask) {
    const auto bit = [mask](int index) { return ((mask >> index) & 1u) != 0; };
    return {bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7), bit(8), bit(9), bit(10)};
}

// One row of the expected table, holding the fields compared with a compiled pass. The uses are
// compared as a vector, so their order counts as well as their content.
struct ExpectedPass {
    std::string name;
    std::uint8_t stage;
    Frelk::Wexor::EffectPassKind kind;
    std::optional<std::uint8_t> fallback;
    std::vector<Frelk::Wexor::EffectResourceUse> uses;
};

// The extension pass table, written out use by use: the passes a request mask turns on, in the order the
// compiler must give them (by stage, then declaration order; every dependency is on the guides at stage 4).
std::vector<ExpectedPass> ExpectedPasses(std::uint32_t mask) {
    using Frelk::Wexor::EffectResourceUse;
    using K = Frelk::Wexor::EffectPassKind;
    using R = EffectResource;
    // Bits by their effect below: 0 directional shadows, 1 ambient occlusion, 2 toon outline, 3
    // reflections, 4 temporal reconstruction, 5 grass, 6 scene distance field, 7 point shadows.
    // Bit 8 only asks for the outline geometry guide, bit 9 drops the distance field pass, and bit
    // 10 adds the directional shadow's auxiliary output.
    const auto r = [mask](int index) { return ((mask >> index) & 1u) != 0; };
    const auto read = [](R resource) { return EffectResourceUse{resource, Frelk::Wexor::EffectResourceAccess::Read}; };
    const auto write = [](R resource) {
        return EffectResourceUse{resource, Frelk::Wexor::EffectResourceAccess::Write};
    };
    // The guides are gathered from the passes that need them, in the fixed order of the calls
    // below. Mask 10 (bits 1 and 3) gives the normal, material and ambient guides, in that order.
    std::vector<EffectResourceUse> guides;
    const auto guide = [&](bool on, R resource) {
        if (on) {
            guides.push_back(write(resource));
        }
    };
    guide(r(1) || r(2) || r(3) || r(6), R::NormalGuide);
    guide(r(3) || r(4) || r(6), R::MaterialGuide);
    guide(r(2) || r(4), R::RigidMotionGuide);
    guide(r(1), R::AmbientGuide);
    guide(r(2), R::FogGuide);
    // Bit 8 can ask for this guide without the outline pass, so it may be written while no pass in
    // the graph reads it.
    guide(r(2) || r(8), R::OutlineGeometryGuide);
    guide(r(6), R::DiffuseAlbedoGuide);
    // The auxiliary shadow output belongs to the directional shadow pass, so bit 10 has no effect
    // while bit 0 is clear.
    const bool auxiliary = r(0) && r(10);
    // Lighting at stage 4 reads the history of the shadow map and not the map written at stage 3.
    // The same holds for the point lights further down.
    std::vector<EffectResourceUse> directionalLighting = {read(R::SceneView), read(R::DirectionalShadowMapHistory)};
    std::vector<EffectResourceUse> directionalMap = {read(R::ShadowCasters), read(R::DirectionalShadowMapHistory),
                                                     read(R::DirectionalShadowDepthHistory),
                                                     write(R::DirectionalShadowDepth), write(R::DirectionalShadowMap)};
    if (auxiliary) {
        directionalLighting.push_back(read(R::DirectionalShadowAuxiliaryHistory));
        // These uses are appended after the two writes already listed, and the compiled pass must
        // list them in the same places to compare equal.
        directionalMap.push_back(read(R::DirectionalShadowAuxiliaryHistory));
        directionalMap.push_back(write(R::DirectionalShadowAuxiliary));
    }
    std::vector<EffectResourceUse> grass = {read(R::SceneFrame), read(R::SceneView), write(R::ExtensionGeometry)};
    if (r(0)) {
        grass.push_back(read(R::DirectionalShadowMapHistory));
        grass.push_back(read(R::DirectionalShadowDepthHistory));
    }
    std::vector<ExpectedPass> passes;
    const auto add = [&passes](bool on, ExpectedPass pass) {
        if (on) {
            passes.push_back(std::move(pass));
        }
    };
    // The order of these add calls is the expected order of the graph, so a new pass must be
    // inserted at its stage. Only the two shadow map passes carry a fallback, stage 9.
    add(r(0), {"DirectionalShadowMap", 3, K::AuxiliaryOutput, 9, directionalMap});
    add(r(7), {"PointShadowMap",
               3,
               K::AuxiliaryOutput,
               9,
               {read(R::ShadowCasters), read(R::PointShadowMapHistory), write(R::PointShadowMap)}});
    // This pass exists only when at least one guide is wanted. With bit 0 or bit 5 alone there are
    // no guides, and the pass is absent rather than present with an empty list.
    add(!guides.empty(), {"PicaAuxiliaryOutputs", 4, K::AuxiliaryOutput, std::nullopt, guides});
    add(r(0), {"DirectionalShadowLighting", 4, K::LightingContributor, std::nullopt, directionalLighting});
    add(r(7), {"PointShadowLighting",
               4,
               K::LightingContributor,
               std::nullopt,
               {read(R::SceneView), read(R::PointShadowMapHistory)}});
    add(r(1), {"AmbientOcclusion",
               5,
               K::Composer,
               std::nullopt,
               {read(R::SceneView), read(R::SceneDepth), read(R::NormalGuide), write(R::AmbientOcclusion)}});
    add(r(3), {"Reflections",
               5,
               K::Composer,
               std::nullopt,
               {read(R::SceneFrame), read(R::SceneView), read(R::DisplaySource), read(R::SceneDepth),
                read(R::NormalGuide), read(R::MaterialGuide), write(R::Reflections)}});
    add(r(4), {"TemporalReconstruction",
               5,
               K::Composer,
               std::nullopt,
               {read(R::SceneView), read(R::SceneDepth), read(R::MaterialGuide), read(R::RigidMotionGuide),
                write(R::MotionVectors), write(R::ReactiveMask)}});
    // Bit 9 removes this pass but not the guides that bit 6 asked for, so bits 6 and 9 together
    // leave the auxiliary outputs pass on its own.
    add(r(6) && !r(9), {"SceneDistanceField", 5, K::Observer, std::nullopt, {read(R::SceneFrame), read(R::SceneView)}});
    add(r(5), {"InteractiveGrass", 6, K::GeometryProvider, std::nullopt, grass});
    add(r(2), {"ToonOutline",
               7,
               K::Composer,
               std::nullopt,
               {read(R::SceneDepth), read(R::OutlineGeometryGuide), read(R::NormalGuide), read(R::RigidMotionGuide)}});
    return passes;
}

// Lists what the graph hands out: the shadow outputs and the extension geometry, in this order.
// Results such as AmbientOcclusion or MotionVectors are written by passes but not exported. Mask
// 1025 (bits 0 and 10) gives the map, the depth and the auxiliary output; mask 1024 gives nothing.
std::vector<EffectResource> ExpectedExports(std::uint32_t mask) {
    const auto r = [mask](int index) { return ((mask >> index) & 1u) != 0; };
    std::vector<EffectResource> exports;
    if (r(0)) {
        exports.push_back(EffectResource::DirectionalShadowMap);
        exports.push_back(EffectResource::DirectionalShadowDepth);
        if (r(10)) {
            exports.push_back(EffectResource::DirectionalShadowAuxiliary);
        }
    }
    if (r(7)) {
        exports.push_back(EffectResource::PointShadowMap);
    }
    if (r(5)) {
        exports.push_back(EffectResource::ExtensionGeometry);
    }
    return exports;
}

// Gives each guide its own bit, in the order ExpectedPasses lists them. Any other resource gives
// 0, so or-ing it in changes nothing. The values must agree with those behind the graph's
// guideOutputs.
std::uint8_t GuideBit(EffectResource resource) {
    switch (resource) {
        case EffectResource::NormalGuide:
            return 1;
        case EffectResource::MaterialGuide:
            return 2;
        case EffectResource::RigidMotionGuide:
            return 4;
        case EffectResource::AmbientGuide:
            return 8;
        case EffectResource::FogGuide:
            return 16;
        case EffectResource::OutlineGeometryGuide:
            return 32;
        case EffectResource::DiffuseAlbedoGuide:
            return 64;
        default:
            return 0;
    }
}

// Eleven independent requests make 2048 masks, few enough to try them all, so interactions between
// requests are covered without choosing cases.
TEST(PicaExtensionGraphTest, EveryRequestCombinationCompilesToTheTablesPasses) {
    using Frelk::Wexor::PicaExtensionPass;
    // No pass may list one of these as a read, whatever the mask; passes that use shadows go
    // through the history resources instead.
    const std::vector<EffectResource> shadowOutputs = {
        EffectResource::DirectionalShadowMap, EffectResource::DirectionalShadowDepth,
        EffectResource::DirectionalShadowAuxiliary, EffectResource::PointShadowMap};
    for (std::uint32_t mask = 0; mask < 2048; ++mask) {
        SCOPED_TRACE("requests " + std::to_string(mask));
        const auto graph = BuildPicaExtensionGraph(RequestsOf(mask));
        ASSERT_EQ(graph.error, "");
        const std::vector<ExpectedPass> expected = ExpectedPasses(mask);
        // The sizes must agree before the loop indexes the compiled passes by the expected count,
        // so a mismatch ends the test here.
        ASSERT_EQ(graph.passes.size(), expected.size());
        std::uint8_t guideBits = 0;
        for (std::size_t index = 0; index < expected.size(); ++index) {
            const auto& pass = graph.passes[index];
            EXPECT_EQ(graph.order[index], expected[index].name);
            EXPECT_EQ(pass.name, expected[index].name);
            EXPECT_EQ(pass.stage, expected[index].stage);
            EXPECT_EQ(pass.kind, expected[index].kind);
            EXPECT_EQ(pass.fallbackStage, expected[index].fallback);
            EXPECT_EQ(pass.uses, expected[index].uses) << pass.name;
            for (const EffectResource output : shadowOutputs) {
                EXPECT_FALSE(pass.ReadsResource(output)) << pass.name << " reads a shadow map's output";
            }
            // The bits are collected from the compiled pass's own uses, which makes the later
            // check of guideOutputs a test that the summary agrees with the pass. Mask 2 writes
            // the normal and ambient guides, so 1 + 8 = 9.
            if (pass.name == "PicaAuxiliaryOutputs") {
                for (const auto& use : pass.uses) {
                    guideBits |= GuideBit(use.resource);
                }
            }
        }
        EXPECT_EQ(graph.exports, ExpectedExports(mask));
        EXPECT_EQ(graph.guideOutputs, guideBits);
        // Values 0 to 10 name passes and 11 is the first value past them. It is included to check
        // that an out-of-range pass is reported as not enabled.
        for (std::uint8_t value = 0; value <= 11; ++value) {
            const auto pass = static_cast<PicaExtensionPass>(value);
            const bool listed = std::any_of(expected.begin(), expected.end(), [&](const ExpectedPass& e) {
                return e.name == Frelk::Wexor::PicaExtensionPassName(pass);
            });
            EXPECT_EQ(Frelk::Wexor::PicaExtensionPassEnabled(graph, pass), value < 11 && listed);
        }
    }
}

TEST(PicaExtensionGraphTest, EdgeRequests) {
    using R = EffectResource;
    // Gives the resources of the guide pass in their listed order, or an empty list when the graph
    // has no such pass. Access is not looked at, since that pass only writes.
    const auto writes = [](const Frelk::Wexor::CompiledEffectGraph& graph) {
        std::vector<R> written;
        if (const auto* guides = graph.FindPass("PicaAuxiliaryOutputs")) {
            for (const auto& use : guides->uses) {
                written.push_back(use.resource);
            }
        }
        return written;
    };
    const auto none = BuildPicaExtensionGraph({});
    EXPECT_TRUE(none.passes.empty() && none.order.empty() && none.exports.empty());
    EXPECT_EQ(none.guideOutputs, 0u);

    const auto occlusion = BuildPicaExtensionGraph(RequestsOf(1u << 1));
    EXPECT_EQ(occlusion.order, (std::vector<std::string>{"PicaAuxiliaryOutputs", "AmbientOcclusion"}));
    EXPECT_EQ(writes(occlusion), (std::vector<R>{R::NormalGuide, R::AmbientGuide}));

    const auto directional = BuildPicaExtensionGraph(RequestsOf(1u << 0));
    EXPECT_EQ(directional.order, (std::vector<std::string>{"DirectionalShadowMap", "DirectionalShadowLighting"}));
    EXPECT_EQ(directional.exports, (std::vector<R>{R::DirectionalShadowMap, R::DirectionalShadowDepth}));

    // Stepping by 2 visits the 512 settings of bits 1 to 9. Each is compiled with and without bit
    // 10, and order, exports and binding count must not differ, since the auxiliary output needs
    // directional shadows.
    for (std::uint32_t mask = 0; mask < 1024; mask += 2) {  // bit 0 clear
        const auto without = BuildPicaExtensionGraph(RequestsOf(mask));
        const auto with = BuildPicaExtensionGraph(RequestsOf(mask | 1024u));
        EXPECT_EQ(with.order, without.order) << mask;
        EXPECT_EQ(with.exports, without.exports) << mask;
        EXPECT_EQ(with.DeclaredBindingCount(), without.DeclaredBindingCount()) << mask;
    }

    const auto screenSpace = BuildPicaExtensionGraph(RequestsOf((1u << 6) | (1u << 9)));
    EXPECT_EQ(screenSpace.order, std::vector<std::string>{"PicaAuxiliaryOutputs"});
    EXPECT_EQ(writes(screenSpace), (std::vector<R>{R::NormalGuide, R::MaterialGuide, R::DiffuseAlbedoGuide}));

    // The guide is written on request alone: bit 8 gives no ToonOutline pass, but the guide and
    // its bit in guideOutputs are still there.
    const auto outline = BuildPicaExtensionGraph(RequestsOf(1u << 8));
    EXPECT_EQ(writes(outline), std::vector<R>{R::OutlineGeometryGuide});
    EXPECT_EQ(outline.guideOutputs, Frelk::Wexor::kOutlineGeometryGuideBit);
}

TEST(PicaExtensionGraphTest, DirectionalShadowPlanStatusNames) {
    using Status = Frelk::Wexor::DirectionalShadowPlanStatus;
    // The calls carry no namespace because the argument's type lets the compiler find the function
    // beside the enum.
    EXPECT_EQ(DirectionalShadowPlanStatusName(Status::Disabled), "disabled");
    EXPECT_EQ(DirectionalShadowPlanStatusName(Status::InvalidCamera), "invalid_camera");
    EXPECT_EQ(DirectionalShadowPlanStatusName(Status::InvalidLightDirection), "invalid_light_direction");
    EXPECT_EQ(DirectionalShadowPlanStatusName(Status::Ready), "ready");
    EXPECT_EQ(DirectionalShadowPlanStatusName(static_cast<Status>(4)), "unknown");
    // An unknown pass gives an empty name, while an unknown plan status gives a word. Code that
    // prints either has to expect the difference.
    EXPECT_EQ(Frelk::Wexor::PicaExtensionPassName(static_cast<Frelk::Wexor::PicaExtensionPass>(11)), "");
}

// A resource can be found only after a bind that returned true. A refused bind returns false and
// leaves no entry behind, so Find has no partly filled binding to give.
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
    // The colour encoding has to suit the resource: a guide is refused with Srgb, and
    // DisplaySource is refused without an encoding and accepted with Srgb. All other arguments of
    // the two DisplaySource calls are the same, so the encoding alone decides.
    EXPECT_FALSE(table.BindImage(EffectResource::NormalGuide, 0x20, 0x21, 37, 64, 32, 5, SceneColorEncoding::Srgb));
    EXPECT_FALSE(table.BindImage(EffectResource::DisplaySource, 0x30, 0x31, 37, 64, 32, 5, SceneColorEncoding{}));
    EXPECT_TRUE(table.BindImage(EffectResource::DisplaySource, 0x30, 0x31, 37, 64, 32, 5, SceneColorEncoding::Srgb));
    EXPECT_FALSE(table.BindImage(EffectResource::None, 0x40, 0x41, 37, 64, 32, 5, SceneColorEncoding{}));
    EXPECT_EQ(table.Find(EffectResource::NormalGuide), nullptr);
    EXPECT_EQ(table.Find(EffectResource::None), nullptr);
    const int view = 0;
    // A null object is refused even though a size is given.
    EXPECT_FALSE(table.BindSemanticObject(EffectResource::SceneView, nullptr, 4, 1));
    EXPECT_TRUE(table.BindSemanticObject(EffectResource::SceneView, &view, sizeof(view), 1));
    EXPECT_EQ(table.Find(EffectResource::SceneView)->kind, Frelk::Wexor::EffectResourceBindingKind::Semantic);
    // Unbind drops one resource. SceneView stays bound until Clear, which is what gives the last
    // check something to remove.
    table.Unbind(EffectResource::SceneDepth);
    EXPECT_EQ(table.Find(EffectResource::SceneDepth), nullptr);
    table.Clear();
    EXPECT_EQ(table.Find(EffectResource::SceneView), nullptr);
}

}  // namespace
}  // namespace wexor::test
