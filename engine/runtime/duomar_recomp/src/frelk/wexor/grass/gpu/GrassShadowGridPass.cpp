/*
 * Runs the grass shadow grid compute program and hands back buffers with the visibility of every
 * coarse and refined point. Initialize builds the pipeline and has to succeed before Execute,
 * which checks its inputs, builds the refinement patches on the CPU, fills one invocation record
 * and then records the dispatches and barriers. Records live in two frame slots and are reused
 * when a slot gets a new frame id, so the GPU must have finished the slot's former frame by then.
 * Static grid data is uploaded again only when its identity or counts change. Shutdown waits for
 * the device, frees everything and leaves an empty pass that can be initialized again.
 */
#include "frelk/wexor/grass/gpu/GrassShadowGridPass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/draw/NativePicaDrawSurfaceLighting.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/gpu/GrassGpuBuffer.h"
#include "frelk/wexor/grass/gpu/GrassGpuKernel.h"
#include "frelk/wexor/grass/gpu/GrassShadowGridComputeShader.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "frelk/wexor/shadows/PicaDirectionalShadowReceiverUniforms.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::PicaDirectionalShadowHistoryState;
using RendererDuomar::PicaDirectionalShadowOlderLayout;
using RendererDuomar::PicaDirectionalShadowReceiverUniforms;

constexpr const char* kResourceFailure = "grass shadow grid Vulkan resource failure";
constexpr const char* kMissingInputs = "grass shadow grid invocation lacks declared receiver inputs";
constexpr GrassGpuBufferMessages kBufferMessages{kResourceFailure, "grass shadow grid memory type unavailable",
                                                 kResourceFailure, kResourceFailure};

// Has to equal local_size_x in the grid shader, because Dispatch divides by it to get the number
// of groups. A larger value here than there would leave points at the end of a chunk unwritten.
constexpr std::uint32_t kGroupSize = 64;
// These sizes set both the copy lengths and the descriptor ranges, so each C++ struct must have
// the std430 stride of its shader counterpart.
constexpr std::uint64_t kPointBytes = sizeof(GrassShadowGridPoint);
constexpr std::uint64_t kReferenceBytes = sizeof(GrassShadowGridReference);
constexpr std::uint64_t kCoverageBytes = sizeof(std::array<std::uint32_t, 2>);
constexpr std::uint64_t kPatchBytes = sizeof(GrassShadowRefinementPatch);
constexpr std::uint64_t kVisibilityBytes = sizeof(GrassShadowVisibility);
constexpr std::uint64_t kPointLimit = 0xFFFFFFFFull - 4095;  // 2^32 - 4096: room for the lattices
// The receiver block without the older layout's part.
constexpr std::uint64_t kOneLayoutReceiverBytes =
    sizeof(PicaDirectionalShadowReceiverUniforms) - sizeof(RendererDuomar::PicaVirtualShadowLayoutUniforms);
// PackReceiver copies this many leading bytes when there is one layout, which relies on the older
// layout's block being the last member. The assert stops the build if the size moves.
static_assert(kOneLayoutReceiverBytes == 2928);

// Coherent memory lets the code write through the mapped pointer without flushing afterwards.
constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkBufferUsageFlags kStorage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
// The visibility buffer may also be copied out (readbacks and captures).
constexpr VkBufferUsageFlags kVisibilityUsage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;

// Mirrors the shader's push constant block member by member; the order matters as much as the
// size.
struct GridDispatch {
    std::uint32_t count;  // end of this dispatch's index range
    std::uint32_t first;
    std::uint32_t coarseCount;
    std::uint32_t patchCount;
};
static_assert(sizeof(GridDispatch) == 16);

// The environment is read once, at the first call, and later changes have no effect. Only the
// first character counts: unset, empty, "0" and "01" give false, "1" and "yes" give true. True
// makes Execute use set A for the coarse points as well.
bool CoarseComposed() {
    static const bool composed = [] {
        const char* value = std::getenv("KESTROWE_GRASS_COARSE_COMPOSED");
        return value != nullptr && value[0] != '\0' && value[0] != '0';
    }();
    return composed;
}

