// The GPU selection run for real on lavapipe against the CPU selection as oracle: the exact cluster work
// of each source, each anchor decided by the LOD evaluator and, for clusters crossing a frustum side,
// tested on its own, then the budget rule that keeps the lowest root indices. Also the requests the
// selector refuses, the cluster upload it skips, the device feature it needs, the draws fed from its
// control buffer and two selections in one command buffer.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/grass/culling/GrassFrustum.h"
#include "frelk/wexor/grass/culling/GrassStableVisibility.h"
#include "frelk/wexor/grass/gpu/GrassGpuBuffer.h"
#include "frelk/wexor/grass/gpu/GrassGpuSelector.h"
#include "frelk/wexor/grass/selection/GrassClusterSelection.h"
#include "frelk/wexor/grass/selection/GrassSelectionBins.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace Frelk::Wexor {
namespace {

using wexor::test::vulkan::HeadlessDeviceOptions;
using wexor::test::vulkan::HeadlessLavapipeDevice;

// Shared by the CPU cluster work, the CPU test of single anchors and the GPU request, which must
// agree or blades at the frustum border would differ. The tallest test blade, 50/64 high and 1/64
// in half width, gets the radius 0.78125 * 1.25 + 2/64 = 1.0078125.
constexpr float kBladeRadiusScale = 1.25f;

// A perspective camera at `eye` looking at `target` (y up); clip w is the depth along the view direction.
GrassMatrix ViewProjection(const GrassPoint& eye, const GrassPoint& target, float aspect) {
    // Divides by the length without a check, so `eye` and `target` must differ. The view direction
    // must not be vertical either, because its cross product with the y axis would then have
    // length zero.
    const auto normalize = [](std::array<float, 3> v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / length, v[1] / length, v[2] / length};
    };
    const auto cross = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const auto f = normalize({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
    const auto s = normalize(cross(f, {0.0f, 1.0f, 0.0f}));
    // Needs no normalizing: `s` and `f` are unit vectors at right angles, so their cross product
    // has length one already.
    const auto u = cross(s, f);
    const float t = 1.0f / std::tan(0.5f);  // a field of view of one radian
    // The third row is the depth minus 0.1 and the fourth the depth itself, so z / w is 0 at depth
    // 0.1, 0.99 at depth 10, and approaches 1 without reaching it. No far plane cuts anything off
    // here; the far limit comes from the policy's draw distance.
    const std::array<std::array<float, 4>, 4> rows{{
        {t / aspect * s[0], t / aspect * s[1], t / aspect * s[2], -t / aspect * dot(s, eye)},
        {t * u[0], t * u[1], t * u[2], -t * dot(u, eye)},
        {f[0], f[1], f[2], -dot(f, eye) - 0.1f},
        {f[0], f[1], f[2], -dot(f, eye)},
    }};
    GrassMatrix m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Stored column by column: the element in row r and column c goes to c * 4 + r, which
            // puts the translation terms in elements 12 to 15.
            m[c * 4 + r] = rows[r][c];
        }
    }
    return m;
}

// With 5 near and 2 far segments the middle count is max((5 + 1) / 2, 2) = 3, so together with the
// tufts the slots are bins 2, 3, 4, 5, 8, 9 and 24. These seven are as many as a request may hold,
// as the refusal test shows that eight are turned down.
GrassLodPolicy TestPolicy() {
    GrassLodPolicy policy;
    policy.drawDistance = 90.0f;
    policy.lodStartFraction = 0.25f;
    policy.lodEndFraction = 0.6f;
    policy.farDensity = 0.35f;
    policy.segmentLodStartDistance = 15.0f;
    policy.segmentLodEndDistance = 60.0f;
    policy.bladeSegments = 5;
    policy.farBladeSegments = 2;
    policy.lodReferenceDistance = 80.0f;
    policy.farTufts = true;
    policy.farTuftBladeCount = 4;
    policy.tuftTransitionFraction = 0.2f;
    policy.farTuftDensity = 1.5f;
    policy.segmentLodSoftness = 0.5f;
    return policy;
}

// Distinct index ranges per bin, so that draw commands show which slot they belong to.
GrassIndexedTopology TestTopology() {
    GrassIndexedTopology topology;
    for (std::uint32_t s = 0; s < 12; ++s) {
        for (std::uint32_t b = 0; b < 2; ++b) {
            // Bin 9 (s = 4, b = 1) gets first index 900 and 12 indices. The largest blade count is
            // 26, below the step of 100, so the ranges do not overlap.
            topology.bladeRanges[s][b] = {100 * (s * 2 + b), 3 + s * 2 + b};
        }
    }
    topology.tuftRange = {2400, 30};
    return topology;
}

// Blades on a grid of 8 m cells starting at `origin`; positions and heights are multiples of 1/64.
GrassWorldPlacement MakePlacement(std::mt19937& random, std::uint32_t clusters, float originX, float originZ) {
    // All random values come from the caller's generator, so a scene is fixed by its seed and by
    // the order of the draws. Adding or moving a draw changes the clusters and anchors that
    // follow, and with them the number of roots the tests see.
    GrassWorldPlacement placement;
    placement.version = 1;
    std::uniform_int_distribution<int> count(3, 24);
    // At most 224 / 64 = 3.5 m to either side of the centre of an 8 m cell, so anchors stay at
    // least 0.5 m inside their cell. Steps of 1/64 have exact float values.
    std::uniform_int_distribution<int> offset(-224, 224);
    std::uniform_int_distribution<int> rise(0, 32);
    std::uniform_int_distribution<int> tall(20, 50);
    for (std::uint32_t c = 0; c < clusters; ++c) {
        // Twelve cells to a row: cluster 25 lies in column 1 of row 2, with its centre 12 m from
        // originX and 20 m from originZ.
        const float cx = originX + 8.0f * static_cast<float>(c % 12) + 4.0f;
        const float cz = originZ + 8.0f * static_cast<float>(c / 12) + 4.0f;
        std::vector<GrassWorldAnchor> anchors(count(random));
        for (GrassWorldAnchor& anchor : anchors) {
            anchor.position = {cx + offset(random) / 64.0f, rise(random) / 64.0f, cz + offset(random) / 64.0f};
            anchor.height = tall(random) / 64.0f;
            anchor.halfWidth = 1.0f / 64.0f;
            anchor.seed = random();
        }
        // Ascending visibility is what lets a work item describe the surviving part of a cluster
        // by an end index alone: the anchors kept are a prefix. It also makes the front anchor the
        // one that supplies the cluster's minimum visibility below.
        std::sort(anchors.begin(), anchors.end(), [](const GrassWorldAnchor& a, const GrassWorldAnchor& b) {
            return GrassStableVisibilityValue(a.seed) < GrassStableVisibilityValue(b.seed);
        });
        GrassWorldCluster cluster;
        // Read before the anchors are appended, so it is the index of the cluster's first anchor
        // within this placement. The scene's base is added later to make it an index into the
        // shared anchor buffer.
        cluster.firstInstance = static_cast<std::uint32_t>(placement.instances.size());
        cluster.instanceCount = static_cast<std::uint32_t>(anchors.size());
        cluster.centre = {cx, 0.25f, cz};
        cluster.minVisibility = GrassStableVisibilityValue(anchors.front().seed);
        for (const GrassWorldAnchor& anchor : anchors) {
            const float dx = anchor.position[0] - cx;
            const float dy = anchor.position[1] - 0.25f;
            const float dz = anchor.position[2] - cz;
            // The sphere encloses the anchor points plus a margin of 0.05, not the blades, whose
            // largest height is kept separately. An anchor at offsets (3.5, 0.25, 3.5) is about
            // 4.956 from the centre and gives a radius of about 5.006.
            cluster.radius = std::max(cluster.radius, std::sqrt(dx * dx + dy * dy + dz * dz) + 0.05f);
            cluster.height = std::max(cluster.height, anchor.height);
            placement.instances.push_back(anchor);
            // Pushed in step with `instances`, so one index names the same anchor in both lists.
            // CpuBins relies on this when it takes the position from one and the height from the
            // other.
            placement.cullingAnchors.push_back({anchor.position, GrassStableVisibilityValue(anchor.seed)});
        }
        placement.clusters.push_back(cluster);
    }
    return placement;
}

