// The native UI overlay on lavapipe: the upscaled image passing through where the interface changed
// nothing, one interface texel's bilinear footprint at 2x, the linear blend of an sRGB interface, the four
// runs per slot and frame, the wait before a new output extent, and its refusals and lifecycle. The tap of
// one axis has its own table.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/NativeUiOverlayPass.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::NativeUiOverlayPass;
using Frelk::Wexor::NativeUiOverlayTap;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::ResolveNativeUiOverlayTap;
using Frelk::Wexor::ResourceAccess;

// Inputs go up as four 32-bit floats, 16 bytes a texel, so uploading adds no rounding of its own.
// The pass's output is read back at 8 bytes a texel, so half-float precision is the only storage
// loss the comparisons have to allow for.
constexpr VkFormat kFloat4 = VK_FORMAT_R32G32B32A32_SFLOAT;

// The tap follows from the pixel centre: position = (coordinate + 0.5) x display / output - 0.5,
// where first is its floor and fraction the remainder. Coordinate 3 of 1280 over 400 gives 3.5 x
// 0.3125 - 0.5 = 0.59375. The result is not clamped: coordinate 0 at 2x starts at texel -1, and
// 799 starts at 399 with its second texel at 400, one past the edge. An extent of zero on either
// side gives 0 and 0 instead of a division by zero.
TEST(NativeUiOverlayTapTest, TheFootprintOfOneOutputCoordinate) {
    const struct {
        std::uint32_t coordinate, output, display;
        std::int32_t first;
        float fraction;
    } cases[] = {
        {0, 800, 400, -1, 0.75f}, {1, 800, 400, 0, 0.25f}, {799, 800, 400, 399, 0.25f}, {0, 0, 400, 0, 0.0f},
        {0, 800, 0, 0, 0.0f},     {5, 400, 400, 5, 0.0f},  {0, 400, 800, 0, 0.5f},      {3, 1280, 400, 0, 0.59375f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.coordinate << " " << c.output << " " << c.display);
        const NativeUiOverlayTap tap = ResolveNativeUiOverlayTap(c.coordinate, c.output, c.display);
        EXPECT_EQ(tap.first, c.first);
        EXPECT_NEAR(tap.fraction, c.fraction, 1e-6f);
    }
}

using Texel = std::array<float, 4>;

class PassLavapipeNativeUiOverlay : public PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        // A fatal failure or a skip inside the base SetUp returns only from that function, so it
        // has to be checked here before the device and context are used.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // The extent test compares the recordedWorkWaits counter with exact values, so counting is
        // switched on before the pass does anything.
        CountRecordedWorkWaits();
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        EXPECT_TRUE(pass.Available());
        EXPECT_TRUE(pass.UnavailableReason().empty());
    }

    void TearDown() override {
        // The format query is an override outside the pass object. Clearing it here keeps a test
        // that stopped at an ASSERT from leaving a fake query behind for the next one.
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
        // Without nri there is no device to submit to or wait for. Otherwise the order matters:
        // submit, wait until the device is idle, then let the pass release its images, and only
        // after that tear down the base that owns the device.
        if (nri != nullptr) {
            Submit();  // what the last readback recorded uses the pass's images
            vkDeviceWaitIdle(Device());
            pass.Shutdown();
        }
        PassLavapipeTest::TearDown();
    }

    // Calls texel(x, y) row by row from the top left, which is the tightly packed order Fill is
    // given: w x h texels of 16 bytes each.
    VkImage Upload(std::uint32_t w, std::uint32_t h, const std::function<Texel(std::uint32_t, std::uint32_t)>& texel) {
        const NriOwnedTexture2D texture = Keep(Image(w, h, kFloat4));
        std::vector<float> texels;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const Texel value = texel(x, y);
                texels.insert(texels.end(), value.begin(), value.end());
            }
        }
        Fill(texture.image, texels.data(), w, h, 16);
        return texture.image;
    }

    VkImage Flat(std::uint32_t w, std::uint32_t h, Texel value) {
        return Upload(w, h, [value](std::uint32_t, std::uint32_t) { return value; });
    }

    // Builds a complete, valid input set that the refusal test then spoils one field at a time.
    // Passing the same image as ui and scene means the interface changed nothing, so the upscaled
    // image should come through untouched.
    NativeUiOverlayPass::Inputs Inputs(VkImage ui, VkImage scene, std::uint32_t dw, std::uint32_t dh, VkImage upscaled,
                                       std::uint32_t ow, std::uint32_t oh, bool linear = false) {
        NativeUiOverlayPass::Inputs inputs;
        inputs.displayUi = ui;
        inputs.displayUiFormat = kFloat4;
        inputs.displayScene = scene;
        inputs.displaySceneFormat = kFloat4;
        inputs.displayWidth = dw;
        inputs.displayHeight = dh;
        inputs.upscaled = upscaled;
        inputs.upscaledFormat = kFloat4;
        inputs.outputWidth = ow;
        inputs.outputHeight = oh;
        inputs.linearOutput = linear ? 1u : 0u;
        return inputs;
    }

    // The read is told the output is in shader read, the state Execute leaves it in. Each pixel
    // becomes four consecutive floats, so pixel (x, y) starts at (y x w + x) x 4.
    std::vector<float> Output(std::uint32_t w, std::uint32_t h) {
        return Halves(Read(pass.OutputImage(), ResourceAccess::ShaderRead, w, h, 8));
    }

    NativeUiOverlayPass pass;
};

