#pragma once
// The device pipeline records of native PICA draws: one per draw-view identity, holding the owned NRI
// pipeline's id and the plain Vulkan pipeline once the fallback was built, and how a draw may get one.
//
// The part NativePicaPipelines keeps those records with the fixed objects every PICA draw and the scanout
// are built on: the draw and scanout descriptor set and pipeline layouts, the scanout sampler and the
// scanout pipelines of each effect variant. It prepares and adopts programs' SPIR-V, finds or makes a draw's
// record, requests the record's owned pipeline, builds the Vulkan fallback pipeline with the program's shader
// modules and builds the scanout pipelines; the backend resolves programs and hands each look-up the frame it
// is made for (NativePicaPipelineFrame). The part makes the layouts and the sampler and
// releases everything it keeps, at once through the release queue: its callers release only once the device is idle (at
// shutdown, when the shader cache is cleared and when the sample count changes), so no submitted command still uses
// them. Render thread only.
// It also keeps the native programs that draws and the prewarm share and the always-available uber programs, and
// prewarms the pipelines the pipeline manifest recorded.
// The shader and pipeline phases of a native PICA draw are the part's too: the shader pipeline cache, the
// draw's shaders resolved through it with their diagnostics, the draw's program found in the tables or
// prepared, and the pipeline chosen for the draw (its own program's, an uber stand-in's or its own after
// a wait), counted into the draw program counters. The backend hands each draw the settings and frame it
// is resolved for (NativePicaDrawShaderFrame) and the pipeline frame with the preparation mode.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "frelk/backends/vulkan/NriPicaGraphicsPipelineDesc.h"
#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"
#include "frelk/backends/vulkan/pipelines/NativePicaDrawProgramCounters.h"
#include "frelk/backends/vulkan/pipelines/NativePicaDrawShaderInputs.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelineInputs.h"
#include "frelk/backends/vulkan/shaders/NativePicaProgramTables.h"
#include "frelk/backends/vulkan/shaders/NativePicaUberPrograms.h"
#include "frelk/wexor/scanout/PicaScanoutShaders.h"
#include "frelk/wexor/shaders/PicaShaderPipelineCache.h"