struct Camera {
    GrassPoint eye;
    GrassPoint target;
};

// The anchors of all placements lie end to end in `anchors`. Anchor a of source s is root bases[s]
// + a, the number that the bins, the readback and the budget work with.
struct Scene {
    std::vector<GrassWorldPlacement> placements;
    std::vector<std::uint32_t> bases;
    std::vector<GrassWorldAnchor> anchors;  // the frame's anchor buffer
};

Scene MakeScene(std::uint32_t seed, const std::vector<std::uint32_t>& clusterCounts) {
    std::mt19937 random(seed);
    Scene scene;
    // Source 5 starts at x = -24 and z = 0 (column 1, row 1). A full row of cells is 96 m wide
    // while the sources start 24 m apart, so clusters of neighbouring sources can share the same
    // ground.
    for (std::size_t s = 0; s < clusterCounts.size(); ++s) {
        // Sources side by side in 24 m strips; each strip holds 12 cells across.
        scene.placements.push_back(MakePlacement(random, clusterCounts[s], -48.0f + 24.0f * static_cast<float>(s % 4),
                                                 -40.0f + 40.0f * static_cast<float>(s / 4)));
        // Taken before the insertion, so it is the source's first root. A source without clusters
        // gets the same base as the source after it, and its root range is empty.
        scene.bases.push_back(static_cast<std::uint32_t>(scene.anchors.size()));
        const auto& instances = scene.placements.back().instances;
        scene.anchors.insert(scene.anchors.end(), instances.begin(), instances.end());
    }
    return scene;
}

struct Expected {
    std::vector<std::uint32_t> roots;  // source, then bin, then root
    // Indexed by source and then by slot position, not by bin. Entries that nothing adds to stay
    // zero, and the comparison with the readback covers them too.
    std::array<std::array<std::uint32_t, kGrassGpuSelectionMaxSlots>, kGrassGpuSelectionMaxSources> admitted{};
    std::uint32_t total = 0;
    std::uint32_t retained = 0;  // before the budget
};

// The CPU selection of every source into global bins, trimmed to the budget.
GrassSelectionBins CpuBins(const Scene& scene, const std::vector<Camera>& cameras, const GrassLodPolicy& policy,
                           bool frustumCulling) {
    GrassSelectionBins bins;
    const GrassLodEvaluator evaluator(policy);
    const float drawDistanceSquared = policy.drawDistance * policy.drawDistance;
    for (std::size_t s = 0; s < scene.placements.size(); ++s) {
        const GrassWorldPlacement& placement = scene.placements[s];
        // Sources take the cameras in turn. MakeFrame repeats this rule and the aspect of 1.5, and
        // the two must stay the same or the CPU and the GPU would look at the scene from different
        // places.
        const Camera& camera = cameras[s % cameras.size()];
        const GrassMatrix matrix = ViewProjection(camera.eye, camera.target, 1.5f);
        const GrassFrustumRadiusScale scale = BuildGrassFrustumRadiusScale(matrix);
        std::vector<GrassClusterWork> work;
        SelectGrassClusterWork(placement, matrix, camera.eye, policy, kBladeRadiusScale, frustumCulling, work);
        for (const GrassClusterWork& item : work) {
            // `end` is exclusive and counts within the placement. Anchors of the cluster from
            // there on have been dropped as a whole by the cluster step and are not looked at
            // again.
            for (std::uint32_t a = placement.clusters[item.cluster].firstInstance; a < item.end; ++a) {
                const GrassWorldCullingAnchor& culling = placement.cullingAnchors[a];
                const float dx = culling.position[0] - camera.eye[0];
                const float dy = culling.position[1] - camera.eye[1];
                const float dz = culling.position[2] - camera.eye[2];
                const float d2 = dx * dx + dy * dy + dz * dz;
                // Compared in squares, so a square root is taken only for anchors in range. An
                // anchor at exactly the draw distance is kept, and the request carries the same
                // squared limit.
                if (d2 > drawDistanceSquared) {
                    continue;
                }
                const GrassLodDecision decision = evaluator.Resolve(std::sqrt(d2), culling.visibility);
                if (!decision.visible) {
                    continue;
                }
                const GrassWorldAnchor& anchor = placement.instances[a];
                // Only a cluster that crosses a frustum side has its anchors tested one by one;
                // for the others the cluster test has already settled it. The sphere is centred on
                // the anchor and has to cover the whole blade, hence the scaled height plus twice
                // the half width.
                if (item.partial &&
                    !GrassSphereIntersectsFrustum(matrix, scale, culling.position,
                                                  anchor.height * kBladeRadiusScale + 2.0f * anchor.halfWidth)) {
                    continue;
                }
                // Bins are shared by all sources and hold global roots. Sources are visited in the
                // order of their bases, so within a bin the roots of an earlier source come before
                // those of a later one.
                bins[GrassSelectionBin(decision)].push_back(scene.bases[s] + a);
            }
        }
    }
    // The bins go back uncut. Oracle applies the budget, so one result can be checked against
    // several budgets.
    return bins;
}

