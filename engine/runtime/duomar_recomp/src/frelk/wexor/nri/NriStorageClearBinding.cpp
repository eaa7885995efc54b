/*
 * Clears storage images to an integer value by recording commands into a frame's command buffer.
 * Initialize builds a compute pipeline layout with a single storage texture and a pool of
 * descriptor sets for it. ClearUint32 then looks up or makes the image's set, rewrites its
 * descriptor if the view or generation has changed, binds everything and records the clear. No
 * barrier is recorded, so the image must already be in a state that allows storage writes.
 */
#include "frelk/wexor/nri/NriStorageClearBinding.h"

#include <optional>
#include <unordered_map>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "NRI storage-clear binding is not initialized";

struct Binding {
    nri::DescriptorSet* set = nullptr;
    const nri::Descriptor* view = nullptr;
    std::uint64_t generation = 0;
};

}  // namespace

struct NriStorageClearBinding::Impl {
    NriInteropContext* context = nullptr;
    std::string reason = kNotInitialized;
    // A copy: the context clears its own table when it shuts down, and this binding may be shut down after.
    std::optional<nri::CoreInterface> core;
    nri::PipelineLayout* layout = nullptr;
    nri::DescriptorPool* pool = nullptr;
    std::unordered_map<VkImage, Binding> bindings;

    Binding* Bind(VkImage image);
};

// The image's binding, made on first use: a new set from the pool, or else the set of an image that was
// forgotten or replaced since it was bound (its set can no longer be in use by a clear of that image).
Binding* NriStorageClearBinding::Impl::Bind(VkImage image) {
    if (const auto found = bindings.find(image); found != bindings.end()) {
        return &found->second;
    }
    nri::DescriptorSet* set = nullptr;
    if (core->AllocateDescriptorSets(*pool, *layout, 0, &set, 1) != nri::Result::SUCCESS || set == nullptr) {
        set = nullptr;
        for (auto stale = bindings.begin(); stale != bindings.end(); ++stale) {
            if (context->TextureGeneration(stale->first) != stale->second.generation) {
                // The set is copied out before the erase, which destroys the entry, and the loop
                // ends there because its iterator is no longer valid.
                set = stale->second.set;
                bindings.erase(stale);
                break;
            }
        }
        if (set == nullptr) {
            return nullptr;
        }
    }
    // The null view never equals a live one, so ClearUint32 is sure to write the descriptor before
    // first use. This matters most for a reused set, which still refers to the previous image.
    return &bindings.emplace(image, Binding{set, nullptr, 0}).first->second;
}

NriStorageClearBinding::NriStorageClearBinding() : impl_(std::make_unique<Impl>()) {
    impl_->bindings.max_load_factor(1.0f);
}

NriStorageClearBinding::~NriStorageClearBinding() {
    Shutdown();
}

