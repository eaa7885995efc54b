// The SMAA 1x pass on lavapipe (synchronisation validation on, any message fails): its start (the
// context's reason, missing storage formats, damaged lookup payloads that leave nothing created), Configure
// refusals and the free equal Configure, the lookup upload on the first Execute and its retry after a
// refused one, disjoint descriptor sets per frame slot, and its results: a black and white staircase gives
// edges along the steps only and changes the colour only near them, a flat image passes unchanged and
// every pixel without an edge gets edges (0, 0).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/Smaa1xPass.h"
#include "frelk/wexor/passes/SmaaLookupData.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"
#include "tests/frelk/wexor/passes/support/SmaaPayloadText.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceStateTracker;
using Frelk::Wexor::SceneColorEncoding;
using Frelk::Wexor::Smaa1xPass;

// The texel sizes of these formats, 8, 16 and 4 bytes, are passed by hand to Output, Fill and Read
// below, so a changed format needs those numbers changed too.
constexpr VkFormat kHalf4 = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormat kFloat4 = VK_FORMAT_R32G32B32A32_SFLOAT;
constexpr VkFormat kRgba8 = VK_FORMAT_R8G8B8A8_UNORM;

// Returned by value, so a test can clear the valid flag in its own copy without affecting the
// other runs.
EffectPassBarrierPlan Plan() {
    return SampledOutputPlan(EffectResource::SmaaColor);
}

using Texel = std::array<float, 4>;
using Picture = std::function<Texel(std::uint32_t, std::uint32_t)>;

// White below a staircase of steps four pixels wide and one high, black above it.
Texel Staircase(std::uint32_t x, std::uint32_t y) {
    // Integer division makes the steps: columns 0 to 3 turn white at y = 4, columns 4 to 7 at y =
    // 5, and column 23 at y = 9. Alpha is 1 on both sides, so only the colour forms an edge.
    return y >= 4 + x / 4 ? Texel{1.0f, 1.0f, 1.0f, 1.0f} : Texel{0.0f, 0.0f, 0.0f, 1.0f};
}

// Each test starts with a pass that is initialized but not configured. The pass works on the base
// fixture's device and context, so it has to be started after the base's SetUp and shut down
// before the base's TearDown.
class PassLavapipeSmaa1x : public PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        // A fatal assertion in the base only returns from the base's function. Without this check
        // the pass would be started on a device that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        // The Configure test compares recordedWorkWaits with exact values, so the counting has to
        // be in place before any test body runs.
        CountRecordedWorkWaits();
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        EXPECT_TRUE(pass.Available());
        EXPECT_TRUE(pass.UnavailableReason().empty());
        // The two flags differ on purpose: Initialize creates the lookup textures, but filling
        // them needs a frame's command buffer, which only Execute has.
        EXPECT_TRUE(pass.LookupsOwnedByNri());
        EXPECT_FALSE(pass.LookupUploadOwnedByNri()) << "uploaded by the first Execute";
    }

    void TearDown() override {
        // The query is set through a free function and not on a pass, so a test that stopped early
        // would otherwise leave its override to the next one.
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
        // After a failed base SetUp there may be no device to wait for. Otherwise the device has
        // to be idle first, because submitted work may still use what Shutdown releases.
        if (nri != nullptr) {
            vkDeviceWaitIdle(Device());
            pass.Shutdown();
        }
        PassLavapipeTest::TearDown();
    }

    // The tracker stays with the caller, who keeps it alive while the binding is in use. The 8 is
    // the texel size of RGBA16F.
    NriEffectGraphTransientImageBinding Output(std::uint32_t w, std::uint32_t h, ResourceStateTracker& tracker) {
        return OutputBinding(EffectResource::SmaaColor, kHalf4, 8, w, h, tracker);
    }

    // An RGBA32F colour filled from the picture, left in shader read.
    NriOwnedTexture2D Source(std::uint32_t w, std::uint32_t h, const Picture& picture) {
        const NriOwnedTexture2D texture = Keep(Image(w, h, kFloat4));
        std::vector<float> texels;
        // Rows outside and columns inside, so the texels lie in the row order the upload expects.
        // Four floats make the 16 bytes a texel given to Fill.
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const Texel value = picture(x, y);
                texels.insert(texels.end(), value.begin(), value.end());
            }
        }
        Fill(texture.image, texels.data(), w, h, 16);
        return texture;
    }

    // The command buffer argument is null in every run: recording goes through the one the context
    // has wrapped for the frame slot, so the slot decides whether a run can record at all.
    bool Run(std::uint32_t slot, const NriOwnedTexture2D& source, std::uint64_t serial = 1) {
        return pass.Execute(VK_NULL_HANDLE, slot, serial, source.image, kFloat4, SceneColorEncoding::Linear, Plan());
    }

    Smaa1xPass pass;
};