// Turns the bins into what the readback should hold. `bins` is taken by value because the budget
// cut changes it, and callers use theirs again for the next budget.
Expected Oracle(const Scene& scene, GrassSelectionBins bins, const std::vector<GrassGpuSelectionSlot>& slots,
                std::uint32_t budget) {
    Expected expected;
    // Counted ahead of the cut, since the limit below removes roots from these same bins.
    for (const auto& bin : bins) {
        expected.retained += static_cast<std::uint32_t>(bin.size());
    }
    expected.total = LimitGrassSelectionBins(bins, budget);
    for (std::size_t s = 0; s < scene.placements.size(); ++s) {
        const std::uint32_t begin = scene.bases[s];
        // The half-open range from `begin` to `end` tells which source a root belongs to, as the
        // bins mix the roots of all sources. Going by source, then bin, then position in the bin
        // yields the order of the GPU's visible list.
        const auto end = static_cast<std::uint32_t>(begin + scene.placements[s].instances.size());
        for (std::uint32_t bin = 0; bin < kGrassSelectionBinCount; ++bin) {
            const auto slot = std::find_if(slots.begin(), slots.end(), [&](const auto& x) { return x.bin == bin; });
            for (const std::uint32_t root : bins[bin]) {
                if (root >= begin && root < end) {
                    // A missing slot is reported instead of being used as an index. The root is
                    // still added to the expected list.
                    EXPECT_TRUE(slot != slots.end()) << "the CPU drew bin " << bin << ", which has no slot";
                    if (slot != slots.end()) {
                        // The distance from the first slot is the slot position: with the test
                        // policy's slots, bin 8 is counted at position 4.
                        ++expected.admitted[s][slot - slots.begin()];
                    }
                    expected.roots.push_back(root);
                }
            }
        }
    }
    return expected;
}

// The device, a command pool, the release queue, the pass compiler (no cache directory) and the frame's
// anchor buffer.
class SelectionRig {
public:
    // On failure only the device's own state is set up, so a test must assert Valid() before it
    // uses anything else. The destructor makes the same check and then has nothing to destroy.
    explicit SelectionRig(HeadlessDeviceOptions options) : device_(options) {
        if (!device_.Valid()) {
            return;
        }
        release_.Bind(device_.Device());
        auto info = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        info.queueFamilyIndex = device_.QueueFamily();
        vkCreateCommandPool(device_.Device(), &info, nullptr, &pool_);
    }
    ~SelectionRig() {
        if (!device_.Valid()) {
            return;
        }
        // No submitted work may still use the objects destroyed below.
        vkDeviceWaitIdle(device_.Device());
        // `selector` is declared before `device_`, so its own destructor runs after the device is
        // gone, and its Vulkan objects have to be released here. It was also given the release
        // queue, which is therefore emptied only after this call.
        selector.Shutdown();
        release_.DestroyAll();
        DestroyBuffer(device_.Device(), anchors_);
        vkDestroyCommandPool(device_.Device(), pool_, nullptr);
    }

    bool Valid() const { return device_.Valid(); }
    HeadlessLavapipeDevice& Device() { return device_; }
    VulkanReleaseQueue& Release() { return release_; }

    // Kept apart from the constructor so that tests can call Record on a selector that is not set
    // up yet, or watch the setup fail. The enabled features are handed over because the selector
    // refuses a device that lacks one it needs.
    bool Initialize() {
        const VkPhysicalDeviceFeatures& features = device_.EnabledFeatures();
        return selector.Initialize(device_.PhysicalDevice(), device_.Device(), compiler_, VK_NULL_HANDLE, &features,
                                   &release_);
    }

    void SetAnchors(const std::vector<GrassWorldAnchor>& anchors) {
        // Room for at least one anchor, because Vulkan does not allow a buffer of size zero.
        const std::uint64_t bytes = std::max<std::uint64_t>(anchors.size(), 1) * sizeof(GrassWorldAnchor);
        // The buffer handle can change here when more room is needed. A request built earlier must
        // take Anchors() again, as the refusal test does.
        EnsureBuffer(device_.PhysicalDevice(), device_.Device(), anchors_, bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &release_);
        // The memory is host coherent, so no flush is needed before the next submission reads it.
        std::memcpy(anchors_.mapped, anchors.data(), anchors.size() * sizeof(GrassWorldAnchor));
        anchorCount_ = anchors.size();
    }
    VkBuffer Anchors() const { return anchors_.buffer; }
    std::uint64_t AnchorCount() const { return anchorCount_; }

