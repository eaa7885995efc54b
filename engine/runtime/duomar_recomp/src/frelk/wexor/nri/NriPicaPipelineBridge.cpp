// The renderer's NRI PICA pipeline bridge over the interop context.

#include "frelk/wexor/nri/NriPicaPipelineBridge.h"

#include <cstdlib>
#include <cstring>

#include "frelk/wexor/nri/NriBufferGeneration.h"

namespace Frelk::Wexor {
namespace {

// Unset or longer than one character: on; one character: on unless it is '0'.
bool OwnedDrawsSwitch() {
    const char* value = std::getenv("WEXOR_GRAPHICS_NRI_PICA_DRAWS");
    // An empty value has length 0 and so leaves the switch on, as do "false" and "00". Exactly "0"
    // turns it off.
    if (value == nullptr || std::strlen(value) != 1) {
        return true;
    }
    return value[0] != '0';
}

// The default is the reverse of the draws switch: uploads stay off unless the value is exactly
// "1", so "true" and "01" leave them off.
bool OwnedUploadsSwitch() {
    const char* value = std::getenv("WEXOR_GRAPHICS_NRI_PICA_UPLOADS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

// Lets the renderer's PICA code reach NRI through its own interface by forwarding each call to the
// interop context or to NriInteropAccess. It does not own the context. The inner object is
// initialized with a reference to this adapter, so the adapter must stay alive until the inner
// object has been shut down.
class NriPicaPipelineBridge::InteropAdapter final : public RendererDuomar::NriPicaInterop {
public:
    explicit InteropAdapter(NriInteropContext& context) : context_(&context) {}

    bool Available() const override { return context_->Available(); }
    const std::string& UnavailableReason() const override { return context_->UnavailableReason(); }
    bool WrapBuffer(VkBuffer buffer, std::uint64_t size, void* mappedMemory) override {
        return context_->WrapBuffer(buffer, size, mappedMemory);
    }
    bool WrapTexture(VkImage image, VkFormat format, VkImageType type, std::uint32_t usage, std::uint32_t width,
                     std::uint32_t height, std::uint32_t mipCount) override {
        // The sample count is fixed at one, so this route describes single-sampled images only.
        return context_->WrapTexture(image, format, type, usage, width, height, mipCount, 1, VK_SAMPLE_COUNT_1_BIT);
    }
    nri::Device* Device() override { return NriInteropAccess::Device(*context_); }
    const nri::CoreInterface* Core() override { return NriInteropAccess::Core(*context_); }
    nri::CommandBuffer* CommandBuffer(std::uint32_t frameSlot) override {
        return NriInteropAccess::CommandBuffer(*context_, frameSlot);
    }
    nri::Descriptor* TextureView(VkImage image, bool storage) override {
        return NriInteropAccess::TextureView(*context_, image, storage);
    }
    nri::Descriptor* WrappedTextureView(VkImage image, VkFormat format, VkImageType type, std::uint32_t usage,
                                        std::uint32_t width, std::uint32_t height, std::uint32_t mipCount,
                                        bool storage) override {
        return NriInteropAccess::WrappedTextureView(*context_, image, format, type, usage, width, height, mipCount,
                                                    storage);
    }
    nri::Buffer* Buffer(VkBuffer buffer) override { return NriInteropAccess::Buffer(*context_, buffer); }
    std::uint64_t TextureViewGeneration() override { return NriInteropAccess::TextureViewGeneration(*context_); }
    // Unlike the texture view generation, this number comes from a free function and is not asked
    // of the context.
    std::uint64_t BufferGeneration() override { return NriBufferGeneration(); }
    nri::Pipeline* WrapGraphicsPipeline(VkPipeline pipeline) override {
        return NriInteropAccess::WrapGraphicsPipeline(*context_, pipeline);
    }
    void DestroyPipelineWrapper(nri::Pipeline* pipeline) override {
        NriInteropAccess::DestroyPipelineWrapper(*context_, pipeline);
    }
    bool CmdSetPipeline(std::uint32_t frameSlot, nri::Pipeline* pipeline) override {
        return NriInteropAccess::CmdSetPipeline(*context_, frameSlot, pipeline);
    }

private:
    NriInteropContext* context_;
};

NriPicaPipelineBridge::NriPicaPipelineBridge() = default;

NriPicaPipelineBridge::~NriPicaPipelineBridge() {
    Shutdown();
}

// Calling this twice is harmless, since the second call finds no context. Callers run it before
// shutting the inner object down, while the lent cache still exists.
void NriPicaPipelineBridge::LetGoOfContext() {
    if (context_ != nullptr) {
        // The context must not keep lending a cache the bridge is about to destroy.
        NriInteropAccess::LendPipelineCache(*context_, nullptr);
    }
    context_ = nullptr;
}

// Can be called again on a live bridge: the old context and inner state are released before the
// new ones are set up. Both environment switches are read afresh on each call.
bool NriPicaPipelineBridge::Initialize(NriInteropContext& context, bool allLibraries, bool libraries) {
    LetGoOfContext();
    inner_.Shutdown();
    // Assigning here destroys the previous adapter, so it has to follow the inner shutdown above.
    adapter_ = std::make_unique<InteropAdapter>(context);
    context_ = &context;
    // A reason left by DisableByEnvironment would otherwise keep hiding the inner object's own
    // reason.
    disabledReason_.clear();
    ownedDrawsRequested_ = OwnedDrawsSwitch();
    ownedUploadsRequested_ = OwnedUploadsSwitch();
    RendererDuomar::NriPicaExecutionConfig config;
    config.framesInFlight = 2;
    config.descriptorSetsPerPool = 512;
    config.ownedDraws = ownedDrawsRequested_;
    config.ownedUploads = ownedUploadsRequested_;
    config.allLibraries = allLibraries;
    config.libraries = libraries;
    const bool initialized = inner_.Initialize(*adapter_, config);
    if (!initialized) {
        // Plain resets are enough on failure, because a cache is lent to the new context only
        // later, in InitializePipelineCache.
        adapter_.reset();
        context_ = nullptr;
    }
    return initialized;
}

// The reason is set after Shutdown, which does not touch it, so it lasts through later shutdowns
// until the next Initialize.
void NriPicaPipelineBridge::DisableByEnvironment() {
    Shutdown();
    disabledReason_ = "disabled by environment";
}

// The bridge keeps the cache and the context merely borrows it. Without a context the inner cache
// is still set up but lent to nobody. The result is the inner object's own.
bool NriPicaPipelineBridge::InitializePipelineCache(std::span<const std::uint8_t> bytes) {
    const bool cache = inner_.InitializePipelineCache(std::as_bytes(bytes));
    if (context_ != nullptr) {
        NriInteropAccess::LendPipelineCache(*context_, inner_.PipelineCache());
    }
    return cache;
}

// The order matters: first take the lent cache back from the context, then shut the inner object
// down, and destroy the adapter it was given last.
void NriPicaPipelineBridge::Shutdown() {
    LetGoOfContext();
    inner_.Shutdown();
    adapter_.reset();
}

// The disabled text takes priority, since the inner object does not know that the environment
// turned the bridge off.
const std::string& NriPicaPipelineBridge::UnavailableReason() const {
    return disabledReason_.empty() ? inner_.UnavailableReason() : disabledReason_;
}

}  // namespace Frelk::Wexor
