// The fields a plan restored from stored state gets rebuilt: texture identities and the parametric base
// fragment shader.

#include <gtest/gtest.h>

#include <span>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/plan/WexorPicaRestoredUberFragment.h"
#include "runtime/pica/plan/WexorPicaTextureContentIdentity.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

// An 8x8 RGBA8 texture: a base level of 256 bytes.
WexorPicaVulkanTextureBinding Texture(std::size_t bytes) {
    WexorPicaVulkanTextureBinding binding;
    binding.state.enabled = true;
    binding.state.width = 8;
    binding.state.height = 8;
    // Callers differ only in payload length; 8 * 8 texels at 4 bytes each make the 256 bytes a
    // base level needs.
    binding.bytes.assign(bytes, 0x5A);
    return binding;
}

// The payloads go from refused to accepted: none, one byte short, exactly the base level, longer
// than it, and too short but backed by a GPU copy.
TEST(RestoredPlanFieldsTest, TextureIdentities) {
    std::string error;
    WexorPicaVulkanTextureBinding empty = Texture(0);
    EXPECT_FALSE(ResolveWexorPicaTextureContentIdentity(empty, &error));
    EXPECT_EQ(error, "native PICA texture identity has no payload");
    WexorPicaVulkanTextureBinding truncated = Texture(255);
    EXPECT_FALSE(ResolveWexorPicaTextureContentIdentity(truncated, &error));
    EXPECT_EQ(error, "native PICA texture base mip is truncated");

    WexorPicaVulkanTextureBinding whole = Texture(256);
    ASSERT_TRUE(ResolveWexorPicaTextureContentIdentity(whole));
    EXPECT_EQ(whole.contentIdentity, HashWexorPicaCanonicalBytes(whole.bytes));
    EXPECT_EQ(whole.baseLevelIdentity, whole.contentIdentity) << "the base level is the whole payload";

    WexorPicaVulkanTextureBinding longer = Texture(300);
    // Set before the call, so finding 0x42 afterwards shows that a valid identity was not replaced
    // by a hash of the payload.
    longer.contentIdentity = 0x42;
    longer.contentIdentityValid = true;
    ASSERT_TRUE(ResolveWexorPicaTextureContentIdentity(longer));
    EXPECT_EQ(longer.contentIdentity, 0x42u) << "a known resource identity is kept";
    // Of the 300 bytes only the first 256 are hashed here; the 44 behind the base level must not
    // change its identity.
    EXPECT_EQ(longer.baseLevelIdentity, HashWexorPicaCanonicalBytes(std::span(longer.bytes.data(), 256)));

    WexorPicaVulkanTextureBinding copied = Texture(16);  // too short for its base level, yet on the GPU
    // Starts out true so that the check below can see the call clear it: 16 bytes cannot identify
    // a 256-byte level.
    copied.contentIdentityValid = true;
    copied.copyReferences = {{1, 2, 0x3000, 16}};
    ASSERT_TRUE(ResolveWexorPicaTextureContentIdentity(copied));
    EXPECT_FALSE(copied.contentIdentityValid || copied.baseLevelIdentityValid);
}

TEST(RestoredPlanFieldsTest, UberFragmentVariantFollowsLightingAndShadowTexture) {
    WexorPicaVulkanDrawPlan shadow_pass;
    shadow_pass.drawState.fragment_operation_mode = WexorPicaFragmentOperationMode::Shadow;
    AttachWexorPicaRestoredUberFragment(shadow_pass);
    EXPECT_EQ(shadow_pass.sharedUberFragmentSource, nullptr);

    std::vector<std::shared_ptr<const std::string>> sources;
    // Bit 0 of variant is lighting, and variants 2 and 3 enable texture 0, so variant 3 has both
    // and variant 0 neither.
    for (int variant = 0; variant < 4; ++variant) {
        WexorPicaVulkanDrawPlan plan;
        plan.fragmentFeatures.fragment_lighting = (variant & 1) != 0;
        plan.drawState.textures[0].enabled = variant >= 2;
        // Set in all four variants: 0 and 2 differ only in the enabled flag, so a disabled shadow
        // texture must not pick the shadow source.
        plan.drawState.textures[0].type = WexorPicaTextureType::Shadow2D;
        AttachWexorPicaRestoredUberFragment(plan);
        ASSERT_NE(plan.sharedUberFragmentSource, nullptr) << variant;
        EXPECT_TRUE(plan.uberFragmentShader.source.empty()) << "the text is shared, not copied";
        EXPECT_EQ(plan.uberFragmentShader.source_identity.source_size, plan.sharedUberFragmentSource->size());
        // Texts are compared rather than pointers, so two objects with the same source would fail.
        for (const auto& other : sources)
            EXPECT_NE(*other, *plan.sharedUberFragmentSource) << variant;
        sources.push_back(plan.sharedUberFragmentSource);
    }
    WexorPicaVulkanDrawPlan again;
    AttachWexorPicaRestoredUberFragment(again);
    EXPECT_EQ(again.sharedUberFragmentSource, sources[0]) << "one variant object per process";
}

}  // namespace
}  // namespace wexor::test
