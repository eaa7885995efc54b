// The fire emitters over a real guest memory: one row per kind with the numbers of the game's layout,
// positions of the jet and column kinds recomputed here in double precision, the jet weights, emitter ids,
// and the faults (a failed read part-way through an actor, offsets that would wrap the guest space).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/environment/probe/NativeFireEmitters.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace fire_emitters_test {
namespace {

using Frelk::RendererDuomar::PicaScenePointLight;
using WexorNativeGame::CaptureNativeFireEmitters;
using WexorNativeGame::IsNativeFireEmitterActor;
using WexorNativeGame::SekizouJet;
using WexorTestSupport::GuestImageBuilder;
using Vec3 = std::array<double, 3>;

// The colour of the ordinary flames below. Lights are compared with this colour times an
// intensity, as the capture gives one combined value.
constexpr std::array<float, 3> kFire{1.0f, 0.6f, 0.25f};

// Game angles divide a full turn into 65536 units, so 0x4000 is a quarter turn, or pi / 2.
double Radians(int units) {
    return units * 2.0 * std::numbers::pi / 65536.0;
}
// Keeps the low 16 bits and reads them as signed, as the game's angle fields do: 0x1234 + 0x8000 =
// 0x9234 becomes -28108.
std::int16_t Wrap16(int value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// A bus over another that records every byte address read, fails the listed addresses and serves bytes
// the test places outside the inner memory (near the top of the guest space).
class RecordingBus final : public wexor::recomp::a32::MemoryBus {
public:
    // Only a reference to the inner bus is kept, so the guest image must outlive this object.
    explicit RecordingBus(wexor::recomp::a32::MemoryBus& inner) : inner_(inner) {}

    bool Read8(std::uint32_t address, std::uint8_t* value) override {
        // Recorded before any check, so an attempted read appears in the list even when it fails.
        reads.push_back(address);
        // A listed failure wins over the overlay, and the overlay wins over the inner memory.
        if (failing.contains(address)) {
            return false;
        }
        if (const auto it = overlay.find(address); it != overlay.end()) {
            *value = it->second;
            return true;
        }
        return inner_.Read8(address, value);
    }
    // Built from four byte reads, so one failing byte fails the word and leaves the output
    // untouched. The address sum is 32 bits wide: a read past the top of the guest space is
    // recorded at the low address it wraps to, which the last test looks for.
    bool Read32(std::uint32_t address, std::uint32_t* value) override {
        std::uint32_t word = 0;
        for (std::uint32_t i = 0; i < 4; ++i) {
            std::uint8_t byte = 0;
            if (!Read8(address + i, &byte)) {
                return false;
            }
            word |= std::uint32_t{byte} << (8 * i);
        }
        *value = word;
        return true;
    }
    // Refuses writes, since the capture is expected to do nothing but read.
    bool Write32(std::uint32_t, std::uint32_t) override { return false; }
    // Stores the bytes lowest first, the same order in which Read32 puts them together.
    void PutFloat(std::uint32_t address, float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        for (std::uint32_t i = 0; i < 4; ++i) {
            overlay[address + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
    }

    std::map<std::uint32_t, std::uint8_t> overlay;
    std::set<std::uint32_t> failing;
    std::vector<std::uint32_t> reads;

private:
    wexor::recomp::a32::MemoryBus& inner_;
};

// The fields common to the fire kinds. The defaults give a size factor of 1 for many kinds and no
// vertical shift, so a test names just what it changes.
struct ActorFields {
    std::array<float, 3> position{100.0f, 200.0f, 300.0f};
    std::array<float, 3> scale{0.01f, 0.01f, 0.01f};
    // Multiplied by the y scale before it raises the origin: 100 at scale 0.05 lifts it by 5.
    float offset = 0.0f;
};

// Every test allocates its own actors and passes them straight to the capture function. No actor
// list and no fade over frames is involved, so one call gives the final light.
class FireEmitters : public ::testing::Test {
protected:
    std::uint32_t Actor(const ActorFields& fields) {
        // Large enough for the farthest field used here, the player's position floats that end
        // below +0x22B4.
        const std::uint32_t actor = image.Allocate(0x2800);
        for (std::uint32_t i = 0; i < 3; ++i) {
            image.WriteFloat(actor + 0x28 + 4 * i, fields.position[i]);
            image.WriteFloat(actor + 0x54 + 4 * i, fields.scale[i]);
        }
        image.WriteFloat(actor + 0xC4, fields.offset);
        image.Write32(actor + 0x140, 0x00200000);  // a draw routine
        return actor;
    }
    // Starts from an empty vector on each call, so the result holds the lights of this one actor.
    std::vector<PicaScenePointLight> Capture(std::uint32_t actor, std::uint16_t kind, std::uint16_t params) {
        std::vector<PicaScenePointLight> out;
        CaptureNativeFireEmitters(image.Memory(), play, actor, kind, params, out);
        return out;
    }
    void WriteVec(std::uint32_t address, const std::array<float, 3>& v) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            image.WriteFloat(address + 4 * i, v[i]);
        }
    }

    GuestImageBuilder image;
    // Initialised from the image, which therefore has to stay declared before it.
    std::uint32_t play = image.BuildPlayState({});
};

// Expected values are computed in double and the capture stores floats, hence a tolerance in place
// of equality.
void ExpectPosition(const PicaScenePointLight& light, const Vec3& expected, double tolerance = 1e-3) {
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(light.positionWorld[i], expected[i], tolerance) << "axis " << i;
    }
}
// Intensity has no field of its own in a light: it is already multiplied into the colour.
void ExpectColour(const PicaScenePointLight& light, const std::array<float, 3>& colour, double intensity) {
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(light.color[i], colour[i] * intensity, 1e-5) << "channel " << i;
    }
}