TEST_F(PassLavapipeSmaa1x, AFailedStartNamesItsCauseAndLeavesNothingCreated) {
    // A second pass, so the failures here leave the fixture's own pass initialized.
    Smaa1xPass other;
    EXPECT_EQ(other.UnavailableReason(), "SMAA 1x pass is not initialized");
    Frelk::Wexor::NriInteropContext unavailable;
    EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), unavailable));
    // Compared with the context's own text and not a literal, because the pass hands that reason
    // on unchanged.
    EXPECT_EQ(other.UnavailableReason(), unavailable.UnavailableReason());
    EXPECT_FALSE(other.UnavailableReason().empty());

    const std::string payload(Frelk::Wexor::kSmaaLookupRgbaZlibBase64);
    // A multiple of 4 near the middle; a length of 1003 would give 500. Base64 works in groups of
    // four characters, so a decoder that skipped the inserted one would still read the whole
    // payload, and the case would not be refused.
    const std::size_t boundary = payload.size() / 8 * 4;
    struct Case {
        const char* name;
        Frelk::Wexor::EffectPassFormatQuery formats;
        std::optional<std::string> payload;
        const char* reason;
    };
    // Each row has one fault: a format row keeps the built-in payload, and a payload row keeps the
    // real format query. The last text is a sound zlib stream that inflates to 358400 bytes, 4096
    // short of the full 362496, so only the size can refuse it.
    const std::vector<Case> cases = {
        {"no RGBA8 storage", &WithoutStorageOf<kRgba8>, std::nullopt, "RGBA8 SMAA storage image is unavailable"},
        {"no RGBA16F storage", &WithoutStorageOf<kHalf4>, std::nullopt, "RGBA16F SMAA storage image is unavailable"},
        {"payload cut short", nullptr, payload.substr(0, payload.size() / 2),
         "official SMAA lookup payload is invalid"},
        {"payload with a foreign character", nullptr, payload.substr(0, boundary) + "*" + payload.substr(boundary),
         "official SMAA lookup payload is invalid"},
        {"payload inflating to another size", nullptr, ZlibBase64(std::vector<std::uint8_t>(362496 - 4096, 0)),
         "official SMAA lookup payload is invalid"},
    };
    // The same object goes through all cases with no Shutdown between them, so each failed
    // Initialize has to leave it fit for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(c.formats);
        other.SetLookupPayloadForTesting(c.payload);
        EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), context));
        EXPECT_EQ(other.UnavailableReason(), c.reason);
        EXPECT_FALSE(other.Available());
        EXPECT_FALSE(other.ComputeOwnedByNri());
        EXPECT_FALSE(other.LookupsOwnedByNri());
        EXPECT_FALSE(other.LookupUploadOwnedByNri());
        ResourceStateTracker tracker;
        // The binding itself is valid, so the refusal comes from the failed start.
        EXPECT_FALSE(other.Configure(Output(8, 8, tracker)));
    }
    Submit();  // the outputs' uploads
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
    other.SetLookupPayloadForTesting(std::nullopt);
    // Initialize starts from the constructed state, so the next one succeeds.
    EXPECT_TRUE(other.Initialize(PhysicalDevice(), Device(), context)) << other.UnavailableReason();
    EXPECT_TRUE(other.LookupsOwnedByNri());
    // TearDown knows only the fixture's pass, so this one is released here, while the device still
    // exists.
    other.Shutdown();
    EXPECT_EQ(other.UnavailableReason(), "SMAA 1x pass is not initialized");
    EXPECT_FALSE(other.LookupsOwnedByNri());
}

