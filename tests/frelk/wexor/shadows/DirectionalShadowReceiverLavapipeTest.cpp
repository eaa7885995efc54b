// The directional shadow receiver drawn on lavapipe: one fragment per case calls
// `wexor_directional_shadow_visibility`, `pica_vsm_visibility` and `wexor_contact_shadow_visibility` over a
// synthetic atlas of four pages, a two-level page table (mapped, empty and unmapped pages) and a contact
// image, and each answer is checked against a CPU transcription of the receiver's steps written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "frelk/wexor/shadows/PicaDirectionalShadowReceiverUniforms.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::RendererDuomar;
namespace vulkan = wexor::test::vulkan;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;
using Block = PicaDirectionalShadowReceiverUniforms;

// Sends random receiver positions through the shader and through the Cpu struct and compares the
// answers. BaseBlock and FillLayout make the uniform block, while SetUp fills the atlas and
// contact texels; both sides read the same block and texels. Positions whose answer hangs on
// rounding are marked by Cpu and left out before drawing. Run then packs the rest into a storage
// buffer, draws a row with one pixel per case and returns the three visibilities held in that
// pixel.
constexpr std::uint32_t kSide = 268;  // two pages of 134 texels per row
constexpr std::uint32_t kContactSide = 8;
constexpr std::uint32_t kMaxCases = 256;
// Page table entries come in three forms: 0 is unmapped and sends the search to a coarser level,
// this value is mapped but empty and counts as fully lit, and another value n means atlas page n -
// 1.
constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

// The combined function takes just a normal, so the position reaches it through the global
// pica_view, which has to be declared ahead of the receiver's text and set before the call. Pixel
// centres lie at halves: the pixel at x = 3.5 becomes case 3 and reads entries 6 and 7.
std::string FragmentShader() {
    return "#version 450\n"
           "layout(set=0,binding=1,std430) readonly buffer Cases { vec4 cases[]; };\n"
           "layout(location=0) out vec4 result;\n"
           "vec3 pica_view;\n" +
           std::string(Frelk::Wexor::PicaDirectionalShadowLightingDeclarations()) +
           "void main() {\n"
           "    int i = int(gl_FragCoord.x);\n"
           "    vec3 position = cases[2 * i].xyz;\n"
           "    vec3 normal = cases[2 * i + 1].xyz;\n"
           "    pica_view = -position;\n"
           "    result = vec4(wexor_directional_shadow_visibility(normal).x,\n"
           "                  pica_vsm_visibility(position, vec3(0.0), vec3(0.0), normal),\n"
           "                  wexor_contact_shadow_visibility(position), 1.0);\n"
           "}\n";
}

// Same formula as GLSL smoothstep, and edge0 must be below edge1. For edges 22 and 24 an x of 23
// gives t = 0.5 and a result of 0.5.
float Smoothstep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Catches values on either side of an integer, 2.99995 as well as 3.00005 for a tolerance of 1e-4,
// where floor or ceil could differ between CPU and shader.
bool NearInteger(float v, float tolerance) {
    return std::fabs(v - std::round(v)) < tolerance;
}

// The receiver's steps for a receiver with no normal bias and zero slopes, in float as the shader computes.
struct Cpu {
    // The struct borrows the block and both images, so they must outlive it.
    const Block& block;
    const std::vector<float>& atlas;
    const std::vector<float>& contact;
    // Set by any step that comes too close to a decision boundary and not cleared again, so each
    // case needs a fresh Cpu.
    bool ambiguous = false;

    float Texel(int x, int y) const {
        x = std::clamp(x, 0, int(kSide) - 1);
        y = std::clamp(y, 0, int(kSide) - 1);
        return atlas[std::size_t(y) * kSide + std::size_t(x)];
    }

    // Cells are absolute and the origin is the lowest cell of the level's 8 x 8 window. With
    // origin (-4, -4), cell (1, -2) on level 1 is rx = 5, ry = 2, entry 64 + 16 + 5 = 85. A cell
    // outside the window counts as unmapped.
    std::uint32_t Page(int layout, int level, int cx, int cy) const {
        const Vec4& origin = block.layouts[layout].levels[level];
        const int rx = cx - int(origin[0]);
        const int ry = cy - int(origin[1]);
        if (rx < 0 || ry < 0 || rx > 7 || ry > 7) return 0;
        return block.layouts[layout].page_table[std::size_t(level * 64 + ry * 8 + rx)];
    }