TEST(FireEmitterKinds, ExactlyTheTwentyOneFireKindsAreListed) {
    const std::set<std::uint16_t> listed = {0,   12,  18,  19,  56,  68,  69,  70,  73,  74, 93,
                                            139, 141, 153, 159, 163, 181, 225, 266, 284, 374};
    // The counter is wider than the kind. A 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (std::uint32_t kind = 0; kind <= 0xFFFF; ++kind) {
        EXPECT_EQ(IsNativeFireEmitterActor(static_cast<std::uint16_t>(kind)), listed.contains(kind)) << kind;
    }
}

// One row per kind: the actor's fields, the kind's own fields and the single light expected (or none).
struct KindRow {
    // Printed as the trace of a failing row; the leading number is the actor kind.
    std::string name;
    std::uint16_t kind;
    std::uint16_t params;
    ActorFields actor;
    // Writes what is specific to the kind after the common fields are in place. It may be null for
    // kinds that need nothing more.
    std::function<void(GuestImageBuilder&, std::uint32_t actor)> fields;
    // When false, no light is expected and the members after this one are ignored.
    bool lit;
    Vec3 position{};
    float radius = 0.0f;
    std::array<float, 3> colour = kFire;
    double intensity = 1.0;
};

// Each row writes one actor, captures it and compares the single light. Lit rows are paired where
// possible with a near miss that differs in one field, so a condition that is dropped or loosened
// shows up as an unexpected light.
TEST_F(FireEmitters, EachKindGivesItsLight) {
    const ActorFields standard;
    // The y scale gives factor 0.5, which sets the intensity directly and the radius by its square
    // root: 1000 * sqrt(0.5) = 707.1068.
    const ActorFields raised{.scale = {0.01f, 0.05f, 0.01f}, .offset = 100.0f};
    const auto candle = [](float f) {
        // The value is captured by copy because the returned function runs later, when the
        // argument of candle is gone.
        return [f](GuestImageBuilder& g, std::uint32_t a) {
            g.Write32(a + 0x97C, 0x3DC074);
            g.Write32(a + 0x978, 3);
            g.WriteFloat(a + 0x1E0, f);
            g.Write16(a + 0x36, 0x4000);  // a quarter turn: the flame 70 along +x
        };
    };
    const auto flare = [](GuestImageBuilder& g, std::uint32_t a) { g.Write16(a + 0x1E4, 3); };
    // For kind 18 the value at +0x1E0 dims the flame from full at 29 to 115 / 255 at 43 and puts
    // it out beyond that, so 43 and 43.5 mark the two sides of the limit. Kind 181 grows with the
    // x scale, with radius 120 at 0.003 and 800 at 0.1.
    const std::vector<KindRow> rows = {
        // sy 0.05 gives g 0.5: 20 above the origin, which the vertical offset raises by 0.05 * 100.
        {"12 half scale", 12, 0, raised, nullptr, true, {100, 200 + 5 + 20, 300}, 707.1068f, kFire, 0.5},
        {"18 at 29 is full", 18, 0, standard, candle(29.0f), true, {170, 222, 300}, 400.0f, kFire, 1.0},
        {"18 at 43 is dimmest", 18, 0, standard, candle(43.0f), true, {170, 222, 300}, 400.0f, kFire, 115.0 / 255.0},
        {"18 at 43.5 is out", 18, 0, standard, candle(43.5f), false},
        {"18 with another action", 18, 0, standard,
         [](GuestImageBuilder& g, std::uint32_t a) {
             // One word away from the action that gives light. The other two fields would be
             // accepted, so the action alone must reject this row.
             g.Write32(a + 0x97C, 0x3DC078);
             g.Write32(a + 0x978, 3);
             g.WriteFloat(a + 0x1E0, 30.0f);
         },
         false},
        // 0.3 * 400 in single precision.
        {"181 small", 181, 0, {.scale = {0.003f, 1, 1}}, flare, true, {100, 200, 300}, 120.00001f, kFire, 1.0},
        {"181 large", 181, 0, {.scale = {0.1f, 1, 1}}, flare, true, {100, 200, 300}, 800.0f, kFire, 1.0},
        {"181 in another state",
         181,
         0,
         {.scale = {0.1f, 1, 1}},
         [](GuestImageBuilder& g, std::uint32_t a) { g.Write16(a + 0x1E4, 2); },
         false},
        // Unmapped low memory behind a null pointer counts the rate as 1: T 5 fades in over 60 frames.
        {"0 charging",
         0,
         0,
         standard,
         [](GuestImageBuilder& g, std::uint32_t a) {
             g.Write8(a + 0x1A9, 6);
             // A value of 5 out of 60 frames scales the intensity of 0.6 down to 0.6 * 5 / 60 =
             // 0.05.
             g.Write16(a + 0x2248, 5);
             g.WriteFloat(a + 0x2244, 1.0f);
             for (std::uint32_t i = 0; i < 3; ++i) {
                 // Written as 10, 20, 30 to differ from the actor's own 100, 200, 300, which shows
                 // which of the two positions is used.
                 g.WriteFloat(a + 0x22A8 + 4 * i, 10.0f * static_cast<float>(i + 1));
             }
         },
         true,
         {10, 20, 30},
         250.0f,
         kFire,
         0.6 * 5.0 / 60.0},
        {"0 in another state", 0, 0, standard, [](GuestImageBuilder& g, std::uint32_t a) { g.Write8(a + 0x1A9, 5); },
         false},
        {"93 warp crystal",
         93,
         0xFFFE,
         standard,
         [](GuestImageBuilder& g, std::uint32_t a) { g.WriteFloat(a + 0x478, 510.0f); },
         true,
         {100, 240, 300},
         250.0f,
         {0.5f, 0.8f, 1.0f},
         0.5},
        {"93 with other params", 93, 0xFFFD, standard,
         [](GuestImageBuilder& g, std::uint32_t a) { g.WriteFloat(a + 0x478, 510.0f); }, false},
        {"163 blue",
         163,
         0x8000,
         standard,
         [](GuestImageBuilder& g, std::uint32_t a) {
             g.Write32(a + 0x210, 1);
             g.WriteFloat(a + 0x204, 1.5f);
         },
         true,
         {100, 200, 300},
         175.0f,
         {0.35f, 0.7f, 1.0f},
         0.5},
        {"266 rising",
         266,
         0,
         standard,
         [](GuestImageBuilder& g, std::uint32_t a) {
             // The ember reads fields through this pointer, so the parent has to be real guest
             // memory.
             const std::uint32_t parent = g.Allocate(0x400);
             g.Write32(parent + 0x13C, 1);
             g.Write8(parent + 0x305, 2);  // keeps the ember's own position
             g.Write32(a + 0x124, parent);
             g.Write32(a + 0x1C4, 1);
             g.Write32(a + 0x1B8, 0x10ECE4);
             g.Write16(a + 0x1BE, 8);
             // The intensity is this byte over 255: 51 / 255 = 0.2.
             g.Write8(a + 0x1C0, 51);
         },
         true,
         {100, 200, 300},
         600.0f,
         kFire,
         0.2},
        {"13 is not a fire kind", 13, 0, standard, nullptr, false},
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new actor for each row, so fields written for one kind cannot light up another.
        const std::uint32_t actor = Actor(row.actor);
        // Calling an empty std::function would throw, and some rows have none.
        if (row.fields) {
            row.fields(image, actor);
        }
        const std::vector<PicaScenePointLight> lights = Capture(actor, row.kind, row.params);
        if (!row.lit) {
            EXPECT_TRUE(lights.empty());
            continue;
        }
        ASSERT_EQ(lights.size(), 1u);
        const PicaScenePointLight& light = lights[0];
        // The upper 32 bits hold the emitter's index within the actor, so a lone light has the
        // bare position address as its identity.
        EXPECT_EQ(light.sourceIdentity, std::uint64_t{actor} + 0x28);
        EXPECT_EQ(light.group, 2u);
        EXPECT_TRUE(light.flag);
        ExpectPosition(light, row.position);
        EXPECT_NEAR(light.radius, row.radius, 1e-3);
        ExpectColour(light, row.colour, row.intensity);
    }
}

