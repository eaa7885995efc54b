// The GTAO kernels dispatched through the render interface on lavapipe, as the ambient-occlusion pass
// dispatches them (8 x 8 groups over the half-resolution size, then 16 x 8 over the full size), over
// synthetic depth and normal guides: flat planes, invalid depth, a concave step, an odd size and the
// distance fade. Every texel of both outputs starts at a sentinel, so a texel left unwritten shows.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/shaders/MultiscaleGtaoShaders.h"
#include "tests/platform/nri/support/NriTestDevice.h"
#include "tests/support/Isolated.h"

namespace wexor::test::nri {
namespace {

using namespace ::nri;

// Scenes are computed analytically from the same ray formula as the kernels, so the view depth of
// each pixel is known without rendering anything. Run uploads the guides and the sentinels,
// dispatches the estimate at half size and then the resolve at full size with a barrier between
// them, and reads both images back to the CPU. The tests compare these outputs with values that
// follow from the geometry: zero occlusion on planes, a capped minimum beside a step, and a
// darkening scaled by distance. GtaoState carries the parameters through all of this and must
// match the constant block of the shaders byte for byte.
constexpr float kSentinel = -7.0f;
constexpr std::uint16_t kHalfSentinel = 0xC700;  // -7.0 as a half float
constexpr float kTan = 0.5f;                     // tangent of half the field of view on both axes
constexpr float kDepthScale = 100.0f;            // linear depth: z = depth x 100

// Sent to both kernels as raw bytes, so the order and size of the members are part of the
// interface. It takes 112 bytes: 16 for the integers and 16 for each of the rows of floats.
struct GtaoState {
    std::uint32_t extent[2] = {0, 0};
    // Fills the integers up to 16 bytes, so that the four-float rows after them start on a 16-byte
    // boundary.
    std::uint32_t padding = 0;
    std::uint32_t quality = 1;
    // With a tangent of 0.5 the ray's x is u - 0.5, running from -0.5 at the left edge to 0.5 at
    // the right. The row below gives y = 0.5 - v, so y points up while the rows count downwards.
    float view_x[4] = {2 * kTan, 0, -kTan, 0};
    float view_y[4] = {0, -2 * kTan, kTan, 0};
    float depth[4] = {0, 0, kDepthScale, 1};
    // The last two values are where the distance fade starts and ends. The scenes lie far nearer
    // than 60, so by default nothing is faded.
    float radius_fade[4] = {1.0f, 4.0f, 60.0f, 90.0f};
    // The last value caps the darkening: at 1 a pixel may go fully dark, at 0.2 its visibility
    // cannot drop below 0.8.
    float response[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float edge_filter[4] = {0.5f, 0.0f, 0, 0};
};
// Stops the build when the size differs from what the shaders declare. Members swapped within the
// same size would pass, so the order has to be kept by hand.
static_assert(sizeof(GtaoState) == Frelk::Renderer::kMultiscaleGtaoPushConstantBytes);

// All vectors are stored row by row from the top, with one float per pixel, except normals with
// four. A test may overwrite depth after the scene is built; z then still holds the value of the
// geometry.
struct Scene {
    std::uint32_t width = 0, height = 0;
    std::vector<float> depth;    // raw depth texels
    std::vector<float> normals;  // RGBA32F guide: normal x 0.5 + 0.5, alpha 1 where a normal exists
    std::vector<float> z;        // the view depth of each pixel, for the expectations
};

// Bands has one pair per half-size texel and visibility one value per full-size pixel. The flag
// bands_written turns false as soon as either channel of any texel still holds the sentinel.
struct GtaoOutput {
    std::uint32_t half_width = 0, half_height = 0;
    std::vector<std::array<float, 2>> bands;
    std::vector<float> visibility;
    bool bands_written = true;
};

// The pixel's ray per unit depth, as the kernels' `position` computes it.
std::array<float, 2> Ray(const GtaoState& s, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    // Adding 0.5 takes the pixel's centre. At a width of 2, pixel 0 has u = 0.25 and a ray x of
    // -0.25, and pixel 1 mirrors it at 0.25.
    const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
    return {s.view_x[0] * u + s.view_x[1] * v + s.view_x[2], s.view_y[0] * u + s.view_y[1] * v + s.view_y[2]};
}

// A plane through (0, 0, -distance) with unit normal n (facing the camera), or a step: the right half
// `step` closer.
Scene PlaneScene(const GtaoState& s, std::uint32_t w, std::uint32_t h, std::array<float, 3> n, float distance,
                 float step = 0.0f) {
    Scene scene{w, h, {}, {}, {}};
    // Callers pass rounded normals such as (0.766, 0, 0.643), so the length is brought to 1 before
    // the vector is written to the guide.
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& c : n)
        c /= length;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto r = Ray(s, x, y, w, h);
            // A point at depth z on the ray is (z rx, z ry, -z). Putting it into the plane
            // equation and solving for z gives this quotient; for the normal (0, 0, 1) it is
            // simply the distance. The normal must face the camera over the whole image, or the
            // divisor reaches zero and z is no longer a positive depth.
            float z = (-distance * n[2]) / (n[0] * r[0] + n[1] * r[1] - n[2]);
            // The integer division puts the middle column of an odd width into the near half: at
            // width 17 the step covers columns 8 to 16. The normals are left as they are, so the
            // edge is a pure jump in depth.
            if (x >= w / 2) z -= step;
            scene.z.push_back(z);
            scene.depth.push_back(z / kDepthScale);
            // Maps -1..1 to 0..1, so a component of 0 is stored as 0.5 and one of 1 as 1.
            for (float c : n)
                scene.normals.push_back(c * 0.5f + 0.5f);
            scene.normals.push_back(1.0f);
        }
    }
    return scene;
}

