// Camera animation samples read from a synthetic guest image (a record list with channels of types 1, 2,
// 3, 7 and 8, absent channels and a type without channels), written to a camera's fields, the refusals of
// channels whose keys cannot be read, and angle B's conversion against qemu-arm's VCVT.S32.F32.

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/gameplay/CameraCurve.h"
#include "game/hooks/typed/CameraAnimationSampleIo.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/guest/support/QemuA32.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::gameplay;
using WexorTestSupport::GuestImageBuilder;

// Lays out camera animation data in guest memory, has BuildCameraAnimationSample turn it into a
// sample, and checks the camera fields that WriteCameraAnimationSample stores from it. The
// constructor writes the defaults record, Channel writes key lists, and List ties them to typed
// records through relative offsets, so a channel must exist before the list that names it.
// Expected values for linear and Hermite channels come from Sample, which passes the same key
// bytes to SampleCameraCurve; those checks therefore cover reading, scaling and placement, not the
// curve maths. The last case compares the angle conversion and the resulting FPSCR with qemu-arm.
class CameraAnimationSampleIo : public ::testing::Test {
protected:
    CameraAnimationSampleIo() {
        defaults = image.Allocate(72);
        // Pairs of byte offset and value. 0x18 to 0x20 are the defaults of position B, 0x24 to
        // 0x2C of position A, 0x30 of angle B, 0x3C of angle A and 0x44 of the scalar. The offsets
        // are small whole numbers, so holding them as floats loses nothing.
        const float values[][2] = {{0x18, 1}, {0x1C, 2},    {0x20, 3},     {0x24, 4}, {0x28, 5},
                                   {0x2C, 6}, {0x30, 0.5f}, {0x3C, 0.25f}, {0x44, 60}};
        for (const auto& v : values) {
            image.WriteFloat(defaults + static_cast<std::uint32_t>(v[0]), v[1]);
        }
        image.Write32(defaults + 12, 100);
    }

    // A channel of `kind` with keys {frame, value} (Hermite keys with slopes 1 and −1).
    std::uint32_t Channel(std::uint8_t kind, const std::vector<std::pair<std::int32_t, float>>& keys) {
        // The kind byte is at +0, the key count at +4 and the keys start at +16. A key is a 32-bit
        // integer frame and a float value, 8 bytes; a Hermite key adds two slopes, making 16.
        const std::uint32_t stride = kind == kCameraCurveHermite ? 16 : 8;
        const std::uint32_t at = image.Allocate(16 + stride * static_cast<std::uint32_t>(keys.size()));
        image.Write8(at, kind);
        image.Write32(at + 4, static_cast<std::uint32_t>(keys.size()));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::uint32_t key = at + 16 + stride * static_cast<std::uint32_t>(i);
            image.Write32(key, static_cast<std::uint32_t>(keys[i].first));
            image.WriteFloat(key + 4, keys[i].second);
            if (stride == 16) {
                image.WriteFloat(key + 8, 1.0f);
                image.WriteFloat(key + 12, -1.0f);
            }
        }
        channels.push_back(at);
        return at;
    }
    // Gives the expected value by sampling the channel as it now stands in guest memory. The keys
    // are copied out first because the sampler takes a host pointer and a byte length.
    float Sample(std::uint32_t channel, float frame) {
        // The kind is the lowest byte of this little-endian word, so the cast keeps just that
        // byte.
        std::uint8_t kind = static_cast<std::uint8_t>(image.Read32(channel));
        const std::int32_t count = static_cast<std::int32_t>(image.Read32(channel + 4));
        const std::uint32_t stride = kind == kCameraCurveHermite ? 16 : 8;
        std::vector<std::uint8_t> keys(stride * static_cast<std::uint32_t>(count));
        EXPECT_TRUE(image.Memory().ReadBytes(channel + 16, keys));
        float out = 0.0f;
        EXPECT_EQ(SampleCameraCurve({kind, count, 0, keys.data(), keys.size()}, frame, false, &out), 0);
        return out;
    }

    // A record list whose records name their channels relative to themselves (0: absent).
    std::uint32_t List(const std::vector<std::pair<std::uint8_t, std::vector<std::uint32_t>>>& records) {
        const std::uint32_t list = image.Allocate(8 + 4 * static_cast<std::uint32_t>(records.size()) + 16 * 8);
        image.Write32(list + 4, static_cast<std::uint32_t>(records.size()));
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::uint32_t record = image.Allocate(16);
            // Record offsets are relative to the list, one word per record from +8 on, after the
            // count at +4.
            image.Write32(list + 8 + 4 * static_cast<std::uint32_t>(i), record - list);
            image.Write8(record + 4, records[i].first);
            for (std::size_t c = 0; c < records[i].second.size(); ++c) {
                const std::uint32_t channel = records[i].second[c];
                // A channel at a lower address than its record gives a negative offset: 0x40 bytes
                // below is stored as 0xFFC0. The field is a halfword, so the two must lie within
                // the signed 16-bit range of each other.
                const auto offset = channel == 0 ? 0 : static_cast<std::int32_t>(channel - record);
                image.Write16(record + 8 + 2 * static_cast<std::uint32_t>(c), static_cast<std::uint16_t>(offset));
            }
        }
        return list;
    }
    float F(std::uint32_t address) { return std::bit_cast<float>(image.Read32(address)); }

    GuestImageBuilder image;
    std::uint32_t defaults = 0;
    std::vector<std::uint32_t> channels;
};