    // Records into a fresh command buffer, submits it, waits, and starts the next frame slot.
    void Run(const std::function<void(VkCommandBuffer)>& record) {
        auto allocate = VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        allocate.commandPool = pool_;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        // A failed assertion leaves only this function, not the calling test. Callers therefore
        // set a flag inside `record` and check it afterwards.
        ASSERT_EQ(vkAllocateCommandBuffers(device_.Device(), &allocate, &cmd), VK_SUCCESS);
        auto begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cmd, &begin);
        record(cmd);
        vkEndCommandBuffer(cmd);
        auto submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cmd;
        ASSERT_EQ(vkQueueSubmit(device_.Queue(), 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
        // Waiting for the queue is what allows the command buffer to be freed and the results to
        // be read as soon as Run returns.
        vkQueueWaitIdle(device_.Queue());
        vkFreeCommandBuffers(device_.Device(), pool_, 1, &cmd);
        // The slot changes before Run returns, so the slot for ReadBack has to be saved before the
        // call. Asking FrameSlot() afterwards would name the next frame's slot.
        frame_ = (frame_ + 1) % VulkanReleaseQueue::kSlots;
        release_.BeginSlot(frame_);
    }
    std::uint32_t FrameSlot() const { return frame_; }

    // Public, since the tests call Record, ReadBack and the state queries on it directly.
    GrassGpuSelector selector;

private:
    HeadlessLavapipeDevice device_;
    VulkanReleaseQueue release_;
    Renderer::CachedPassShaderCompiler compiler_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    GrassGpuBuffer anchors_;
    std::uint64_t anchorCount_ = 0;
    std::uint32_t frame_ = 0;
};

// The common starting point of the tests; the feature test takes these options and removes a
// single feature.
HeadlessDeviceOptions RendererDevice() {
    return {.synchronizationValidation = true, .rendererFeatures = true};
}

// The request for a scene: source s seen by camera s mod cameras.
struct Frame {
    std::vector<GrassGpuSelectionSource> sources;
    std::vector<GrassGpuSelectionSlot> slots;
    GrassGpuSelectionRequest request;
};

Frame MakeFrame(const Scene& scene, const std::vector<Camera>& cameras, const GrassLodPolicy& policy,
                std::uint32_t budget, SelectionRig& rig, std::uint64_t version) {
    Frame frame;
    for (std::size_t s = 0; s < scene.placements.size(); ++s) {
        const Camera& camera = cameras[s % cameras.size()];
        GrassGpuSelectionSource source;
        // Points into the scene, which is not copied, so the scene has to outlive the frame and
        // keep its clusters in place until Record has run.
        source.clusters = scene.placements[s].clusters.data();
        source.clusterCount = scene.placements[s].clusters.size();
        source.anchorBase = scene.bases[s];
        source.viewProjection = ViewProjection(camera.eye, camera.target, 1.5f);
        source.eye = camera.eye;
        frame.sources.push_back(source);
    }
    frame.slots = BuildGrassGpuSelectionSlots(policy, TestTopology());
    GrassGpuSelectionRequest& request = frame.request;
    // The slot current at this moment, so a frame must be recorded in the next Run. After another
    // Run in between it would carry an old slot.
    request.slot = rig.FrameSlot();
    request.clusterVersion = version;
    request.anchorBuffer = rig.Anchors();
    request.anchorCount = rig.AnchorCount();
    // Points into the frame's own vectors. Returning or moving the frame keeps their storage, but
    // a copy's request would still point at the original, and adding elements could leave the
    // pointer dangling.
    request.sources = frame.sources.data();
    request.sourceCount = frame.sources.size();
    request.slots = frame.slots.data();
    request.slotCount = frame.slots.size();
    request.policy = policy;
    request.drawDistanceSquared = policy.drawDistance * policy.drawDistance;
    request.bladeRadiusScale = kBladeRadiusScale;
    request.frustumCulling = true;
    request.budget = budget;
    // Without the root list only counts could be compared; the tests also check which roots were
    // admitted and in what order.
    request.readBackRoots = true;
    return frame;
}

void ExpectReadbackMatches(const GrassGpuSelectionReadback& readback, const Expected& expected, std::size_t sourceCount,
                           const std::string& label) {
    // Stops here when the readback is not valid, as the comparisons below would only add noise.
    ASSERT_TRUE(readback.valid) << label;
    EXPECT_EQ(readback.admittedTotal, expected.total) << label;
    EXPECT_EQ(readback.visibleRoots, expected.roots) << label;
    for (std::size_t s = 0; s < sourceCount; ++s) {
        // Compares the whole array of slots, so an unused slot with a count other than zero fails
        // as well.
        EXPECT_EQ(readback.admitted[s], expected.admitted[s]) << label << " source " << s;
    }
}

// Sets of one, two and three cameras. With more sources than cameras the sources take them in
// turn, so one selection mixes several views.
const std::vector<Camera> kCameras[] = {
    {{{0.5f, 6.0f, -70.0f}, {0.5f, 0.0f, 0.0f}}},
    {{{-30.25f, 3.0f, 20.5f}, {-10.0f, 0.0f, -30.0f}}, {{60.0f, 12.0f, -60.0f}, {0.0f, 0.0f, -20.0f}}},
    {{{5.0f, 40.0f, 5.0f}, {5.5f, 0.0f, 25.0f}},
     {{-90.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
     {{20.0f, 4.0f, 30.0f}, {-20.0f, 0.0f, -10.0f}}},
};

TEST(GrassGpuSelector, ReadBackRootsEqualTheCpuSelectionInSetAndOrder) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_selector_cpu_oracle_lavapipe");
    SelectionRig rig(RendererDevice());
    ASSERT_TRUE(rig.Valid());
    ASSERT_TRUE(rig.Initialize()) << rig.selector.UnavailableReason();

    struct Case {
        std::uint32_t seed;
        std::vector<std::uint32_t> clusters;  // per source
        std::size_t cameras;                  // index into kCameras
        double budgetShare;                   // of the retained roots; above 1: no cut
    };
    const Case cases[] = {
        {1, {300}, 0, 2.0},  // two workgroups for one source
        {2, {300}, 0, 0.5},
        {3, {40, 0, 60, 25}, 1, 1.5},  // a source without clusters gets no workgroup
        {4, {40, 0, 60, 25}, 1, 0.3},
        {5, std::vector<std::uint32_t>(16, 20), 2, 3.0},
        {6, std::vector<std::uint32_t>(16, 20), 2, 0.7},
        {7, {600, 30}, 2, 0.9},  // three workgroups for one source, the cut in a later one
    };
    const GrassLodPolicy policy = TestPolicy();
    // Raised before each use, so the cases run with versions 11 to 17. Every case has other
    // clusters, and a repeated version could make the selector skip the upload.
    std::uint64_t version = 10;
    for (const Case& c : cases) {
        const Scene scene = MakeScene(c.seed, c.clusters);
        rig.SetAnchors(scene.anchors);
        const std::vector<Camera>& cameras = kCameras[c.cameras];
        const GrassSelectionBins bins = CpuBins(scene, cameras, policy, true);
        std::uint32_t retained = 0;
        for (const auto& bin : bins) {
            retained += static_cast<std::uint32_t>(bin.size());
        }
        // Guards against a comparison that passes because the cameras see almost nothing.
        ASSERT_GT(retained, 100u) << "case " << c.seed << " sees too little";
        // At least 1, since a budget of 0 is refused. With 1000 retained roots a share of 0.3
        // gives 300, while a share of 2 gives 2000 and cuts nothing.
        const auto budget = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(retained * c.budgetShare));
        Frame frame = MakeFrame(scene, cameras, policy, budget, rig, ++version);
        const std::uint32_t slot = rig.FrameSlot();
        GrassGpuSelectionResult result;
        bool recorded = false;
        rig.Run([&](VkCommandBuffer cmd) {
            frame.request.commandBuffer = cmd;
            recorded = rig.selector.Record(frame.request, result);
        });
        ASSERT_TRUE(recorded) << rig.selector.UnavailableReason();
        EXPECT_EQ(result.budget, budget);
        EXPECT_NE(result.visibleBuffer, VK_NULL_HANDLE);
        EXPECT_NE(result.controlBuffer, VK_NULL_HANDLE);
        const Expected expected = Oracle(scene, bins, frame.slots, budget);
        // Checks the oracle itself: the total is the budget when there are more roots than that,
        // and all the retained roots otherwise.
        EXPECT_EQ(expected.total, std::min(retained, budget));
        ExpectReadbackMatches(rig.selector.ReadBack(slot), expected, scene.placements.size(),
                              "case " + std::to_string(c.seed));
    }
}

TEST(GrassGpuSelector, ACutInsideAClusterAdmitsExactlyTheBudget) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_selector_cut_lavapipe");
    SelectionRig rig(RendererDevice());
    ASSERT_TRUE(rig.Valid());
    ASSERT_TRUE(rig.Initialize()) << rig.selector.UnavailableReason();
    const Scene scene = MakeScene(21, {120, 80});
    rig.SetAnchors(scene.anchors);
    const GrassLodPolicy policy = TestPolicy();
    const GrassSelectionBins bins = CpuBins(scene, kCameras[1], policy, true);
    // Merges the bins and sorts by root, because the budget keeps the lowest roots regardless of
    // bin. The position in this list is then the number of roots admitted before it.
    std::vector<std::uint32_t> retained;
    for (const auto& bin : bins) {
        retained.insert(retained.end(), bin.begin(), bin.end());
    }
    std::sort(retained.begin(), retained.end());
    // The global cluster of every anchor.
    std::vector<std::uint32_t> clusterOf;
    std::uint32_t clusterIndex = 0;
    for (const GrassWorldPlacement& placement : scene.placements) {
        for (const GrassWorldCluster& cluster : placement.clusters) {
            // Adds one entry per anchor in the order of the anchor buffer, so the list can be
            // indexed with a global root. The cluster number rises once per cluster and runs on
            // across sources.
            clusterOf.insert(clusterOf.end(), cluster.instanceCount, clusterIndex++);
        }
    }
    std::vector<std::uint32_t> budgets;
    // Starting points at one third, two thirds and two before the end; for 900 retained roots
    // these are 300, 600 and 898.
    for (std::size_t at : {retained.size() / 3, retained.size() * 2 / 3, retained.size() - 2}) {
        // Entry at - 1 is the last root admitted and entry `at` the first one left out. While they
        // belong to different clusters the cut would fall on a cluster border, so it moves on by
        // one root.
        while (at + 1 < retained.size() && clusterOf[retained[at - 1]] != clusterOf[retained[at]]) {
            ++at;  // the budget-th and the next retained root share a cluster
        }
        budgets.push_back(static_cast<std::uint32_t>(at));
    }
    // The smallest budget that is accepted: the first root alone.
    budgets.push_back(1);
    for (const std::uint32_t budget : budgets) {
        // The version stays 5 throughout, as only the budget changes between the rounds and the
        // clusters do not.
        Frame frame = MakeFrame(scene, kCameras[1], policy, budget, rig, 5);
        const std::uint32_t slot = rig.FrameSlot();
        GrassGpuSelectionResult result;
        bool recorded = false;
        rig.Run([&](VkCommandBuffer cmd) {
            frame.request.commandBuffer = cmd;
            recorded = rig.selector.Record(frame.request, result);
        });
        ASSERT_TRUE(recorded) << rig.selector.UnavailableReason();
        const GrassGpuSelectionReadback readback = rig.selector.ReadBack(slot);
        // The list always holds more roots than the budget, so the total must equal it exactly,
        // with no rounding to whole clusters.
        EXPECT_EQ(readback.admittedTotal, budget);
        ExpectReadbackMatches(readback, Oracle(scene, bins, frame.slots, budget), 2,
                              "budget " + std::to_string(budget));
    }
}

