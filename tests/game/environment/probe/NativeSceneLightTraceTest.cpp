// The probe's diagnostic traces on standard error. The switches are read once per process, so each
// configuration runs as a CTest entry of its own (tests/game/environment.cmake); run without its
// variables a case skips.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/environment/probe/NativeA32LightingProbe.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::NativeA32LightingProbe;
using WexorTestSupport::GuestImageBuilder;

// rfind with start position 0 can match nowhere but at the beginning of the line, so a prefix
// found further in does not count. The prefixes carry their trailing blanks: "[light-selection]
// scene=" picks the summary lines and "[light-selection]   " the per-light ones.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// An unset variable gives false, so a plain run of the binary skips the case. The null check comes
// first because a std::string must not be built from a null pointer.
bool Isolated(const char* name) {
    const char* isolated = std::getenv("WEXOR_ISOLATED");
    return isolated != nullptr && std::string(isolated) == name;
}

// A play state with two linked environment lights and one flame actor, driven through a single
// probe. The probe keeps its frame count and the light's fade between calls, so successive Frames
// calls continue one run and a case that needs frame 1 builds a new scene.
class TraceScene {
public:
    TraceScene() {
        play = image.BuildPlayState({});
        image.WriteEnvironment(play, environment);
        // The two light records lie 0x18 bytes apart inside the play state. They are linked in
        // this order, which the trace shows as L0 and L1.
        const std::uint32_t infos[] = {play + 0x31BC, play + 0x31D4};
        image.LinkLightNodes(play, infos);
        // The actor stands at (100, 0, -50), while the light traced for it is expected at
        // 100,40,-50, which is 40 units higher.
        const std::uint32_t flame =
            image.BuildActor({.id = 8, .category = 4, .position = {100.0f, 0.0f, -50.0f}, .update = 1, .size = 0xA00});
        image.WriteFloat(flame + 0x54, 0.0075f);
        image.PushActor(play, 4, flame);
    }
    std::string Frames(int count) {
        // The capture spans just the probe calls, so output from building the scene stays out of
        // the text. Each CaptureStderr needs its GetCapturedStderr before the next one starts.
        testing::internal::CaptureStderr();
        for (int i = 0; i < count; ++i) {
            probe.CaptureSceneLights(play, image.Memory());
        }
        return testing::internal::GetCapturedStderr();
    }

    GuestImageBuilder image;
    NativeA32LightingProbe probe;
    // Kept as a member so that a case can change one field, such as the clock, and write the whole
    // block again. Scene 0x12 appears as 0012 in the scene light trace and as 18 in the selection
    // trace.
    GuestImageBuilder::Environment environment{.scene = 0x12, .clock = 0x9000};
    std::uint32_t play = 0;
};

