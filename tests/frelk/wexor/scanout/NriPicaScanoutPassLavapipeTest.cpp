// The NRI scanout pass on lavapipe (validation and synchronisation validation on, every Vulkan and NRI
// message fails): the composed pixels read back against the host's arithmetic for the upright offscreen
// composition, the rotated and flipped swapchain scanout, the ambient occlusion composite, the sRGB encoding
// and the overlay blend; and its refusals, descriptor ring and barrier bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/scanout/NriPicaScanoutPass.h"
#include "platform/nri/NRI.h"
#include "platform/nri/NriObjects.h"
#include "tests/platform/nri/support/NriTestDevice.h"
#include "tests/support/Isolated.h"

namespace wexor::test {
namespace {

using namespace Frelk::Wexor;

// The two sides differ, so an image with swapped axes cannot pass for a correct one.
constexpr std::uint32_t kWidth = 5;  // the output; the stored display image of the swapchain scanout is 3 × 5
constexpr std::uint32_t kHeight = 3;
// The swapchain and canvas formats store red and blue in opposite places, so each test shows which
// pipeline's format it drew with.
constexpr VkFormat kSwapchainFormat = VK_FORMAT_B8G8R8A8_UNORM;
constexpr VkFormat kCanvasFormat = VK_FORMAT_R8G8B8A8_UNORM;

using Rgba = std::array<std::uint8_t, 4>;

// An asymmetric pattern: every texel differs from every other in red and green.
Rgba Pattern(std::uint32_t x, std::uint32_t y) {
    // Texel (4, 2) is 170, 140, 56, 135. The stored image of the swapchain tests has five rows,
    // and in the last one green reaches 260, which the cast wraps to 4. That still differs from
    // the other rows' 20, 80, 140 and 200.
    return {static_cast<std::uint8_t>(10 + 40 * x), static_cast<std::uint8_t>(20 + 60 * y),
            static_cast<std::uint8_t>(7 * (x + 2 * y)), static_cast<std::uint8_t>(255 - 30 * x)};
}

// Describes one managed output that is written as a colour attachment and then moved to
// finalAccess. The default leaves the target as a copy source, which is the state Read expects.
EffectPassBarrierPlan Plan(EffectResource resource, ResourceAccess finalAccess = ResourceAccess::CopySource) {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {resource, ResourceAccess::ColorAttachment, finalAccess, 0, ResourceAccess::Undefined};
    plan.outputCount = 1;
    plan.managedOutputCount = 1;
    // One transition into the attachment state and one out of it to finalAccess. The tests compare
    // this number with what the pass reports.
    plan.graphTransitionsPerExecution = 2;
    plan.valid = true;
    return plan;
}

// A policy with no effect turned on. With the sRGB encoding the composition returns display texels
// unchanged, which is why tests based on it can compare exactly.
PicaScanoutPolicyInput Policy(std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
    PicaScanoutPolicyInput policy;
    policy.outputWidth = width;
    policy.outputHeight = height;
    policy.colorEncoding = SceneColorEncoding::Srgb;
    return policy;
}

// Owns the device, the interop context and a pass configured for both formats. Uploads and draws
// are recorded into one command buffer, and nothing runs until Read or Submit, which also release
// the upload buffers and wrap the command buffer again for further recording.
class NriPicaScanoutLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED(Entry());
        nri = std::make_unique<wexor::test::nri::NriTestDevice>(true, true);
        ASSERT_TRUE(nri->Valid());
        auto& vulkan = nri->Vulkan();
        ASSERT_TRUE(context.Initialize(vulkan.Instance(), vulkan.PhysicalDevice(), vulkan.Device(),
                                       vulkan.QueueFamily(), vulkan.Synchronization2(), vulkan.DynamicRendering(),
                                       false, false, &telemetry, vulkan.PipelineLibraries()))
            << context.UnavailableReason();
        // The uploads for the neutral images below record through the wrapped command buffer, so
        // the wrapping has to come before them.
        Rewrap();
        ASSERT_TRUE(pass.Initialize(vulkan.Device(), context)) << pass.UnavailableReason();
        ASSERT_TRUE(pass.Configure(kSwapchainFormat)) << pass.UnavailableReason();
        ASSERT_TRUE(pass.ConfigureOffscreen(kCanvasFormat)) << pass.UnavailableReason();
        // Every input slot gets a 1 by 1 image of zeros, since the pass refuses a draw with a null
        // input. The last slot takes an unsigned integer format of 16 bytes a texel, and the same
        // 16 zero bytes serve both formats.
        for (std::size_t i = 0; i < neutral.size(); ++i) {
            const bool geometry = i + 1 == neutral.size();
            neutral[i] = Image(1, 1, geometry ? VK_FORMAT_R32G32B32A32_UINT : kCanvasFormat);
            const std::array<std::uint32_t, 4> zero{};
            Fill(neutral[i].image, zero.data(), 1, 1, geometry ? 16 : 4);
        }
    }

    void TearDown() override {
        // SetUp can end before the device is created, and then there is nothing to release.
        if (nri == nullptr) {
            return;
        }
        // Whatever the test left recorded runs before the pass and the images go.
        if (nri->Valid()) {
            nri->Submit();
        }
        // The order below matters: the GPU has to be idle before buffers and images go, the pass
        // and the images need a live context, and the context goes last.
        vkDeviceWaitIdle(nri->VulkanDevice());
        ReleaseUploads();
        pass.Shutdown();
        for (const VkImage image : owned) {
            context.DestroyOwnedTexture(image);
        }
        context.Shutdown();
        // Read after the shutdown, so messages raised by the teardown itself fail the test too.
        const auto counts = telemetry.Snapshot();
        EXPECT_EQ(counts.nriError + counts.nriWarning, 0u);
    }

    // The name given to the isolation check in SetUp. Derived fixtures override it to run under an
    // entry with a different environment.
    virtual const char* Entry() const { return "frelk_scanout_lavapipe"; }

