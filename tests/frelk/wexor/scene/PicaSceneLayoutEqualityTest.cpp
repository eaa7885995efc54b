// The byte comparisons of layouts the scene frame uses must answer as the member-wise ones do: over every
// single-byte change of every member, changes in the room the compiler leaves, floats whose equal values
// differ in their bytes, and random layouts drawn from few values so that equal pairs are frequent.
// Each layout type gets the same three kinds of cases.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "engine/runtime/duomar_recomp/src/frelk/wexor/scene/PicaSceneLayoutEquality.h"

namespace {

using Frelk::RendererDuomar::kPicaVertexHookLayoutTag;
using Frelk::RendererDuomar::PicaFragmentLightingLayout;
using Frelk::RendererDuomar::PicaShaderHookLayout;
using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
using Frelk::Wexor::PicaLightingScalesAreNumbers;
using Frelk::Wexor::SamePicaFragmentHookLayout;
using Frelk::Wexor::SamePicaFragmentLightingLayout;
using Frelk::Wexor::SamePicaFragmentLightingLayoutAsKept;
using Frelk::Wexor::SamePicaVertexHookLayout;

PicaVertexShaderHookLayout Recorded() {
    PicaVertexShaderHookLayout layout;
    layout.tag = kPicaVertexHookLayoutTag;
    layout.source_size = 900;
    layout.declarations_end = layout.program_begin = 120;
    layout.program_end = 700;
    layout.main_begin = 720;
    layout.main_end = 890;
    layout.flags = 0x5f;
    layout.texture_coordinates[1].present = 1;
    layout.texture_coordinates[1].routes[2].scale = {7, 2};
    layout.transform.operation = 1;
    layout.skeleton = {};
    layout.surface.light_rows = {4, 5, 6};
    return layout;
}

// Every byte of the layout's members changed alone, in both layouts of a pair.
TEST(PicaSceneLayoutEquality, EveryChangedByteIsSeenAsTheMembersSeeIt) {
    const PicaVertexShaderHookLayout base = Recorded();
    ASSERT_TRUE(SamePicaVertexHookLayout(base, base));
    for (std::size_t offset = 0; offset < sizeof(PicaVertexShaderHookLayout); ++offset) {
        if (offset >= sizeof(base.tag) && offset < offsetof(PicaVertexShaderHookLayout, source_size)) {
            continue;  // the room after the tag, below
        }
        for (const std::uint8_t delta : {std::uint8_t{1}, std::uint8_t{0x80}, std::uint8_t{0xff}}) {
            PicaVertexShaderHookLayout changed = base;
            auto* bytes = reinterpret_cast<unsigned char*>(&changed);
            bytes[offset] = static_cast<unsigned char>(bytes[offset] ^ delta);
            SCOPED_TRACE(offset);
            EXPECT_EQ(SamePicaVertexHookLayout(base, changed), base == changed);
            EXPECT_EQ(SamePicaVertexHookLayout(changed, base), changed == base);
            EXPECT_FALSE(SamePicaVertexHookLayout(base, changed));
        }
    }
}

TEST(PicaSceneLayoutEquality, TheRoomAfterTheTagIsNotCompared) {
    const PicaVertexShaderHookLayout base = Recorded();
    PicaVertexShaderHookLayout other = base;
    auto* bytes = reinterpret_cast<unsigned char*>(&other);
    for (std::size_t offset = sizeof(base.tag); offset < offsetof(PicaVertexShaderHookLayout, source_size); ++offset) {
        bytes[offset] = static_cast<unsigned char>(bytes[offset] ^ 0x5a);
    }
    ASSERT_TRUE(base == other);
    EXPECT_TRUE(SamePicaVertexHookLayout(base, other));
}

TEST(PicaSceneLayoutEquality, RandomLayoutsAgreeWithTheMemberWiseComparison) {
    std::mt19937 random(1999);
    // Few values per byte, and most pairs made from one layout, so that both answers occur often.
    const auto fill = [&](PicaVertexShaderHookLayout& layout) {
        auto* bytes = reinterpret_cast<unsigned char*>(&layout);
        for (std::size_t offset = 0; offset < sizeof(layout); ++offset) {
            bytes[offset] = static_cast<unsigned char>(random() % 3 == 0 ? random() % 2 : 0);
        }
    };
    int equal = 0;
    int different = 0;
    for (int i = 0; i < 20000; ++i) {
        PicaVertexShaderHookLayout a;
        fill(a);
        PicaVertexShaderHookLayout b = a;
        auto* bytes = reinterpret_cast<unsigned char*>(&b);
        const int changes = static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
            bytes[random() % sizeof(b)] ^= static_cast<unsigned char>(1u << (random() % 8));
        }
        const bool expected = a == b;
        ASSERT_EQ(SamePicaVertexHookLayout(a, b), expected) << i;
        (expected ? equal : different) += 1;
    }
    EXPECT_GT(equal, 5000);
    EXPECT_GT(different, 5000);
}

