// The Hi-Z depth pyramid pass on lavapipe: every mip read back against the CPU pyramid built with
// LinearizeDepth and ReduceHiZClosest, the barrier counts against the plan, the cheap re-wrap of a new depth
// image and the graph-contract refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/DepthConvention.h"
#include "frelk/wexor/passes/HiZDepthPyramidPass.h"
#include "frelk/wexor/passes/HiZPyramidLayout.h"
#include "frelk/wexor/passes/HiZReductionShader.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::BuildHiZPyramidLayout;
using Frelk::Wexor::DepthConvention;
using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::HiZDepthPyramidPass;
using Frelk::Wexor::HiZPyramidLayout;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::ResolveHiZMipCount;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceStateTracker;

// A near plane other than 1 and a far plane well away from it keep both planes visible in the
// linearised values.
constexpr float kNear = 0.5f;
constexpr float kFar = 100.0f;
constexpr const char* kContract = "Hi-Z graph output contract is incomplete or incompatible";

// The pyramid the kernel must write, from the linear mip 0 on: each destination texel the closest value of
// the source rectangle it covers, folded with the CPU reduction.
std::vector<std::vector<float>> ReducePyramid(const HiZPyramidLayout& layout, std::vector<float> mip0) {
    std::vector<std::vector<float>> mips{std::move(mip0)};
    // The largest float is neutral when taking the closest value. It starts the fold and fills the
    // two inputs of the four-value reduction that are not used.
    constexpr float kMax = std::numeric_limits<float>::max();
    for (std::size_t k = 1; k < layout.mips.size(); ++k) {
        const auto [sw, sh] = layout.mips[k - 1];
        const auto [dw, dh] = layout.mips[k];
        std::vector<float> mip(std::size_t{dw} * dh);
        for (std::uint32_t y = 0; y < dh; ++y) {
            for (std::uint32_t x = 0; x < dw; ++x) {
                float closest = kMax;
                // Integer bounds make neighbouring rectangles meet without gap or overlap. For 7
                // rows reduced to 3 they are 0-1, 2-3 and 4-6, so the last one takes the odd row;
                // for 3 to 1 it is rows 0-2.
                for (std::uint32_t sy = y * sh / dh; sy < (y + 1) * sh / dh; ++sy) {
                    for (std::uint32_t sx = x * sw / dw; sx < (x + 1) * sw / dw; ++sx) {
                        closest = Frelk::Wexor::ReduceHiZClosest(closest, mips[k - 1][sy * sw + sx], kMax, kMax);
                    }
                }
                mip[y * dw + x] = closest;
            }
        }
        mips.push_back(std::move(mip));
    }
    return mips;
}

// The smallest plan the pass accepts: one managed output, written as storage and left readable by
// shaders. Tests copy it and change one field at a time.
EffectPassBarrierPlan HiZPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::HiZPyramid, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}};
    plan.outputCount = 1;
    plan.managedOutputCount = 1;
    plan.shaderReadableOutputCount = 1;
    // Counts the two transitions of a single subresource, before writing and after. The pass is
    // expected to report this number times its mip count.
    plan.graphTransitionsPerExecution = 2;
    plan.valid = true;
    return plan;
}

class PassLavapipeHiZ : public PassLavapipeTest {
protected:
    // Without a valid nri the pass is left uninitialised, and TearDown checks the same condition
    // before it submits.
    void SetUp() override {
        PassLavapipeTest::SetUp();
        if (nri != nullptr && nri->Valid()) {
            ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        }
    }
    // Order matters: recorded commands refer to the pass's objects and to the images, so they are
    // submitted before either goes. The images are released through the context, hence before the
    // base fixture's TearDown.
    void TearDown() override {
        if (nri != nullptr && nri->Valid()) {
            Submit();
        }
        pass.Shutdown();
        for (VkImage image : images) {
            context.DestroyOwnedTexture(image);
        }
        PassLavapipeTest::TearDown();
    }

