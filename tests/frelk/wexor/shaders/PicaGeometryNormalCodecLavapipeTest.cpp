// The geometry guide's normal codec on lavapipe: the same codes as a CPU transcription of the octahedral
// mapping (bit for bit on the axes, within one step per half where GLSL's division rounds otherwise) for
// random unit normals of both hemispheres, decoding back within the 16-bit quantisation, and 0 only for the
// zero vector.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/shaders/PicaGeometryNormalCodec.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

namespace vulkan = wexor::test::vulkan;
using namespace Frelk::Wexor;

// Sends 1024 normals through one compute dispatch and compares the words it returns with
// CpuEncode, the C++ side of the same mapping. ProbeShader joins the codec's GLSL to a main that
// writes four words per normal: the code, then the bits of the decoded x, y and z. The test splits
// those words again with the same stride of four. Three sizes have to stay in step: Normal and the
// std430 vec4, the local size of 64 and the number of normals, and the 16 bytes of output per
// normal.
constexpr const char* kEntry = "frelk_shaders_geometry_codec_lavapipe";

// Four floats make 16 bytes, the stride of the shader's vec4 array, because the vector is copied
// into the input buffer as raw bytes. The shader reads only xyz, so w is padding.
struct Normal {
    float x, y, z, w;
};

// packUnorm2x16 of p x 0.5 + 0.5, x in the low half; 0 is kept for "no normal".
std::uint32_t CpuEncode(const Normal& n) {
    const float s = std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z);
    // The negated comparison also catches a NaN sum, which is not greater than zero and so yields
    // 0 as well.
    if (!(s > 0.0f)) {
        return 0;
    }
    float px = n.x / s;
    float py = n.y / s;
    if (n.z < 0.0f) {
        // Both folded values are computed from the unfolded px and py, so neither may be assigned
        // before the other is ready. For (0, 0, -1) both start at 0 and fold to 1, which packs to
        // 0xFFFFFFFF. A negative zero passes the >= test and folds to the same corner.
        const float fx = (1.0f - std::fabs(py)) * (px >= 0.0f ? 1.0f : -1.0f);
        const float fy = (1.0f - std::fabs(px)) * (py >= 0.0f ? 1.0f : -1.0f);
        px = fx;
        py = fy;
    }
    const auto unorm = [](float v) {
        // A centre value of 0 becomes 0.5 x 65535 = 32767.5, which std::round takes away from zero
        // to 32768, so (0, 0, 1) packs to 0x80008000.
        return static_cast<std::uint32_t>(std::round(std::clamp(v * 0.5f + 0.5f, 0.0f, 1.0f) * 65535.0f));
    };
    // A normal such as (-1e-6, -1e-6, -1) folds to almost -1 on both axes and would pack to 0.
    // Lifting it to 1 keeps 0 free for the zero vector at a cost of one step in the low half.
    return std::max(unorm(px) | (unorm(py) << 16), 1u);
}

std::string ProbeShader() {
    return "#version 450\nlayout(local_size_x = 64) in;\n"
           "layout(std430, binding = 0) readonly buffer Inputs { vec4 normals[]; } inputs;\n"
           "layout(std430, binding = 1) writeonly buffer Outputs { uvec4 values[]; } outputs;\n" +
           std::string(PicaGeometryNormalCodecShaderText()) + R"glsl(
void main() {
    uint i = gl_GlobalInvocationID.x;
    uint code = pica_geometry_encode_normal(inputs.normals[i].xyz);
    vec3 decoded = pica_geometry_decode_normal(code);
    outputs.values[i] = uvec4(code, floatBitsToUint(decoded.x), floatBitsToUint(decoded.y), floatBitsToUint(decoded.z));
}
)glsl";
}

