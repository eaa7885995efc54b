/*
 * Records the compute work that packs visible grass anchors into an instance buffer. The public
 * Compact checks the request and turns exceptions into a false return; Impl::Compact fills the
 * input buffers, optionally records a GPU selection, and dispatches the shader between two sets of
 * barriers. Anchors and bend history are shared by all invocations, while the other buffers belong
 * to a Frame picked by slot parity and invocation. Initialize must succeed first, and since the
 * host rewrites a Frame's buffers in place, the GPU must have finished the earlier work of that
 * slot parity.
 */
#include "frelk/wexor/grass/gpu/GrassGpuInstanceCompactor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <stdexcept>
#include <vector>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/grass/gpu/GrassCompactionComputeShader.h"
#include "frelk/wexor/grass/gpu/GrassGpuBuffer.h"
#include "frelk/wexor/grass/gpu/GrassGpuKernel.h"
#include "frelk/wexor/grass/interaction/GrassActorCells.h"
#include "frelk/wexor/grass/interaction/GrassInteractionField.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"

namespace Frelk::Wexor {
namespace {

// Covers bindings 0 to 8 of the shader; the buffer array written to the descriptor set has this
// length.
constexpr std::uint32_t kBindings = 9;
// Must equal local_size_x in the shader, because the direct dispatch derives its group count from
// it.
constexpr std::uint32_t kGroupSize = 256;
constexpr std::uint64_t kMaxWord = 0xFFFFFFFFull;
// The actor count shares its push-constant word with the centred flag.
constexpr std::uint64_t kMaxActors = 0x7FFFFFFFull;
// Set in each stamp so that frame 0 does not yield zero, the value of a cleared history record.
// Frame 5 becomes 0x80000005, and a previous stamp of zero is free to mean that there is no frame
// before.
constexpr std::uint32_t kStampBit = 0x80000000u;

// Coherent memory makes the plain writes through the mapped pointers enough, with no flush call.
constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;

constexpr GrassGpuBufferMessages kMessages{
    "cannot create grass compaction buffer", "grass compactor has no compatible memory type",
    "cannot allocate grass compaction buffer", "cannot map grass compaction buffer"};
constexpr GrassGpuKernelMessages kKernelMessages{
    "cannot create grass compactor descriptor layout", "cannot create grass compactor descriptor pool",
    "cannot allocate grass compactor descriptors",     "cannot create grass compactor pipeline layout",
    "cannot create grass compaction shader",           "cannot create grass compactor pipeline"};

// Mirrors the shader's push-constant block word for word, so a reordered or resized member must
// change in both places. Its 112 bytes fit the 128 that Vulkan guarantees for push constants.
struct CompactionState {
    std::uint32_t countsFlags[4];
    float interaction[4];
    float collision[4];
    float bend[4];
    std::uint32_t history[4];
    float actorGrid[4];
    std::uint32_t actorGridSize[4];
};
static_assert(sizeof(CompactionState) == 112);

// What the last compaction of a (slot parity, invocation) left in its buffers.
struct Memo {
    // The zero defaults match no request: Compact refuses an anchor identity of zero, and a
    // visible identity of zero is taken as having no identity. Assigning an empty Memo is
    // therefore enough to forbid reuse.
    std::uint64_t anchorIdentity = 0;
    std::uint64_t visibleIdentity = 0;
    std::uint64_t visibleCount = 0;
    // True when the output was made with no actors, no active field row and the request marked
    // idle. Without this an output bent by an actor that has since gone could be reused.
    bool idle = false;
};

// What one invocation owns in one slot parity. Two parities exist so that the host can fill one
// Frame while the GPU still reads the other.
struct Frame {
    GrassGpuBuffer indices;
    GrassGpuBuffer samples;
    GrassGpuBuffer instances;
    GrassGpuBuffer actors;
    GrassGpuBuffer previousBends;
    GrassGpuBuffer cells;
    GrassGpuBuffer staging;
    VkDescriptorSet set = VK_NULL_HANDLE;
    Memo memo;
};

// The environment is read at the first call and the answer kept, so a later change of the variable
// has no effect.
bool Diagnostics() {
    static const bool on = std::getenv("WEXOR_GRASS_DIAGNOSTICS") != nullptr;
    return on;
}

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A row is active when its column range is not empty. One such row is enough to rule out reuse of
// an idle output.
bool AnyActiveRow(const GrassInteractionField& field) {
    const auto rows = field.ActiveColumns();
    return std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.first < row.end; });
}