    // The graph's output as the transient arena would bind it: one tracker per mip unless there is one mip.
    NriEffectGraphTransientImageBinding Output(std::uint32_t width, std::uint32_t height) {
        const std::uint32_t mips = ResolveHiZMipCount(width, height);
        NriEffectGraphTransientImageBinding binding;
        binding.resource = EffectResource::HiZPyramid;
        binding.texture = Image(width, height, VK_FORMAT_R32_SFLOAT, mips);
        // Both Output and Depth register their image here, because TearDown destroys exactly what
        // this list holds.
        images.push_back(binding.texture.image);
        binding.format = VK_FORMAT_R32_SFLOAT;
        binding.width = width;
        binding.height = height;
        binding.mipCount = mips;
        binding.layerCount = 1;
        binding.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                        VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        binding.slotIndex = 0;
        // The binding keeps a raw pointer into this inner vector. When the outer vector grows, its
        // elements are moved and their heap buffers stay where they are, so earlier bindings
        // remain valid. An inner vector must not be resized after this.
        trackers.emplace_back(mips);
        // Just one of the two tracker forms is filled in; the other keeps its default.
        if (mips == 1) {
            binding.stateTracker = trackers.back().data();
        } else {
            binding.mipStateTrackers = trackers.back().data();
            binding.mipStateTrackerCount = mips;
        }
        return binding;
    }

    // A depth image holding `depths`, left readable by shaders.
    VkImage Depth(std::uint32_t width, std::uint32_t height, const std::vector<float>& depths) {
        NriOwnedTexture2D texture;
        EXPECT_TRUE(context.CreateOwnedTexture2D(
            {width, height, VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, 1, 1,
             VK_SAMPLE_COUNT_1_BIT, false},
            texture));
        images.push_back(texture.image);
        // The last argument is the texel size: four bytes for a 32-bit float depth.
        Fill(texture.image, depths.data(), width, height, 4);
        return texture.image;
    }

    // Reads each mip in the shader-readable state, the final access of HiZPlan, so it belongs
    // after a successful Execute. The result is indexed by mip, in the same shape as
    // ReducePyramid's.
    std::vector<std::vector<float>> ReadPyramid(VkImage output, const HiZPyramidLayout& layout) {
        std::vector<std::vector<float>> mips;
        for (std::uint32_t k = 0; k < layout.mips.size(); ++k) {
            mips.push_back(
                Floats(Read(output, ResourceAccess::ShaderRead, layout.mips[k].width, layout.mips[k].height, 4, k)));
        }
        return mips;
    }

    HiZDepthPyramidPass pass;
    // Owns the resource states that the bindings point into, so it has to outlive the use of each
    // binding made by Output.
    std::vector<std::vector<ResourceStateTracker>> trackers;
    std::vector<VkImage> images;
};

// A fixed seed makes a failure repeatable. The count must be at least 1, since front and back are
// written; with a count of 1 the second write wins and the single depth is 1.
std::vector<float> RandomDepths(std::uint32_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<float> depths(count);
    for (float& depth : depths) {
        depth = uniform(random);
    }
    // Both ends of the range, where the perspective divisors are smallest and largest.
    depths.front() = 0.0f;
    depths.back() = 1.0f;
    return depths;
}