    // Both frame slots wrap the same command buffer, so a test can switch slots while everything
    // still lands in one submission. Needed again after each submission.
    void Rewrap() {
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
        ASSERT_TRUE(context.WrapFrameCommandBuffer(1, nri->VulkanCommandBuffer()));
    }

    // Asks for all four usages, so the same helper makes inputs, targets, upload destinations and
    // readback sources. The image is listed in owned, and TearDown destroys it.
    NriOwnedTexture2D Image(std::uint32_t width, std::uint32_t height, VkFormat format) {
        NriOwnedTexture2D texture;
        const std::uint32_t usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        EXPECT_TRUE(
            context.CreateOwnedTexture2D({width, height, format, usage, 1, 1, VK_SAMPLE_COUNT_1_BIT, false}, texture));
        owned.push_back(texture.image);
        return texture;
    }

    // Records a transition of the whole test image into slot 0. The caller must name the state the
    // image is really in, because nothing here looks it up.
    bool Barrier(VkImage image, ResourceAccess before, ResourceAccess after) {
        return NriInteropAccess::CmdTextureBarrier(context, 0, image,
                                                   {reinterpret_cast<std::uint64_t>(image), {before, 0}, {after, 0}});
    }

    // Uploads tightly packed texels, leaving the image in `after`.
    void Fill(VkImage image, const void* texels, std::uint32_t width, std::uint32_t height, std::uint32_t texelBytes,
              ResourceAccess after = ResourceAccess::ShaderRead) {
        const ::nri::CoreInterface& core = *NriInteropAccess::Core(context);
        const std::uint64_t size = std::uint64_t{width} * height * texelBytes;
        ::nri::Buffer* buffer = nullptr;
        ASSERT_EQ(core.CreateCommittedBuffer(*NriInteropAccess::Device(context), ::nri::MemoryLocation::HOST_UPLOAD,
                                             {size, 0, 0}, buffer),
                  ::nri::Result::SUCCESS);
        // The copy is only recorded here and reads the buffer when the commands run, so the buffer
        // has to live until ReleaseUploads after a submission.
        uploads.push_back(buffer);
        std::memcpy(core.MapBuffer(*buffer, 0, size), texels, size);
        core.UnmapBuffer(*buffer);
        // Starting from the undefined state drops the old contents, which is harmless as the copy
        // overwrites the whole image.
        ASSERT_TRUE(Barrier(image, ResourceAccess::Undefined, ResourceAccess::CopyDestination));
        // The layout gives the row pitch and the slice pitch in bytes. A 5 by 3 image of 4-byte
        // texels has rows of 20 bytes and a slice of 60.
        core.CmdUploadBufferToTexture(*NriInteropAccess::CommandBuffer(context, 0),
                                      *NriInteropAccess::Texture(context, image), {}, *buffer,
                                      {0, width * texelBytes, static_cast<std::uint32_t>(size)});
        ASSERT_TRUE(Barrier(image, ResourceAccess::CopyDestination, after));
    }

    // A display image of the pattern, `width` × `height`.
    NriOwnedTexture2D PatternImage(std::uint32_t width, std::uint32_t height) {
        // Texels are listed row by row, so (x, y) lies at y * width + x, the same order in which
        // Read returns them.
        std::vector<Rgba> texels;
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                texels.push_back(Pattern(x, y));
            }
        }
        const NriOwnedTexture2D image = Image(width, height, kCanvasFormat);
        Fill(image.image, texels.data(), width, height, 4);
        return image;
    }

    // With a single texel, each output pixel samples the same colour, so rotation, flips and
    // filtering cannot affect the expected value.
    NriOwnedTexture2D SolidImage(Rgba colour) {
        const NriOwnedTexture2D image = Image(1, 1, kCanvasFormat);
        Fill(image.image, colour.data(), 1, 1, 4);
        return image;
    }

    // Fills in a complete draw that the pass accepts; tests then change single fields. Target
    // size, viewport and scissor are fixed at 5 by 3, whatever size the push constants carry.
    NriPicaScanoutDesc Desc(const NriOwnedTexture2D& target, VkFormat format, VkImage display,
                            const ScanoutState& state, bool offscreen) {
        NriPicaScanoutDesc desc;
        desc.frameSerial = 1;
        desc.commandBuffer = nri->VulkanCommandBuffer();
        desc.target = target.image;
        desc.targetView = target.colorAttachmentView;
        desc.targetFormat = format;
        desc.targetWidth = kWidth;
        desc.targetHeight = kHeight;
        for (std::size_t i = 0; i < neutral.size(); ++i) {
            desc.inputs[i] = neutral[i].image;
            desc.inputFormats[i] = i + 1 == neutral.size() ? VK_FORMAT_R32G32B32A32_UINT : kCanvasFormat;
        }
        // Overwrites the neutral image set in slot 0 by the loop, so this has to follow it.
        desc.inputs[0] = display;
        desc.pushConstants = state;
        desc.viewport = {0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight)};
        desc.scissor = {0, 0, kWidth, kHeight};
        desc.offscreen = offscreen;
        return desc;
    }

    // Submits what was recorded and reads the target back from the copy-source state the plans leave it in;
    // texels in the target format's byte order.
    std::vector<Rgba> Read(VkImage image) {
        // 60 bytes come back for the 5 by 3 target, which become 15 texels below. The target must
        // be in the copy source state, so a draw with a different finalAccess could not be read
        // this way.
        const std::vector<std::uint8_t> bytes =
            nri->ReadTexture(*NriInteropAccess::Texture(context, image), 0, kWidth, kHeight, 1, 4);
        ReleaseUploads();
        Rewrap();
        std::vector<Rgba> texels(bytes.size() / 4);
        std::memcpy(texels.data(), bytes.data(), bytes.size());
        return texels;
    }

    // Runs the recorded commands when no pixels are wanted, and leaves the fixture ready to record
    // again.
    void Submit() {
        nri->Submit();
        ReleaseUploads();
        Rewrap();
    }

    // Call it only after the recorded copies have run, since they read from these buffers.
    void ReleaseUploads() {
        for (::nri::Buffer* buffer : uploads) {
            NriInteropAccess::Core(context)->DestroyBuffer(buffer);
        }
        uploads.clear();
    }

    // Members are destroyed in reverse order, so the pass and the context go before the telemetry
    // the context reports to and the device they were made on.
    std::unique_ptr<wexor::test::nri::NriTestDevice> nri;
    RendererValidationTelemetry telemetry;
    NriInteropContext context;
    NriPicaScanoutPass pass;
    std::array<NriOwnedTexture2D, kPicaScanoutInputCount> neutral{};
    std::vector<VkImage> owned;
    std::vector<::nri::Buffer*> uploads;
};