TEST(NativeSceneLightTrace, PrintsOnlyOnChangeWithTheClockMatch) {
    if (!Isolated("game_environment_scene_light_trace")) {
        GTEST_SKIP() << "runs in its own CTest entry";
    }
    TraceScene scene;
    // This direction is the sun at clock 0x9000: the angle is 0x1000 / 0x8000 of pi, or 22.5
    // degrees, so -120 sin = -45.9, 120 cos = 110.9 and 20 cos = 18.5 truncate to -45, 110 and 18.
    // Light 1 is its exact opposite.
    scene.image.WriteEnvironmentLight(scene.play, 0, 1, {-45, 110, 18}, {200, 200, 200});
    scene.image.WriteEnvironmentLight(scene.play, 1, 1, {45, -110, -18}, {20, 20, 40});
    const std::string first = scene.Frames(3);
    const auto lines = LinesStartingWith(first, "KESTROWE_SCENE_LIGHT_TRACE ");
    // Nothing in the scene changes over the three frames, so the first one alone prints.
    ASSERT_EQ(lines.size(), 1u) << first;
    EXPECT_EQ(lines[0],
              "KESTROWE_SCENE_LIGHT_TRACE frame=1 scene=0012 mode=time light_mode=0 override=255 setting=0 "
              "previous=0 blending=0 weight=0.0000 clock=9000 clock_match=1 L0=-45,110,18/200,200,200 "
              "L1=45,-110,-18/20,20,40");
    // The continuity line comes every frame.
    EXPECT_EQ(LinesStartingWith(first, "KESTROWE_SCENE_LIGHT_CONTINUITY ").size(), 3u);

    // clock_match against an independent double evaluation of the game's sun placement.
    struct Case {
        std::uint16_t clock;
        // Added to x after truncation, to move the light off the computed direction by a known
        // number of steps.
        int xOffset;
    };
    // Each case differs from the one before, so each prints.
    const Case cases[] = {{0x9000, 2}, {0x2345, 0}, {0x2345, 1}, {0x0000, 0}, {0xFFFF, 0}, {0x9000, 0}};
    // Three frames have already run. The counter goes up after each capture below, so the first
    // case expects frame=4.
    int frame = 3;
    for (const Case& c : cases) {
        // Maps the 16-bit clock to an angle from -pi to just under pi. Clock 0x8000 gives 0, and
        // 0x0000 gives -pi, where the direction is 0, -120, -20.
        const double t = (static_cast<double>(c.clock) - 32768.0) * std::numbers::pi / 32768.0;
        // Truncation goes towards zero, so -45.9 becomes -45 and not -46. With the offset of 2 in
        // the first case x is -43.
        const int x = static_cast<int>(std::trunc(-120.0 * std::sin(t))) + c.xOffset;
        const int y = static_cast<int>(std::trunc(120.0 * std::cos(t)));
        const int z = static_cast<int>(std::trunc(20.0 * std::cos(t)));
        scene.environment.clock = c.clock;
        scene.image.WriteEnvironment(scene.play, scene.environment);
        // The magnitudes stay near 120 at most, so these values and their negations below fit a
        // signed byte without wrapping.
        const std::array<std::int8_t, 3> a = {static_cast<std::int8_t>(x), static_cast<std::int8_t>(y),
                                              static_cast<std::int8_t>(z)};
        const std::array<std::int8_t, 3> b = {static_cast<std::int8_t>(-x), static_cast<std::int8_t>(-y),
                                              static_cast<std::int8_t>(-z)};
        scene.image.WriteEnvironmentLight(scene.play, 0, 1, a, {200, 200, 200});
        scene.image.WriteEnvironmentLight(scene.play, 1, 1, b, {20, 20, 40});
        const std::string text = scene.Frames(1);
        ++frame;
        const auto changed = LinesStartingWith(text, "KESTROWE_SCENE_LIGHT_TRACE ");
        ASSERT_EQ(changed.size(), 1u) << text;
        // One step of difference still counts as a match, two do not: at clock 0x2345 x is 91, and
        // 92 is accepted as well.
        const bool match = std::abs(c.xOffset) <= 1;
        // The blank after the number keeps frame=4 from matching a longer number such as frame=40.
        EXPECT_NE(changed[0].find("frame=" + std::to_string(frame) + " "), std::string::npos) << changed[0];
        EXPECT_NE(changed[0].find(match ? "clock_match=1" : "clock_match=0"), std::string::npos) << changed[0];
    }

    // A record whose type is not 1 shows as none.
    scene.image.WriteEnvironmentLight(scene.play, 1, 0, {0, 0, 0}, {0, 0, 0});
    // The last case left light 0 in agreement with the clock, so removing light 1 is what turns
    // the match off here.
    const auto none = LinesStartingWith(scene.Frames(1), "KESTROWE_SCENE_LIGHT_TRACE ");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(none[0].find("clock_match=0"), std::string::npos);
    // The suffix is eight characters long, so this also shows that nothing follows the second
    // light on the line.
    EXPECT_EQ(none[0].substr(none[0].size() - 8), " L1=none");
}

TEST(NativeLightSelectionTrace, EveryThirtiethFrameWhenThePeriodIsUnset) {
    if (!Isolated("game_environment_selection_trace")) {
        GTEST_SKIP() << "runs in its own CTest entry";
    }
    TraceScene scene;
    const std::string text = scene.Frames(60);
    const auto lines = LinesStartingWith(text, "[light-selection] scene=");
    ASSERT_EQ(lines.size(), 2u) << text;
    // selected=1 with fading=0 means the line was taken after the light had finished fading in,
    // not on the first frame.
    EXPECT_EQ(lines[0],
              "[light-selection] scene=18 rooms=-1,-1 catalog=0 candidates=0/0/1/0 selected=1 fading=0 snapshot=1 "
              "light@tavik=0.000 exposure=1.000");
    EXPECT_TRUE(LinesStartingWith(text, "[light-selection]   ").empty());
}

TEST(NativeLightSelectionTrace, EveryFrameWithPeriodZero) {
    if (!Isolated("game_environment_selection_trace_every_frame")) {
        GTEST_SKIP() << "runs in its own CTest entry";
    }
    TraceScene scene;
    const auto lines = LinesStartingWith(scene.Frames(5), "[light-selection] scene=");
    ASSERT_EQ(lines.size(), 5u);
    // On the first frame the flame's light has just started its fade, so it counts as fading and
    // not yet as selected.
    EXPECT_NE(lines[0].find(" selected=0 fading=1 snapshot=1 "), std::string::npos) << lines[0];
}