// Decodes the sign bit, five exponent bits and ten mantissa bits. The sentinel 0xC700 has the sign
// set, exponent 17 and mantissa 768, which gives -(768 + 1024) x 2^-8 = -7.
float HalfToFloat(std::uint16_t h) {
    const int exponent = (h >> 10) & 31, mantissa = h & 1023;
    const float sign = (h & 0x8000) != 0 ? -1.0f : 1.0f;
    // Zero and subnormal numbers have no implicit leading one, so the mantissa is scaled as it is.
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    if (exponent == 31) return mantissa != 0 ? std::numeric_limits<float>::quiet_NaN() : sign * INFINITY;
    return sign * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

class MultiscaleGtaoLavapipe : public NriLavapipeTest {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_gtao_lavapipe");
        nri = std::make_unique<NriTestDevice>();
        // A fatal failure in SetUp keeps the test body from running, so Run can rely on a valid
        // device.
        ASSERT_TRUE(nri->Valid());
    }

    // The copy commands recorded in Run refer to this buffer, so the caller has to hold the
    // returned owner until the results are read back.
    Owned<Buffer> Upload(const void* data, std::size_t size) {
        auto buffer = MakeBuffer(MemoryLocation::HOST_UPLOAD, {size});
        std::memcpy(Core().MapBuffer(*buffer, 0, size), data, size);
        return buffer;
    }

    // Sizes are narrowed to 16 bits, so neither side may exceed 65535.
    Owned<Texture> Texture2D(TextureUsageBits usage, Format format, std::uint32_t w, std::uint32_t h) {
        return MakeTexture(
            {TextureType::TEXTURE_2D, usage, format, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)});
    }

    GtaoOutput Run(const Scene& scene, GtaoState state);
};

