// The probe's once-per-frame capture over a real guest memory laid out as the game's play state: the
// directional environment lights and their continuity, the point-light candidates, the water boxes, the
// camera transform and the sharing of unchanged snapshots.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "game/environment/probe/NativeA32LightingProbe.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::NativeA32LightingProbe;
using WexorTestSupport::GuestImageBuilder;

// Fixture that lays out a play state in guest memory and points one probe at it. A test writes
// fields through the image, links light nodes, calls Capture as one frame and reads the snapshots
// back from the probe. The probe sees guest memory alone, so a change to the environment member
// counts once WriteEnvironment has copied it there.
class LightingProbeFrames : public ::testing::Test {
protected:
    LightingProbeFrames() : LightingProbeFrames(GuestImageBuilder::Regions{}, {}) {}
    // The second argument names guest addresses to leave unmapped. The derived fixture passes one,
    // so that reads there fail.
    LightingProbeFrames(GuestImageBuilder::Regions regions, std::vector<std::uint32_t> unmapped)
        : image(regions, std::move(unmapped)) {
        // The play state has to exist before anything else is written, because every other guest
        // write is placed relative to its address.
        play = image.BuildPlayState({});
        // Written here so that a test which sets no environment of its own still captures scene
        // 0x12 at clock 0x4000.
        image.WriteEnvironment(play, environment);
    }
    // The two addresses are the node targets for light slots 0 and 1, 0x18 bytes apart. The probe
    // reports a light's identity as this address plus 4, so slot 0 appears as play + 0x31C0.
    void LinkBothLights() {
        const std::uint32_t infos[] = {play + 0x31BC, play + 0x31D4};
        image.LinkLightNodes(play, infos);
    }
    // Leaves slot 1 out of the node list, for tests that follow one light over several frames.
    void LinkFirstLight() {
        const std::uint32_t infos[] = {play + 0x31BC};
        image.LinkLightNodes(play, infos);
    }
    void Capture() { probe.CaptureSceneLights(play, image.Memory()); }
    const Frelk::RendererDuomar::PicaSceneDirectionalLight& First() { return probe.DirectionalLights()->lights[0]; }

    GuestImageBuilder image;
    NativeA32LightingProbe probe;
    GuestImageBuilder::Environment environment{.scene = 0x12, .clock = 0x4000};
    std::uint32_t play = 0;
};

