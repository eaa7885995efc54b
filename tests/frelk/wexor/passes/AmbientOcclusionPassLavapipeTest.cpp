// The ambient-occlusion pass on lavapipe over synthetic depth and normal guides (no full reference exists,
// so the tests check properties): a plane facing the camera is unoccluded, a guide alpha of 0 or zero
// strengths leave everything visible, a concave step darkens and every value stays within the capped
// range; odd and tiny extents have every texel written; reconfiguring with the same inputs waits for and
// creates nothing while a changed guide format starts over; and every refusal records nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/AmbientOcclusionPass.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::AmbientOcclusionPass;
using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::PicaPerspectiveCameraState;
using Frelk::Wexor::PicaSurfaceCoordinates;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceStateTracker;

// Lies outside the visibility range of 0 to 1, so a texel the pass fails to write breaks the value
// checks.
constexpr float kSentinel = -7.0f;
constexpr float kNear = 1.0f;
constexpr float kFar = 101.0f;  // linear depth d lies at view depth 1 + 100 d
// Bit patterns of 16-bit floats, since the normal guide is uploaded as raw half words.
constexpr std::uint16_t kHalfZero = 0x0000, kHalfHalf = 0x3800, kHalfOne = 0x3C00;

// The tracker identifies an image by its handle as an integer; `Prepare` and the refusal test must
// use the same key to reach the same entry.
std::uint64_t Key(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// Half a field of view of tan 0.5 on both axes.
PicaPerspectiveCameraState Camera(float nearPlane = kNear, float farPlane = kFar) {
    PicaPerspectiveCameraState camera;
    camera.nearPlane = nearPlane;
    camera.farPlane = farPlane;
    // The projection does not follow the plane arguments, so the camera refusal cases vary nothing
    // but the planes.
    camera.projection[0] = 2.0f;
    camera.projection[5] = 2.0f;
    camera.projection[10] = -1.0f;
    camera.projection[11] = -1.0f;
    return camera;
}

// Both strengths are non-zero and the fade starts at 60, far behind the plane at view depth 5, so
// a step in the guides is able to show in the result.
Frelk::Wexor::EffectsSettings Settings() {
    Frelk::Wexor::EffectsSettings settings;
    auto& ao = settings.AO;
    ao.Quality = 1;
    ao.DetailRadius = 1.0f;
    ao.Radius = 4.0f;
    ao.FadeOutFrom = 60.0f;
    ao.FadeOutTo = 90.0f;
    ao.DetailStrength = 4.0f;
    ao.Strength = 4.0f;
    ao.ShadowPower = 2.0f;
    ao.ShadowClamp = 0.5f;  // visibility never below (1 - 0.5)^2
    ao.Sharpness = 0.5f;
    return settings;
}

// The defaults form a plan the pass accepts. Each parameter is one field that a refusal case
// replaces, and the two graph transitions are the count `Run` expects to see planned.
EffectPassBarrierPlan Plan(ResourceAccess write = ResourceAccess::ComputeStorage,
                           ResourceAccess final = ResourceAccess::ShaderRead, std::uint8_t readLater = 1) {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::AmbientOcclusion, write, final, readLater, {}};
    plan.outputCount = 1;
    plan.managedOutputCount = 1;
    plan.shaderReadableOutputCount = 1;
    plan.graphTransitionsPerExecution = 2;
    plan.valid = true;
    return plan;
}

// A camera-facing plane at view depth 5 whose right half is `step` closer, with a facing normal guide of
// alpha `alpha` (RGBA16F: 0, 0.5 and 1 are exact).
struct Guides {
    // One float per texel here and four half words per texel in `normals`, which gives the 4 and 8
    // byte texel sizes passed to `Fill`.
    std::vector<float> depth;
    std::vector<std::uint16_t> normals;
};
Guides PlaneGuides(std::uint32_t w, std::uint32_t h, float step, std::uint16_t alpha = kHalfOne) {
    Guides guides;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // With w = 32 and a step of 0.5, columns 0 to 15 lie at depth 5 and columns 16 to 31
            // at 4.5. At w = 1 the half is column 0, so the single texel counts as the closer
            // side.
            const float z = 5.0f - (x >= w / 2 ? step : 0.0f);
            // Inverts the mapping noted at `kFar`: depth 5 becomes 4 / 100 = 0.04 and 4.5 becomes
            // 0.035.
            guides.depth.push_back((z - kNear) / (kFar - kNear));
            // (0.5, 0.5, 1) is the direction (0, 0, 1) in the usual n * 0.5 + 0.5 packing.
            guides.normals.insert(guides.normals.end(), {kHalfHalf, kHalfHalf, kHalfOne, alpha});
        }
    }
    return guides;
}

