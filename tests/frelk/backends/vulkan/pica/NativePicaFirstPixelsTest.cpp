// First pixels: PICA draws from real command lists through the front end, the submission queue and the
// plan builder, submitted through the Vulkan backend's SubmitPicaDraw on lavapipe (validation on, any
// message fails), each read back from its own native target. A textured quad, an indexed mesh with 8-bit
// indices and a triangle fan are compared, at points two pixels inside their triangles, with a CPU
// rasterisation that interpolates the vertex colour and texture coordinate, samples the decoded guest
// texture at its nearest texel and evaluates the combiners with EvaluatePicaTevProgram (within 1/255);
// the fan's pixels equal those of the same triangles drawn as a list.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawBridge.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"
#include "runtime/pica/shaders/PicaTevProgram.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/pica/textures/PicaTextureDecode.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/pica/shaders/TevStageWords.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"
#include "tests/pica/support/VertexProgramAssembler.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Memory = wexor::test::PicaCaptureMemoryFixture;
using namespace WexorNativeGame;

constexpr std::uint32_t kList = Memory::kVramPhysical + 0x80000;
constexpr std::uint32_t kAttributes = Memory::kHeapPhysical + 0x4000;
constexpr std::uint32_t kColourOffset = 0x1000;
constexpr std::uint32_t kTexcoordOffset = 0x2000;
constexpr std::uint32_t kIndexOffset = 0x3000;
constexpr std::uint32_t kTexture = Memory::kHeapPhysical + 0x10000;
constexpr std::uint16_t kDrawArrays = 0x22E;
constexpr std::uint16_t kDrawElements = 0x22F;
constexpr std::uint16_t kProgramIndex = 0x2CB;
constexpr std::uint16_t kProgramData = 0x2CC;
constexpr std::uint16_t kDescriptorIndex = 0x2D5;
constexpr std::uint16_t kDescriptorData = 0x2D6;
constexpr unsigned kSide = 64;  // framebuffer and target, in pixels
constexpr unsigned kTextureSide = 8;
constexpr unsigned kTopologyList = 0;
constexpr unsigned kTopologyFan = 2;

struct Vertex {
    float x, y;            // clip space
    std::uint8_t rgba[4];  // primary colour
    float u, v;
};

// A mesh as the guest stores it: positions (float3), colours (float4: a vertex program's outputs are not
// normalised, so bytes would saturate) and texture coordinates (float2) in three arrays, and optionally
// 8-bit indices.
struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint8_t> indices;  // empty: drawn in vertex order
    unsigned topology = kTopologyList;
};

// The triangles a mesh rasterises as, in vertex order.
std::vector<std::array<Vertex, 3>> Triangles(const Mesh& mesh) {
    std::vector<Vertex> order;
    if (mesh.indices.empty()) {
        order = mesh.vertices;
    } else {
        for (const std::uint8_t index : mesh.indices) {
            order.push_back(mesh.vertices.at(index));
        }
    }
    std::vector<std::array<Vertex, 3>> triangles;
    if (mesh.topology == kTopologyFan) {
        for (std::size_t i = 2; i < order.size(); ++i) {
            triangles.push_back({order[0], order[i - 1], order[i]});
        }
    } else {
        for (std::size_t i = 0; i + 2 < order.size(); i += 3) {
            triangles.push_back({order[i], order[i + 1], order[i + 2]});
        }
    }
    return triangles;
}

// Stage 0 multiplies the primary colour by texture 0; stages 1-5 pass it on.
void SetCombiners(PicaRegisterStateBuilder& registers) {
    registers.Set(0xC0, TevSources(0, 3, 0, 0, 3, 0)).Set(0xC1, 0).Set(0xC2, TevPair(1, 1)).Set(0xC3, 0);
    for (int stage = 1; stage < 6; ++stage) {
        const std::uint16_t base = static_cast<std::uint16_t>(kTevStageBases[stage]);
        registers.Set(base, kTevPassThrough.sources).Set(base + 1, 0).Set(base + 2, 0).Set(base + 3, 0);
    }
}