// Covers the whole buffer and keeps it in the same queue family, so it orders access without an
// ownership transfer.
VkBufferMemoryBarrier BufferBarrier(VkBuffer buffer, VkAccessFlags source, VkAccessFlags target) {
    VkBufferMemoryBarrier barrier = VkStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
    barrier.srcAccessMask = source;
    barrier.dstAccessMask = target;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer;
    barrier.offset = 0;
    barrier.size = VK_WHOLE_SIZE;
    return barrier;
}

void Barriers(VkCommandBuffer cmd, VkPipelineStageFlags source, VkPipelineStageFlags target,
              std::span<const VkBufferMemoryBarrier> barriers) {
    vkCmdPipelineBarrier(cmd, source, target, 0, 0, nullptr, static_cast<std::uint32_t>(barriers.size()),
                         barriers.data(), 0, nullptr);
}

}  // namespace

// Packs an actor into the three vec4s the shader reads: previous position with radius, current
// position with height, velocity with the teleport flag. A flag of 1 makes the shader test the
// current position alone, so a teleported actor does not bend the grass along the whole path
// between the two points.
ActorCollider MakeActorCollider(const GrassInteractor& actor) {
    return ActorCollider{{actor.previous[0], actor.previous[1], actor.previous[2]}, actor.radius,
                         {actor.position[0], actor.position[1], actor.position[2]}, actor.height,
                         {actor.velocity[0], actor.velocity[1], actor.velocity[2]}, actor.teleported ? 1.0f : 0.0f};
}

// Owns the Vulkan objects and the state carried from frame to frame. Its methods report failure by
// throwing, and the public class turns that into a false return and a reason.
struct GrassGpuInstanceCompactor::Impl {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VulkanReleaseQueue* release = nullptr;
    std::uint32_t maxGroups = 0;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    // The first pool holds the two sets of invocation 0; each further invocation adds a pool of its own.
    std::vector<VkDescriptorPool> pools;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    GrassGpuBuffer anchors;
    // One 16-byte record per anchor, indexed by anchor and not by list position, so a root keeps
    // its bend when the visible list is reordered.
    GrassGpuBuffer history;
    // [slot parity][invocation]
    std::array<std::vector<Frame>, 2> frames;
    // The anchors now in the device buffer.
    std::uint64_t uploadedIdentity = 0;
    std::uint64_t uploadedCount = 0;
    // The full frame number of the last history update. The test for consecutive frames uses it
    // and not the 32-bit stamp.
    std::uint64_t stampFrame = 0;
    std::uint32_t previousStamp = 0;
    // False makes the next dispatch clear the history first. A reset, a failed compaction and a
    // reused output each set it to false.
    bool continuity = false;
    std::string reason;

    bool Ensure(GrassGpuBuffer& buffer, std::uint64_t size, VkBufferUsageFlags usage,
                VkMemoryPropertyFlags properties) {
        return EnsureBuffer(physicalDevice, device, buffer, size, usage, properties, release, kMessages);
    }

    // The sets of one invocation in both slot parities, from a pool of their own.
    void AddInvocation() {
        // The pool is stored before the sets are allocated, so Destroy can still free it if the
        // allocation throws.
        pools.push_back(CreateGrassSetPairPool(device, kBindings, kKernelMessages));
        const std::array<VkDescriptorSet, 2> sets =
            AllocateGrassSetPair(device, pools.back(), setLayout, kKernelMessages);
        // Both parities grow together, which is why checking the size of one of them is enough
        // before an invocation is used.
        for (std::size_t parity = 0; parity < 2; ++parity) {
            frames[parity].emplace_back().set = sets[parity];
        }
    }

