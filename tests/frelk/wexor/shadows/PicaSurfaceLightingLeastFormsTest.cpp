// The surface lighting layer's builders: scripted receiver bindings reach the caller in place of the
// built ones; a global-illumination instance of a draw without geometry is the empty instance.
#include <gtest/gtest.h>

#include <memory>

#include "frelk/wexor/shadows/PicaGiInstance.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"

namespace {

using namespace Frelk::RendererDuomar;

TEST(PicaSurfaceLightingLeastFormsTest, TheGiInstanceOfNoGeometryIsEmpty) {
    PicaShadowGeometryView geometry;
    PicaVertexShaderHookLayout hooks;
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    PicaGiGeometryCache cache;
    EXPECT_EQ(BuildPicaGiInstance(geometry, PicaSceneTopology::TriangleList, hooks, 0, {}, identity, 9, cache).mesh,
              nullptr);
    EXPECT_EQ(cache.key, 0u);
}

TEST(PicaSurfaceLightingLeastFormsTest, ScriptedAnswersReachTheCaller) {
    SetPicaSurfaceShadowReceiverBindingBuilderForTesting([](const PicaSurfaceShadowReceiverRequest& request) {
        PicaSurfaceShadowReceiverBinding binding;
        binding.flags = request.lights.size() == 1 ? 2u : 0u;
        return std::optional(binding);
    });
    const PicaSurfaceShadowLight light{{0, 1, 0}, 8, 1, 0};
    PicaSurfaceShadowReceiverRequest request;
    request.lights = std::span(&light, 1);
    const auto binding = BuildPicaSurfaceShadowReceiverBinding(request);
    SetPicaSurfaceShadowReceiverBindingBuilderForTesting({});
    ASSERT_TRUE(binding.has_value());
    EXPECT_EQ(binding->flags, 2u);
    EXPECT_EQ(BuildPicaSurfaceShadowReceiverBinding(request)->flags, 0u);  // built again: no history
    EXPECT_EQ(binding->UploadBytes(), kPicaSurfaceShadowReceiverBindingBytes);
    PicaSurfaceShadowReceiverBinding shortBinding;
    EXPECT_EQ(shortBinding.UploadBytes(), kPicaSurfaceShadowReceiverBindingShortBytes);
}

}  // namespace