namespace Frelk {

namespace RendererDuomar {

struct PicaDevicePipelineRecord {
    NriPicaPipelineId id = 0;
    VkPipeline pipeline = VK_NULL_HANDLE;  // null until the Vulkan fallback is built
    bool nriRequested = false;             // at most once per record
};

// The order of draw-view identities a byte vector's own operator< gives (bytewise, a prefix before what it
// begins), as a sign. The first eight bytes, the vertex program's source id, are compared as one big-endian
// word: the identities of different programs part there, so most nodes of the table are passed without
// calling memcmp at all.
inline int ComparePicaPipelineIdentities(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right) {
    std::size_t start = 0;
    if (left.size() >= 8 && right.size() >= 8) {
        std::uint64_t leftWord = 0;
        std::uint64_t rightWord = 0;
        std::memcpy(&leftWord, left.data(), 8);
        std::memcpy(&rightWord, right.data(), 8);
        if (leftWord != rightWord) {
            if constexpr (std::endian::native == std::endian::little) {
                leftWord = __builtin_bswap64(leftWord);
                rightWord = __builtin_bswap64(rightWord);
            }
            return leftWord < rightWord ? -1 : 1;
        }
        start = 8;
    }
    const std::size_t common = std::min(left.size(), right.size());
    if (common > start) {
        if (const int order = std::memcmp(left.data() + start, right.data() + start, common - start); order != 0) {
            return order;
        }
    }
    return left.size() < right.size() ? -1 : (left.size() == right.size() ? 0 : 1);
}

// A look-up key that notes the table entry whose bytes equal it. The walk down the table compares that
// entry with the key on its way, so a look-up that knows it needs no second comparison of the whole
// identity to tell a hit from the place where a new record goes.
struct PicaPipelineIdentityProbe {
    std::span<const std::uint8_t> bytes;
    mutable const std::vector<std::uint8_t>* equal = nullptr;
};

// Orders identities by ComparePicaPipelineIdentities, and takes spans and probes too: a draw looks its
// record up with identity bytes built into a kept buffer, without making a key of them.
struct PicaPipelineIdentityLess {
    using is_transparent = void;
    bool operator()(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right) const {
        return ComparePicaPipelineIdentities(left, right) < 0;
    }
    bool operator()(const std::vector<std::uint8_t>& key, const PicaPipelineIdentityProbe& probe) const {
        const int order = ComparePicaPipelineIdentities(key, probe.bytes);
        if (order == 0) {
            probe.equal = &key;
        }
        return order < 0;
    }
    bool operator()(const PicaPipelineIdentityProbe& probe, const std::vector<std::uint8_t>& key) const {
        return ComparePicaPipelineIdentities(probe.bytes, key) < 0;
    }
};

// The records by draw-view identity, in identity order.
using PicaDevicePipelineTable = std::map<std::vector<std::uint8_t>, PicaDevicePipelineRecord, PicaPipelineIdentityLess>;

// The record of `identity`, made with the id `nextId` (which then advances) when the table has none.
PicaDevicePipelineRecord& FindOrAddPicaDevicePipelineRecord(PicaDevicePipelineTable& table,
                                                            std::span<const std::uint8_t> identity,
                                                            NriPicaPipelineId& nextId);

}  // namespace RendererDuomar

enum class NativePicaPipelineAcquisition : std::uint8_t {
    Synchronous = 0,  // create or wait now
    Background = 1,   // request through the preparation queue and never wait
    OwnedOnly = 2,    // an owned NRI pipeline only, made with the start-up factory; no Vulkan fallback
};

// The Vulkan format of a PICA vertex attribute (type 0..3, count 1..4); VK_FORMAT_UNDEFINED otherwise.
VkFormat ToNativeVkVertexFormat(std::uint8_t type, std::uint8_t componentCount);

class NativePicaShaderResolution;
struct NativePicaProgramPreparation;
struct NativePicaRunTotals;
struct NativePicaShaderProgram;
struct NativePicaVertexInput;  // a draw's vertex input in its Vulkan and packed NRI forms
class VulkanReleaseQueue;
class WexorVulkanDiagnostics;

namespace RendererDuomar {
class PicaPreparationQueue;
struct PicaDrawView;
}  // namespace RendererDuomar

namespace Wexor {
class NriPicaPipelineBridge;
enum class PicaShaderDomain : std::uint8_t;
enum class ShaderPreparationMode : std::uint8_t;
struct GraphicsSettings;
struct ScanoutState;
}  // namespace Wexor

// Whether the shader preparation mode keeps the always-available uber programs, which stand in for a draw
// whose own program is not ready yet (the hybrid and uber modes).
bool KeepsAlwaysAvailablePrograms(Wexor::ShaderPreparationMode mode);

// What a draw's pipeline is looked up for: the frame's attachment requirements, the device's sample count,
// depth format and rendering mode, the settings revision the pipeline inventory records, the two render
// passes the fallback is built on without dynamic rendering, and the preparation queue background
// requests go through (null without one).
struct NativePicaPipelineFrame {
    std::uint8_t attachments = 0;
    std::uint32_t sampleCount = 1;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    bool dynamicRendering = false;
    std::uint64_t settingsRevision = 0;
    VkRenderPass baseRenderPass = VK_NULL_HANDLE;
    VkRenderPass guidedRenderPass = VK_NULL_HANDLE;
    RendererDuomar::PicaPreparationQueue* preparationQueue = nullptr;
};

// What a draw's shaders are resolved for: the settings in force and their revision (the variant requests
// and the shader inventory record it, and so do the programs prepared), the frame number the outline
// trace records, and the preparation queue new programs are prepared on (null: at once, and adopted at
// once).
struct NativePicaDrawShaderFrame {
    const Wexor::GraphicsSettings& settings;
    std::uint64_t settingsRevision = 0;
    std::uint64_t frameNumber = 0;
    RendererDuomar::PicaPreparationQueue* preparationQueue = nullptr;
};

class NativePicaPipelines {
public:
    // The queue's device is the one the objects are made on; the bridge holds the owned pipelines and the
    // wrappers of the records' Vulkan pipelines; the scanout shaders resolve through `shaderResolution`.
    // The pipelines and shader pairs made are counted into `totals`. All four outlive the part.
    NativePicaPipelines(VulkanReleaseQueue& releaseQueue, Wexor::NriPicaPipelineBridge& pipelineBridge,
                        NativePicaShaderResolution& shaderResolution, NativePicaRunTotals& totals)
        : releaseQueue_(releaseQueue),
          pipelineBridge_(pipelineBridge),
          shaderResolution_(shaderResolution),
          totals_(totals) {}
    NativePicaPipelines(const NativePicaPipelines&) = delete;
    NativePicaPipelines& operator=(const NativePicaPipelines&) = delete;

