// The visual identities a memo keeps by draw position against the plain identities: one table of changes
// to each field the identity reads (and to some it does not), and random frames of varied plans.

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/identity/WexorPicaVisualDrawIdentity.h"
#include "runtime/pica/identity/WexorPicaVisualDrawIdentityMemo.h"

namespace {

using namespace WexorNativeGame;
using Plan = WexorPicaVulkanDrawPlan;

WexorPicaVulkanTextureBinding Texture(std::uint8_t unit, std::uint32_t address) {
    WexorPicaVulkanTextureBinding texture;
    texture.unit = unit;
    texture.state.enabled = true;
    texture.state.physical_address = address;
    texture.state.width = 64;
    texture.state.height = 32;
    texture.state.format = WexorPicaTextureFormat::Rgb565;
    return texture;
}

Plan BasePlan() {
    Plan plan;
    plan.submissionId = 7;
    plan.domain = 1;
    plan.layer = 2;
    plan.provenance = 1;
    plan.sourcePc = 0x00123450;
    plan.nativeValue = 0x11;
    plan.nativeActorIdentity = 0x0000'0042'0000'0001ULL;
    plan.temporalIdentity = {1, 2, 3, 4, 5};
    plan.vertexShader.key = 0xA1A2A3A4A5A6A7A8ULL;
    plan.fragmentShader.state_key = 0xB1B2B3B4B5B6B7B8ULL;
    plan.indexed = true;
    plan.indicesAre16Bit = true;
    plan.vertexCount = 36;
    WexorPicaDecodedDrawState& state = plan.drawState;
    state.attribute_base_address = 0x1F000000;
    state.index_address = 0x1F100000;
    state.base_vertex = 3;
    state.loaders[0] = {0x10, 0x1F000010, 12, 3, {0, 1, 2}};
    state.loaders[11] = {0x40, 0x1F000040, 8, 2, {3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6}};
    state.width = 400;
    state.height = 240;
    state.color_format = WexorPicaFramebufferColorFormat::Rgba8;
    state.depth_format = WexorPicaDepthFormat::D24S8;
    state.topology = 1;
    plan.textures = {Texture(0, 0x18000000), Texture(2, 0x18100000)};
    return plan;
}

TEST(WexorPicaVisualDrawIdentityMemo, TakesAnIdentityOverOnlyForEqualFields) {
    struct Case {
        const char* name;
        void (*change)(Plan&);
        bool read;  // the identity reads the changed field
    };
    const Case cases[] = {
        {"domain", [](Plan& p) { p.domain = 2; }, true},
        {"layer", [](Plan& p) { p.layer = 4; }, true},
        {"provenance", [](Plan& p) { p.provenance = 3; }, true},
        {"source pc", [](Plan& p) { p.sourcePc += 4; }, true},
        {"native value", [](Plan& p) { p.nativeValue = 0x12; }, true},
        {"projected shadow", [](Plan& p) { p.nativeProjectedShadow = true; }, true},
        {"actor geometry", [](Plan& p) { p.nativeActorGeometry = true; }, true},
        {"actor identity high byte", [](Plan& p) { p.nativeActorIdentity ^= 1ULL << 63; }, true},
        {"temporal owner", [](Plan& p) { p.temporalIdentity.owner = 9; }, true},
        {"temporal lifetime", [](Plan& p) { p.temporalIdentity.lifetime = 9; }, true},
        {"isolated lighting", [](Plan& p) { p.isolatedLighting = true; }, true},
        {"vertex key", [](Plan& p) { p.vertexShader.key ^= 1; }, true},
        {"fragment key high byte", [](Plan& p) { p.fragmentShader.state_key ^= 1ULL << 60; }, true},
        {"indexed", [](Plan& p) { p.indexed = false; }, true},
        {"16-bit indices", [](Plan& p) { p.indicesAre16Bit = false; }, true},
        {"vertex count", [](Plan& p) { p.vertexCount = 37; }, true},
        {"attribute base", [](Plan& p) { p.drawState.attribute_base_address += 0x100; }, true},
        {"index address", [](Plan& p) { p.drawState.index_address += 2; }, true},
        {"decoded base vertex", [](Plan& p) { p.drawState.base_vertex = 4; }, true},
        {"first loader offset", [](Plan& p) { p.drawState.loaders[0].offset = 0x14; }, true},
        {"last loader address", [](Plan& p) { p.drawState.loaders[11].address += 4; }, true},
        {"last loader stride", [](Plan& p) { p.drawState.loaders[11].stride = 16; }, true},
        {"last loader count", [](Plan& p) { p.drawState.loaders[11].component_count = 3; }, true},
        {"last loader last component", [](Plan& p) { p.drawState.loaders[11].components[11] = 7; }, true},
        {"a zero loader set",
         [](Plan& p) {
             p.drawState.loaders[5] = {0, 0, 0, 0, {0, 0, 1}};
         },
         true},
        {"framebuffer width", [](Plan& p) { p.drawState.width = 320; }, true},
        {"framebuffer height", [](Plan& p) { p.drawState.height = 480; }, true},
        {"colour format", [](Plan& p) { p.drawState.color_format = WexorPicaFramebufferColorFormat::Rgb565; }, true},
        {"depth format", [](Plan& p) { p.drawState.depth_format = WexorPicaDepthFormat::D16; }, true},
        {"topology", [](Plan& p) { p.drawState.topology = 2; }, true},
        {"a texture less", [](Plan& p) { p.textures.pop_back(); }, true},
        {"no textures", [](Plan& p) { p.textures.clear(); }, true},
        {"a zero texture more", [](Plan& p) { p.textures.emplace_back(); }, true},
        {"last texture unit", [](Plan& p) { p.textures.back().unit = 1; }, true},
        {"last texture address", [](Plan& p) { p.textures.back().state.physical_address += 0x80; }, true},
        {"last texture width", [](Plan& p) { p.textures.back().state.width = 128; }, true},
        {"last texture height", [](Plan& p) { p.textures.back().state.height = 16; }, true},
        {"last texture format", [](Plan& p) { p.textures.back().state.format = WexorPicaTextureFormat::Etc1; }, true},
        {"last texture type", [](Plan& p) { p.textures.back().state.type = WexorPicaTextureType::ShadowCubeMap; },
         true},
        {"four textures",
         [](Plan& p) {
             p.textures = {Texture(0, 1), Texture(1, 2), Texture(2, 3), Texture(3, 4)};
         },
         true},
        // Fields the identity does not read: the kept identity stands.
        {"submission id", [](Plan& p) { p.submissionId = 8; }, false},
        {"header word", [](Plan& p) { p.headerWord = 5; }, false},
        {"flip", [](Plan& p) { p.drawState.flipped = true; }, false},
        {"texture wrap", [](Plan& p) { p.textures.back().state.wrap_s = 2; }, false},
        {"plan base vertex", [](Plan& p) { p.baseVertex = 9; }, false},
    };
    const Plan base = BasePlan();
    const std::uint64_t baseIdentity = ComputeWexorPicaVisualDrawIdentity(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plan changed = BasePlan();
        c.change(changed);
        ASSERT_EQ(ComputeWexorPicaVisualDrawIdentity(changed) != baseIdentity, c.read);
        WexorPicaVisualDrawIdentityMemo memo;
        // A fresh memo keeps nothing, not even for a default plan, whose fields are all zero.
        const std::vector<Plan> first = {Plan{}, base, changed};
        EXPECT_EQ(memo.Compute(first), ComputeWexorPicaVisualDrawIdentities(first));
        // Each draw meets its own kept fields, then the other's, then its own again.
        for (const std::vector<Plan>& frame :
             {std::vector<Plan>{Plan{}, base, changed}, std::vector<Plan>{base, changed, base},
              std::vector<Plan>{base, base, changed}, std::vector<Plan>{changed}}) {
            EXPECT_EQ(memo.Compute(frame), ComputeWexorPicaVisualDrawIdentities(frame));
        }
    }
}

// Texture units beyond the memo's fixed places: such plans are hashed each time, so plans that differ
// only in a unit past the places still get their own identities.
TEST(WexorPicaVisualDrawIdentityMemo, PlansWithMoreTexturesThanPlacesAreHashedEachTime) {
    Plan four = BasePlan();
    four.textures = {Texture(0, 0x100), Texture(1, 0x200), Texture(2, 0x300), Texture(3, 0x400)};
    Plan other = four;
    other.textures[3].state.physical_address = 0x500;
    ASSERT_NE(ComputeWexorPicaVisualDrawIdentity(four), ComputeWexorPicaVisualDrawIdentity(other));
    WexorPicaVisualDrawIdentityMemo memo;
    for (const std::vector<Plan>& frame :
         {std::vector<Plan>{four}, std::vector<Plan>{other}, std::vector<Plan>{four}}) {
        EXPECT_EQ(memo.Compute(frame), ComputeWexorPicaVisualDrawIdentities(frame));
    }
}

// Frames of random length whose draws are drawn from a few variants, so that most places meet the plan
// they met last frame and some meet another one.
TEST(WexorPicaVisualDrawIdentityMemo, RandomFramesAgreeWithThePlainIdentities) {
    std::mt19937 random(309);
    // Eight variants that differ in one, two or three fields (a head field, the last loader byte and the
    // last texture place), then a plan without textures and one with more than the places hold.
    std::vector<Plan> variants;
    for (std::uint32_t v = 0; v < 8; ++v) {
        Plan plan = BasePlan();
        plan.textures.push_back(Texture(1, 0x18200000));
        plan.sourcePc += (v & 1) * 4;
        plan.drawState.loaders[11].components[11] = static_cast<std::uint8_t>((v >> 1) & 1);
        plan.textures[2].state.physical_address += (v >> 2) * 0x100;
        variants.push_back(plan);
    }
    variants.push_back(BasePlan());
    variants.back().textures.clear();
    variants.push_back(variants[0]);
    variants.back().textures.push_back(Texture(2, 0x18300000));
    WexorPicaVisualDrawIdentityMemo memo;
    std::vector<std::size_t> picks;
    for (int frame = 0; frame < 200; ++frame) {
        picks.resize(std::uniform_int_distribution<std::size_t>(0, 9)(random), 0);
        std::vector<Plan> plans;
        for (std::size_t& pick : picks) {
            if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
                pick = std::uniform_int_distribution<std::size_t>(0, variants.size() - 1)(random);
            }
            plans.push_back(variants[pick]);
        }
        ASSERT_EQ(memo.Compute(plans), ComputeWexorPicaVisualDrawIdentities(plans)) << "frame " << frame;
    }
}

}  // namespace