// One Execute's buffers and sets; a frame's later calls take later records.
struct InvocationRecord {
    // Points and references are the static part: they stay valid as long as staticIdentity,
    // pointCount and referenceCount match the next call.
    GrassGpuBuffer points;
    GrassGpuBuffer references;
    GrassGpuBuffer visibility;
    GrassGpuBuffer receiverA;
    GrassGpuBuffer receiverB;
    // Two uint32 ids per surface, which the shader packs into the visibility entry of each coarse
    // point.
    GrassGpuBuffer coverage;
    GrassGpuBuffer patches;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet setA = VK_NULL_HANDLE;  // every layout in the composed atlas
    VkDescriptorSet setB = VK_NULL_HANDLE;  // each layout in its own atlas
    // 0 means nothing usable is uploaded. Execute refuses 0 as an identity, so a new record can't
    // match by accident.
    std::uint64_t staticIdentity = 0;
    std::uint64_t pointCount = 0;
    std::uint64_t referenceCount = 0;
    std::uint64_t coverageSurfaces = 0;
    // Tells whether the mapped coverage holds data from an earlier call and may be compared
    // against.
    bool coverageValid = false;
};

// Records are held by pointer so that a reference returned by Take stays good when the vector
// grows. The starting frameId is the largest 64-bit value, so an ordinary first frame id counts as
// new.
struct FrameSlot {
    std::uint64_t frameId = ~std::uint64_t{0};
    std::size_t used = 0;
    std::vector<std::unique_ptr<InvocationRecord>> records;
};

// A weight of 1 or more, a null older layout or one without levels means the older layout takes no
// part, and its view may then be null.
bool OlderBlended(const NriDirectionalShadowHistorySnapshot& snapshot) {
    return snapshot.weight < 1.0f && snapshot.olderLayout != nullptr && snapshot.olderLayout->layout.levelCount > 0;
}

// The buffer must already be mapped and large enough for the whole block.
std::uint64_t PackReceiver(const PicaDirectionalShadowHistoryState& state, GrassGpuBuffer& buffer) {
    // Grid points are world positions: the receiver's input space is world space.
    static constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const PicaDirectionalShadowReceiverUniforms block =
        RendererDuomar::PackPicaDirectionalShadowReceiverUniforms(kIdentity, state);
    // Bit 1 of extent[3] marks a second layout: 3 & 2 is 2, so the whole block is copied, while 1
    // & 2 is 0 and only the leading part is written. The buffer's tail then keeps its earlier
    // bytes.
    const bool twoLayouts = (block.extent[3] & 2u) != 0;
    std::memcpy(buffer.mapped, &block, twoLayouts ? sizeof(block) : kOneLayoutReceiverBytes);
    return sizeof(block);
}

}  // namespace

// Execute throws when this returns false, so a caller can ask here first and skip the pass.
bool GrassShadowGridReceiverInputsDeclared(const EffectGeometryProviderPlan& plan,
                                           const NriDirectionalShadowHistorySnapshot& snapshot, std::uint64_t frameId) {
    if (!plan.Valid() || !plan.Requires(EffectResource::DirectionalShadowMapHistory) ||
        !plan.Requires(EffectResource::DirectionalShadowDepthHistory)) {
        return false;
    }
    if (snapshot.atlas == VK_NULL_HANDLE || snapshot.atlasView == VK_NULL_HANDLE ||
        snapshot.receiverSampler == VK_NULL_HANDLE) {
        return false;
    }
    // The snapshot may come from this frame or an earlier one, but not from a later one. For frame
    // 10, snapshots 9 and 10 pass while 11 and 0 fail.
    if (snapshot.frameId == 0 || snapshot.frameId > frameId || snapshot.layout.levelCount == 0) {
        return false;
    }
    // The older view is demanded only if it will be blended; otherwise WriteSets binds the
    // displayed view in its place.
    if (snapshot.displayedLayoutView == VK_NULL_HANDLE ||
        (OlderBlended(snapshot) && snapshot.olderLayoutView == VK_NULL_HANDLE)) {
        return false;
    }
    return snapshot.strength > 0.0f;
}