    // The physical device the fallback's vertex formats and logic operations are asked of, and the
    // pipeline cache the fallback pipelines are made through.
    void Attach(VkPhysicalDevice physicalDevice, VkPipelineCache pipelineCache) {
        physicalDevice_ = physicalDevice;
        pipelineCache_ = pipelineCache;
    }
    // The diagnostics the draw phases record their shader selections, feature draws and shader contracts
    // into; it outlives the part. The draw phases need it, nothing else does.
    void AttachDiagnostics(WexorVulkanDiagnostics& diagnostics) { diagnostics_ = &diagnostics; }

    // The draw and scanout layouts and the scanout sampler on the queue's device, and whether the physical
    // device has geometry shaders. A failed creation throws std::runtime_error naming the call; what was made
    // before it stays for DestroyNativePicaShaderObjects.
    void CreateNativePicaLayouts(VkPhysicalDevice physicalDevice);
    // Every pipeline record: the bridge forgets each owned id and wrapper first, so nothing it holds names a
    // destroyed pipeline, then the records' Vulkan pipelines go. The table ends empty; ids keep counting.
    void DestroyNativePicaPipelines();
    // The scanout pipelines of every variant, the scanout sampler and the four layouts, in that order; every
    // handle ends null. Destroying again does nothing.
    void DestroyNativePicaShaderObjects();

