// The vertex surface snippet drawn on lavapipe: a skinned two-bone triangle's `pica_surface_normal`
// against the inverse transposes of its bone and view matrices computed in double precision with Eigen,
// and its tint.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/pica/shaders/PicaVertexSurfaceShader.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::RendererDuomar;
namespace vulkan = wexor::test::vulkan;
using Vec4 = std::array<float, 4>;

// Each matrix takes three registers in a row, one per matrix row: the view fills 4 to 6, the model
// 7 to 9, and bone n starts at kPalette + 3n. The ranges must not overlap each other or the scale
// registers 12 to 14.
constexpr std::uint8_t kView = 4;
constexpr std::uint8_t kModel = 7;
constexpr std::uint8_t kPalette = 30;

// A host shaped like the generated vertex shaders: the inputs, the uniform block and its offset reader.
constexpr const char* kHostHead =
    "#version 450\n"
    "layout(location=0) in vec4 pica_input0;\n"
    "layout(location=1) in vec4 pica_input1;\n"
    "layout(location=2) in vec4 pica_input2;\n"
    "layout(location=3) in vec4 pica_input3;\n"
    "layout(location=4) in vec4 pica_input4;\n"
    "layout(set=0,binding=0,std140) uniform PicaVertexUniforms { uint b; vec4 f[96]; } uniforms;\n"
    "vec4 get_offset_register(int base_index, int offset) {\n"
    "    int index = base_index + offset;\n"
    "    return index < 96 ? uniforms.f[index] : vec4(1.0);\n"
    "}\n";

constexpr const char* kFragment =
    "#version 450\n"
    "layout(location=9) in vec3 pica_surface_normal;\n"
    "layout(location=10) in vec4 pica_surface_tint;\n"
    "layout(location=0) out vec4 normal_out;\n"
    "layout(location=1) out vec4 tint_out;\n"
    "void main() { normal_out = vec4(pica_surface_normal, 1.0); tint_out = pica_surface_tint; }\n";

// A register and component pair here is an index into the array f that the test fills: {13, 1} is
// f[13][1], the 0.01 weight scale, and {12, 0} is f[12][0], the 0.5 tint scale. A number changed
// here needs its value moved in the test as well.
PicaVertexShaderHookLayout Layout() {
    PicaVertexShaderHookLayout layout;
    layout.transform = {1, 0, 4, kView, 3, kModel, 3, 0, 1};
    layout.skeleton = {1, 3, 4, kPalette, 3, 2, 3, 2};
    PicaVertexSurfaceLayout& s = layout.surface;
    s.normal_temporary = 0;
    s.tint_boolean_uniform = 1;
    s.tint_first_uniform = 10;
    s.tint_second_uniform = 11;
    s.inner_boolean_uniform = 2;
    s.inner_input = 4;
    s.inner_scale = {12, 0};
    s.light_selector = {12, 1};
    s.light_rows = {20, 23, 26};
    s.bone_index_scale = {13, 0};
    s.bone_weight_scale = {13, 1};
    s.normal_scale = {13, 2};
    s.bone_count = {13, 3};
    s.bone_comparison_x = {14, 0};
    s.bone_comparison_y = {14, 1};
    return layout;
}

Eigen::Matrix3d Rows(const std::array<Vec4, 96>& f, std::size_t first) {
    Eigen::Matrix3d m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m(r, c) = f[first + r][c];
        }
    }
    return m;
}

// Writes one register per row with a zero fourth component, so no translation enters. The doubles
// are rounded to float here while the expected normal uses them unrounded; the tolerance has to
// absorb that difference.
void SetRows(std::array<Vec4, 96>& f, std::size_t first, const Eigen::Matrix3d& m) {
    for (int r = 0; r < 3; ++r) {
        f[first + r] = {float(m(r, 0)), float(m(r, 1)), float(m(r, 2)), 0.0f};
    }
}