void CheckGrassShadowGridStorage(std::uint64_t points, std::uint64_t references, std::uint64_t maxStorageRange) {
    // Counts up to 2^59 keep the byte sizes below 2^64.
    constexpr std::uint64_t kCountLimit = std::uint64_t{1} << 59;
    if (points > kCountLimit || references > kCountLimit || points * kPointBytes > maxStorageRange ||
        references * kReferenceBytes > maxStorageRange) {
        throw std::runtime_error("grass shadow grid exceeds device storage range");
    }
    // The largest count let through is 2^32 - 4097, so Execute can cast the point count to uint32
    // without loss.
    if (points >= kPointLimit) {
        throw std::runtime_error("grass shadow grid exceeds uint32 addressing");
    }
}

// Runs after the refinement is built, as only then are the patch and lattice counts known. At
// least one patch is counted because Execute allocates and binds one slot even when there are
// none.
void CheckGrassRefinedShadowGridStorage(std::uint64_t surfaces, std::uint64_t patches, std::uint64_t coarsePoints,
                                        std::uint64_t refinedPoints, std::uint64_t maxStorageRange) {
    constexpr std::uint64_t kCountLimit = std::uint64_t{1} << 59;
    const std::uint64_t visible = coarsePoints + refinedPoints;
    if (surfaces > kCountLimit || patches > kCountLimit || coarsePoints > kCountLimit || refinedPoints > kCountLimit ||
        surfaces * kCoverageBytes > maxStorageRange ||
        std::max<std::uint64_t>(patches, 1) * kPatchBytes > maxStorageRange ||
        visible * kVisibilityBytes > maxStorageRange) {
        throw std::runtime_error("grass refined shadow grid exceeds device storage range");
    }
}

// Turns the device's group limit into points per dispatch: 65535 groups give 4194240. If the
// product doesn't fit in 32 bits the result is 2^32 - 64, still a multiple of 64, and adding 63 to
// it in Dispatch's rounding reaches exactly 2^32 - 1 without wrapping.
std::uint32_t GrassShadowGridInvocationLimit(std::uint32_t maxWorkGroupCountX) {
    const std::uint64_t invocations = std::uint64_t{maxWorkGroupCountX} * kGroupSize;
    return invocations > 0xFFFFFFFFull ? 0xFFFFFFFFu - (kGroupSize - 1) : static_cast<std::uint32_t>(invocations);
}

struct GrassShadowGridPass::Impl {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::uint64_t maxStorageRange = 0;
    std::uint32_t invocationLimit = 0;
    // 0 means no lowered limit; other values can only reduce invocationLimit, never raise it.
    std::uint32_t loweredLimit = 0;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // Indexed by the lowest bit of the caller's frame slot.
    std::array<FrameSlot, 2> slots;
    // CPU-side result that each Execute rebuilds. Its patch addresses count from the first lattice
    // point, not from the first coarse one.
    GrassShadowRefinement refinement;