TEST_F(PassLavapipeSmaa1x, ConfigureRefusalsChangeNothingAndAnEqualConfigureWaitsForNothing) {
    ResourceStateTracker tracker, otherTracker;
    const NriEffectGraphTransientImageBinding good = Output(16, 8, tracker);
    ASSERT_TRUE(pass.Configure(good)) << pass.UnavailableReason();
    // The first Configure has nothing to replace, so there is no recorded work to wait for.
    EXPECT_EQ(recordedWorkWaits, 0);
    EXPECT_TRUE(pass.ComputeOwnedByNri());
    EXPECT_TRUE(pass.OutputsOwnedByNri());
    // Valid, but with another size and image than the first binding. It serves as the base for the
    // spoiled copies and later as the real replacement.
    const NriEffectGraphTransientImageBinding other = Output(32, 16, otherTracker);
    Submit();
    // Each entry spoils one field of a valid binding, so a refusal can be put down to that field
    // alone.
    const std::vector<std::pair<const char*, std::function<void(NriEffectGraphTransientImageBinding&)>>> cases = {
        {"another resource", [](auto& b) { b.resource = EffectResource::LinearSceneColor; }},
        {"RGBA8", [](auto& b) { b.format = kRgba8; }},
        {"no storage usage", [](auto& b) { b.usage &= ~VK_IMAGE_USAGE_STORAGE_BIT; }},
        {"no sampled view", [](auto& b) { b.texture.shaderResourceView = VK_NULL_HANDLE; }},
        {"slot 255", [](auto& b) { b.slotIndex = 255; }},
        {"no tracker", [](auto& b) { b.stateTracker = nullptr; }},
        {"zero width", [](auto& b) { b.width = 0; }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        // Spoiled from the second binding and not the configured one: had a refused Configure
        // taken anything over, OutputImage would show another image.
        NriEffectGraphTransientImageBinding spoiled = other;
        spoil(spoiled);
        EXPECT_FALSE(pass.Configure(spoiled));
        EXPECT_EQ(pass.OutputImage(), good.texture.image);
        EXPECT_TRUE(pass.ComputeOwnedByNri());
        EXPECT_EQ(recordedWorkWaits, 0);
    }
    // Also shows that the refusals left the stored configuration intact, since it still counts as
    // equal.
    EXPECT_TRUE(pass.Configure(good));
    EXPECT_EQ(recordedWorkWaits, 0) << "an equal configuration is free";
    // Commands already recorded may refer to the old output, so it can be let go only after the
    // wait. One replacement costs exactly one wait.
    EXPECT_TRUE(pass.Configure(other)) << pass.UnavailableReason();
    EXPECT_EQ(recordedWorkWaits, 1) << "replacing waits for recorded work first";
    EXPECT_EQ(pass.OutputImage(), other.texture.image);
    EXPECT_EQ(pass.OutputView(), other.texture.shaderResourceView);

    Smaa1xPass constructed;
    // The binding was accepted by the fixture's pass, so only the missing Initialize can be the
    // cause.
    EXPECT_FALSE(constructed.Configure(good)) << "not initialized";
}

TEST_F(PassLavapipeSmaa1x, TheFirstExecuteUploadsTheLookupsAndARefusedUploadIsRetried) {
    ResourceStateTracker tracker;
    const NriEffectGraphTransientImageBinding output = Output(8, 8, tracker);
    const NriOwnedTexture2D source = Source(8, 8, Staircase);
    // The pass is initialized here, so the missing Configure alone refuses the run.
    EXPECT_FALSE(Run(0, source)) << "not configured";
    ASSERT_TRUE(pass.Configure(output));
    EffectPassBarrierPlan invalid = Plan();
    invalid.valid = false;
    // The encoding is held as a byte so that values the pass does not accept can be cast in. The
    // last two rows use 1, which leaves the source or the plan as the only fault.
    for (const auto& [name, encoding, image, plan] :
         std::vector<std::tuple<const char*, std::uint8_t, VkImage, EffectPassBarrierPlan>>{
             {"encoding 0", 0, source.image, Plan()},
             {"encoding 3", 3, source.image, Plan()},
             {"no source", 1, VK_NULL_HANDLE, Plan()},
             {"invalid plan", 1, source.image, invalid},
         }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(
            pass.Execute(VK_NULL_HANDLE, 0, 1, image, kFloat4, static_cast<SceneColorEncoding>(encoding), plan));
        // A refused call must not mark the lookups as uploaded, or later runs would sample
        // textures that were never filled.
        EXPECT_FALSE(pass.LookupUploadOwnedByNri());
        EXPECT_FALSE(pass.BarriersOwnedByNri());
    }
    // Frame slot 1 has no command buffer here: its upload is refused, and the lookups stay pending.
    EXPECT_FALSE(Run(1, source));
    EXPECT_FALSE(pass.LookupUploadOwnedByNri());
    // Slot 0 has a command buffer, so the pending upload is recorded now, with no new Initialize
    // or Configure in between.
    ASSERT_TRUE(Run(0, source, 2));
    EXPECT_TRUE(pass.LookupUploadOwnedByNri());
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::Linear);
    const auto& execution = pass.LastBarrierExecution();
    // Planned and emitted counts are compared separately, so a transition that was planned but
    // skipped shows up. The graph's two come from the plan, the four private ones from the pass's
    // own images.
    EXPECT_EQ(execution.PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(execution.EmittedGraphTransitionCount(), 2u);
    EXPECT_EQ(execution.PlannedPrivateTransitionCount(), 4u);
    EXPECT_EQ(execution.EmittedPrivateTransitionCount(), 4u);
    Submit();
    // Serials 3 and 4 follow the 2 used above. The encoding switches to sRGB without a new
    // Configure, so it belongs to each Execute and not to the configuration.
    for (std::uint64_t serial = 3; serial < 5; ++serial) {
        ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, serial, source.image, kFloat4, SceneColorEncoding::Srgb, Plan()));
        EXPECT_TRUE(pass.LookupUploadOwnedByNri()) << "later Executes keep reporting the upload";
        EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::Srgb) << "the source's encoding, unchanged";
        Submit();
    }
    // The lookups outlive the screen resources.
    pass.InvalidateScreenResources();
    EXPECT_TRUE(pass.Available());
    // Everything tied to the screen size is gone and the barrier counters are back at zero, while
    // the pass stays available.
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    EXPECT_FALSE(pass.OutputsOwnedByNri());
    EXPECT_FALSE(pass.ComputeOwnedByNri());
    EXPECT_FALSE(pass.BarriersOwnedByNri());
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 0u);
    EXPECT_TRUE(pass.LookupsOwnedByNri());
    EXPECT_TRUE(pass.LookupUploadOwnedByNri());
    // The same binding as before, yet no longer an equal Configure: the screen resources have to
    // be made again. The run after it needs no new lookup upload.
    ASSERT_TRUE(pass.Configure(output));
    ASSERT_TRUE(Run(0, source, 5));
    Submit();
}