// The table's tolerance of 1e-3 cannot tell 120 from 120.00001, the next float above it. Exact
// equality here catches a product computed in double.
TEST_F(FireEmitters, TheSmallFlareRadiusIsTheSinglePrecisionProduct) {
    const std::uint32_t actor = Actor({.scale = {0.003f, 1, 1}});
    // State 0 gives a light just as state 3 does in the table; state 2 does not.
    image.Write16(actor + 0x1E4, 0);
    const auto lights = Capture(actor, 181, 0);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].radius, 120.00001f);
}

// Kind 374's particle records of 76 bytes: the centre lies at the records' weighted position and the
// brightest channel of the mean colour becomes 1.
TEST_F(FireEmitters, ParticleRecordsGiveANormalisedColour) {
    const std::uint32_t actor = Actor({});
    EXPECT_TRUE(Capture(actor, 374, 0).empty()) << "no active record";
    // Record 7, not record 0, so a wrong record size would miss it. All offsets below count from
    // here as they would from the actor for record 0.
    const std::uint32_t record = actor + 76 * 7;
    // Marks the record as active. Without it the capture above found nothing.
    image.Write8(record + 0x1E8, 1);
    image.Write16(record + 0x1EA, 300);
    image.WriteFloat(record + 0x1B8, 2.0f);
    WriteVec(record + 0x1C4, {5.0f, 6.0f, 7.0f});
    const std::uint8_t colour[] = {128, 64, 0};
    image.WriteBytes(record + 0x1F0, colour);
    const auto lights = Capture(actor, 374, 0);
    ASSERT_EQ(lights.size(), 1u);
    // With a single active record the weighted mean is that record's own position, and the actor's
    // position plays no part.
    ExpectPosition(lights[0], {5, 6, 7});
    EXPECT_EQ(lights[0].radius, 800.0f);
    // 128 is the largest channel, so (128, 64, 0) becomes (1, 0.5, 0) before the intensity of 0.6
    // is applied.
    ExpectColour(lights[0], {1.0f, 0.5f, 0.0f}, 0.6);
}