TEST_F(CameraAnimationSampleIo, EachRecordTypeReachesItsCameraFields) {
    const std::uint32_t bx = Channel(kCameraCurveLinear, {{0, 0.5f}, {10, 1.5f}});
    const std::uint32_t bz = Channel(kCameraCurveStep, {{0, -1}, {5, -2}});
    const std::uint32_t ay = Channel(kCameraCurveHermite, {{0, 0}, {10, 2}});
    const std::uint32_t angleB = Channel(kCameraCurveStep, {{0, 0.125f}, {4, 1.75f}});
    const std::uint32_t angleA = Channel(kCameraCurveLinear, {{0, 0}, {11, 1.1f}});
    const std::uint32_t scalar = Channel(kCameraCurveLinear, {{0, 45}});
    const std::uint32_t unused = Channel(kCameraCurveLinear, {{0, 99}});
    const std::uint32_t list =
        List({{1, {bx, 0, bz}}, {2, {0, ay, 0}}, {3, {angleB}}, {7, {angleA}}, {8, {scalar}}, {4, {unused}}});
    CameraAnimationBuild build;
    // Lies between keys, so linear and Hermite channels must interpolate, while the step channels
    // hold the last key reached: -2 from frame 5 and 1.75 from frame 4.
    const float frame = 5.5f;
    ASSERT_TRUE(BuildCameraAnimationSample(image.Memory(), defaults, list, frame, &build));
    // The absent channels and the type 4 record do not count, leaving bx, bz, ay, angleB, angleA
    // and scalar.
    EXPECT_EQ(build.channels, 6u);
    const CameraAnimationSample& s = build.sample;
    // Channel positions are scaled by 40, so the step value -2 becomes -80. Position defaults are
    // taken unscaled: the absent middle channel gives 2, not 80.
    EXPECT_EQ(s.position_b[0], Sample(bx, frame) * 40.0f);
    EXPECT_EQ(s.position_b[1], 2.0f);  // absent: the default
    EXPECT_EQ(s.position_b[2], -80.0f);
    EXPECT_EQ(s.position_a[0], 4.0f);
    EXPECT_EQ(s.position_a[1], Sample(ay, frame) * 40.0f);
    EXPECT_EQ(s.position_a[2], 6.0f);
    EXPECT_EQ(s.angle_b_units, 1.75f * 10430.378f);
    EXPECT_EQ(s.angle_a_degrees, Sample(angleA, frame) * 57.29578f);
    EXPECT_EQ(s.scalar, 45.0f);

    const std::uint32_t camera = image.Allocate(0x200);
    ASSERT_TRUE(CanWriteCameraAnimationSample(image.Memory(), camera));
    std::uint32_t fpscr = 0;
    ASSERT_TRUE(WriteCameraAnimationSample(image.Memory(), camera, s, fpscr));
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(F(camera + 0x80 + 4 * i), s.position_a[i]);
        EXPECT_EQ(F(camera + 0x8C + 4 * i), s.position_b[i]);
    }
    EXPECT_EQ(F(camera + 0xD0), 45.0f);
    EXPECT_EQ(F(camera + 0x144), s.angle_a_degrees);
    // The angle is the upper half of this word, the halfword at +0x1A2. 1.75 * 10430.378 is about
    // 18253.16 and is cut to 18253; the lost fraction is what raises the inexact flag checked
    // below.
    EXPECT_EQ(image.Read32(camera + 0x1A0) >> 16, static_cast<std::uint32_t>(1.75f * 10430.378f));
    EXPECT_EQ(image.Read32(camera + 0x1A4), 0u);  // nothing past the halfword
    EXPECT_EQ(fpscr, 0x10u);                      // inexact

    // Only the defaults without records.
    ASSERT_TRUE(BuildCameraAnimationSample(image.Memory(), defaults, List({}), frame, &build));
    // The build object still held six channels from the call before, so this also shows that the
    // count starts afresh.
    EXPECT_EQ(build.channels, 0u);
    // Unlike the position defaults, the angle defaults go through the same scaling as channel
    // values.
    EXPECT_EQ(build.sample.angle_b_units, 0.5f * 10430.378f);
    EXPECT_EQ(build.sample.angle_a_degrees, 0.25f * 57.29578f);
}