// Swaps red and blue, so applying it twice gives the input back. It turns an expected colour into
// the byte order of a BGRA target.
Rgba Bgra(Rgba rgba) {
    return {rgba[2], rgba[1], rgba[0], rgba[3]};
}

// The default demands equal bytes, for texels that are passed through. Tests whose shader does
// arithmetic allow one step for rounding.
void ExpectNear(const Rgba& actual, const Rgba& expected, int tolerance = 0) {
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_LE(std::abs(int(actual[c]) - int(expected[c])), tolerance)
            << "channel " << c << ": " << int(actual[c]) << " against " << int(expected[c]);
    }
}

// Covers the plain offscreen path: no rotation, no flip, and both planned transitions emitted on
// the first draw to a new canvas.
TEST_F(NriPicaScanoutLavapipeTest, OffscreenCompositionShowsTheDisplayImageUpright) {
    EXPECT_TRUE(pass.Available());
    EXPECT_TRUE(pass.PipelineOwnedByNri());
    EXPECT_TRUE(pass.DescriptorsOwnedByNri());
    const NriOwnedTexture2D display = PatternImage(kWidth, kHeight);
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    PicaScanoutPolicyInput policy = Policy();
    policy.transferFlags = 0;  // a flip the upright image never takes
    ASSERT_TRUE(pass.Execute(Desc(canvas, kCanvasFormat, display.image, BuildPicaScanoutPushConstants(policy), true),
                             Plan(EffectResource::ComposedScene)));
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    // The pass remembers the state it left the target in, here the finalAccess of the plan.
    EXPECT_EQ(pass.TargetState(canvas.image)->access, ResourceAccess::CopySource);
    const std::vector<Rgba> pixels = Read(canvas.image);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            ExpectNear(pixels[y * kWidth + x], Pattern(x, y));
        }
    }
}

// The output is wide and the stored image tall, so the test walks output pixels and works out
// which stored texel each one should show.
TEST_F(NriPicaScanoutLavapipeTest, SwapchainScanoutTurnsTheStoredImageAndFlipsByTheTransferFlags) {
    // The stored display image is a quarter turn from upright: kHeight wide, kWidth high.
    const NriOwnedTexture2D display = PatternImage(kHeight, kWidth);
    const NriOwnedTexture2D target = Image(kWidth, kHeight, kSwapchainFormat);
    // The expected flip is taken from the pushed state, so this checks that the shader obeys
    // flip_y; which flags set it is not asserted. The four draws share one frame serial and stay
    // below the eight that a ring accepts.
    for (const std::uint32_t flags : {0x0u, 0x1u, 0x20u, 0x21u}) {
        SCOPED_TRACE(flags);
        PicaScanoutPolicyInput policy = Policy();
        policy.transferFlags = flags;
        const ScanoutState state = BuildPicaScanoutPushConstants(policy);
        ASSERT_TRUE(pass.Execute(Desc(target, kSwapchainFormat, display.image, state, false),
                                 Plan(EffectResource::PresentationTarget)));
        const std::vector<Rgba> pixels = Read(target.image);
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                // Source (1 - v, u) of the output coordinate, mirrored vertically with flip_y.
                const std::uint32_t sourceX = kHeight - 1 - y;
                // Output pixel (1, 0) shows stored texel (2, 1), or (2, 3) when flipped. The
                // output's x axis runs along the stored image's rows, so the flip mirrors x.
                const std::uint32_t sourceY = state.flip_y != 0 ? kWidth - 1 - x : x;
                ExpectNear(pixels[y * kWidth + x], Bgra(Pattern(sourceX, sourceY)));
            }
        }
    }
}