TEST(FireEmitterJets, LitSegmentsFollowTheJetLength) {
    const std::array<float, 3> p{10.0f, 20.0f, 30.0f};
    // Segment k is lit when 5 - length <= k <= 54 - length, for k from 1 to 3. Length 1 would need
    // k of at least 4 and length 54 a k of at most 0, so both ends are dark.
    for (const int length : {0, 1, 54, 60, 65535}) {
        EXPECT_EQ(SekizouJet(p, 0, length, 0).weight, 0.0f) << length;
    }
    // Length 2 lights segment 3 alone: m = 4, s = 3.3, weight s^2, distance 4 * 10 * 3.3 + 20 = 152.
    const std::int16_t yaw = 0x2000;
    const auto jet = SekizouJet(p, yaw, 2, 0);
    EXPECT_NEAR(jet.weight, 3.3 * 3.3, 1e-4);
    // With one lit segment the largest weight and the total are the same number.
    EXPECT_NEAR(jet.largest, 3.3 * 3.3, 1e-4);
    const double a = Radians(yaw);
    // The sum holds weighted positions, so the centre is found by dividing by the weight. A caller
    // has to rule out a weight of 0 first.
    EXPECT_NEAR(jet.sum[0] / jet.weight, 10 + std::sin(a) * 152, 1e-3);
    EXPECT_NEAR(jet.sum[1] / jet.weight, 20 + 0.7 * 4 + 30, 1e-3);
    EXPECT_NEAR(jet.sum[2] / jet.weight, 30 + std::cos(a) * 152, 1e-3);
    // Length 4 lights all three: m = 2, 3, 4.
    EXPECT_NEAR(SekizouJet(p, yaw, 4, 0).weight, 1.9 * 1.9 + 2.6 * 2.6 + 3.3 * 3.3, 1e-3);
}

