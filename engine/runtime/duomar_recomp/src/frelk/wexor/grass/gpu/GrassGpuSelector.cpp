/*
 * Records a three-pass compute selection of grass (count, scan, scatter) into the caller's command
 * buffer and lets the host read the outcome later. Initialize builds the pipelines; Record then
 * uploads cluster records if they changed, writes the source data, dispatches the passes and
 * copies the control data to host memory, where ReadBack decodes it. Each pair of slot parity and
 * invocation has its own Frame, while the cluster, anchor slot, record and count buffers are
 * shared, so barriers have to order successive selections. Standard exceptions thrown during setup
 * or recording end as a false return and a stored reason.
 */
#include "frelk/wexor/grass/gpu/GrassGpuSelector.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/grass/culling/GrassFrustum.h"
#include "frelk/wexor/grass/gpu/GrassGpuBuffer.h"
#include "frelk/wexor/grass/gpu/GrassGpuKernel.h"
#include "frelk/wexor/grass/gpu/GrassSelectionComputeShader.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"

namespace Frelk::Wexor {
namespace {

// Has to equal the number of buffers listed in WriteDescriptors; it also sizes the set layout and
// the pools.
constexpr std::uint32_t kBindings = 8;
constexpr GrassGpuKernelMessages kKernelMessages{"cannot create grass selection descriptor layout",
                                                 "cannot create grass selection descriptor pool",
                                                 "cannot allocate grass selection descriptors",
                                                 "cannot create grass selection pipeline layout",
                                                 "cannot create grass selection shader",
                                                 "cannot create grass selection pipeline"};
// Each source is padded to whole groups of this many cluster slots, so a workgroup does not mix
// clusters of two sources.
constexpr std::uint32_t kClustersPerGroup = 256;
constexpr std::uint32_t kSourceWords = 32;
constexpr std::uint32_t kRecordBytes = 24;
// UploadClusters copies GrassWorldCluster arrays as raw bytes at this stride, so it must stay
// equal to the size of that struct.
constexpr std::uint32_t kClusterBytes = 32;
constexpr std::uint32_t kSlotCounters = 8;
// In the readback buffer the control data starts at byte 0 and the roots start here. The figure
// 1024 used in Record and ReadBack is this same offset in words.
constexpr std::uint32_t kReadbackRootsByte = 4096;
constexpr std::uint64_t kMaxAnchors = 0xFFFFFFFFull;

// Coherent memory is why no flush or invalidate call follows the host writes or precedes the host
// reads.
constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;

// Pushed whole as push constants, so field order and size are shared with the shader. Its 64 bytes
// fit within the 128 that Vulkan guarantees for push constants.
struct SelectionPolicy {
    float distance[4];
    float lod[4];
    float tuft[4];
    std::uint32_t counts[4];
};
static_assert(sizeof(SelectionPolicy) == 64);

// What one selection of a frame slot writes and the host reads back.
struct Frame {
    GrassGpuBuffer sources;
    // Used only when clusters are uploaded. It belongs to the Frame because the GPU reads it after
    // Record has returned.
    GrassGpuBuffer staging;
    GrassGpuBuffer visible;
    GrassGpuBuffer control;
    GrassGpuBuffer readback;
    VkDescriptorSet set = VK_NULL_HANDLE;
    // Set at the end of a successful Record; until then ReadBack reports the frame as not valid.
    bool recorded = false;
    // The shape of the recorded request, kept so that ReadBack can decode the copy without being
    // given the request again.
    std::uint32_t sourceCount = 0;
    std::uint32_t slotCount = 0;
    bool rootsReadBack = false;
};

// Stores a float in a word buffer without converting it: 1.0f becomes 0x3F800000, not 1.
std::uint32_t FloatBits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// A global memory barrier covers all buffers at once, so callers name only stages and kinds of
// access.
void Barrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags sourceStages, VkAccessFlags sourceAccess,
             VkPipelineStageFlags targetStages, VkAccessFlags targetAccess) {
    VkMemoryBarrier barrier = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = targetAccess;
    vkCmdPipelineBarrier(commandBuffer, sourceStages, targetStages, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

}  // namespace

// Lives as long as the selector and is reused across Initialize and Shutdown. A null device means
// there is nothing to destroy.
struct GrassGpuSelector::Impl {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VulkanReleaseQueue* release = nullptr;
    // The device limit for the first dispatch dimension, the only one in which Record dispatches
    // more than one group.
    std::uint32_t maxGroups = 0;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    // The first pool holds the two sets of invocation 0; each further invocation adds a pool of its own.
    std::vector<VkDescriptorPool> pools;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    // The index is both the order of dispatch and the GRASS_SELECTION_PASS value each pipeline was
    // compiled with.
    std::array<VkPipeline, 3> pipelines{};  // count, scan, scatter
    GrassGpuBuffer clusters;
    GrassGpuBuffer anchorSlots;
    GrassGpuBuffer clusterRecords;
    GrassGpuBuffer groupCounts;
    // [slot parity][invocation]
    std::array<std::vector<Frame>, 2> frames;
    // The clusters now in the device buffer.
    bool clustersUploaded = false;
    // These values describe the upload that ClustersCurrent compares a new request with.
    std::uint64_t clusterVersion = 0;
    std::uint64_t clusterSlots = 0;
    std::vector<std::uint32_t> groupBases;
    std::vector<const GrassWorldCluster*> clusterSources;
    std::uint64_t clusterAnchorEnd = 0;  // one past the last anchor any uploaded cluster names
    std::uint64_t uploads = 0;
    std::string reason;
    // Scratch of Record, kept between frames.
    std::vector<std::uint32_t> scratchGroupBases;
    std::vector<std::uint32_t> scratchGroupCounts;

    bool Ensure(GrassGpuBuffer& buffer, std::uint64_t size, VkBufferUsageFlags usage,
                VkMemoryPropertyFlags properties) {
        return EnsureBuffer(physicalDevice, device, buffer, size, usage, properties, release);
    }

    // The sets of one invocation in both slot parities, from a pool of their own.
    void AddInvocation() {
        // A pool's capacity is fixed at creation, so more invocations mean more pools. The sets
        // handed out earlier stay valid.
        pools.push_back(CreateGrassSetPairPool(device, kBindings, kKernelMessages));
        const std::array<VkDescriptorSet, 2> sets =
            AllocateGrassSetPair(device, pools.back(), setLayout, kKernelMessages);
        for (std::size_t parity = 0; parity < 2; ++parity) {
            // Both parities grow together, so their vectors keep the same length and an invocation
            // index suits either one.
            frames[parity].emplace_back().set = sets[parity];
        }
    }

    // A throw can leave some objects created. Initialize handles that by calling Shutdown, which
    // destroys whatever exists.
    void Create(Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache pipelineCache) {
        CreateGrassStorageLayouts(device, kBindings, sizeof(SelectionPolicy), kKernelMessages, setLayout,
                                  pipelineLayout);
        AddInvocation();
        const std::string source = BuildGrassSelectionComputeShader();
        const char* names[3] = {"grass_selection_count.comp", "grass_selection_scan.comp",
                                "grass_selection_scatter.comp"};
        for (std::uint32_t pass = 0; pass < 3; ++pass) {
            // The three passes share one source text and differ only in the macro value 0, 1 or 2.
            const std::vector<std::uint32_t> words = compiler.Resolve(
                source, Renderer::SpirvStage::Compute, names[pass], {{"GRASS_SELECTION_PASS", std::to_string(pass)}});
            pipelines[pass] = CreateGrassComputePipeline(device, words, pipelineLayout, pipelineCache, kKernelMessages);
        }
    }

    void Destroy() {
        if (device == VK_NULL_HANDLE) {
            return;
        }
        // Everything below is destroyed immediately, so submitted work that still uses it must
        // finish first.
        vkDeviceWaitIdle(device);
        for (GrassGpuBuffer* buffer : {&clusters, &anchorSlots, &clusterRecords, &groupCounts}) {
            DestroyBuffer(device, *buffer);
        }
        for (auto& parity : frames) {
            for (Frame& frame : parity) {
                for (GrassGpuBuffer* buffer :
                     {&frame.sources, &frame.staging, &frame.visible, &frame.control, &frame.readback}) {
                    DestroyBuffer(device, *buffer);
                }
            }
            // Dropping the frames also forgets their descriptor sets, which are released with the
            // pools below.
            parity.clear();
        }
        DestroyGrassKernel(device, pipelines, pipelineLayout, pools, setLayout);
        clustersUploaded = false;
        clusterVersion = 0;
        clusterSlots = 0;
        clusterAnchorEnd = 0;
        groupBases.clear();
        clusterSources.clear();
        // Cleared last, as the calls above need the device. The null value makes a second Destroy
        // return at once.
        device = VK_NULL_HANDLE;
        physicalDevice = VK_NULL_HANDLE;
        release = nullptr;
    }

    // Refuses what the selection programs would read or count wrongly, before anything is uploaded.
    static std::uint64_t CheckClusters(const GrassGpuSelectionRequest& request) {
        std::uint64_t anchorEnd = 0;
        for (std::uint64_t s = 0; s < request.sourceCount; ++s) {
            const GrassGpuSelectionSource& source = request.sources[s];
            if (source.clusterCount != 0 && source.clusters == nullptr) {
                throw std::runtime_error("grass selection source has no cluster records");
            }
            for (std::uint64_t c = 0; c < source.clusterCount; ++c) {
                const GrassWorldCluster& cluster = source.clusters[c];
                // Up to this limit a cluster's anchor count fits in 16 bits.
                if (cluster.instanceCount > kGrassGpuSelectionMaxClusterAnchors) {
                    throw std::runtime_error("grass GPU selection cluster exceeds 65535 anchors");
                }
                // Widening the first term makes the whole sum 64-bit, so it cannot wrap and slip
                // past the later range check. Base 1000, first 200 and count 50 end at 1250.
                const std::uint64_t end =
                    std::uint64_t{source.anchorBase} + cluster.firstInstance + cluster.instanceCount;
                anchorEnd = std::max(anchorEnd, end);
            }
        }
        return anchorEnd;
    }

    // Compares the version, padded layout and source pointers, not the records themselves. A
    // caller that edits records in place must change clusterVersion. So must one that grows a
    // source from 10 to 20 clusters, since both fill one group and leave the layout the same.
    bool ClustersCurrent(const GrassGpuSelectionRequest& request, std::uint64_t slots) const {
        if (!clustersUploaded || clusterVersion != request.clusterVersion || clusterSlots != slots ||
            groupBases != scratchGroupBases || clusterSources.size() != request.sourceCount) {
            return false;
        }
        for (std::uint64_t s = 0; s < request.sourceCount; ++s) {
            if (clusterSources[s] != request.sources[s].clusters) {
                return false;
            }
        }
        return true;
    }

    // Expects scratchGroupBases to be filled for this request. The check runs before any state
    // changes, so a refused request leaves the earlier upload usable. If a later step throws,
    // clustersUploaded stays false and the next Record uploads again.
    void UploadClusters(const GrassGpuSelectionRequest& request, Frame& frame, std::uint64_t slots) {
        const std::uint64_t anchorEnd = CheckClusters(request);
        // A replaced device buffer holds nothing until the copy below is recorded.
        clustersUploaded = false;
        const std::uint64_t bytes = slots * kClusterBytes;
        Ensure(clusters, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kLocal);
        Ensure(frame.staging, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kHost);
        auto* staging = static_cast<std::uint8_t*>(frame.staging.mapped);
        // Padding slots after a source's last cluster must be zero records, not leftovers from an
        // earlier upload.
        std::memset(staging, 0, bytes);
        for (std::uint64_t s = 0; s < request.sourceCount; ++s) {
            const GrassGpuSelectionSource& source = request.sources[s];
            if (source.clusterCount != 0) {
                // With sources of 300 and 10 clusters the group bases are 0 and 2, so the second
                // source starts at byte 2 * 256 * 32 = 16384 of 24576.
                std::memcpy(staging + std::uint64_t{scratchGroupBases[s]} * kClustersPerGroup * kClusterBytes,
                            source.clusters, source.clusterCount * kClusterBytes);
            }
        }
        const VkBufferCopy copy{0, 0, bytes};
        vkCmdCopyBuffer(request.commandBuffer, frame.staging.buffer, clusters.buffer, 1, &copy);
        // The copy takes effect only when the caller submits this command buffer, and later
        // selections rely on that.
        clustersUploaded = true;
        clusterVersion = request.clusterVersion;
        clusterSlots = slots;
        clusterAnchorEnd = anchorEnd;
        groupBases = scratchGroupBases;
        clusterSources.clear();
        for (std::uint64_t s = 0; s < request.sourceCount; ++s) {
            clusterSources.push_back(request.sources[s].clusters);
        }
        ++uploads;
    }

    // Fills the header and then one 32-word record per source, in the layout the shader reads.
    // Needs the group bases and counts that Record computed for this same request.
    void WriteSources(const GrassGpuSelectionRequest& request, Frame& frame, std::uint32_t groups) {
        const std::uint64_t words = kGrassSelectionHeaderWords + request.sourceCount * kSourceWords;
        auto* out = static_cast<std::uint32_t*>(frame.sources.mapped);
        // Clears the words that are not set below, such as word 23 of each record, which would
        // otherwise keep data from an earlier frame.
        std::memset(out, 0, words * sizeof(std::uint32_t));
        out[0] = static_cast<std::uint32_t>(request.sourceCount);
        out[1] = groups;
        out[2] = static_cast<std::uint32_t>(request.slotCount);
        out[3] = request.budget;
        // Throws if the slots are not in strictly ascending bin order. This happens before any
        // dispatch is recorded.
        WriteGrassSelectionSlotHeader(
            std::span<const GrassGpuSelectionSlot>(request.slots, request.slotCount),
            std::span<std::uint32_t, kGrassSelectionHeaderWords>(out, kGrassSelectionHeaderWords));
        for (std::uint64_t s = 0; s < request.sourceCount; ++s) {
            const GrassGpuSelectionSource& source = request.sources[s];
            std::uint32_t* record = out + kGrassSelectionHeaderWords + s * kSourceWords;
            for (std::size_t i = 0; i < 16; ++i) {
                record[i] = FloatBits(source.viewProjection[i]);
            }
            for (std::size_t i = 0; i < 3; ++i) {
                record[16 + i] = FloatBits(source.eye[i]);
            }
            const GrassFrustumRadiusScale scale = BuildGrassFrustumRadiusScale(source.viewProjection);
            record[19] = FloatBits(scale.x);
            record[20] = FloatBits(scale.y);
            record[21] = FloatBits(scale.w);
            record[22] = source.anchorBase;
            // The true cluster count, followed by the padded range in groups: 300 clusters at the
            // start give 300, 0 and 2.
            record[24] = static_cast<std::uint32_t>(source.clusterCount);
            record[25] = scratchGroupBases[s];
            record[26] = scratchGroupCounts[s];
        }
    }

    void WriteDescriptors(const GrassGpuSelectionRequest& request, const Frame& frame) {
        // The order is the binding order, from the anchor buffer at 0 to the control buffer at 7,
        // and must match the shader.
        const std::array<VkBuffer, kBindings> buffers{request.anchorBuffer, clusters.buffer,       frame.sources.buffer,
                                                      anchorSlots.buffer,   clusterRecords.buffer, groupCounts.buffer,
                                                      frame.visible.buffer, frame.control.buffer};
        WriteGrassStorageSet(device, frame.set, buffers);
    }

    static SelectionPolicy Policy(const GrassGpuSelectionRequest& request) {
        const GrassLodPolicy& p = request.policy;
        SelectionPolicy out{};
        // A reference distance of zero or less falls back to the draw distance: 0 with a draw
        // distance of 80 gives 80.
        const float reference = p.lodReferenceDistance > 0.0f ? p.lodReferenceDistance : p.drawDistance;
        const float distance[4] = {p.drawDistance, request.drawDistanceSquared, reference, p.lodStartFraction};
        const float lod[4] = {p.lodEndFraction, p.farDensity, p.segmentLodStartDistance, p.segmentLodEndDistance};
        const float tuft[4] = {p.tuftTransitionFraction, p.farTuftDensity, p.segmentLodSoftness,
                               request.bladeRadiusScale};
        const std::uint32_t counts[4] = {p.bladeSegments, p.farBladeSegments,
                                         (p.farTufts ? 1u : 0u) | (request.frustumCulling ? 2u : 0u),
                                         p.farTuftBladeCount};
        std::memcpy(out.distance, distance, sizeof distance);
        std::memcpy(out.lod, lod, sizeof lod);
        std::memcpy(out.tuft, tuft, sizeof tuft);
        std::memcpy(out.counts, counts, sizeof counts);
        return out;
    }

    // Must be called outside a render pass, since Vulkan allows neither dispatches nor buffer
    // copies inside one. Returns false if the sources hold no clusters and throws when a limit is
    // exceeded. The result is filled only after all commands are recorded.
    bool Record(const GrassGpuSelectionRequest& request, GrassGpuSelectionResult& result) {
        const VkCommandBuffer cmd = request.commandBuffer;
        // The previous selection (earlier in this command buffer, or last frame) may still read or write
        // the shared buffers.
        Barrier(cmd,
                VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                    VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT,
                VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT |
                    VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_INDIRECT_COMMAND_READ_BIT,
                VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);

        scratchGroupBases.assign(request.sourceCount, 0);
        scratchGroupCounts.assign(request.sourceCount, 0);
        std::uint64_t groups = 0;
        for (std::uint64_t s = 0; s < request.sourceCount; ++s) {
            const std::uint64_t count = request.sources[s].clusterCount;
            if (count > 0x7FFFFFFFull - groups * kClustersPerGroup) {
                throw std::runtime_error("grass selection cluster count overflow");
            }
            scratchGroupBases[s] = static_cast<std::uint32_t>(groups);
            // Rounds up to whole groups: 256 clusters take 1 group, 257 take 2 and an empty source
            // takes none.
            scratchGroupCounts[s] = static_cast<std::uint32_t>((count + kClustersPerGroup - 1) / kClustersPerGroup);
            groups += scratchGroupCounts[s];
        }
        // Without clusters there is nothing to dispatch. This is not treated as an error, so the
        // stored reason is left alone.
        if (groups == 0) {
            return false;
        }
        if (groups > maxGroups) {
            throw std::runtime_error("grass selection needs more workgroups than the device dispatches");
        }
        // The cast loses nothing, because groups was just checked against a 32-bit limit.
        const auto groupCount = static_cast<std::uint32_t>(groups);
        const std::uint64_t slots = groups * kClustersPerGroup;

        // Slots 0 and 2 share a Frame. Its host-visible buffers and descriptor set are rewritten
        // below, so the GPU must have finished the previous selection with the same parity and
        // invocation.
        const std::uint32_t parity = request.slot & 1u;
        // Adding an invocation can move the Frame objects, so the reference is taken only after
        // the loop. Asking a new selector for invocation 2 adds two pools.
        while (frames[parity].size() <= request.invocation) {
            AddInvocation();
        }
        Frame& frame = frames[parity][request.invocation];

        if (!ClustersCurrent(request, slots)) {
            UploadClusters(request, frame, slots);
        }
        // The anchor buffer may shrink while the clusters stay.
        if (clusterAnchorEnd > request.anchorCount) {
            throw std::runtime_error("grass selection cluster lies outside the anchor buffer");
        }
        // The first 256 bytes are for the header and each source adds 128, so two sources need
        // 512.
        Ensure(frame.sources, 256 + request.sourceCount * kSourceWords * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kHost);
        Ensure(anchorSlots, request.anchorCount * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kLocal);
        // Sized by padded slots rather than real clusters, giving 6144 bytes per group.
        Ensure(clusterRecords, slots * kRecordBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kLocal);
        // Per workgroup its totals and its exclusive prefixes, then the grand totals the scan keeps.
        Ensure(groupCounts, (groups * 2 + 1) * kSlotCounters * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kLocal);
        Ensure(frame.visible, std::uint64_t{request.budget} * 4,
               VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kLocal);
        // The shader writes this buffer, indirect draws read it and the copy below takes it to the
        // host, hence the three usages.
        Ensure(
            frame.control, kGrassSelectionControlBytes,
            VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
            kLocal);
        // With roots, a budget of 1000 needs (1000 + 1024) * 4 = 8096 bytes; without them, the
        // 4096 bytes ahead of the roots are enough.
        const std::uint64_t readbackBytes =
            request.readBackRoots ? (std::uint64_t{request.budget} + 1024) * 4 : kReadbackRootsByte;
        Ensure(frame.readback, readbackBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, kHost);
        WriteSources(request, frame, groupCount);
        // Comes after the last Ensure, since a buffer replaced there would leave an old handle in
        // the set.
        WriteDescriptors(request, frame);

        const SelectionPolicy policy = Policy(request);
        // Makes the cluster copy and the host-written source data visible to the first pass.
        Barrier(cmd, VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                VK_ACCESS_HOST_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                VK_ACCESS_SHADER_READ_BIT);
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &frame.set, 0, nullptr);
        // Count and scatter run one workgroup per group of cluster slots; the scan is a single
        // workgroup over the rows of all groups. Exclusive prefixes of the totals 3, 5 and 2 are
        // 0, 3 and 8.
        const std::uint32_t dispatches[3] = {groupCount, 1, groupCount};
        for (std::uint32_t pass = 0; pass < 3; ++pass) {
            if (pass > 0) {
                // Each pass uses what the one before it wrote. Without this barrier the GPU could
                // overlap them and the scan could read unfinished counts.
                Barrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT,
                        VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
            }
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipelines[pass]);
            vkCmdPushConstants(cmd, pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof policy, &policy);
            vkCmdDispatch(cmd, dispatches[pass], 1, 1);
        }

        // Covers the copies below and also the caller's later indirect draws, vertex shader reads
        // and compute reads of the result.
        Barrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT,
                VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                    VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT,
                VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_INDIRECT_COMMAND_READ_BIT);
        const VkBufferCopy control{0, 0, kGrassSelectionControlBytes};
        vkCmdCopyBuffer(cmd, frame.control.buffer, frame.readback.buffer, 1, &control);
        if (request.readBackRoots) {
            // Copies the whole budget, because the number of admitted roots is not known until the
            // GPU has run.
            const VkBufferCopy roots{0, kReadbackRootsByte, std::uint64_t{request.budget} * 4};
            vkCmdCopyBuffer(cmd, frame.visible.buffer, frame.readback.buffer, 1, &roots);
        }
        // Makes the copies visible to the host, but does not wait for them; the caller still has
        // to wait for the submission to complete.
        Barrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                VK_ACCESS_HOST_READ_BIT);

        frame.recorded = true;
        frame.sourceCount = static_cast<std::uint32_t>(request.sourceCount);
        frame.slotCount = static_cast<std::uint32_t>(request.slotCount);
        frame.rootsReadBack = request.readBackRoots;
        // The buffers are lent, not handed over. They stay owned by the Frame, and a later Record
        // for it overwrites or may replace them.
        result = {frame.visible.buffer, frame.control.buffer, request.budget};
        reason.clear();
        return true;
    }
};