    // The record for the draw's description and identity, made with a new owned pipeline id when new. The
    // sample count, depth format and whether draws render without render passes are the device's, as the
    // backend set them up. A draw whose inputs equal those of one of the program's last draws takes that
    // draw's record from the program's memo, and leaves `described` false: nativePicaDrawDesc_ then holds
    // some earlier draw's description. Otherwise the description stays in nativePicaDrawDesc_.
    RendererDuomar::PicaDevicePipelineRecord& NativePicaPipelineRecordFor(
        const NativePicaPipelineView& view, NativePicaShaderProgram& program, std::uint8_t attachments,
        bool writesReactiveMask, bool outlineOcclusionOnly, std::uint32_t sampleCount, VkFormat depthFormat,
        bool dynamicRendering, bool& described);
    // Requests the record's owned pipeline (in the background through `preparationQueue` when there is one
    // and the acquisition allows it), answering true when the record is to be returned now as pending.
    bool RequestOwnedNativePicaPipeline(const RendererDuomar::PicaDrawView& view, RendererDuomar::NriPicaPipelineId id,
                                        const RendererDuomar::NriPicaGraphicsPipelineDesc& owned,
                                        NativePicaPipelineAcquisition acquisition, bool* pending,
                                        RendererDuomar::PicaPreparationQueue* preparationQueue);
    // The draw's record with its owned pipeline id and, when built, its Vulkan pipeline (null only while
    // an owned pipeline serves or is pending). Vulkan failures throw std::runtime_error; vertex input the
    // pipeline cannot take (empty binding, component count, format) is a PicaGuestStateRefusal.
    const RendererDuomar::PicaDevicePipelineRecord* GetOrCreateNativePicaPipeline(
        const NativePicaPipelineFrame& frame, const RendererDuomar::PicaDrawView& view,
        NativePicaShaderProgram& program, bool writesReactiveMask, Wexor::PicaShaderDomain domain,
        std::uint32_t requestedFeatures, std::uint32_t appliedFeatures, bool recorded, bool outlineOcclusionOnly,
        bool vulkanRequired, NativePicaPipelineAcquisition acquisition, bool* pending);
    // The same for a selection's pipeline view, which is made whole only when the look-up describes a
    // pipeline: a memo hit reads no more of it than the draw's view and the view's topology.
    const RendererDuomar::PicaDevicePipelineRecord* GetOrCreateNativePicaPipeline(
        const NativePicaPipelineFrame& frame, const NativePicaPipelineView& view, NativePicaShaderProgram& program,
        bool writesReactiveMask, Wexor::PicaShaderDomain domain, std::uint32_t requestedFeatures,
        std::uint32_t appliedFeatures, bool recorded, bool outlineOcclusionOnly, bool vulkanRequired,
        NativePicaPipelineAcquisition acquisition, bool* pending);
    // The program's Vulkan shader modules for the fallback, made once on the render thread: the vertex module
    // matched to what the view's fragment shader reads. Throws std::logic_error when only one of them exists.
    void EnsureNativePicaVulkanShaderModules(const RendererDuomar::PicaDrawView& view,
                                             NativePicaShaderProgram& program);
    // A program's SPIR-V made ahead of its adoption; never throws for shader failures, which the preparation
    // records, and may run on a preparation worker.
    void PrepareNativePicaProgram(NativePicaProgramPreparation& preparation);
    // Takes the prepared SPIR-V into the program on the render thread, waiting for a preparation still
    // running on `preparationQueue` when `wait`; false only while it runs and `wait` is false. Throws the
    // recorded vertex failure.
    bool AdoptNativePicaProgram(NativePicaShaderProgram& program, bool wait,
                                RendererDuomar::PicaPreparationQueue* preparationQueue) {
        // Nearly every draw's program was adopted long ago and did not fail: that answer needs no call.
        if (program.preparation == nullptr && program.failure.empty()) {
            return true;
        }
        return AdoptPreparedNativePicaProgram(program, wait, preparationQueue);
    }
    // The scanout pipelines of an effect variant on the swapchain's base and overlay render passes, made on
    // first use; throws std::runtime_error for a variant out of range, a missing render pass or a failed
    // creation (a pipeline made before the failure stays).
    void CreateNativePicaScanoutPipeline(std::uint32_t variant, VkRenderPass renderPass, VkRenderPass overlayRenderPass,
                                         VkPipelineCache pipelineCache);
    // The scanout's draw inside the swapchain render pass open on `commandBuffer`: the viewport and scissor,
    // the base or `overlay` pipeline of the push constants' effect variant (made on first use as above), the
    // scanout set, the push constants and one triangle.
    void RecordNativePicaScanoutDraw(VkCommandBuffer commandBuffer, bool overlay, VkDescriptorSet set,
                                     const Wexor::ScanoutState& pushConstants, const VkViewport& viewport,
                                     const VkRect2D& scissor, VkRenderPass renderPass, VkRenderPass overlayRenderPass,
                                     VkPipelineCache pipelineCache);