TEST_F(LightingProbeFrames, TheNodeListGivesTheEnvironmentLights) {
    // Directions are signed bytes over 127 and colours are bytes over 255: 51 comes out as 0.2 and
    // 127 as 1.0.
    image.WriteEnvironmentLight(play, 0, 1, {0, 127, 0}, {255, 0, 51});
    image.WriteEnvironmentLight(play, 1, 1, {-127, 127, 0}, {0, 255, 0});
    // A foreign node between them, and the first light linked twice, change nothing.
    const std::uint32_t foreign = image.Allocate(16);
    // Four nodes but two distinct environment lights. The expected count of 2 therefore covers
    // both the rejection of the foreign address and the removal of the duplicate.
    const std::uint32_t infos[] = {play + 0x31BC, foreign, play + 0x31BC, play + 0x31D4};
    image.LinkLightNodes(play, infos);
    // Setting-driven, so no sun/moon pairing.
    environment.lightMode = 1;
    // The mode was changed in the host struct, so it has to be written again before the capture
    // can see it.
    image.WriteEnvironment(play, environment);
    Capture();
    const auto lights = probe.DirectionalLights();
    ASSERT_NE(lights, nullptr);
    ASSERT_EQ(lights->count, 2u);
    EXPECT_EQ(lights->lights[0].sourceIdentity, play + 0x31C0u);
    EXPECT_EQ(lights->lights[1].sourceIdentity, play + 0x31D8u);
    EXPECT_EQ(lights->lights[0].directionTowardSource, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    // The direction is scaled but not normalised: (-127, 127, 0) stays (-1, 1, 0), whose length is
    // about 1.41.
    EXPECT_EQ(lights->lights[1].directionTowardSource, (std::array<float, 3>{-1.0f, 1.0f, 0.0f}));
    EXPECT_FLOAT_EQ(lights->lights[0].color[2], 0.2f);
    EXPECT_FALSE(lights->lights[0].skyLight);
    // The green light is the brighter one above the horizon.
    EXPECT_EQ(lights->shadowCasterIdentity, play + 0x31D8u);

    // A type byte other than 1 drops the light.
    image.WriteEnvironmentLight(play, 1, 2, {-127, 127, 0}, {0, 255, 0});
    // The node for slot 1 is still linked, so the light disappears because its type byte is read
    // again on this capture.
    Capture();
    EXPECT_EQ(probe.DirectionalLights()->count, 1u);
}

// Each case holds one light at colour 100 for five captures, then changes the environment or the
// direction together with a colour step of 2. A continuous change keeps the epoch and ramps the
// colour; a break raises the epoch by one and shows the new colour at once.
TEST_F(LightingProbeFrames, ContinuityRampsSmallChangesAndSnapsOnABreak) {
    struct Case {
        const char* name;
        GuestImageBuilder::Environment changed;
        std::array<std::int8_t, 3> direction;
        bool continuous;
    };
    GuestImageBuilder::Environment base{.scene = 0x12, .clock = 0x4000};
    // Copies the base and alters the copy, so a case differs from the held frames in the one field
    // its lambda sets.
    auto with = [&](auto change) {
        GuestImageBuilder::Environment e = base;
        change(e);
        return e;
    };
    // The two turns lie on either side of the angle limit: (11, 127) is atan(11 / 127), about 4.95
    // degrees from vertical, and (20, 125) is about 9.1 degrees.
    const Case cases[] = {
        {"weight only", with([](auto& e) { e.weight = 0.5f; }), {0, 127, 0}, true},
        {"turn of 5 degrees", base, {11, 127, 0}, true},
        {"scene", with([](auto& e) { e.scene = 0x13; }), {0, 127, 0}, false},
        {"time to settings", with([](auto& e) { e.lightMode = 1; }), {0, 127, 0}, false},
        {"override", with([](auto& e) { e.lightOverride = 3; }), {0, 127, 0}, false},
        {"turn of 9 degrees", base, {20, 125, 0}, false},
    };
    for (const Case& c : cases) {
        // The epoch and the hold length belong to a probe. With a shared one, a break in one case
        // would carry over into the next.
        NativeA32LightingProbe fresh;
        // Undoes what the previous case left in guest memory before the hold begins.
        image.WriteEnvironment(play, base);
        image.WriteEnvironmentLight(play, 0, 1, {0, 127, 0}, {100, 100, 100});
        LinkFirstLight();
        // The number of held frames sets the length of the ramp checked below, so changing 5 here
        // also changes the expected 100.4.
        for (int frame = 0; frame < 5; ++frame) {
            fresh.CaptureSceneLights(play, image.Memory());
        }
        // Read after the hold, so the comparison covers just the one capture that follows the
        // change.
        const std::uint64_t epoch = fresh.Epoch();
        // Held for five frames, a colour step of 2 ramps over five frames.
        image.WriteEnvironment(play, c.changed);
        image.WriteEnvironmentLight(play, 0, 1, c.direction, {102, 102, 102});
        fresh.CaptureSceneLights(play, image.Memory());
        // The reference points into the snapshot that the probe still holds. No further capture
        // may run while it is in use.
        const auto& light = fresh.DirectionalLights()->lights[0];
        EXPECT_EQ(fresh.Epoch(), c.continuous ? epoch : epoch + 1) << c.name;
        EXPECT_EQ(fresh.DirectionalLights()->continuityEpoch, fresh.Epoch()) << c.name;
        // The first of five ramp frames covers a fifth of the step: 100 + 2 / 5 = 100.4. After a
        // break the light jumps straight to 102.
        EXPECT_FLOAT_EQ(light.color[1], (c.continuous ? 100.4f : 102.0f) / 255.0f) << c.name;
        // Both the mode and the override decide the flag, so the settings case and the override
        // case each turn it off.
        EXPECT_EQ(light.skyLight, c.changed.lightMode == 0 && c.changed.lightOverride == 0xFF) << c.name;
    }
}

// Two opposite lights whose bytes agree with the clock get the unrounded direction computed from
// the clock; otherwise the stored bytes are used. The difference is visible: at 0x9000 the exact x
// is -45.92 / 127 = -0.3616, while the byte gives -45 / 127 = -0.3543.
TEST_F(LightingProbeFrames, AClockMatchedPairGetsExactDirections) {
    struct Case {
        std::uint16_t clock;
        std::array<std::int8_t, 3> first;
        bool exact;
    };
    // 0x9000: t = pi/8, truncated (-45, 110, 18); 0x0000 wraps to t = -pi: (0, -120, -20).
    const Case cases[] = {
        {0x9000, {-45, 110, 18}, true},
        {0x9000, {-46, 111, 17}, true},  // within one unit
        {0x9000, {-47, 110, 18}, false},
        {0x0000, {0, -120, -20}, true},
    };
    // The third case is two units off in x, -47 against -45, which is enough to refuse the match,
    // while the second is one off on every axis and is still accepted.
    for (const Case& c : cases) {
        NativeA32LightingProbe fresh;
        environment.clock = c.clock;
        image.WriteEnvironment(play, environment);
        // The second light is the exact opposite of the first. The casts are needed because
        // negation promotes to int, and braces refuse the narrowing back to a signed byte.
        const std::array<std::int8_t, 3> second = {static_cast<std::int8_t>(-c.first[0]),
                                                   static_cast<std::int8_t>(-c.first[1]),
                                                   static_cast<std::int8_t>(-c.first[2])};
        image.WriteEnvironmentLight(play, 0, 1, c.first, {200, 200, 200});
        image.WriteEnvironmentLight(play, 1, 1, second, {20, 20, 40});
        LinkBothLights();
        fresh.CaptureSceneLights(play, image.Memory());
        const auto& lights = *fresh.DirectionalLights();
        // Half a turn is subtracted so that clock 0x8000 gives angle 0. For 0x9000 this leaves
        // 4096, and 4096 * pi / 32768 = pi / 8.
        const double angle = static_cast<double>(c.clock) - 32768.0;
        const double t = angle * std::numbers::pi / 32768.0;
        // Left untruncated, unlike the bytes in the cases. For 0x9000 it is (-45.92, 110.87,
        // 18.48), which truncates to (-45, 110, 18).
        const double sun[3] = {-120.0 * std::sin(t), 120.0 * std::cos(t), 20.0 * std::cos(t)};
        for (int k = 0; k < 3; ++k) {
            const float expected = c.exact ? static_cast<float>(sun[k] / 127.0) : c.first[k] / 127.0f;
            EXPECT_FLOAT_EQ(lights.lights[0].directionTowardSource[k], expected) << std::hex << c.clock << " " << k;
            EXPECT_FLOAT_EQ(lights.lights[1].directionTowardSource[k], -expected) << std::hex << c.clock << " " << k;
        }
        // Holds for the unmatched case as well: the sky flag does not depend on the directions
        // agreeing with the clock.
        EXPECT_TRUE(lights.lights[0].skyLight);
    }
}

TEST_F(LightingProbeFrames, UnchangedFramesShareTheirSnapshotsAndBaseZeroClearsThem) {
    image.WriteEnvironmentLight(play, 0, 1, {0, 127, 0}, {100, 100, 100});
    LinkFirstLight();
    const std::uint32_t flame =
        image.BuildActor({.id = 8, .category = 4, .position = {0.0f, 0.0f, 0.0f}, .update = 0x100000, .size = 0xA00});
    // Only the x scale is set, since the flame's size factor is taken from it.
    image.WriteFloat(flame + 0x54, 0.0075f);
    image.PushActor(play, 4, flame);
    const GuestImageBuilder::WaterBox boxes[] = {{.x = 0, .y = 5, .z = 0, .xLength = 10, .zLength = 20}};
    image.WriteWaterBoxes(play, boxes);

    Capture();
    // Holding these pointers keeps the old snapshots allocated. An equal address later then means
    // the same object, not a new one placed where a freed one had been.
    const auto directional = probe.DirectionalLights();
    const auto points = probe.PointLights();
    const auto water = probe.WaterBodies();
    ASSERT_NE(directional, nullptr);
    ASSERT_NE(points, nullptr);
    ASSERT_NE(water, nullptr);
    Capture();
    EXPECT_EQ(probe.DirectionalLights(), directional);
    EXPECT_EQ(probe.WaterBodies(), water);
    // The flame fades in over frames, so its snapshot changes until it is fully in.
    EXPECT_NE(probe.PointLights(), points);
    // Together with the two captures above this makes ten frames, enough for the fade to finish
    // before the settled pointer is taken.
    for (int frame = 0; frame < 8; ++frame) {
        Capture();
    }
    const auto settled = probe.PointLights();
    Capture();
    EXPECT_EQ(probe.PointLights(), settled);
    ASSERT_EQ(settled->count, 1u);
    // The flame of kind 8 at scale 0.0075: k = 1, 40 units up, radius 1400, its own colour, casting shadows.
    EXPECT_EQ(settled->lights[0].sourceIdentity, flame + 0x28u);
    EXPECT_EQ(settled->lights[0].positionWorld, (std::array<float, 3>{0.0f, 40.0f, 0.0f}));
    EXPECT_EQ(settled->lights[0].radius, 1400.0f);
    EXPECT_EQ(settled->lights[0].group, 2u);
    EXPECT_TRUE(settled->lights[0].flag);
    EXPECT_EQ(probe.SelectorScene(), 0x12);

    // The binding of a draw carries the snapshots of the frame.
    const std::uint32_t render = image.Allocate(32);
    // No scene capture runs in between, so the binding must hand out the very pointers of the last
    // frame, compared here by address.
    const auto binding = probe.CaptureRenderer(render, image.Memory());
    EXPECT_EQ(binding.sceneDirectionalLights, directional);
    EXPECT_EQ(binding.scenePointLights, settled);
    EXPECT_EQ(binding.waterBodies, water);
    EXPECT_EQ(binding.roomShadowShells, nullptr);

    // A play address of 0 drops every scene snapshot and puts the selector's scene back to 0xFFFF.
    probe.CaptureSceneLights(0, image.Memory());
    EXPECT_EQ(probe.DirectionalLights(), nullptr);
    EXPECT_EQ(probe.PointLights(), nullptr);
    EXPECT_EQ(probe.WaterBodies(), nullptr);
    EXPECT_EQ(probe.SelectorScene(), 0xFFFF);
    // An earlier draw keeps its snapshots alive.
    EXPECT_EQ(binding.scenePointLights->count, 1u);
}

// The player sets the selector's reference position and, being a fire kind, also gives its own light;
// an actor whose update word is 0 gives none.
TEST_F(LightingProbeFrames, ThePlayerIsAlsoAFireKind) {
    // Builds a player whose fire fields are complete whatever the update word, so that word is the
    // one difference between the idle and the active actor.
    const auto player = [&](std::uint32_t update) {
        const std::uint32_t actor = image.BuildActor(
            {.id = 0, .category = 2, .position = {10.0f, 0.0f, 0.0f}, .update = update, .draw = 1, .size = 0x2400});
        // State 6 is one in which kind 0 gives a light; with 5 it gives none.
        image.Write8(actor + 0x1A9, 6);
        image.Write16(actor + 0x2248, 100);
        image.WriteFloat(actor + 0x2244, 1.0f);
        // The light's position comes from the three floats starting here and not from the actor's
        // own. The z at +0x22B0 is left unwritten and is expected to read as 0.
        image.WriteFloat(actor + 0x22A8, 10.0f);
        image.WriteFloat(actor + 0x22AC, 50.0f);
        return actor;
    };
    const std::uint32_t idle = player(0);
    image.PushActor(play, 2, idle);
    Capture();
    EXPECT_EQ(probe.PointLights(), nullptr);
    const std::uint32_t active = player(1);
    // Nothing unlinks the idle player first, so the count of 1 below also shows that it still
    // gives no light.
    image.PushActor(play, 2, active);
    // Several frames are needed because a new light fades in.
    for (int frame = 0; frame < 8; ++frame) {
        Capture();
    }
    const auto points = probe.PointLights();
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->count, 1u);
    EXPECT_EQ(points->lights[0].sourceIdentity, active + 0x28u);
    EXPECT_EQ(points->lights[0].positionWorld, (std::array<float, 3>{10.0f, 50.0f, 0.0f}));
    EXPECT_EQ(points->lights[0].radius, 250.0f);
    // The light lies 50 above the reference, so the reference was set and sees its energy.
    EXPECT_GT(probe.Selector().EnergyAtReference(), 0.0f);
}