// Checks the pyramid in two steps: mip 0 against LinearizeDepth with a tolerance, then the further
// mips exactly against a CPU reduction of the mip 0 that was read back.
TEST_F(PassLavapipeHiZ, EveryMipEqualsTheCpuPyramidInEveryConvention) {
    struct Size {
        std::uint32_t width, height;
    };
    // The sizes cover a long chain, a single mip, an odd square that drops straight to 1 x 1, and
    // a wide strip with odd sides. In the strip, 1281 columns become 640, so the last destination
    // column covers three source columns.
    for (const Size size : {Size{400, 240}, Size{1, 1}, Size{3, 3}, Size{1281, 7}}) {
        const NriEffectGraphTransientImageBinding output = Output(size.width, size.height);
        const HiZPyramidLayout layout = BuildHiZPyramidLayout(size.width, size.height);
        const std::vector<float> depths = RandomDepths(size.width * size.height, size.width * 31 + size.height);
        const VkImage depth = Depth(size.width, size.height, depths);
        ASSERT_TRUE(pass.Configure(output, depth, VK_FORMAT_D32_SFLOAT)) << pass.UnavailableReason();
        EXPECT_EQ(pass.MipCount(), layout.mips.size());
        EXPECT_EQ(pass.OutputImage(), output.texture.image);
        EXPECT_EQ(pass.OutputView(), output.texture.shaderResourceView);
        EXPECT_TRUE(pass.OutputOwnedByNri());
        // One Configure serves the four conventions, so the later runs start from an image that
        // the previous run left readable by shaders.
        for (std::uint32_t convention = 0; convention < 4; ++convention) {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", convention " << convention);
            ASSERT_TRUE(
                pass.Execute(VK_NULL_HANDLE, 0, kNear, kFar, static_cast<DepthConvention>(convention), HiZPlan()));
            EXPECT_TRUE(pass.BarriersOwnedByNri());
            const auto& execution = pass.LastBarrierExecution();
            // Two per mip, so 18 for the nine mips of 400 x 240. The emitted count may be lower
            // but not higher.
            EXPECT_EQ(execution.PlannedGraphTransitionCount(), 2 * layout.mips.size());
            EXPECT_LE(execution.EmittedGraphTransitionCount(), execution.PlannedGraphTransitionCount());
            const std::vector<std::vector<float>> gpu = ReadPyramid(output.texture.image, layout);
            // Mip 0 is the linearised depth, within float rounding of the division.
            for (std::size_t i = 0; i < depths.size(); ++i) {
                const float expected =
                    Frelk::Wexor::LinearizeDepth(depths[i], kNear, kFar, static_cast<DepthConvention>(convention));
                // The tolerance is relative, because the linearised values run from 0.5 to 100.
                ASSERT_NEAR(gpu[0][i], expected, std::abs(expected) * 1e-5f) << "mip 0 texel " << i;
            }
            // Every further mip is exactly the closest value of what it covers.
            const std::vector<std::vector<float>> cpu = ReducePyramid(layout, gpu[0]);
            for (std::size_t k = 1; k < layout.mips.size(); ++k) {
                EXPECT_EQ(gpu[k], cpu[k]) << "mip " << k;
            }
            // The last mip is the closest depth of the whole image: no source texel is left uncovered.
            EXPECT_EQ(gpu.back()[0], *std::min_element(gpu[0].begin(), gpu[0].end()));
        }
        // The recorded dispatches use the objects that InvalidateScreenResources lets go, so they
        // are submitted first.
        Submit();
        pass.InvalidateScreenResources();
        EXPECT_EQ(pass.MipCount(), 0u);
    }
}

// A side shrinking from 3 to 1 covers all three source texels; a side that stays 1 covers its one texel.
TEST_F(PassLavapipeHiZ, CoverRulesOfNarrowSides) {
    // 6 × 3: mip 1 is 3 × 1 (each texel two columns of all three rows), mip 2 is 1 × 1.
    const NriEffectGraphTransientImageBinding output = Output(6, 3);
    // With planes 1 and 3 a linear depth d becomes 1 + 2d: the background 0.9 gives 2.8, and the
    // two marks 0.25 and 0.5 give 1.5 and 2.0.
    std::vector<float> depths(18, 0.9f);
    depths[2 * 6 + 5] = 0.25f;  // bottom-right: only the last destination texel's third row holds it
    depths[1 * 6 + 0] = 0.5f;
    const VkImage depth = Depth(6, 3, depths);
    ASSERT_TRUE(pass.Configure(output, depth, VK_FORMAT_D32_SFLOAT));
    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, 1.0f, 3.0f, DepthConvention::Linear, HiZPlan()));
    const auto gpu = ReadPyramid(output.texture.image, BuildHiZPyramidLayout(6, 3));
    ASSERT_EQ(gpu.size(), 3u);
    // Column pair 0-1 holds the 2.0, pair 2-3 holds background alone, and pair 4-5 finds 1.5 in
    // the third row. A reduction over two rows would leave 2.8 in the last texel.
    EXPECT_EQ(gpu[1], (std::vector<float>{2.0f, 2.8f, 1.5f}));
    // The closest value sits in the third column of mip 1, so a reduction over two columns would
    // return 2.0 here.
    EXPECT_EQ(gpu[2], (std::vector<float>{1.5f}));
}