    // Returns -1 for an unmapped page, which callers must test before using the result as a
    // visibility; otherwise the answer is the lit share from 0 to 1.
    float Filter(int layout, int level, const Vec3& light) {
        const float p = block.layouts[layout].levels[level][2];
        if (NearInteger(light[0] / p, 1e-4f) || NearInteger(light[1] / p, 1e-4f)) ambiguous = true;
        const int cx = int(std::floor(light[0] / p));
        const int cy = int(std::floor(light[1] / p));
        const std::uint32_t entry = Page(layout, level, cx, cy);
        if (entry == 0) return -1.0f;
        if (entry == kEmpty) return 1.0f;
        // A page is 128 texels wide, and the half texel moves the origin to texel centres. For a
        // page size of 8, light x = 10 gives 159.5: base texel 159, fraction 0.5.
        const float position[2] = {light[0] * (128.0f / p) - 0.5f, light[1] * (128.0f / p) - 0.5f};
        const float base[2] = {std::floor(position[0]), std::floor(position[1])};
        const float fraction[2] = {position[0] - base[0], position[1] - base[1]};
        if (fraction[0] < 1e-3f || fraction[0] > 1.0f - 1e-3f || fraction[1] < 1e-3f || fraction[1] > 1.0f - 1e-3f)
            ambiguous = true;
        const int radius = int(std::min<std::uint32_t>(block.extent[2], 2));
        const float texel = p / 128.0f;
        const float scale = 2.0f * std::max(4.0f * block.shadow_state[2], 65536.0f);
        // Moves the receiver towards smaller depth by a rounding allowance plus a bias that
        // doubles per level. With a maximum distance of 1000 the scale is 131072 (2^17). A page
        // size of 8 then makes both terms of the max 2^-23, and a page size of 16 makes the texel
        // term 2^-22, which wins.
        const float depth = light[2] - std::max(2.0f * std::exp2(-24.0f), 0.25f * texel / scale) -
                            block.shadow_state[3] * std::exp2(float(level));
        // 268 / 134 gives two pages per row; the lower bound of 1 keeps the modulo and division
        // below from dividing by zero.
        const std::uint32_t side = std::max(block.extent[0] / 134u, 1u);
        const std::uint32_t page = entry - 1;
        const float column = layout == 0 ? block.dissolve[2] : block.dissolve[3];
        // A page is stored as 134 texels, 128 plus a border of 3 on either side. The base texel
        // relative to its page is -1 to 127, so a radius of 2 reaches from -3 to 130; adding 3
        // gives 0 to 133, which just fits. A wider filter or a thinner border would read a
        // neighbouring page.
        const int ox = int(float(page % side) * 134.0f + (base[0] - float(cx) * 128.0f) + 3.0f + column);
        const int oy = int(float(page / side) * 134.0f + (base[1] - float(cy) * 128.0f) + 3.0f);
        // The outer taps share one texel's weight by the fraction, so the weights of an axis add
        // up to 2 * radius + 1. Radius 1 gives 1 - f, 1, 1, f, a total of 3; radius 0 leaves plain
        // bilinear weights.
        const auto weight = [&](int offset, float f) {
            return offset == -radius ? 1.0f - f : (offset == radius + 1 ? f : 1.0f);
        };
        float sum = 0.0f;
        for (int y = -radius; y <= radius + 1; ++y) {
            for (int x = -radius; x <= radius + 1; ++x) {
                const float stored = Texel(ox + x, oy + y);
                // A stored depth this close to the receiver could pass the comparison on one side
                // and fail on the other, changing the result by a whole tap.
                if (std::fabs(stored - depth) < 2e-6f) ambiguous = true;
                sum += (stored >= depth ? 1.0f : 0.0f) * weight(x, fraction[0]) * weight(y, fraction[1]);
            }
        }
        const float width = float(2 * radius + 1);
        return sum / (width * width);
    }

    // Picks the finest level whose reach of three pages from the camera covers the receiver. With
    // pages of 8, an offset of 20 stays on level 0 and 30 gives a ratio of 1.25, hence level 1; 60
    // would ask for level 2 and is clamped to the last of two levels.
    int FirstLevel(int layout, const Vec3& light) {
        const Vec4& camera = block.layouts[layout].camera_light;
        const float d = std::max(std::fabs(light[0] - camera[0]), std::fabs(light[1] - camera[1]));
        const float ratio = std::max(d / (3.0f * block.layouts[layout].levels[0][2]), 1.0f);
        // Near a power of two, ceil could choose different levels. A ratio of exactly 1 is left
        // out because it comes from the max and has a logarithm of exactly 0.
        if (ratio > 1.0f && NearInteger(std::log2(ratio), 1e-3f)) ambiguous = true;
        return std::clamp(int(std::ceil(std::log2(ratio))), 0, std::max(int(camera[3]) - 1, 0));
    }