    void CreateLayouts() {
        const auto binding = [](std::uint32_t index, VkDescriptorType type) {
            return VkDescriptorSetLayoutBinding{index, type, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
        };
        // Bindings 0 to 3 are the grid program's buffers; 10 to 12 are the two shadow images and
        // the uniform block of the receiver. Sets A and B share this layout, so Dispatch can
        // switch between them under one pipeline.
        const std::array<VkDescriptorSetLayoutBinding, 7> bindings{
            binding(0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER),
            binding(1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER),
            binding(2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER),
            binding(3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER),
            binding(10, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER),
            binding(11, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER),
            binding(12, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER),
        };
        VkDescriptorSetLayoutCreateInfo setInfo =
            VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        setInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
        setInfo.pBindings = bindings.data();
        if (vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout) != VK_SUCCESS) {
            // Vulkan doesn't promise a usable handle after a failure, so it is nulled before the
            // throw leads to Destroy.
            setLayout = VK_NULL_HANDLE;
            throw std::runtime_error(kResourceFailure);
        }
        const VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(GridDispatch)};
        VkPipelineLayoutCreateInfo layoutInfo =
            VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &setLayout;
        layoutInfo.pushConstantRangeCount = 1;
        layoutInfo.pPushConstantRanges = &push;
        if (vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout) != VK_SUCCESS) {
            pipelineLayout = VK_NULL_HANDLE;
            throw std::runtime_error(kResourceFailure);
        }
    }

    // Needs the pipeline layout, so CreateLayouts has to run first.
    void CreatePipeline(const std::vector<std::uint32_t>& words, VkPipelineCache cache) {
        GrassGpuKernelMessages messages;
        messages.shader = kResourceFailure;
        messages.pipeline = kResourceFailure;
        pipeline = CreateGrassComputePipeline(device, words, pipelineLayout, cache, messages);
    }

    // Frees at once without waiting, so the device must be idle; Shutdown sees to that. The slots
    // keep their emptied records, and it is Shutdown that drops them by replacing the Impl.
    void Destroy() {
        if (device == VK_NULL_HANDLE) {
            return;
        }
        for (FrameSlot& slot : slots) {
            for (const auto& record : slot.records) {
                for (GrassGpuBuffer* buffer :
                     {&record->points, &record->references, &record->visibility, &record->receiverA, &record->receiverB,
                      &record->coverage, &record->patches}) {
                    DestroyBuffer(device, *buffer);
                }
                VulkanReleaseQueue::DestroyNow(device, record->pool);  // frees its sets
            }
        }
        VulkanReleaseQueue::DestroyNow(device, std::exchange(pipeline, VK_NULL_HANDLE));
        VulkanReleaseQueue::DestroyNow(device, std::exchange(pipelineLayout, VK_NULL_HANDLE));
        VulkanReleaseQueue::DestroyNow(device, std::exchange(setLayout, VK_NULL_HANDLE));
    }

    // A record's buffers are idle once its slot came round, so a too small one goes at once.
    void Ensure(GrassGpuBuffer& buffer, std::uint64_t size, VkBufferUsageFlags usage,
                VkMemoryPropertyFlags properties) {
        // Buffers grow but don't shrink. When one is replaced its contents are gone, so the caller
        // has to fill it again.
        if (buffer.buffer != VK_NULL_HANDLE && buffer.capacity >= size) {
            return;
        }
        DestroyBuffer(device, buffer);
        EnsureBuffer(physicalDevice, device, buffer, size, usage, properties, nullptr, kBufferMessages);
    }

    InvocationRecord& Take(std::uint32_t frameSlot, std::uint64_t frameId) {
        FrameSlot& slot = slots[frameSlot & 1u];
        // A new frame id makes all records of the slot available again, while a repeated id moves
        // on to the next one. Two calls in frame 7 on slot 1 take records 0 and 1; frame 9 on slot
        // 1 starts again at record 0. Taking a record whose commands are still running would
        // overwrite data the GPU is reading.
        if (slot.frameId != frameId) {
            slot.frameId = frameId;
            slot.used = 0;
        }
        if (slot.used == slot.records.size()) {
            slot.records.push_back(std::make_unique<InvocationRecord>());
        }
        InvocationRecord& record = *slot.records[slot.used++];
        if (record.pool == VK_NULL_HANDLE) {
            // Room for exactly two sets of the layout: twice four storage buffers, two images and
            // one uniform buffer.
            const std::array<VkDescriptorPoolSize, 3> sizes{{{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8},
                                                             {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4},
                                                             {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}}};
            VkDescriptorPoolCreateInfo info =
                VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
            info.maxSets = 2;
            info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
            info.pPoolSizes = sizes.data();
            if (vkCreateDescriptorPool(device, &info, nullptr, &record.pool) != VK_SUCCESS) {
                // The record stays in the slot with a null pool, so the next Take that reaches it
                // tries again.
                record.pool = VK_NULL_HANDLE;
                throw std::runtime_error(kResourceFailure);
            }
            const std::array<VkDescriptorSetLayout, 2> layouts{setLayout, setLayout};
            std::array<VkDescriptorSet, 2> sets{};
            VkDescriptorSetAllocateInfo allocate =
                VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
            allocate.descriptorPool = record.pool;
            allocate.descriptorSetCount = 2;
            allocate.pSetLayouts = layouts.data();
            if (vkAllocateDescriptorSets(device, &allocate, sets.data()) != VK_SUCCESS) {
                // Dropping the pool as well keeps a later Take from returning a record that has a
                // pool but no sets.
                VulkanReleaseQueue::DestroyNow(device, std::exchange(record.pool, VK_NULL_HANDLE));
                throw std::runtime_error(kResourceFailure);
            }
            record.setA = sets[0];
            record.setB = sets[1];
        }
        return record;
    }

    void WriteSets(const InvocationRecord& record, const NriDirectionalShadowHistorySnapshot& snapshot,
                   std::uint64_t points, std::uint64_t visible, std::uint64_t surfaces, std::uint64_t patches) {
        // The ranges cover the elements in use rather than the buffers' capacity. This matters for
        // the coverage buffer: the shader gets surface_patches.length() from its bound range and
        // tests surface indices against it. No count may be zero, as Vulkan rejects an empty
        // range.
        const std::array<VkDescriptorBufferInfo, 4> storage{{{record.points.buffer, 0, points * kPointBytes},
                                                             {record.visibility.buffer, 0, visible * kVisibilityBytes},
                                                             {record.coverage.buffer, 0, surfaces * kCoverageBytes},
                                                             {record.patches.buffer, 0, patches * kPatchBytes}}};
        // The binding needs a valid view even when no older layout is blended, so the displayed
        // one stands in.
        const VkImageView older =
            snapshot.olderLayoutView != VK_NULL_HANDLE ? snapshot.olderLayoutView : snapshot.displayedLayoutView;
        const auto image = [&](VkImageView view) {
            return VkDescriptorImageInfo{snapshot.receiverSampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        };
        // Two entries per set: images 0 and 1 go to set A, 2 and 3 to set B, picked below as 2 * s
        // and 2 * s + 1.
        const std::array<VkDescriptorImageInfo, 4> images{image(snapshot.atlasView), image(snapshot.atlasView),
                                                          image(snapshot.displayedLayoutView), image(older)};
        const std::array<VkDescriptorBufferInfo, 2> uniforms{
            {{record.receiverA.buffer, 0, sizeof(PicaDirectionalShadowReceiverUniforms)},
             {record.receiverB.buffer, 0, sizeof(PicaDirectionalShadowReceiverUniforms)}}};
        std::array<VkWriteDescriptorSet, 14> writes{};
        std::size_t n = 0;
        const auto write = [&](VkDescriptorSet set, std::uint32_t binding, VkDescriptorType type,
                               const VkDescriptorBufferInfo* buffer, const VkDescriptorImageInfo* imageInfo) {
            VkWriteDescriptorSet& w = writes[n++];
            w = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            w.dstSet = set;
            w.dstBinding = binding;
            w.descriptorCount = 1;
            w.descriptorType = type;
            w.pBufferInfo = buffer;
            w.pImageInfo = imageInfo;
        };
        // Both sets are written on every Execute, since Ensure may have replaced a buffer and the
        // snapshot's views can differ. That is allowed only because the record's earlier commands
        // have finished.
        for (std::size_t s = 0; s < 2; ++s) {
            const VkDescriptorSet set = s == 0 ? record.setA : record.setB;
            for (std::uint32_t b = 0; b < 4; ++b) {
                write(set, b, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &storage[b], nullptr);
            }
            write(set, 10, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, nullptr, &images[2 * s]);
            write(set, 11, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, nullptr, &images[2 * s + 1]);
            write(set, 12, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, &uniforms[s], nullptr);
        }
        vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(n), writes.data(), 0, nullptr);
    }

    // [first, end) in chunks of at most the per-dispatch limit; chunks write disjoint points, but the
    // visibility buffer is one resource, so each waits for the one before.
    void Dispatch(VkCommandBuffer cmd, VkDescriptorSet set, const InvocationRecord& record, std::uint32_t first,
                  std::uint32_t end, std::uint32_t coarse, std::uint32_t patchCount, bool& written) {
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &set, 0, nullptr);
        // Must not be zero, or the loop below would never advance; Initialize refuses a device
        // limit of zero.
        const std::uint32_t limit = loweredLimit != 0 ? std::min(loweredLimit, invocationLimit) : invocationLimit;
        for (std::uint32_t start = first; start < end;) {
            // With the range 0 to 300 and a limit of 128, the chunks are 128, 128 and 44 points,
            // in 2, 2 and 1 groups.
            const std::uint32_t chunk = std::min(end - start, limit);
            // The flag belongs to the caller and carries over between calls, so the first refined
            // chunk also waits for the last coarse one. Only the very first chunk goes without a
            // barrier.
            if (written) {
                VkBufferMemoryBarrier barrier =
                    VkStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
                barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
                barrier.dstAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
                barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                barrier.buffer = record.visibility.buffer;
                barrier.size = VK_WHOLE_SIZE;
                vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0,
                                     0, nullptr, 1, &barrier, 0, nullptr);
            }
            // The first member is the chunk's end, not its length. In the 44-point chunk above,
            // the group's other 20 invocations see an index of 300 or more and return.
            const GridDispatch push{start + chunk, start, coarse, patchCount};
            vkCmdPushConstants(cmd, pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(push), &push);
            vkCmdDispatch(cmd, (chunk + kGroupSize - 1) / kGroupSize, 1, 1);
            written = true;
            start += chunk;
        }
    }
};