PicaFragmentLightingLayout Lit() {
    PicaFragmentLightingLayout layout;
    layout.light_count = 2;
    layout.light_ids = {3, 1, 0, 0, 0, 0, 0, 0};
    layout.lights[3].spot = true;
    layout.lights[1].distance_attenuation = true;
    layout.luts[2] = {4, 0.5f, false};
    layout.configuration = 3;
    layout.shadow_alpha = true;
    return layout;
}

// Whether byte `offset` of the lighting layout is a bool member's (which holds only 0 or 1).
bool BoolByte(std::size_t offset) {
    const std::size_t lights = offsetof(PicaFragmentLightingLayout, lights);
    if (offset >= lights && offset < lights + sizeof(PicaFragmentLightingLayout::lights)) {
        return true;
    }
    const std::size_t luts = offsetof(PicaFragmentLightingLayout, luts);
    const std::size_t lut = sizeof(Frelk::RendererDuomar::PicaFragmentLightingLayoutLut);
    if (offset >= luts && offset < luts + sizeof(PicaFragmentLightingLayout::luts)) {
        return (offset - luts) % lut == offsetof(Frelk::RendererDuomar::PicaFragmentLightingLayoutLut, absolute_input);
    }
    return offset >= offsetof(PicaFragmentLightingLayout, clamp_highlights);
}

// Every member byte changed alone (a bool to its other value), and the room after each lookup's flag.
TEST(PicaSceneLayoutEquality, EveryChangedLightingByteIsSeenAsTheMembersSeeIt) {
    const PicaFragmentLightingLayout base = Lit();
    ASSERT_TRUE(SamePicaFragmentLightingLayout(base, base));
    int room = 0;
    for (std::size_t offset = 0; offset < sizeof(PicaFragmentLightingLayout); ++offset) {
        PicaFragmentLightingLayout changed = base;
        auto* bytes = reinterpret_cast<unsigned char*>(&changed);
        bytes[offset] = static_cast<unsigned char>(BoolByte(offset) ? bytes[offset] ^ 1 : bytes[offset] ^ 0x40);
        SCOPED_TRACE(offset);
        const bool expected = base == changed;
        EXPECT_EQ(SamePicaFragmentLightingLayout(base, changed), expected);
        EXPECT_EQ(SamePicaFragmentLightingLayout(changed, base), expected);
        room += expected ? 1 : 0;
    }
    // The room after the permutation's switches and after each of the seven lookups' flags.
    EXPECT_EQ(room, 3 + 7 * 3);
}

TEST(PicaSceneLayoutEquality, LookupScalesCompareAsFloats) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float a;
        float b;
    } cases[] = {{0.0f, -0.0f}, {1.0f, 1.0f}, {1.0f, 0.5f}, {nan, nan}, {nan, 1.0f}};
    for (const auto& c : cases) {
        // Each lookup's: a copy holding the same bytes is equal only when its scales are numbers.
        for (std::size_t lut = 0; lut < PicaFragmentLightingLayout{}.luts.size(); ++lut) {
            PicaFragmentLightingLayout a = Lit();
            PicaFragmentLightingLayout b = Lit();
            a.luts[lut].scale = c.a;
            b.luts[lut].scale = c.b;
            SCOPED_TRACE(c.a);
            SCOPED_TRACE(lut);
            EXPECT_EQ(SamePicaFragmentLightingLayout(a, b), a == b);
            EXPECT_EQ(SamePicaFragmentLightingLayout(a, a), a == a);
            // A kept layout's answer for its scales, found once, stands for them against equal bytes.
            EXPECT_EQ(PicaLightingScalesAreNumbers(a), a == a);
            EXPECT_EQ(SamePicaFragmentLightingLayoutAsKept(a, PicaLightingScalesAreNumbers(a), b), a == b);
            EXPECT_EQ(SamePicaFragmentLightingLayoutAsKept(a, PicaLightingScalesAreNumbers(a), a), a == a);
        }
    }
}

