// The renderer's grass geometry registry: 2,048 geometries, emptied with the native geometry, whose
// identities name geometry that is gone.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/intake/GrassGeometryRegistry.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::Wexor::GrassGeometryRequest;

// A single triangle is resolved under more identities than the registry can hold, and its counters
// are then read before and after the backend destroys its native geometry.
class GrassGeometryRegistryLifetimeTest : public NativePicaFrameTest {};

TEST_F(GrassGeometryRegistryLifetimeTest, TheRendererHolds2048GeometriesAndDropsThemWithItsNativeGeometry) {
    Backend& vulkan = Start();
    Frelk::Wexor::GrassGeometryRegistry& registry = Probe::GrassGeometryRegistry(vulkan);
    std::vector<std::uint8_t> vertices(60);
    // Three vertices of 20 bytes hold the floats 0 to 14. Vertex 1 starts at byte 20, so its
    // position is 5, 6, 7 and its texture coordinate, 12 bytes further on, is 8, 9.
    for (std::size_t i = 0; i < 15; ++i) {
        const float value = static_cast<float>(i);
        std::memcpy(vertices.data() + 4 * i, &value, sizeof(value));
    }
    GrassGeometryRequest request;
    request.stable = true;
    request.content = 1;
    request.position = {vertices, 20, 3, 3, 0};
    request.uv = {vertices, 20, 3, 2, 12};
    request.vertex_count = 3;
    request.uv_transform.eligibility = Frelk::Wexor::PicaGrassTextureCoordinateEligibility::Applied;
    // Only identity and frame change while the bytes and the content value stay the same, so the
    // identity alone must make a new entry. Request 2049 finds 2048 entries present and still
    // succeeds, at the cost of one eviction.
    for (std::uint64_t identity = 1; identity <= 2049; ++identity) {
        request.identity = identity;
        request.frame = identity;
        ASSERT_NE(registry.Resolve(request), nullptr) << identity;
    }
    EXPECT_EQ(registry.Stats().entries, 2048u);
    EXPECT_EQ(registry.Stats().evictions, 1u);

    Probe::DestroyNativePicaGeometryResources(vulkan);
    EXPECT_EQ(registry.Stats().entries, 0u);
    // The build counter returns to zero along with the entries. The registry reference taken
    // before the teardown is still the one being read.
    EXPECT_EQ(registry.Stats().builds, 0u);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
