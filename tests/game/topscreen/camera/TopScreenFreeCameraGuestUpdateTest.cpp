// The six phases of a free-camera update over a synthetic camera, context and hero: their order and
// mismatch messages, the lens distortion's precedence and factors, the collision blend, the quake and FOV
// step, the camera-data index and the failures of the first phase.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "game/topscreen/camera/TopScreenFreeCameraGuestUpdate.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using namespace WexorNativeGame;
using WexorTestSupport::GuestImageBuilder;

constexpr std::uint32_t kStackTop = GuestImageBuilder::kStackTop - 0x1000;
// Begin places its scratch block 256 bytes below the stack top it is given. Later phases exchange
// values with the game at fixed offsets in it: 32 and 48 for target and eye, 96, 108 and 124 for
// the quake.
constexpr std::uint32_t kScratch = kStackTop - 256;

// A full turn is 65536 units, so 16384 gives 1.0. The values come from the standard library, and
// the lens checks that use them allow a tolerance.
float Sine(std::uint16_t angle) {
    return static_cast<float>(std::sin(angle * 2.0 * 3.14159265358979 / 65536.0));
}
float Cosine(std::uint16_t angle) {
    return static_cast<float>(std::cos(angle * 2.0 * 3.14159265358979 / 65536.0));
}

// Builds guest memory for a camera update: a context, the camera inside it at offset 868, a hero
// and an angle triple, linked by the pointers at camera + 212 and camera + 216. Without a hero the
// second pointer is 0. Tests change single fields and read results back by offset.
struct CameraScene {
    explicit CameraScene(bool withHero = true) {
        context = image.Allocate(0x6000);
        camera = context + 868;
        hero = withHero ? image.Allocate(0x2000) : 0;
        angles = image.Allocate(8);
        image.Write32(camera + 212, context);
        image.Write32(camera + 216, hero);
        image.Write16(camera + 392, 7);
        image.Write16(camera + 394, 1);
        image.Write16(camera + 386, 0x0100);
        image.Write16(camera + 388, 0x0200);
        // Target and eye lie 200 apart along z, the distance that Begin is expected to report.
        // They are also the starting point of the collision blend.
        Vec(camera + 128, {0.0f, 50.0f, 0.0f});
        Vec(camera + 140, {0.0f, 50.0f, -200.0f});
        if (hero != 0) {
            Vec(hero + 40, {100.0f, 0.0f, 100.0f});
            image.Write32(hero + 124, 1);
        }
        runtime.enabled = 1;
    }
    void Vec(std::uint32_t address, TopScreenCameraVec3 v) {
        image.WriteFloat(address, v.x);
        image.WriteFloat(address + 4, v.y);
        image.WriteFloat(address + 8, v.z);
    }
    TopScreenCameraVec3 ReadVec(std::uint32_t address) {
        TopScreenCameraVec3 v;
        EXPECT_TRUE(ReadVec3(image.Memory(), address, &v));
        return v;
    }
    float Float(std::uint32_t address) { return std::bit_cast<float>(image.Read32(address)); }
    std::uint16_t Half(std::uint32_t address) {
        std::uint16_t value = 0;
        EXPECT_TRUE(image.Memory().Read16(address, &value));
        return value;
    }
    // The return value of the update says whether the phase worked, while owned says whether the
    // free camera takes over. This helper fails the test on the first and hands back the second.
    bool Begin(std::int16_t stickX = 100, std::uint32_t stackTop = kStackTop) {
        bool owned = false;
        EXPECT_TRUE(BeginTopScreenFreeCameraGuestUpdate(image.Memory(), angles, camera, stackTop, stickX, 0, 0,
                                                        &runtime, &owned, &error))
            << error;
        return owned;
    }

    GuestImageBuilder image;
    std::uint32_t context = 0;
    std::uint32_t camera = 0;
    std::uint32_t hero = 0;
    std::uint32_t angles = 0;
    TopScreenFreeCameraGuestRuntime runtime;
    std::string error;
};

