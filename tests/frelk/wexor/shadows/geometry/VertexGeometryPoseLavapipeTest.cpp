// The vertex pose against the GPU: an assembled vertex program, rigid or skinned with up to four weighted
// bones (the third and fourth behind the bone-count thresholds), generated into a vertex shader, analysed
// into its hook layout and drawn on lavapipe, where each vertex stores the view vector it outputs. The
// pose built from the same layout and uniforms must place every vertex at minus that vector.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/shadows/geometry/VertexGeometryPose.h"
#include "runtime/pica/vertex/WexorPicaTemporalVertexProgram.h"
#include "tests/pica/support/VertexProgramAssembler.h"
#include "tests/pica/vertex/VertexShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace wexor::test;
using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
using Frelk::RendererDuomar::VertexGeometry::kIdentityMatrix;
using Frelk::RendererDuomar::VertexGeometry::Pose;
using Vec4 = std::array<float, 4>;

// Inputs: v0 position, v1 normal, v2 bone indices, v3 bone weights, v5 tint input. Uniforms: c0-c3 clip,
// c4-c6 view, c8 index (x) and weight (y) scales, c9 normal (z) and position (w) scales, c10 bone count,
// c11 thresholds of bones 3 and 4, c15 ones, c20- the model rows and the bone palette, c60-c66 the tint.
// Booleans: b0 skinned, b2 more than one bone, b3 tint, b4 inner tint block.
constexpr std::uint32_t kRoutine = 100;
constexpr std::uint32_t kPalette = 20;
constexpr std::uint32_t kTint = 60;
constexpr unsigned N = kNoSemantic;

void Chain(VertexProgramAssembler& p, VertexOp op, std::uint32_t n, VertexDestination dest, VertexOperand row,
           VertexOperand source) {
    static const char* kLetters[] = {"x", "y", "z", "w"};
    for (std::uint32_t k = 0; k < n; ++k) {
        VertexOperand uniform = row;
        uniform.index += k;
        p.Arith(op, dest.Mask(kLetters[k]), uniform, source);
    }
}

// One bone: its index and weight, each scaled, into t5.x and t5.w, then the routine.
void BoneSite(VertexProgramAssembler& p, const char* component) {
    p.Arith(VertexOp::MUL, TmpDst(5).Mask("x"), Uni(8).Swizzle("xxxx"), In(2).Swizzle(component));
    p.Arith(VertexOp::MUL, TmpDst(5).Mask("w"), Uni(8).Swizzle("yyyy"), In(3).Swizzle(component));
    p.Call(kRoutine, 8);
}

// Unlike the game-idiom program of the generator tests, this one sums its bones by weight (into t7) before
// the view rows, as the pose does.
VertexProgramAssembler PoseProgram() {
    VertexProgramAssembler p;
    p.At(0).Arith(VertexOp::MUL, TmpDst(8), Uni(9).Swizzle("wwww"), In(0));
    p.Arith(VertexOp::MUL, TmpDst(9), Uni(9).Swizzle("zzzz"), In(1));
    p.Arith(VertexOp::MOV, TmpDst(15).Mask("xy"), Uni(10).Swizzle("xxxx"));
    p.Cmp(Uni(11), 3, 3, Tmp(15));  // x: c11.x <= count, y: c11.y <= count
    p.Arith(VertexOp::MOV, TmpDst(1).Mask("w"), Uni(15).Swizzle("xxxx"));
    p.Arith(VertexOp::MOV, TmpDst(7), Uni(16));  // c16 is zero
    const std::uint32_t skinned = p.IfU(0, 0, 0);
    const std::uint32_t count = p.IfU(2, 0, 0);
    BoneSite(p, "xxxx");
    BoneSite(p, "yyyy");
    p.IfC(CondX(true), p.Here() + 4, 0);
    BoneSite(p, "zzzz");
    p.IfC(CondY(true), p.Here() + 4, 0);
    BoneSite(p, "wwww");
    const std::uint32_t single = p.Here();
    p.Arith(VertexOp::MUL, TmpDst(5).Mask("x"), Uni(8).Swizzle("xxxx"), In(2).Swizzle("xxxx"));
    p.Arith(VertexOp::MOV, TmpDst(5).Mask("w"), Uni(15).Swizzle("xxxx"));
    p.Call(kRoutine, 8);
    p.Arith(VertexOp::MOV, TmpDst(1).Mask("xyz"), Tmp(7));
    const std::uint32_t rigid = p.Here();
    Chain(p, VertexOp::DP4, 3, TmpDst(1), Uni(kPalette), In(0));
    const std::uint32_t after = p.Here();
    // Patch the two IFUs now that their parts are placed.
    p.At(skinned).IfU(0, rigid, after - rigid);
    p.At(count).IfU(2, single, 3);
    p.At(after);
    Chain(p, VertexOp::DP4, 3, TmpDst(2), Uni(4), Tmp(1));
    Chain(p, VertexOp::DP4, 4, Out(0), Uni(0), Tmp(2));
    p.Arith(VertexOp::MOV, Out(3).Mask("xyz"), Tmp(2).Neg());
    Chain(p, VertexOp::DP3, 3, TmpDst(3), Uni(kPalette), In(1));
    Chain(p, VertexOp::DP3, 3, TmpDst(4), Uni(4), Tmp(3));
    // The tint block the surface analysis needs, with its inner block.
    const std::uint32_t tint = p.Here();
    p.IfU(3, tint + 14, 0);
    p.Arith(VertexOp::MOV, TmpDst(10), Uni(kTint));
    p.Arith(VertexOp::MOV, TmpDst(11), Uni(kTint + 1));
    for (std::uint32_t k = 0; k < 3; ++k) {
        p.Arith(VertexOp::DP3, TmpDst(12).Mask("x"), Uni(kTint + 2 + k).Neg(), Tmp(4));
    }
    p.IfU(4, tint + 8, 0);
    p.Arith(VertexOp::MUL, TmpDst(13), Uni(kTint + 5).Swizzle("xxxx"), In(5));
    for (std::uint32_t k = 0; k < 3; ++k) {
        p.Arith(VertexOp::MOV, TmpDst(14).Mask("x"), Uni(kTint + 2 + k).Swizzle("wwww"));
    }
    p.Cmp(Uni(kTint + 6).Swizzle("yyyy"), 0, 0, Tmp(10));
    while (p.Here() < tint + 14) {
        p.Nop();
    }
    p.End();
    // The skinning routine: the bone's rows from a0, its normal rows, and the weighted sum.
    p.At(kRoutine).Arith(VertexOp::MOVA, VertexDestination{}.Mask("x"), Tmp(5));
    Chain(p, VertexOp::DP4, 3, TmpDst(6), Uni(kPalette).Relative(1), Tmp(8));
    Chain(p, VertexOp::DP3, 3, TmpDst(14), Uni(kPalette).Relative(1), Tmp(9));
    p.Mad(TmpDst(7).Mask("xyz"), Tmp(6), Tmp(5).Swizzle("wwww"), Tmp(7));
    p.Nop();
    return p;
}