TEST_F(PassLavapipeHiZ, ANewDepthImageKeepsEveryViewAndSetAndOnlyRewritesTheFirstSource) {
    const NriEffectGraphTransientImageBinding output = Output(40, 24);
    // Uniform images make a stale source easy to see: the first depth linearises to 1.5 and the
    // second to 2.5.
    const VkImage first = Depth(40, 24, std::vector<float>(40 * 24, 0.25f));
    const VkImage second = Depth(40, 24, std::vector<float>(40 * 24, 0.75f));
    ASSERT_TRUE(pass.Configure(output, first, VK_FORMAT_D32_SFLOAT));
    const std::uint32_t mips = pass.MipCount();
    // The handles are remembered as plain pointers, so a set or view that was recreated with equal
    // contents would still count as a change.
    std::vector<const void*> sets, views;
    for (std::uint32_t k = 0; k < mips; ++k) {
        sets.push_back(pass.DescriptorSetForTesting(k));
    }
    for (std::uint32_t i = 0; i < pass.ExtraViewCountForTesting(); ++i) {
        views.push_back(pass.ExtraViewForTesting(i));
    }
    // Mip 0 is built from the depth image, whose view is not among these. The six mips of 40 x 24
    // therefore have five source views and six destination views, 11 in total.
    EXPECT_EQ(views.size(), 2 * mips - 1);  // a source view of every mip but the last, a destination per mip
    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, 1.0f, 3.0f, DepthConvention::Linear, HiZPlan()));
    // Submitted before the depth image changes, because Vulkan does not allow an ordinary
    // descriptor set to be rewritten while commands that use it are pending.
    Submit();
    // The same binding and depth image again: nothing to do.
    ASSERT_TRUE(pass.Configure(output, first, VK_FORMAT_D32_SFLOAT));
    ASSERT_TRUE(pass.Configure(output, second, VK_FORMAT_D32_SFLOAT));
    for (std::uint32_t k = 0; k < mips; ++k) {
        EXPECT_EQ(pass.DescriptorSetForTesting(k), sets[k]) << "set " << k;
    }
    // Stops the test on a different count, so the loop below does not ask for a view that does not
    // exist.
    ASSERT_EQ(pass.ExtraViewCountForTesting(), views.size());
    for (std::uint32_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(pass.ExtraViewForTesting(i), views[i]) << "view " << i;
    }
    // Set 0 now reads the new image: 1 + 0.75·2.
    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, 1.0f, 3.0f, DepthConvention::Linear, HiZPlan()));
    const auto gpu = ReadPyramid(output.texture.image, BuildHiZPyramidLayout(40, 24));
    EXPECT_EQ(gpu[0], std::vector<float>(40 * 24, 2.5f));
    // The new depth has to reach the last mip too, which shows that the unchanged sets still link
    // each mip to the one before.
    EXPECT_EQ(gpu.back(), std::vector<float>{2.5f});
}