GrassShadowGridPass::GrassShadowGridPass() : impl_(std::make_unique<Impl>()) {}

GrassShadowGridPass::~GrassShadowGridPass() {
    Shutdown();
}

void GrassShadowGridPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device,
                                     Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache pipelineCache) {
    // Comes before the handle check, so a failed call also leaves the pass empty. It resets a
    // lowered dispatch limit too.
    Shutdown();
    if (physicalDevice == VK_NULL_HANDLE || device == VK_NULL_HANDLE) {
        throw std::runtime_error(kResourceFailure);
    }
    Impl& impl = *impl_;
    impl.physicalDevice = physicalDevice;
    // Stored before anything is created, because Shutdown frees objects only if the device is set.
    impl.device = device;
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    impl.maxStorageRange = properties.limits.maxStorageBufferRange;
    impl.invocationLimit = GrassShadowGridInvocationLimit(properties.limits.maxComputeWorkGroupCount[0]);
    try {
        const std::vector<std::uint32_t> words = compiler.Resolve(
            BuildGrassShadowGridComputeShader(), Renderer::SpirvStage::Compute, "grass_shadow_grid.comp", {});
        impl.CreateLayouts();
        impl.CreatePipeline(words, pipelineCache);
        if (impl.invocationLimit == 0) {
            throw std::runtime_error(kResourceFailure);
        }
    } catch (...) {
        // Frees whatever was made before the failure, so the pass is either complete or
        // unavailable.
        Shutdown();
        throw;
    }
}

