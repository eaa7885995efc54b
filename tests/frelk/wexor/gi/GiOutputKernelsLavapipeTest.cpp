// The output and upsample kernels on lavapipe against their float CPU twins over random receivers,
// non-receivers and non-finite colours, and the normal code's GLSL against its CPU encoder.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiNormalCodecGlsl.h"
#include "frelk/wexor/gi/kernels/DiffuseGiOutputShader.h"
#include "frelk/wexor/gi/kernels/DiffuseGiUpsampleShader.h"
#include "frelk/wexor/passes/DiffuseGiAdapter.h"
#include "tests/frelk/wexor/gi/support/GiComputeRunner.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::GiComputeRunner;
using wexor::test::gi::GiDispatch;
using wexor::test::gi::StoredAsHalf;
using wexor::test::vulkan::CompileGlsl;
using wexor::test::vulkan::ShaderStage;
using wexor::test::vulkan::TargetEnvironment;

// Runs each kernel through GiComputeRunner, reads the result back and compares it with C++
// functions fed the same arrays. The flow is the same in the three tests: fill inputs from a fixed
// seed, add buffers and images, upload, run the compiled SPIR-V, then check element by element.
// ExpectTexels compares the image kernels, while the codec test compares raw words. Special mixes
// NaN, infinities and oversized values into the colours, so both sides must also agree on bad
// input. Counts of lit texels keep a comparison of nothing but default values from passing.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result. After a
// failed compile the caller still receives whatever words the compiler left.
std::vector<std::uint32_t> Spirv(const std::string& source, const char* name) {
    const auto compiled = CompileGlsl(source, ShaderStage::Compute, name, TargetEnvironment::Vulkan1_2);
    EXPECT_TRUE(compiled.ok) << compiled.log;
    return compiled.words;
}

// A float within one ulp of another (or both the same non-finite value).
bool WithinOneUlp(float got, float expected) {
    // Plain equality covers equal infinities and zeros of either sign. NaN compares unequal to
    // everything, so a NaN on either side makes this false.
    return got == expected || std::nextafter(expected, kInf) == got || std::nextafter(expected, -kInf) == got;
}

// Expects row-major texels: four floats each in j, one in a, and one TexelOutput each in cpu. The
// J image stores half floats, so its channels go through StoredAsHalf, while A comes from a 32-bit
// float image and gets one ulp of tolerance.
void ExpectTexels(const std::vector<float>& j, const std::vector<float>& a, const std::vector<TexelOutput>& cpu,
                  std::uint32_t width, const char* what) {
    // Both sizes are settled before the loop indexes j and a by the CPU count.
    ASSERT_EQ(j.size(), cpu.size() * 4);
    ASSERT_EQ(a.size(), cpu.size());
    int mismatches = 0;
    // Stops after eight bad texels, so a kernel that is wrong everywhere does not flood the log.
    for (std::size_t i = 0; i < cpu.size() && mismatches < 8; ++i) {
        bool ok = WithinOneUlp(a[i], cpu[i].a);
        for (int c = 0; c < 4; ++c) {
            ok = ok && StoredAsHalf(j[i * 4 + c], cpu[i].j[c]);
        }
        if (!ok) {
            ++mismatches;
            // The index is turned back into a position: with width 21, texel 45 is printed as (3,
            // 2).
            ADD_FAILURE() << what << " texel (" << i % width << ", " << i / width << "): gpu J (" << j[i * 4] << ", "
                          << j[i * 4 + 1] << ", " << j[i * 4 + 2] << ", " << j[i * 4 + 3] << ") A " << a[i]
                          << ", cpu J (" << cpu[i].j[0] << ", " << cpu[i].j[1] << ", " << cpu[i].j[2] << ", "
                          << cpu[i].j[3] << ") A " << cpu[i].a;
        }
    }
}