TEST(GrassGpuSelector, RefusesUnusableRequestsAndOversizedClusters) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_selector_refusals_lavapipe");
    SelectionRig rig(RendererDevice());
    ASSERT_TRUE(rig.Valid());
    const Scene scene = MakeScene(31, {20, 20});
    rig.SetAnchors(scene.anchors);
    const GrassLodPolicy policy = TestPolicy();
    Frame frame = MakeFrame(scene, kCameras[0], policy, 1000, rig, 1);
    // One more than the 16 sources that the oracle test selects from successfully.
    std::vector<GrassGpuSelectionSource> many(17, frame.sources[0]);
    std::vector<GrassGpuSelectionSlot> slots(8);
    for (std::uint32_t k = 0; k < slots.size(); ++k) {
        // Distinct and ascending bins, so that nothing but the number of slots is wrong with this
        // list.
        slots[k].bin = k;
    }
    const std::vector<GrassGpuSelectionSource> empty(3, GrassGpuSelectionSource{});

    rig.Run([&](VkCommandBuffer cmd) {
        GrassGpuSelectionResult result;
        GrassGpuSelectionRequest request = frame.request;
        request.commandBuffer = cmd;
        // The rest of the request is usable, so the refusal can only come from the missing setup.
        // Initialize follows inside the same recording.
        EXPECT_FALSE(rig.selector.Record(request, result)) << "before Initialize";
        ASSERT_TRUE(rig.Initialize()) << rig.selector.UnavailableReason();

        const std::vector<std::pair<const char*, std::function<void(GrassGpuSelectionRequest&)>>> unusable = {
            {"0 sources", [](auto& r) { r.sourceCount = 0; }},
            {"17 sources",
             [&](auto& r) {
                 r.sources = many.data();
                 r.sourceCount = many.size();
             }},
            {"0 slots", [](auto& r) { r.slotCount = 0; }},
            {"8 slots",
             [&](auto& r) {
                 r.slots = slots.data();
                 r.slotCount = slots.size();
             }},
            {"budget 0", [](auto& r) { r.budget = 0; }},
            {"0 anchors", [](auto& r) { r.anchorCount = 0; }},
            {"no anchor buffer", [](auto& r) { r.anchorBuffer = VK_NULL_HANDLE; }},
            {"no clusters",
             [&](auto& r) {
                 r.sources = empty.data();
                 r.sourceCount = empty.size();
             }},
        };
        // These requests are turned down without a reason, unlike the refusals further down, which
        // leave a message.
        for (const auto& [label, change] : unusable) {
            GrassGpuSelectionRequest bad = frame.request;
            // Each case starts from a fresh copy of the good request, so one change does not carry
            // over into the next case.
            bad.commandBuffer = cmd;
            change(bad);
            // A value that Record has to overwrite: reading 0 afterwards shows that the result is
            // reset even when the request is refused.
            result.budget = 7;
            EXPECT_FALSE(rig.selector.Record(bad, result)) << label;
            EXPECT_EQ(result.budget, 0u) << label;
            EXPECT_EQ(rig.selector.UnavailableReason(), "") << label;
        }
    });

    // Refusals carry their reason; the next good request clears it.
    std::vector<GrassWorldCluster> huge = scene.placements[0].clusters;
    huge[3].instanceCount = 70000;
    std::vector<GrassWorldAnchor> manyAnchors = scene.anchors;
    // Grown by the same 70,000, so the enlarged cluster still ends inside the buffer and only the
    // limit on anchors per cluster can refuse it.
    manyAnchors.resize(scene.anchors.size() + 70000);
    const std::vector<GrassGpuSelectionSlot> repeated{{3, 1, 0}, {3, 1, 0}};
    const std::vector<GrassGpuSelectionSlot> descending{{5, 1, 0}, {4, 1, 0}};
    const std::vector<GrassGpuSelectionSlot> beyond{{25, 1, 0}};
    // `change` receives the copied source list next to the request, because some cases alter a
    // source and others only the request's own fields.
    struct Refusal {
        const char* label;
        std::function<void(GrassGpuSelectionRequest&, std::vector<GrassGpuSelectionSource>&)> change;
        const char* reason;
    };
    const Refusal refusals[] = {
        {"70,000 anchors",
         [&](auto& r, auto& sources) {
             sources[0].clusters = huge.data();
             r.anchorCount = manyAnchors.size();
         },
         "grass GPU selection cluster exceeds 65535 anchors"},
        {"bins 3, 3",
         [&](auto& r, auto&) {
             r.slots = repeated.data();
             r.slotCount = 2;
         },
         "grass selection slots must be distinct bins in bin order"},
        {"bins 5, 4",
         [&](auto& r, auto&) {
             r.slots = descending.data();
             r.slotCount = 2;
         },
         "grass selection slots must be distinct bins in bin order"},
        {"bin 25",
         [&](auto& r, auto&) {
             r.slots = beyond.data();
             r.slotCount = 1;
         },
         "grass selection slots must be distinct bins in bin order"},
        {"anchors beyond the buffer", [&](auto& r, auto&) { r.anchorCount = scene.anchors.size() - 1; },
         "grass selection cluster lies outside the anchor buffer"},
    };
    // The larger anchor set may live in another buffer, so the requests below take the handle
    // again instead of keeping the one stored in `frame`.
    rig.SetAnchors(manyAnchors);
    for (const Refusal& refusal : refusals) {
        // Copied for each case: the first one points a source at the enlarged clusters, which must
        // not reach the cases after it.
        std::vector<GrassGpuSelectionSource> sources = frame.sources;
        GrassGpuSelectionRequest request = frame.request;
        request.anchorBuffer = rig.Anchors();
        request.sources = sources.data();
        request.clusterVersion += 1;
        refusal.change(request, sources);
        GrassGpuSelectionResult result;
        // Starts as true, so a callback that did not run would not pass for a refusal.
        bool recorded = true;
        rig.Run([&](VkCommandBuffer cmd) {
            request.commandBuffer = cmd;
            recorded = rig.selector.Record(request, result);
        });
        EXPECT_FALSE(recorded) << refusal.label;
        EXPECT_EQ(rig.selector.UnavailableReason(), refusal.reason) << refusal.label;
        EXPECT_EQ(result.visibleBuffer, VK_NULL_HANDLE) << refusal.label;
    }
    GrassGpuSelectionResult result;
    bool recorded = false;
    // The unchanged request apart from the buffer handle. It must succeed on the same selector,
    // which shows that a refusal does not disable it and that the reason is emptied.
    rig.Run([&](VkCommandBuffer cmd) {
        GrassGpuSelectionRequest request = frame.request;
        request.anchorBuffer = rig.Anchors();
        request.commandBuffer = cmd;
        recorded = rig.selector.Record(request, result);
    });
    EXPECT_TRUE(recorded);
    EXPECT_EQ(rig.selector.UnavailableReason(), "");
}