// The jet sum of the statue's flames in double precision: phase q, segments k allowed by the length.
struct DoubleJet {
    Vec3 sum{};
    double weight = 0.0;
};
// Repeats the jet arithmetic independently of the tested code. A weight of 0 means an unlit jet,
// for which there is no centre to divide out.
DoubleJet JetInDouble(const Vec3& p, int yaw, int length, int phase) {
    DoubleJet jet;
    const double a = Radians(Wrap16(yaw));
    // The phase shifts the segments along the jet: phase 0 gives 1, while phase 1 gives 0.75 and
    // places the segments at m = 1.75, 2.75 and 3.75.
    const double f = (4.0 - phase) / 4.0;
    for (int k = 1; k <= 3; ++k) {
        // Drops segments outside the burning part. Length 3 leaves k = 2 and 3, and length 52
        // leaves k = 1 and 2.
        if (length < 1 || k < 5 - length || k > 54 - length) {
            continue;
        }
        const double m = f + k;
        const double s = 0.7 * m + 0.5;
        const double d = m * 10 * s + 20;
        // The weight is the square of the flame's size, so the larger flames far out pull the
        // centre towards them.
        const double w = s * s;
        jet.sum[0] += w * (p[0] + std::sin(a) * d);
        jet.sum[1] += w * (p[1] + 0.7 * m + 30);
        jet.sum[2] += w * (p[2] + std::cos(a) * d);
        jet.weight += w;
    }
    return jet;
}