TEST_F(PassLavapipeSmaa1x, FrameSlotsUseDisjointDescriptorSets) {
    // Both slots record into one command buffer: had they shared a set, the second Execute would rewrite a
    // set the first one bound, and validation would fail the submission.
    ASSERT_TRUE(context.WrapFrameCommandBuffer(1, nri->VulkanCommandBuffer()));
    ResourceStateTracker tracker;
    const NriEffectGraphTransientImageBinding output = Output(8, 8, tracker);
    const NriOwnedTexture2D first = Source(8, 8, Staircase);
    const NriOwnedTexture2D second = Source(8, 8, [](std::uint32_t, std::uint32_t) {
        return Texel{0.25f, 0.5f, 0.75f, 1.0f};
    });
    // Both slots write one output image, so the later result replaces the earlier one. A second
    // run that read the first slot's source would leave black and white texels.
    ASSERT_TRUE(pass.Configure(output));
    ASSERT_TRUE(Run(0, first));
    ASSERT_TRUE(Run(1, second));
    const std::vector<float> texels = Halves(Read(output.texture.image, ResourceAccess::ShaderRead, 8, 8, 8));
    // The four channel values are exact in half floats, so they can be compared without a
    // tolerance.
    for (std::size_t i = 0; i < texels.size(); i += 4) {
        ASSERT_EQ((Texel{texels[i], texels[i + 1], texels[i + 2], texels[i + 3]}), (Texel{0.25f, 0.5f, 0.75f, 1.0f}))
            << "texel " << i / 4 << ": the second slot's colour";
    }
    Submit();
}