PicaRegisterStateBuilder Registers(std::uint32_t colourBuffer, const Mesh& mesh) {
    PicaRegisterStateBuilder b;
    b.SetAttributeBase(kAttributes)
        .SetAttributeCount(3)
        .SetAttribute(0, 3, 3, false)
        .SetAttribute(1, 3, 4, false)
        .SetAttribute(2, 3, 2, false)
        .SetLoader(0, 0, 12, {0})
        .SetLoader(1, kColourOffset, 16, {1})
        .SetLoader(2, kTexcoordOffset, 8, {2})
        .SetVertexCount(static_cast<std::uint32_t>(mesh.indices.empty() ? mesh.vertices.size() : mesh.indices.size()))
        .SetTopology(mesh.topology)
        .SetColorBuffer(colourBuffer, 0)
        .SetDepthBuffer(colourBuffer + 0x40000, 3)
        .SetFramebufferSize(kSide, kSide, false)
        .SetWritesAllowed(true, true)
        .SetColorWriteMask(0xF)
        .SetBlend(true, 0, 0, 1, 0, 1, 0)  // source times one: the combiner output as it is
        .SetViewport(kSide / 2.0f, kSide / 2.0f, 0, 0)
        .SetOutputMap(0, {0, 1, 2, 3})
        .SetOutputMap(1, {8, 9, 10, 11})
        .SetOutputMap(2, {12, 13, 0x1F, 0x1F})
        .SetOutputMapTotal(3)
        .SetVertexShaderOutputMask(0x7)
        .SetVertexShaderEntry(0)
        .SetTexture(0, kTextureSide, kTextureSide, kTexture, 0)
        .SetTextureSampling(0, 0, 2, 2, false, false, false);
    if (!mesh.indices.empty()) {
        b.SetIndexArray(kIndexOffset, false);
    }
    // Three vertex shader inputs, input n from attribute n.
    b.Set(0x2B9, 0xA0000002).Set(0x2BB, 0x210);
    SetCombiners(b);
    return b;
}

void AppendProgram(PicaCommandListBuilder& list) {
    VertexProgramAssembler program;
    program.Arith(VertexOp::MOV, Out(0), In(0));
    program.Arith(VertexOp::MOV, Out(1), In(1));
    program.Arith(VertexOp::MOV, Out(2), In(2));
    program.End();
    list.Write(kProgramIndex, 0);
    for (std::uint32_t i = 0; i < program.Extent(); ++i) {
        list.Write(kProgramData, program.Program()[i]);
    }
    list.Write(kDescriptorIndex, 0);
    for (std::uint32_t i = 0; i < program.DescriptorCount(); ++i) {
        list.Write(kDescriptorData, program.Descriptors()[i]);
    }
}