    float LayoutVisibility(int layout, const Vec3& position) {
        const std::array<float, 16>& m = block.layouts[layout].input_to_light;
        Vec4 light{};
        for (int r = 0; r < 4; ++r)
            light[r] = m[r] * position[0] + m[4 + r] * position[1] + m[8 + r] * position[2] + m[12 + r];
        // Too small a w would blow up the division below; such a receiver is treated as lit.
        if (std::fabs(light[3]) <= 1e-7f) return 1.0f;
        const Vec3 l{light[0] / light[3], light[1] / light[3], light[2] / light[3]};
        if ((block.extent[3] & 1u) == 0 || l[2] < 0.0f || l[2] > 1.0f) return 1.0f;
        const Vec4& camera = block.layouts[layout].camera_light;
        const float maximum = block.shadow_state[2];
        const float scale = 2.0f * std::max(4.0f * maximum, 65536.0f);
        // Brings the light depth, which runs from 0 to 1, back to a length so that it can be
        // combined with the planar offsets.
        const float dz = (l[2] - camera[2]) * scale;
        const float distance =
            std::sqrt((l[0] - camera[0]) * (l[0] - camera[0]) + (l[1] - camera[1]) * (l[1] - camera[1]) + dz * dz);
        if (distance >= maximum) return 1.0f;
        const int count = int(camera[3]);
        const float d = std::max(std::fabs(l[0] - camera[0]), std::fabs(l[1] - camera[1]));
        float visibility = -1.0f;
        // Goes from fine to coarse and stops at the first mapped level.
        for (int level = FirstLevel(layout, l); level < count; ++level) {
            visibility = Filter(layout, level, l);
            if (visibility < 0.0f) continue;
            const float p = block.layouts[layout].levels[level][2];
            // The last quarter page before the level's reach blends into the next mapped coarser
            // level. With pages of 8 that is 22 to 24, and an offset of 23 mixes both halves
            // equally. When no coarser page is mapped, the result stays as it is.
            const float blend = Smoothstep(2.75f * p, 3.0f * p, d);
            if (blend > 0.0f) {
                for (int coarser = level + 1; coarser < count; ++coarser) {
                    const float next = Filter(layout, coarser, l);
                    if (next >= 0.0f) {
                        visibility = visibility + (next - visibility) * blend;
                        break;
                    }
                }
            }
            break;
        }
        // No level had a mapped page, so there is nothing to cast a shadow.
        if (visibility < 0.0f) return 1.0f;
        // The shadow fades over the last tenth of the distance: with a maximum of 1000 it is whole
        // at 900 and half gone at 950.
        const float fade = 1.0f - Smoothstep(0.9f * maximum, maximum, distance);
        // Strength may exceed 1, so the result needs a floor. A visibility of 0.5 becomes 0.6 at
        // strength 0.8, but would be -1 at strength 4.
        return std::max(0.0f, 1.0f - (1.0f - visibility) * std::clamp(block.shadow_state[0], 0.0f, 4.0f) * fade);
    }

    float Visibility(const Vec3& position) {
        const float displayed = LayoutVisibility(0, position);
        if ((block.extent[3] & 2u) == 0) return displayed;
        const float older = LayoutVisibility(1, position);
        // The weight is the share of the displayed layout: 0.3 means 30 percent displayed and 70
        // percent older.
        return older + (displayed - older) * block.dissolve[0];
    }

    float Contact(const Vec3& position) {
        if (block.receiver[1] < 0.5f) return 1.0f;
        const std::array<float, 16>& m = block.contact_projection;
        Vec4 clip{};
        for (int r = 0; r < 4; ++r)
            clip[r] = m[r] * position[0] + m[4 + r] * position[1] + m[8 + r] * position[2] + m[12 + r];
        if (clip[3] <= 0.0f) return 1.0f;
        // Maps clip space to 0..1 across the image. With the scale of 1/40 used below, x = 21
        // gives 0.7625, column 6 of 8; beyond 40 the position is off the image and lit.
        const float sx = clip[0] / clip[3] * 0.5f + 0.5f;
        const float sy = clip[1] / clip[3] * 0.5f + 0.5f;
        if (sx < 0.0f || sx > 1.0f || sy < 0.0f || sy > 1.0f) return 1.0f;
        if (NearInteger(sx * kContactSide, 1e-3f) || NearInteger(sy * kContactSide, 1e-3f)) ambiguous = true;
        // A coordinate of exactly 1 would give index 8, one past the last texel.
        const int x = std::min(int(sx * kContactSide), int(kContactSide) - 1);
        const int y = std::min(int(sy * kContactSide), int(kContactSide) - 1);
        const float c = contact[std::size_t(y) * kContactSide + std::size_t(x)];
        return std::max(0.0f, 1.0f - (1.0f - c) * std::clamp(block.shadow_state[0], 0.0f, 4.0f));
    }
};