TEST_F(CameraAnimationSampleIo, ChannelsThatCannotBeSampledFailTheWholeSample) {
    CameraAnimationBuild build;
    // A key count running past the end of the heap: never read past the mapped bytes.
    const std::uint32_t tail = Channel(kCameraCurveHermite, {{0, 1}});
    // At 16 bytes a key this claims 16,000,000 bytes of keys where only one key was written.
    image.Write32(tail + 4, 1000000);
    const std::uint32_t noKeys = Channel(kCameraCurveLinear, {});
    const std::uint32_t unsupported = Channel(5, {{0, 1}});
    const std::uint32_t fine = Channel(kCameraCurveLinear, {{0, 1}});
    EXPECT_FALSE(BuildCameraAnimationSample(image.Memory(), defaults, List({{8, {tail}}}), 1, &build));
    EXPECT_FALSE(BuildCameraAnimationSample(image.Memory(), defaults, List({{8, {noKeys}}}), 1, &build));
    // An unsupported kind is accepted but applies nothing.
    ASSERT_TRUE(BuildCameraAnimationSample(image.Memory(), defaults, List({{8, {unsupported}}}), 1, &build));
    EXPECT_EQ(build.channels, 0u);
    EXPECT_EQ(build.sample.scalar, 60.0f);
    // A negative record count, an unmapped defaults record, an unreadable record.
    const std::uint32_t negative = List({{8, {fine}}});
    // Read as a signed count, this is -1.
    image.Write32(negative + 4, 0xFFFFFFFF);
    EXPECT_FALSE(BuildCameraAnimationSample(image.Memory(), defaults, negative, 1, &build));
    EXPECT_FALSE(BuildCameraAnimationSample(image.Memory(), 0x30000000, List({{8, {fine}}}), 1, &build));
    const std::uint32_t far = List({{8, {fine}}});
    // Overwrites the first record's offset, so the record is looked up 0x20000000 bytes past the
    // list.
    image.Write32(far + 8, 0x20000000);
    EXPECT_FALSE(BuildCameraAnimationSample(image.Memory(), defaults, far, 1, &build));
    // A camera whose fields are not all writable.
    EXPECT_FALSE(CanWriteCameraAnimationSample(image.Memory(), GuestImageBuilder::kCodeBase + 0x100));
    EXPECT_FALSE(CanWriteCameraAnimationSample(image.Memory(), 0));
    // The heap ends exactly at this camera's +0x1A0. The float fields up to +0x144 still fit, but
    // the angle halfword at +0x1A2 does not, so checking only the earlier fields would wrongly
    // accept it.
    EXPECT_FALSE(CanWriteCameraAnimationSample(image.Memory(),
                                               GuestImageBuilder::kHeapBase + GuestImageBuilder::kHeapSize - 0x1A0));
}

TEST_F(CameraAnimationSampleIo, AngleBConvertsAsTheGuestsVcvt) {
    std::string missing;
    ASSERT_TRUE(wexor::test::QemuA32ToolsAvailable(&missing)) << "needs " << missing;
    // Covers fractions of both signs, an exact value above the signed 16-bit range, values that
    // saturate a signed 32-bit result, NaN, a fraction that becomes 0 and a denormal. For example,
    // 3.0e9 saturates to 0x7FFFFFFF, whose low half is 0xFFFF.
    const float values[] = {17731.64f, -17731.64f, 52151.0f, 3.0e9f, -3.0e9f, std::numeric_limits<float>::quiet_NaN(),
                            0.49f,     1.0e-40f};
    const std::uint32_t camera = image.Allocate(0x200);
    std::vector<wexor::test::QemuA32Case> cases;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> natives;
    for (std::uint32_t mode = 0; mode < 4; ++mode) {
        for (const float value : values) {
            CameraAnimationSample sample;
            sample.angle_b_units = value;
            // Bits 22 and 23 of the FPSCR select the rounding mode. VCVT to an integer rounds
            // towards zero in all four modes, so the mode must not change the result, yet it must
            // still be there in the FPSCR afterwards.
            std::uint32_t fpscr = mode << 22;
            ASSERT_TRUE(WriteCameraAnimationSample(image.Memory(), camera, sample, fpscr));
            // Taken at once, because the next pass writes its angle into the same camera.
            natives.emplace_back(static_cast<std::uint16_t>(image.Read32(camera + 0x1A0) >> 16), fpscr);
            wexor::test::QemuA32Case c;
            c.snippet = "    vcvt.s32.f32 s0, s0\n";
            c.initial.s[0] = std::bit_cast<std::uint32_t>(value);
            c.initial.fpscr = mode << 22;
            cases.push_back(c);
        }
    }
    std::vector<wexor::test::QemuA32Outcome> outcomes;
    std::string error;
    ASSERT_TRUE(wexor::test::RunQemuA32(cases, {}, &outcomes, &error)) << error;
    // The native results and the qemu outcomes are paired by index, so the sizes must agree before
    // the loop.
    ASSERT_EQ(outcomes.size(), natives.size());
    for (std::size_t i = 0; i < natives.size(); ++i) {
        // The camera keeps only 16 bits, so the 32-bit result is cut the same way: -17731 becomes
        // 0xBABD.
        EXPECT_EQ(natives[i].first, static_cast<std::uint16_t>(outcomes[i].final.s[0])) << i;
        // The whole register is compared, so a missing or extra exception flag fails even where
        // the angle agrees.
        EXPECT_EQ(natives[i].second, outcomes[i].final.fpscr) << i;
    }
}

}  // namespace