GrassGpuSelector::GrassGpuSelector() : impl_(std::make_unique<Impl>()) {}

// Shutdown waits on the device, so the VkDevice must outlive an initialized selector.
GrassGpuSelector::~GrassGpuSelector() {
    Shutdown();
}

bool GrassGpuSelector::Initialize(VkPhysicalDevice physicalDevice, VkDevice device,
                                  Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache pipelineCache,
                                  const VkPhysicalDeviceFeatures* enabledFeatures, VulkanReleaseQueue* release) {
    // Releases an earlier initialization first, so that calling this again, even with another
    // device, does not leak.
    Shutdown();
    Impl& impl = *impl_;
    impl.physicalDevice = physicalDevice;
    impl.device = device;
    impl.release = release;
    try {
        VkPhysicalDeviceFeatures features{};
        if (enabledFeatures != nullptr) {
            features = *enabledFeatures;
        } else {
            // This reports what the hardware supports, not what was enabled. A caller that passes
            // null must have enabled drawIndirectFirstInstance on the device itself.
            vkGetPhysicalDeviceFeatures(physicalDevice, &features);
        }
        // Without this feature Vulkan requires firstInstance to be zero in indirect draw commands.
        if (features.drawIndirectFirstInstance != VK_TRUE) {
            throw std::runtime_error("grass GPU selection needs drawIndirectFirstInstance");
        }
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        impl.maxGroups = properties.limits.maxComputeWorkGroupCount[0];
        impl.Create(compiler, pipelineCache);
    } catch (const std::exception& error) {
        std::string reason = error.what();
        // Frees whatever was created before the throw and leaves Available false.
        Shutdown();
        impl.reason = std::move(reason);
        return false;
    }
    // Reset here and not in Shutdown, so the count can still be read after a shutdown.
    impl.uploads = 0;
    impl.reason.clear();
    return true;
}