GtaoOutput MultiscaleGtaoLavapipe::Run(const Scene& scene, GtaoState state) {
    // The half size rounds up so that an odd last column or row still gets a texel: 17 x 9 becomes
    // 9 x 5.
    const std::uint32_t w = scene.width, h = scene.height, hw = (w + 1) / 2, hh = (h + 1) / 2;
    // The state is passed by value, so the size is filled in on a copy and the caller can use one
    // state for scenes of any size.
    state.extent[0] = w;
    state.extent[1] = h;
    const auto sampledStorage = TextureUsage::SHADER_RESOURCE | TextureUsage::SHADER_RESOURCE_STORAGE;
    auto depth = Texture2D(TextureUsage::SHADER_RESOURCE, Format::R32_SFLOAT, w, h);
    auto normals = Texture2D(TextureUsage::SHADER_RESOURCE, Format::RGBA32_SFLOAT, w, h);
    auto raw = Texture2D(sampledStorage, Format::RG16_SFLOAT, hw, hh);
    auto output = Texture2D(sampledStorage, Format::R32_SFLOAT, w, h);
    // Two half floats per texel, one for each band.
    const std::vector<std::uint16_t> rawSentinel(std::size_t{hw} * hh * 2, kHalfSentinel);
    const std::vector<float> outputSentinel(std::size_t{w} * h, kSentinel);
    auto depthData = Upload(scene.depth.data(), scene.depth.size() * 4);
    auto normalData = Upload(scene.normals.data(), scene.normals.size() * 4);
    auto rawData = Upload(rawSentinel.data(), rawSentinel.size() * 2);
    auto outputData = Upload(outputSentinel.data(), outputSentinel.size() * 4);

    auto depthView = MakeView({depth.get(), Texture2DViewType::SHADER_RESOURCE_2D});
    auto normalView = MakeView({normals.get(), Texture2DViewType::SHADER_RESOURCE_2D});
    auto rawSampled = MakeView({raw.get(), Texture2DViewType::SHADER_RESOURCE_2D});
    auto rawStorage = MakeView({raw.get(), Texture2DViewType::SHADER_RESOURCE_STORAGE_2D});
    auto outputStorage = MakeView({output.get(), Texture2DViewType::SHADER_RESOURCE_STORAGE_2D});
    Descriptor* samplerHandle = nullptr;
    // Checks in this function are non-fatal because GoogleTest's fatal assertions need a function
    // returning void, and Run returns its result.
    EXPECT_EQ(Core().CreateSampler(nri->Device(), SamplerDesc{}, samplerHandle), Result::SUCCESS);
    Owned<Descriptor> sampler{samplerHandle, Core().DestroyDescriptor};

    // One descriptor per range. The position in this list has to agree with the position in the
    // two arrays of views below, since range i is filled from element i.
    const DescriptorRangeDesc ranges[] = {{0, 1, DescriptorType::TEXTURE, Stage::COMPUTE_SHADER},
                                          {1, 1, DescriptorType::TEXTURE, Stage::COMPUTE_SHADER},
                                          {2, 1, DescriptorType::TEXTURE, Stage::COMPUTE_SHADER},
                                          {3, 1, DescriptorType::STORAGE_TEXTURE, Stage::COMPUTE_SHADER},
                                          {4, 1, DescriptorType::SAMPLER, Stage::COMPUTE_SHADER}};
    const DescriptorSetDesc setDesc{0, ranges, 5};
    const RootConstantDesc constants{0, sizeof(GtaoState), Stage::COMPUTE_SHADER};
    auto layout = MakeLayout({&constants, 1, &setDesc, 1, Stage::COMPUTE_SHADER, true});
    // Sized for exactly two sets of the layout above: three sampled textures, one storage texture
    // and one sampler each, so 6, 2 and 2.
    auto pool = MakePool({.descriptorSetMaxNum = 2, .samplerMaxNum = 2, .textureMaxNum = 6, .storageTextureMaxNum = 2});
    DescriptorSet* sets[2] = {};
    EXPECT_EQ(Core().AllocateDescriptorSets(*pool, *layout, 0, sets, 2), Result::SUCCESS);
    // The first kernel never reads binding 2: it holds the depth there.
    const Descriptor* estimate[] = {depthView.get(), normalView.get(), depthView.get(), rawStorage.get(),
                                    sampler.get()};
    // Binding 2 is now the estimate just written, and the storage binding points at the full-size
    // output.
    const Descriptor* resolve[] = {depthView.get(), normalView.get(), rawSampled.get(), outputStorage.get(),
                                   sampler.get()};
    for (int s = 0; s < 2; ++s) {
        const Descriptor* const* d = s == 0 ? estimate : resolve;
        const DescriptorRangeUpdateDesc updates[] = {
            {d, 1, 0}, {d + 1, 1, 0}, {d + 2, 1, 0}, {d + 3, 1, 0}, {d + 4, 1, 0}};
        Core().UpdateDescriptorRanges(*sets[s], 0, 5, updates);
    }
    // Both pipelines use the same layout, so switching between them needs only another descriptor
    // set.
    Owned<Pipeline> first{nri->CreateComputePipeline(*layout, Frelk::Renderer::BuildMultiscaleGtaoShader(),
                                                     Frelk::Renderer::kMultiscaleGtaoShaderName),
                          Core().DestroyPipeline};
    Owned<Pipeline> second{nri->CreateComputePipeline(*layout, Frelk::Renderer::BuildMultiscaleGtaoResolveShader(),
                                                      Frelk::Renderer::kMultiscaleGtaoResolveShaderName),
                           Core().DestroyPipeline};
    GtaoOutput result{hw, hh, {}, {}, true};
    if (first == nullptr || second == nullptr) {
        ADD_FAILURE() << "the kernels did not compile";
        return result;
    }

    CommandBuffer& cb = nri->CommandBuffer();
    const AccessLayoutStage sampled{Access::SHADER_RESOURCE, Layout::SHADER_RESOURCE, Stage::COMPUTE_SHADER};
    // Starting from undefined lets the old contents be dropped, which is fine because the uploads
    // below fill each texture completely.
    const TextureBarrierDesc toCopy[] = {
        Transition(*depth, kUndefined, kCopyDestination), Transition(*normals, kUndefined, kCopyDestination),
        Transition(*raw, kUndefined, kCopyDestination), Transition(*output, kUndefined, kCopyDestination)};
    Core().CmdBarrier(cb, {nullptr, 0, toCopy, 4});
    // The pitches are in bytes: 4 per texel for depth and output, 16 for the four-float normals,
    // and 4 for a pair of half floats in the raw image.
    Core().CmdUploadBufferToTexture(cb, *depth, {}, *depthData, {0, w * 4, w * h * 4});
    Core().CmdUploadBufferToTexture(cb, *normals, {}, *normalData, {0, w * 16, w * h * 16});
    Core().CmdUploadBufferToTexture(cb, *raw, {}, *rawData, {0, hw * 4, hw * hh * 4});
    Core().CmdUploadBufferToTexture(cb, *output, {}, *outputData, {0, w * 4, w * h * 4});
    const TextureBarrierDesc toUse[] = {
        Transition(*depth, kCopyDestination, sampled), Transition(*normals, kCopyDestination, sampled),
        Transition(*raw, kCopyDestination, kComputeStorage), Transition(*output, kCopyDestination, kComputeStorage)};
    Core().CmdBarrier(cb, {nullptr, 0, toUse, 4});
    Core().CmdSetDescriptorPool(cb, *pool);
    Core().CmdSetPipelineLayout(cb, BindPoint::COMPUTE, *layout);
    Core().CmdSetPipeline(cb, *first);
    Core().CmdSetDescriptorSet(cb, 0, *sets[0]);
    Core().CmdSetRootConstants(cb, 0, &state, sizeof(state));
    // Rounded up so that a partly filled group still runs: a half size of 9 x 5 needs 2 x 1
    // groups. Rounding down would leave the last columns and rows on the sentinel.
    Core().CmdDispatch(cb, {(hw + 7) / 8, (hh + 7) / 8, 1});
    // The resolve reads what the estimate has just written. Without this barrier it could run
    // before those writes are visible, and the image would still be in the storage layout.
    const TextureBarrierDesc rawToSampled = Transition(*raw, kComputeStorage, sampled);
    Core().CmdBarrier(cb, {nullptr, 0, &rawToSampled, 1});
    Core().CmdSetPipeline(cb, *second);
    Core().CmdSetDescriptorSet(cb, 0, *sets[1]);
    Core().CmdSetRootConstants(cb, 0, &state, sizeof(state));
    // The groups are 16 wide but 8 high, hence the two different roundings: 17 x 9 takes 2 x 2
    // groups.
    Core().CmdDispatch(cb, {(w + 15) / 16, (h + 7) / 8, 1});
    // The two images were last used differently, raw as a sampled input and output as a storage
    // target, so each transition starts from its own state.
    const TextureBarrierDesc toRead[] = {Transition(*raw, sampled, kCopySource),
                                         Transition(*output, kComputeStorage, kCopySource)};
    Core().CmdBarrier(cb, {nullptr, 0, toRead, 2});
    const std::vector<std::uint8_t> rawBytes = nri->ReadTexture(*raw, 0, hw, hh, 1, 4);
    const std::vector<std::uint8_t> outputBytes = nri->ReadTexture(*output, 0, w, h, 1, 4);
    for (std::size_t i = 0; i + 4 <= rawBytes.size(); i += 4) {
        std::uint16_t half[2];
        std::memcpy(half, &rawBytes[i], 4);
        // Compares the stored bits before decoding, so the test for an untouched channel is exact.
        if (half[0] == kHalfSentinel || half[1] == kHalfSentinel) result.bands_written = false;
        result.bands.push_back({HalfToFloat(half[0]), HalfToFloat(half[1])});
    }
    result.visibility.resize(outputBytes.size() / 4);
    std::memcpy(result.visibility.data(), outputBytes.data(), result.visibility.size() * 4);
    return result;
}