    // The shader phases of a native PICA draw, render thread only, inside a recorded frame. Resolve asks the
    // shader pipeline cache for the draw's shaders (the flush effects in a dependency flush), writes the
    // toon, reflection-material and outline diagnostics, and finds the draw's program in the tables or
    // prepares it (on the frame's preparation queue when there is one, else at once, adopted at once).
    // Select chooses the pipeline into `chosen`, made anew, which the draw path keeps (its pipeline view
    // is the draw's, copied once): the draw's own program when it is ready (never tried in the uber `mode`),
    // else an uber program when the mode keeps always-available programs and its owned pipeline is ready,
    // else it waits for the draw's own. Failures throw: a guest state the path cannot draw as
    // PicaGuestStateRefusal (a program whose shaders fail to compile, vertex input the pipeline cannot
    // take), everything else as std::exception with its message.
    NativePicaDrawShaders ResolveNativePicaDrawShaders(const NativePicaDrawShaderFrame& frame,
                                                       const RendererDuomar::PicaDrawView& view,
                                                       const NativePicaDrawShaderInputs& inputs);
    void SelectNativePicaDrawPipelineInto(const NativePicaPipelineFrame& frame, Wexor::ShaderPreparationMode mode,
                                          const RendererDuomar::PicaDrawView& view,
                                          const NativePicaDrawShaders& shaders,
                                          const NativePicaDrawShaderInputs& inputs,
                                          std::optional<NativePicaDrawPipeline>& chosen);
    // The shader pipeline cache's next frame: its variants are kept while `settingsRevision` stays.
    void BeginShaderPipelineFrame(std::uint64_t settingsRevision) { picaShaderPipelines_.BeginFrame(settingsRevision); }

    // The draw's always-available uber program, or null with `reason` set; throws std::invalid_argument
    // for a result without complete effective source identities. Render thread only.
    NativePicaShaderProgram* ResolveUberNativePicaProgram(const Wexor::PicaShaderPipelineResult& result,
                                                          const RendererDuomar::PicaDrawView& draw,
                                                          NativePicaUberUnavailable& reason);
    // Whether the prewarm is on and both the pipeline manifest and the AOT pack were loaded; the backend
    // asks before it works out the profile, since it asks every frame.
    bool NativePicaPrewarmReady() const;
    // Once per profile (the frame's sample count and attachments, the shader profile `features` and
    // whether draws keep their canonical shaders), the manifest's pipelines of that profile, made through
    // the program tables and the pipeline look-up draws use. A failing entry is counted and logged.
    void PrewarmNativePicaPipelines(const NativePicaPipelineFrame& frame, std::uint32_t features, bool canonicalOnly);