TEST(NativeLightSelectionTrace, LightLinesWithLevelTwoAndAGarbagePeriodCountsAsUnset) {
    if (!Isolated("game_environment_selection_trace_lights")) {
        GTEST_SKIP() << "runs in its own CTest entry";
    }
    TraceScene scene;
    const std::string text = scene.Frames(30);
    // One summary in thirty frames is the default period, which shows that the unusable period
    // setting was ignored.
    ASSERT_EQ(LinesStartingWith(text, "[light-selection] scene=").size(), 1u) << text;
    const auto lights = LinesStartingWith(text, "[light-selection]   ");
    ASSERT_EQ(lights.size(), 1u) << text;
    EXPECT_EQ(
        lights[0], "[light-selection]   group=2 id=" + [&] {
            // Sixteen hexadecimal digits and the terminator. The id is read back from the probe
            // because it depends on where the image placed the actor.
            char id[17];
            std::snprintf(id, sizeof id, "%016llx",
                          static_cast<unsigned long long>(scene.probe.PointLights()->lights[0].sourceIdentity));
            return std::string(id);
        }() + " at=100,40,-50 radius=1400 colour=1.000,0.620,0.280 shadow=1");
}

// A frame with a fire actor and a catalog room: both lights reach the selector's output, the trace names
// the loaded room and the catalog's size, and the catalog is looked up once for the run.
TEST(NativeLightSelectionTrace, FireActorsAndCatalogRoomsReachTheOutput) {
    if (!Isolated("game_environment_selection_trace_catalog")) {
        GTEST_SKIP() << "runs in its own CTest entry";
    }
    TraceScene scene;
    const std::uint32_t brazier = scene.image.BuildActor(
        {.id = 12, .category = 4, .position = {300.0f, 0.0f, 0.0f}, .update = 1, .draw = 0x200000, .size = 0xA00});
    scene.image.WriteFloat(brazier + 0x54, 1.0f);
    scene.image.WriteFloat(brazier + 0x58, 0.1f);
    scene.image.WriteFloat(brazier + 0x5C, 1.0f);
    scene.image.PushActor(scene.play, 4, brazier);
    // Room 5 in the first slot, its 128 header bytes (7 i + 3) mod 256; the second slot is empty.
    const std::uint32_t room = scene.image.Allocate(0x100);
    for (std::uint32_t i = 0; i < 128; ++i) {
        scene.image.Write8(room + i, static_cast<std::uint8_t>(7 * i + 3));
    }
    // The slot needs both the room number and the data pointer. The catalog entry must also carry
    // the fingerprint of the header bytes written above for the room to be lit.
    scene.image.Write8(scene.play + 0x4C30, 5);
    scene.image.Write32(scene.play + 0x4FFC, room);
    // 0xFF is -1 as a signed byte, the mark of an empty slot, and the trace prints it in
    // rooms=5,-1.
    scene.image.Write8(scene.play + 0x500C, 0xFF);
    // Twelve frames are more than the seven a new light needs to fade in, so the last line can
    // show the lights as selected.
    const std::string text = scene.Frames(12);
    EXPECT_EQ(LinesStartingWith(text, "KESTROWE_SCENE_LIGHT_CATALOG ").size(), 1u) << text;
    const auto lines = LinesStartingWith(text, "[light-selection] scene=");
    ASSERT_EQ(lines.size(), 12u) << text;
    // The four candidate counts are by group: the flame and the brazier in group 2 and the catalog
    // lamp in group 3, which add up to selected=3.
    EXPECT_NE(lines.back().find(" rooms=5,-1 catalog=1 candidates=0/0/2/1 selected=3 "), std::string::npos)
        << lines.back();
    const auto points = scene.probe.PointLights();
    ASSERT_NE(points, nullptr);
    bool fire = false;
    bool lamp = false;
    // The lights are looked up by id, so the test does not depend on how the selector ranks them.
    for (std::uint32_t i = 0; i < points->count; ++i) {
        const auto& light = points->lights[i];
        // A fire's id is a guest address, 0x28 bytes into its actor.
        if (light.sourceIdentity == brazier + 0x28u) {
            fire = true;
            EXPECT_EQ(light.group, 2u);
            EXPECT_EQ(light.positionWorld, (std::array<float, 3>{300.0f, 40.0f, 0.0f}));
            EXPECT_EQ(light.radius, 1000.0f);
        }
        // A catalog id is built from 0xA5, the scene 0x0012, the room 0x05 and the emitter index 0
        // in the low 32 bits.
        if (light.sourceIdentity == 0xA500120500000000ull) {
            lamp = true;
            EXPECT_EQ(light.group, 3u);
            EXPECT_EQ(light.positionWorld, (std::array<float, 3>{0.0f, 100.0f, 0.0f}));
            EXPECT_EQ(light.radius, 600.0f);
            EXPECT_TRUE(light.flag);
        }
    }
    EXPECT_TRUE(fire) << text;
    EXPECT_TRUE(lamp) << text;
}

}  // namespace
