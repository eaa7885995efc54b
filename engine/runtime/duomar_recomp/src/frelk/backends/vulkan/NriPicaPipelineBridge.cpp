// The NRI PICA pipeline bridge: its layout, descriptor pools, pipeline cache, wrapped pipelines and
// lifecycle. Pipeline creation itself is in NriPicaPipelineCreation.cpp.

#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"

#include <array>

#include "frelk/backends/vulkan/NriPicaPipelineBridgeImpl.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"

namespace Frelk::RendererDuomar {
namespace {

// Builds and tears down what PICA draws need from NRI: one pipeline layout, descriptor pools per
// frame slot, an optional pipeline cache and wrappers around the renderer's own pipelines.
// Initialize starts from a fresh state and clears the reason text last, which is what makes
// Available true and opens the other calls. Bind wraps a renderer pipeline on first use, and Drop
// or Reset releases the wrapper. Shutdown runs Reset, destroys the remaining objects and replaces
// the whole Impl, so no reference into the old one may be kept across it.
constexpr const char* kNotInitialized = "NRI PICA pipeline bridge is not initialized";
constexpr const char* kInvalidConfiguration = "NRI PICA execution configuration is invalid";
constexpr const char* kLayoutFailed = "NRI PICA descriptor pipeline layout creation failed";

// Maps by the enum's numeric value, so reordering PicaNriDescriptorKind would change the layout
// without a compile error. Kind 3, for instance, becomes a sampler.
nri::DescriptorType NriDescriptorType(PicaNriDescriptorKind kind) {
    switch (static_cast<std::uint8_t>(kind)) {
        case 0:
            return nri::DescriptorType::CONSTANT_BUFFER;
        case 1:
            return nri::DescriptorType::TEXTURE;
        case 2:
            return nri::DescriptorType::STORAGE_TEXTURE;
        case 3:
            return nri::DescriptorType::SAMPLER;
        case 4:
            return nri::DescriptorType::STRUCTURED_BUFFER;
        default:
            return nri::DescriptorType::MUTABLE;
    }
}

}  // namespace

// The reason starts non-empty, which keeps Available false until Initialize succeeds.
NriPicaPipelineBridge::Impl::Impl() : reason(kNotInitialized) {
    // Reserved now, so that keeping a node in DropOwned never allocates (and never throws).
    spareOwnedNodes.reserve(kSpareNodes);
    spareConstantBlendNodes.reserve(kSpareNodes);
}

// Sets core and layout only after NRI has returned a layout, so a failure leaves both null and
// nothing to destroy.
bool NriPicaPipelineBridge::Impl::CreateLayout() {
    if (!ValidatePicaNriDescriptorContract() || interop->Core() == nullptr || interop->Device() == nullptr) {
        return false;
    }
    std::array<nri::DescriptorRangeDesc, kPicaNriDescriptorBindings.size()> ranges{};
    // Each row of the binding table becomes a range of exactly one descriptor, in table order.
    // Code that writes a set must follow the same order, since ranges are addressed by their
    // place.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const PicaNriDescriptorBinding& row = kPicaNriDescriptorBindings[i];
        ranges[i].baseRegisterIndex = row.binding;
        ranges[i].descriptorNum = 1;
        ranges[i].descriptorType = NriDescriptorType(row.kind);
        ranges[i].shaderStages =
            row.stage == PicaNriDescriptorStage::Fragment ? nri::Stage::FRAGMENT_SHADER : nri::Stage::VERTEX_SHADER;
    }
    const nri::DescriptorSetDesc set{0, ranges.data(), static_cast<std::uint32_t>(ranges.size())};
    // One block of 32 bytes at register 0, visible to both stages.
    const nri::RootConstantDesc rootConstants{0, 32, nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER};
    nri::PipelineLayoutDesc desc;
    // The layout description only points at these locals, so they have to stay in scope until
    // CreatePipelineLayout returns.
    desc.rootConstants = &rootConstants;
    desc.rootConstantNum = 1;
    desc.descriptorSets = &set;
    desc.descriptorSetNum = 1;
    desc.shaderStages = nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER;
    // Binding numbers are taken as the table gives them, without the SPIR-V register offsets set
    // for the whole device.
    desc.ignoreGlobalSPIRVOffsets = true;
    nri::PipelineLayout* created = nullptr;
    if (interop->Core()->CreatePipelineLayout(*interop->Device(), desc, created) != nri::Result::SUCCESS ||
        created == nullptr) {
        return false;
    }
    core = interop->Core();
    layout = created;
    return true;
}