// Replaces a value in 4 of 16 cases on average: NaN, either infinity, or the value scaled by
// 100000. A value of 1.5 then becomes 150000, above both the 10 and the 65504 used as limits in
// the output test.
float Special(std::mt19937& random, float value) {
    switch (random() % 16) {
        case 0:
            return std::nanf("");
        case 1:
            return kInf;
        case 2:
            return -kInf;
        case 3:
            return value * 1.0e5f;  // beyond any limit
        default:
            return value;
    }
}

TEST(GiLavapipeOutputKernel, FinalAndNeutralModesMatchTheCpuTexel) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    GiComputeRunner runner;
    ASSERT_TRUE(runner.Valid());
    // The 15 by 9 viewport starts at (3, 2) in a 21 by 13 image, so it ends before column 18 and
    // row 11 and leaves a border on all four sides. Neither image side is a multiple of eight,
    // which exercises the partly filled last groups.
    const std::uint32_t bw = 21, bh = 13, vx = 3, vy = 2, vw = 15, vh = 9;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    // Colour and geometry cover the viewport alone, 135 records of four floats, while the output
    // images cover the full 21 by 13.
    std::vector<float> colour(vw * vh * 4);
    std::vector<float> geometry(vw * vh * 4);
    for (std::size_t i = 0; i < vw * vh; ++i) {
        for (int c = 0; c < 4; ++c) {
            colour[i * 4 + c] = Special(random, value(random));
        }
        // Receivers, zero records, zero normals, non-positive and non-finite depths.
        const std::uint32_t kind = random() % 6;
        // Kind 0 is the one case with a finite, non-zero normal and a positive finite depth. Kind
        // 2 clears the normal but keeps depth 3, kind 5 spoils just the normal's z, and kinds 1, 3
        // and 4 set the depth to 0, -1 and infinity.
        geometry[i * 4 + 0] = kind == 2 ? 0.0f : value(random);
        geometry[i * 4 + 1] = kind == 2 ? 0.0f : value(random);
        geometry[i * 4 + 2] = kind == 2 ? 0.0f : (kind == 5 ? std::nanf("") : 1.0f);
        geometry[i * 4 + 3] = kind == 1 ? 0.0f : (kind == 3 ? -1.0f : (kind == 4 ? kInf : 3.0f));
    }
    // The spacing is at least 48 bytes, the size of one record of three rows of four 4-byte
    // values, so the neutral record cannot overlap the final one.
    const VkDeviceSize align = std::max<VkDeviceSize>(runner.UniformOffsetAlignment(), 48);
    // The third value of the viewport row selects the mode: 0 here for final, 1 below for neutral.
    // The loop reads it back to choose which count to expect.
    OutputShaderParams final{{bw, bh, vx, vy}, {vw, vh, 0, 1}, {10.0f, 0, 0, 0}};
    OutputShaderParams neutral{{bw, bh, vx, vy}, {vw, vh, 1, 1}, {65504.0f, 0, 0, 0}};
    const std::uint32_t params = runner.AddBuffer(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, align * 2, 48);
    const std::uint32_t colourBinding = runner.AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, colour.size() * 4);
    const std::uint32_t geometryBinding = runner.AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, geometry.size() * 4);
    const std::uint32_t illumination = runner.AddImage(VK_FORMAT_R16G16B16A16_SFLOAT, bw, bh);
    const std::uint32_t accessibility = runner.AddImage(VK_FORMAT_R32_SFLOAT, bw, bh);
    runner.Upload(params, &final, sizeof(final), 0);
    // Both records sit in one buffer, and the dynamic offset of the dispatch selects between them
    // without a new upload.
    runner.Upload(params, &neutral, sizeof(neutral), align);
    runner.Upload(colourBinding, colour);
    runner.Upload(geometryBinding, geometry);
    const std::vector<std::uint32_t> spirv = Spirv(BuildDiffuseGiOutputShader(), "output");
    // The 0 and 1 are record indices, turned into byte offsets by the multiplication with align.
    for (const auto& [p, offset, name] : {std::tuple{final, 0u, "final"}, std::tuple{neutral, 1u, "neutral"}}) {
        SCOPED_TRACE(name);
        // Rounding up by eights gives 3 by 2 groups, enough for 24 by 16 texels and so for the
        // whole 21 by 13 image.
        ASSERT_TRUE(runner.Run(
            {spirv}, {GiDispatch{0, (bw + 7) / 8, (bh + 7) / 8, {static_cast<std::uint32_t>(offset * align)}}}));
        std::vector<TexelOutput> cpu;
        int receivers = 0;
        for (std::uint32_t y = 0; y < bh; ++y) {
            for (std::uint32_t x = 0; x < bw; ++x) {
                // The CPU twin is evaluated for the border texels too, so the kernel must write
                // the right defaults outside the viewport.
                cpu.push_back(OutputTexelF32(p, x, y, colour.data(), geometry.data()));
                // Alpha is exactly 1 or the texel is not counted; the comparison yields 0 or 1,
                // which is added to the total.
                receivers += cpu.back().j[3] == 1.0f;
            }
        }
        // The images are read before the next pass of the loop, because both modes write to the
        // same pair.
        ExpectTexels(runner.ReadImage(illumination), runner.ReadImage(accessibility), cpu, bw, name);
        if (p.viewport[2] == 1) {
            EXPECT_EQ(receivers, 0);  // neutral: alpha 0 and A 1 everywhere
        } else {
            // Proves that the random data produced real receivers; without it, matching defaults
            // everywhere would count as success.
            EXPECT_GT(receivers, 20);
        }
    }
    // Outside the viewport the final mode keeps the defaults.
    EXPECT_EQ(OutputTexelF32(final, 0, 0, colour.data(), geometry.data()).a, 1.0f);
}