TEST_F(MultiscaleGtaoLavapipe, AFlatPlaneAtAnyAngleIsUnoccluded) {
    const GtaoState state;
    // One plane faces the camera and two are tilted. The tilts are small enough for every ray
    // within the field of view to hit the plane in front of the camera.
    const std::array<float, 3> normals[] = {{0, 0, 1}, {0.766f, 0, 0.643f}, {0.3f, -0.5f, 0.81f}};
    for (const auto& n : normals) {
        for (std::uint32_t quality : {0u, 1u}) {
            GtaoState s = state;
            s.quality = quality;
            // The steepest plane reaches a depth of about 12 at the right edge, well before the
            // fade starts at 60. The zeros below therefore come from the estimate and not from the
            // distance fade.
            const GtaoOutput r = Run(PlaneScene(s, 48, 32, n, 5.0f), s);
            ASSERT_TRUE(r.bands_written);
            for (const auto& bands : r.bands) {
                // Exact equality on purpose: even a tiny self-occlusion on a tilted plane would
                // fail.
                EXPECT_EQ(bands[0], 0.0f);
                EXPECT_EQ(bands[1], 0.0f);
            }
            for (float v : r.visibility)
                EXPECT_EQ(v, 1.0f);
        }
    }
}

TEST_F(MultiscaleGtaoLavapipe, SkyAndInvalidDepthAreFullyVisible) {
    const GtaoState state;
    for (float d : {1.0f, std::numeric_limits<float>::quiet_NaN(), -0.5f}) {
        // Only depth is overwritten afterwards. The normals stay valid with alpha 1, so the depth
        // value alone has to make the left half visible.
        Scene scene = PlaneScene(state, 24, 16, {0, 0, 1}, 5.0f, 1.0f);
        // The left half is invalid; the step's occlusion lies on its right side of the edge only.
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 12; ++x)
                scene.depth[y * 24 + x] = d;
        const GtaoOutput r = Run(scene, state);
        ASSERT_TRUE(r.bands_written);
        // Half-size texels 0 to 5 correspond to pixel columns 0 to 11, the ones overwritten above.
        for (std::uint32_t y = 0; y < r.half_height; ++y)
            for (std::uint32_t x = 0; x < 6; ++x)
                EXPECT_EQ(r.bands[y * r.half_width + x][0], 0.0f) << d;
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 12; ++x)
                EXPECT_EQ(r.visibility[y * 24 + x], 1.0f) << d;
    }
}