void GrassGpuSelector::Shutdown() {
    impl_->Destroy();
}

// One pipeline is enough to test: if a later one fails, Initialize shuts everything down, so after
// it returns either all three exist or none.
bool GrassGpuSelector::Available() const {
    return impl_->pipelines[0] != VK_NULL_HANDLE;
}

const std::string& GrassGpuSelector::UnavailableReason() const {
    return impl_->reason;
}

// A request that fails the checks below returns false and leaves the old reason in place; only a
// thrown error replaces it. The result is cleared first, so it does not keep handles from an
// earlier call.
bool GrassGpuSelector::Record(const GrassGpuSelectionRequest& request, GrassGpuSelectionResult& result) {
    result = {};
    if (!Available() || request.commandBuffer == VK_NULL_HANDLE || request.anchorBuffer == VK_NULL_HANDLE ||
        request.sources == nullptr || request.sourceCount < 1 || request.sourceCount > kGrassGpuSelectionMaxSources ||
        request.slots == nullptr || request.slotCount < 1 || request.slotCount > kGrassGpuSelectionMaxSlots ||
        request.budget == 0 || request.anchorCount < 1 || request.anchorCount > kMaxAnchors) {
        return false;
    }
    try {
        return impl_->Record(request, result);
    } catch (const std::exception& error) {
        // Commands recorded before the throw, such as the first barrier or a cluster upload,
        // remain in the command buffer.
        impl_->reason = error.what();
        result = {};
        return false;
    }
}