// Two fronto-parallel surfaces at different depths, split at a column: output texels near the split find
// every bilinear tap on the other surface and fall back to the 4 x 4 search.
struct UpsampleScene {
    UpsampleShaderParams params;
    // These belong to the work grid and hold four floats per work pixel.
    std::vector<float> colour, geometry, shadingGeometry;
    // These belong to the output grid: guide holds two words per texel, depth bits and then the
    // normal code, and shadingGuide holds one normal code.
    std::vector<std::uint32_t> guide, shadingGuide;
};

// Builds a 32 by 24 output grid and a work grid that is smaller by the factor, rounded up: factor
// 4 gives 8 by 6. The same seed gives the same scene, and the random draws happen in a fixed
// order, so an added or moved draw changes all the data after it.
UpsampleScene MakeScene(std::uint32_t factor, std::uint32_t phase, bool shading, std::uint32_t seed) {
    const std::uint32_t ow = 32, oh = 24;
    UpsampleScene s;
    const std::uint32_t ww = (ow + factor - 1) / factor, wh = (oh + factor - 1) / factor;
    s.params.output_extent[0] = ow;
    s.params.output_extent[1] = oh;
    s.params.output_extent[2] = 1;
    // This flag tells the kernel to use the shading normals. The test has to agree with it when it
    // decides whether to pass the shading arrays or nullptr to the CPU twin.
    s.params.output_extent[3] = shading ? kUpsampleShadingNormals : 0;
    s.params.work[0] = ww;
    s.params.work[1] = wh;
    s.params.work[2] = factor;
    s.params.work[3] = phase;
    // The same camera for both grids: a work pixel covers factor x factor output texels.
    const float tx = 0.8f, ty = 0.6f;
    // The scale makes up for a work grid that reaches past the output edge after rounding up. With
    // 32 by 24 and factors 1, 2 and 4 the division is exact, so both scales are 1.
    const float sx = static_cast<float>(ww * factor) / static_cast<float>(ow);
    const float sy = static_cast<float>(wh * factor) / static_cast<float>(oh);
    const float rowX[4] = {2 * tx, 0, -tx, 0.5f}, rowY[4] = {0, -2 * ty, ty, 0};
    const float workX[4] = {2 * tx * sx, 0, -tx, 0}, workY[4] = {0, -2 * ty * sy, ty, 0};
    std::copy(rowX, rowX + 4, s.params.output_x);
    std::copy(rowY, rowY + 4, s.params.output_y);
    std::copy(workX, workX + 4, s.params.work_x);
    std::copy(workY, workY + 4, s.params.work_y);
    s.params.surface[0] = 0.05f;
    s.params.surface[1] = 0.02f;
    s.params.surface[2] = 0.9f;
    s.params.surface[3] = 8.0f;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 3.0f);
    std::uniform_real_distribution<float> tilt(-0.3f, 0.3f);
    // The split at 13 is not a multiple of 2 or 4, so it falls inside a work pixel. With factor 4,
    // output texel 12 has its centre at 12.5 and depth 4, while work pixel 3, which covers it, has
    // its centre at 14 and depth 6.
    const auto depthAt = [&](float outputX) { return outputX < 13.0f ? 4.0f : 6.0f; };
    const auto normalOf = [&]() {
        // The z part is 1 before scaling, so the length is at least 1 and the division cannot hit
        // zero.
        std::array<float, 3> n = {tilt(random), tilt(random), 1.0f};
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        return std::array<float, 3>{n[0] / l, n[1] / l, n[2] / l};
    };
    for (std::uint32_t y = 0; y < wh; ++y) {
        for (std::uint32_t x = 0; x < ww; ++x) {
            // The work pixel's centre in output texels, so that depthAt sees both grids in the
            // same units.
            const float centre = (static_cast<float>(x) + 0.5f) * static_cast<float>(factor);
            const auto n = normalOf();
            // About one work pixel in seven becomes a hole with an all-zero record. Its normal was
            // drawn beforehand, so a hole uses up as many random numbers as a receiver.
            const bool receiver = random() % 7 != 0;
            const float depth = depthAt(centre);
            s.geometry.insert(s.geometry.end(),
                              {receiver ? n[0] : 0, receiver ? n[1] : 0, receiver ? n[2] : 0, receiver ? depth : 0});
            for (int c = 0; c < 4; ++c) {
                s.colour.push_back(Special(random, value(random)));
            }
            const auto sn = normalOf();
            // Shading normals are filled in for holes as well and whether or not shading is on, so
            // the buffer is complete in both modes.
            s.shadingGeometry.insert(s.shadingGeometry.end(), {sn[0], sn[1], sn[2], 1.0f});
        }
    }
    for (std::uint32_t y = 0; y < oh; ++y) {
        for (std::uint32_t x = 0; x < ow; ++x) {
            const bool receiver = random() % 9 != 0;
            const float depth = depthAt(static_cast<float>(x) + 0.5f);
            // The depth travels as its bit pattern in a word; a hole stores 0, which is also the
            // pattern of depth 0.
            s.guide.push_back(receiver ? std::bit_cast<std::uint32_t>(depth) : 0u);
            // Zero cannot be mistaken for a normal, since the code of a usable normal has at least
            // 1 in both halves, as the codec test checks.
            s.guide.push_back(receiver ? Frelk::Wexor::DiffuseGiEncodeNormal(normalOf()) : 0u);
            s.shadingGuide.push_back(Frelk::Wexor::DiffuseGiEncodeNormal(normalOf()));
        }
    }
    return s;
}