TEST_F(FireEmitters, StatueJetsAreWeightedFlamePoints) {
    const std::uint32_t actor = Actor({});
    const Vec3 p{100, 200, 300};
    const int yaw = 0x1234;
    image.Write16(actor + 0xBE, static_cast<std::uint16_t>(yaw));
    image.Write16(actor + 0x1C8, 1);
    // Chosen to light different segments: 3 gives k = 2 and 3, 52 gives k = 1 and 2, 2 gives k = 3
    // alone, and 1 gives none.
    const int lengths[] = {3, 52, 2, 1};
    for (std::uint32_t i = 0; i < 4; ++i) {
        image.Write16(actor + 0x1C0 + 2 * i, static_cast<std::uint16_t>(lengths[i]));
    }
    // Four jets a quarter turn apart; the last one is unlit.
    const auto four = Capture(actor, 69, 1);
    ASSERT_EQ(four.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The sum can leave the signed 16-bit range, as in 0x1234 + 0x8000 for the third jet;
        // JetInDouble wraps it.
        const DoubleJet jet = JetInDouble(p, yaw + 0x4000 * static_cast<int>(i), lengths[i], 1);
        EXPECT_EQ(four[i].sourceIdentity, (std::uint64_t{i} << 32) | (actor + 0x28u));
        ExpectPosition(four[i], {jet.sum[0] / jet.weight, jet.sum[1] / jet.weight, jet.sum[2] / jet.weight});
        // Brightness follows the root of the weight and stops at 1. The first jet's 15.65 exceeds
        // 13 and is capped, while the third's 9.77 gives about 0.87.
        ExpectColour(four[i], kFire, std::min(1.0, std::sqrt(jet.weight / 13)));
        EXPECT_EQ(four[i].radius, 450.0f);
    }
    // Without params two jets share the first length, an eighth turn either side.
    const auto two = Capture(actor, 69, 0);
    ASSERT_EQ(two.size(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        // Both use the first length, 3, and point 0x2000 units, or 45 degrees, to either side of
        // the yaw.
        const DoubleJet jet = JetInDouble(p, yaw + (i == 0 ? 0x2000 : -0x2000), 3, 1);
        ExpectPosition(two[i], {jet.sum[0] / jet.weight, jet.sum[1] / jet.weight, jet.sum[2] / jet.weight});
    }
}

// Each wing is one light at the weighted mean of four flame points. The points swing back by 1500
// angle units per step, and the second wing takes the same points with the horizontal offset
// negated.
TEST_F(FireEmitters, WingFlamesMirrorAcrossTheActor) {
    const std::uint32_t actor = Actor({});
    const int yaw = 0x3000;
    const int phase = 1;
    image.Write16(actor + 0xBE, static_cast<std::uint16_t>(yaw));
    image.Write16(actor + 0x1BC, static_cast<std::uint16_t>(phase));
    const auto lights = Capture(actor, 68, 0);
    ASSERT_EQ(lights.size(), 2u);
    const Vec3 p{100, 200, 300};
    // This phase runs over three steps, not four as for the jets, so phase 1 gives 2 / 3.
    const double f = (3.0 - phase) / 3.0;
    for (std::uint32_t index = 0; index < 2; ++index) {
        // Applied to x and z but not to the height, so both wings burn equally high.
        const double side = index == 0 ? 1.0 : -1.0;
        Vec3 sum{};
        double weight = 0;
        for (int k = 1; k <= 3; ++k) {
            const double m = f + k;
            const double s = 0.7 * m + 0.5;
            const double d = m * 10 * s + 20;
            const double a = Radians(Wrap16(yaw - 1500 * k));
            // The weight here is the size itself, not its square as in the jets.
            sum[0] += s * (p[0] + side * d * std::sin(a));
            sum[1] += s * (p[1] + 0.7 * m + 30);
            sum[2] += s * (p[2] + side * d * std::cos(a));
            weight += s;
        }
        // The fourth point ignores the phase and stands at m = 4: size 0.7 * 4 + 0.5 = 3.3,
        // distance 4 * 10 * 3.3 + 20 = 152, height 0.7 * 4 + 30 = 32.8, and angle 4 * 1500 = 6000
        // back.
        const double a4 = Radians(Wrap16(yaw - 6000));
        sum[0] += 3.3 * (p[0] + side * 152 * std::sin(a4));
        sum[1] += 3.3 * (p[1] + 32.8);
        sum[2] += 3.3 * (p[2] + side * 152 * std::cos(a4));
        weight += 3.3;
        SCOPED_TRACE(index);
        EXPECT_EQ(lights[index].sourceIdentity, (std::uint64_t{index} << 32) | (actor + 0x28u));
        ExpectPosition(lights[index], {sum[0] / weight, sum[1] / weight, sum[2] / weight});
        EXPECT_EQ(lights[index].radius, 400.0f);
        ExpectColour(lights[index], kFire, 1.0);
    }
}

// Kind 70 over lengths of both signs: floor halves and a modulo in 0..8 for negative lengths too.
TEST_F(FireEmitters, FlameWallPointsFollowTheLength) {
    // The values straddle the places where the number of points changes: 5 and 6 near the start,
    // 88 to 90 at the end, then far past it and below zero.
    for (const int w : {0, 5, 6, 40, 88, 89, 90, 200, -1, -7, -100}) {
        SCOPED_TRACE(w);
        const std::uint32_t actor = Actor({});
        const int angle = 0x1800;
        image.Write32(actor + 0x1BC, 0x3DFD44);
        image.Write16(actor + 0x36, static_cast<std::uint16_t>(angle));
        image.Write16(actor + 0x1C0, static_cast<std::uint16_t>(w));
        // C++ division rounds towards zero, which is wrong for negative lengths here: -7 / 2 gives
        // -3, while the floor is -4.
        const auto floorDiv = [](int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); };
        // For w = 5 this is 3 - 2 = 1 and the end is 3, so points 1 and 2 burn. For w = -7 it is
        // 7, past the end, and the loop adds nothing.
        const int i0 = std::max(3 - floorDiv(w, 2), 0);
        const int end = std::min(floorDiv(90 - w, 2), 3);
        // C++ keeps the sign of the dividend, so -7 % 9 is -7. Adding 9 and reducing again gives
        // 2.
        const int mod9 = ((w % 9) + 9) % 9;
        // The wall extends opposite to the stored angle, half a turn away.
        const double a = Radians(Wrap16(angle - 0x8000));
        Vec3 sum{};
        double weight = 0;
        double largest = 0;
        const auto point = [&](double distance, double b) {
            sum[0] += b * (100 + distance * std::sin(a));
            sum[1] += b * (200 + 40);
            sum[2] += b * (300 + distance * std::cos(a));
            weight += b;
            largest = std::max(largest, b);
        };
        for (int i = i0; i < end; ++i) {
            // For w = 5 and i = 1 the distance is 4 * (9 - 5) + 25 + 80 = 121 and the weight 0.4 *
            // 2 + 1 = 1.8.
            point(4 * (9 - mod9) + 25 * i + 80, 0.4 * (i + 1) + 1);
        }
        // This closing point is added for every length, so the weight cannot be 0 and one light is
        // always expected. The clamp matters for w = 200, where the end is -55.
        point(25 * std::max(end, 0) + 80, 0.4 * std::max(end, 0) + 1);
        const auto lights = Capture(actor, 70, 1);
        ASSERT_EQ(lights.size(), 1u);
        ExpectPosition(lights[0], {sum[0] / weight, sum[1] / weight, sum[2] / weight});
        // At w = 89 just the closing point of weight 1 is left: 1 / 2.2 = 0.45 is raised to 0.5,
        // giving radius 225.
        EXPECT_NEAR(lights[0].radius, 450 * std::clamp(largest / 2.2, 0.5, 1.0), 1e-3);
        EXPECT_TRUE(Capture(actor, 70, 0).empty()) << "params 0";
    }
}