template <typename T>
std::vector<std::uint8_t> BytesOf(const std::vector<T>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// A point of the target in pixels and what the CPU expects there.
struct Expected {
    float x, y;
    std::array<float, 4> rgba;
};

class NativePicaFirstPixelsTest : public NativePicaFrameTest {
protected:
    void SetUp() override {
        NativePicaFrameTest::SetUp();
        // Every texel its own colour, so that a wrong coordinate or row order shows.
        for (unsigned i = 0; i < kTextureSide * kTextureSide; ++i) {
            const auto c = static_cast<std::uint8_t>(i);
            const std::array<std::uint8_t, 4> texel = {static_cast<std::uint8_t>(0xFF - 3 * c),
                                                       static_cast<std::uint8_t>(40 + 2 * c),
                                                       static_cast<std::uint8_t>(c * 37), 0xFF};
            texture_.insert(texture_.end(), texel.begin(), texel.end());
        }
        ASSERT_TRUE(memory_.WritePhysical(kTexture, texture_));
        std::string error;
        ASSERT_TRUE(Wexor::Renderer::DecodePicaTextureRgba8(0, kTextureSide, kTextureSide, texture_, decoded_, &error))
            << error;
        std::array<std::uint32_t, 0x300> file{};
        PicaRegisterStateBuilder combiners;
        SetCombiners(combiners);
        for (std::size_t i = 0; i < file.size(); ++i) {
            file[i] = combiners.Value(static_cast<std::uint16_t>(i));
        }
        ASSERT_EQ(Frelk::RendererDuomar::DecodePicaTevProgram(file, tev_), Frelk::RendererDuomar::kPicaTevDecodeOk);
    }

    // The mesh's guest arrays written, its command list run through the front end, and the one plan the
    // queue's draw builds.
    WexorPicaVulkanDrawPlan Plan(const Mesh& mesh, std::uint32_t colourBuffer) {
        std::vector<float> positions;
        std::vector<float> colours;
        std::vector<float> texcoords;
        for (const Vertex& v : mesh.vertices) {
            positions.insert(positions.end(), {v.x, v.y, -0.5f});  // inside the PICA depth range (-w to 0)
            for (const std::uint8_t c : v.rgba) {
                colours.push_back(c / 255.0f);
            }
            texcoords.insert(texcoords.end(), {v.u, v.v});
        }
        EXPECT_TRUE(memory_.WritePhysical(kAttributes, BytesOf(positions)));
        EXPECT_TRUE(memory_.WritePhysical(kAttributes + kColourOffset, BytesOf(colours)));
        EXPECT_TRUE(memory_.WritePhysical(kAttributes + kTexcoordOffset, BytesOf(texcoords)));
        if (!mesh.indices.empty()) {
            EXPECT_TRUE(memory_.WritePhysical(kAttributes + kIndexOffset, mesh.indices));
        }
        WexorNativePicaSubmissionQueue queue(memory_.View(), false);
        WexorNativePicaFrontend frontend(&queue);
        PicaCommandListBuilder list;
        AppendProgram(list);
        Registers(colourBuffer, mesh).AppendTo(list);
        list.Write(mesh.indices.empty() ? kDrawArrays : kDrawElements, 1);
        std::string error;
        EXPECT_TRUE(SubmitList(frontend, list, kList, &error)) << error;
        std::vector<WexorPicaDrawSubmission> draws = queue.TakePendingDraws();
        WexorPicaVulkanDrawPlan plan;
        if (draws.size() != 1) {
            ADD_FAILURE() << "the list made " << draws.size() << " draws";
            return plan;
        }
        EXPECT_TRUE(BuildWexorPicaVulkanDrawPlanAndConsumeResources(draws[0], plan, &error, &shaders_)) << error;
        return plan;
    }

    // The plan drawn in a frame of its own through SubmitPicaDraw, and its target read back (one word of
    // four UNORM bytes a texel, rows as the target stores them).
    std::vector<std::uint32_t> Draw(Backend& vulkan, const WexorPicaVulkanDrawPlan& plan) {
        const std::uint64_t recorded = vulkan.PicaDrawSubmissionCounts().recordedDraws;
        OpenFrame(0);
        // With NRI-owned draws on, the frame records in an NRI-owned scope as the running renderer's does;
        // without them the draw takes the plain Vulkan path.
        if (Probe::OwnedDrawsEnabled(vulkan)) {
            EXPECT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
        }
        std::string error;
        EXPECT_TRUE(SubmitWexorPicaVulkanDrawPlan(vulkan, plan, &error, 1, nullptr)) << error;
        Probe::EndNativePicaPass(vulkan);
        CloseFrame();
        EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().recordedDraws, recorded + 1) << "the draw was not recorded";
        for (const auto& [key, target] : Probe::NativePicaTargets(vulkan)) {
            if (key.colorAddress == plan.drawState.color_physical_address) {
                EXPECT_EQ(target.width, kSide);
                EXPECT_EQ(target.height, kSide);
                return ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                  false);
            }
        }
        ADD_FAILURE() << "no target for the draw's colour buffer";
        return {};
    }

    // The texel nearest to (u, v): the first row the guest stores is the top one, at v = 1.
    std::array<float, 4> Texel(float u, float v) const {
        const auto clamp = [](float c) {
            return std::clamp(static_cast<int>(std::floor(c * kTextureSide)), 0, static_cast<int>(kTextureSide) - 1);
        };
        const std::size_t at = (static_cast<std::size_t>(clamp(1.0f - v)) * kTextureSide + clamp(u)) * 4;
        return {decoded_[at] / 255.0f, decoded_[at + 1] / 255.0f, decoded_[at + 2] / 255.0f, decoded_[at + 3] / 255.0f};
    }

    // Pixel x grows with clip x; the target's first row is at clip y = 1.
    static std::array<float, 2> Pixel(const Vertex& v) { return {(v.x + 1.0f) * kSide / 2, (1.0f - v.y) * kSide / 2}; }

    // Per triangle, its corners and edge midpoints each moved two pixels inside both edges that meet there
    // (the midpoints inside their own edge), and its centroid; points whose texel is not certain within a
    // pixel are left out.
    std::vector<Expected> Expectations(const Mesh& mesh) const {
        std::vector<Expected> points;
        for (const std::array<Vertex, 3>& t : Triangles(mesh)) {
            std::array<std::array<float, 2>, 3> p = {Pixel(t[0]), Pixel(t[1]), Pixel(t[2])};
            const float cx = (p[0][0] + p[1][0] + p[2][0]) / 3;
            const float cy = (p[0][1] + p[1][1] + p[2][1]) / 3;
            std::vector<std::array<float, 2>> candidates = {{cx, cy}};
            for (int i = 0; i < 3; ++i) {
                const auto& a = p[i];
                const auto& b = p[(i + 1) % 3];
                const auto& c = p[(i + 2) % 3];
                const auto unit = [](float dx, float dy) {
                    const float n = std::hypot(dx, dy);
                    return std::array<float, 2>{dx / n, dy / n};
                };
                const auto ab = unit(b[0] - a[0], b[1] - a[1]);
                const auto ac = unit(c[0] - a[0], c[1] - a[1]);
                const float half = std::acos(std::clamp(ab[0] * ac[0] + ab[1] * ac[1], -1.0f, 1.0f)) / 2;
                const auto bisector = unit(ab[0] + ac[0], ab[1] + ac[1]);
                const float along = 2.0f / std::sin(half);
                candidates.push_back({a[0] + bisector[0] * along, a[1] + bisector[1] * along});
                // The midpoint of ab moved two pixels toward c, perpendicular to ab.
                std::array<float, 2> normal = {-ab[1], ab[0]};
                if (normal[0] * (c[0] - a[0]) + normal[1] * (c[1] - a[1]) < 0) {
                    normal = {-normal[0], -normal[1]};
                }
                candidates.push_back({(a[0] + b[0]) / 2 + 2 * normal[0], (a[1] + b[1]) / 2 + 2 * normal[1]});
            }
            for (const auto& q : candidates) {
                // The pixel whose centre is nearest, and the barycentric weights of that centre.
                const float x = std::floor(q[0]) + 0.5f;
                const float y = std::floor(q[1]) + 0.5f;
                const auto edge = [](const std::array<float, 2>& a, const std::array<float, 2>& b, float px, float py) {
                    return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
                };
                const float area = edge(p[0], p[1], p[2][0], p[2][1]);
                const std::array<float, 3> w = {edge(p[1], p[2], x, y) / area, edge(p[2], p[0], x, y) / area,
                                                edge(p[0], p[1], x, y) / area};
                if (std::min({w[0], w[1], w[2]}) < 0) {
                    continue;  // the corner of a sliver: its pixel centre falls outside
                }
                const auto uv = [&](float px, float py) {
                    const std::array<float, 3> k = {edge(p[1], p[2], px, py) / area, edge(p[2], p[0], px, py) / area,
                                                    edge(p[0], p[1], px, py) / area};
                    return std::array<float, 2>{k[0] * t[0].u + k[1] * t[1].u + k[2] * t[2].u,
                                                k[0] * t[0].v + k[1] * t[1].v + k[2] * t[2].v};
                };
                const auto [u, v] = uv(x, y);
                bool certain = true;
                for (const auto& [dx, dy] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}}) {
                    const auto [nu, nv] = uv(x + dx, y + dy);
                    certain = certain && Texel(nu, nv) == Texel(u, v);
                }
                if (!certain) {
                    continue;
                }
                Frelk::RendererDuomar::PicaTevInputs inputs;
                // The rasteriser hands the combiners an 8-bit primary colour.
                for (int c = 0; c < 4; ++c) {
                    inputs.primary[c] =
                        std::round(w[0] * t[0].rgba[c] + w[1] * t[1].rgba[c] + w[2] * t[2].rgba[c]) / 255.0f;
                }
                inputs.primary_fragment = inputs.primary;
                inputs.textures[0] = Texel(u, v);
                points.push_back({x, y, Frelk::RendererDuomar::EvaluatePicaTevProgram(tev_, inputs)});
            }
        }
        return points;
    }

    // Every expected point of the mesh against the picture, within 1/255 a channel.
    void ExpectPixels(const std::vector<std::uint32_t>& picture, const Mesh& mesh) {
        ASSERT_EQ(picture.size(), std::size_t{kSide} * kSide);
        const std::vector<Expected> points = Expectations(mesh);
        EXPECT_GE(points.size(), 2 * Triangles(mesh).size());
        for (const Expected& point : points) {
            const auto px = static_cast<std::size_t>(point.x);
            const auto py = static_cast<std::size_t>(point.y);
            const std::uint32_t word = picture[py * kSide + px];
            std::array<float, 4> got{};
            std::array<float, 4> want{};
            for (int c = 0; c < 4; ++c) {
                got[c] = static_cast<float>((word >> (8 * c)) & 0xFF);
                want[c] = point.rgba[c] * 255.0f;
            }
            const bool near = std::equal(got.begin(), got.end(), want.begin(),
                                         [](float g, float w) { return std::abs(g - w) <= 1.0f; });
            EXPECT_TRUE(near) << "pixel " << px << "," << py << ": " << testing::PrintToString(got) << " for "
                              << testing::PrintToString(want);
        }
    }

    Memory memory_;
    WexorPicaVulkanShaderSourceCache shaders_;
    std::vector<std::uint8_t> texture_;
    std::vector<std::uint8_t> decoded_;
    Frelk::RendererDuomar::PicaTevProgram tev_;
};