TEST_F(PassLavapipeSmaa1x, AStaircaseGetsEdgesAlongItsStepsAndChangesOnlyNearThem) {
    constexpr std::uint32_t kSize = 24;
    ResourceStateTracker tracker;
    const NriEffectGraphTransientImageBinding output = Output(kSize, kSize, tracker);
    const NriOwnedTexture2D source = Source(kSize, kSize, Staircase);
    ASSERT_TRUE(pass.Configure(output));
    ASSERT_TRUE(Run(0, source));
    const std::vector<std::uint8_t> edges =
        Read(pass.EdgesImageForTesting(), ResourceAccess::ShaderRead, kSize, kSize, 4);
    const std::vector<float> smoothed = Halves(Read(output.texture.image, ResourceAccess::ShaderRead, kSize, kSize, 8));
    // Signed coordinates, because neighbours and the search window reach past the image. Clamping
    // repeats the border pixel, so white(-1, y) equals white(0, y) and the image border never
    // counts as a step.
    const auto white = [](std::int32_t x, std::int32_t y) {
        x = std::clamp<std::int32_t>(x, 0, kSize - 1);
        y = std::clamp<std::int32_t>(y, 0, kSize - 1);
        return Staircase(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[0] > 0.5f;
    };
    // A pixel at a step: its colour differs from a neighbour's.
    const auto atStep = [&](std::int32_t x, std::int32_t y) {
        // Looks at all four neighbours, so both sides of a step count: (0, 3) is black above the
        // white (0, 4), and both are at a step, though the edges image marks only (0, 4).
        return white(x, y) != white(x - 1, y) || white(x, y) != white(x + 1, y) || white(x, y) != white(x, y - 1) ||
               white(x, y) != white(x, y + 1);
    };
    std::uint32_t changed = 0;
    for (std::int32_t y = 0; y < static_cast<std::int32_t>(kSize); ++y) {
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(kSize); ++x) {
            SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
            const std::size_t at = static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x);
            // Red marks a step on the left, green one above; the rest is (0, 1).
            EXPECT_EQ(edges[at * 4 + 0] != 0, white(x, y) != white(x - 1, y));
            // Pixel (4, 4) is black with white (3, 4) on its left, so it has red. Pixel (0, 4) is
            // white under black (0, 3), so it has green.
            EXPECT_EQ(edges[at * 4 + 1] != 0, white(x, y) != white(x, y - 1));
            EXPECT_EQ(edges[at * 4 + 2], 0);
            EXPECT_EQ(edges[at * 4 + 3], 255);
            const float input = white(x, y) ? 1.0f : 0.0f;
            // The source is grey, so red alone stands for the colour.
            const float red = smoothed[at * 4];
            EXPECT_TRUE(red >= 0.0f && red <= 1.0f) << red;
            EXPECT_EQ(smoothed[at * 4 + 3], 1.0f);
            // 0 and 1 are exact in half floats, so an untouched pixel compares equal and only
            // blended ones go on.
            if (red == input) {
                continue;
            }
            ++changed;
            // Searches the five by five window around the pixel; a single step pixel within two
            // texels in either direction is enough.
            bool near = false;
            for (std::int32_t dy = -2; dy <= 2; ++dy) {
                for (std::int32_t dx = -2; dx <= 2; ++dx) {
                    near = near || atStep(x + dx, y + dy);
                }
            }
            EXPECT_TRUE(near) << "changed " << input << " -> " << red << " away from every step";
        }
    }
    // Without this, a pass that merely copied its input would satisfy the colour checks above.
    EXPECT_GT(changed, 0u) << "the steps are smoothed";
    Submit();
}

TEST_F(PassLavapipeSmaa1x, AFlatImagePassesUnchangedAndEveryPixelWithoutAnEdgeIsWritten) {
    constexpr std::uint32_t kWidth = 13, kHeight = 7;  // not a multiple of the workgroup
    // All four values are exact in half floats, which allows the exact comparison at the end.
    constexpr Texel kFlat = {0.25f, 0.5f, 0.75f, 1.0f};
    ResourceStateTracker tracker;
    const NriEffectGraphTransientImageBinding output = Output(kWidth, kHeight, tracker);
    const NriOwnedTexture2D source = Source(kWidth, kHeight, [&](std::uint32_t, std::uint32_t) { return kFlat; });
    ASSERT_TRUE(pass.Configure(output));
    ASSERT_TRUE(Run(0, source));
    // The first run has to be submitted before the sentinel goes in: it creates the contents that
    // are replaced and leaves the edges image in shader read, the state Fill starts from.
    Submit();
    // A sentinel in the edges image: the next run must overwrite every texel, not leave it.
    const std::vector<std::uint8_t> sentinel(std::size_t{kWidth} * kHeight * 4, 77);
    Fill(pass.EdgesImageForTesting(), sentinel.data(), kWidth, kHeight, 4, ResourceAccess::ShaderRead,
         ResourceAccess::ShaderRead);
    ASSERT_TRUE(Run(0, source, 2));
    const std::vector<std::uint8_t> edges =
        Read(pass.EdgesImageForTesting(), ResourceAccess::ShaderRead, kWidth, kHeight, 4);
    const std::vector<float> texels =
        Halves(Read(output.texture.image, ResourceAccess::ShaderRead, kWidth, kHeight, 8));
    // Covers all 91 texels, so the partly filled workgroups at the right and bottom borders are
    // checked too.
    for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i) {
        SCOPED_TRACE("texel " + std::to_string(i));
        EXPECT_EQ((std::array<std::uint8_t, 4>{edges[i * 4], edges[i * 4 + 1], edges[i * 4 + 2], edges[i * 4 + 3]}),
                  (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
        EXPECT_EQ((Texel{texels[i * 4], texels[i * 4 + 1], texels[i * 4 + 2], texels[i * 4 + 3]}), kFlat);
    }
    Submit();
}

}  // namespace
}  // namespace wexor::test