TEST(GiLavapipeUpsampleKernel, FactorsAndPhasesMatchTheCpuTexel) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const std::vector<std::uint32_t> spirv = Spirv(BuildDiffuseGiUpsampleShader(), "upsample");
    // Factor 1 pairs the grids one to one, and the phases used stay below their factor. The seeds
    // work out as 20, 23, 24, 30 and 32, so no two cases share their random data.
    const struct {
        std::uint32_t factor, phase;
        bool shading;
    } cases[] = {{1, 0, false}, {2, 0, false}, {2, 1, true}, {4, 1, false}, {4, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("factor " + std::to_string(c.factor) + " phase " + std::to_string(c.phase));
        const UpsampleScene s = MakeScene(c.factor, c.phase, c.shading, 17 + c.factor * 3 + c.phase);
        // A new runner per case, because the work buffers change size with the factor: 768 records
        // for factor 1, but 48 for factor 4.
        GiComputeRunner runner;
        ASSERT_TRUE(runner.Valid());
        // 112 bytes are seven rows of 16, the rows that MakeScene fills.
        const std::uint32_t params = runner.AddBuffer(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 112);
        const std::uint32_t colour = runner.AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, s.colour.size() * 4);
        const std::uint32_t geometry = runner.AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, s.geometry.size() * 4);
        const std::uint32_t guide = runner.AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, s.guide.size() * 4);
        // The shading buffers are added and uploaded even when shading is off, because the kernel
        // has a single form that declares all eight bindings; the flag in the parameters decides
        // what is used.
        const std::uint32_t shadingGeometry =
            runner.AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, s.shadingGeometry.size() * 4);
        const std::uint32_t shadingGuide =
            runner.AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, s.shadingGuide.size() * 4);
        const std::uint32_t illumination = runner.AddImage(VK_FORMAT_R16G16B16A16_SFLOAT, 32, 24);
        const std::uint32_t accessibility = runner.AddImage(VK_FORMAT_R32_SFLOAT, 32, 24);
        runner.Upload(params, &s.params, sizeof(s.params));
        runner.Upload(colour, s.colour);
        runner.Upload(geometry, s.geometry);
        runner.Upload(guide, s.guide);
        runner.Upload(shadingGeometry, s.shadingGeometry);
        runner.Upload(shadingGuide, s.shadingGuide);
        // With groups of 8 by 8, 4 by 3 groups cover the 32 by 24 output exactly.
        ASSERT_TRUE(runner.Run({spirv}, {GiDispatch{0, 4, 3, {0}}}));
        std::vector<TexelOutput> cpu;
        int lit = 0;
        for (std::uint32_t y = 0; y < 24; ++y) {
            for (std::uint32_t x = 0; x < 32; ++x) {
                // Null shading pointers stand for the mode without shading normals and match the
                // flag in output_extent[3].
                cpu.push_back(UpsampleTexelF32(s.params, x, y, s.colour.data(), s.geometry.data(), s.guide.data(),
                                               c.shading ? s.shadingGeometry.data() : nullptr,
                                               c.shading ? s.shadingGuide.data() : nullptr));
                lit += cpu.back().j[3] == 1.0f;
            }
        }
        // Requires more than 200 of the 768 texels to have alpha 1, so that the comparison below
        // covers real filtering and not just defaults.
        EXPECT_GT(lit, 200);
        ExpectTexels(runner.ReadImage(illumination), runner.ReadImage(accessibility), cpu, 32, "upsample");
    }
}