    // The layouts come first because the set allocation needs setLayout and the pipeline needs
    // pipelineLayout. Results go into members as they are made, so that Destroy can reach them
    // after a throw part of the way through.
    void Create(Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache pipelineCache) {
        const std::vector<std::uint32_t> words = compiler.Resolve(
            BuildGrassCompactionComputeShader(), Renderer::SpirvStage::Compute, "grass_instance_compactor.comp", {});
        CreateGrassStorageLayouts(device, kBindings, sizeof(CompactionState), kKernelMessages, setLayout,
                                  pipelineLayout);
        AddInvocation();
        pipeline = CreateGrassComputePipeline(device, words, pipelineLayout, pipelineCache, kKernelMessages);
    }

    // Forgets what the slots hold but keeps their buffers, so the next compaction of each slot
    // dispatches again without reallocating.
    void ClearMemos() {
        for (auto& parity : frames) {
            for (Frame& frame : parity) {
                frame.memo = {};
            }
        }
    }

    // Also runs before the first Initialize, when the device is still null and there are no
    // buffers to destroy. The reason text is left as it is.
    void Destroy() {
        if (device != VK_NULL_HANDLE) {
            // Buffers are destroyed directly here and not through the release queue, so no
            // submitted work may still be using them.
            vkDeviceWaitIdle(device);
            DestroyBuffer(device, anchors);
            DestroyBuffer(device, history);
            for (auto& parity : frames) {
                for (Frame& frame : parity) {
                    for (GrassGpuBuffer* buffer : {&frame.indices, &frame.samples, &frame.instances, &frame.actors,
                                                   &frame.previousBends, &frame.cells, &frame.staging}) {
                        DestroyBuffer(device, *buffer);
                    }
                }
            }
        }
        DestroyGrassKernel(device, std::span<VkPipeline>(&pipeline, 1), pipelineLayout, pools, setLayout);
        for (auto& parity : frames) {
            parity.clear();
        }
        // With the identity back at zero, the first compaction on a new device uploads its anchors
        // again, even if the caller passes the same identity as before.
        uploadedIdentity = 0;
        uploadedCount = 0;
        stampFrame = 0;
        previousStamp = 0;
        continuity = false;
        device = VK_NULL_HANDLE;
        physicalDevice = VK_NULL_HANDLE;
        release = nullptr;
    }