// Three lights in a row at right angles to the facing, halfway up the part of the column that
// stands above the height stored at +0x0C.
TEST_F(FireEmitters, ColumnFlamesStandAcrossTheFacing) {
    const ActorFields fields{.scale = {0.05f, 0.1f, 1.0f}, .offset = 10.0f};
    const std::uint32_t actor = Actor(fields);
    const int yaw = 0x2C00;
    const double h0 = 150;
    image.Write32(actor + 0x204, 1);
    image.WriteFloat(actor + 0x0C, static_cast<float>(h0));
    image.Write16(actor + 0xBE, static_cast<std::uint16_t>(yaw));
    const auto lights = Capture(actor, 141, 0);
    ASSERT_EQ(lights.size(), 3u);
    // Widened from the float literal, so the expectation starts from the same rounded value as the
    // guest field.
    const double sx = 0.05f;
    const double sy = 0.1f;
    const double h = 2400 * sy;
    const double originY = 200 + sy * 10;
    // The visible height, kept between nothing and the full column. Here 240 + 201 - 150 = 291 is
    // cut to 240, so the lights stand at 150 + 120 = 270 with full intensity.
    const double g = std::clamp(h + originY - h0, 0.0, h);
    const double a = Radians(yaw);
    const double offsets[] = {-2640 * sx, 0, 2640 * sx};
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The facing is (sin, cos) in x and z, so (cos, -sin) runs across it.
        ExpectPosition(lights[i], {100 + std::cos(a) * offsets[i], h0 + g / 2, 300 - std::sin(a) * offsets[i]});
        EXPECT_NEAR(lights[i].radius, 500 * (sx / 0.1) * std::sqrt(g / h), 1e-3);
        ExpectColour(lights[i], kFire, g / h);
        EXPECT_EQ(lights[i].sourceIdentity >> 32, i);
    }
}

