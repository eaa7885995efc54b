// The geometry provider plan from compiled graphs (the grass pass of every PICA extension request mask,
// and hand-made graphs for the refusals), its decision table over published scene capabilities and
// invocations, and the ledger's counters.
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/PicaExtensionGraph.h"
#include "frelk/wexor/effects/PicaSceneCapabilityIdentity.h"

namespace wexor::test {
namespace {

using namespace Frelk::Wexor;
using Frelk::Renderer::ExtensionSceneCapabilityPublication;
using Frelk::Renderer::ExtensionSceneCapabilityRequirement;
using Frelk::Renderer::ExtensionScenePublicationTableView;
using R = EffectResource;

// Shared by the records from Published and the tables from View, so both sides name the same
// publication.
constexpr std::uint64_t kPublication = 7;
// Only its address is used, as both the handle and the pointer of the published records, and
// static storage keeps that address valid for the whole run.
const int kObject = 0;

ExtensionSceneCapabilityPublication Published(PicaSceneCapability capability, std::uint32_t version) {
    return {PicaSceneCapabilityIdentity(capability),
            {0x4f424a, reinterpret_cast<std::uint64_t>(&kObject), 1},
            &kObject,
            version,
            1,
            kPublication};
}

// The draw stream, semantic view and camera at the versions the provider understands.
std::vector<ExtensionSceneCapabilityPublication> AllPublished() {
    // The order is fixed because the decision test edits these records by position: 0 is the draw
    // stream, 1 the view and 2 the camera.
    return {Published(PicaSceneCapability::ResolvedDrawStream, 9), Published(PicaSceneCapability::SemanticSceneView, 1),
            Published(PicaSceneCapability::PerspectiveCamera, 3)};
}

// Callers keep the records alive while the view is in use: either a local vector or a temporary
// that lasts to the end of the same expression.
ExtensionScenePublicationTableView View(const std::vector<ExtensionSceneCapabilityPublication>& records) {
    return {kPublication, records};
}

// Builds an enabled pass at stage 6 without dependencies or a fallback stage. The kind stays a
// parameter so that the refusal test can give the right name to the wrong kind.
EffectPass Provider(std::string name, EffectPassKind kind, std::vector<EffectResourceUse> uses) {
    return {std::move(name), {}, true, 6, kind, std::move(uses), std::nullopt};
}

TEST(EffectGeometryProviderPlanTest, RefusedGraphsGiveAnInvalidPlanAtStageSix) {
    // The grass request compiles into a usable graph; setting the error text afterwards makes that
    // text the only reason for the refusal.
    CompiledEffectGraph failed = BuildPicaExtensionGraph({.interactiveGrass = true});
    failed.error = "some declaration fault";
    EffectGraph observer;
    observer.Add(Provider("InteractiveGrass", EffectPassKind::Observer, {{R::SceneFrame, EffectResourceAccess::Read}}));
    // The pass writes the geometry but Export is never called, so the plan is expected to produce
    // geometry without exporting it.
    EffectGraph unexported;
    unexported.Add(Provider("InteractiveGrass", EffectPassKind::GeometryProvider,
                            {{R::ExtensionGeometry, EffectResourceAccess::Write}}));
    struct Case {
        const char* name;
        CompiledEffectGraph graph;
        // The one expectation that differs between rows: a graph in error gives false even though
        // its grass pass writes geometry.
        bool produces;
    };
    const Case cases[] = {
        {"graph in error", failed, false},
        {"no such pass", BuildPicaExtensionGraph({.ambientOcclusion = true}), false},
        {"pass of another kind", observer.Compile(), false},
        {"geometry not exported", unexported.Compile(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EffectGeometryProviderPlan plan = BuildEffectGeometryProviderPlan(c.graph, "InteractiveGrass");
        EXPECT_FALSE(plan.Valid());
        EXPECT_EQ(plan.Stage(), 6);
        EXPECT_EQ(plan.ProducesExtensionGeometry(), c.produces);
        EXPECT_FALSE(plan.ExportsExtensionGeometry());
        EXPECT_EQ(plan.ResolveInputs({View(AllPublished())}).code, kEffectGeometryPlanInvalid);
    }
}

TEST(EffectGeometryProviderPlanTest, AProviderThatReadsNoSceneNeedsNoCapability) {
    EffectGraph graph;
    graph.Add(
        Provider("Blades", EffectPassKind::GeometryProvider, {{R::ExtensionGeometry, EffectResourceAccess::Write}}));
    graph.Export(R::ExtensionGeometry);
    const EffectGeometryProviderPlan plan = BuildEffectGeometryProviderPlan(graph.Compile(), "Blades");
    ASSERT_TRUE(plan.Valid());
    EXPECT_TRUE(plan.authorization.Requirements().empty());
    EXPECT_EQ(plan.ResolveInputs({}).code, kEffectGeometryAccepted) << "an empty table serves it";
}

TEST(EffectGeometryProviderPlanTest, TheGrassPlanIsValidExactlyWhenGrassIsRequested) {
    const auto scene = Frelk::RendererDuomar::BuildPicaGeometryProviderSceneRequirements();
    // Eleven request flags give 2 to the power 11, or 2048, combinations, and each is tried once.
    for (std::uint32_t mask = 0; mask < 2048; ++mask) {
        SCOPED_TRACE("requests " + std::to_string(mask));
        const auto bit = [mask](int index) { return ((mask >> index) & 1u) != 0; };
        // The flags are filled by position, so bit n sets the n-th member counted from zero; mask
        // 5 sets members 0 and 2. A new member needs another bit here and a doubled loop bound to
        // be covered.
        const Frelk::RendererDuomar::PicaAttachmentFeatureRequests requests{
            bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7), bit(8), bit(9), bit(10)};
        // The compiled graph is a temporary that ends with this statement, so the plan must not
        // refer back to it.
        const EffectGeometryProviderPlan plan =
            BuildEffectGeometryProviderPlan(BuildPicaExtensionGraph(requests), "InteractiveGrass");
        ASSERT_EQ(plan.Valid(), requests.interactiveGrass);
        if (!plan.Valid()) {
            EXPECT_EQ(plan.Stage(), 6);
            continue;
        }
        EXPECT_EQ(plan.Stage(), 6);
        EXPECT_TRUE(plan.ProducesExtensionGeometry());
        EXPECT_TRUE(plan.ExportsExtensionGeometry());
        EXPECT_TRUE(plan.Requires(R::SceneFrame));
        EXPECT_TRUE(plan.Requires(R::SceneView));
        EXPECT_FALSE(plan.Requires(R::ExtensionGeometry)) << "written, not read";
        EXPECT_EQ(plan.Requires(R::DirectionalShadowMapHistory), requests.directionalShadows);
        EXPECT_EQ(plan.Requires(R::DirectionalShadowDepthHistory), requests.directionalShadows);
        const auto required = plan.authorization.Requirements();
        // The size must be asserted first: std::equal below takes its length from the first range
        // alone and could read past the scene requirements if the plan had more.
        ASSERT_EQ(required.size(), 3u) << "SceneFrame needs the draw stream, SceneView the view and camera";
        EXPECT_TRUE(std::equal(required.begin(), required.end(), scene.begin()));
    }
    // Equal lower and upper bounds accept exactly one version, here 9, which is the version
    // AllPublished gives the draw stream.
    EXPECT_EQ(scene[0], (ExtensionSceneCapabilityRequirement{
                            PicaSceneCapabilityIdentity(PicaSceneCapability::ResolvedDrawStream), 9, 9}));
    EXPECT_EQ(scene[1], (ExtensionSceneCapabilityRequirement{
                            PicaSceneCapabilityIdentity(PicaSceneCapability::SemanticSceneView), 1, 1}));
    EXPECT_EQ(scene[2], (ExtensionSceneCapabilityRequirement{
                            PicaSceneCapabilityIdentity(PicaSceneCapability::PerspectiveCamera), 3, 3}));
    EXPECT_EQ(PicaSceneCapabilityIdentity(PicaSceneCapability::ResolvedDrawStream).namespaceTag,
              0x444D525049434143ull);  // "DMRPICAC"
    EXPECT_TRUE(PicaSceneCapabilityIdentity(PicaSceneCapability::None).Empty());
}

TEST(EffectGeometryProviderPlanTest, TheAuthorizationRefusesBadStagesAndRequirements) {
    using Frelk::RendererDuomar::BuildPicaGeometryProviderAuthorizationPlan;
    const auto scene = Frelk::RendererDuomar::BuildPicaGeometryProviderSceneRequirements();
    const ExtensionSceneCapabilityRequirement badVersion{scene[0].capability, 0, 9};
    const ExtensionSceneCapabilityRequirement zero{{}, 1, 1};
    struct Case {
        const char* name;
        std::uint8_t stage;
        std::vector<ExtensionSceneCapabilityRequirement> requirements;
        bool valid;
    };
    // Rows one and two sit on the accepted limits, stages 10 and 0 with three and no requirements;
    // the next two go one past them. The last row shows that a different version range does not
    // make a repeated capability acceptable.
    const Case cases[] = {
        {"three at stage 10", 10, {scene[0], scene[1], scene[2]}, true},
        {"none at stage 0", 0, {}, true},
        {"stage above 10", 11, {scene[0]}, false},
        {"four requirements", 6, {scene[0], scene[1], scene[2], {{9, 9}, 1, 1}}, false},
        {"minimum version 0", 6, {badVersion}, false},
        {"zero identity", 6, {zero}, false},
        {"the same capability twice", 6, {scene[1], {scene[1].capability, 2, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = BuildPicaGeometryProviderAuthorizationPlan(c.stage, c.requirements);
        EXPECT_EQ(plan.Valid(), c.valid);
        // A refused plan falls back to stage 6 and drops its requirements. The row with stage 11
        // is the one that proves the fallback, since the other refused rows ask for 6 anyway.
        EXPECT_EQ(plan.Stage(), c.valid ? c.stage : 6);
        EXPECT_EQ(plan.Requirements().size(), c.valid ? c.requirements.size() : 0u);
        // An empty table satisfies a plan without requirements and fails a valid one that has
        // some; for an invalid plan the plan itself is reported first.
        const auto answer = plan.ResolveInputs({});
        using Status = Frelk::RendererDuomar::PicaGeometryProviderAuthorizationStatus;
        EXPECT_EQ(answer.status, !c.valid                 ? Status::InvalidPlan
                                 : c.requirements.empty() ? Status::Accepted
                                                          : Status::CapabilityFailure);
    }
}

TEST(EffectGeometryProviderPlanTest, DecisionsFollowPublicationsStageKindAndReadiness) {
    const EffectGeometryProviderPlan grass =
        BuildEffectGeometryProviderPlan(BuildPicaExtensionGraph({.interactiveGrass = true}), "InteractiveGrass");
    ASSERT_TRUE(grass.Valid());
    // The same requirements at stage 5: kind 1 may not run there.
    EffectGeometryProviderPlan offStage = grass;
    const auto scene = Frelk::RendererDuomar::BuildPicaGeometryProviderSceneRequirements();
    // Only the authorization is replaced; the rest stays copied from the grass plan. An invocation
    // at stage 5 then matches the plan's stage, so a refusal of kind 1 comes from its kind and not
    // from a stage mismatch.
    offStage.authorization = Frelk::RendererDuomar::BuildPicaGeometryProviderAuthorizationPlan(5, scene);
    ASSERT_TRUE(offStage.authorization.Valid());

    std::vector<ExtensionSceneCapabilityPublication> noStream = AllPublished();
    // A blank record keeps its place in the table and counts as not published, which gives code 4
    // and not the malformed code 6.
    noStream[0] = {};
    std::vector<ExtensionSceneCapabilityPublication> noCamera = AllPublished();
    noCamera[2] = {};
    std::vector<ExtensionSceneCapabilityPublication> oldCamera = AllPublished();
    oldCamera[2].version = 2;
    std::vector<ExtensionSceneCapabilityPublication> malformed = AllPublished();
    // The other fields stay filled, so a zero handle alone makes the record malformed.
    malformed[1].object.handle = 0;
    struct Case {
        const char* name;
        const EffectGeometryProviderPlan* plan;
        const std::vector<ExtensionSceneCapabilityPublication>* records;
        std::uint8_t kind;
        std::uint8_t stage;
        bool ready;
        // Depends on the plan and the publications only, so the rows with a wrong stage, kind or
        // readiness still expect 0 here.
        std::uint8_t inputs;      // ResolveInputs
        std::uint8_t invocation;  // ResolveInvocation
    };
    const EffectGeometryProviderPlan invalid;
    const auto all = AllPublished();
    // The rows also fix which refusal wins: a missing camera (5) comes before another stage (2),
    // and kind 1 off its stage (3) before not ready (8).
    const Case cases[] = {
        {"accepted", &grass, &all, 0, 6, true, 0, 0},
        {"invalid plan", &invalid, &all, 0, 6, true, 1, 1},
        {"another stage", &grass, &all, 0, 5, true, 0, 2},
        {"kind 1 at the scene stage", &grass, &all, 1, 6, true, 0, 0},
        {"kind 1 off the scene stage", &offStage, &all, 1, 5, true, 0, 3},
        {"kind 1 off the scene stage, not ready", &offStage, &all, 1, 5, false, 0, 3},
        {"kind 0 off the scene stage", &offStage, &all, 0, 5, true, 0, 0},
        {"draw stream not published", &grass, &noStream, 0, 6, true, 4, 4},
        {"camera not published", &grass, &noCamera, 0, 6, true, 5, 5},
        {"malformed publications", &grass, &malformed, 0, 6, true, 6, 6},
        {"camera version outside the range", &grass, &oldCamera, 0, 6, true, 7, 7},
        {"capability failure before the stage", &grass, &noCamera, 0, 5, true, 5, 5},
        {"not ready", &grass, &all, 0, 6, false, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExtensionScenePublicationTableView view = View(*c.records);
        EXPECT_EQ(c.plan->ResolveInputs({view}).code, c.inputs);
        // The same view is resolved again here, so every row with a nonzero inputs code expects
        // that code for the invocation too.
        EXPECT_EQ(c.plan->ResolveInvocation({c.kind, c.stage, view, c.ready}).code, c.invocation);
    }
}

TEST(EffectGeometryProviderPlanTest, TheLedgerCountsInspectionsInvocationsRejectionsAndOutcomes) {
    const EffectGeometryProviderPlan grass =
        BuildEffectGeometryProviderPlan(BuildPicaExtensionGraph({.interactiveGrass = true}), "InteractiveGrass");
    EffectGeometryProviderExecutionLedger ledger;
    EXPECT_EQ(ledger.Summary().stage, 6);
    ledger.Reset(grass);
    const std::uint8_t inspected[] = {0, 0, 1, 3, 4, 8};
    // A source counts as accepted only with code 0 and a true flag. Entry 0 has both; entry 1
    // lacks the flag and entries 2 to 5 carry refusals.
    const bool accepted[] = {true, false, true, true, true, true};
    for (std::size_t i = 0; i < std::size(inspected); ++i) {
        ledger.RecordSourceInspection({inspected[i]}, accepted[i]);
    }
    // Nine calls: six accepted and three refused with codes 2, 5 and 7. The outcomes 0, 1 and 3
    // given with the refusals must be ignored.
    const std::uint8_t codes[] = {0, 0, 0, 0, 0, 2, 5, 7, 0};
    const std::uint8_t outcomes[] = {0, 1, 3, 7, 0, 0, 1, 3, 2};
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        // Call 4 is the single one of kind 1; it is counted apart, which leaves 8 of the 9 as
        // plain invocations, yet its outcome 0 still joins the shared outcome counts.
        ledger.RecordInvocation(i == 4 ? 1 : 0, {codes[i]}, outcomes[i]);
    }
    EffectGeometryProviderExecutionSummary expected;
    expected.valid = 1;
    expected.stage = 6;
    expected.inspections = 6;
    expected.acceptedSources = 1;  // a refused source never counts as accepted
    expected.invocations = 8;
    expected.kindOneInvocations = 1;
    expected.outcomes = {2, 1, 4, 1};  // outcome 7 counts nothing; refusals count as outcome 2
    // In this sum and the next, the first number comes from the four refused inspections and the
    // second from the three refused invocations.
    expected.capabilityRejections = 2 + 2;
    expected.otherRejections = 2 + 1;
    EXPECT_EQ(ledger.Summary(), expected);

    ledger.Reset(EffectGeometryProviderPlan{});
    EffectGeometryProviderExecutionSummary cleared;
    EXPECT_EQ(ledger.Summary(), cleared) << "invalid, stage 6, every counter zero";
    ledger.RecordInvocation(0, {kEffectGeometryAccepted}, 7);
    cleared.invocations = 1;
    EXPECT_EQ(ledger.Summary(), cleared) << "decision 0 with outcome 7 counts only the invocation";
}

}  // namespace
}  // namespace wexor::test