// A pattern a half float holds exactly, so a pass-through compares bit for bit.
Texel Pattern(std::uint32_t x, std::uint32_t y) {
    // The pattern repeats every 8 texels in x and every 4 in y; (5, 3) gives 0.625, 0.75, 0.5,
    // 0.75.
    return {static_cast<float>(x % 8) / 8.0f, static_cast<float>(y % 4) / 4.0f, 0.5f, 0.75f};
}

TEST_F(PassLavapipeNativeUiOverlay, WithoutInterfaceTheUpscaledImagePassesThrough) {
    // 10 x 6 to 21 x 13 is not a whole-number scale, so the taps land on many different fractions.
    // None of them may matter when both display images are the same.
    const VkImage display = Upload(10, 6, Pattern);
    // The coordinates are swapped so that the upscaled image differs from the display pattern. A
    // pass that returned the display image by mistake would fail the comparison.
    const VkImage upscaled = Upload(21, 13, [](std::uint32_t x, std::uint32_t y) { return Pattern(y, x); });
    ASSERT_TRUE(pass.Execute(0, 1, Inputs(display, display, 10, 6, upscaled, 21, 13)));
    std::vector<float> expected;
    for (std::uint32_t y = 0; y < 13; ++y) {
        for (std::uint32_t x = 0; x < 21; ++x) {
            const Texel texel = Pattern(y, x);
            expected.insert(expected.end(), texel.begin(), texel.end());
        }
    }
    EXPECT_EQ(Output(21, 13), expected);
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 0u) << "every move is the pass's own";
    EXPECT_EQ(pass.LastBarrierExecution().plannedPrivateTransitions, 2u);
}

// One display texel (2, 1) of an 8 x 4 display differs; at 2x it reaches the 4 x 4 block of output pixels
// (3..6, 1..4), each blended towards the interface colour by that texel's bilinear weight. With a linear
// output the sRGB interface value is decoded first.
TEST_F(PassLavapipeNativeUiOverlay, OneInterfaceTexelBlendsOverItsBilinearFootprint) {
    // 0.21404 is the sRGB decoding of 0.5: ((0.5 + 0.055) / 1.055) ^ 2.4.
    const struct {
        const char* name;
        bool linear;
        float shown;  // the interface value as blended
    } cases[] = {{"display-encoded output", false, 0.5f}, {"linear output", true, 0.21404f}};
    const Texel background{0.0f, 0.0f, 0.0f, 1.0f};
    // Scene and interface agree at 0.9 everywhere but in the one texel. Against the black upscaled
    // image, a stray blend of those unchanged texels would show up as a non-zero pixel.
    const VkImage scene = Flat(8, 4, {0.9f, 0.9f, 0.9f, 1.0f});
    const VkImage ui = Upload(8, 4, [](std::uint32_t x, std::uint32_t y) {
        return x == 2 && y == 1 ? Texel{0.5f, 0.5f, 0.5f, 1.0f} : Texel{0.9f, 0.9f, 0.9f, 1.0f};
    });
    const VkImage upscaled = Flat(16, 8, background);
    std::uint64_t serial = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new serial for each case makes each run a new frame of slot 0.
        ASSERT_TRUE(pass.Execute(0, serial++, Inputs(ui, scene, 8, 4, upscaled, 16, 8, c.linear)));
        const std::vector<float> out = Output(16, 8);
        float strongest = 0.0f;
        for (std::uint32_t y = 0; y < 8; ++y) {
            for (std::uint32_t x = 0; x < 16; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                const NativeUiOverlayTap tx = ResolveNativeUiOverlayTap(x, 16, 8);
                const NativeUiOverlayTap ty = ResolveNativeUiOverlayTap(y, 8, 4);
                // A tap weighs texel first by 1 - fraction and the next one by fraction; the rest
                // get nothing. For texel 2 along x, pixel 3 sits at 1.25 and gives 0.25, pixel 4
                // at 1.75 gives 0.75, pixel 5 at 2.25 gives 0.75 and pixel 6 at 2.75 gives 0.25.
                const auto weight = [](NativeUiOverlayTap tap, std::int32_t texel) {
                    return tap.first == texel ? 1.0f - tap.fraction : tap.first + 1 == texel ? tap.fraction : 0.0f;
                };
                const float w = weight(tx, 2) * weight(ty, 1);
                const bool inBlock = x >= 3 && x <= 6 && y >= 1 && y <= 4;
                // Checks the CPU weights against the block worked out by hand, so a wrong tap
                // function cannot quietly shift both the expectation and its footprint.
                EXPECT_EQ(w > 0.0f, inBlock);
                strongest = std::max(strongest, w);
                const float expected = w * c.shown;  // mix(0, shown, w) over a black background
                const float* texel = &out[(y * 16 + x) * 4];
                for (int channel = 0; channel < 3; ++channel) {
                    // The relative part covers half-float rounding and shader arithmetic; the
                    // absolute part leaves some room where the expected value is zero.
                    EXPECT_NEAR(texel[channel], expected, expected / 512.0f + 1e-4f);
                }
                EXPECT_EQ(texel[3], 1.0f);
            }
        }
        // The peak lies at pixels (4..5, 2..3), where both axes weigh 0.75, so the product is
        // 0.5625. No pixel reaches the full interface colour at this scale.
        EXPECT_FLOAT_EQ(strongest, 0.75f * 0.75f);
    }
}