class PassLavapipeAmbientOcclusion : public PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        // A fatal assertion in the base `SetUp` returns from that function only, so it has to be
        // checked here before the device is used.
        if (HasFatalFailure()) {
            return;
        }
        // The context calls this when recorded work has to be complete before resources are
        // replaced. Counting the calls lets the tests tell a configuration that was kept from one
        // that started over.
        context.SetRecordedWorkBoundary([this] {
            ++waits;
            return vkDeviceWaitIdle(Device()) == VK_SUCCESS;
        });
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        EXPECT_TRUE(pass.Available());
        EXPECT_TRUE(pass.UnavailableReason().empty());
    }

    // The pass is shut down before the images it was configured with are destroyed, and both
    // happen while the base fixture's context still exists. A null `nri` means there was no device
    // to set anything up on.
    void TearDown() override {
        if (nri != nullptr) {
            vkDeviceWaitIdle(Device());
            pass.Shutdown();
            for (VkImage image : images) {
                context.DestroyOwnedTexture(image);
            }
        }
        PassLavapipeTest::TearDown();
    }

    // Registers the image for destruction in `TearDown`. Tests that call `Prepare` in a loop
    // therefore keep their earlier images alive, and the pass may still be configured with those
    // when the next round begins.
    NriOwnedTexture2D Keep(NriOwnedTexture2D texture) {
        images.push_back(texture.image);
        return texture;
    }

    // Creates the output (filled with the sentinel, left in shader read as the graph's tracker records) and
    // both inputs, and binds them as the arena would.
    void Prepare(std::uint32_t w, std::uint32_t h, const Guides& guides) {
        output = Keep(Image(w, h, VK_FORMAT_R32_SFLOAT));
        depth = Keep(Image(w, h, VK_FORMAT_R32_SFLOAT));
        normals = Keep(Image(w, h, VK_FORMAT_R16G16B16A16_SFLOAT));
        const std::vector<float> sentinel(std::size_t{w} * h, kSentinel);
        Fill(output.image, sentinel.data(), w, h, 4);
        // `Fill` does not go through this tracker, so the state it leaves the output in is entered
        // by hand. Clearing first drops the entry of an earlier round's output.
        tracker.Clear();
        tracker.Commit({Key(output.image), {ResourceAccess::Undefined, 0}, {ResourceAccess::ShaderRead, 0}});
        Fill(depth.image, guides.depth.data(), w, h, 4);
        Fill(normals.image, guides.normals.data(), w, h, 8);
        // Reset as a whole, so nothing carries over from a previous extent. The result is a
        // binding the pass accepts, from which the refusal cases change one field at a time.
        binding = {};
        binding.resource = EffectResource::AmbientOcclusion;
        binding.texture = output;
        binding.format = VK_FORMAT_R32_SFLOAT;
        binding.width = w;
        binding.height = h;
        binding.mipCount = 1;
        binding.layerCount = 1;
        binding.sampleCount = 1;
        binding.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                        VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        binding.slotIndex = 0;
        binding.stateTracker = &tracker;
        width = w;
        height = h;
    }

    // Passes the inputs of the latest `Prepare`; calling it again without a new `Prepare` is what
    // the tests mean by equal inputs.
    bool Configure() {
        return pass.Configure(binding, depth.image, VK_FORMAT_R32_SFLOAT, normals.image, VK_FORMAT_R16G16B16A16_SFLOAT);
    }

    // Configures, executes and reads the visibility back.
    std::vector<float> Run(const Frelk::Wexor::EffectsSettings& settings = Settings()) {
        // Configuring here is harmless when a test has already done so, since equal inputs are
        // kept.
        EXPECT_TRUE(Configure()) << pass.UnavailableReason();
        EXPECT_TRUE(pass.Execute(0, Camera(), true, settings, Plan(), PicaSurfaceCoordinates::QuarterTurn));
        const auto& execution = pass.LastBarrierExecution();
        EXPECT_EQ(execution.PlannedGraphTransitionCount(), 2u);
        // Fewer may be emitted than planned, but never more.
        EXPECT_LE(execution.EmittedGraphTransitionCount(), execution.PlannedGraphTransitionCount());
        EXPECT_EQ(execution.PlannedPrivateTransitionCount(), 2u);
        // The plan leaves the output in shader read, so that is the state the readback starts
        // from. Each texel is one 4-byte float.
        std::vector<float> visibility = Floats(Read(output.image, ResourceAccess::ShaderRead, width, height, 4));
        Submit();  // the read left a barrier recorded on the image
        return visibility;
    }

    AmbientOcclusionPass pass;
    ResourceStateTracker tracker;
    NriEffectGraphTransientImageBinding binding;
    NriOwnedTexture2D output, depth, normals;
    // Extent of the latest `Prepare`, which `Run` needs for reading back.
    std::uint32_t width = 0, height = 0;
    std::vector<VkImage> images;
    // Number of times the context asked for recorded work to complete.
    int waits = 0;
};