// Clamps and rounds to the nearest byte as an 8-bit normalised target does: 0.5 becomes 127.5 and
// then 128, and 1.2 becomes 255.
std::uint8_t Unorm(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The occlusion value is read from red of input 1 and the coverage from alpha of input 7. The
// other channels of both images are zero, so reading the wrong one would change the result.
TEST_F(NriPicaScanoutLavapipeTest, AmbientOcclusionDarkensByTheSceneCoverage) {
    const Rgba colour = {200, 120, 60, 255};
    const NriOwnedTexture2D display = SolidImage(colour);
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    const NriOwnedTexture2D ao = SolidImage({64, 0, 0, 0});
    const NriOwnedTexture2D ambient = SolidImage({0, 0, 0, 153});
    PicaScanoutPolicyInput policy = Policy();
    policy.ambientOcclusion = true;
    policy.aoMode = 1;
    NriPicaScanoutDesc desc = Desc(canvas, kCanvasFormat, display.image, BuildPicaScanoutPushConstants(policy), true);
    desc.inputs[1] = ao.image;
    desc.inputs[7] = ambient.image;
    ASSERT_TRUE(pass.Execute(desc, Plan(EffectResource::ComposedScene)));
    // With occlusion 0.251 and coverage 0.6 the visibility is about 0.551. The colour 200, 120, 60
    // then becomes 110, 66, 33, while alpha stays at 255.
    const float visibility = 1.0f + (64.0f / 255.0f - 1.0f) * (153.0f / 255.0f);  // mix(1, ao, coverage)
    const Rgba expected = {Unorm(200.0f / 255.0f * visibility), Unorm(120.0f / 255.0f * visibility),
                           Unorm(60.0f / 255.0f * visibility), 255};
    for (const Rgba& pixel : Read(canvas.image)) {
        ExpectNear(pixel, expected, 1);
    }
}

// The usual sRGB curve with its linear start. The lower bound keeps negative values out of pow,
// which would give NaN. An input of 40 / 255 encodes to about 0.433, byte 110.
float LinearToSrgb(float c) {
    c = std::max(c, 0.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// The display image is taken as linear and the target does not encode by itself, so the shader has
// to. Alpha is no colour and must come through as 200.
TEST_F(NriPicaScanoutLavapipeTest, LinearImageIsEncodedForATargetWithoutSrgb) {
    const Rgba colour = {3, 40, 128, 200};  // 3 / 255 lies on the linear segment of the encoding
    const NriOwnedTexture2D display = SolidImage(colour);
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    PicaScanoutPolicyInput policy = Policy();
    policy.colorEncoding = SceneColorEncoding::HighDynamicRange;
    policy.targetIsSrgb = false;
    ASSERT_TRUE(pass.Execute(Desc(canvas, kCanvasFormat, display.image, BuildPicaScanoutPushConstants(policy), true),
                             Plan(EffectResource::ComposedScene)));
    const Rgba expected = {Unorm(LinearToSrgb(3.0f / 255.0f)), Unorm(LinearToSrgb(40.0f / 255.0f)),
                           Unorm(LinearToSrgb(128.0f / 255.0f)), 200};
    for (const Rgba& pixel : Read(canvas.image)) {
        ExpectNear(pixel, expected, 1);
    }
}

// Blends source over destination with unmultiplied source alpha. Alpha itself is added without
// being scaled by a first: source alpha 64 over destination alpha 195 gives 64 + 195 * 0.749,
// about 210.
Rgba Blend(Rgba source, Rgba destination) {
    const float a = source[3] / 255.0f;
    Rgba out{};
    for (std::size_t c = 0; c < 3; ++c) {
        out[c] = Unorm(source[c] / 255.0f * a + destination[c] / 255.0f * (1.0f - a));
    }
    out[3] = Unorm(a + destination[3] / 255.0f * (1.0f - a));
    return out;
}

// The scanout is drawn first and leaves the target as a copy source. The overlay draw must then
// bring it back to an attachment and keep its contents, or the blend would have nothing to work
// on.
TEST_F(NriPicaScanoutLavapipeTest, OverlayBlendsOverTheScanoutBelowIt) {
    const NriOwnedTexture2D display = PatternImage(kHeight, kWidth);
    const Rgba over = {200, 100, 50, 64};
    const NriOwnedTexture2D overlay = SolidImage(over);
    const NriOwnedTexture2D target = Image(kWidth, kHeight, kSwapchainFormat);
    PicaScanoutPolicyInput policy = Policy();
    policy.transferFlags = 1;  // no flip
    const ScanoutState state = BuildPicaScanoutPushConstants(policy);
    ASSERT_TRUE(pass.Execute(Desc(target, kSwapchainFormat, display.image, state, false),
                             Plan(EffectResource::PresentationTarget)));
    NriPicaScanoutDesc desc = Desc(target, kSwapchainFormat, overlay.image, state, false);
    desc.overlay = true;
    ASSERT_TRUE(pass.Execute(desc, Plan(EffectResource::PresentationTarget)));
    const std::vector<Rgba> pixels = Read(target.image);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Without a flip, output pixel (0, 0) lies over stored texel (2, 0), whose red is 90.
            // An overlay red of 200 at alpha 64 makes that 118.
            const Rgba below = Pattern(kHeight - 1 - y, x);
            ExpectNear(pixels[y * kWidth + x], Bgra(Blend(over, below)), 1);
        }
    }
}

// Covers an overlay as the pass's first draw to a target. It has no recorded state to continue
// from, yet the existing pixels must survive.
TEST_F(NriPicaScanoutLavapipeTest, AnOverlayOnAnUnknownTargetStartsFromThePresentedImage) {
    const std::array<Rgba, kWidth* kHeight> presented = [] {
        std::array<Rgba, kWidth * kHeight> texels{};
        texels.fill({0, 0, 255, 255});  // red in the target's BGRA order
        return texels;
    }();
    const NriOwnedTexture2D target = Image(kWidth, kHeight, kSwapchainFormat);
    // Leaves the image in the present state, as a swapchain image is after it has been shown.
    Fill(target.image, presented.data(), kWidth, kHeight, 4, ResourceAccess::Present);
    const Rgba over = {0, 0, 255, 128};
    const NriOwnedTexture2D overlay = SolidImage(over);
    NriPicaScanoutDesc desc =
        Desc(target, kSwapchainFormat, overlay.image, BuildPicaScanoutPushConstants(Policy()), false);
    desc.overlay = true;
    EXPECT_FALSE(pass.TargetState(target.image).has_value());
    // The validation layer checks the planned layout against the image's: it must be the present layout.
    ASSERT_TRUE(pass.Execute(desc, Plan(EffectResource::PresentationTarget)));
    // One transition from present to attachment and one to copy source, the same number as for a
    // target the pass already knows.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    for (const Rgba& pixel : Read(target.image)) {
        // Blue at alpha 128 over opaque red gives red 127, blue 128 and alpha 255. Losing the old
        // contents would lose the red.
        ExpectNear(pixel, Bgra(Blend(over, {255, 0, 0, 255})), 1);
    }
}