TEST_F(LightingProbeFrames, WaterBoxesAreReadUpToSixtyFour) {
    std::vector<GuestImageBuilder::WaterBox> boxes;
    for (int i = 0; i < 65; ++i) {
        // Properties carries the box's index, which tells later which boxes survived and in what
        // order.
        boxes.push_back({.x = static_cast<std::int16_t>(i),
                         .y = -3,
                         .z = 7,
                         .xLength = 2,
                         .zLength = 4,
                         .properties = static_cast<std::uint32_t>(i)});
    }
    // A length of zero or below makes a box empty. These two sit inside the first 64, so they use
    // up places without being replaced by the 65th.
    boxes[1].xLength = 0;   // skipped
    boxes[2].zLength = -1;  // skipped
    image.WriteWaterBoxes(play, boxes);
    Capture();
    const auto water = probe.WaterBodies();
    ASSERT_NE(water, nullptr);
    // 64 read, two of them empty.
    EXPECT_EQ(water->count, 62u);
    // A box is stored as a corner and lengths and reported as bounds: x 0 + 2 gives 2, and z 7 + 4
    // gives 11.
    EXPECT_EQ(water->bodies[0].minX, 0.0f);
    EXPECT_EQ(water->bodies[0].maxX, 2.0f);
    EXPECT_EQ(water->bodies[0].minZ, 7.0f);
    EXPECT_EQ(water->bodies[0].maxZ, 11.0f);
    EXPECT_EQ(water->bodies[0].height, -3.0f);
    // With boxes 1 and 2 dropped the rest close up in order: body 1 is box 3 and body 61 is box
    // 63, the last one read.
    EXPECT_EQ(water->bodies[1].properties, 3u);
    EXPECT_EQ(water->bodies[61].properties, 63u);

    // A count of 0 means no water.
    image.WriteWaterBoxes(play, boxes, 0);
    Capture();
    // The boxes are still in memory, so the count alone decides. The result is a null pointer, not
    // a snapshot with count 0.
    EXPECT_EQ(probe.WaterBodies(), nullptr);
}

