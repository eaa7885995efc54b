// Grass surfaces published to the scene bridge: sources and masks apart, one per target instance, pruned
// by frame and dropped by Clear.
#include <gtest/gtest.h>

#include "frelk/wexor/grass/GrassSceneBridge.h"

namespace Frelk::Wexor {
namespace {

class GrassSceneBridgePublishTest : public testing::Test {
protected:
    ~GrassSceneBridgePublishTest() override { bridge.Clear(); }

    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
};

GrassSceneMesh Mesh(std::uint64_t instance, std::uint64_t frame, std::uint64_t hash, bool mask) {
    GrassSceneMesh mesh;
    mesh.targetInstance = instance;
    mesh.frame = frame;
    mesh.observedTextureHash = hash;
    mesh.textureWidth = 64;
    mesh.textureHeight = 32;
    if (mask) {
        mesh.overlay = std::make_shared<GrassOverlayAlpha>();
    }
    return mesh;
}

TEST_F(GrassSceneBridgePublishTest, SourcesAndMasksAreKeptApartOnePerTargetInstance) {
    bridge.Publish(Mesh(1, 10, 0xAA, false));
    bridge.Publish(Mesh(2, 10, 0xAA, false));
    bridge.Publish(Mesh(3, 10, 0xBB, true));
    bridge.Publish(Mesh(1, 11, 0xCC, false));  // replaces instance 1
    EXPECT_EQ(bridge.Size(), 2u);
    ASSERT_EQ(bridge.Masks().size(), 1u);
    EXPECT_EQ(bridge.Masks()[0].targetInstance, 3u);
    const std::vector<GrassTextureSelector> textures = bridge.AvailableTextures();
    ASSERT_EQ(textures.size(), 2u);  // 0xCC and 0xAA, the mask's texture not among them
    EXPECT_EQ(textures[0].Rgba8Hash, 0xCCu);
    EXPECT_EQ(textures[0].Width, 64u);
    EXPECT_EQ(textures[1].Rgba8Hash, 0xAAu);

    bridge.PruneBeforeFrame(11);
    ASSERT_EQ(bridge.Size(), 1u);
    EXPECT_EQ(bridge.Sources()[0].frame, 11u);
    EXPECT_TRUE(bridge.Masks().empty());
    bridge.Clear();
    EXPECT_EQ(bridge.Size(), 0u);
    EXPECT_TRUE(bridge.AvailableTextures().empty());
}

}  // namespace
}  // namespace Frelk::Wexor