template <typename T>
std::vector<std::byte> Bytes(const T& value) {
    std::vector<std::byte> bytes(sizeof(value));
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

TEST(PicaVertexSurfaceNormalLavapipe, ATwoBoneNormalIsTheInverseTransposeOfTheBlend) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_surface_vertex_normal_lavapipe");
    const PicaVertexSurfaceShader snippet = BuildPicaVertexSurfaceShader(Layout());
    ASSERT_TRUE(snippet.available);
    // The snippet's declarations go to global scope and its body into main. gl_Position takes
    // input 0 untransformed, so the triangle's place on the target doesn't depend on the matrices
    // under test.
    const std::string vertex = std::string(kHostHead) + snippet.declarations + "void main() {\n" +
                               "    gl_Position = pica_input0;\n" + snippet.body + "}\n";
    std::vector<std::uint32_t> vertexWords;
    std::vector<std::uint32_t> fragmentWords;
    ASSERT_TRUE(vulkan::CompilesToValidSpirv(vertex, vulkan::ShaderStage::Vertex, "surface_normal.vert", &vertexWords));
    ASSERT_TRUE(
        vulkan::CompilesToValidSpirv(kFragment, vulkan::ShaderStage::Fragment, "surface_normal.frag", &fragmentWords));

    // Sheared, non-uniformly scaled matrices, so an inverse transpose differs from the matrix itself.
    std::array<Vec4, 96> f{};
    Eigen::Matrix3d view;
    view << 0.9, 0.2, -0.1, -0.3, 1.1, 0.25, 0.05, -0.4, 0.8;
    Eigen::Matrix3d first;
    first << 2.0, 0.5, 0.0, 0.0, 1.0, 0.3, 0.1, 0.0, 0.5;
    Eigen::Matrix3d second;
    second << 0.7, -0.2, 0.4, 0.3, 1.6, 0.0, -0.5, 0.2, 1.2;
    SetRows(f, kView, view);
    SetRows(f, kModel, Eigen::Matrix3d::Identity() * 5.0);  // replaced by the bones while skinned
    SetRows(f, kPalette + 3, first);                        // bone index 1 x scale 3
    SetRows(f, kPalette + 6, second);                       // bone index 2 x scale 3
    f[12] = {0.5f, 0.0f, 0.0f, 0.0f};                       // tint scale
    f[13] = {3.0f, 0.01f, 2.0f, 2.0f};                      // index, weight and normal scales, bone count
    f[14] = {3.0f, 4.0f, 0.0f, 0.0f};
    struct Uniforms {
        std::uint32_t b;
        // std140 aligns the vec4 array to 16 bytes, so twelve bytes must follow the uint; without
        // them each register would be read from the wrong offset.
        std::uint32_t pad[3];
        std::array<Vec4, 96> f;
    } uniforms{(1u << 2) | (1u << 3) | (1u << 4), {}, f};

    const Vec4 normal{0.3f, -0.5f, 0.8f, 0.0f};
    // These are raw inputs, before the scales: index 1 x 3 selects registers 33 to 35, index 2 x 3
    // selects 36 to 38, and the weights 60 and 40 x 0.01 become 0.6 and 0.4.
    const Vec4 indices{1, 2, 0, 0};
    const Vec4 weights{60, 40, 0, 0};
    const Vec4 color{0.8f, 0.4f, 0.2f, 1.0f};
    std::vector<std::array<Vec4, 5>> vertices;
    // One oversized triangle covers the whole 2 x 2 target. Its three vertices carry the same
    // attributes, so interpolation leaves them unchanged and one pixel is enough to check.
    for (const Vec4 position : {Vec4{-1, -1, 0, 1}, Vec4{3, -1, 0, 1}, Vec4{-1, 3, 0, 1}}) {
        vertices.push_back({position, normal, indices, weights, color});
    }
    vulkan::OffscreenDraw draw;
    draw.vertex_spirv = vertexWords;
    draw.fragment_spirv = fragmentWords;
    draw.width = 2;
    draw.height = 2;
    draw.format = vulkan::ColorFormat::Rgba32F;
    // The second attachment receives tint_out and comes back as guides[0].
    draw.guide_formats = {vulkan::ColorFormat::Rgba32F};
    draw.uniform_data = Bytes(uniforms);
    draw.vertex_data.resize(vertices.size() * sizeof(vertices[0]));
    std::memcpy(draw.vertex_data.data(), vertices.data(), draw.vertex_data.size());
    draw.vertex_stride = sizeof(vertices[0]);
    for (std::uint32_t location = 0; location < 5; ++location) {
        // Attribute n starts at byte 16n of the 80-byte vertex, so the order within the vertex
        // array is the order of the input locations.
        draw.vertex_attributes.push_back({location, 4, location * 16, false});
    }
    std::string error;
    auto runner = vulkan::OffscreenVulkanRunner::Create(&error);
    ASSERT_NE(runner, nullptr) << error;
    vulkan::OffscreenImage image;
    ASSERT_TRUE(runner->Draw(draw, image, &error)) << error;

    const Eigen::Vector3d source = Eigen::Vector3d(0.3, -0.5, 0.8) * 2.0;
    const auto inverseTranspose = [](const Eigen::Matrix3d& m) { return Eigen::Matrix3d(m.inverse().transpose()); };
    // Each bone's inverse transpose is applied first and the results are blended, which differs
    // from inverting a blended matrix. Normalizing comes last, so the length each bone gives the
    // normal still counts in the blend.
    Eigen::Vector3d expected = 0.6 * (inverseTranspose(first) * source) + 0.4 * (inverseTranspose(second) * source);
    expected = (inverseTranspose(view) * expected).normalized();
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(image.Float(0, 0, c), expected[c], 2e-6) << "channel " << c;
    }
    // The tint is the vertex color times 0.5, alpha included: 0.8, 0.4, 0.2, 1.0 becomes 0.4, 0.2,
    // 0.1, 0.5.
    Vec4 tint{};
    std::memcpy(tint.data(), image.guides[0].data(), sizeof(tint));
    EXPECT_NEAR(tint[0], 0.4f, 1e-6f);
    EXPECT_NEAR(tint[1], 0.2f, 1e-6f);
    EXPECT_NEAR(tint[2], 0.1f, 1e-6f);
    EXPECT_NEAR(tint[3], 0.5f, 1e-6f);
}

}  // namespace
