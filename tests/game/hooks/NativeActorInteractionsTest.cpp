// The grass interactors read from the game's actor lists: records and their kinds, the bounds of every list
// (255 actors, a revisited actor, the category), and the frame published through the grass bridge.

#include "game/hooks/NativeActorInteractions.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/game/support/GuestImageBuilder.h"

namespace {

using Frelk::Wexor::GrassInteractionBridge;
using Frelk::Wexor::GrassInteractor;
using WexorTestSupport::GuestImageBuilder;

// Builds guest memory images with hand-made actor lists, runs the interactor collection over them
// and compares the records that come out. Tests push actors with Add, then overwrite single bytes
// or words of the image to bend a list, and mostly read the result through Collect; the last one
// publishes to the bridge instead. An actor is pushed at the head of its list, so a later Add
// comes out earlier. The bridge and the environment variable are shared by the whole process, so
// the tests that touch them also put them back.
struct Scene {
    GuestImageBuilder image;
    std::uint32_t play = 0;
    Scene() { play = image.BuildPlayState({}); }

    // The list number is also written as the actor's category, so a new actor matches its list; a
    // mismatch has to be written into the image afterwards. The defaults make an actor that yields
    // a record, and a 0 for radius, height or draw removes one condition at a time.
    std::uint32_t Add(std::uint32_t list, std::uint16_t id, std::int16_t radius = 20, std::int16_t height = 40,
                      std::uint32_t draw = 0x200000) {
        const std::uint32_t actor = image.BuildActor({.id = id,
                                                      .category = static_cast<std::uint8_t>(list),
                                                      .position = {1.0f, 2.0f, 3.0f},
                                                      .radius = radius,
                                                      .height = height,
                                                      .yShift = 5,
                                                      .update = 0x210000,
                                                      .draw = draw});
        image.PushActor(play, list, actor);
        return actor;
    }

