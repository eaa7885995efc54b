// The scanout policy's validation and its push constants: the transfer's flip bits, the effects the policy
// composes, the sizes, encodings and camera members, and the output extent read back from the block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "frelk/wexor/scanout/PicaScanoutPolicy.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::BuildPicaScanoutPushConstants;
using Frelk::Wexor::PicaScanoutEffects;
using Frelk::Wexor::PicaScanoutEffectsOf;
using Frelk::Wexor::PicaScanoutEffectVariant;
using Frelk::Wexor::PicaScanoutEffectVariantIndex;
using Frelk::Wexor::PicaScanoutExtent;
using Frelk::Wexor::PicaScanoutPolicyInput;
using Frelk::Wexor::ScanoutState;
using Frelk::Wexor::SceneColorEncoding;
using Frelk::Wexor::ValidatePicaScanoutPolicyInput;

// Baseline that the tests start from, with a nonzero output size and a display encoding. Each test
// overrides just the members it is about, so whatever it leaves alone keeps the struct's own
// default. The projection test depends on this: it expects the camera to count as invalid until it
// sets the flag.
PicaScanoutPolicyInput Policy() {
    PicaScanoutPolicyInput policy;
    policy.outputWidth = 400;
    policy.outputHeight = 240;
    policy.colorEncoding = SceneColorEncoding::Srgb;
    return policy;
}

// The expected flip is 1 when bits 0 and 5 are equal and 0 when they differ. With no flags set the
// block therefore asks for a flip, and setting both bits brings the flip back.
TEST(PicaScanoutPolicyTest, FlipFollowsBitsZeroAndFiveOfTheTransferFlags) {
    struct Row {
        std::uint32_t flags;
        std::uint32_t flip;
    };
    // The rows cover the four combinations of the two bits, then add noise in the others. 0x2 has
    // neither bit and still flips; 0x3 has bit 0 alone and does not. 0xFFFFFFDE is all ones except
    // bits 0 and 5, so it must match 0x0, just as 0xFFFFFFFF must match 0x21. A test of the whole
    // word against zero would fail here.
    for (const Row row : {Row{0x0, 1}, Row{0x1, 0}, Row{0x20, 0}, Row{0x21, 1}, Row{0x2, 1}, Row{0xFFFFFFDE, 1},
                          Row{0xFFFFFFFF, 1}, Row{0x3, 0}}) {
        SCOPED_TRACE(row.flags);
        PicaScanoutPolicyInput policy = Policy();
        policy.transferFlags = row.flags;
        EXPECT_EQ(BuildPicaScanoutPushConstants(policy).flip_y, row.flip);
    }
}

TEST(PicaScanoutPolicyTest, ComposesOnlyTheEffectsThatAreOnAndNotSuppressed) {
    struct Row {
        bool ambientOcclusion, outline, reflections, suppressed;
        std::uint8_t aoMode, mxaoDebug;
        std::uint32_t ao, outlineOut, reflectionsOut;
    };
    // Columns follow Row: the three switches, suppression, AO mode, MXAO debug view, then the
    // three expected flags. AO is dropped only when mode 3 meets a nonzero debug view, which is
    // why rows two to four vary one of those values at a time. Suppression clears all three
    // effects, and the last two rows show that outline and reflections do not need AO.
    const Row rows[] = {
        {true, true, true, false, 1, 0, 1, 1, 1},
        {true, false, false, false, 3, 2, 0, 0, 0},  // the MXAO debug view shows instead of the composite
        {true, false, false, false, 1, 2, 1, 0, 0},  // a debug view of another AO mode does not count
        {true, false, false, false, 3, 0, 1, 0, 0},
        {true, true, true, true, 1, 0, 0, 0, 0},
        {false, true, false, false, 1, 0, 0, 1, 0},
        {false, false, true, false, 0, 0, 0, 0, 1},
    };
    for (const Row& row : rows) {
        // The int casts matter because a std::uint8_t streams as a character, which would make the
        // trace unreadable.
        SCOPED_TRACE(testing::Message() << row.ambientOcclusion << row.outline << row.reflections << row.suppressed
                                        << " ao mode " << int(row.aoMode) << " debug " << int(row.mxaoDebug));
        PicaScanoutPolicyInput policy = Policy();
        policy.ambientOcclusion = row.ambientOcclusion;
        policy.outline = row.outline;
        policy.reflections = row.reflections;
        policy.effectsSuppressed = row.suppressed;
        policy.aoMode = row.aoMode;
        policy.mxaoDebugView = row.mxaoDebug;
        const ScanoutState state = BuildPicaScanoutPushConstants(policy);
        EXPECT_EQ(state.ambient_occlusion, row.ao);
        EXPECT_EQ(state.outline, row.outlineOut);
        EXPECT_EQ(state.reflections, row.reflectionsOut);
    }
}