TEST(PicaGeometryNormalCodecLavapipe, TheShaderEncodesAsTheCpuAndDecodesWithinTheQuantisation) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    std::vector<Normal> normals = {{0, 0, 0, 0}, {0, 0, 1, 0},  {0, 0, -1, 0},
                                   {1, 0, 0, 0}, {0, -1, 0, 0}, {-0.0f, 0, -1, 0}};
    // Taken before the next push, so (0.6, -0.8, 0) falls under the one-step tolerance: its sum is
    // about 1.4 and the quotients are not exact.
    const std::size_t kExactCases = normals.size();
    normals.push_back({0.6f, -0.8f, 0.0f, 0.0f});
    std::mt19937 random(251);
    std::normal_distribution<float> gauss;
    // Stops at 1024 normals, 16 whole groups of 64. Normalised Gaussian triples spread evenly over
    // the sphere, so both hemispheres get about half of them.
    while (normals.size() < 64 * 16) {
        const float x = gauss(random), y = gauss(random), z = gauss(random);
        const float length = std::sqrt(x * x + y * y + z * z);
        // Drops triples too short to be divided by their length with confidence, including a
        // length of zero.
        if (length > 1e-3f) {
            normals.push_back({x / length, y / length, z / length, 0.0f});
        }
    }
    vulkan::ComputeDispatch dispatch;
    ASSERT_TRUE(vulkan::CompilesToValidSpirv(ProbeShader(), vulkan::ShaderStage::Compute, "geometry_codec.comp",
                                             &dispatch.compute_spirv));
    dispatch.input_data.resize(normals.size() * sizeof(Normal));
    std::memcpy(dispatch.input_data.data(), normals.data(), dispatch.input_data.size());
    // The division has no remainder only because the set is filled to a multiple of 64; a
    // remainder would leave the last normals undispatched.
    dispatch.group_count = static_cast<std::uint32_t>(normals.size() / 64);
    dispatch.output_size = normals.size() * 16;
    std::string error;
    auto runner = vulkan::OffscreenVulkanRunner::Create(&error);
    ASSERT_NE(runner, nullptr) << error;
    std::vector<std::byte> output;
    ASSERT_TRUE(runner->Dispatch(dispatch, output, &error)) << error;
    std::vector<std::uint32_t> words(normals.size() * 4);
    std::memcpy(words.data(), output.data(), words.size() * 4);
    int upper = 0, lower = 0, exact = 0;
    for (std::size_t i = 0; i < normals.size(); ++i) {
        const Normal& n = normals[i];
        SCOPED_TRACE(testing::Message() << "normal (" << n.x << ", " << n.y << ", " << n.z << ")");
        const std::uint32_t code = words[i * 4];
        const std::uint32_t expected = CpuEncode(n);
        if (i < kExactCases) {
            EXPECT_EQ(code, expected) << "an axis or a sum of exact halves";
        } else {
            // GLSL's division is not correctly rounded, so a half may land one step beside the CPU's.
            for (const int shift : {0, 16}) {
                // Converted to int so that the difference may be negative; unsigned halves would
                // wrap around instead.
                const int gpu = static_cast<int>((code >> shift) & 0xFFFFu);
                const int cpu = static_cast<int>((expected >> shift) & 0xFFFFu);
                EXPECT_LE(std::abs(gpu - cpu), 1) << "half at bit " << shift << ": GPU " << gpu << ", CPU " << cpu;
            }
            exact += code == expected ? 1 : 0;
        }
        if (i == 0) {
            EXPECT_EQ(code, 0u) << "the zero vector";
            for (int c = 1; c < 4; ++c) {
                EXPECT_EQ(std::bit_cast<float>(words[i * 4 + c]), 0.0f);
            }
            continue;
        }
        EXPECT_NE(code, 0u) << "a real normal never encodes to 0";
        (n.z < 0.0f ? lower : upper) += 1;
        // Words 1 to 3 of each group of four hold float bits, so they are reinterpreted and not
        // converted.
        const float d[3] = {std::bit_cast<float>(words[i * 4 + 1]), std::bit_cast<float>(words[i * 4 + 2]),
                            std::bit_cast<float>(words[i * 4 + 3])};
        // Half a step of 2/65535 on each octahedral axis turns the normal by at most about 1e-4.
        EXPECT_NEAR(d[0], n.x, 1e-4f);
        EXPECT_NEAR(d[1], n.y, 1e-4f);
        EXPECT_NEAR(d[2], n.z, 1e-4f);
    }
    // The bound is 1024 x 9 / 10 = 921, but the exact cases are not counted. Of the other 1018
    // codes, at least 922 must match, so at most 96 may differ.
    EXPECT_GT(exact, static_cast<int>(normals.size()) * 9 / 10) << "codes mostly bit for bit";
    // Normals with z = 0 count as upper. The two floors make sure that both the folded and the
    // unfolded branch have been exercised by many normals.
    EXPECT_GT(upper, 400);
    EXPECT_GT(lower, 400);
}

}  // namespace