// The same play state with one hole in the guest heap, for reads that fail half-way through the
// water boxes.
class LightingProbeUnmappedWater : public LightingProbeFrames {
protected:
    // Static because the constructor passes it to the base class, before any member of this object
    // exists.
    static constexpr std::uint32_t kHole = GuestImageBuilder::kHeapBase + 0x200000;
    LightingProbeUnmappedWater() : LightingProbeFrames(GuestImageBuilder::Regions{}, {kHole}) {}
};

TEST_F(LightingProbeUnmappedWater, OneUnreadableBoxEmptiesTheWholeResult) {
    // The first box lies just before an unmapped page, the second inside it.
    const std::uint32_t header = image.Allocate(0x30);
    // The header is built by hand because the boxes must sit right against the hole, which
    // WriteWaterBoxes gives no way to ask for.
    image.Write32(play + 0xA98, header);
    // Boxes are 16 bytes long, so the first ends exactly where the hole begins and the second
    // starts inside it.
    image.Write32(header + 0x28, kHole - 16);
    // Both lengths must be positive. An empty box would be skipped, and count 1 would then give
    // null for the wrong reason.
    image.Write16(kHole - 16 + 6, 5);
    image.Write16(kHole - 16 + 8, 5);
    // With count 2 the first box is as readable as before, yet it must be dropped too: a partial
    // list is not returned.
    for (std::uint16_t count : {1, 2}) {
        image.Write16(header + 0x14, count);
        Capture();
        EXPECT_EQ(probe.WaterBodies() != nullptr, count == 1) << count;
    }
}