TEST(PicaScanoutPolicyTest, SizesScaleTheOutlineForTheShorterSideAndCopyTheSettings) {
    PicaScanoutPolicyInput policy = Policy();
    policy.outputWidth = 1280;
    policy.outputHeight = 720;
    policy.outlineWidth = 1.25f;
    policy.outlineSoftness = 0.5f;
    policy.outlineDepthSensitivity = 2.0f;
    policy.outlineNormalSensitivity = 3.0f;
    policy.outlineTint = {0.1f, 0.2f, 0.3f};
    policy.outlineOpacity = 0.75f;
    policy.reflectionStrength = 0.6f;
    policy.reflectionMaxDistance = 40.0f;
    policy.reflectionThickness = 0.2f;
    policy.reflectionEdgeFade = 0.1f;
    policy.reflectionMaxSteps = 48;
    policy.reflectionRoughnessBias = 0.05f;
    policy.reflectionDebugView = 3;
    policy.antiAliasingMode = 1;
    // Zero is passed on purpose: the block must report at least one mip level, so 0 becomes 1
    // below, while the 7 used later passes through unchanged.
    policy.hizMipCount = 0;
    ScanoutState state = BuildPicaScanoutPushConstants(policy);
    // The width is scaled by the shorter side: 0.8333 / 1.25 is two thirds, the ratio of 720 to
    // 1080. Scaling by the 1280 side instead would give about 1.48. The tolerance is there because
    // the expected value is itself rounded.
    EXPECT_NEAR(state.outline_width, 0.8333f, 0.0001f);
    EXPECT_FLOAT_EQ(state.inverse_size[0], 1.0f / 1280.0f);
    EXPECT_FLOAT_EQ(state.inverse_size[1], 1.0f / 720.0f);
    EXPECT_EQ(state.aa_mode, 1u);
    EXPECT_EQ(state.hiz_mip_count, 1u);
    // From here on exact comparison is right, since the settings are copied without arithmetic and
    // the literals are the same floats.
    EXPECT_EQ(state.outline_softness, 0.5f);
    EXPECT_EQ(state.outline_depth_sensitivity, 2.0f);
    EXPECT_EQ(state.outline_normal_sensitivity, 3.0f);
    EXPECT_EQ(state.outline_color[2], 0.3f);
    EXPECT_EQ(state.outline_opacity, 0.75f);
    EXPECT_EQ(state.reflection_strength, 0.6f);
    EXPECT_EQ(state.reflection_max_distance, 40.0f);
    EXPECT_EQ(state.reflection_thickness, 0.2f);
    EXPECT_EQ(state.reflection_edge_fade, 0.1f);
    EXPECT_EQ(state.reflection_max_steps, 48u);
    EXPECT_EQ(state.reflection_roughness_bias, 0.05f);
    EXPECT_EQ(state.reflection_debug, 3u);
    EXPECT_EQ(state.reflection_normal_reject, 0.0f);

    policy.outputWidth = 720;  // portrait: still the shorter side
    policy.outputHeight = 1280;
    policy.hizMipCount = 7;
    state = BuildPicaScanoutPushConstants(policy);
    EXPECT_NEAR(state.outline_width, 0.8333f, 0.0001f);
    EXPECT_EQ(state.hiz_mip_count, 7u);
}