    // Copies the anchor runs into the staging buffer and records their copy into the device buffer.
    std::uint64_t UploadAnchors(const GrassGpuInstanceCompactionRequest& request, Frame& frame) {
        const auto start = std::chrono::steady_clock::now();
        // A replaced device buffer holds nothing until the copy below is recorded.
        uploadedIdentity = 0;
        uploadedCount = 0;
        const std::uint64_t bytes = request.anchorCount * sizeof(GrassWorldAnchor);
        const bool hadBuffer = anchors.buffer != VK_NULL_HANDLE;
        // A resized buffer has had no earlier use on the GPU, so the barrier further down is
        // needed just for a kept one.
        const bool resized =
            Ensure(anchors, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kLocal);
        const auto deviceDone = std::chrono::steady_clock::now();
        Ensure(frame.staging, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kHost);
        const auto stagingDone = std::chrono::steady_clock::now();
        auto* out = static_cast<GrassWorldAnchor*>(frame.staging.mapped);
        std::uint64_t at = 0;
        for (std::uint64_t s = 0; s < request.segmentCount; ++s) {
            const GrassGpuAnchorSegment& segment = request.segments[s];
            // Comparing with the room that is left avoids an overflow in at + count and stops the
            // copy before it passes the staging buffer. With 10 anchors and 8 already copied, a
            // segment of 3 exceeds the remaining 2 and throws.
            if (segment.count > request.anchorCount - at) {
                throw std::runtime_error("grass static anchor segments exceed their count");
            }
            // A null pointer is accepted for an empty segment, which is then skipped.
            if (segment.count != 0 && segment.anchors == nullptr) {
                throw std::runtime_error("grass static anchor segment has no records");
            }
            if (segment.count != 0) {
                std::memcpy(out + at, segment.anchors, segment.count * sizeof(GrassWorldAnchor));
            }
            at += segment.count;
        }
        // Too few records would leave old staging bytes in the tail, and those would be copied as
        // anchors.
        if (at != request.anchorCount) {
            throw std::runtime_error("grass static anchor segments do not match their count");
        }
        const VkCommandBuffer cmd = request.commandBuffer;
        if (!resized) {
            // The selection and last compaction may still read the anchors being replaced.
            const VkBufferMemoryBarrier barrier =
                BufferBarrier(anchors.buffer, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
            Barriers(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT,
                     VK_PIPELINE_STAGE_TRANSFER_BIT, {&barrier, 1});
        }
        const VkBufferCopy copy{0, 0, bytes};
        // The staging writes need no host barrier, since a queue submission makes earlier host
        // writes visible to its commands.
        vkCmdCopyBuffer(cmd, frame.staging.buffer, anchors.buffer, 1, &copy);
        uploadedIdentity = request.anchorIdentity;
        uploadedCount = request.anchorCount;
        if (Diagnostics()) {
            const auto end = std::chrono::steady_clock::now();
            // The old buffer goes through the release queue when there is one; only without it is the
            // device waited idle.
            const bool waited = resized && hadBuffer && release == nullptr;
            std::fprintf(stderr,
                         "[grass-entry] static_upload_ms=%.3f device_buffer_ms=%.3f staging_buffer_ms=%.3f "
                         "bytes=%llu resized=%d waited_idle=%d\n",
                         Milliseconds(end - start), Milliseconds(deviceDone - start),
                         Milliseconds(stagingDone - deviceDone), static_cast<unsigned long long>(bytes),
                         resized ? 1 : 0, waited ? 1 : 0);
        }
        return bytes;
    }

    // Relies on the public Compact for non-null field and settings, non-zero counts and the 32-bit
    // range. The order matters: anchors are uploaded before the selection that reads them, and
    // every Ensure call comes before the descriptor write, because it may replace a buffer.
    bool Compact(const GrassGpuInstanceCompactionRequest& request, GrassGpuInstanceCompactionResult& result) {
        const VkCommandBuffer cmd = request.commandBuffer;
        const GrassInteractionField& field = *request.field;
        const GrassInteractionSettings& interaction = request.settings->TavikInteraction;
        const bool selected = request.selector != nullptr;
        // With a GPU selection the CPU does not know the real count, so the buffers are sized for
        // the budget and the result reports the budget as well.
        const std::uint64_t visible = selected ? request.selection.budget : request.visibleCount;

        // Slots 4 and 6 share parity 0, so they use the same Frame.
        const std::uint32_t parity = request.slot & 1u;
        // Fills up to the requested index: with one Frame present, invocation 2 adds two more.
        while (frames[parity].size() <= request.invocation) {
            AddInvocation();
        }
        // Taken after the loop, because growing the vector can move its elements and leave an
        // earlier reference dangling.
        Frame& frame = frames[parity][request.invocation];

        // The indices point into the anchor array, so the same list over different anchors does
        // not count as reusable.
        const bool visibleReused =
            !selected && request.visibleIdentity != 0 && frame.memo.visibleIdentity == request.visibleIdentity &&
            frame.memo.anchorIdentity == request.anchorIdentity && frame.memo.visibleCount == visible;
        const bool activeRow = AnyActiveRow(field);
        // Nothing can bend the grass in a quiet request: the caller marks it idle, there are no
        // actors and no field row is active.
        const bool quiet = request.idle && request.actorCount == 0 && !activeRow;
        // Skipping the dispatch needs both this request and the one that filled the slot to be
        // quiet, over the same list and the anchors now in the device buffer. No command is
        // recorded on this path.
        if (!selected && quiet && visibleReused && frame.memo.idle && uploadedIdentity == request.anchorIdentity &&
            uploadedCount == request.anchorCount) {
            result.instanceBuffer = frame.instances.buffer;
            result.visibleCount = static_cast<std::uint32_t>(visible);
            result.visibleReused = true;
            result.outputReused = true;
            result.visibleBuffer = frame.indices.buffer;
            result.previousBendBuffer = frame.previousBends.buffer;
            // The output keeps last compaction's previous bends; the next dispatch must not read them as
            // the bends of the frame before it.
            continuity = false;
            return true;
        }
        // From here the slot's buffers are rewritten; nothing of them may be reused until this call succeeds.
        frame.memo = {};

        // The sample loop below indexes both arrays with one counter, so a shorter height array
        // would be read past its end.
        if (field.Heights().size() != field.Values().size() || field.Values().empty()) {
            throw std::runtime_error("grass interaction field is incomplete");
        }

        // Actors and their cells.
        const std::uint64_t actorBytes = request.actorCount * sizeof(ActorCollider);
        // The descriptor needs a buffer even when there are no actors, hence room for at least
        // one.
        Ensure(frame.actors, std::max<std::uint64_t>(request.actorCount, 1) * sizeof(ActorCollider),
               VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kHost);
        auto* colliders = static_cast<ActorCollider*>(frame.actors.mapped);
        for (std::uint64_t a = 0; a < request.actorCount; ++a) {
            colliders[a] = MakeActorCollider(request.actors[a]);
        }
        const std::span<const GrassInteractor> actorSpan(request.actors, request.actorCount);
        // The multiplier is the same one the shader applies to each radius, so the cells and the
        // contact test work with equal reach. The shader reads the words as one offset per cell
        // plus an end offset, then the actor lists: a 3 by 2 grid has 7 offsets, and its lists
        // start at word 7.
        const GrassActorCells cells = BuildGrassActorCells(actorSpan, interaction.ColliderRadiusMultiplier);
        const std::uint64_t cellBytes = cells.words.size() * sizeof(std::uint32_t);
        Ensure(frame.cells, std::max<std::uint64_t>(cellBytes, 4), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kHost);
        if (cellBytes != 0) {
            std::memcpy(frame.cells.mapped, cells.words.data(), cellBytes);
        } else {
            // Without cells the shader loops over the actors directly and does not read this word;
            // it just gives the binding defined content.
            std::memset(frame.cells.mapped, 0, 4);
        }

        // Static anchors.
        bool uploaded = false;
        if (uploadedIdentity != request.anchorIdentity || uploadedCount != request.anchorCount) {
            result.staticBytes = UploadAnchors(request, frame);
            uploaded = true;
        }

        // Selection.
        GrassGpuSelectionResult selection;
        if (selected) {
            // A copy of the caller's selection settings, in which the fields that must agree with
            // this compaction are overwritten.
            GrassGpuSelectionRequest selectionRequest = request.selection;
            selectionRequest.commandBuffer = cmd;
            selectionRequest.slot = request.slot;
            selectionRequest.invocation = request.invocation;
            selectionRequest.anchorBuffer = anchors.buffer;
            selectionRequest.anchorCount = request.anchorCount;
            if (!request.selector->Record(selectionRequest, selection)) {
                throw std::runtime_error("grass GPU selection failed: " + request.selector->UnavailableReason());
            }
        }

        // Bend history.
        const bool historyRecreated =
            Ensure(history, request.anchorCount * 16,
                   VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kLocal);
        bool cleared = false;
        // Records are indexed by anchor, so a new anchor upload makes the old ones belong to other
        // roots. A recreated buffer has undefined content and must be cleared too.
        if (uploaded || historyRecreated || !continuity) {
            if (!historyRecreated) {
                const VkBufferMemoryBarrier barrier =
                    BufferBarrier(history.buffer, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                                  VK_ACCESS_TRANSFER_WRITE_BIT);
                Barriers(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT, {&barrier, 1});
            }
            // A zero stamp equals neither the current nor a previous one, so after the clear each
            // root takes its current bend as the previous one.
            vkCmdFillBuffer(cmd, history.buffer, 0, VK_WHOLE_SIZE, 0);
            stampFrame = request.frame;
            previousStamp = 0;
            cleared = true;
        } else if (stampFrame != request.frame) {
            // Only directly following frames are linked. After frame 7, frame 8 gets the previous
            // stamp 0x80000007, while frame 10 gets 0 and ignores the old bends. A further
            // compaction in the same frame skips this branch and keeps the previous stamp that the
            // first one set.
            previousStamp = stampFrame + 1 == request.frame ? (static_cast<std::uint32_t>(stampFrame) | kStampBit) : 0u;
            stampFrame = request.frame;
        }
        continuity = true;

        // Visible indices, interaction samples, outputs.
        std::uint64_t indexBytes = 0;
        // A reused list is still in this slot's index buffer, and a GPU selection brings its own,
        // so both cases skip the copy.
        if (!selected && !visibleReused) {
            indexBytes = visible * 4;
            Ensure(frame.indices, indexBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kHost);
            std::memcpy(frame.indices.mapped, request.visible, indexBytes);
        }
        const auto values = field.Values();
        const auto heights = field.Heights();
        // One vec4 per field cell: the bend in x and y, the height in z and an unused w. The
        // shader skips a cell whose height is not finite.
        const std::uint64_t sampleBytes = values.size() * 16;
        Ensure(frame.samples, sampleBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kHost);
        auto* samples = static_cast<float*>(frame.samples.mapped);
        for (std::size_t c = 0; c < values.size(); ++c) {
            samples[4 * c] = values[c][0];
            samples[4 * c + 1] = values[c][1];
            samples[4 * c + 2] = heights[c];
            samples[4 * c + 3] = 0.0f;
        }
        // Transfer sources too, so that a capture or a test can copy them out.
        Ensure(
            frame.instances, visible * kGrassInstanceBytes,
            VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
            kLocal);
        // One vec2 per list position, in the same order as the instances.
        Ensure(frame.previousBends, visible * 8, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
               kLocal);

        const VkBuffer visibleBuffer = selected ? selection.visibleBuffer : frame.indices.buffer;
        // The position in this array is the binding number in the shader. Binding 8 has to hold
        // some buffer even without a selection, so the cells buffer fills it; the zero in
        // history[2] keeps the shader from reading it as a count.
        const std::array<VkBuffer, kBindings> buffers{anchors.buffer,
                                                      visibleBuffer,
                                                      frame.samples.buffer,
                                                      frame.instances.buffer,
                                                      frame.actors.buffer,
                                                      history.buffer,
                                                      frame.previousBends.buffer,
                                                      frame.cells.buffer,
                                                      selected ? selection.controlBuffer : frame.cells.buffer};
        // Written on each dispatch, since any buffer above may have been replaced. A descriptor
        // set must not be updated while submitted commands still use it, which is another reason
        // for one set per parity.
        WriteGrassStorageSet(device, frame.set, buffers);

        // Host writes are made visible to the shader, and earlier draws must finish reading the
        // instances before they are overwritten. The history entry also orders dispatches within a
        // frame: a second invocation has to see the stamps written by the first to find the bend
        // that the frame replaced.
        std::vector<VkBufferMemoryBarrier> barriers{
            BufferBarrier(frame.actors.buffer, VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT),
            BufferBarrier(frame.cells.buffer, VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT),
            BufferBarrier(frame.samples.buffer, VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT),
            BufferBarrier(frame.instances.buffer,
                          VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                          VK_ACCESS_SHADER_WRITE_BIT),
            BufferBarrier(history.buffer, cleared ? VK_ACCESS_TRANSFER_WRITE_BIT : VK_ACCESS_SHADER_WRITE_BIT,
                          VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT),
            BufferBarrier(frame.previousBends.buffer, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                          VK_ACCESS_SHADER_WRITE_BIT),
        };
        if (uploaded) {
            barriers.push_back(BufferBarrier(anchors.buffer, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT));
        }
        if (indexBytes != 0) {
            barriers.push_back(
                BufferBarrier(frame.indices.buffer, VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT));
        }
        VkPipelineStageFlags sources = VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                                       VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT;
        // The transfer stage is added just when an anchor copy or a history fill was recorded, to
        // match the transfer access masks in the barriers.
        if (uploaded || cleared) {
            sources |= VK_PIPELINE_STAGE_TRANSFER_BIT;
        }
        const VkPipelineStageFlags shaders = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT;
        Barriers(cmd, sources, shaders, barriers);

        const bool centred = field.Centered();
        const std::array<float, 2> center = field.Center();
        CompactionState state{};
        // With a GPU selection this is the budget, and the shader takes the real count from the
        // control buffer.
        state.countsFlags[0] = static_cast<std::uint32_t>(visible);
        state.countsFlags[1] = field.Resolution();
        state.countsFlags[2] = static_cast<std::uint32_t>(request.anchorCount);
        // Bit 0 is the centred flag and the actor count sits above it: 3 actors with a centred
        // field give 7.
        state.countsFlags[3] = (centred ? 1u : 0u) | static_cast<std::uint32_t>(request.actorCount << 1);
        const float interactionWords[4] = {center[0], center[1], field.Extent(), interaction.VerticalMargin};
        const float collisionWords[4] = {interaction.ColliderRadiusMultiplier, interaction.ColliderHeightMultiplier,
                                         interaction.CollisionPush, interaction.VelocityResponse};
        const float bendWords[4] = {interaction.MaximumBend, interaction.VerticalMargin, 0.0f, 0.0f};
        const float gridWords[4] = {cells.originX, cells.originZ, cells.inverseCellSize, 0.0f};
        std::memcpy(state.interaction, interactionWords, sizeof interactionWords);
        std::memcpy(state.collision, collisionWords, sizeof collisionWords);
        std::memcpy(state.bend, bendWords, sizeof bendWords);
        std::memcpy(state.actorGrid, gridWords, sizeof gridWords);
        // Must be built the same way as previousStamp, because the shader compares the two for
        // equality with what an earlier dispatch stored.
        state.history[0] = static_cast<std::uint32_t>(request.frame) | kStampBit;
        state.history[1] = previousStamp;
        state.history[2] = selected ? 1u : 0u;
        state.actorGridSize[0] = cells.width;
        state.actorGridSize[1] = cells.height;
        // The shader adds 1 to this cell count to find where the actor lists begin.
        state.actorGridSize[2] = cells.width * cells.height;

        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &frame.set, 0, nullptr);
        vkCmdPushConstants(cmd, pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof state, &state);
        if (selected) {
            // The control buffer starts with the three group counts of an indirect dispatch, and
            // the shader reads the visible count from the word after them.
            vkCmdDispatchIndirect(cmd, selection.controlBuffer, 0);
        } else {
            // Rounds up to whole groups: 257 instances take 2 groups, or 512 shader invocations,
            // and those past the count return at once.
            vkCmdDispatch(cmd, static_cast<std::uint32_t>((visible + kGroupSize - 1) / kGroupSize), 1, 1);
        }
        // Draws recorded later read the instances as vertex attributes or in a vertex shader, so
        // both stages wait for the shader writes.
        const std::array<VkBufferMemoryBarrier, 2> after{
            BufferBarrier(frame.instances.buffer, VK_ACCESS_SHADER_WRITE_BIT,
                          VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_SHADER_READ_BIT),
            BufferBarrier(frame.previousBends.buffer, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT),
        };
        Barriers(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                 VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, after);

        result.instanceBuffer = frame.instances.buffer;
        result.visibleCount = static_cast<std::uint32_t>(visible);
        // Counts what the host wrote for this dispatch; the anchor upload is reported apart in
        // staticBytes.
        result.dynamicBytes = actorBytes + sampleBytes + cellBytes + indexBytes;
        result.visibleReused = visibleReused;
        result.outputReused = false;
        result.visibleBuffer = visibleBuffer;
        result.previousBendBuffer = frame.previousBends.buffer;
        result.controlBuffer = selected ? selection.controlBuffer : VK_NULL_HANDLE;
        result.gpuSelected = selected;
        // Written last, so an exception anywhere above leaves the memo empty and the slot is not
        // reused.
        frame.memo.anchorIdentity = request.anchorIdentity;
        // A GPU selection can pick other anchors the next time, so its output is stored without an
        // identity and not as idle.
        frame.memo.visibleIdentity = selected ? 0 : request.visibleIdentity;
        frame.memo.visibleCount = visible;
        frame.memo.idle = !selected && quiet;
        reason.clear();
        return true;
    }
};