TEST_F(LightingProbeFrames, TheWorldToViewTransformIsBTimesA) {
    // Both are 3x4 matrices in row order with the translation in the fourth column. Their
    // rotations turn about different axes, so A times B would give a different result.
    const std::array<float, 12> a = {0.8f, -0.6f, 0.0f, 12.5f, 0.6f, 0.8f, 0.0f, -3.0f, 0.0f, 0.0f, 1.0f, 250.0f};
    const std::array<float, 12> b = {1.0f,        0.0f,  0.0f, -7.0f,        0.0f, 0.9f,
                                     0.43588989f, 40.0f, 0.0f, -0.43588989f, 0.9f, -1200.0f};
    image.WriteViewMatrices(a, b);
    // A fresh probe is enough, because the transform does not depend on an earlier scene capture.
    const auto m = NativeA32LightingProbe{}.CaptureWorldToView(image.Memory());
    ASSERT_TRUE(m.has_value());
    // Starting from identity supplies the fourth row, 0 0 0 1, which the twelve guest floats leave
    // out.
    Eigen::Matrix4d ea = Eigen::Matrix4d::Identity();
    Eigen::Matrix4d eb = Eigen::Matrix4d::Identity();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            ea(r, c) = a[r * 4 + c];
            eb(r, c) = b[r * 4 + c];
        }
    }
    const Eigen::Matrix4d expected = eb * ea;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // The result is in column order, so element 12 is the x translation: 12.5 from A moved
            // by -7 from B gives 5.5. The tolerance allows for single precision at translations
            // near 1200.
            EXPECT_NEAR((*m)[c * 4 + r], expected(r, c), 1e-3) << r << "," << c;
        }
    }
}

}  // namespace