TEST(PicaScanoutPolicyTest, EncodesSrgbOnlyForALinearImageOnATargetThatDoesNot) {
    struct Row {
        SceneColorEncoding encoding;
        bool targetIsSrgb;
        std::uint32_t inputLinear, encodeSrgb;
    };
    // Encoding is needed only when the image is linear and the target will not convert on write. A
    // linear image on an sRGB target would otherwise be encoded twice, and an image that is
    // already sRGB must not be encoded again on either target.
    for (const Row row :
         {Row{SceneColorEncoding::HighDynamicRange, false, 1, 1}, Row{SceneColorEncoding::HighDynamicRange, true, 1, 0},
          Row{SceneColorEncoding::Srgb, false, 0, 0}, Row{SceneColorEncoding::Srgb, true, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << int(row.encoding) << " " << row.targetIsSrgb);
        PicaScanoutPolicyInput policy = Policy();
        policy.colorEncoding = row.encoding;
        policy.targetIsSrgb = row.targetIsSrgb;
        const ScanoutState state = BuildPicaScanoutPushConstants(policy);
        EXPECT_EQ(state.input_linear, row.inputLinear);
        EXPECT_EQ(state.encode_srgb, row.encodeSrgb);
    }
}

TEST(PicaScanoutPolicyTest, ProjectionComesFromAValidCameraElseTheDefaults) {
    PicaScanoutPolicyInput policy = Policy();
    // Every entry gets a different value, so reading the wrong index shows up as a wrong number.
    // With column-major storage the index is column * 4 + row: column 2, row 0 is entry 8, or 4.5.
    // A transposed read would take entry 2 and give 1.5.
    for (int i = 0; i < 16; ++i) {
        policy.camera.projection[static_cast<std::size_t>(i)] =
            static_cast<float>(i + 1) * 0.5f;  // entry i: (i + 1) / 2
    }
    policy.camera.nearPlane = 0.25f;
    policy.camera.farPlane = 500.0f;
    ScanoutState state = BuildPicaScanoutPushConstants(policy);
    // The matrix and planes are already filled in, but cameraValid has not been set, so none of
    // them may reach the block.
    EXPECT_EQ(state.projection_scale_x, 1.0f);
    EXPECT_EQ(state.projection_scale_y, 1.0f);
    EXPECT_EQ(state.projection_offset_x, 0.0f);
    EXPECT_EQ(state.projection_offset_y, 0.0f);
    EXPECT_EQ(state.near_plane, 0.1f);
    EXPECT_EQ(state.far_plane, 1000.0f);

    policy.cameraValid = true;
    state = BuildPicaScanoutPushConstants(policy);
    EXPECT_EQ(state.projection_scale_x, 0.5f);   // column 0, row 0
    EXPECT_EQ(state.projection_scale_y, 3.0f);   // column 1, row 1
    EXPECT_EQ(state.projection_offset_x, 4.5f);  // column 2, row 0
    EXPECT_EQ(state.projection_offset_y, 5.0f);  // column 2, row 1
    EXPECT_EQ(state.near_plane, 0.25f);
    EXPECT_EQ(state.far_plane, 500.0f);
}

TEST(PicaScanoutPolicyTest, ValidationNeedsBothSidesAndALinearOrDisplayEncoding) {
    struct Row {
        std::uint32_t width, height;
        std::uint8_t encoding;
        bool valid;
    };
    // Encodings 1 and 2 are accepted, and 0, 3 and 255 check both neighbours and the top of the
    // byte. Either side being zero is enough to reject the input, even with a valid encoding.
    for (const Row row :
         {Row{400, 240, 1, true}, Row{400, 240, 2, true}, Row{0, 240, 2, false}, Row{400, 0, 1, false},
          Row{0, 0, 1, false}, Row{400, 240, 0, false}, Row{400, 240, 3, false}, Row{400, 240, 255, false}}) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " encoding " << int(row.encoding));
        PicaScanoutPolicyInput policy = Policy();
        policy.outputWidth = row.width;
        policy.outputHeight = row.height;
        policy.colorEncoding = static_cast<SceneColorEncoding>(row.encoding);
        EXPECT_EQ(ValidatePicaScanoutPolicyInput(policy), row.valid);
    }
    // A zero side still gives a usable block.
    PicaScanoutPolicyInput zero = Policy();
    // Validation rejects this input, yet the builder must not divide by zero: the expected inverse
    // of 1.0 means the side is treated as 1, not turned into infinity.
    zero.outputWidth = 0;
    EXPECT_EQ(BuildPicaScanoutPushConstants(zero).inverse_size[0], 1.0f);
}

