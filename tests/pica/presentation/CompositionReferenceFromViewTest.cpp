// A backend checks every arriving draw against the published sequence with the reference it rebuilds
// from the draw view. Over plans the plan builder made from captured draws, that reference must equal,
// member by member, the one the scheduler published for the same draw: in a presentation and in a
// dependency flush, for the submitted and for the prepared views, static shadow actors included.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interfaces/PicaDrawView.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"
#include "tests/pica/presentation/PresentationSchedulerFixture.h"
#include "tests/pica/support/PicaSyntheticSubmission.h"

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::BuildPicaCompositionDrawReference;
using Frelk::RendererDuomar::BuildPicaCompositionTargetReference;
using Frelk::RendererDuomar::PicaCompositionDrawReference;
using WexorNativeGame::WexorPicaCompositionDomain;
using WexorNativeGame::WexorPicaCompositionLayer;
using WexorNativeGame::WexorPicaCompositionProvenance;
using WexorNativeGame::WexorPicaDrawSubmission;

// Actor identities: the type sits in bits 32..47.
constexpr std::uint64_t Actor(std::uint64_t type, std::uint32_t serial) {
    // The shift binds tighter than the or, and the 32-bit serial widens with zeros, so a serial
    // can't reach the type: Actor(57, 9) is 0x3900000009. The type is not masked, which is how the
    // table gets an identity with bit 48 set from Actor(0x10057, 5).
    return type << 32 | serial;
}

// One row of the table. All members but the last go into the captured submission;
// staticShadowActor is only the expected result and never reaches the builder.
struct DrawCase {
    std::uint64_t id;
    WexorPicaCompositionDomain domain;
    WexorPicaCompositionLayer layer;
    bool actorGeometry;
    std::uint64_t actorIdentity;
    std::uint32_t colorBuffer;
    unsigned colorFormat;
    bool staticShadowActor;  // what the catalog makes of the actor
};

// Derives the remaining values from the id, so that neighbouring draws differ and a reference
// taken from the wrong draw shows. Id 3 gets width 400, source_pc 0x0020000C, native_value 93 and
// isolated lighting; id 4 gets width 320, 0x00200010, 124 and none.
WexorPicaDrawSubmission Captured(const DrawCase& c) {
    SyntheticSubmissionBuilder builder;
    builder.Registers().SetColorBuffer(c.colorBuffer, c.colorFormat);
    builder.Registers().SetFramebufferSize(c.id % 2 == 0 ? 320 : 400, 240, c.id % 3 == 0);
    WexorPicaDrawSubmission submission = builder.Build(c.id);
    submission.packet.composition_domain = c.domain;
    auto& composition = submission.packet.composition;
    composition.layer = c.layer;
    composition.provenance = WexorPicaCompositionProvenance::ControlFlow;
    composition.source_pc = 0x00200000 + static_cast<std::uint32_t>(c.id) * 4;
    composition.native_value = static_cast<std::uint32_t>(c.id * 31);
    // Set for a single row, so a flag that is dropped or stuck on fails somewhere in the table.
    composition.projected_shadow = c.id == 5;
    composition.actor_geometry = c.actorGeometry;
    composition.native_actor_identity = c.actorIdentity;
    composition.isolated_lighting = c.id % 2 == 1;
    // Five different values in a row, so that two swapped members do not compare equal.
    composition.temporal_instance = {c.id, c.id + 1, c.id + 2, c.id + 3, c.id + 4};
    return submission;
}

// The member checks come first to name what differs, and being expectations they all report in one
// run. The closing comparison of the whole reference is there for a member the list does not name.
void ExpectSameReference(const PicaCompositionDrawReference& fromView, const PicaCompositionDrawReference& published) {
    EXPECT_EQ(fromView.drawId, published.drawId);
    EXPECT_EQ(fromView.target.namespaceId, published.target.namespaceId);
    EXPECT_EQ(fromView.target.colorAddress, published.target.colorAddress);
    EXPECT_EQ(fromView.target.depthAddress, published.target.depthAddress);
    EXPECT_EQ(fromView.target.width, published.target.width);
    EXPECT_EQ(fromView.target.height, published.target.height);
    EXPECT_EQ(fromView.target.colorFormat, published.target.colorFormat);
    EXPECT_EQ(fromView.target.depthFormat, published.target.depthFormat);
    EXPECT_EQ(fromView.domain, published.domain);
    EXPECT_EQ(fromView.layer, published.layer);
    EXPECT_EQ(fromView.provenance, published.provenance);
    EXPECT_EQ(fromView.sourcePc, published.sourcePc);
    EXPECT_EQ(fromView.nativeValue, published.nativeValue);
    EXPECT_EQ(fromView.nativeProjectedShadow, published.nativeProjectedShadow);
    EXPECT_EQ(fromView.nativeActorGeometry, published.nativeActorGeometry);
    EXPECT_EQ(fromView.nativeActorIdentity, published.nativeActorIdentity);
    EXPECT_EQ(fromView.isolatedLighting, published.isolatedLighting);
    EXPECT_EQ(fromView.temporalIdentity, published.temporalIdentity);
    EXPECT_EQ(fromView.staticShadowActor, published.staticShadowActor);
    EXPECT_EQ(fromView, published);
}