TEST_F(NativePicaFirstPixelsTest, DrawsFromCommandListsShowTheCombinedTextureAndColourOfTheirTriangles) {
    Backend& vulkan = Start();
    // A quad over most of the target, its texture upright, as two triangles of six vertices.
    const Vertex a{-0.75f, -0.75f, {255, 40, 40, 255}, 0.0f, 0.0f};
    const Vertex b{0.75f, -0.75f, {40, 255, 40, 255}, 1.0f, 0.0f};
    const Vertex c{0.75f, 0.75f, {40, 40, 255, 255}, 1.0f, 1.0f};
    const Vertex d{-0.75f, 0.75f, {255, 255, 255, 255}, 0.0f, 1.0f};
    const Mesh quad{{a, b, c, a, c, d}, {}, kTopologyList};
    // A pentagon around a centre vertex, indexed by bytes: five triangles.
    Mesh mesh;
    mesh.vertices.push_back({0.0f, 0.05f, {200, 200, 200, 255}, 0.5f, 0.5f});
    for (int i = 0; i < 5; ++i) {
        const float angle = 0.4f + 6.2831853f * static_cast<float>(i) / 5;
        mesh.vertices.push_back({0.85f * std::cos(angle),
                                 0.85f * std::sin(angle),
                                 {static_cast<std::uint8_t>(60 + 40 * i), static_cast<std::uint8_t>(250 - 45 * i),
                                  static_cast<std::uint8_t>(30 * i), 255},
                                 0.5f + 0.45f * std::cos(angle),
                                 0.5f + 0.45f * std::sin(angle)});
    }
    mesh.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 1};
    // The same pentagon's outline as a fan from its first corner, and that fan's triangles as a list.
    Mesh fan;
    fan.vertices.assign(mesh.vertices.begin() + 1, mesh.vertices.end());
    fan.topology = kTopologyFan;
    Mesh fanList;
    for (const std::array<Vertex, 3>& triangle : Triangles(fan)) {
        fanList.vertices.insert(fanList.vertices.end(), triangle.begin(), triangle.end());
    }

    const std::vector<std::uint32_t> quadPicture = Draw(vulkan, Plan(quad, Memory::kVramPhysical));
    ExpectPixels(quadPicture, quad);
    const std::vector<std::uint32_t> meshPicture = Draw(vulkan, Plan(mesh, Memory::kVramPhysical + 0x10000));
    ExpectPixels(meshPicture, mesh);
    const std::vector<std::uint32_t> fanPicture = Draw(vulkan, Plan(fan, Memory::kVramPhysical + 0x20000));
    ExpectPixels(fanPicture, fan);
    const std::vector<std::uint32_t> listPicture = Draw(vulkan, Plan(fanList, Memory::kVramPhysical + 0x30000));
    EXPECT_EQ(fanPicture, listPicture);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