TEST_F(MultiscaleGtaoLavapipe, AConcaveStepOccludesAndTheDarkeningIsCapped) {
    GtaoState state;
    // Raised from 1 so that the darkening really reaches the cap; the lowest visibility can then
    // be compared with 1 - 0.2 = 0.8 exactly instead of merely bounded by it.
    state.response[0] = state.response[1] = 4.0f;
    state.response[3] = 0.2f;
    const GtaoOutput r = Run(PlaneScene(state, 32, 16, {0, 0, 1}, 5.0f, 0.5f), state);
    ASSERT_TRUE(r.bands_written);
    float most = 0.0f, lowest = 1.0f;
    // Taken from the half-size estimate, so a failure here points to the first kernel, while the
    // minimum below also involves the resolve.
    for (const auto& bands : r.bands)
        most = std::max(most, bands[0] + bands[1]);
    for (float v : r.visibility)
        lowest = std::min(lowest, v);
    EXPECT_GT(most, 0.0f) << "the floor beside the step is not occluded";
    EXPECT_NEAR(lowest, 0.8f, 1e-6f) << "the darkening is not capped at response.w";
    // The near block's own pixels face open space.
    for (std::uint32_t y = 0; y < r.half_height; ++y)
        for (std::uint32_t x = r.half_width / 2 + 2; x < r.half_width; ++x)
            EXPECT_EQ(r.bands[y * r.half_width + x][0], 0.0f) << x << "," << y;
}