// Three separate reasons for full visibility: no geometry to occlude, a guide alpha that switches
// the response off, and strengths of zero.
TEST_F(PassLavapipeAmbientOcclusion, AFacingPlaneAndUnresponsiveGuidesStayFullyVisible) {
    struct Case {
        const char* name;
        std::uint16_t alpha;
        float strength;
    };
    for (const Case& c : {Case{"facing plane", kHalfOne, 4.0f}, Case{"guide alpha 0 on a step", kHalfZero, 4.0f},
                          Case{"both strengths 0 on a step", kHalfOne, 0.0f}}) {
        SCOPED_TRACE(c.name);
        // True only for the first case. The other two get a step of 0.5, the geometry that does
        // darken in the next test, so their full visibility has to come from the alpha or the
        // strengths.
        const bool flat = c.alpha == kHalfOne && c.strength != 0.0f;
        Prepare(32, 16, PlaneGuides(32, 16, flat ? 0.0f : 0.5f, c.alpha));
        auto settings = Settings();
        settings.AO.DetailStrength = settings.AO.Strength = c.strength;
        const std::vector<float> visibility = Run(settings);
        ASSERT_EQ(visibility.size(), 32u * 16u);
        for (const float v : visibility) {
            // Compared exactly: an unoccluded texel has to be 1, not merely close to it.
            EXPECT_EQ(v, 1.0f);
        }
        // The pass publishes the image and view it was bound to and makes no copy of its own.
        EXPECT_EQ(pass.OutputImage(), output.image);
        EXPECT_EQ(pass.OutputView(), output.shaderResourceView);
        EXPECT_TRUE(pass.OutputOwnedByNri());
    }
}

TEST_F(PassLavapipeAmbientOcclusion, AConcaveStepDarkensWithinTheCappedRange) {
    Prepare(32, 16, PlaneGuides(32, 16, 0.5f));
    const std::vector<float> visibility = Run();
    const auto settings = Settings();
    // With a clamp of 0.5 and a power of 2 this is 0.5 * 0.5 = 0.25.
    const float floor = std::pow(1.0f - settings.AO.ShadowClamp, settings.AO.ShadowPower);
    float lowest = 1.0f;
    for (const float v : visibility) {
        // The tolerance covers rounding between the shader's arithmetic and `std::pow`.
        EXPECT_GE(v, floor - 1e-6f);
        EXPECT_LE(v, 1.0f);
        // Starting from 1, the minimum stays there if no texel darkens, and the check after the
        // loop then fails.
        lowest = std::min(lowest, v);
    }
    EXPECT_LT(lowest, 1.0f) << "the floor beside the step is not occluded";
}