// A ring is picked by whether the frame slot is even or odd, and gives out eight descriptor sets
// for one frame serial. A new serial starts the count again.
TEST_F(NriPicaScanoutLavapipeTest, RingHoldsEightDrawsPerSlotParityAndFrameSerial) {
    const NriOwnedTexture2D display = PatternImage(kWidth, kHeight);
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    NriPicaScanoutDesc desc = Desc(canvas, kCanvasFormat, display.image, BuildPicaScanoutPushConstants(Policy()), true);
    const EffectPassBarrierPlan plan = Plan(EffectResource::ComposedScene);
    // All eight draws are only recorded, so their descriptor sets are in use at the same time.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(pass.Execute(desc, plan)) << i;
    }
    EXPECT_FALSE(pass.Execute(desc, plan));  // the ninth of slot 0, serial 1
    desc.frameSlot = 2;                      // same parity
    EXPECT_FALSE(pass.Execute(desc, plan));
    desc.frameSlot = 1;  // the other ring
    EXPECT_TRUE(pass.Execute(desc, plan));
    Submit();  // the sets are free again once their draws ran
    desc.frameSlot = 0;
    desc.frameSerial = 2;
    EXPECT_TRUE(pass.Execute(desc, plan));
    const std::vector<Rgba> pixels = Read(canvas.image);
    // Index 7 is pixel (2, 1). The final draw shows the right image, so reusing the sets did not
    // disturb it.
    ExpectNear(pixels[kWidth + 2], Pattern(2, 1));
}

// FXAA lives in a pipeline variant of its own, made on the first draw that asks for it: a hard diagonal
// edge is softened, pixels whose diagonal neighbours all match them are not, and the draw without FXAA
// afterwards still shows the image unchanged.
TEST_F(NriPicaScanoutLavapipeTest, FxaaDrawsWithItsOwnVariantAndTheDrawWithoutItIsUnchanged) {
    // White lies right of the diagonal: row 0 has one black pixel, row 1 two and row 2 three.
    // Clamping the coordinates repeats the border pixels, so neighbours outside the image have a
    // defined colour.
    const auto white = [](int x, int y) {
        return std::clamp(x, 0, int(kWidth) - 1) > std::clamp(y, 0, int(kHeight) - 1);
    };
    std::vector<Rgba> texels;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            texels.push_back(white(int(x), int(y)) ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255});
        }
    }
    const NriOwnedTexture2D display = Image(kWidth, kHeight, kCanvasFormat);
    Fill(display.image, texels.data(), kWidth, kHeight, 4);
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    const EffectPassBarrierPlan plan = Plan(EffectResource::ComposedScene);
    PicaScanoutPolicyInput policy = Policy();
    // The second pass with mode 0 runs after the FXAA variant exists, and shows that the plain
    // pipeline is still the one chosen.
    for (const std::uint32_t mode : {0u, 1u, 0u}) {
        SCOPED_TRACE(mode);
        policy.antiAliasingMode = mode;
        ASSERT_TRUE(pass.Execute(
            Desc(canvas, kCanvasFormat, display.image, BuildPicaScanoutPushConstants(policy), true), plan));
        const std::vector<Rgba> pixels = Read(canvas.image);
        bool softened = false;
        for (int y = 0; y < int(kHeight); ++y) {
            for (int x = 0; x < int(kWidth); ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                const Rgba& pixel = pixels[y * kWidth + x];
                const Rgba& texel = texels[y * kWidth + x];
                // Pixel (4, 0) is flat, as its four clamped diagonal neighbours are white like
                // itself. Pixel (1, 1) is black with white at (2, 0), so it lies on the edge and
                // may change.
                const bool flat = white(x - 1, y - 1) == white(x, y) && white(x + 1, y - 1) == white(x, y) &&
                                  white(x - 1, y + 1) == white(x, y) && white(x + 1, y + 1) == white(x, y);
                if (mode == 0 || flat) {
                    ExpectNear(pixel, texel);
                } else {
                    // Collects whether at least one edge pixel changed. The exact blend is left
                    // open, so the filter can be tuned without breaking the test.
                    softened = softened || pixel != texel;
                }
            }
        }
        // With mode 0 the branch above is never entered, so softened stays false and the
        // comparison holds for all three rounds.
        EXPECT_EQ(softened, mode == 1);
    }
}

// Each refused call must leave no trace: no remembered target state and an empty barrier record.
// Most cases start from a valid draw and spoil one thing, so that the refusal has a single cause.
TEST_F(NriPicaScanoutLavapipeTest, RefusesWhatItCannotDrawWithoutRecording) {
    const NriOwnedTexture2D display = PatternImage(kWidth, kHeight);
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    const NriOwnedTexture2D srgb = Image(kWidth, kHeight, VK_FORMAT_R8G8B8A8_SRGB);
    const ScanoutState state = BuildPicaScanoutPushConstants(Policy());
    const EffectPassBarrierPlan swapchainPlan = Plan(EffectResource::PresentationTarget);

    NriPicaScanoutDesc desc = Desc(canvas, kCanvasFormat, display.image, state, true);
    desc.overlay = true;
    EXPECT_FALSE(pass.Execute(desc, Plan(EffectResource::ComposedScene)));  // offscreen with overlay
    desc = Desc(canvas, kCanvasFormat, display.image, state, true);
    EXPECT_FALSE(pass.Execute(desc, swapchainPlan));  // no entry for the canvas
    EffectPassBarrierPlan invalid = Plan(EffectResource::ComposedScene);
    invalid.valid = false;
    EXPECT_FALSE(pass.Execute(desc, invalid));
    EffectPassBarrierPlan unwritten = Plan(EffectResource::ComposedScene);
    unwritten.outputs[0].writeAccess = ResourceAccess::Undefined;
    EXPECT_FALSE(pass.Execute(desc, unwritten));
    NriPicaScanoutDesc missing = desc;
    // Input 4 is not read by this composition, yet a null handle there is still refused, because
    // all inputs are bound together.
    missing.inputs[4] = VK_NULL_HANDLE;
    EXPECT_FALSE(pass.Execute(missing, Plan(EffectResource::ComposedScene)));
    missing = desc;
    missing.targetView = VK_NULL_HANDLE;
    EXPECT_FALSE(pass.Execute(missing, Plan(EffectResource::ComposedScene)));
    missing = desc;
    missing.commandBuffer = VK_NULL_HANDLE;
    EXPECT_FALSE(pass.Execute(missing, Plan(EffectResource::ComposedScene)));
    // After seven refused draws the pass still knows nothing about the canvas, so its first
    // accepted draw would start from an unknown state.
    EXPECT_FALSE(pass.TargetState(canvas.image).has_value());

    // Another swapchain format is refused until the pass is configured for it.
    NriPicaScanoutDesc other = Desc(srgb, VK_FORMAT_R8G8B8A8_SRGB, display.image, state, false);
    EXPECT_FALSE(pass.Execute(other, swapchainPlan));
    EXPECT_EQ(pass.LastBarrierExecution(), EffectPassBarrierExecution{});
    Submit();
    // Configuring replaces the swapchain format instead of adding one: the new format draws, and
    // the old one is refused two lines below.
    ASSERT_TRUE(pass.Configure(VK_FORMAT_R8G8B8A8_SRGB)) << pass.UnavailableReason();
    EXPECT_TRUE(pass.Execute(other, swapchainPlan));
    EXPECT_FALSE(pass.Execute(Desc(srgb, kSwapchainFormat, display.image, state, false), swapchainPlan));
    Submit();

    // A format the pass cannot use leaves it without a swapchain pipeline, so it is no longer
    // available. This differs from a change that fails because the recorded work could not
    // complete, which keeps the old pipeline.
    EXPECT_FALSE(pass.Configure(VK_FORMAT_UNDEFINED));
    EXPECT_FALSE(pass.Configure(VK_FORMAT_A8B8G8R8_UNORM_PACK32));  // no NRI equivalent
    EXPECT_EQ(pass.UnavailableReason(), "NRI scanout target format unsupported");
    EXPECT_FALSE(pass.Available());
    EXPECT_FALSE(pass.PipelineOwnedByNri());
}