TEST(GrassGpuSelector, UploadsClustersOnlyWhenTheirVersionOrLayoutChanges) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_selector_upload_lavapipe");
    SelectionRig rig(RendererDevice());
    ASSERT_TRUE(rig.Valid());
    ASSERT_TRUE(rig.Initialize()) << rig.selector.UnavailableReason();
    const GrassLodPolicy policy = TestPolicy();
    const Scene scene = MakeScene(41, {300, 300, 40});
    rig.SetAnchors(scene.anchors);
    // The GPU reads the first `counts` clusters of each source at the same addresses; the oracle sees
    // placements holding just those. {300, 200, 40} and {200, 300, 40} both take four workgroups, but the
    // second source starts at workgroup 2 in the one and 1 in the other.
    const auto select = [&](const std::vector<std::uint32_t>& counts, std::uint64_t version) {
        // A copy for the oracle only. Cutting its cluster lists leaves the anchors and bases
        // alone, so root numbers stay the same as on the GPU side.
        Scene visible = scene;
        for (std::size_t s = 0; s < counts.size(); ++s) {
            visible.placements[s].clusters.resize(counts[s]);
        }
        // Built from the uncut scene, with the counts lowered afterwards. The cluster pointers are
        // thus equal in all calls, and only the counts and the version differ.
        Frame frame = MakeFrame(scene, kCameras[1], policy, 100000, rig, version);
        for (std::size_t s = 0; s < counts.size(); ++s) {
            frame.sources[s].clusterCount = counts[s];
        }
        const std::uint32_t slot = rig.FrameSlot();
        GrassGpuSelectionResult result;
        rig.Run([&](VkCommandBuffer cmd) {
            frame.request.commandBuffer = cmd;
            EXPECT_TRUE(rig.selector.Record(frame.request, result)) << rig.selector.UnavailableReason();
        });
        // The budget of 100,000 cuts nothing: 640 clusters of at most 24 anchors hold no more than
        // 15,360.
        const Expected expected = Oracle(visible, CpuBins(visible, kCameras[1], policy, true), frame.slots, 100000);
        EXPECT_GT(expected.total, 100u);
        ExpectReadbackMatches(rig.selector.ReadBack(slot), expected, counts.size(),
                              "version " + std::to_string(version) + " second source " + std::to_string(counts[1]));
        // The running total since the start, so the checks below expect it to stay put on a skip
        // and to rise by one on an upload.
        return rig.selector.ClusterUploads();
    };
    // Both lists hold 540 clusters. They need 2 + 1 + 1 and 1 + 2 + 1 workgroups, so neither total
    // tells them apart.
    const std::vector<std::uint32_t> first{300, 200, 40};
    const std::vector<std::uint32_t> moved{200, 300, 40};
    EXPECT_EQ(select(first, 1), 1u);
    EXPECT_EQ(select(first, 1), 1u);  // skipped, and still right from the clusters on the device
    EXPECT_EQ(select(first, 1), 1u);
    // The clusters are the same as before; the new version alone must bring an upload.
    EXPECT_EQ(select(first, 2), 2u);
    EXPECT_EQ(select(moved, 2), 3u);  // same version and cluster slots, other group bases
    EXPECT_EQ(select(moved, 2), 3u);
    EXPECT_EQ(select({300, 300, 40}, 2), 4u);  // one more workgroup
}

TEST(GrassGpuSelector, RefusesADeviceWithoutDrawIndirectFirstInstance) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_selector_feature_lavapipe");
    HeadlessDeviceOptions options = RendererDevice();
    options.withoutDrawIndirectFirstInstance = true;
    SelectionRig rig(options);
    ASSERT_TRUE(rig.Valid());
    // The device itself is valid without the feature, so the refusal has to come from the
    // selector. The rig's destructor still shuts the selector down after this failed setup.
    EXPECT_FALSE(rig.Initialize());
    EXPECT_FALSE(rig.selector.Available());
    EXPECT_EQ(rig.selector.UnavailableReason(), "grass GPU selection needs drawIndirectFirstInstance");
}

// Points drawn one per instance at x = instance index, coloured by their draw: the pixels show that each
// draw's instances start at its run's position in the visible list.
constexpr const char* kPointVertexShader = R"(#version 450
void main() {
    gl_Position = vec4((float(gl_InstanceIndex) + 0.5) / 128.0 - 1.0, 0.0, 0.5, 1.0);
    gl_PointSize = 1.0;
}
)";
// An 8-bit channel stores (index + 1) / 255 as the byte index + 1. The added one keeps draw 0
// apart from the cleared background, which is 0.
constexpr const char* kPointFragmentShader = R"(#version 450
layout(push_constant) uniform Draw { uint index; } draw;
layout(location = 0) out vec4 colour;
void main() {
    colour = vec4(float(draw.index + 1u) / 255.0, 0.0, 0.0, 1.0);
}
)";