// A phase refuses to run unless the one before it has left the right number, so each row holds a
// number one too low. A refusal must leave that number as it was, or a call at the wrong time
// would derail the update in progress.
TEST(TopScreenFreeCameraGuestUpdateTest, APhaseOutOfOrderFailsWithItsMismatch) {
    CameraScene scene;
    auto& m = scene.image.Memory();
    std::string error;
    struct Case {
        std::uint8_t wrongPhase;
        // The two lambdas below supply the extra argument of the quake and data phases. They
        // convert to this plain function pointer because they capture nothing.
        bool (*phase)(NativeA32Memory&, TopScreenFreeCameraGuestRuntime&, std::string*);
        const char* message;
    };
    const Case cases[] = {
        {0, ApplyTopScreenFreeCameraEnvironment, "TopScreen camera environment phase mismatch"},
        {1, PrepareTopScreenFreeCameraCollision, "TopScreen camera collision preparation phase mismatch"},
        {2, CommitTopScreenFreeCameraCollision, "TopScreen camera collision commit phase mismatch"},
        {3,
         [](NativeA32Memory& mem, TopScreenFreeCameraGuestRuntime& r, std::string* e) {
             return ApplyTopScreenFreeCameraQuake(mem, r, true, e);
         },
         "TopScreen camera quake phase mismatch"},
        {4,
         [](NativeA32Memory& mem, TopScreenFreeCameraGuestRuntime& r, std::string* e) {
             return ApplyTopScreenFreeCameraData(mem, r, 3, e);
         },
         "TopScreen camera-data phase mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        scene.runtime.phase = c.wrongPhase;
        EXPECT_FALSE(c.phase(m, scene.runtime, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(scene.runtime.phase, c.wrongPhase);
    }
}

TEST(TopScreenFreeCameraGuestUpdateTest, AFullUpdateRunsThePhasesInOrderAndResets) {
    CameraScene scene;
    auto& m = scene.image.Memory();
    // Begin sets phase 1. With a hero, the calls below each move it up by one until the last
    // returns it to 0, the value at which no update is in flight.
    ASSERT_TRUE(scene.Begin());
    EXPECT_EQ(scene.runtime.phase, 1);
    EXPECT_TRUE(scene.runtime.UpdateInFlight());
    EXPECT_EQ(scene.runtime.context, scene.context);
    EXPECT_EQ(scene.runtime.player, scene.hero);
    EXPECT_EQ(scene.runtime.scratch, kScratch);
    EXPECT_EQ(scene.runtime.lastBlockers, 0u);
    EXPECT_FLOAT_EQ(scene.runtime.lastOwnershipInput.distance, 200.0f);
    EXPECT_EQ(scene.runtime.lastOwnershipInput.mainCamera, 1);
    ASSERT_TRUE(ApplyTopScreenFreeCameraEnvironment(m, scene.runtime, &scene.error));
    ASSERT_TRUE(PrepareTopScreenFreeCameraCollision(m, scene.runtime, &scene.error));
    ASSERT_TRUE(CommitTopScreenFreeCameraCollision(m, scene.runtime, &scene.error));
    ASSERT_TRUE(ApplyTopScreenFreeCameraQuake(m, scene.runtime, false, &scene.error));
    // An index of -1 selects no camera data, yet the phase still has to run because it closes the
    // update.
    ASSERT_TRUE(ApplyTopScreenFreeCameraData(m, scene.runtime, -1, &scene.error));
    EXPECT_EQ(scene.runtime.phase, 0);
    EXPECT_FALSE(scene.runtime.UpdateInFlight());
    ResetTopScreenFreeCameraGuestUpdate(scene.runtime);
    EXPECT_EQ(scene.runtime.camera, 0u);
    EXPECT_EQ(scene.runtime.scratch, 0u);
    EXPECT_EQ(scene.runtime.stickX, 0);
    EXPECT_EQ(scene.runtime.owned, 1) << "ownership outlives the update";

    // Without a hero, the collision preparation goes straight to the camera-data phase.
    CameraScene alone(false);
    // Starts true, so the check after the call shows that Begin itself wrote false.
    bool owned = true;
    ASSERT_TRUE(BeginTopScreenFreeCameraGuestUpdate(alone.image.Memory(), alone.angles, alone.camera, kStackTop, 100, 0,
                                                    0, &alone.runtime, &owned, &alone.error));
    EXPECT_FALSE(owned) << "no hero blocks the free camera";
    EXPECT_EQ(alone.runtime.lastBlockers, 8u);
    // The environment phase is passed over by hand. The byte set below starts at 9 so that its
    // clearing by the preparation shows.
    alone.runtime.phase = 2;
    alone.image.Write8(0x004FC648, 9);
    ASSERT_TRUE(PrepareTopScreenFreeCameraCollision(alone.image.Memory(), alone.runtime, &alone.error));
    // Phases 3 and 4 are left out, so a commit or quake call at this point would be refused as a
    // mismatch.
    EXPECT_EQ(alone.runtime.phase, 5);
    std::uint8_t flag = 1;
    ASSERT_TRUE(alone.image.Memory().Read8(0x004FC648, &flag));
    EXPECT_EQ(flag, 0);
}

TEST(TopScreenFreeCameraGuestUpdateTest, TheFirstPhaseRefusesBadArgumentsAndAnUnwritableScratchStack) {
    CameraScene scene;
    // Starts true, so the check further down shows that a failed Begin clears it. A caller that
    // overlooked the failure would otherwise act as the owner.
    bool owned = true;
    EXPECT_FALSE(BeginTopScreenFreeCameraGuestUpdate(scene.image.Memory(), scene.angles, 0, kStackTop, 0, 0, 0,
                                                     &scene.runtime, &owned, &scene.error));
    EXPECT_EQ(scene.error, "invalid TopScreen camera guest update arguments");
    EXPECT_FALSE(BeginTopScreenFreeCameraGuestUpdate(scene.image.Memory(), scene.angles, scene.camera, kStackTop, 0, 0,
                                                     0, nullptr, &owned, &scene.error));
    EXPECT_EQ(scene.error, "invalid TopScreen camera guest update arguments");

    // The scratch stack below an unmapped stack top.
    EXPECT_FALSE(BeginTopScreenFreeCameraGuestUpdate(scene.image.Memory(), scene.angles, scene.camera, 0x00001000, 100,
                                                     0, 0, &scene.runtime, &owned, &scene.error));
    EXPECT_EQ(scene.error, "TopScreen camera scratch stack is not writable");
    EXPECT_EQ(scene.runtime.phase, 0);
    EXPECT_FALSE(owned);

    scene.image.Write32(scene.camera + 212, 0x00002000);  // a context that cannot be read
    EXPECT_FALSE(BeginTopScreenFreeCameraGuestUpdate(scene.image.Memory(), scene.angles, scene.camera, kStackTop, 0, 0,
                                                     0, &scene.runtime, &owned, &scene.error));
    EXPECT_EQ(scene.error, "cannot decode native TopScreen camera ownership state");
    // The context is put back first, so the next failure can come from the hero alone.
    scene.image.Write32(scene.camera + 212, scene.context);
    scene.image.Write32(scene.camera + 216, 0x00003000);  // a hero that cannot be read
    EXPECT_FALSE(BeginTopScreenFreeCameraGuestUpdate(scene.image.Memory(), scene.angles, scene.camera, kStackTop, 0, 0,
                                                     0, &scene.runtime, &owned, &scene.error));
    EXPECT_EQ(scene.error, "cannot decode native TopScreen player camera flags");
}

// Four flag bits select a lens effect, with the precedence 4, 8, 2, 1. The lens angle moves from 0
// by the step of the chosen effect, and two of the factors swing around 1.0 with its sine and
// cosine.
TEST(TopScreenFreeCameraGuestUpdateTest, TheLensEffectTakesTheHighestFlagAndWritesItsFactors) {
    struct Case {
        const char* what;
        std::uint16_t flags;
        std::uint8_t distortion;  // context + 19506
        float strength;
        std::uint16_t angle;  // the lens angle afterwards, from 0
        float x;
        float y;
        float scale;
    };
    // camera + 408 holds 120: strengths 2 (bit 4) and 1.5 (bit 8); bit 2 reads the three floats below.
    const float depthStrength = 0.5f * 0.45f + 100.0f / 150.0f * 0.45f;
    // Negative steps are stored as unsigned 16-bit angles, so -10922 reads back as 54614. The last
    // factor scales with the strength in the row for bit 2 and in no other.
    const Case cases[] = {
        {"bit 4 over all others", 0x4 | 0x8 | 0x2, 0, 2.0f, 20631, -0.01f, 0.01f, 0.6f * 0.6666667f},
        {"bit 8 over 2 and 1", 0x8 | 0x2 | 0x1, 0, 1.5f, static_cast<std::uint16_t>(-10922), -0.22f, 0.12f,
         0.1f * 0.6666667f},
        {"bit 2 over 1", 0x2 | 0x1, 0, depthStrength, static_cast<std::uint16_t>(-2244), 0.09f, 0.09f,
         0.08f * depthStrength * 0.6666667f},
        {"bit 1 from the distortion byte", 0, 3, 1.0f, 18204, -0.01f, 0.01f, 0.6f * 0.6666667f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraScene scene;
        auto& m = scene.image.Memory();
        scene.image.Write16(scene.camera + 410, c.flags);
        scene.image.Write8(scene.context + 19506, c.distortion);
        scene.image.Write16(scene.camera + 408, 120);
        scene.image.WriteFloat(scene.camera + 296, 0.5f);
        scene.image.WriteFloat(scene.camera + 348, 110.0f);
        // This is the height of the eye stored at camera + 140. Taken from the 110 above, it
        // leaves 100, and with the 0.5 at camera + 296 the strength is 0.5 * 0.45 + 100 / 150 *
        // 0.45 = 0.525.
        scene.image.WriteFloat(scene.camera + 144, 10.0f);
        // Sets by hand what this phase needs from Begin, so that it runs alone.
        scene.runtime.phase = 1;
        scene.runtime.camera = scene.camera;
        scene.runtime.context = scene.context;
        ASSERT_TRUE(ApplyTopScreenFreeCameraEnvironment(m, scene.runtime, &scene.error)) << scene.error;
        EXPECT_EQ(scene.runtime.phase, 2);
        EXPECT_EQ(scene.runtime.lensAngle, c.angle);
        // In the distortion row the angle 18204 is about 100 degrees with sine 0.985, so the
        // factor is 1 - 0.01 * 0.985, about 0.990.
        EXPECT_NEAR(scene.Float(scene.context + 824), c.x * c.strength * Sine(c.angle) + 1.0f, 1e-4f);
        EXPECT_NEAR(scene.Float(scene.context + 828), c.y * c.strength * Cosine(c.angle) + 1.0f, 1e-4f);
        EXPECT_NEAR(scene.Float(scene.context + 860), c.scale, 1e-6f);
        // Bit 0x40 records that the lens factors are in use, which is how a later update knows
        // that it has to put them back to 1.0.
        EXPECT_EQ(scene.Half(scene.camera + 404) & 0x40, 0x40);
        // Bit 0 is worked out anew: the rows that set it without a distortion byte lose it, and
        // the last row gains it.
        EXPECT_EQ(scene.Half(scene.camera + 410) & 1, c.distortion == 3 ? 1 : 0)
            << "bit 0 follows the distortion bytes";
    }

    // No flag with the lens bit still set: back to 1.0 and the bit cleared; other bits write nothing.
    CameraScene scene;
    auto& m = scene.image.Memory();
    scene.image.Write16(scene.camera + 404, 0x41);
    scene.image.Write16(scene.camera + 410, 0x1);  // cleared: the distortion bytes are 0
    scene.runtime.phase = 1;
    scene.runtime.camera = scene.camera;
    scene.runtime.context = scene.context;
    ASSERT_TRUE(ApplyTopScreenFreeCameraEnvironment(m, scene.runtime, &scene.error));
    EXPECT_EQ(scene.Half(scene.camera + 404), 0x01);
    EXPECT_EQ(scene.Float(scene.context + 824), 1.0f);
    EXPECT_EQ(scene.Float(scene.context + 828), 1.0f);
    EXPECT_EQ(scene.Float(scene.context + 860), 1.0f);
    // 0x10 is none of the lens flags and bit 0x40 is clear by now, so the 7.0 written below must
    // survive: the factors are put back once, not at each update.
    scene.image.Write16(scene.camera + 410, 0x10);
    scene.image.WriteFloat(scene.context + 824, 7.0f);
    scene.runtime.phase = 1;
    ASSERT_TRUE(ApplyTopScreenFreeCameraEnvironment(m, scene.runtime, &scene.error));
    EXPECT_EQ(scene.Float(scene.context + 824), 7.0f);
    EXPECT_EQ(scene.runtime.phase, 2);
}

TEST(TopScreenFreeCameraGuestUpdateTest, TheCollisionIsBlendedAndTheQuakeAndFovApplied) {
    CameraScene scene;
    auto& m = scene.image.Memory();
    scene.runtime.fovPercent = 150;
    ASSERT_TRUE(scene.Begin());
    scene.runtime.phase = 2;
    scene.image.Write32(scene.hero + 124, 0);
    // This bit halves the height of the target above the hero: 50 becomes 25, added to the hero's
    // own height of 0.
    scene.image.Write32(scene.hero + 5904, 1u << 13);
    ASSERT_TRUE(PrepareTopScreenFreeCameraCollision(m, scene.runtime, &scene.error)) << scene.error;
    EXPECT_EQ(scene.Half(scene.camera + 422), 1);
    EXPECT_EQ(scene.Half(scene.camera + 402), 0);
    EXPECT_EQ(scene.ReadVec(scene.camera + 220), (TopScreenCameraVec3{100.0f, 0.0f, 100.0f}));
    const TopScreenCameraVec3 target = scene.ReadVec(kScratch + 32);
    EXPECT_EQ(target, (TopScreenCameraVec3{100.0f, 25.0f, 100.0f})) << "adult height, halved by bit 13";
    EXPECT_EQ(scene.runtime.phase, 3);

    // What the game's collision step made of the orbit.
    scene.Vec(kScratch + 32, {10.0f, 20.0f, 30.0f});
    scene.Vec(kScratch + 48, {40.0f, 50.0f, 60.0f});
    // Plants a leftover value among the quake offsets. The block is stack memory, so without the
    // clearing checked below, old contents could be added to the camera as a shake.
    scene.image.Write32(kScratch + 100, 0x12345678);
    ASSERT_TRUE(CommitTopScreenFreeCameraCollision(m, scene.runtime, &scene.error));
    // The commit moves 30 percent of the way from the old position to the new one. The target goes
    // from (0, 50, 0) towards (10, 20, 30) and reaches (3, 41, 9); the eye goes from (0, 50, -200)
    // towards (40, 50, 60) and reaches (12, 50, -122).
    const TopScreenCameraVec3 newTarget{3.0f, 50.0f + (20.0f - 50.0f) * 0.3f, 9.0f};
    const TopScreenCameraVec3 newEye{12.0f, 50.0f, -200.0f + 260.0f * 0.3f};
    for (const std::uint32_t address : {scene.camera + 128, scene.context + 452}) {
        const TopScreenCameraVec3 v = scene.ReadVec(address);
        EXPECT_FLOAT_EQ(v.x, newTarget.x);
        EXPECT_FLOAT_EQ(v.y, newTarget.y);
        EXPECT_FLOAT_EQ(v.z, newTarget.z);
    }
    for (const std::uint32_t address : {scene.camera + 140, scene.camera + 164, scene.context + 440}) {
        const TopScreenCameraVec3 v = scene.ReadVec(address);
        EXPECT_FLOAT_EQ(v.x, newEye.x);
        EXPECT_FLOAT_EQ(v.y, newEye.y);
        EXPECT_FLOAT_EQ(v.z, newEye.z);
    }
    EXPECT_EQ(scene.image.Read32(kScratch + 100), 0u) << "the quake offsets start at zero";

    // The game's quake step wrote its offsets.
    scene.Vec(kScratch + 96, {1.0f, 2.0f, 3.0f});
    scene.Vec(kScratch + 108, {-1.0f, -2.0f, -3.0f});
    // Read as a signed value this is about -10 degrees; taken as unsigned it would be 63716, about
    // 350 degrees.
    scene.image.Write16(kScratch + 124, static_cast<std::uint16_t>(-1820));
    scene.image.WriteFloat(scene.camera + 324, 60.0f);
    scene.runtime.pitch = -300;
    scene.runtime.yaw = 0x1234;
    ASSERT_TRUE(ApplyTopScreenFreeCameraQuake(m, scene.runtime, true, &scene.error));
    EXPECT_FLOAT_EQ(scene.ReadVec(scene.context + 452).x, newTarget.x + 1.0f);
    EXPECT_FLOAT_EQ(scene.ReadVec(scene.context + 440).z, newEye.z - 3.0f);
    // The increment is added before the percentage applies: (60 - 10) * 1.5 is about 75.
    EXPECT_NEAR(scene.Float(scene.context + 408), (60.0f - 1820 * 0.00549325f) * 1.5f, 1e-3f);
    EXPECT_EQ(scene.ReadVec(scene.context + 464), (TopScreenCameraVec3{0.0f, 1.0f, 0.0f}));
    // The runtime's pitch and yaw go to three places, each followed by a zero third angle.
    for (const std::uint32_t address : {scene.angles, scene.camera + 380, scene.camera + 386}) {
        EXPECT_EQ(scene.Half(address), static_cast<std::uint16_t>(-300));
        EXPECT_EQ(scene.Half(address + 2), 0x1234);
        EXPECT_EQ(scene.Half(address + 4), 0);
    }
    EXPECT_EQ(scene.runtime.phase, 5);

    // Setting 56 skips the quake: offsets and FOV increment.
    scene.runtime.phase = 4;
    // The quake argument stays true and the scratch block still holds the offsets, so the setting
    // alone has to stop them. The FOV is then 60 * 1.5 = 90.
    scene.image.Write16(scene.camera + 394, 56);
    const TopScreenCameraVec3 before = scene.ReadVec(scene.context + 452);
    ASSERT_TRUE(ApplyTopScreenFreeCameraQuake(m, scene.runtime, true, &scene.error));
    EXPECT_EQ(scene.ReadVec(scene.context + 452), before);
    EXPECT_FLOAT_EQ(scene.Float(scene.context + 408), 90.0f);
}

TEST(TopScreenFreeCameraGuestUpdateTest, TheCameraDataIndexTakesOverTheSetting) {
    struct Case {
        const char* what;
        std::int16_t index;
        std::uint8_t heroKind;
        std::uint16_t entry;
        std::uint32_t child;
        float heightAboveFloor;
        bool taken;
    };
    // Each refused row differs from the first in one value, so it tests a single condition. Entry
    // 53 is taken for the child and refused for the adult.
    const Case cases[] = {
        {"an entry on the floor", 2, 50, 9, 0, 1.0f, true},
        {"no index", -1, 50, 9, 0, 1.0f, false},
        {"another hero kind", 2, 49, 9, 0, 1.0f, false},
        {"an empty entry", 2, 50, 0, 0, 1.0f, false},
        {"entry 53 for the adult", 2, 50, 53, 0, 1.0f, false},
        {"entry 53 for the child", 2, 50, 53, 1, 1.0f, true},
        {"in the air", 2, 50, 9, 0, 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraScene scene;
        const std::uint32_t data = scene.image.Allocate(64);
        const std::uint32_t table = scene.image.Allocate(64);
        scene.image.Write32(scene.context + 2712, data);
        scene.image.Write32(data + 36, table);
        // Entries are 8 bytes apart, so index 2 reads at offset 16.
        scene.image.Write16(table + 16, c.entry);
        scene.image.Write32(0x0058795C, c.child);
        scene.image.Write8(scene.hero + 129, c.heroKind);
        // hero + 44 is the height within the position at hero + 40, and hero + 132 is the floor
        // height. A gap of 1 still counts as on the floor, a gap of 2 as in the air.
        scene.image.WriteFloat(scene.hero + 44, 10.0f + c.heightAboveFloor);
        scene.image.WriteFloat(scene.hero + 132, 10.0f);
        scene.image.Write16(scene.camera + 394, 7);
        scene.runtime.phase = 5;
        scene.runtime.camera = scene.camera;
        scene.runtime.context = scene.context;
        scene.runtime.player = scene.hero;
        ASSERT_TRUE(ApplyTopScreenFreeCameraData(scene.image.Memory(), scene.runtime, c.index, &scene.error));
        // A refused index is not an error: the phase succeeds either way and ends the update.
        EXPECT_EQ(scene.runtime.phase, 0);
        EXPECT_EQ(scene.Half(scene.camera + 400), c.taken ? 2 : 0);
        EXPECT_EQ(scene.Half(scene.camera + 394), c.taken ? 2 : 7);
        // The replaced setting is kept here: 7 moves over, and index 2 takes its place at camera +
        // 394.
        EXPECT_EQ(scene.Half(scene.camera + 412), c.taken ? 7 : 0);
    }
}

}  // namespace
