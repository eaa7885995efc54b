// The linear scene colour pass on lavapipe: its lifecycle (the context's reason, a device without RGBA16F
// storage, Configure refusals that change nothing, the free equal Configure and the wait before a new
// extent, InvalidateScreenResources) and its results against the CPU sRGB rules: point resampling to the
// output extent, decoding of sRGB input, copying of linear input, and refused encodings.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/LinearSceneColorPass.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::LinearSceneColorPass;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceStateTracker;
using Frelk::Wexor::SceneColorEncoding;

constexpr VkFormat kHalf4 = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormat kFloat4 = VK_FORMAT_R32G32B32A32_SFLOAT;
// Execute gives this one reason for a missing configuration as well as for bad arguments or a bad
// plan, so the tests below share it.
constexpr const char* kInputsUnavailable = "linear scene color inputs are unavailable";

// The plan for one managed output, which goes from shader read to compute storage for the dispatch
// and back to shader read afterwards. Those are the two graph transitions counted here, and the
// counts have to agree with the single entry in outputs.
EffectPassBarrierPlan Plan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {
        EffectResource::LinearSceneColor, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}};
    plan.outputCount = 1;
    plan.managedOutputCount = 1;
    plan.shaderReadableOutputCount = 1;
    plan.graphTransitionsPerExecution = 2;
    plan.valid = true;
    return plan;
}

class PassLavapipeLinearSceneColor : public PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a device that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        // Comes before the first Configure, so that recordedWorkWaits covers the configurations
        // the tests make.
        CountRecordedWorkWaits();
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        EXPECT_TRUE(pass.Available());
        EXPECT_TRUE(pass.UnavailableReason().empty());
    }

    void TearDown() override {
        // A test that stops at a failed ASSERT can leave its format query installed, and the query
        // is not tied to this fixture object, so it is reset here whatever happened.
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
        if (nri != nullptr) {
            // Submitted work may still use the pass's pipeline and descriptors, so the device is
            // idled before Shutdown, and Shutdown runs before the base class takes its own state
            // down. The null check covers a SetUp that ended early.
            vkDeviceWaitIdle(Device());
            pass.Shutdown();
        }
        PassLavapipeTest::TearDown();
    }

    // An output bound as the arena would: the graph's tracker says shader read.
    NriEffectGraphTransientImageBinding Output(std::uint32_t w, std::uint32_t h, ResourceStateTracker& tracker) {
        // The 8 is the size of an RGBA16F texel in bytes, four channels of two. The binding holds
        // a pointer to the tracker, so the caller's tracker has to outlive its use.
        return OutputBinding(EffectResource::LinearSceneColor, kHalf4, 8, w, h, tracker);
    }

    // An RGBA32F source filled from texel (x, y) to its four channels.
    NriOwnedTexture2D Source(std::uint32_t w, std::uint32_t h,
                             const std::function<std::array<float, 4>(std::uint32_t, std::uint32_t)>& texel) {
        const NriOwnedTexture2D texture = Keep(Image(w, h, kFloat4));
        std::vector<float> texels;
        // Rows are the outer loop, so texel (x, y) starts at float (y * w + x) * 4, the same order
        // in which the results are read back.
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const auto value = texel(x, y);
                texels.insert(texels.end(), value.begin(), value.end());
            }
        }
        // Four 32-bit floats make 16 bytes per texel.
        Fill(texture.image, texels.data(), w, h, 16);
        return texture;
    }

    LinearSceneColorPass pass;
};

