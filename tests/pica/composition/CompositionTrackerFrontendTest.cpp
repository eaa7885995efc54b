// Composition spans handed to the front end label the draws of the submitted list.

#include <gtest/gtest.h>

#include <vector>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "tests/pica/composition/support/CompositionTrackerFixture.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/RecordingPacketSink.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;

class PicaCompositionIntoFrontend : public CompositionTrackerFixture {};

// The game writes a list of eight draws, one per 8-byte command, while the tracker watches; the spans taken
// for the submitted range label the draws of the real front end.
TEST_F(PicaCompositionIntoFrontend, SpansTakenForASubmittedListLabelItsDraws) {
    constexpr std::uint32_t kList = 0x18000100;
    constexpr std::uint32_t kObject = 0x7000;
    probe.bindings[kObject].selectedLights[0].sourceIdentity = 77;

    ActorDraw(0x9000, 21);
    DrawPass(kObject, 0);
    MeshPacket(kList, 16);  // draws 0 and 1
    Run({{kQmdReturn, {}}, {kActorReturnPc, {}}});
    SetCursor(kList + 24);
    Run({{kUiEntry, {{LR, kUiReturn}}}});
    SetCursor(kList + 40);
    Run({{kUiReturn, {}}});  // draws 3 and 4
    DrawPass(kObject, 1);
    MeshPacket(kList + 56, 16);    // draw 7, and a word past the list: cut by the submission
    MeshPacket(kList + 0x100, 8);  // another list's

    std::vector<WexorPicaCommandListCompositionSpan> spans;
    ASSERT_TRUE(tracker->TakeCommandListCompositionSpans(kList, 64, spans, nullptr));
    EXPECT_EQ(Counters().consumed_packet_spans, 2u);
    EXPECT_EQ(Counters().partially_overlapping_submissions, 1u);
    EXPECT_EQ(tracker->PendingSpans().Size(), 1u);

    RecordingPacketSink sink;
    WexorNativePicaFrontend frontend(&sink);
    frontend.SetCommandListCompositionDomain(WexorPicaCompositionDomain::Scene);
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kList, 64, spans, nullptr));
    PicaCommandListBuilder list;
    for (int k = 0; k < 8; ++k)
        list.Write(0x22E, 1);
    ASSERT_TRUE(SubmitList(frontend, list, kList));

    const auto draws = sink.All<WexorPicaDrawPacket>();
    ASSERT_EQ(draws.size(), 8u);
    const Layer expected[8] = {Layer::OpaqueWorld, Layer::OpaqueWorld, Layer::Unknown, Layer::Ui,
                               Layer::Ui,          Layer::Unknown,     Layer::Unknown, Layer::Unknown};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(draws[k].composition.layer, expected[k]) << k;

    const auto& actor_draw = draws[1];
    EXPECT_TRUE(actor_draw.composition.actor_geometry);
    EXPECT_EQ(actor_draw.composition.native_actor_identity, (std::uint64_t{21} << 32) | 0x9000);
    EXPECT_EQ(actor_draw.composition.temporal_instance.instance, kObject);
    EXPECT_EQ(actor_draw.light_binding.selectedLights[0].sourceIdentity, 77u);
    EXPECT_EQ(draws[3].composition_domain, WexorPicaCompositionDomain::Ui);
    EXPECT_EQ(draws[3].composition.source_pc, kUiEntry);
}

}  // namespace