TEST_F(MultiscaleGtaoLavapipe, AnOddSizeHasEveryPixelWritten) {
    const GtaoState state;
    // One more than a 16 x 8 group on both axes, and the half size of 9 x 5 is one wider than an 8
    // x 8 group, so a dispatch that rounded down would leave sentinels behind.
    const GtaoOutput r = Run(PlaneScene(state, 17, 9, {0, 0, 1}, 5.0f, 0.5f), state);
    EXPECT_EQ(r.half_width, 9u);
    EXPECT_EQ(r.half_height, 5u);
    EXPECT_TRUE(r.bands_written);
    // Fixes the number of values first, since the loop below would pass on an empty result.
    ASSERT_EQ(r.visibility.size(), 17u * 9u);
    for (float v : r.visibility)
        EXPECT_NE(v, kSentinel);
}

TEST_F(MultiscaleGtaoLavapipe, TheFadeIsLinearBetweenItsStartAndTheFarLimit) {
    GtaoState state;
    const Scene scene = PlaneScene(state, 32, 16, {0, 0, 1}, 5.0f, 0.5f);
    // The reference run: the scene lies at depths 5 and 4.5, before the default fade start of 60,
    // so it holds the full occlusion.
    const GtaoOutput near = Run(scene, state);
    GtaoState faded = state;
    // The fade now runs from 2 to 10, which puts both depths of the scene inside it.
    faded.radius_fade[2] = 2.0f;
    faded.radius_fade[3] = 10.0f;
    const GtaoOutput far = Run(scene, faded);
    int compared = 0;
    for (std::size_t i = 0; i < scene.z.size(); ++i) {
        const float occlusion = 1.0f - near.visibility[i];
        // The share of the occlusion that is left, 1 at depth 2 and 0 at depth 10: depth 5 gives 5
        // / 8 = 0.625 and depth 4.5 gives 0.6875.
        const float fade = (10.0f - scene.z[i]) / 8.0f;
        EXPECT_NEAR(1.0f - far.visibility[i], occlusion * fade, 2e-6f) << i;
        if (occlusion > 0.0f) ++compared;
    }
    // Where there is no occlusion both sides are zero at any fade, so the comparison proves
    // something only if at least one pixel was darkened.
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace wexor::test::nri