TEST_F(PassLavapipeLinearSceneColor, InitializeReportsTheContextsReasonOrTheMissingStorageFormat) {
    // This context is never initialized, so it carries a reason of its own that the pass must hand
    // on unchanged.
    Frelk::Wexor::NriInteropContext unavailable;
    LinearSceneColorPass other;
    EXPECT_EQ(other.UnavailableReason(), "linear scene color pass is not initialized");
    EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), unavailable));
    EXPECT_EQ(other.UnavailableReason(), unavailable.UnavailableReason());
    // Without this check the comparison above would also hold if both reasons were empty.
    EXPECT_FALSE(other.UnavailableReason().empty());
    EXPECT_FALSE(other.Available());

    // From here the query reports RGBA16F as lacking storage support, which makes the same context
    // that worked in SetUp fail in Initialize.
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(&WithoutStorageOf<kHalf4>);
    EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), context));
    EXPECT_EQ(other.UnavailableReason(), "RGBA16F linear scene color storage is unavailable");
    EXPECT_FALSE(other.Available());
    EXPECT_FALSE(other.ComputeOwnedByNri());
    // Has to be put back before the next Initialize, which would otherwise be refused for the same
    // reason.
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
    // Initialize starts over from the constructed state, so a later one succeeds.
    EXPECT_TRUE(other.Initialize(PhysicalDevice(), Device(), context)) << other.UnavailableReason();
    // A local pass is not covered by TearDown, so it is shut down by hand while the device still
    // exists. Its reason then reads as it did after construction.
    other.Shutdown();
    EXPECT_EQ(other.UnavailableReason(), "linear scene color pass is not initialized");
}

TEST_F(PassLavapipeLinearSceneColor, ConfigureRefusalsChangeNothingAndAnEqualConfigureWaitsForNothing) {
    // The bindings below keep pointers to these trackers, so they are declared first and live to
    // the end of the test.
    ResourceStateTracker tracker, otherTracker;
    ResourceStateTracker mipTrackers[2];
    const NriEffectGraphTransientImageBinding good = Output(16, 8, tracker);
    ASSERT_TRUE(pass.Configure(good)) << pass.UnavailableReason();
    EXPECT_EQ(recordedWorkWaits, 0) << "a first configuration replaces nothing";
    EXPECT_TRUE(pass.ComputeOwnedByNri());
    EXPECT_TRUE(pass.OutputOwnedByNri());

    // Each spoil function starts from a binding that is acceptable as it stands and changes just
    // what its name says, so the refusal can be put down to that change.
    struct Case {
        const char* name;
        std::function<void(NriEffectGraphTransientImageBinding&)> spoil;
    };
    const std::vector<Case> cases = {
        {"another resource", [](auto& b) { b.resource = EffectResource::MotionVectors; }},
        {"resource none", [](auto& b) { b.resource = EffectResource::None; }},
        {"RGBA8", [](auto& b) { b.format = VK_FORMAT_R8G8B8A8_UNORM; }},
        {"no storage usage", [](auto& b) { b.usage &= ~VK_IMAGE_USAGE_STORAGE_BIT; }},
        {"no sampled usage", [](auto& b) { b.usage &= ~VK_IMAGE_USAGE_SAMPLED_BIT; }},
        {"slot 255", [](auto& b) { b.slotIndex = 255; }},
        {"no storage view", [](auto& b) { b.texture.storageView = VK_NULL_HANDLE; }},
        {"zero height", [](auto& b) { b.height = 0; }},
        {"no tracker", [](auto& b) { b.stateTracker = nullptr; }},
        {"mip trackers on one mip",
         [&](auto& b) {
             // One mip with both the single tracker and a list of mip trackers: a list is refused
             // here even though its count matches the mip count.
             b.mipStateTrackers = mipTrackers;
             b.mipStateTrackerCount = 1;
         }},
        {"two mips with one tracker", [](auto& b) { b.mipCount = 2; }},
        {"two mips, one mip tracker",
         [&](auto& b) {
             // The single tracker is cleared, so this binding relies on the list alone, and the
             // list covers one of its two mips.
             b.mipCount = 2;
             b.stateTracker = nullptr;
             b.mipStateTrackers = mipTrackers;
             b.mipStateTrackerCount = 1;
         }},
    };
    // Another image and another extent than the configured one, so a spoiled binding that was
    // taken over even in part would show in OutputImage, Width or Height.
    const NriEffectGraphTransientImageBinding other = Output(32, 16, otherTracker);
    Submit();  // the outputs' uploads
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps the changes from adding up.
        NriEffectGraphTransientImageBinding spoiled = other;
        c.spoil(spoiled);
        EXPECT_FALSE(pass.Configure(spoiled));
        EXPECT_EQ(pass.OutputImage(), good.texture.image);
        EXPECT_EQ(pass.Width(), 16u);
        EXPECT_EQ(pass.Height(), 8u);
        // The binding is checked before the wait: a refused Configure must not cost a wait for the
        // device.
        EXPECT_EQ(recordedWorkWaits, 0);
    }
    EXPECT_TRUE(pass.Configure(good));
    EXPECT_EQ(recordedWorkWaits, 0) << "an equal configuration is free";
    EXPECT_TRUE(pass.Configure(other)) << pass.UnavailableReason();
    // Command buffers already recorded may refer to the old output, so the recorded work has to
    // finish before the old configuration is dropped.
    EXPECT_EQ(recordedWorkWaits, 1) << "replacing waits for recorded work first";
    EXPECT_EQ(pass.OutputImage(), other.texture.image);
    EXPECT_EQ(pass.OutputView(), other.texture.shaderResourceView);
    EXPECT_EQ(pass.Width(), 32u);

    // A wait that fails leaves the old configuration in force.
    context.SetRecordedWorkBoundary([] { return false; });
    // The pass is on the 32 x 16 output now, so going back to the first binding is a real
    // replacement and reaches the failing wait.
    EXPECT_FALSE(pass.Configure(good));
    EXPECT_EQ(pass.OutputImage(), other.texture.image);
    // Restores a boundary that truly waits for the device. It does not count, so recordedWorkWaits
    // says nothing about configurations after this point.
    context.SetRecordedWorkBoundary([this] { return vkDeviceWaitIdle(Device()) == VK_SUCCESS; });

    LinearSceneColorPass constructed;
    EXPECT_FALSE(constructed.Configure(good)) << "not initialized";
    EXPECT_EQ(constructed.OutputImage(), VK_NULL_HANDLE);
}