TEST(PicaScanoutPolicyTest, TheExtentReadBackFromTheBlockIsTheOutputExtent) {
    // Truncating 1 / (1 / w) in single precision loses a pixel for 1920, 960, 240 and many more sides.
    EXPECT_LT(1.0f / (1.0f / 1920.0f), 1920.0f);
    // The two sides always add up to 8193, so each axis runs through 1 to 8192 without reaching
    // zero, and the axes nearly always differ, which exposes a swap. ASSERT stops at the first bad
    // side instead of reporting thousands.
    for (std::uint32_t side = 1; side <= 8192; ++side) {
        PicaScanoutPolicyInput policy = Policy();
        policy.outputWidth = side;
        policy.outputHeight = 8193 - side;
        const auto extent = PicaScanoutExtent(BuildPicaScanoutPushConstants(policy));
        ASSERT_EQ(extent[0], side);
        ASSERT_EQ(extent[1], 8193 - side);
    }
    // Blocks filled by hand reach values the builder is not expected to give. Zero, a negative
    // number, NaN and infinity have no usable reciprocal as a size, so each must come back as 1
    // and not as a zero or an undefined float-to-integer conversion.
    ScanoutState state;
    state.inverse_size = {0.0f, -1.0f};
    EXPECT_EQ(PicaScanoutExtent(state), (std::array<std::uint32_t, 2>{1, 1}));
    state.inverse_size = {std::nanf(""), INFINITY};
    EXPECT_EQ(PicaScanoutExtent(state), (std::array<std::uint32_t, 2>{1, 1}));
}

// The shader variant follows the block: the outline with `outline` set, FXAA only for aa_mode 1 (any other
// mode is not drawn by the scanout), and the variant's number round-trips.
TEST(PicaScanoutPolicyTest, TheEffectVariantIsTheOneThePushConstantsAskFor) {
    struct Row {
        std::uint32_t outline;
        std::uint32_t aaMode;
        std::uint32_t variant;
    };
    // The index acts as two bits, outline worth 1 and FXAA worth 2, so both together give 3. Modes
    // 2 and 3 must add nothing: {1, 3} stays at variant 1.
    for (const Row row : {Row{0, 0, 0}, Row{1, 0, 1}, Row{0, 1, 2}, Row{1, 1, 3}, Row{0, 2, 0}, Row{1, 3, 1}}) {
        SCOPED_TRACE(testing::Message() << row.outline << "," << row.aaMode);
        ScanoutState state;
        state.outline = row.outline;
        state.aa_mode = row.aaMode;
        const PicaScanoutEffects effects = PicaScanoutEffectsOf(state);
        EXPECT_EQ(PicaScanoutEffectVariantIndex(effects), row.variant);
        const PicaScanoutEffects back = PicaScanoutEffectVariant(row.variant);
        EXPECT_EQ(back.outline, effects.outline);
        EXPECT_EQ(back.fxaa, effects.fxaa);
    }
}

}  // namespace
}  // namespace wexor::test
