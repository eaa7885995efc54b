// World positions of a grass mesh's vertices by the model-matrix convention: row-major, translation in
// column 3, divided by w unless w is next to 0, not applied to a mesh in world space.
#include "frelk/wexor/grass/scene/GrassSceneMesh.h"

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

TEST(GrassSceneMeshTest, WorldPositionsFollowTheModelMatrixConvention) {
    struct Case {
        const char* name;
        bool worldSpace;
        std::array<float, 16> matrix;
        std::array<float, 3> expected;
    };
    const std::array<float, 3> p{1.0f, 2.0f, 3.0f};
    const Case cases[] = {
        {"world space", true, {2, 0, 0, 5, 0, 2, 0, 5, 0, 0, 2, 5, 0, 0, 0, 1}, {1, 2, 3}},
        {"scale and translation", false, {2, 0, 0, 5, 0, 2, 0, 6, 0, 0, 2, 7, 0, 0, 0, 1}, {7, 10, 13}},
        {"rotation about y", false, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}, {3, 2, -1}},
        {"w of 2", false, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, {0.5f, 1, 1.5f}},
        {"w next to 0: no division", false, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-7f}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        GrassSceneMesh mesh;
        mesh.world_space = c.worldSpace;
        mesh.model_matrix = c.matrix;
        const std::array<float, 3> world = GrassSceneWorldPosition(mesh, p);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            EXPECT_FLOAT_EQ(world[axis], c.expected[axis]) << c.name << " axis " << axis;
        }
    }
    EXPECT_TRUE(GrassSceneMesh{}.world_space) << "a default mesh is in world space";
    EXPECT_EQ(GrassSceneMesh{}.wrap_u, static_cast<std::uint8_t>(GrassTextureWrap::Repeat));
}

}  // namespace
}  // namespace Frelk::Wexor