TEST_F(PassLavapipeNativeUiOverlay, AFifthRunInOneSlotAndFrameIsRefusedAndANewSerialRestarts) {
    const VkImage scene = Flat(4, 4, {0.2f, 0.2f, 0.2f, 1.0f});
    const VkImage ui = Flat(4, 4, {1.0f, 1.0f, 1.0f, 1.0f});
    const VkImage upscaled = Flat(8, 8, {0.0f, 0.0f, 0.0f, 1.0f});
    const VkImage otherUpscaled = Flat(8, 8, {0.5f, 0.0f, 0.0f, 1.0f});
    // Four runs with the same slot and serial are the most that one frame accepts.
    for (int run = 1; run <= 4; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(pass.Execute(0, 30, Inputs(ui, scene, 4, 4, upscaled, 8, 8)));
    }
    // The refused run has inputs that would turn red to 0.5, so the check for 1.0 below can tell a
    // refusal from a run that went ahead.
    EXPECT_FALSE(pass.Execute(0, 30, Inputs(scene, scene, 4, 4, otherUpscaled, 8, 8)));
    EXPECT_TRUE(pass.UnavailableReason().empty()) << "the refusal leaves no message";
    // The fourth run's output stays: the interface laid over black everywhere.
    const std::vector<float> out = Output(8, 8);
    // Steps from pixel to pixel and looks at red only. The interface is uniform, so the bilinear
    // weights add up to one even at the borders.
    for (std::size_t i = 0; i < out.size(); i += 4) {
        ASSERT_EQ(out[i], 1.0f) << i / 4;
    }
    // With serial 31 the count for slot 0 starts again. Interface and scene are equal here, so the
    // 0.5 red of the upscaled image passes through.
    EXPECT_TRUE(pass.Execute(0, 31, Inputs(scene, scene, 4, 4, otherUpscaled, 8, 8)));
    EXPECT_EQ(Output(8, 8)[0], 0.5f);
    // The other slot counts on its own.
    ASSERT_TRUE(context.WrapFrameCommandBuffer(1, nri->VulkanCommandBuffer()));
    EXPECT_TRUE(pass.Execute(1, 30, Inputs(scene, scene, 4, 4, upscaled, 8, 8)));
    Submit();
}