// The pass has to wrap a plain Vulkan image by itself, and only the push constants tell it the
// size. The test checks that the size is restored exactly from what they hold.
TEST_F(NriPicaScanoutLavapipeTest, InputsAreDescribedWithTheRealOutputExtent) {
    // A renderer image not wrapped yet takes the extent the push constants carry: 1920, not 1919.
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = kCanvasFormat;
    info.extent = {1920, 1080, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    const VkDevice device = nri->VulkanDevice();
    VkImage image = VK_NULL_HANDLE;
    // Created directly on the device, so the context has no entry for it until Execute wraps it.
    ASSERT_EQ(vkCreateImage(device, &info, nullptr, &image), VK_SUCCESS);
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, image, &requirements);
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    // Moves to the lowest memory type the image allows: bits 0b1100 give type 2. The memory is
    // never mapped, so its properties do not matter.
    while ((requirements.memoryTypeBits & (1u << allocate.memoryTypeIndex)) == 0) {
        ++allocate.memoryTypeIndex;
    }
    VkDeviceMemory memory = VK_NULL_HANDLE;
    ASSERT_EQ(vkAllocateMemory(device, &allocate, nullptr, &memory), VK_SUCCESS);
    ASSERT_EQ(vkBindImageMemory(device, image, memory, 0), VK_SUCCESS);
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    // Brings the image into the layout for shader reads, the state in which the other inputs are
    // handed to the pass. Its contents stay undefined, as no test pixel depends on them.
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(nri->VulkanCommandBuffer(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);

    const NriOwnedTexture2D display = PatternImage(kWidth, kHeight);
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    // Only the push constants carry 1920 by 1080. The target, viewport and scissor remain 5 by 3.
    NriPicaScanoutDesc desc =
        Desc(canvas, kCanvasFormat, display.image, BuildPicaScanoutPushConstants(Policy(1920, 1080)), true);
    desc.inputs[4] = image;  // the Hi-Z pyramid, which the composition does not read
    ASSERT_TRUE(pass.Execute(desc, Plan(EffectResource::ComposedScene)));
    const ::nri::Texture* wrapped = NriInteropAccess::Texture(context, image);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->width, 1920u);
    EXPECT_EQ(wrapped->height, 1080u);
    Submit();
    vkDeviceWaitIdle(device);
    // The context must drop its wrapper before the image handle is destroyed. The image is not in
    // owned, so the test has to free it and its memory itself.
    context.ForgetTexture(image);
    vkDestroyImage(device, image, nullptr);
    vkFreeMemory(device, memory, nullptr);
}

// Draws the same three images once per debug view. View 0 is the normal mix, the others replace it
// with values taken straight from the inputs.
TEST_F(NriPicaScanoutLavapipeTest, ReflectionsMixByStrengthAndTheDebugViewShowsTheMaterial) {
    const Rgba colour = {200, 120, 60, 255};
    const Rgba reflection = {20, 240, 100, 128};
    const Rgba material = {30, 90, 150, 255};
    const NriOwnedTexture2D display = SolidImage(colour);
    const NriOwnedTexture2D reflected = SolidImage(reflection);
    const NriOwnedTexture2D materials = SolidImage(material);
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    struct Row {
        std::uint8_t debugView;
        Rgba expected;
    };
    // The weight is about 0.251, which moves red from 200 towards 20 and gives 155. Green becomes
    // 150 and blue 70.
    const float weight = 128.0f / 255.0f * 0.5f;  // clamp(reflection.a * strength, 0, 1)
    Rgba mixed{};
    for (std::size_t c = 0; c < 3; ++c) {
        mixed[c] = Unorm((colour[c] + (reflection[c] - colour[c]) * weight) / 255.0f);
    }
    mixed[3] = 255;
    // View 1 shows red and blue of the material in red and green, view 2 its green as grey, view 3
    // the reflection colour made opaque, and view 4 the reflection alpha as grey. View 9 stands
    // for an unhandled number and gives black. The six draws fit within one ring.
    for (const Row& row : {Row{0, mixed}, Row{1, {30, 150, 0, 255}}, Row{2, {90, 90, 90, 255}},
                           Row{3, {20, 240, 100, 255}}, Row{4, {128, 128, 128, 255}}, Row{9, {0, 0, 0, 255}}}) {
        SCOPED_TRACE(int(row.debugView));
        PicaScanoutPolicyInput policy = Policy();
        policy.reflections = true;
        policy.reflectionStrength = 0.5f;
        policy.reflectionDebugView = row.debugView;
        NriPicaScanoutDesc desc =
            Desc(canvas, kCanvasFormat, display.image, BuildPicaScanoutPushConstants(policy), true);
        desc.inputs[5] = materials.image;
        desc.inputs[6] = reflected.image;
        ASSERT_TRUE(pass.Execute(desc, Plan(EffectResource::ComposedScene)));
        for (const Rgba& pixel : Read(canvas.image)) {
            ExpectNear(pixel, row.expected, 1);
        }
    }
}

