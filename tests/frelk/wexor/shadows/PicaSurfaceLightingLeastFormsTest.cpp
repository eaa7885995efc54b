// The surface lighting layer's builders before that layer lands: the global-illumination instance and the
// receiver binding answer nothing, and the scripted answers reach the caller.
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
    SetPicaGiInstanceBuilderForTesting([](const PicaGiInstanceRequest& request) {
        auto mesh = std::make_shared<PicaGiTriangleMesh>();
        mesh->indices = {0, 1, 2, 0, 2, 3};
        request.cache->key = request.key;
        PicaGiInstance instance;
        instance.mesh = mesh;
        return instance;
    });
    PicaShadowGeometryView geometry;
    PicaVertexShaderHookLayout hooks;
    const std::array<float, 16> identity{};
    PicaGiGeometryCache cache;
    const PicaGiInstance instance =
        BuildPicaGiInstance(geometry, PicaSceneTopology::TriangleStrip, hooks, 0, {}, identity, 9, cache);
    SetPicaGiInstanceBuilderForTesting({});
    ASSERT_NE(instance.mesh, nullptr);
    EXPECT_EQ(instance.mesh->indices.size(), 6u);
    EXPECT_EQ(cache.key, 9u);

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