bool NriStorageClearBinding::Initialize(NriInteropContext& context) {
    Shutdown();
    Impl& impl = *impl_;
    if (!context.Available()) {
        impl.reason = context.UnavailableReason();
        return false;
    }
    // Stored before the remaining steps can fail; until the reason is cleared at the end,
    // Available stays false.
    impl.context = &context;
    const nri::CoreInterface* core = NriInteropAccess::Core(context);
    nri::Device* device = NriInteropAccess::Device(context);
    if (core == nullptr || device == nullptr) {
        impl.reason = "NRI storage-clear device interface is unavailable";
        return false;
    }
    // From here on Shutdown has a table through which it can release the layout and the pool.
    impl.core = *core;
    const nri::DescriptorRangeDesc range{0, 1, nri::DescriptorType::STORAGE_TEXTURE, nri::Stage::COMPUTE_SHADER};
    const nri::DescriptorSetDesc set{0, &range, 1};
    nri::PipelineLayoutDesc layoutDesc;
    // The layout description only points at the local range and set, so both must live until the
    // layout has been created.
    layoutDesc.descriptorSets = &set;
    layoutDesc.descriptorSetNum = 1;
    layoutDesc.shaderStages = nri::Stage::COMPUTE_SHADER;
    // The binding number is taken as written in the range, without the offsets that NRI can apply
    // for SPIR-V shaders.
    layoutDesc.ignoreGlobalSPIRVOffsets = true;
    if (impl.core->CreatePipelineLayout(*device, layoutDesc, impl.layout) != nri::Result::SUCCESS) {
        impl.layout = nullptr;
        impl.reason = "NRI storage-clear pipeline layout creation failed";
        return false;
    }
    nri::DescriptorPoolDesc poolDesc;
    // Each set holds exactly one storage texture, so both limits are the same number.
    poolDesc.descriptorSetMaxNum = kMaxBindings;
    poolDesc.storageTextureMaxNum = kMaxBindings;
    if (impl.core->CreateDescriptorPool(*device, poolDesc, impl.pool) != nri::Result::SUCCESS) {
        impl.pool = nullptr;
        impl.core->DestroyPipelineLayout(impl.layout);
        // Clearing the pointer keeps a later Shutdown from destroying the layout a second time.
        impl.layout = nullptr;
        impl.reason = "NRI storage-clear descriptor pool creation failed";
        return false;
    }
    impl.reason.clear();
    return true;
}

void NriStorageClearBinding::Shutdown() {
    Impl& impl = *impl_;
    if (impl.core.has_value()) {
        // Destroying the pool frees its descriptor sets as well, so the bindings are merely
        // cleared afterwards. The GPU must have finished with the sets by then, and the device
        // must still exist even if the context has shut down.
        impl.core->DestroyDescriptorPool(impl.pool);
        impl.core->DestroyPipelineLayout(impl.layout);
    }
    impl.bindings.clear();
    impl.context = nullptr;
    impl.core.reset();
    impl.layout = nullptr;
    impl.pool = nullptr;
    impl.reason = kNotInitialized;
}

bool NriStorageClearBinding::Available() const {
    const Impl& impl = *impl_;
    return impl.reason.empty() && impl.context != nullptr && impl.core.has_value() && impl.layout != nullptr &&
           impl.pool != nullptr && impl.context->Available();
}

const std::string& NriStorageClearBinding::UnavailableReason() const {
    return impl_->reason;
}

bool NriStorageClearBinding::ClearUint32(std::uint32_t frameSlot, VkImage image, std::uint32_t value) {
    Impl& impl = *impl_;
    if (!Available() || image == VK_NULL_HANDLE) {
        return false;
    }
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(*impl.context, frameSlot);
    const nri::Descriptor* view = NriInteropAccess::TextureView(*impl.context, image, true);
    if (commandBuffer == nullptr || view == nullptr) {
        return false;
    }
    Binding* binding = impl.Bind(image);
    if (binding == nullptr) {
        return false;
    }
    const std::uint64_t generation = impl.context->TextureGeneration(image);
    // The generation is compared as well as the pointer, since a replaced image may get a view at
    // the same address as the old one. Repeated clears of an unchanged image skip the update.
    if (binding->view != view || binding->generation != generation) {
        const nri::DescriptorRangeUpdateDesc update{&view, 1, 0};
        impl.core->UpdateDescriptorRanges(*binding->set, 0, 1, &update);
        binding->view = view;
        binding->generation = generation;
    }
    // The pool and the layout are set first, because the descriptor set is bound against them.
    impl.core->CmdSetDescriptorPool(*commandBuffer, *impl.pool);
    impl.core->CmdSetPipelineLayout(*commandBuffer, nri::BindPoint::COMPUTE, *impl.layout);
    impl.core->CmdSetDescriptorSet(*commandBuffer, 0, *binding->set);
    nri::ClearStorageDesc clear;
    clear.storage = view;
    // Only the first component receives the value.
    clear.value.ui[0] = value;
    impl.core->CmdClearStorage(*commandBuffer, clear);
    return true;
}

}  // namespace Frelk::Wexor