// Checks both outcomes of a format change while work may be recorded: a failed wait must leave the
// old pipelines usable, a successful one must switch over.
TEST_F(NriPicaScanoutLavapipeTest, AFormatChangeWaitsForRecordedWorkAndKeepsEverythingWhenThatFails) {
    int completions = 0;
    bool completes = false;
    // The callback reads completes by reference, so setting the variable later changes its answer
    // without registering it again.
    context.SetRecordedWorkBoundary([&] {
        ++completions;
        return completes;
    });
    EXPECT_TRUE(pass.Configure(kSwapchainFormat));  // unchanged: nothing to wait for
    EXPECT_TRUE(pass.ConfigureOffscreen(kCanvasFormat));
    EXPECT_EQ(completions, 0);
    // Both changes ask for the wait once and are refused. The draws below use the old formats and
    // must still succeed.
    EXPECT_FALSE(pass.Configure(VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_FALSE(pass.ConfigureOffscreen(VK_FORMAT_B8G8R8A8_UNORM));
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(pass.Available()) << pass.UnavailableReason();
    const NriOwnedTexture2D display = PatternImage(kWidth, kHeight);
    const NriOwnedTexture2D target = Image(kWidth, kHeight, kSwapchainFormat);
    const ScanoutState state = BuildPicaScanoutPushConstants(Policy());
    EXPECT_TRUE(pass.Execute(Desc(target, kSwapchainFormat, display.image, state, false),
                             Plan(EffectResource::PresentationTarget)));
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    EXPECT_TRUE(
        pass.Execute(Desc(canvas, kCanvasFormat, display.image, state, true), Plan(EffectResource::ComposedScene)));
    Submit();

    completes = true;
    EXPECT_TRUE(pass.ConfigureOffscreen(VK_FORMAT_B8G8R8A8_UNORM));
    EXPECT_EQ(completions, 3);
    const NriOwnedTexture2D other = Image(kWidth, kHeight, VK_FORMAT_B8G8R8A8_UNORM);
    // The canvas format was replaced by the change, so a draw that names the old one is refused.
    EXPECT_FALSE(
        pass.Execute(Desc(canvas, kCanvasFormat, display.image, state, true), Plan(EffectResource::ComposedScene)));
    ASSERT_TRUE(pass.Execute(Desc(other, VK_FORMAT_B8G8R8A8_UNORM, display.image, state, true),
                             Plan(EffectResource::ComposedScene)));
    const std::vector<Rgba> pixels = Read(other.image);
    ExpectNear(pixels[kWidth + 3], Bgra(Pattern(3, 1)));
    // The callback refers to locals of this test, while the context lives on into TearDown, so it
    // must be removed before they go out of scope.
    context.SetRecordedWorkBoundary(nullptr);
}

// Fills the ring of slot 0 first, so that the last draw can succeed only if the reset really
// restarted it.
TEST_F(NriPicaScanoutLavapipeTest, ResetTargetsForgetsTheTargetsAndRestartsTheRings) {
    const NriOwnedTexture2D display = PatternImage(kWidth, kHeight);
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    const NriPicaScanoutDesc desc =
        Desc(canvas, kCanvasFormat, display.image, BuildPicaScanoutPushConstants(Policy()), true);
    const EffectPassBarrierPlan plan = Plan(EffectResource::ComposedScene);
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(pass.Execute(desc, plan)) << i;
    }
    EXPECT_FALSE(pass.Execute(desc, plan));
    // The recorded draws have to finish before the reset, because afterwards their descriptor sets
    // are handed out again.
    Submit();
    pass.ResetTargets();
    EXPECT_FALSE(pass.TargetState(canvas.image).has_value());
    EXPECT_EQ(pass.LastBarrierExecution(), EffectPassBarrierExecution{});
    EXPECT_TRUE(pass.Available());
    EXPECT_TRUE(pass.Execute(desc, plan));  // the same serial starts at the first set again
}

// The pass over contexts that cannot serve it, and its reasons through its lifecycle.
TEST_F(NriPicaScanoutLavapipeTest, InitializeNamesWhatIsMissing) {
    // One pass object goes through all the failures and is then initialised successfully, which
    // shows that a failed attempt leaves nothing behind that blocks a later one.
    NriPicaScanoutPass other;
    EXPECT_EQ(other.UnavailableReason(), "NRI PICA scanout is not initialized");
    EXPECT_FALSE(other.Configure(kSwapchainFormat));
    NriInteropContext absent;
    // The pass reports the context's own reason here, so the comparison uses that text and not a
    // fixed one.
    EXPECT_FALSE(other.Initialize(nri->VulkanDevice(), absent));
    EXPECT_EQ(other.UnavailableReason(), absent.UnavailableReason());
    EXPECT_FALSE(other.Initialize(VK_NULL_HANDLE, context));
    EXPECT_EQ(other.UnavailableReason(), "NRI PICA scanout device is invalid");
    EXPECT_FALSE(other.DescriptorsOwnedByNri());

    NriInteropContext withoutRendering;
    auto& vulkan = nri->Vulkan();
    // A second context on the same device, told that dynamic rendering is not supported. It
    // affects only what the context reports, so the device itself needs no change.
    ASSERT_TRUE(withoutRendering.Initialize(vulkan.Instance(), vulkan.PhysicalDevice(), vulkan.Device(),
                                            vulkan.QueueFamily(), vulkan.Synchronization2(), false, false, false,
                                            nullptr, vulkan.PipelineLibraries()));
    EXPECT_FALSE(other.Initialize(vulkan.Device(), withoutRendering));
    EXPECT_EQ(other.UnavailableReason(), "NRI PICA scanout requires VK_KHR_dynamic_rendering");
    withoutRendering.Shutdown();

    ASSERT_TRUE(other.Initialize(vulkan.Device(), context));
    EXPECT_TRUE(other.DescriptorsOwnedByNri());
    // Descriptors exist as soon as the pass is initialised, pipelines only once a format has been
    // configured.
    EXPECT_FALSE(other.PipelineOwnedByNri());
    EXPECT_FALSE(other.Available());  // no swapchain pipelines yet
    other.Shutdown();
    // After Shutdown the pass gives the same reason as one that was never initialised.
    EXPECT_EQ(other.UnavailableReason(), "NRI PICA scanout is not initialized");
    EXPECT_FALSE(other.DescriptorsOwnedByNri());
}

// With KESTROWE_VULKAN_SCANOUT_SOLID=1 in the entry's environment.
class NriPicaScanoutSolidLavapipeTest : public NriPicaScanoutLavapipeTest {
protected:
    const char* Entry() const override { return "frelk_scanout_solid_lavapipe"; }
};

// Both swapchain draws, the scanout and the overlay, must come out solid green in spite of the
// pattern they are given. The offscreen draw in the same environment must still show the pattern.
TEST_F(NriPicaScanoutSolidLavapipeTest, SwapchainTurnsGreenWhileTheOffscreenCompositionDraws) {
    const NriOwnedTexture2D display = PatternImage(kWidth, kHeight);
    const NriOwnedTexture2D target = Image(kWidth, kHeight, kSwapchainFormat);
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    const ScanoutState state = BuildPicaScanoutPushConstants(Policy());
    NriPicaScanoutDesc overlay = Desc(target, kSwapchainFormat, display.image, state, false);
    overlay.overlay = true;
    ASSERT_TRUE(pass.Execute(Desc(target, kSwapchainFormat, display.image, state, false),
                             Plan(EffectResource::PresentationTarget)));
    ASSERT_TRUE(pass.Execute(overlay, Plan(EffectResource::PresentationTarget)));
    for (const Rgba& pixel : Read(target.image)) {
        ExpectNear(pixel, {0, 255, 0, 255});
    }
    ASSERT_TRUE(
        pass.Execute(Desc(canvas, kCanvasFormat, display.image, state, true), Plan(EffectResource::ComposedScene)));
    const std::vector<Rgba> pixels = Read(canvas.image);
    // The far corner and the origin are enough to tell the upright pattern from a solid colour and
    // from a flipped image.
    ExpectNear(pixels[2 * kWidth + 4], Pattern(4, 2));
    ExpectNear(pixels[0], Pattern(0, 0));
}

// With KESTROWE_GUIDE_DIAGNOSTIC_VIEW=6 in the entry's environment: the pass's shaders show the outline
// geometry guide's depth test instead of the composition while outlines are on.
class NriPicaScanoutDiagnosticLavapipeTest : public NriPicaScanoutLavapipeTest {
protected:
    const char* Entry() const override { return "frelk_scanout_diagnostic_lavapipe"; }
};

// The scene depth of about 0.25 lies in front of the guide depth 0.5, so the left guide texel must
// show white. The first draw uses the same inputs without outlines and must still compose
// normally.
TEST_F(NriPicaScanoutDiagnosticLavapipeTest, ModeSixShowsWhereTheSceneLiesInFrontOfTheGuide) {
    const NriOwnedTexture2D display = PatternImage(kWidth, kHeight);
    const NriOwnedTexture2D canvas = Image(kWidth, kHeight, kCanvasFormat);
    const NriOwnedTexture2D depth = SolidImage({64, 0, 0, 0});       // scene depth 0.25
    const NriOwnedTexture2D occlusion = SolidImage({0, 0, 0, 128});  // a transparent surface in front
    // Left texel: a normal with guide depth 0.5; right texel: no geometry.
    const NriOwnedTexture2D geometry = Image(2, 1, VK_FORMAT_R32G32B32A32_UINT);
    const float guideDepth = 0.5f;
    std::uint32_t depthBits = 0;
    // The image holds unsigned integers, so the depth is stored as the bits of the float and not
    // as a converted number; 0.5 is 0x3F000000.
    std::memcpy(&depthBits, &guideDepth, 4);
    // Both texels carry the same depth and differ only in the first word. The black right side
    // therefore comes from the missing normal, not from the depth.
    const std::array<std::uint32_t, 8> guide = {0x80008000u, 0, 0, depthBits, 0, 0, 0, depthBits};
    Fill(geometry.image, guide.data(), 2, 1, 16);
    PicaScanoutPolicyInput policy = Policy();
    NriPicaScanoutDesc desc = Desc(canvas, kCanvasFormat, display.image, BuildPicaScanoutPushConstants(policy), true);
    desc.inputs[2] = depth.image;
    desc.inputs[8] = occlusion.image;
    desc.inputs[10] = geometry.image;
    ASSERT_TRUE(pass.Execute(desc, Plan(EffectResource::ComposedScene)));
    std::vector<Rgba> pixels = Read(canvas.image);
    ExpectNear(pixels[kWidth + 1], Pattern(1, 1));  // no outline, no diagnostic

    policy.outline = true;
    desc.pushConstants = BuildPicaScanoutPushConstants(policy);
    // The second draw belongs to a new frame, after the first one was submitted by Read.
    desc.frameSerial = 2;
    ASSERT_TRUE(pass.Execute(desc, Plan(EffectResource::ComposedScene)));
    pixels = Read(canvas.image);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // Five pixels are spread over two guide texels. The centre of pixel 1 is at 0.3 and
            // falls in texel 0, the centre of pixel 2 is at exactly 0.5 and falls in texel 1.
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Guide texel 0 covers uv.x below 0.5.
            ExpectNear(pixels[y * kWidth + x], x < 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255});
        }
    }
}

}  // namespace
}  // namespace wexor::test