GrassGpuInstanceCompactor::GrassGpuInstanceCompactor() : impl_(std::make_unique<Impl>()) {}

GrassGpuInstanceCompactor::~GrassGpuInstanceCompactor() {
    Shutdown();
}

// Can be called again on a live object, because it shuts the old state down first. The compiler
// and the pipeline cache are used just during the call, while the release queue pointer is kept
// and must outlive the use of this object.
bool GrassGpuInstanceCompactor::Initialize(VkPhysicalDevice physicalDevice, VkDevice device,
                                           Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache pipelineCache,
                                           VulkanReleaseQueue* release) {
    Shutdown();
    Impl& impl = *impl_;
    impl.physicalDevice = physicalDevice;
    impl.device = device;
    impl.release = release;
    try {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        impl.maxGroups = properties.limits.maxComputeWorkGroupCount[0];
        impl.Create(compiler, pipelineCache);
    } catch (const std::exception& error) {
        // The text is copied out first, the partly built state is torn down, and then the reason
        // is stored for the caller.
        std::string reason = error.what();
        Shutdown();
        impl.reason = std::move(reason);
        return false;
    }
    impl.reason.clear();
    return true;
}

// Waits for the device to be idle before it destroys anything, so it can stall; Initialize can be
// called again afterwards.
void GrassGpuInstanceCompactor::Shutdown() {
    impl_->Destroy();
}