TEST_F(FireEmitters, TwoEmittersOfOneActorDifferOnlyInTheHighIdBits) {
    const std::uint32_t actor = Actor({});
    // These two values lie at fixed guest addresses, outside the actor, and so apply to whichever
    // actor of this kind is captured.
    image.Write32(0x588E40, 3);
    image.WriteFloat(0x5135B4, 0.004f);
    const auto lights = Capture(actor, 74, 0xFFFF);
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].sourceIdentity & 0xFFFFFFFFu, lights[1].sourceIdentity & 0xFFFFFFFFu);
    EXPECT_EQ(lights[0].sourceIdentity >> 32, 0u);
    EXPECT_EQ(lights[1].sourceIdentity >> 32, 1u);
    // The pair is mirrored about x = 0, not about the actor's x of 100: these positions do not
    // come from the actor.
    ExpectPosition(lights[0], {260, 168, 690});
    ExpectPosition(lights[1], {-260, 168, 690});
    ExpectColour(lights[0], kFire, 0.5);
    // The actor is unchanged, so the mode value by itself turns both lights off.
    image.Write32(0x588E40, 12);
    EXPECT_TRUE(Capture(actor, 74, 0xFFFF).empty()) << "mode 12";
}

TEST_F(FireEmitters, AFailedReadPartWayKeepsTheEarlierEmitters) {
    const std::uint32_t actor = Actor({});
    image.Write16(actor + 0xBE, 0);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Length 3 lights all four jets, so a missing light can only come from the failed read.
        image.Write16(actor + 0x1C0 + 2 * i, 3);
    }
    RecordingBus bus(image.Memory());
    bus.failing.insert(actor + 0x1C4);  // the third jet's length
    std::vector<PicaScenePointLight> out;
    CaptureNativeFireEmitters(bus, play, actor, 69, 1, out);
    // The failing jet is passed over and the fourth is still captured. It keeps index 3, so a
    // light's identity does not shift when an earlier jet is missing.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].sourceIdentity >> 32, 0u);
    EXPECT_EQ(out[1].sourceIdentity >> 32, 1u);
    EXPECT_EQ(out[2].sourceIdentity >> 32, 3u);
    // A common field that fails gives nothing at all.
    bus.failing.insert(actor + 0xC4);
    // Cleared so that the lights of the first capture cannot be mistaken for results of the
    // second.
    out.clear();
    CaptureNativeFireEmitters(bus, play, actor, 69, 1, out);
    EXPECT_TRUE(out.empty());
}

// An actor near the top of the guest space whose far fields lie past 2^32: those reads fail instead of
// wrapping to low memory, for every kind with far offsets.
TEST_F(FireEmitters, OffsetsPastTheGuestSpaceReadNothingWrapped) {
    // The last offset that still fits is 0xFFF. A field at +0x2244 would wrap to address 0x1244,
    // in low memory.
    const std::uint32_t actor = 0xFFFFF000u;
    for (const std::uint16_t kind : {0, 153, 374}) {
        SCOPED_TRACE(kind);
        RecordingBus bus(image.Memory());
        // The common fields are readable through the overlay, so the capture gets past them and
        // reaches the far offsets under test.
        for (std::uint32_t i = 0; i < 3; ++i) {
            bus.PutFloat(actor + 0x28 + 4 * i, 1.0f);
            bus.PutFloat(actor + 0x54 + 4 * i, 1.0f);
        }
        bus.PutFloat(actor + 0xC4, 0.0f);
        bus.PutFloat(actor + 0x140, 1.0f);
        // Puts kind 0 into the state that gives a light, without which it would stop before its
        // far fields.
        bus.overlay[actor + 0x1A9] = 6;
        bus.PutFloat(actor + 0x628, 255.0f);
        std::vector<PicaScenePointLight> out;
        CaptureNativeFireEmitters(bus, play, actor, kind, 0, out);
        EXPECT_TRUE(out.empty());
        // Guards the dereference of the minimum below and shows that the capture did try to read.
        ASSERT_FALSE(bus.reads.empty());
        // A wrapped address would be smaller than the actor's own. Failed attempts are recorded
        // too, so even a wrapped read that returned nothing would be caught.
        EXPECT_GE(*std::min_element(bus.reads.begin(), bus.reads.end()), actor);
    }
}

}  // namespace
}  // namespace fire_emitters_test