// Makes one pool and allocates all its sets at once. The limits follow from one set holding 11
// samplers, 7 constant buffers, 11 textures, 1 storage texture and 1 structured buffer, 31 in all;
// with 4 sets per pool that gives 44, 28, 44, 4 and 4.
bool NriPicaPipelineBridge::Impl::AddDescriptorPool(FrameDescriptors& frame) {
    const std::uint32_t sets = descriptorSetsPerPool;
    nri::DescriptorPoolDesc desc;
    desc.descriptorSetMaxNum = sets;
    desc.samplerMaxNum = 11 * sets;
    desc.constantBufferMaxNum = 7 * sets;
    desc.textureMaxNum = 11 * sets;
    desc.storageTextureMaxNum = sets;
    desc.bufferMaxNum = sets;  // the structured buffers
    DescriptorPoolBlock block;
    if (core->CreateDescriptorPool(*interop->Device(), desc, block.pool) != nri::Result::SUCCESS ||
        block.pool == nullptr) {
        return false;
    }
    block.sets.resize(sets);
    if (core->AllocateDescriptorSets(*block.pool, *layout, 0, block.sets.data(), sets) != nri::Result::SUCCESS) {
        // The block has not joined the frame yet, so DestroyFrameDescriptors would never see this
        // pool.
        core->DestroyDescriptorPool(block.pool);
        return false;
    }
    frame.pools.push_back(std::move(block));
    return true;
}

// Also works on a frame that was never filled or only partly filled. Assigning a fresh value at
// the end clears the views, memos and written-set records that would otherwise name destroyed
// objects.
void NriPicaPipelineBridge::Impl::DestroyFrameDescriptors(FrameDescriptors& frame) {
    for (nri::Descriptor* descriptor : frame.transient) {
        core->DestroyDescriptor(descriptor);
    }
    if (frame.arena != nullptr) {
        frame.arena->Shutdown();
    }
    for (DescriptorPoolBlock& block : frame.pools) {
        core->DestroyDescriptorPool(block.pool);
    }
    frame = FrameDescriptors{};
}

NriPicaPipelineBridge::NriPicaPipelineBridge() : impl_(std::make_unique<Impl>()) {}

NriPicaPipelineBridge::~NriPicaPipelineBridge() {
    Shutdown();
}

// On failure the reason says why and the bridge stays unavailable. The interop is kept by address
// and must outlive the bridge's use of it, including Shutdown.
bool NriPicaPipelineBridge::Initialize(NriPicaInterop& interop, const NriPicaExecutionConfig& config) {
    Shutdown();
    // Taken after Shutdown, which replaces the Impl; a reference from before would dangle.
    Impl& impl = *impl_;
    if (!interop.Available()) {
        impl.reason = interop.UnavailableReason();
        return false;
    }
    if (config.framesInFlight == 0 || config.descriptorSetsPerPool == 0 ||
        config.descriptorSetsPerPool > kNriPicaMaxDescriptorSetsPerPool) {
        impl.reason = kInvalidConfiguration;
        return false;
    }
    impl.interop = &interop;
    impl.frames.clear();
    impl.frames.resize(config.framesInFlight);
    if (!impl.CreateLayout()) {
        impl.reason = kLayoutFailed;
        impl.interop = nullptr;
        impl.frames.clear();
        return false;
    }
    impl.ownedDraws = config.ownedDraws;
    impl.ownedUploads = config.ownedUploads;
    impl.allLibraries = config.allLibraries;
    impl.librariesOrAll = config.libraries || config.allLibraries;
    // Must be set before the pools are made, because AddDescriptorPool sizes them from it.
    impl.descriptorSetsPerPool = config.descriptorSetsPerPool;
    if (impl.ownedDraws) {
        bool added = true;
        for (Impl::FrameDescriptors& frame : impl.frames) {
            // The call stands before the && so that it runs for each frame even after an earlier
            // one failed.
            added = impl.AddDescriptorPool(frame) && added;
        }
        if (!added) {
            // Owned draws need every frame's descriptors; the pipelines do not.
            impl.ownedDraws = false;
            for (Impl::FrameDescriptors& frame : impl.frames) {
                impl.DestroyFrameDescriptors(frame);
            }
        }
    }
    // Reached even when the pools failed: the bridge is then available for pipelines, with owned
    // draws off.
    impl.reason.clear();
    return true;
}