namespace {

// While room shadow shells are on, every draw's binding carries the frame's snapshot of the loaded rooms,
// and the room's instance receives its shell from the service's worker.
TEST_F(LightingProbeFrames, DrawsCarryTheRoomShadowSnapshotWithTheBuiltShell) {
    // Keeps a cache directory set in the caller's environment from influencing a run that expects
    // a build_done line.
    unsetenv("KESTROWE_RENDERER_CACHE_DIR");
    std::ifstream roomFile(std::filesystem::path(WEXOR_ROOM_DATA_DIR) / "room_models_exterior.room", std::ios::binary);
    const std::vector<std::uint8_t> room{std::istreambuf_iterator<char>(roomFile), std::istreambuf_iterator<char>()};
    // A file that cannot be opened reads as an empty vector, so a missing room stops the test
    // here.
    ASSERT_FALSE(room.empty());
    const std::uint32_t address = image.Allocate(static_cast<std::uint32_t>(room.size()));
    image.WriteBytes(address, room);
    image.Write32(address + 0x24, address + 0x28);  // the mesh entries, relocated as the game leaves them
    image.Write8(play + 0x4C30, 2);
    image.Write32(play + 0x4FFC, address);
    const std::uint32_t render = image.Allocate(32);

    // The room is already in guest memory at this point, so the null result comes from the switch
    // alone.
    Capture();
    EXPECT_EQ(probe.CaptureRenderer(render, image.Memory()).roomShadowShells, nullptr);  // shells are off

    // Started before the switch is turned on, so that lines written early by the worker are
    // caught.
    testing::internal::CaptureStderr();
    probe.SetRoomShadowShellsEnabled(true);
    std::shared_ptr<const Frelk::RendererDuomar::RoomShadowShellScene> snapshot;
    // The shell is built on another thread, so frames are repeated until it arrives. With at least
    // 1 ms of sleep per unready frame, the limit allows about 20 seconds or more.
    for (int frame = 0; frame < 20000 && !(snapshot && snapshot->Ready()); ++frame) {
        Capture();
        snapshot = probe.CaptureRenderer(render, image.Memory()).roomShadowShells;
        // The snapshot must be there from the first frame on, even while its shell is still being
        // built.
        ASSERT_NE(snapshot, nullptr);
        if (!snapshot->Ready()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Collected before the assertion, so a timeout can print what the worker reported.
    const std::string lines = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(snapshot->Ready()) << lines;
    // The play address sits above the 16-bit scene number. It is widened first because a 32-bit
    // shift by 16 would lose its upper half.
    EXPECT_EQ(snapshot->identity, (std::uint64_t{play} << 16) | 0x12);
    ASSERT_EQ(snapshot->instances.size(), 1u);
    EXPECT_FALSE(snapshot->instances[0].interior);
    EXPECT_NE(lines.find("event=build_done"), std::string::npos) << lines;

    // Turning the switch off takes effect with the next capture, although the shell had already
    // been built.
    probe.SetRoomShadowShellsEnabled(false);
    Capture();
    EXPECT_EQ(probe.CaptureRenderer(render, image.Memory()).roomShadowShells, nullptr);
}

}  // namespace