TEST(GrassGpuSelector, IndirectDrawsStartAtTheirRunsFirstInstance) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_selector_draws_lavapipe");
    SelectionRig rig(RendererDevice());
    ASSERT_TRUE(rig.Valid());
    ASSERT_TRUE(rig.Initialize()) << rig.selector.UnavailableReason();
    const VkDevice device = rig.Device().Device();
    const VkPhysicalDevice physical = rig.Device().PhysicalDevice();
    const Scene scene = MakeScene(51, {60, 60});
    rig.SetAnchors(scene.anchors);
    const GrassLodPolicy policy = TestPolicy();
    // Tied to the 128 in the vertex shader, half the width: instance 0 lands on x = 0.5 and
    // instance 255 on x = 255.5, the centres of the first and last pixels.
    constexpr std::uint32_t kWidth = 256;
    constexpr std::uint32_t kBudget = 200;  // fewer than the retained roots: every pixel below is drawn
    Frame frame = MakeFrame(scene, kCameras[1], policy, kBudget, rig, 1);
    // One index per slot, so each instance is one point.
    for (std::uint32_t k = 0; k < frame.slots.size(); ++k) {
        // Changed in place, so the request's pointer to the slots stays valid. Adding or removing
        // slots here would need the pointer and the count to be set again.
        frame.slots[k].indexCount = 1;
        frame.slots[k].firstIndex = k;
    }

    std::vector<std::uint32_t> vertexWords;
    std::vector<std::uint32_t> fragmentWords;
    using wexor::test::vulkan::ShaderStage;
    ASSERT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(kPointVertexShader, ShaderStage::Vertex, "points.vert",
                                                          &vertexWords));
    ASSERT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(kPointFragmentShader, ShaderStage::Fragment, "points.frag",
                                                          &fragmentWords));
    const auto module = [&](const std::vector<std::uint32_t>& words) {
        auto info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        info.codeSize = words.size() * 4;
        info.pCode = words.data();
        VkShaderModule result = VK_NULL_HANDLE;
        vkCreateShaderModule(device, &info, nullptr, &result);
        return result;
    };

    auto imageInfo = VkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    imageInfo.extent = {kWidth, 1, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    VkImage image = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateImage(device, &imageInfo, nullptr, &image), VK_SUCCESS);
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device, image, &requirements);
    auto allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    allocate.allocationSize = requirements.size;
    // Takes the first memory type that the image allows. No property is asked for, because the
    // image is not mapped but copied to a buffer; Vulkan guarantees at least one allowed type, so
    // the search ends.
    while ((requirements.memoryTypeBits & (1u << allocate.memoryTypeIndex)) == 0) {
        ++allocate.memoryTypeIndex;
    }
    VkDeviceMemory imageMemory = VK_NULL_HANDLE;
    vkAllocateMemory(device, &allocate, nullptr, &imageMemory);
    vkBindImageMemory(device, image, imageMemory, 0);
    auto viewInfo = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    viewInfo.image = image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = imageInfo.format;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    vkCreateImageView(device, &viewInfo, nullptr, &view);

    VkAttachmentDescription attachment{};
    attachment.format = imageInfo.format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass itself leaves the image ready for copying, so no separate layout change is recorded
    // before the copy.
    attachment.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    const VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    // The first dependency places the initial layout change before the colour writes. The second
    // makes those writes visible to the transfer stage, without which the copy after the pass
    // could read unfinished pixels.
    const VkSubpassDependency dependencies[2] = {
        {VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, 0},
        {0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
         VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, 0},
    };
    auto passInfo = VkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    passInfo.attachmentCount = 1;
    passInfo.pAttachments = &attachment;
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    passInfo.dependencyCount = 2;
    passInfo.pDependencies = dependencies;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateRenderPass(device, &passInfo, nullptr, &renderPass), VK_SUCCESS);
    auto framebufferInfo = VkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    framebufferInfo.renderPass = renderPass;
    framebufferInfo.attachmentCount = 1;
    framebufferInfo.pAttachments = &view;
    framebufferInfo.width = kWidth;
    framebufferInfo.height = 1;
    framebufferInfo.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer);

    const VkPushConstantRange push{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 4};
    auto layoutInfo = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &push;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout);
    const VkShaderModule vertex = module(vertexWords);
    const VkShaderModule fragment = module(fragmentWords);
    VkPipelineShaderStageCreateInfo stages[2] = {
        {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, vertex, "main",
         nullptr},
        {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT, fragment,
         "main", nullptr},
    };
    // Left empty on purpose: the vertex shader uses only the instance index and reads no
    // attributes.
    auto vertexInput =
        VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    auto assembly =
        VkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(kWidth), 1.0f, 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {kWidth, 1}};
    auto viewportState =
        VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewportState.viewportCount = 1;
    viewportState.pViewports = &viewport;
    viewportState.scissorCount = 1;
    viewportState.pScissors = &scissor;
    auto raster =
        VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.lineWidth = 1.0f;
    auto multisample =
        VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Blending stays off, so the colour written for a draw reaches the image unchanged and can be
    // compared byte for byte.
    VkPipelineColorBlendAttachmentState blendAttachment{};
    blendAttachment.colorWriteMask = 0xF;
    auto blend =
        VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = 1;
    blend.pAttachments = &blendAttachment;
    auto pipelineInfo = VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    pipelineInfo.stageCount = 2;
    pipelineInfo.pStages = stages;
    pipelineInfo.pVertexInputState = &vertexInput;
    pipelineInfo.pInputAssemblyState = &assembly;
    pipelineInfo.pViewportState = &viewportState;
    pipelineInfo.pRasterizationState = &raster;
    pipelineInfo.pMultisampleState = &multisample;
    pipelineInfo.pColorBlendState = &blend;
    pipelineInfo.layout = layout;
    pipelineInfo.renderPass = renderPass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline), VK_SUCCESS);

    GrassGpuBuffer indices;
    GrassGpuBuffer pixels;
    const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Room for 16 indices, enough for one index per slot. Their values are all zero and do not
    // matter, because the shader takes its position from the instance alone.
    EnsureBuffer(physical, device, indices, 64, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, host, nullptr);
    std::memset(indices.mapped, 0, 64);
    EnsureBuffer(physical, device, pixels, kWidth * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, host, nullptr);

    const std::uint32_t slot = rig.FrameSlot();
    bool recorded = false;
    rig.Run([&](VkCommandBuffer cmd) {
        frame.request.commandBuffer = cmd;
        GrassGpuSelectionResult result;
        // Comes before the render pass, because the selection runs compute work and Vulkan does
        // not allow dispatches inside one. The draws below then read the commands it wrote in the
        // same command buffer.
        recorded = rig.selector.Record(frame.request, result);
        if (!recorded) {
            return;
        }
        const VkClearValue clear{};
        auto begin = VkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
        begin.renderPass = renderPass;
        begin.framebuffer = framebuffer;
        begin.renderArea = scissor;
        begin.clearValueCount = 1;
        begin.pClearValues = &clear;
        vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdBindIndexBuffer(cmd, indices.buffer, 0, VK_INDEX_TYPE_UINT32);
        for (std::uint32_t s = 0; s < frame.sources.size(); ++s) {
            for (std::uint32_t k = 0; k < frame.slots.size(); ++k) {
                // Unique as long as there are at most eight slots per source. Source 1 with slot 2
                // is draw 10 and colours its pixels with the byte 11.
                const std::uint32_t draw = s * 8 + k;
                vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 4, &draw);
                // Draws one command of five 32-bit words, 20 bytes, from the control buffer. The
                // instance count and first instance come from the GPU, so the CPU does not need to
                // know how the roots were divided.
                vkCmdDrawIndexedIndirect(cmd, result.controlBuffer, GrassSelectionDrawOffset(s, k), 1, 20);
            }
        }
        vkCmdEndRenderPass(cmd);
        const VkBufferImageCopy copy{0, 0, 0, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1}, {0, 0, 0}, {kWidth, 1, 1}};
        vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, pixels.buffer, 1, &copy);
        // Makes the copied pixels visible to the CPU. Waiting for the queue and coherent memory do
        // not replace this barrier.
        auto toHost = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr,
                             0, nullptr);
    });
    ASSERT_TRUE(recorded) << rig.selector.UnavailableReason();

    const GrassGpuSelectionReadback readback = rig.selector.ReadBack(slot);
    // Exactly 200 instances are needed below, as they fill pixels 0 to 199 and the remaining 56
    // must keep the clear colour.
    ASSERT_EQ(readback.admittedTotal, kBudget);
    std::vector<std::uint32_t> expected(kWidth, 0);
    std::uint32_t position = 0;
    std::uint32_t laterRuns = 0;
    for (std::uint32_t s = 0; s < frame.sources.size(); ++s) {
        for (std::uint32_t k = 0; k < frame.slots.size(); ++k) {
            const std::uint32_t admitted = readback.admitted[s][k];
            // Counts the draws with instances that follow earlier ones. Only these need a first
            // instance above 0; without a few of them the test would pass even if that value were
            // ignored.
            laterRuns += position > 0 && admitted > 0 ? 1 : 0;
            // Runs follow one another without gaps. If draw 0 admits 5 roots and draw 1 admits 3,
            // pixels 0 to 4 hold 1 and pixels 5 to 7 hold 2.
            for (std::uint32_t i = 0; i < admitted; ++i) {
                expected[position++] = s * 8 + k + 1;
            }
        }
    }
    EXPECT_GE(laterRuns, 3u) << "too few draws start past instance 0";
    const auto* bytes = static_cast<const std::uint8_t*>(pixels.mapped);
    for (std::uint32_t x = 0; x < kWidth; ++x) {
        // Four bytes per pixel, of which the first is the red channel that carries the draw
        // number.
        EXPECT_EQ(bytes[x * 4], expected[x]) << "pixel " << x;
    }

    // Run has waited for the queue, so nothing is in use any more. These objects belong to the
    // test and must go before the rig destroys the device at the end of the scope.
    vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyShaderModule(device, vertex, nullptr);
    vkDestroyShaderModule(device, fragment, nullptr);
    vkDestroyPipelineLayout(device, layout, nullptr);
    vkDestroyFramebuffer(device, framebuffer, nullptr);
    vkDestroyRenderPass(device, renderPass, nullptr);
    vkDestroyImageView(device, view, nullptr);
    vkDestroyImage(device, image, nullptr);
    vkFreeMemory(device, imageMemory, nullptr);
    DestroyBuffer(device, indices);
    DestroyBuffer(device, pixels);
}