// Only the first call on an initialized bridge tries to create the cache; later calls ignore their
// bytes and report whether one exists. The result is true even when the bytes were refused and an
// empty cache was made instead.
bool NriPicaPipelineBridge::InitializePipelineCache(std::span<const std::byte> bytes) {
    if (!Available()) {
        return false;
    }
    Impl& impl = *impl_;
    std::uint64_t acceptedBytes = 0;
    bool exists = false;
    {
        std::lock_guard lock(impl.cacheMutex);
        if (!impl.cacheInitialized) {
            // Set before the attempt, so a failure is not retried until Shutdown replaces the
            // state.
            impl.cacheInitialized = true;
            const nri::CoreInterface& core = *impl.core;
            nri::PipelineCacheDesc desc{bytes.data(), bytes.size()};
            nri::PipelineCache* cache = nullptr;
            if (core.CreatePipelineCache(*impl.interop->Device(), desc, cache) == nri::Result::SUCCESS &&
                cache != nullptr) {
                acceptedBytes = bytes.size();
            } else if (!bytes.empty()) {
                // Bytes this driver refuses still leave an empty cache for the run's own pipelines.
                cache = nullptr;
                if (core.CreatePipelineCache(*impl.interop->Device(), nri::PipelineCacheDesc{}, cache) !=
                    nri::Result::SUCCESS) {
                    cache = nullptr;
                }
            } else {
                // The attempt was already made with no bytes, so trying again with an empty
                // description would repeat the same request.
                cache = nullptr;
            }
            impl.cache = cache;
        }
        exists = impl.cache != nullptr;
    }
    // Recorded after the cache lock is released, because the two mutexes are never held together.
    // The count stays zero when the driver refused the bytes.
    if (acceptedBytes != 0) {
        std::lock_guard lock(impl.statisticsMutex);
        impl.statistics.initialCacheBytes = acceptedBytes;
    }
    return exists;
}

nri::PipelineCache* NriPicaPipelineBridge::PipelineCache() const {
    std::lock_guard lock(impl_->cacheMutex);
    return impl_->cache;
}

std::vector<std::uint8_t> NriPicaPipelineBridge::GetPipelineCacheData() const {
    const Impl& impl = *impl_;
    if (!Available() || impl.cache == nullptr) {
        return {};
    }
    const nri::CoreInterface& core = *impl.core;
    // Asks for the size first and for the data second. The second call may write less than
    // announced, so the vector is cut to what was written: 4096 announced and 4000 written returns
    // 4000 bytes. Sizes above 2 GiB are refused, and any failure gives an empty vector.
    std::size_t size = 0;
    if (core.GetPipelineCacheData(*impl.cache, size, nullptr) != nri::Result::SUCCESS || size == 0 ||
        size > (std::size_t{1} << 31)) {
        return {};
    }
    std::vector<std::uint8_t> data(size, 0);
    std::size_t written = size;
    if (core.GetPipelineCacheData(*impl.cache, written, data.data()) != nri::Result::SUCCESS || written == 0 ||
        written > data.size()) {
        return {};
    }
    data.resize(written);
    return data;
}

// Tests or warms a creation without keeping the pipeline: it is destroyed at once and enters
// neither the pool nor the id tables.
bool NriPicaPipelineBridge::PreparePipeline(const NriPicaGraphicsPipelineDesc& desc, NriPicaPipelineFactory factory) {
    nri::Pipeline* pipeline = CreatePipeline(desc, factory);
    if (pipeline == nullptr) {
        return false;
    }
    impl_->core->DestroyPipeline(pipeline);
    return true;
}

bool NriPicaPipelineBridge::Bind(std::uint32_t frameSlot, VkPipeline pipeline) {
    if (!Available() || pipeline == VK_NULL_HANDLE) {
        return false;
    }
    Impl& impl = *impl_;
    // One lookup both finds the wrapper and reserves its place; the null value marks an entry
    // still to be wrapped.
    auto [entry, inserted] = impl.wrapped.try_emplace(pipeline, nullptr);
    if (inserted) {
        entry->second = impl.interop->WrapGraphicsPipeline(pipeline);
    }
    if (entry->second == nullptr) {
        // A failed wrap is not remembered, so the next Bind of this pipeline tries again.
        impl.wrapped.erase(entry);
        return false;
    }
    return impl.interop->CmdSetPipeline(frameSlot, entry->second);
}