bool GrassShadowGridPass::Available() const {
    // The pipeline is created last, so if it exists the layouts do too.
    return impl_->pipeline != VK_NULL_HANDLE;
}

void GrassShadowGridPass::Shutdown() {
    if (impl_->device != VK_NULL_HANDLE) {
        // Submitted work may still use the records' buffers and sets, so it has to finish before
        // they are destroyed.
        vkDeviceWaitIdle(impl_->device);
        impl_->Destroy();
    }
    // A fresh Impl clears every handle and makes a second Shutdown harmless. Buffers handed out in
    // earlier results are no longer valid.
    impl_ = std::make_unique<Impl>();
}

// 0 removes the lowered limit. Call it after Initialize, which starts from a new Impl and would
// forget the value.
void GrassShadowGridPass::LimitInvocationsPerDispatch(std::uint32_t invocations) {
    impl_->loweredLimit = invocations;
}

// Must be recorded outside a render pass, as Vulkan requires for dispatches. Every check and
// allocation comes before the first recorded command, so when this throws the command buffer has
// gained nothing. The returned buffers belong to the record and hold their contents until it is
// taken again or the pass shuts down.
GrassShadowGridResult GrassShadowGridPass::Execute(
    VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameId, std::uint64_t staticIdentity,
    std::span<const GrassShadowGridPoint> points, std::span<const GrassShadowGridReference> references,
    std::span<const GrassShadowSurface> surfaces, const std::array<RendererDuomar::ShadowBounds, 2>& bounds,
    const EffectGeometryProviderPlan& plan, const NriDirectionalShadowHistorySnapshot& snapshot) {
    Impl& impl = *impl_;
    if (!GrassShadowGridReceiverInputsDeclared(plan, snapshot, frameId) || commandBuffer == VK_NULL_HANDLE ||
        impl.pipeline == VK_NULL_HANDLE || points.empty() || references.empty() || surfaces.empty() ||
        staticIdentity == 0) {
        throw std::runtime_error(kMissingInputs);
    }
    CheckGrassShadowGridStorage(points.size(), references.size(), impl.maxStorageRange);

    // Actor bounds of another frame would place the lattices where the actors no longer are.
    std::array<RendererDuomar::ShadowBounds, 2> current = bounds;
    if (snapshot.frameId != frameId) {
        current[0].valid = false;
        current[1].valid = false;
    }
    BuildGrassShadowRefinement(surfaces, current, snapshot.lightDirection, impl.refinement);
    const GrassShadowRefinement& refinement = impl.refinement;
    const auto coarse = static_cast<std::uint32_t>(points.size());
    const std::uint32_t refined = refinement.totalPoints;
    const auto patchCount = static_cast<std::uint32_t>(refinement.patches.size());
    CheckGrassRefinedShadowGridStorage(surfaces.size(), patchCount, coarse, refined, impl.maxStorageRange);
    // Coarse points come first and lattice points follow: with 1000 coarse and 500 refined points,
    // the refined ones use indices 1000 to 1499.
    const std::uint64_t visible = std::uint64_t{coarse} + refined;
    const std::uint64_t patchSlots = std::max<std::uint64_t>(patchCount, 1);

    // Taken only after the size checks, so a rejected call doesn't use up a record.
    InvocationRecord& record = impl.Take(frameSlot, frameId);
    GrassShadowGridResult result;
    // The data itself isn't compared, so the caller has to change the identity whenever points or
    // references change. Each record has its own copy: with one call per frame over two slots, a
    // new identity is uploaded in two frames and then costs nothing.
    if (record.staticIdentity != staticIdentity || record.pointCount != points.size() ||
        record.referenceCount != references.size()) {
        record.staticIdentity = 0;  // a failed upload leaves nothing to reuse
        impl.Ensure(record.points, points.size() * kPointBytes, kStorage, kHost);
        impl.Ensure(record.references, references.size() * kReferenceBytes, kStorage, kHost);
        std::memcpy(record.points.mapped, points.data(), points.size() * kPointBytes);
        std::memcpy(record.references.mapped, references.data(), references.size() * kReferenceBytes);
        record.staticIdentity = staticIdentity;
        record.pointCount = points.size();
        record.referenceCount = references.size();
        result.staticBytes = points.size() * kPointBytes + references.size() * kReferenceBytes;
    }
    const std::uint64_t coverageBytes = surfaces.size() * kCoverageBytes;
    // Has to come before Ensure, which will replace a buffer this small. Afterwards the capacity
    // fits and the lost contents would go unnoticed.
    if (record.coverage.capacity < coverageBytes) {
        record.coverageValid = false;
    }
    impl.Ensure(record.coverage, coverageBytes, kStorage, kHost);
    // The first two tests keep memcmp from reading a buffer that was never filled or was filled
    // for another number of surfaces. Unchanged coverage costs a comparison but no upload.
    if (!record.coverageValid || record.coverageSurfaces != surfaces.size() ||
        std::memcmp(record.coverage.mapped, refinement.coverage.data(), coverageBytes) != 0) {
        std::memcpy(record.coverage.mapped, refinement.coverage.data(), coverageBytes);
        record.coverageSurfaces = surfaces.size();
        record.coverageValid = true;
        result.frameBytes += coverageBytes;
    }
    // With no patches the single slot stays unwritten; the refined dispatch that would read it is
    // then skipped.
    impl.Ensure(record.patches, patchSlots * kPatchBytes, kStorage, kHost);
    auto* patches = static_cast<GrassShadowRefinementPatch*>(record.patches.mapped);
    for (std::uint32_t i = 0; i < patchCount; ++i) {
        // The offset goes on the copy, so the refinement keeps its own numbering. With 1000 coarse
        // points, a lattice starting at 40 becomes 1040 here, which is what the shader compares
        // its index with.
        patches[i] = refinement.patches[i];
        patches[i].address[0] += coarse;  // on the GPU, lattice points follow the coarse points
    }
    result.frameBytes += std::uint64_t{patchCount} * kPatchBytes;
    // Only the GPU writes this buffer, so it needs no mapping and can live in device-local memory.
    impl.Ensure(record.visibility, visible * kVisibilityBytes, kVisibilityUsage, kLocal);

    const VkBufferUsageFlags uniformUsage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    impl.Ensure(record.receiverA, sizeof(PicaDirectionalShadowReceiverUniforms), uniformUsage, kHost);
    impl.Ensure(record.receiverB, sizeof(PicaDirectionalShadowReceiverUniforms), uniformUsage, kHost);
    const PicaDirectionalShadowHistoryState composed = NativePicaDirectionalHistoryState(snapshot);
    result.frameBytes += PackReceiver(composed, record.receiverA);
    // Set B reads each layout from its own atlas: one column, both at offset 0.
    PicaDirectionalShadowHistoryState separate = composed;
    separate.layoutsAcross = 1;
    separate.displayedColumn = 0;
    if (composed.olderLayout != nullptr) {
        // The older layout is held by pointer, so it is cloned before its column changes; the
        // composed state packed for set A keeps its own.
        auto older = std::make_shared<PicaDirectionalShadowOlderLayout>(*composed.olderLayout);
        older->column = 0;
        separate.olderLayout = std::move(older);
    }
    result.frameBytes += PackReceiver(separate, record.receiverB);

    // Follows the last Ensure, because a buffer replaced later would leave the sets with a dead
    // handle.
    impl.WriteSets(record, snapshot, coarse, visible, surfaces.size(), patchSlots);

    // Makes the host's writes visible to the compute program. The vertex stage is included for the
    // host-written references and patches handed back in the result.
    VkMemoryBarrier host = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    host.srcAccessMask = VK_ACCESS_HOST_WRITE_BIT;
    host.dstAccessMask = VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_HOST_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 1, &host, 0,
                         nullptr, 0, nullptr);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, impl.pipeline);
    bool written = false;
    // Coarse points normally read each layout from its own atlas, through set B. Refined points
    // use the composed atlas in either case.
    impl.Dispatch(commandBuffer, CoarseComposed() ? record.setA : record.setB, record, 0, coarse, coarse, patchCount,
                  written);
    if (refined > 0) {
        impl.Dispatch(commandBuffer, record.setA, record, coarse, coarse + refined, coarse, patchCount, written);
    }
    // Covers reads in the vertex shader only. A copy out of the buffer, or a read in another
    // stage, needs its own barrier.
    VkBufferMemoryBarrier done = VkStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
    done.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    done.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    done.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    done.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    done.buffer = record.visibility.buffer;
    done.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 0,
                         nullptr, 1, &done, 0, nullptr);

    result.visibilityBuffer = record.visibility.buffer;
    result.visibilitySize = visible * kVisibilityBytes;
    result.referencesBuffer = record.references.buffer;
    result.referencesSize = references.size() * kReferenceBytes;
    result.patchesBuffer = record.patches.buffer;
    // Covers the one slot kept when there are no patches, so the range can still be bound;
    // patchCount tells how many entries are real.
    result.patchesSize = patchSlots * kPatchBytes;
    result.coarsePoints = coarse;
    result.refinedPoints = refined;
    result.patchCount = patchCount;
    result.spacing = refinement.spacing;
    return result;
}

}  // namespace Frelk::Wexor