// Copies the raw bytes, so T must be trivially copyable and laid out as the shader reads it.
template <typename T>
std::vector<std::byte> Bytes(const T* data, std::size_t count) {
    std::vector<std::byte> bytes(count * sizeof(T));
    std::memcpy(bytes.data(), data, bytes.size());
    return bytes;
}

// Light space = view space with z scaled about 0.5, so the cases can aim at texels and depths directly.
void FillLayout(PicaVirtualShadowLayoutUniforms& layout, std::mt19937& random) {
    layout.input_to_light = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-4f, 0, 0, 0, 0.5f, 1};
    layout.camera_light = {0.0f, 0.0f, 0.5f, 2.0f};
    // Eight pages from cell -4 cover -32 to 32 on this level and -64 to 64 on the next, so test
    // positions within 60 of the centre remain inside the coarser window.
    layout.levels[0] = {-4.0f, -4.0f, 8.0f, 0.0f};
    layout.levels[1] = {-4.0f, -4.0f, 16.0f, 0.0f};
    for (std::uint32_t i = 0; i < 128; ++i) {
        // One entry in six is unmapped and one is empty; picks 2 to 5 become entries 3, 4, 1 and
        // 2, so the four atlas pages are equally likely.
        const std::uint32_t pick = random() % 6;
        layout.page_table[i] = pick == 0 ? 0u : (pick == 1 ? kEmpty : 1 + pick % 4);
    }
}

class DirectionalShadowReceiverLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_directional_shadow_receiver_lavapipe");
        ASSERT_TRUE(vulkan::CompilesToValidSpirv(FragmentShader(), vulkan::ShaderStage::Fragment,
                                                 "directional_shadow_receiver.frag", &fragment_));
        std::string error;
        runner_ = vulkan::OffscreenVulkanRunner::Create(&error);
        // A fatal failure in SetUp keeps the test body from running, so Run can rely on the
        // runner.
        ASSERT_NE(runner_, nullptr) << error;
        std::mt19937 random(240);
        // Stored depths share the receivers' range, so comparisons go both ways; a texel at 1.0
        // instead leaves its receiver lit.
        std::uniform_real_distribution<float> depth(0.4998f, 0.5002f);
        for (float& texel : atlas_)
            texel = random() % 4 == 0 ? 1.0f : depth(random);
        std::uniform_real_distribution<float> shade(0.0f, 1.0f);
        for (float& texel : contact_)
            texel = shade(random);
    }

    // Gives one result per case in the same order, or none when the draw left no pixels; the
    // caller checks the size before indexing.
    std::vector<Vec4> Run(const Block& block, const std::vector<std::pair<Vec3, Vec3>>& cases) {
        std::vector<Vec4> packed;
        for (const auto& [position, normal] : cases) {
            packed.push_back({position[0], position[1], position[2], 0.0f});
            packed.push_back({normal[0], normal[1], normal[2], 0.0f});
        }
        const auto image = [](std::uint32_t binding, std::uint32_t side, const std::vector<float>& texels) {
            vulkan::OffscreenUintImage out;
            out.binding = binding;
            out.width = side;
            out.height = side;
            out.texels.resize(texels.size());
            // The image type holds unsigned words, so the floats are copied bit for bit and not
            // converted.
            std::memcpy(out.texels.data(), texels.data(), texels.size() * sizeof(float));
            return out;
        };
        vulkan::OffscreenDraw draw;
        draw.fragment_spirv = fragment_;
        draw.width = static_cast<std::uint32_t>(cases.size());
        draw.height = 1;
        draw.format = vulkan::ColorFormat::Rgba32F;
        // This binding and the image bindings 10 and 29 have to match the receiver's declarations.
        draw.uniform_binding = 12;
        draw.uniform_data = Bytes(&block, 1);
        draw.storage_data = Bytes(packed.data(), packed.size());
        draw.r32f_images.push_back(image(10, kSide, atlas_));
        draw.r32f_images.push_back(image(29, kContactSide, contact_));
        vulkan::OffscreenImage out;
        std::string error;
        EXPECT_TRUE(runner_->Draw(draw, out, &error)) << error;
        std::vector<Vec4> results;
        for (std::uint32_t x = 0; x < cases.size() && !out.pixels.empty(); ++x)
            results.push_back({out.Float(x, 0, 0), out.Float(x, 0, 1), out.Float(x, 0, 2), 0.0f});
        return results;
    }

    std::vector<std::uint32_t> fragment_;
    std::unique_ptr<vulkan::OffscreenVulkanRunner> runner_;
    std::vector<float> atlas_ = std::vector<float>(kSide * kSide);
    std::vector<float> contact_ = std::vector<float>(kContactSide * kContactSide);
};