// Releases the wrapper and its table entry. It should be called before the VkPipeline handle is
// reused, or Bind would find the old wrapper under the new pipeline's handle.
void NriPicaPipelineBridge::Drop(VkPipeline pipeline) {
    Impl& impl = *impl_;
    const auto entry = impl.wrapped.find(pipeline);
    if (entry == impl.wrapped.end()) {
        return;
    }
    if (impl.interop != nullptr) {
        impl.interop->DestroyPipelineWrapper(entry->second);
    }
    impl.wrapped.erase(entry);
}

std::size_t NriPicaPipelineBridge::WrappedPipelineCount() const {
    return impl_->wrapped.size();
}

// Needs all three: an interop, a layout and an empty reason. During Initialize the first two are
// set while the reason still holds text, so a half-built bridge reads as unavailable.
bool NriPicaPipelineBridge::Available() const {
    return impl_->interop != nullptr && impl_->reason.empty() && impl_->layout != nullptr;
}

const std::string& NriPicaPipelineBridge::UnavailableReason() const {
    return impl_->reason;
}

bool NriPicaPipelineBridge::DescriptorLayoutOwnedByNri() const {
    return impl_->layout != nullptr;
}

// True only when there is at least one frame and each has a pool; an empty frame list answers
// false instead of passing by default.
bool NriPicaPipelineBridge::DescriptorsOwnedByNri() const {
    const std::vector<Impl::FrameDescriptors>& frames = impl_->frames;
    if (frames.empty()) {
        return false;
    }
    for (const Impl::FrameDescriptors& frame : frames) {
        if (frame.pools.empty()) {
            return false;
        }
    }
    return true;
}

bool NriPicaPipelineBridge::OwnedDrawsEnabled() const {
    // Asked several times a draw. Owned draws stay on only when Initialize gave every frame a pool, and a
    // frame's pools go only with the whole state (a failed Initialize switches owned draws off first, and
    // Shutdown replaces the state): while the flag is set, DescriptorsOwnedByNri holds.
    return impl_->ownedDraws;
}

// Returns a copy made under the lock, so the caller can read it while workers go on counting.
NriPicaPipelineStatistics NriPicaPipelineBridge::PipelineStatistics() const {
    std::lock_guard lock(impl_->statisticsMutex);
    return impl_->statistics;
}

// Drops the pipelines and wrappers but keeps the layout, frames, samplers and cache, so an
// initialized bridge stays usable.
void NriPicaPipelineBridge::Reset() {
    // No worker may still create through this bridge once its tables are gone.
    CompleteAllPendingPipelines();
    Impl& impl = *impl_;
    // These slots hold plain pointers, so they are emptied before the tables that own the
    // pipelines.
    impl.ownedDrawPipelines = {};
    impl.owned.clear();
    impl.constantBlend.clear();
    impl.pool = PicaDevicePipelinePool<nri::Pipeline>();
    // Replaced only after the pending tables and the pool are empty, so no identity built by the
    // old interner is left to be compared with one from the new.
    impl.interner = NriPicaPipelineIdentity();
    for (const auto& [pipeline, wrapper] : impl.wrapped) {
        if (impl.interop != nullptr) {
            impl.interop->DestroyPipelineWrapper(wrapper);
        }
    }
    impl.wrapped.clear();
}

// May be called repeatedly or before Initialize: without an interop and core table nothing is
// destroyed, and the Impl is merely replaced.
void NriPicaPipelineBridge::Shutdown() {
    // Comes first because it waits for the creation tasks, which still need the layout and cache
    // destroyed below.
    Reset();
    Impl& impl = *impl_;
    if (impl.interop != nullptr && impl.core != nullptr) {
        const nri::CoreInterface& core = *impl.core;
        for (Impl::FrameDescriptors& frame : impl.frames) {
            impl.DestroyFrameDescriptors(frame);
        }
        for (const auto& [key, sampler] : impl.samplers) {
            core.DestroyDescriptor(sampler);
        }
        core.DestroyPipelineLayout(impl.layout);
        core.DestroyPipelineCache(impl.cache);
    }
    // A fresh Impl resets every flag, memo and table together and restores the not-initialized
    // reason.
    impl_ = std::make_unique<Impl>();
}

}  // namespace Frelk::RendererDuomar