TEST(PicaSceneLayoutEquality, RandomLightingLayoutsAgreeWithTheMemberWiseComparison) {
    std::mt19937 random(2099);
    const float scales[] = {1.0f, 0.0f, -0.0f, 2.0f};
    int equal = 0;
    int different = 0;
    for (int i = 0; i < 20000; ++i) {
        PicaFragmentLightingLayout a;
        auto* bytes = reinterpret_cast<unsigned char*>(&a);
        for (std::size_t offset = 0; offset < sizeof(a); ++offset) {
            bytes[offset] = static_cast<unsigned char>(random() % 4 == 0 ? 1 : 0);
        }
        for (auto& lut : a.luts) {
            lut.scale = scales[random() % 4];
        }
        PicaFragmentLightingLayout b = a;
        auto* other = reinterpret_cast<unsigned char*>(&b);
        const int changes = static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
            const std::size_t offset = random() % sizeof(b);
            other[offset] = static_cast<unsigned char>(other[offset] ^ 1);
        }
        if (random() % 4 == 0) {
            b.luts[random() % 7].scale = scales[random() % 4];
        }
        const bool expected = a == b;
        ASSERT_EQ(SamePicaFragmentLightingLayout(a, b), expected) << i;
        ASSERT_EQ(SamePicaFragmentLightingLayoutAsKept(a, PicaLightingScalesAreNumbers(a), b), expected) << i;
        (expected ? equal : different) += 1;
    }
    EXPECT_GT(equal, 4000);
    EXPECT_GT(different, 4000);
}

PicaShaderHookLayout Hooked() {
    PicaShaderHookLayout layout;
    layout.source_length = 700;
    layout.hooks = {100, 120, 400, 500, 600, 690, Frelk::RendererDuomar::kPicaShaderHookAbsent};
    layout.features = 0x8103;
    layout.sampled_units = 0x3;
    layout.samplers[1] = {1, Frelk::RendererDuomar::PicaTextureSamplingKind::FlippedPlanar};
    layout.outputs = {true, 0x1, 0, Frelk::RendererDuomar::PicaFragmentDepthOutput::FixedFunction, false, false};
    layout.material.flags = 0x3;
    layout.material.material_boolean = 4;
    layout.material.source_markers = {200, 300};
    layout.material.slots[2] = {2, 1};
    return layout;
}

// Whether byte `offset` of the fragment hook layout is a bool member's (which holds only 0 or 1).
bool FragmentHookBoolByte(std::size_t offset) {
    using Frelk::RendererDuomar::PicaFragmentOutputContract;
    const std::size_t outputs = offsetof(PicaShaderHookLayout, outputs);
    return offset == outputs + offsetof(PicaFragmentOutputContract, valid) ||
           offset == outputs + offsetof(PicaFragmentOutputContract, location_out_of_range) ||
           offset == outputs + offsetof(PicaFragmentOutputContract, duplicate_location);
}

// Every member byte changed alone (a flag to its other value), and the room between members.
TEST(PicaSceneLayoutEquality, EveryChangedFragmentHookByteIsSeenAsTheMembersSeeIt) {
    const PicaShaderHookLayout base = Hooked();
    ASSERT_TRUE(SamePicaFragmentHookLayout(base, base));
    int room = 0;
    for (std::size_t offset = 0; offset < sizeof(PicaShaderHookLayout); ++offset) {
        PicaShaderHookLayout changed = base;
        auto* bytes = reinterpret_cast<unsigned char*>(&changed);
        bytes[offset] =
            static_cast<unsigned char>(FragmentHookBoolByte(offset) ? bytes[offset] ^ 1 : bytes[offset] ^ 0x40);
        SCOPED_TRACE(offset);
        const bool expected = base == changed;
        EXPECT_EQ(SamePicaFragmentHookLayout(base, changed), expected);
        EXPECT_EQ(SamePicaFragmentHookLayout(changed, base), expected);
        room += expected ? 1 : 0;
    }
    // After the tag, after the samplers, after the contract's flag, after the material's byte fields and at
    // the end: a member added in that room must be compared and counted here.
    EXPECT_EQ(room, 4 + 1 + 3 + 6 + 2);
}

TEST(PicaSceneLayoutEquality, RandomFragmentHookLayoutsAgreeWithTheMemberWiseComparison) {
    std::mt19937 random(3079);
    int equal = 0;
    int different = 0;
    for (int i = 0; i < 20000; ++i) {
        PicaShaderHookLayout a;
        auto* bytes = reinterpret_cast<unsigned char*>(&a);
        for (std::size_t offset = 0; offset < sizeof(a); ++offset) {
            bytes[offset] = static_cast<unsigned char>(random() % 5 == 0 ? 1 : 0);
        }
        PicaShaderHookLayout b = a;
        auto* other = reinterpret_cast<unsigned char*>(&b);
        const int changes = static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
            const std::size_t offset = random() % sizeof(b);
            other[offset] = static_cast<unsigned char>(other[offset] ^ 1);
        }
        const bool expected = a == b;
        ASSERT_EQ(SamePicaFragmentHookLayout(a, b), expected) << i;
        (expected ? equal : different) += 1;
    }
    EXPECT_GT(equal, 5000);
    EXPECT_GT(different, 5000);
}

}  // namespace