TEST_F(PassLavapipeNativeUiOverlay, ANewOutputExtentWaitsForRecordedWorkFirst) {
    const VkImage display = Flat(4, 4, {0.2f, 0.2f, 0.2f, 1.0f});
    const VkImage small = Flat(8, 8, {0.0f, 0.0f, 0.0f, 1.0f});
    const VkImage large = Flat(12, 10, {0.0f, 0.0f, 0.0f, 1.0f});
    // The first output has no predecessor to release, so there is nothing to wait for.
    ASSERT_TRUE(pass.Execute(0, 1, Inputs(display, display, 4, 4, small, 8, 8)));
    EXPECT_EQ(recordedWorkWaits, 0) << "no earlier output";
    const VkImage first = pass.OutputImage();
    ASSERT_NE(first, VK_NULL_HANDLE);
    Submit();
    // The same extent under a new serial keeps the image and its handle and costs no wait.
    ASSERT_TRUE(pass.Execute(0, 2, Inputs(display, display, 4, 4, small, 8, 8)));
    EXPECT_EQ(recordedWorkWaits, 0);
    EXPECT_EQ(pass.OutputImage(), first);
    Submit();
    // From 8 x 8 to 12 x 10 the output is replaced. Earlier frames may still use the old image, so
    // recorded work is waited for once before it goes.
    ASSERT_TRUE(pass.Execute(0, 3, Inputs(display, display, 4, 4, large, 12, 10)));
    EXPECT_EQ(recordedWorkWaits, 1);
    EXPECT_TRUE(context.OwnsTexture(pass.OutputImage()));
    // A driver may hand out a released handle value again, so equal handles are accepted; if they
    // differ, the context must no longer own the old one.
    EXPECT_TRUE(pass.OutputImage() == first || !context.OwnsTexture(first)) << "the old output was released";
    Submit();
}

TEST_F(PassLavapipeNativeUiOverlay, RefusesIncompleteInputsAndReportsInitializeFailures) {
    const VkImage display = Flat(4, 4, {0.2f, 0.2f, 0.2f, 1.0f});
    const VkImage upscaled = Flat(8, 8, {0.0f, 0.0f, 0.0f, 1.0f});
    const struct {
        const char* name;
        std::function<void(NativeUiOverlayPass::Inputs&)> change;
    } cases[] = {
        {"no interface image", [](auto& in) { in.displayUi = VK_NULL_HANDLE; }},
        {"no scene image", [](auto& in) { in.displayScene = VK_NULL_HANDLE; }},
        {"no upscaled image", [](auto& in) { in.upscaled = VK_NULL_HANDLE; }},
        {"no display width", [](auto& in) { in.displayWidth = 0; }},
        {"no output height", [](auto& in) { in.outputHeight = 0; }},
    };
    // These cases have to come before the first successful run. Only while no output exists does a
    // null OutputImage prove that the refusal came ahead of the allocation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativeUiOverlayPass::Inputs inputs = Inputs(display, display, 4, 4, upscaled, 8, 8);
        c.change(inputs);
        EXPECT_FALSE(pass.Execute(0, 1, inputs));
        EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE) << "nothing was allocated";
    }
    EXPECT_FALSE(pass.Execute(1, 1, Inputs(display, display, 4, 4, upscaled, 8, 8))) << "no command buffer";

    NativeUiOverlayPass other;
    EXPECT_EQ(other.UnavailableReason(), "native UI overlay is not initialized");
    EXPECT_FALSE(other.Execute(0, 1, Inputs(display, display, 4, 4, upscaled, 8, 8)));
    // A default-constructed context is unavailable, and Initialize passes on that context's own
    // reason.
    Frelk::Wexor::NriInteropContext unavailable;
    EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), unavailable));
    EXPECT_EQ(other.UnavailableReason(), unavailable.UnavailableReason());
    // The two queries each take away one half of the requirement: the first drops storage for
    // RGBA16F, the second reports storage alone and so no sampling.
    const struct {
        const char* name;
        Frelk::Wexor::EffectPassFormatQuery query;
    } formats[] = {
        {"no storage", &WithoutStorageOf<VK_FORMAT_R16G16B16A16_SFLOAT>},
        {"no sampling",
         [](VkPhysicalDevice, VkFormat) {
             VkFormatProperties properties{};
             properties.optimalTilingFeatures = VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
             return properties;
         }},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(format.query);
        EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), context));
        EXPECT_EQ(other.UnavailableReason(), "native UI overlay requires sampled/storage RGBA16F");
    }
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
    other.Shutdown();

    ASSERT_TRUE(pass.Execute(0, 1, Inputs(display, display, 4, 4, upscaled, 8, 8)));
    // The recorded dispatch still refers to the output, so it is submitted before the image is
    // invalidated.
    Submit();
    // Invalidation drops the output and the barrier record but keeps the pass initialised, so it
    // stays available.
    pass.InvalidateScreenResources();
    EXPECT_TRUE(pass.Available());
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    EXPECT_EQ(pass.LastBarrierExecution().plannedPrivateTransitions, 0u);
}

}  // namespace
}  // namespace wexor::test