TEST_F(PassLavapipeAmbientOcclusion, TinyAndOddExtentsHaveEveryTexelWritten) {
    // 1 x 1: one group of each dispatch; 1281 wide: 641 scratch columns, 81 groups across both dispatches,
    // where one group fewer would leave the last column unwritten.
    for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{1281u, 7u}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        // A step of 0 makes 1 the right answer everywhere, so a texel that was missed shows up as
        // the sentinel.
        Prepare(w, h, PlaneGuides(w, h, 0.0f));
        const std::vector<float> visibility = Run();
        ASSERT_EQ(visibility.size(), std::size_t{w} * h);
        for (const float v : visibility) {
            EXPECT_EQ(v, 1.0f);
        }
    }
}

// `waits` is the evidence throughout: it stays put when the configuration is kept and rises by one
// when live resources are replaced.
TEST_F(PassLavapipeAmbientOcclusion, ReconfiguringKeepsEqualInputsAndStartsOverOnAChangedGuideFormat) {
    Prepare(16, 8, PlaneGuides(16, 8, 0.0f));
    ASSERT_TRUE(Configure());
    EXPECT_EQ(waits, 0) << "a first configuration has nothing in flight";
    ASSERT_TRUE(Configure());
    EXPECT_EQ(waits, 0) << "equal inputs must not wait";
    // The same image read with another format: everything is re-created after the recorded work completed.
    ASSERT_TRUE(
        pass.Configure(binding, depth.image, VK_FORMAT_R32_SFLOAT, normals.image, VK_FORMAT_R16G16B16A16_UNORM));
    // Only the format differs from the previous call, so the comparison of inputs must include
    // formats and not just image handles.
    EXPECT_EQ(waits, 1);
    // Going back to the first format is a change again; the earlier configuration is not
    // remembered.
    ASSERT_TRUE(Configure());
    EXPECT_EQ(waits, 2);
    // And the re-created resources work.
    const std::vector<float> visibility = Run();
    // `Run` configures once more with the inputs already in place, which must not wait.
    EXPECT_EQ(waits, 2);
    for (const float v : visibility) {
        EXPECT_EQ(v, 1.0f);
    }
    // After an invalidation the next configuration has nothing of its own left to wait for.
    pass.InvalidateScreenResources();
    // Invalidation withdraws the published output at once, so callers cannot pick up a stale
    // image.
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    ASSERT_TRUE(Configure());
    // The inputs are set up anew, yet the count stays at 2 because the pass held no resources to
    // replace.
    EXPECT_EQ(waits, 2);
}

TEST_F(PassLavapipeAmbientOcclusion, ContractMismatchesRefuseWithoutAReason) {
    Prepare(16, 8, PlaneGuides(16, 8, 0.0f));
    using Edit = void (*)(NriEffectGraphTransientImageBinding&);
    // Each entry spoils one field of an otherwise acceptable binding, so a refusal can be traced
    // to that field. The lambdas capture nothing and therefore convert to the plain function
    // pointer type.
    const std::pair<const char*, Edit> edits[] = {
        {"resource", [](auto& b) { b.resource = EffectResource::HiZPyramid; }},
        {"slot", [](auto& b) { b.slotIndex = 255; }},
        {"format", [](auto& b) { b.format = VK_FORMAT_R16_SFLOAT; }},
        {"mips", [](auto& b) { b.mipCount = 2; }},
        {"layers", [](auto& b) { b.layerCount = 2; }},
        {"samples", [](auto& b) { b.sampleCount = 4; }},
        {"usage", [](auto& b) { b.usage = VK_IMAGE_USAGE_SAMPLED_BIT; }},
        {"tracker", [](auto& b) { b.stateTracker = nullptr; }},
        {"storage view", [](auto& b) { b.texture.storageView = VK_NULL_HANDLE; }},
        {"zero width", [](auto& b) { b.width = 0; }},
    };
    for (const auto& [name, edit] : edits) {
        // Edited on a copy, so one case does not leak into the next.
        NriEffectGraphTransientImageBinding changed = binding;
        edit(changed);
        EXPECT_FALSE(
            pass.Configure(changed, depth.image, VK_FORMAT_R32_SFLOAT, normals.image, VK_FORMAT_R16G16B16A16_SFLOAT))
            << name;
        // The reason stays empty on a mismatch in the arguments, which keeps it apart from the
        // pass being unavailable.
        EXPECT_TRUE(pass.UnavailableReason().empty()) << name;
    }
    EXPECT_FALSE(
        pass.Configure(binding, VK_NULL_HANDLE, VK_FORMAT_R32_SFLOAT, normals.image, VK_FORMAT_R16G16B16A16_SFLOAT));
    EXPECT_FALSE(
        pass.Configure(binding, depth.image, VK_FORMAT_R32_SFLOAT, VK_NULL_HANDLE, VK_FORMAT_R16G16B16A16_SFLOAT));
    // After all the refusals nothing is published, and no wait was requested on the way.
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    EXPECT_EQ(waits, 0);
    Submit();  // the sentinel and guide uploads
}