// A false return always comes with an empty result. Commands may already have been recorded into
// the caller's command buffer by the time a failure is found.
bool GrassGpuInstanceCompactor::Compact(const GrassGpuInstanceCompactionRequest& request,
                                        GrassGpuInstanceCompactionResult& result) {
    result = {};
    Impl& impl = *impl_;
    const bool selected = request.selector != nullptr;
    // A request that lacks something needed is refused without changing the reason. With a
    // selector the visible list may be absent, but the budget must not be zero.
    if (impl.pipeline == VK_NULL_HANDLE || request.commandBuffer == VK_NULL_HANDLE || request.settings == nullptr ||
        request.field == nullptr || request.anchorIdentity == 0 || request.anchorCount == 0 ||
        (selected ? request.selection.budget == 0 : request.visibleCount == 0 || request.visible == nullptr) ||
        (request.segmentCount != 0 && request.segments == nullptr) ||
        (request.actorCount != 0 && request.actors == nullptr)) {
        return false;
    }
    // The actor limit is one bit lower because the count is shifted left by one: 0x7FFFFFFF still
    // fits the word, and one more would lose its top bit.
    if (request.anchorCount > kMaxWord || (!selected && request.visibleCount > kMaxWord) ||
        request.actorCount > kMaxActors) {
        impl.reason = "grass compaction input exceeds uint32 range";
        return false;
    }
    try {
        const std::uint64_t visible = selected ? request.selection.budget : request.visibleCount;
        // The limit comes from the device. At 65535 groups of 256 the largest list is 16776960
        // entries, and a GPU selection is checked by its budget.
        if ((visible + kGroupSize - 1) / kGroupSize > impl.maxGroups) {
            throw std::runtime_error("grass compaction needs more workgroups than the device dispatches");
        }
        return impl.Compact(request, result);
    } catch (const std::exception& error) {
        impl.reason = error.what();
        // What was recorded may never run; the next compaction starts from a cleared history.
        impl.continuity = false;
        result = {};
        return false;
    }
}

// Both steps are needed: the flag has the next dispatch clear the bends, and the empty memos make
// sure that a dispatch happens where an idle output could have been reused.
void GrassGpuInstanceCompactor::ResetHistory() {
    impl_->continuity = false;
    impl_->ClearMemos();
}

// Holds the text of the last recorded failure. A successful Initialize or a recorded dispatch
// empties it; returning a reused output does not.
const std::string& GrassGpuInstanceCompactor::UnavailableReason() const {
    return impl_->reason;
}

}  // namespace Frelk::Wexor
