/*
 * Wraps a backend bridge held by value and passes the per-pipeline and per-draw calls straight to
 * it, with arguments and results unchanged. What this layer adds sits in the calls without an
 * inline body: start-up, cache loading, shutdown and the reason text. They work with the state
 * kept here, namely the context pointer, the adapter, a reason string and two request flags.
 * Pipelines are addressed in two ways, by bridge id for owned ones and by Vulkan handle for the
 * calls that bind or drop a wrapped one.
 */
#pragma once
// The renderer's NRI PICA pipeline bridge: the bridge of the Vulkan backend over the renderer's interop
// context, with the environment switches of owned draws and owned uploads, and the context sharing the
// bridge's pipeline cache with its other NRI users.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>
#include <utility>

#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"
#include "frelk/wexor/nri/NriInteropContext.h"

namespace Frelk::Wexor {

using RendererDuomar::NriPicaPipelineStatistics;

class NriPicaPipelineBridge {
public:
    // Implements the bridge's interop by the same-named calls of the context.
    class InteropAdapter;

    NriPicaPipelineBridge();
    // Defined out of line because `InteropAdapter` is incomplete here, and `std::unique_ptr` needs
    // the complete type to delete it. Defaulting this in the header would break including files.
    ~NriPicaPipelineBridge();
    // Deleting the copies also suppresses the implicit moves, so the object and its `inner_` keep
    // one address for life.
    NriPicaPipelineBridge(const NriPicaPipelineBridge&) = delete;
    NriPicaPipelineBridge& operator=(const NriPicaPipelineBridge&) = delete;

    // The two flags are neighbouring bools, so swapping them at a call site still compiles.
    bool Initialize(NriInteropContext& context, bool allLibraries, bool libraries);
    // The backend's answer to WEXOR_GRAPHICS_NRI_PICA_PIPELINES "0": the bridge stays down with that reason.
    void DisableByEnvironment();
    // The span owns nothing: the caller keeps the bytes alive for the duration of the call.
    bool InitializePipelineCache(std::span<const std::uint8_t> bytes);
    void Shutdown();

    std::vector<std::uint8_t> GetPipelineCacheData() const { return inner_.GetPipelineCacheData(); }
    NriPicaPipelineStatistics PipelineStatistics() const { return inner_.PipelineStatistics(); }
    nri::Pipeline* CreatePipeline(const RendererDuomar::NriPicaGraphicsPipelineDesc& desc,
                                  RendererDuomar::NriPicaPipelineFactory factory) {
        return inner_.CreatePipeline(desc, factory);
    }
    bool PreparePipeline(const RendererDuomar::NriPicaGraphicsPipelineDesc& desc,
                         RendererDuomar::NriPicaPipelineFactory factory) {
        return inner_.PreparePipeline(desc, factory);
    }
    void SetCreationGate(RendererDuomar::NriPicaPipelineBridge::CreationGate gate) {
        inner_.SetCreationGate(std::move(gate));
    }
    bool CreateOwnedPipeline(RendererDuomar::NriPicaPipelineId id,
                             const RendererDuomar::NriPicaGraphicsPipelineDesc& desc,
                             RendererDuomar::NriPicaPipelineFactory factory) {
        return inner_.CreateOwnedPipeline(id, desc, factory);
    }
    // The status number comes from `inner_` untranslated, as with the poll and complete calls,
    // which find the request again by the same `id`.
    std::uint32_t RequestOwnedPipeline(RendererDuomar::NriPicaPipelineId id,
                                       const RendererDuomar::NriPicaGraphicsPipelineDesc& desc,
                                       RendererDuomar::NriPicaPipelineFactory factory,
                                       RendererDuomar::PicaPreparationQueue& queue) {
        return inner_.RequestOwnedPipeline(id, desc, factory, queue);
    }
    std::uint32_t PollOwnedPipeline(RendererDuomar::NriPicaPipelineId id) { return inner_.PollOwnedPipeline(id); }
    std::uint32_t CompleteOwnedPipeline(RendererDuomar::NriPicaPipelineId id) {
        return inner_.CompleteOwnedPipeline(id);
    }
    std::size_t PendingOwnedPipelineCount() const { return inner_.PendingOwnedPipelineCount(); }
    void DropOwned(RendererDuomar::NriPicaPipelineId id) { inner_.DropOwned(id); }
    bool OwnedPipelineReady(RendererDuomar::NriPicaPipelineId id) const { return inner_.OwnedPipelineReady(id); }
    std::size_t OwnedPipelineCount() const { return inner_.OwnedPipelineCount(); }
    bool OwnedPipelineUsesConstantBlend(RendererDuomar::NriPicaPipelineId id) const {
        return inner_.OwnedPipelineUsesConstantBlend(id);
    }
    bool BindOwnedDraw(const RendererDuomar::NriPicaOwnedDrawDesc& draw) { return inner_.BindOwnedDraw(draw); }
    bool DrawBoundGeometry(const RendererDuomar::NriPicaOwnedDrawDesc& draw) { return inner_.DrawBoundGeometry(draw); }
    bool LastDrawUploadsOwnedByNri() const { return inner_.LastDrawUploadsOwnedByNri(); }
    std::uint64_t LastDrawUploadedBytes() const { return inner_.LastDrawUploadedBytes(); }
    bool Bind(std::uint32_t frameSlot, VkPipeline pipeline) { return inner_.Bind(frameSlot, pipeline); }
    // Takes the Vulkan handle, whereas `DropOwned` takes a bridge id.
    void Drop(VkPipeline pipeline) { inner_.Drop(pipeline); }
    void Reset() { inner_.Reset(); }
    // Asks only `inner_`; the reason string and request flags here have no say in it.
    bool Available() const { return inner_.Available(); }
    bool DescriptorLayoutOwnedByNri() const { return inner_.DescriptorLayoutOwnedByNri(); }
    bool DescriptorsOwnedByNri() const { return inner_.DescriptorsOwnedByNri(); }
    bool OwnedDrawsEnabled() const { return inner_.OwnedDrawsEnabled(); }
    std::size_t WrappedPipelineCount() const { return inner_.WrappedPipelineCount(); }
    const std::string& UnavailableReason() const;

    // What the switches asked for at the last Initialize.
    bool OwnedDrawsRequested() const { return ownedDrawsRequested_; }
    bool OwnedUploadsRequested() const { return ownedUploadsRequested_; }

private:
    void LetGoOfContext();

    // Raw pointer, so destroying the bridge does not delete the context.
    NriInteropContext* context_ = nullptr;
    // Declared before `inner_`, hence destroyed after it: members die in reverse order, so the
    // adapter still exists while the destructor of `inner_` runs. Keep this order.
    std::unique_ptr<InteropAdapter> adapter_;
    RendererDuomar::NriPicaPipelineBridge inner_;
    std::string disabledReason_;
    // Records the request, while `OwnedDrawsEnabled` reports the state of `inner_`; the two can
    // differ.
    bool ownedDrawsRequested_ = false;
    bool ownedUploadsRequested_ = false;
};

}  // namespace Frelk::Wexor