struct Vertex {
    Vec4 position;
    Vec4 normal{0, 0, 1, 0};
    Vec4 indices;
    Vec4 weights;
    Vec4 unused{};
    Vec4 tint{1, 1, 1, 1};
};

void SetRows(std::array<Vec4, 96>& f, std::uint32_t first, const std::array<Vec4, 3>& rows) {
    for (std::uint32_t r = 0; r < 3; ++r) {
        f[first + r] = rows[r];
    }
}

// Registers shared by every case: a rotated, translated view and model, six distinct bones, the scales.
std::array<Vec4, 96> Registers() {
    std::array<Vec4, 96> f{};
    f[0] = {0.1f, 0, 0, 0};
    f[1] = {0, 0.1f, 0, 0};
    f[2] = {0, 0, -0.01f, -0.5f};
    f[3] = {0, 0, 0, 1};
    SetRows(f, 4, {{{0.8f, -0.6f, 0, 3.25f}, {0.6f, 0.8f, 0, -1.5f}, {0, 0, 1, -20.0f}}});
    f[8] = {3.0f, 0.01f, 0, 0};  // bone index x 3 rows, weight in hundredths
    f[9] = {0, 0, 1.0f, 1.25f};  // normal and position scales
    f[15] = {1, 1, 1, 1};
    for (std::uint32_t bone = 0; bone < 6; ++bone) {
        const float b = static_cast<float>(bone);
        const float c = std::cos(0.4f * b);
        const float s = std::sin(0.4f * b);
        SetRows(f, kPalette + 3 * bone,
                {{{c, 0, s, 1.5f * b}, {0, 1.0f + 0.1f * b, 0, -0.75f * b}, {-s, 0, c, 0.5f + b}}});
    }
    return f;
}

struct Case {
    const char* name;
    std::uint32_t bools;
    float count;
    Vec4 thresholds;
};

class VertexGeometryPoseLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_vertex_pose_lavapipe");
        VertexShaderDraw draw(PoseProgram());
        draw.Outputs({{0, {0, 1, 2, 3}}, {3, {18, 19, 20, N}}});
        build_ = draw.Generate();
        ASSERT_TRUE(build_.ok) << build_.error;
        ASSERT_NE(build_.shader.temporal_program, nullptr);
        layout_ = build_.shader.temporal_program->View().hook_layout;
        std::string error;
        runner_ = vulkan::OffscreenVulkanRunner::Create(&error, true, true);
        ASSERT_NE(runner_, nullptr) << error;
    }

    // The generated text with a store of each vertex's view vector after everything the program wrote.
    std::string ProbedSource() const {
        std::string text = build_.shader.source;
        text.insert(layout_.main_end, "    pose_probe[gl_VertexIndex] = vec4(pica_view.xyz, 1.0);\n");
        text.insert(layout_.declarations_end,
                    "layout(set = 0, binding = 6, std430) buffer PoseProbe { vec4 pose_probe[]; };\n");
        return text;
    }

    // The view vectors the GPU writes for the vertices.
    std::vector<Vec4> Draw(const std::vector<Vertex>& vertices, std::uint32_t bools, const std::array<Vec4, 96>& f) {
        vulkan::OffscreenDraw draw;
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(ProbedSource(), vulkan::ShaderStage::Vertex, "pose_probe.vert",
                                                 &draw.vertex_spirv));
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(
            "#version 450\nlayout(location=0) out vec4 color;\nvoid main() { color = vec4(1.0); }\n",
            vulkan::ShaderStage::Fragment, "white.frag", &draw.fragment_spirv));
        // The block as the renderer fills it (std140): b, then i at 16 and f at 80.
        draw.uniform_data.resize(80 + sizeof(f));
        std::memcpy(draw.uniform_data.data(), &bools, sizeof(bools));
        std::memcpy(draw.uniform_data.data() + 80, f.data(), sizeof(f));
        draw.storage_binding = 6;
        draw.storage_data.resize(vertices.size() * sizeof(Vec4));
        draw.vertex_data.resize(vertices.size() * sizeof(Vertex));
        std::memcpy(draw.vertex_data.data(), vertices.data(), draw.vertex_data.size());
        draw.vertex_stride = sizeof(Vertex);
        draw.vertex_count = static_cast<std::uint32_t>(vertices.size());
        for (const std::uint32_t location : vulkan::SpirvInputLocations(draw.vertex_spirv)) {
            draw.vertex_attributes.push_back({location, 4, location < 6 ? location * 16 : 0});
        }
        vulkan::OffscreenImage image;
        std::string error;
        EXPECT_TRUE(runner_->Draw(draw, image, &error)) << error;
        std::vector<Vec4> views(vertices.size());
        if (image.storage_data.size() >= views.size() * sizeof(Vec4)) {
            std::memcpy(views.data(), image.storage_data.data(), views.size() * sizeof(Vec4));
        }
        return views;
    }

    VertexShaderBuild build_;
    PicaVertexShaderHookLayout layout_;
    std::unique_ptr<vulkan::OffscreenVulkanRunner> runner_;
};

TEST_F(VertexGeometryPoseLavapipe, ThePosePlacesEveryVertexAtMinusTheViewVectorTheProgramWrites) {
    ASSERT_TRUE(layout_.transform.Available());
    ASSERT_TRUE(layout_.skeleton.Available());
    EXPECT_EQ(layout_.skeleton.maximum_influences, 4);
    EXPECT_EQ(layout_.skeleton.enable_boolean_uniform, 0);
    EXPECT_EQ(layout_.skeleton.multiple_influence_boolean_uniform, 2);
    ASSERT_TRUE(layout_.surface.Available());
    ASSERT_TRUE(layout_.surface.position_scale.Available());
    ASSERT_NE(layout_.flags & Frelk::RendererDuomar::kPicaVertexHookViewVector, 0u);

    // Six vertices, each on its own bones with its own weights (hundredths summing to 100).
    std::vector<Vertex> vertices;
    for (std::uint32_t v = 0; v < 6; ++v) {
        const float x = static_cast<float>(v);
        Vertex vertex;
        vertex.position = {1.5f - 0.5f * x, 0.25f * x * x - 1.0f, 2.0f + 0.75f * x, 1.0f};
        vertex.indices = {x, static_cast<float>((v + 1) % 6), static_cast<float>((v + 3) % 6),
                          static_cast<float>((v + 4) % 6)};
        vertex.weights = {40.0f - x, 30.0f, 20.0f + x, 10.0f};
        vertices.push_back(vertex);
    }
    const Case cases[] = {
        {"rigid", 0, 4, {0, 0, 0, 0}},
        {"one bone", 1u << 0, 4, {0, 0, 0, 0}},
        {"two bones: both thresholds above the count", (1u << 0) | (1u << 2), 2, {3, 4, 0, 0}},
        {"three bones: the fourth's threshold above the count", (1u << 0) | (1u << 2), 3, {3, 4, 0, 0}},
        {"four bones", (1u << 0) | (1u << 2), 4, {3, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        std::array<Vec4, 96> f = Registers();
        f[10] = {c.count, 0, 0, 0};
        f[11] = c.thresholds;
        const std::vector<Vec4> views = Draw(vertices, c.bools, f);
        std::vector<std::uint8_t> uniforms(sizeof(f));
        std::memcpy(uniforms.data(), f.data(), sizeof(f));
        Pose pose(layout_, c.bools, uniforms, kIdentityMatrix);
        ASSERT_TRUE(pose.valid) << c.name;
        for (std::size_t v = 0; v < vertices.size(); ++v) {
            std::array<float, 3> placed{};
            ASSERT_TRUE(pose.Position(vertices[v].position, vertices[v].indices, vertices[v].weights, placed))
                << c.name << ", vertex " << v;
            EXPECT_EQ(views[v][3], 1.0f) << c.name << ", vertex " << v << " was not drawn";
            for (int axis = 0; axis < 3; ++axis) {
                // The GPU sums in float, the pose in double rounded once per product: a few float steps of
                // the magnitudes involved (about 30).
                EXPECT_NEAR(placed[axis], -views[v][axis], 3e-5) << c.name << ", vertex " << v << ", axis " << axis;
            }
        }
    }
}

}  // namespace