// Does not wait for the GPU, so call it only after the submission that holds the selection has
// completed. An unknown invocation or a frame never recorded gives a result that is not valid.
GrassGpuSelectionReadback GrassGpuSelector::ReadBack(unsigned slot, unsigned invocation) const {
    GrassGpuSelectionReadback out;
    const std::vector<Frame>& parity = impl_->frames[slot & 1u];
    if (invocation >= parity.size()) {
        return out;
    }
    const Frame& frame = parity[invocation];
    if (!frame.recorded || frame.readback.mapped == nullptr) {
        return out;
    }
    const auto* words = static_cast<const std::uint32_t*>(frame.readback.mapped);
    out.valid = true;
    out.admittedTotal = words[3];
    for (std::uint32_t s = 0; s < frame.sourceCount; ++s) {
        for (std::uint32_t k = 0; k < frame.slotCount; ++k) {
            // Each source has 8 draw commands of 5 words, and word 1 of an indexed indirect
            // command is its instance count. Source 1, slot 2 is therefore read 51 words past the
            // first draw.
            out.admitted[s][k] = words[kGrassSelectionDrawWord + (s * 8 + k) * 5 + 1];
        }
    }
    const std::uint64_t capacityWords = frame.readback.capacity / 4;
    // The total comes from GPU memory, so it is checked against the buffer before the copy: 500
    // roots need 1524 words. If they do not fit or were not requested, visibleRoots stays empty
    // while the counts are still valid.
    if (frame.rootsReadBack && capacityWords >= std::uint64_t{out.admittedTotal} + 1024) {
        const std::uint32_t* roots = words + kReadbackRootsByte / 4;
        out.visibleRoots.assign(roots, roots + out.admittedTotal);
    }
    return out;
}

// Counts uploads recorded since the last successful Initialize. If it does not change across a
// successful Record, the clusters already uploaded were reused.
std::uint64_t GrassGpuSelector::ClusterUploads() const {
    return impl_->uploads;
}

}  // namespace Frelk::Wexor