TEST_F(PassLavapipeAmbientOcclusion, ExecuteRefusalsRecordNothingAndLeaveZeroCounts) {
    Prepare(16, 8, PlaneGuides(16, 8, 0.0f));
    // Value-initialised counts, the state `LastBarrierExecution` must report after each refusal.
    const Frelk::Wexor::EffectPassBarrierExecution zero{};
    const auto coordinates = PicaSurfaceCoordinates::QuarterTurn;
    // Not configured yet.
    EXPECT_FALSE(pass.Execute(0, Camera(), true, Settings(), Plan(), coordinates));
    EXPECT_EQ(pass.LastBarrierExecution(), zero);
    ASSERT_TRUE(Configure());
    // Ordered comparisons with NaN are false, so a test such as near <= 0 alone would let this
    // camera through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<const char*, PicaPerspectiveCameraState> cameras[] = {
        {"near 0", Camera(0.0f, 10.0f)},    {"near negative", Camera(-1.0f, 10.0f)}, {"far = near", Camera(2.0f, 2.0f)},
        {"far < near", Camera(3.0f, 2.0f)}, {"near NaN", Camera(nan, 10.0f)},
    };
    for (const auto& [name, camera] : cameras) {
        EXPECT_FALSE(pass.Execute(0, camera, true, Settings(), Plan(), coordinates)) << name;
        EXPECT_EQ(pass.LastBarrierExecution(), zero) << name;
    }
    EffectPassBarrierPlan invalid = Plan();
    invalid.valid = false;
    // The plan is marked valid but lists a different resource, so the pass has to look up its own
    // output and not rely on the flag.
    EffectPassBarrierPlan missing = Plan();
    missing.outputs[0].resource = EffectResource::HiZPyramid;
    // The first two entries are altered copies; the others depart from the accepted plan in a
    // single access or in the later-read flag.
    const std::pair<const char*, EffectPassBarrierPlan> plans[] = {
        {"invalid plan", invalid},
        {"no entry", missing},
        {"unmanaged", Plan(ResourceAccess{})},
        {"write access", Plan(ResourceAccess::ShaderStorage)},
        {"final access", Plan(ResourceAccess::ComputeStorage, ResourceAccess::ComputeStorage)},
        {"not read later", Plan(ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 0)},
    };
    for (const auto& [name, plan] : plans) {
        EXPECT_FALSE(pass.Execute(0, Camera(), true, Settings(), plan, coordinates)) << name;
        EXPECT_EQ(pass.LastBarrierExecution(), zero) << name;
    }
    EXPECT_FALSE(pass.Execute(5, Camera(), true, Settings(), Plan(), coordinates)) << "no command buffer";
    EXPECT_EQ(pass.LastBarrierExecution(), zero);
    // Nothing was recorded: the tracker still holds the state the fill left.
    EXPECT_FALSE(tracker.PlanTransition(Key(output.image), {ResourceAccess::ShaderRead, 0}).ChangesSomething());
    Submit();
}

TEST_F(PassLavapipeAmbientOcclusion, ShutdownReturnsToTheNotInitialisedState) {
    // `SetUp` has already initialised the pass, so this takes it back from a working state.
    pass.Shutdown();
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.UnavailableReason(), "NRI ambient occlusion is not initialized");
    Prepare(4, 4, PlaneGuides(4, 4, 0.0f));
    // The inputs are complete, since `Prepare` does not use the pass; the refusal comes from the
    // missing initialisation.
    EXPECT_FALSE(Configure());
    Submit();
    // The same object can be initialised again, and `TearDown` releases this second
    // initialisation.
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    EXPECT_TRUE(Configure());
}

}  // namespace
}  // namespace wexor::test