TEST_F(PresentationSchedulerTest, TheReferenceOfEveryDrawViewIsTheOnePublishedForItsPlan) {
    using D = WexorPicaCompositionDomain;
    using L = WexorPicaCompositionLayer;
    // The ids must rise by one without a gap, because a prepared view finds its row by its
    // distance from the first id. The rows also vary one condition at a time around the catalog:
    // the type, the actor geometry flag and the width of the identity.
    const std::vector<DrawCase> draws = {
        {3, D::Scene, L::OpaqueWorld, true, Actor(57, 9), 0x18300000, 0, true},
        {4, D::Scene, L::TransparentWorld, true, Actor(470, 1), 0x18300000, 0, true},
        {5, D::Scene, L::OpaqueWorld, true, Actor(20, 2), 0x18310000, 2, false},       // never a static shadow actor
        {6, D::Scene, L::Atmosphere, false, Actor(57, 3), 0x18310000, 2, false},       // not the actor's model
        {7, D::Scene, L::OpaqueWorld, true, Actor(58, 4), 0x18320000, 1, false},       // not in the catalog
        {8, D::Scene, L::OpaqueWorld, true, Actor(0x10057, 5), 0x18320000, 1, false},  // beyond 48 bits
        {9, D::Ui, L::Ui, false, 0, 0x18330000, 3, false},
        {10, D::Unknown, L::Unknown, false, 0, 0x18330000, 4, false},
    };
    SyntheticWork work;
    // Builds one plan per row in table order. Index i therefore means the same draw in the table,
    // the published sequence and the recorded draws.
    for (const DrawCase& c : draws) {
        std::string buildError;
        ASSERT_TRUE(
            WexorNativeGame::BuildWexorPicaVulkanDrawPlan(Captured(c), work.plans.emplace_back(), &buildError, nullptr))
            << buildError;
    }
    // Without this the presentation run would record no prepared views, and the check on them
    // below would fail.
    backend.wants_sequence_draw_preparation = true;
    struct Execution {
        const char* name;
        std::uint64_t namespaceId;
        Kind kind;
    };
    // The two runs share one presentation, begun in SetUp, and the same draw ids. They need
    // different namespaces, or the second would be refused as a repeat.
    const std::vector<Execution> executions = {{"presentation", 2, Kind::CurrentFrame},
                                               {"dependency flush", 1, Kind::DependencyFlush}};
    for (const Execution& execution : executions) {
        SCOPED_TRACE(execution.name);
        // The recorder keeps adding across runs, so it is emptied for the sizes and index 0 below
        // to speak of this execution alone.
        backend.published_sequences.clear();
        backend.draws.clear();
        backend.prepared_draws.clear();
        ASSERT_TRUE(Run(work, execution.namespaceId, execution.kind)) << error;
        ASSERT_EQ(backend.published_sequences.size(), 1u);
        const std::vector<PicaCompositionDrawReference>& published = backend.published_sequences[0].draws;
        ASSERT_EQ(published.size(), draws.size());
        ASSERT_EQ(backend.draws.size(), draws.size());
        for (std::size_t i = 0; i < draws.size(); ++i) {
            SCOPED_TRACE(draws[i].id);
            // Checked against the table first: a view and a reference that are wrong in the same
            // way would still equal each other.
            EXPECT_EQ(published[i].staticShadowActor, draws[i].staticShadowActor);
            EXPECT_EQ(published[i].target.namespaceId, execution.namespaceId);
            ExpectSameReference(BuildPicaCompositionDrawReference(backend.draws[i]), published[i]);
            EXPECT_EQ(BuildPicaCompositionTargetReference(backend.draws[i]), published[i].target);
        }
        // Both directions in one line: a dependency flush prepares nothing, and a presentation
        // must have prepared something, so the loop below can't pass by being empty there.
        EXPECT_EQ(backend.prepared_draws.empty(), execution.kind == Kind::DependencyFlush);
        for (const auto& prepared : backend.prepared_draws) {
            SCOPED_TRACE(prepared.drawId);
            // Id 3 gives position 0 and id 10 gives 7. The subtraction is unsigned, so an id below
            // the first wraps to a huge value and is stopped by the bound check before it is used
            // as an index.
            const auto position = prepared.drawId - draws.front().id;
            ASSERT_LT(position, published.size());
            ExpectSameReference(BuildPicaCompositionDrawReference(prepared), published[position]);
        }
    }
}

}  // namespace
}  // namespace wexor::test