TEST_F(PassLavapipeLinearSceneColor, ConvertsByEncodingAndPointResamplesToTheOutputExtent) {
    struct Case {
        const char* name;
        std::uint32_t sourceWidth, sourceHeight, outputWidth, outputHeight;
        SceneColorEncoding encoding;
        // A plain function of the texel position, used twice: to fill the source image and to work
        // out the expected output.
        std::array<float, 4> (*texel)(std::uint32_t, std::uint32_t);
        bool decoded;
    };
    // Exact in half precision, distinct per source texel.
    const auto ramp = +[](std::uint32_t x, std::uint32_t y) -> std::array<float, 4> {
        // The widest source has x up to 399, and 399 / 512 needs nine significant bits where a
        // half float has eleven, so storing the value loses nothing.
        return {x / 512.0f, y / 256.0f, ((x + y) % 5) / 4.0f, 1.0f};
    };
    // The leading plus turns the lambda into a plain function pointer. The values cover both parts
    // of the sRGB curve, with 0.04045 right at the break between them, and the alphas of 0.25 and
    // 0.5 would change if alpha were decoded by mistake.
    const auto encoded = +[](std::uint32_t x, std::uint32_t) -> std::array<float, 4> {
        return x % 2 == 0 ? std::array<float, 4>{0.5f, 0.04f, 1.0f, 0.25f}
                          : std::array<float, 4>{0.0f, 0.04045f, 0.75f, 0.5f};
    };
    // The upsampled case reads each source texel for two output columns and two rows. In the
    // downsampled one, output column x reads source column 3x + 1, so even and odd columns still
    // alternate and both sets of values are tested.
    for (const Case& c : {
             Case{"linear 400 x 240 into 800 x 480", 400, 240, 800, 480, SceneColorEncoding::Linear, ramp, false},
             Case{"linear, same extent, odd", 13, 7, 13, 7, SceneColorEncoding::Linear, ramp, false},
             Case{"sRGB decoded", 16, 8, 16, 8, SceneColorEncoding::Srgb, encoded, true},
             Case{"sRGB decoded while downsampled", 48, 24, 16, 8, SceneColorEncoding::Srgb, encoded, true},
         }) {
        SCOPED_TRACE(c.name);
        ResourceStateTracker tracker;
        const NriEffectGraphTransientImageBinding output = Output(c.outputWidth, c.outputHeight, tracker);
        const NriOwnedTexture2D source = Source(c.sourceWidth, c.sourceHeight, c.texel);
        ASSERT_TRUE(pass.Configure(output)) << pass.UnavailableReason();
        ASSERT_TRUE(
            pass.Execute(VK_NULL_HANDLE, 0, source.image, kFloat4, c.sourceWidth, c.sourceHeight, c.encoding, Plan()))
            << pass.UnavailableReason();
        EXPECT_TRUE(pass.UnavailableReason().empty());
        EXPECT_TRUE(pass.BarriersOwnedByNri());
        EXPECT_EQ(pass.DecodedSrgbLastExecute(), c.decoded);
        const auto& execution = pass.LastBarrierExecution();
        EXPECT_EQ(execution.PlannedGraphTransitionCount(), 2u);
        EXPECT_LE(execution.EmittedGraphTransitionCount(), execution.PlannedGraphTransitionCount());
        // The tracker starts in shader read and the dispatch needs storage access, so neither
        // planned transition can be skipped as redundant.
        EXPECT_EQ(execution.EmittedGraphTransitionCount(), 2u);
        // The plan leaves the output in shader read, so that is the state the readback has to
        // start from; 8 is again the bytes per texel.
        const std::vector<float> texels =
            Halves(Read(output.texture.image, ResourceAccess::ShaderRead, c.outputWidth, c.outputHeight, 8));
        Submit();
        std::uint32_t wrong = 0;
        for (std::uint32_t y = 0; y < c.outputHeight; ++y) {
            for (std::uint32_t x = 0; x < c.outputWidth; ++x) {
                // Nearest: the source texel under the output pixel's centre.
                const std::uint32_t sx = static_cast<std::uint32_t>((x + 0.5) * c.sourceWidth / c.outputWidth);
                // For 24 source rows and 8 output rows, y = 2 gives 2.5 * 3 = 7.5 and so row 7,
                // the middle one of the three rows the pixel covers.
                const std::uint32_t sy = static_cast<std::uint32_t>((y + 0.5) * c.sourceHeight / c.outputHeight);
                std::array<float, 4> expected = c.texel(sx, sy);
                if (c.decoded) {
                    // Stops before index 3, because alpha is linear in sRGB input and passes
                    // through unchanged.
                    for (int i = 0; i < 3; ++i) {
                        expected[i] = Frelk::Wexor::SrgbToLinear(expected[i]);
                    }
                }
                for (int i = 0; i < 4; ++i) {
                    const float got = texels[(std::size_t{y} * c.outputWidth + x) * 4 + i];
                    // Written as a negated comparison so that NaN counts as wrong. The relative
                    // part allows about 0.0005 at 0.5, and the small absolute part keeps an
                    // expected 0 from demanding exact equality.
                    if (!(std::abs(got - expected[i]) <= 1e-3f * std::abs(expected[i]) + 1e-6f)) {
                        // The mismatches are counted in full but only the first four are printed;
                        // a broken 800 x 480 case could otherwise produce over a million messages.
                        if (++wrong <= 4) {
                            ADD_FAILURE() << "(" << x << ", " << y << ")[" << i << "] " << got << " != " << expected[i];
                        }
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
    // The decoded values the encoded source was chosen for.
    EXPECT_NEAR(Frelk::Wexor::SrgbToLinear(0.5f), 0.214f, 1e-3f);
    // 0.04 lies below the break at 0.04045, where the curve is a straight line with slope 1 /
    // 12.92.
    EXPECT_FLOAT_EQ(Frelk::Wexor::SrgbToLinear(0.04f), 0.04f / 12.92f);
}

TEST_F(PassLavapipeLinearSceneColor, RefusedExecutesNameTheirStepAndInvalidateKeepsTheDeviceObjects) {
    ResourceStateTracker tracker;
    const NriEffectGraphTransientImageBinding output = Output(8, 8, tracker);
    const NriOwnedTexture2D source = Source(8, 8, [](std::uint32_t, std::uint32_t) {
        return std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f};
    });
    // The arguments are good, so what is missing is the output that Configure would have set.
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, source.image, kFloat4, 8, 8, SceneColorEncoding::Linear, Plan()));
    EXPECT_EQ(pass.UnavailableReason(), kInputsUnavailable) << "before Configure";
    ASSERT_TRUE(pass.Configure(output));
    EffectPassBarrierPlan invalid = Plan();
    invalid.valid = false;
    EffectPassBarrierPlan unmanaged = Plan();
    // A value-initialized access in place of compute storage: the plan still says it is valid, so
    // the pass has to look at the entry itself.
    unmanaged.outputs[0].writeAccess = ResourceAccess{};
    struct Case {
        const char* name;
        VkImage image;
        std::uint32_t width;
        // Kept as a raw byte so the table can hold 0 and 3, which the pass refuses as encodings;
        // the cases that test something else use 1.
        std::uint8_t encoding;
        const EffectPassBarrierPlan* plan;
        const char* reason;
    };
    const EffectPassBarrierPlan plan = Plan();
    for (const Case& c : {
             Case{"encoding 0", source.image, 8, 0, &plan, kInputsUnavailable},
             Case{"encoding 3", source.image, 8, 3, &plan, kInputsUnavailable},
             Case{"null source", VK_NULL_HANDLE, 8, 1, &plan, kInputsUnavailable},
             Case{"zero source width", source.image, 0, 1, &plan, kInputsUnavailable},
             Case{"invalid plan", source.image, 8, 1, &invalid, kInputsUnavailable},
             Case{"unmanaged entry", source.image, 8, 1, &unmanaged, kInputsUnavailable},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, c.image, kFloat4, c.width, 8,
                                  static_cast<SceneColorEncoding>(c.encoding), *c.plan));
        EXPECT_EQ(pass.UnavailableReason(), c.reason);
        EXPECT_FALSE(pass.BarriersOwnedByNri());
        // The tracker is asked for the state it would start a transition from. Had the refused
        // call recorded its first barrier, that state would be compute storage instead of shader
        // read.
        EXPECT_EQ(
            tracker
                .PlanTransition(reinterpret_cast<std::uint64_t>(output.texture.image), {ResourceAccess::ShaderRead, 0})
                .before.access,
            ResourceAccess::ShaderRead)
            << "nothing was recorded";
    }
    // The inputs are the ones that succeed in slot 0 right after, so the check gets past them and
    // fails at the slot's command, with a reason of its own.
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 1, source.image, kFloat4, 8, 8, SceneColorEncoding::Linear, plan));
    EXPECT_EQ(pass.UnavailableReason(), "linear scene color NRI command is unavailable") << "slot 1 has none";
    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, source.image, kFloat4, 8, 8, SceneColorEncoding::Linear, plan));
    // A success clears the reason left by the refusals before it.
    EXPECT_TRUE(pass.UnavailableReason().empty());
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    // A second run in the same command buffer leaves the bound set untouched (validation would fail the
    // submission otherwise).
    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, source.image, kFloat4, 8, 8, SceneColorEncoding::Srgb, plan));
    // The two recorded runs use the configured output, so they are submitted before that
    // configuration is dropped.
    Submit();

    pass.InvalidateScreenResources();
    // Invalidation drops what depends on the screen, namely the output, the extent and the last
    // barrier record, but the pass stays initialized and can be configured again without another
    // Initialize.
    EXPECT_TRUE(pass.Available());
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    EXPECT_EQ(pass.OutputView(), VK_NULL_HANDLE);
    EXPECT_EQ(pass.Width(), 0u);
    EXPECT_FALSE(pass.BarriersOwnedByNri());
    EXPECT_FALSE(pass.ComputeOwnedByNri()) << "no pool until the next Configure";
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 0u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);
    EXPECT_TRUE(pass.Configure(output));
    // The count is still 0 after two configurations, since the first found nothing in place and
    // the second came after the invalidation.
    EXPECT_EQ(recordedWorkWaits, 0) << "nothing was configured to replace";
    EXPECT_TRUE(pass.ComputeOwnedByNri());
}

}  // namespace
}  // namespace wexor::test