TEST(GrassGpuSelector, TwoSelectionsInOneFrameReadBackTheirOwnResults) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_selector_invocations_lavapipe");
    SelectionRig rig(RendererDevice());
    ASSERT_TRUE(rig.Valid());
    ASSERT_TRUE(rig.Initialize()) << rig.selector.UnavailableReason();
    const GrassLodPolicy policy = TestPolicy();
    // The second target sees other sources (and more clusters): its upload replaces the first one's
    // clusters and grows the shared buffers after the first selection was recorded.
    const Scene scene = MakeScene(61, {40, 50, 30, 70});
    Scene second = scene;
    // A generator of its own, so the first four placements stay equal to those of `scene` and only
    // the fifth is new.
    std::mt19937 random(62);
    second.placements.push_back(MakePlacement(random, 400, 30.0f, 60.0f));
    // The base is the number of anchors so far and has to be taken before the new ones are
    // appended.
    second.bases.push_back(static_cast<std::uint32_t>(second.anchors.size()));
    second.anchors.insert(second.anchors.end(), second.placements.back().instances.begin(),
                          second.placements.back().instances.end());
    rig.SetAnchors(second.anchors);  // the first scene's anchors are a prefix

    // Repeated because the first round grows the buffers, while later rounds start with buffers
    // and clusters left behind by the second selection of the round before.
    for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
        Frame first = MakeFrame(scene, kCameras[1], policy, 2000, rig, 7);
        // Carries the same version as the first request although the sources differ, so the
        // version alone does not show that the clusters must be uploaded again.
        Frame other = MakeFrame(second, kCameras[2], policy, 900, rig, 7);
        // Keeps the two selections of one frame slot apart. ReadBack takes the same number, and
        // the first request is read back as 0.
        other.request.invocation = 1;
        const std::uint32_t slot = rig.FrameSlot();
        bool recorded[2] = {false, false};
        rig.Run([&](VkCommandBuffer cmd) {
            GrassGpuSelectionResult result;
            first.request.commandBuffer = cmd;
            other.request.commandBuffer = cmd;
            // Both go into one command buffer, so the second selection is recorded before the
            // first has run. What the first one reads must still be its own clusters when the GPU
            // gets to it.
            recorded[0] = rig.selector.Record(first.request, result);
            recorded[1] = rig.selector.Record(other.request, result);
        });
        ASSERT_TRUE(recorded[0] && recorded[1]) << rig.selector.UnavailableReason();
        const std::string label = "frame " + std::to_string(frameIndex);
        ExpectReadbackMatches(rig.selector.ReadBack(slot, 0),
                              Oracle(scene, CpuBins(scene, kCameras[1], policy, true), first.slots, 2000),
                              scene.placements.size(), label + " target 0");
        // Five sources, three cameras and a budget of 900, against four, two and 2000 for the
        // first target, so results mixed up between the two would show.
        ExpectReadbackMatches(rig.selector.ReadBack(slot, 1),
                              Oracle(second, CpuBins(second, kCameras[2], policy, true), other.slots, 900),
                              second.placements.size(), label + " target 1");
    }
}

}  // namespace
}  // namespace Frelk::Wexor