TEST(GiLavapipeNormalCodec, GlslDecodesTheCpuCodeAndRoundTrips) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    // The codec text goes in before main, since GLSL needs functions declared before they are
    // called. One dispatch tests both directions: it encodes the normal in xyz and decodes the
    // CPU's code carried in w.
    const std::string source = std::string("#version 450\nlayout(local_size_x = 64) in;\n") +
                               "layout(std140, binding = 0) uniform P { uvec4 info; } p;\n"
                               "layout(std430, binding = 1) readonly buffer In { vec4 normals[]; };\n"
                               "layout(std430, binding = 2) writeonly buffer Out { uvec4 results[]; };\n" +
                               DiffuseGiNormalCodecGlsl() +
                               "void main() {\n"
                               "    uint i = gl_GlobalInvocationID.x;\n"
                               "    if (i >= p.info.x) { return; }\n"
                               "    uint code = dgi_encode_normal(normals[i].xyz);\n"
                               "    vec3 cpu = dgi_decode_normal(floatBitsToUint(normals[i].w));\n"
                               "    results[i] = uvec4(code, floatBitsToUint(cpu));\n"
                               "}\n";
    const std::vector<std::uint32_t> spirv = Spirv(source, "codec");
    // Slot 0 is looked up again at the end of the test, so (0, 0, -1) must stay first. The zero,
    // NaN and infinite entries are the three that must encode to 0.
    std::vector<std::array<float, 3>> normals = {{0, 0, -1},   {0, 0, 1},  {0, 0, 0},  {std::nanf(""), 0, 1},
                                                 {kInf, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0.5f, -0.5f, -0.5f}};
    std::mt19937 random(3);
    std::normal_distribution<float> gauss;
    // Three independent gaussian values, once normalised, spread the directions evenly over the
    // sphere. Filling up to 256 gives exactly four groups of 64.
    while (normals.size() < 256) {
        const std::array<float, 3> v = {gauss(random), gauss(random), gauss(random)};
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        normals.push_back({v[0] / l, v[1] / l, v[2] / l});
    }
    const std::uint32_t count = static_cast<std::uint32_t>(normals.size());
    GiComputeRunner runner;
    ASSERT_TRUE(runner.Valid());
    const std::uint32_t params = runner.AddBuffer(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 16);
    // Sixteen bytes per normal match the vec4 and uvec4 array elements in the kernel. The add
    // order of parameters, inputs and outputs follows its bindings 0, 1 and 2.
    const std::uint32_t inputs = runner.AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, count * 16);
    const std::uint32_t outputs = runner.AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, count * 16);
    const std::uint32_t info[4] = {count, 0, 0, 0};
    runner.Upload(params, info, sizeof(info));
    std::vector<float> packed;
    std::vector<std::uint32_t> cpuCodes;
    // The CPU encoder's code rides in w, for the GLSL decoder.
    for (const auto& n : normals) {
        cpuCodes.push_back(Frelk::Wexor::DiffuseGiEncodeNormal(n));
        // bit_cast keeps the code's exact bits, and the kernel reads them with floatBitsToUint
        // without doing arithmetic on them.
        packed.insert(packed.end(), {n[0], n[1], n[2], std::bit_cast<float>(cpuCodes.back())});
    }
    runner.Upload(inputs, packed);
    // The group count is rounded up, and the kernel's check against info.x drops any invocations
    // past the last normal. The parameter buffer is not dynamic, so the offset list stays empty.
    ASSERT_TRUE(runner.Run({spirv}, {GiDispatch{0, (count + 63) / 64, 1, {}}}));
    const std::vector<std::uint32_t> out = runner.Read<std::uint32_t>(outputs);
    for (std::uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE("normal " + std::to_string(i));
        // Four words come back per normal: the GPU's code, then the three components decoded from
        // the CPU's code.
        const std::uint32_t code = out[i * 4];
        const std::array<float, 3>& n = normals[i];
        // A usable normal is finite in all components and not all zero; it need not have unit
        // length.
        const bool usable =
            std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]) && (n[0] != 0 || n[1] != 0 || n[2] != 0);
        EXPECT_EQ(code, cpuCodes[i]);
        if (!usable) {
            // Together with the equality above, this makes both encoders return 0 for an unusable
            // normal; there is no direction to compare, so the remaining checks are skipped.
            EXPECT_EQ(code, 0u);
            continue;
        }
        // Both 16-bit halves start at 1, which keeps the code 0 free to mean no normal.
        EXPECT_GE(code & 0xFFFFu, 1u);
        EXPECT_GE(code >> 16, 1u);
        const std::array<float, 3> gpu = {std::bit_cast<float>(out[i * 4 + 1]), std::bit_cast<float>(out[i * 4 + 2]),
                                          std::bit_cast<float>(out[i * 4 + 3])};
        // The CPU decoder gets the same code as the GLSL one, so the narrow 1e-6 bound measures
        // just the difference between the decoders, while the wider bound also allows for rounding
        // to the grid.
        const std::array<float, 3> cpu = DiffuseGiDecodeNormalF32(cpuCodes[i]);
        // The input is normalised here because (0.5, -0.5, -0.5) has a length of about 0.87, while
        // the decoded result is a unit vector.
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(gpu[c], cpu[c], 1e-6f);
            // One step of the 16-bit grid is 2/65534 of the octahedron: well under 1e-4 on the sphere.
            EXPECT_NEAR(gpu[c], n[c] / l, 1e-4f);
        }
    }
    // (0, 0, -1) folds to a corner and decodes back to itself.
    EXPECT_EQ(cpuCodes[0], 65535u | (65535u << 16));
}

}  // namespace