Block BaseBlock(std::mt19937& random) {
    Block block{};
    block.shadow_state = {0.8f, 1.0f / kSide, 1000.0f, 0.0f};
    block.extent = {kSide, kSide, 1, 1};
    block.dissolve = {1.0f, 1.0f / kSide, 0.0f, 0.0f};
    FillLayout(block.layouts[0], random);
    return block;
}

TEST_F(DirectionalShadowReceiverLavapipe, VisibilityMatchesTheCpuTranscription) {
    std::mt19937 random(7);
    Block plain = BaseBlock(random);
    // Radius 2 with a depth bias per level; an older layout of another page table blended at 0.3; and a
    // contact shadow projecting the case plane onto the image.
    Block wide = plain;
    wide.extent[2] = 2;
    wide.shadow_state[3] = 2e-5f;
    Block blended = plain;
    // Bit 0 switches the shadow on and bit 1 adds the older layout, so 3 asks for both.
    blended.extent[3] = 3;
    blended.dissolve[0] = 0.3f;
    FillLayout(blended.layouts[1], random);
    Block contact = plain;
    contact.receiver[1] = 1.0f;
    contact.contact_projection = {1.0f / 40.0f, 0, 0, 0, 0, 1.0f / 40.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1};
    Block off = plain;
    off.extent[3] = 0;

    std::uniform_real_distribution<float> planar(-60.0f, 60.0f);
    std::uniform_real_distribution<float> height(-2.0f, 2.0f);  // light depths 0.4998..0.5002
    const Block* blocks[] = {&plain, &wide, &blended, &contact, &off};
    for (std::size_t b = 0; b < std::size(blocks); ++b) {
        const Block* block = blocks[b];
        std::vector<std::pair<Vec3, Vec3>> cases;
        // Draws positions until enough clear ones are found. Both functions have to run before the
        // flag is read, because either can set it.
        while (cases.size() < kMaxCases) {
            const Vec3 position{planar(random), planar(random), height(random)};
            Cpu cpu{*block, atlas_, contact_};
            cpu.Visibility(position);
            cpu.Contact(position);
            if (!cpu.ambiguous) cases.push_back({position, {0.0f, 0.0f, 0.0f}});
        }
        const std::vector<Vec4> gpu = Run(*block, cases);
        ASSERT_EQ(gpu.size(), cases.size());
        int partial = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            Cpu cpu{*block, atlas_, contact_};
            const float vsm = cpu.Visibility(cases[i].first);
            const float contactVisibility = cpu.Contact(cases[i].first);
            // The combined answer is the darker of the two, not their product, and fully lit when
            // bit 0 is off.
            const float combined = (block->extent[3] & 1u) == 0 ? 1.0f : std::min(vsm, contactVisibility);
            SCOPED_TRACE(testing::Message() << "block " << b << " case " << i << " (" << cases[i].first[0] << ", "
                                            << cases[i].first[1] << ", " << cases[i].first[2] << ")");
            EXPECT_NEAR(gpu[i][1], vsm, 1e-4f);
            EXPECT_NEAR(gpu[i][2], contactVisibility, 1e-5f);
            EXPECT_NEAR(gpu[i][0], combined, 1e-4f);
            // Counts fragments that are neither lit nor dark. Without a minimum, a scene lit
            // everywhere could match on both sides and test nothing; the block with shadows off is
            // exempt because it is lit throughout.
            if (vsm > 0.05f && vsm < 0.95f) ++partial;
        }
        if (block != &off) {
            EXPECT_GE(partial, 20) << "the atlas must leave fragments partly shadowed";
        }
    }
}

}  // namespace