    std::vector<GrassInteractor> Collect(std::uint64_t frame = 7) {
        return WexorNativeGame::CollectNativeActorInteractions(image.Memory(), play, frame);
    }
};

TEST(NativeActorInteractions, EveryLiveActorWithACylinderBecomesARecordInListThenChainOrder) {
    Scene scene;
    const std::uint32_t second = scene.Add(4, 154);
    const std::uint32_t first = scene.Add(4, 20);  // the head: its byte +0x1B0 is 0
    const std::uint32_t player = scene.Add(2, 0);
    const std::uint32_t quiet = scene.Add(9, 20);
    scene.image.Write8(quiet + 0x1B0, 1);
    scene.Add(9, 33, 0);          // no radius
    scene.Add(9, 34, 20, 0);      // no height
    scene.Add(9, 35, 20, 40, 0);  // no draw routine
    scene.Add(9, 36, -5);         // a negative radius
    const std::vector<GrassInteractor> records = scene.Collect();
    // Eight actors went in and four lack a usable radius, height or draw routine. The loop below
    // indexes four records, so a wrong count has to stop the test here.
    ASSERT_EQ(records.size(), 4u);
    const struct {
        std::uint32_t actor;
        std::uint16_t id;
        std::uint8_t kind;
    } expected[] = {{player, 0, 0}, {first, 20, 2}, {second, 154, 2}, {quiet, 20, 1}};
    for (std::size_t index = 0; index < 4; ++index) {
        const GrassInteractor& record = records[index];
        SCOPED_TRACE(index);
        EXPECT_EQ(record.kind, expected[index].kind);
        // The id fills the upper 32 bits and the guest address the lower: id 154 gives 0x9A above
        // the address. Two actors with the same id therefore still differ.
        EXPECT_EQ(record.identity, (std::uint64_t{expected[index].id} << 32) | expected[index].actor);
        EXPECT_EQ(record.context, scene.play);
        // The y of 7 is the actor's 2 plus its yShift of 5; x and z are unchanged.
        EXPECT_EQ(record.position, (std::array<float, 3>{1.0f, 7.0f, 3.0f}));
        // A freshly collected record carries no motion: previous repeats the position and the
        // velocity is zero.
        EXPECT_EQ(record.previous, record.position);
        EXPECT_EQ(record.velocity, (std::array<float, 3>{}));
        EXPECT_EQ(record.radius, 20.0f);
        EXPECT_EQ(record.height, 20.0f);
        EXPECT_EQ(record.frame, 7u);
        EXPECT_FALSE(record.teleported);
    }
}

TEST(NativeActorInteractions, EachListStopsAtACycleAt255ActorsAndAtAnotherCategory) {
    Scene scene;
    const std::uint32_t a = scene.Add(0, 1);
    scene.Add(0, 2);
    const std::uint32_t c = scene.Add(0, 3);
    scene.image.Write32(a + 0x130, c);  // the tail loops back to the head
    for (int index = 0; index < 300; ++index) {
        scene.Add(1, 5);
    }
    // The length word of list 1 allows all 300 actors, so the limit of 255 is what has to end this
    // walk.
    scene.image.Write32(scene.play + 0x2098 + 8 * 1, 300);
    scene.Add(3, 6);
    const std::uint32_t stranger = scene.Add(3, 7);  // the head, but of another category
    // The mismatch sits at the head, so the walk ends before it reaches the matching actor with id
    // 6 behind it.
    scene.image.Write8(stranger + 0x02, 4);
    scene.Add(5, 8);
    scene.Add(5, 8);
    scene.image.Write32(scene.play + 0x2098 + 8 * 5, 1);       // the list's length counts too
    scene.image.Write32(scene.Add(6, 9) + 0x130, 0x20000000);  // an unreadable next actor

    std::size_t perList[12] = {};
    for (const GrassInteractor& record : scene.Collect()) {
        // Ids stand in for lists here: 1 to 3 count for list 0, 5 for list 1, and from 6 on the id
        // minus 3 is the index, so 8 counts for list 5. Id 7 lands in slot 4, which is why slots 3
        // and 4 are summed for list 3.
        ++perList[(record.identity >> 32) == 5 ? 1 : (record.identity >> 32) <= 3 ? 0 : (record.identity >> 32) - 3];
    }
    EXPECT_EQ(perList[0], 3u);
    EXPECT_EQ(perList[1], 255u);
    EXPECT_EQ(perList[3] + perList[4], 0u);
    EXPECT_EQ(perList[5], 1u);
    // The actor with the unreadable link still gives its own record; only the walk past it ends.
    EXPECT_EQ(perList[6], 1u);
}

TEST(NativeActorInteractions, AContextThatCannotBeReadGivesNoRecords) {
    Scene scene;
    scene.Add(0, 1);
    // Null, an address whose list offsets run past 32 bits (0xFFFFF000 + 0x2098), and an unmapped
    // one. The scene does hold an actor, so an empty result comes from the context.
    for (std::uint32_t context : {0u, 0xFFFFF000u, 0x20000000u}) {
        EXPECT_TRUE(WexorNativeGame::CollectNativeActorInteractions(scene.image.Memory(), context, 1).empty())
            << std::hex << context;
    }
}

TEST(NativeActorInteractions, DiagnosticsPrintEveryActorOnFramesThatAreMultiplesOf60) {
    Scene scene;
    const std::uint32_t actor = scene.Add(2, 17);
    ASSERT_EQ(setenv("WEXOR_GRASS_DIAGNOSTICS", "", 1), 0);
    testing::internal::CaptureStderr();
    (void)scene.Collect(61);
    (void)scene.Collect(120);
    const std::string log = testing::internal::GetCapturedStderr();
    unsetenv("WEXOR_GRASS_DIAGNOSTICS");
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "[grass-actor] frame=120 address=%08x id=17 category=2 pos=1.00,2.00,3.00 radius=20 height=40 "
                  "yshift=5 update=00210000\n",
                  actor);
    // The whole log is compared, so frame 61 must have printed nothing. The line shows the actor's
    // raw values: y is 2 without the shift, and the height is 40.
    EXPECT_EQ(log, expected);
    testing::internal::CaptureStderr();
    (void)scene.Collect(180);
    // 180 is also a multiple of 60, so silence here shows that the variable is looked up again
    // after it was unset.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(NativeActorInteractions, APublishedFrameReachesTheBridgeWhenASampleShowsIt) {
    Scene scene;
    const std::uint32_t actor = scene.Add(2, 0);
    GrassInteractionBridge& bridge = GrassInteractionBridge::Instance();
    bridge.Reset();
    WexorNativeGame::PublishNativeActorInteractions(scene.image.Memory(), scene.play, 42);
    Frelk::RendererDuomar::PicaFrameTemporalSample sample;
    sample.previousSource = 41;
    sample.currentSource = 42;
    bridge.SelectSample(sample);
    const std::vector<GrassInteractor> latest = bridge.LatestActors();
    // Resets before the assertions, because a failing ASSERT leaves the test at once and would
    // leave this frame in the shared bridge.
    bridge.Reset();
    ASSERT_EQ(latest.size(), 1u);
    // The actor's id is 0, so the upper half of the identity is 0 and the address alone remains.
    EXPECT_EQ(latest[0].identity, actor);
    EXPECT_EQ(latest[0].frame, 1u) << "once selected, frame is the bridge's selection number";
}

}  // namespace