// Each refused binding departs from a usable one in a single respect, and so does each refused
// plan or pair of planes, so a failure points at one rule.
TEST_F(PassLavapipeHiZ, ContractRefusalsAndExecuteRefusals) {
    const VkImage depth = Depth(8, 8, std::vector<float>(64, 0.5f));
    const NriEffectGraphTransientImageBinding good = Output(8, 8);
    struct Case {
        const char* name;
        NriEffectGraphTransientImageBinding binding;
    };
    std::vector<Case> cases;
    NriEffectGraphTransientImageBinding oneMip = Output(400, 240);  // needs 9 mips
    oneMip.mipCount = 1;
    // Turns the binding into a consistent one-mip form by moving the tracker pointer to the single
    // field. What remains wrong is the mip count for this size, not the trackers.
    oneMip.stateTracker = oneMip.mipStateTrackers;
    oneMip.mipStateTrackers = nullptr;
    oneMip.mipStateTrackerCount = 0;
    cases.push_back({"one mip for 400 x 240", oneMip});
    NriEffectGraphTransientImageBinding wrongFormat = good;
    wrongFormat.format = VK_FORMAT_R16_SFLOAT;
    cases.push_back({"R16F", wrongFormat});
    NriEffectGraphTransientImageBinding noTrackers = good;
    noTrackers.mipStateTrackers = nullptr;
    cases.push_back({"no mip trackers", noTrackers});
    NriEffectGraphTransientImageBinding fewTrackers = good;
    // An 8 x 8 image has four mips, so two trackers would leave half of them without a state.
    fewTrackers.mipStateTrackerCount = 2;
    cases.push_back({"too few mip trackers", fewTrackers});
    NriEffectGraphTransientImageBinding otherResource = good;
    otherResource.resource = EffectResource::AmbientOcclusion;
    cases.push_back({"another resource", otherResource});
    NriEffectGraphTransientImageBinding noStorage = good;
    noStorage.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    cases.push_back({"not storage", noStorage});
    NriEffectGraphTransientImageBinding noSlot = good;
    noSlot.slotIndex = Frelk::Wexor::kEffectTransientNoSlot;
    cases.push_back({"no arena slot", noSlot});
    for (const Case& c : cases) {
        EXPECT_FALSE(pass.Configure(c.binding, depth, VK_FORMAT_D32_SFLOAT)) << c.name;
        EXPECT_EQ(pass.UnavailableReason(), kContract) << c.name;
        // A refused Configure leaves no mips behind, so a caller can't go on with a partly built
        // pyramid.
        EXPECT_EQ(pass.MipCount(), 0u) << c.name;
    }
    EXPECT_FALSE(pass.Configure(good, VK_NULL_HANDLE, VK_FORMAT_D32_SFLOAT));
    // Nothing is configured: Execute refuses.
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, 1.0f, 3.0f, DepthConvention::Linear, HiZPlan()));

    // The binding that the cases were copied from is accepted after the refusals, and success
    // clears the reason they left.
    ASSERT_TRUE(pass.Configure(good, depth, VK_FORMAT_D32_SFLOAT));
    EXPECT_TRUE(pass.UnavailableReason().empty());
    EffectPassBarrierPlan invalid = HiZPlan();
    invalid.valid = false;
    EffectPassBarrierPlan unmanaged = HiZPlan();
    // The entry still names the pyramid but has no write access to move it to. In the next plan
    // the resource differs, so the pass finds no entry for its own output.
    unmanaged.outputs[0].writeAccess = ResourceAccess::Undefined;
    EffectPassBarrierPlan otherOutput = HiZPlan();
    otherOutput.outputs[0].resource = EffectResource::AmbientOcclusion;
    struct Refusal {
        const char* name;
        float nearPlane, farPlane;
        EffectPassBarrierPlan plan;
    };
    // The planes must satisfy 0 < near < far. NaN makes both comparisons false, so the check has
    // to ask for what is valid; asking whether near <= 0 or far <= near would let NaN through.
    const Refusal refusals[] = {{"near 0", 0.0f, 3.0f, HiZPlan()},     {"far = near", 3.0f, 3.0f, HiZPlan()},
                                {"far < near", 3.0f, 1.0f, HiZPlan()}, {"NaN near", NAN, 3.0f, HiZPlan()},
                                {"invalid plan", 1, 3, invalid},       {"unmanaged entry", 1, 3, unmanaged},
                                {"no entry", 1, 3, otherOutput}};
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, r.nearPlane, r.farPlane, DepthConvention::Linear, r.plan))
            << r.name;
        // A refused call must report no transitions at all, so the record equals a default one.
        EXPECT_EQ(pass.LastBarrierExecution(), Frelk::Wexor::EffectPassBarrierExecution{}) << r.name;
    }
}

