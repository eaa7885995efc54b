// The surface lighting layer's builders before that layer lands: the receiver binding answers nothing and
// the scripted answers reach the caller; a global-illumination instance of a draw without geometry is the
// empty instance.
#include <gtest/gtest.h>

#include <memory>

#include "frelk/wexor/shadows/PicaGiInstance.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"

namespace {

using namespace Frelk::RendererDuomar;

TEST(PicaSurfaceLightingLeastFormsTest, TheBuildersAnswerNothing) {
    PicaShadowGeometryView geometry;
    PicaVertexShaderHookLayout hooks;
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    PicaGiGeometryCache cache;
    EXPECT_EQ(BuildPicaGiInstance(geometry, PicaSceneTopology::TriangleList, hooks, 0, {}, identity, 9, cache).mesh,
              nullptr);
    EXPECT_EQ(cache.key, 0u);

    const PicaSurfaceShadowReceiverLight light{8, 0, {0, 1, 0}, {1, 1, 1}};
    PicaSurfaceShadowReceiverRequest request;
    request.lights = std::span(&light, 1);
    EXPECT_FALSE(BuildPicaSurfaceShadowReceiverBinding(request).has_value());
}

TEST(PicaSurfaceLightingLeastFormsTest, ScriptedAnswersReachTheCaller) {
    SetPicaSurfaceShadowReceiverBindingBuilderForTesting([](const PicaSurfaceShadowReceiverRequest& request) {
        PicaSurfaceShadowReceiverBinding binding;
        binding.flags = request.lights.size() == 1 ? 2u : 0u;
        return std::optional(binding);
    });
    const PicaSurfaceShadowReceiverLight light{8, 0, {0, 1, 0}, {1, 1, 1}};
    PicaSurfaceShadowReceiverRequest request;
    request.lights = std::span(&light, 1);
    const auto binding = BuildPicaSurfaceShadowReceiverBinding(request);
    SetPicaSurfaceShadowReceiverBindingBuilderForTesting({});
    ASSERT_TRUE(binding.has_value());
    EXPECT_EQ(binding->UploadBytes(), kPicaSurfaceShadowReceiverBindingBytes);
    PicaSurfaceShadowReceiverBinding shortBinding;
    EXPECT_EQ(shortBinding.UploadBytes(), kPicaSurfaceShadowReceiverBindingShortBytes);
}

}  // namespace