    // The shaders of every PICA draw: canonical entries for the part's life, variants for one frame.
    Wexor::PicaShaderPipelineCache picaShaderPipelines_;
    // The request of the draw being resolved, written over the last draw's (see WriteNativePicaShaderRequest).
    Wexor::PicaShaderPipelineRequest nativePicaShaderRequest_;
    NativePicaDrawProgramCounters drawProgramCounters_;
    // Native PICA programs by shader domain and module identity, shared by draws and the prewarm.
    NativePicaProgramTables nativePicaPrograms_;
    NativePicaUberPrograms uberPrograms_;
    // Pipeline records by draw-view identity; ids start at 1.
    RendererDuomar::PicaDevicePipelineTable nativePicaPipelines_;
    RendererDuomar::NriPicaPipelineId nextNativePicaPipelineId_ = 1;
    // The table's generation, new whenever the table is cleared: the programs' memos name records of the
    // generation they were filled in, and answer only in it.
    std::uint64_t nativePicaPipelineGeneration_ = NewNativePicaPipelineGeneration();
    // The pipeline state and identity bytes of the draw being looked up, kept so that a draw whose record
    // exists neither clears a new description nor allocates a key.
    RendererDuomar::NriPicaGraphicsPipelineDesc nativePicaDrawDesc_;
    std::vector<std::uint8_t> nativePicaIdentityBytes_;
    // The inputs of the draw being looked up, compared with its program's memo.
    NativePicaPipelineInputs nativePicaDrawInputs_;
    // The layouts every PICA draw and the scanout are built on, and the scanout's sampler and pipelines (on
    // the swapchain's base and overlay render passes) by effect variant, made on first use.
    VkDescriptorSetLayout picaDescriptorSetLayout_ = VK_NULL_HANDLE;
    VkPipelineLayout picaPipelineLayout_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout scanoutDescriptorSetLayout_ = VK_NULL_HANDLE;
    VkPipelineLayout scanoutPipelineLayout_ = VK_NULL_HANDLE;
    VkSampler scanoutSampler_ = VK_NULL_HANDLE;
    std::array<VkPipeline, Wexor::kPicaScanoutEffectVariantCount> scanoutPipelines_{};
    std::array<VkPipeline, Wexor::kPicaScanoutEffectVariantCount> scanoutOverlayPipelines_{};
    bool nativePicaGeometryShaders_ = false;  // the device's geometry-shader feature, for primitive ids
    double preparationWaitMsSum_ = 0.0;       // render-thread waits for preparations, summed and the longest
    double preparationWaitMsMax_ = 0.0;
    // The vertex-buffer format query of the pipelines' Vulkan fallback, replaceable so that a device
    // without vertex-buffer support for a format can be shown.
    std::function<bool(VkFormat)> vertexBufferFormatSupported_;

private:
    // AdoptNativePicaProgram for a program that failed or still holds its preparation.
    bool AdoptPreparedNativePicaProgram(NativePicaShaderProgram& program, bool wait,
                                        RendererDuomar::PicaPreparationQueue* preparationQueue);
    // The steps of GetOrCreateNativePicaPipeline: whether the record's owned pipeline answers the look-up
    // now, and the Vulkan fallback built into the record.
    bool OwnedNativePicaPipelineAnswers(RendererDuomar::PicaDevicePipelineRecord& record,
                                        NativePicaPipelineAcquisition acquisition, bool* pending);
    void BuildNativePicaFallbackPipeline(const NativePicaPipelineFrame& frame, const RendererDuomar::PicaDrawView& view,
                                         NativePicaShaderProgram& program,
                                         RendererDuomar::PicaDevicePipelineRecord& record,
                                         const NativePicaVertexInput& input);
    // The steps of the prewarm: one manifest entry, and its program made from the AOT pack when the tables
    // have none (null, counted as skipped, when the pack lacks a module or one cannot be made).
    void PrewarmNativePicaEntry(const NativePicaPipelineFrame& frame,
                                const Wexor::PicaGraphicsPipelineManifestEntry& entry, bool nriAvailable);
    NativePicaShaderProgram* MakePrewarmNativePicaProgram(const Wexor::PicaGraphicsPipelineManifestEntry& entry,
                                                          const NativePicaProgramTables::ModuleIdentity& identity,
                                                          bool wantsNri);
    // The steps of the draw's shader phases (gfx_vulkan_pica_draw_programs.cpp,
    // gfx_vulkan_pica_draw_pipeline.cpp).
    void TraceNativePicaDrawShaders(std::uint64_t frameNumber, const RendererDuomar::PicaDrawView& view,
                                    const NativePicaDrawShaderInputs& inputs,
                                    const Wexor::PicaShaderPipelineResult& result,
                                    const Wexor::EffectsSettings& effects);
    NativePicaShaderProgram& FindOrPrepareNativePicaDrawProgram(const NativePicaDrawShaderFrame& frame,
                                                                const RendererDuomar::PicaDrawView& view,
                                                                const Wexor::PicaShaderPipelineResult& result,
                                                                Wexor::PicaShaderDomain domain);
    bool SelectUberNativePicaDrawPipeline(const NativePicaPipelineFrame& frame,
                                          const RendererDuomar::PicaDrawView& pipelineView,
                                          const NativePicaDrawShaders& shaders,
                                          const NativePicaDrawShaderInputs& inputs, NativePicaDrawPipeline& chosen);

    VulkanReleaseQueue& releaseQueue_;
    Wexor::NriPicaPipelineBridge& pipelineBridge_;
    NativePicaShaderResolution& shaderResolution_;
    NativePicaRunTotals& totals_;
    VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache_ = VK_NULL_HANDLE;
    WexorVulkanDiagnostics* diagnostics_ = nullptr;
};

}  // namespace Frelk