// What one Execute records: the write transitions of every mip in one batch, a dispatch per mip with its
// own push block, and each mip's own final transition; the plan's count scales with the mips.
TEST_F(PassLavapipeHiZ, RecordsOneWriteBatchThenADispatchAndAFinalTransitionPerMip) {
    // perMip is the expected number of planned transitions for one mip: before writing and after,
    // plus one more when the plan names an intermediate access.
    struct Case {
        std::uint32_t width, height;
        ResourceAccess intermediate;
        std::uint32_t perMip;
    };
    const Case cases[] = {{400, 240, ResourceAccess::Undefined, 2},
                          {400, 240, ResourceAccess::ComputeStorage, 3},
                          {1, 1, ResourceAccess::Undefined, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", per mip " << c.perMip);
        const NriEffectGraphTransientImageBinding output = Output(c.width, c.height);
        const VkImage depth = Depth(c.width, c.height, RandomDepths(c.width * c.height, 7));
        ASSERT_TRUE(pass.Configure(output, depth, VK_FORMAT_D32_SFLOAT)) << pass.UnavailableReason();
        EffectPassBarrierPlan plan = HiZPlan();
        plan.outputs[0].intermediateAccess = c.intermediate;
        ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, kNear, kFar, DepthConvention::Perspective, plan));
        const HiZPyramidLayout layout = BuildHiZPyramidLayout(c.width, c.height);
        const auto mips = static_cast<std::uint32_t>(layout.mips.size());
        EXPECT_EQ(mips, c.width == 1 ? 1u : 9u);
        const Frelk::Wexor::HiZRecordedWork& recorded = pass.RecordedWorkForTesting();
        EXPECT_EQ(recorded.writeBatchBarriers, mips);
        EXPECT_EQ(recorded.finalBarriers, mips);
        ASSERT_EQ(recorded.dispatches.size(), mips);
        // For nine mips this is 18 without an intermediate access and 27 with one.
        EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), mips * c.perMip);
        for (std::uint32_t k = 0; k < mips; ++k) {
            const Frelk::Wexor::HiZPush& push = recorded.dispatches[k];
            // The first dispatch reads the depth image, which has the size of mip 0; a later one
            // reads the mip before it. For 400 x 240, dispatch 1 goes from 400 x 240 to 200 x 120.
            // That read is why a mip needs its own final transition before the next dispatch.
            const auto source = layout.mips[k == 0 ? 0 : k - 1];
            EXPECT_EQ(push.sourceExtent[0], source.width) << "mip " << k;
            EXPECT_EQ(push.sourceExtent[1], source.height) << "mip " << k;
            EXPECT_EQ(push.destinationExtent[0], layout.mips[k].width) << "mip " << k;
            EXPECT_EQ(push.destinationExtent[1], layout.mips[k].height) << "mip " << k;
            // Only the first source is a raw depth. Linearising again at a later mip would distort
            // values that are already distances.
            EXPECT_EQ(push.sourceIsRaw, k == 0 ? 1u : 0u) << "mip " << k;
            EXPECT_EQ(push.nearPlane, kNear);
            EXPECT_EQ(push.farPlane, kFar);
        }
        // A one-mip pyramid keeps its state in the single tracker the binding gave.
        if (mips == 1) {
            // The tracker is keyed by the image handle as an integer, so the state is found
            // through the binding itself and not through the pass.
            EXPECT_EQ(output.stateTracker->Find(reinterpret_cast<std::uint64_t>(output.texture.image)),
                      (Frelk::Wexor::ResourceState{ResourceAccess::ShaderRead, 0}));
        }
        EXPECT_TRUE(pass.ComputeOwnedByNri());
        // Submitted first, since the next line drops the pool whose sets the recorded dispatches
        // use.
        Submit();
        pass.InvalidateScreenResources();
        // Without its pool the pass has nothing to record with.
        EXPECT_FALSE(pass.ComputeOwnedByNri());
    }
}

TEST_F(PassLavapipeHiZ, AnUnavailablePassOverwritesItsReasonWithTheContract) {
    // Starts from the pass that SetUp initialised. The depth image below comes from the context,
    // so it does not depend on the pass.
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "Hi-Z pass is not initialized");
    EXPECT_FALSE(pass.Available());
    const VkImage depth = Depth(4, 4, std::vector<float>(16, 0.5f));
    // The binding is a proper one; the refusal comes from the missing initialisation, yet the
    // reason that remains is the contract text and not the one Shutdown left.
    EXPECT_FALSE(pass.Configure(Output(4, 4), depth, VK_FORMAT_D32_SFLOAT));
    EXPECT_EQ(pass.UnavailableReason(), kContract);
    // Initialising again makes it usable; the pipeline is NRI's.
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    EXPECT_TRUE(pass.UnavailableReason().empty());
    // Records through NRI once configured: layout, pipeline and pool.
    EXPECT_FALSE(pass.ComputeOwnedByNri());
    // Initialize alone is not enough for recording; a successful Configure has to follow before
    // ComputeOwnedByNri turns true.
    ASSERT_TRUE(pass.Configure(Output(4, 4), depth, VK_FORMAT_D32_SFLOAT));
    EXPECT_TRUE(pass.ComputeOwnedByNri());
}

}  // namespace
}  // namespace wexor::test
