#pragma once
// The private state of the interop context, shared by the context's members and NriInteropAccess.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/DlssModule.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/upscalers/UpscalerInstances.h"
#include "platform/nri/NRI.h"
#include "platform/nri/NRIWrapperVK.h"

namespace Frelk::Wexor {

inline constexpr const char* kNisUnavailable = "NRI NIS support is unavailable";
inline constexpr const char* kFsrUnavailable = "NRI FSR support is unavailable";
inline constexpr const char* kDlssUnavailable = "the DLSS module is unavailable";

struct NriInteropContext::Impl {
    struct WrappedTexture {
        nri::Texture* texture = nullptr;
        nri::Format format = nri::Format::UNKNOWN;
        nri::Descriptor* shaderResourceView = nullptr;
        nri::Descriptor* storageView = nullptr;
        nri::Descriptor* colorAttachmentView = nullptr;
        nri::Descriptor* depthAttachmentView = nullptr;
        std::vector<nri::Descriptor*> extraViews;
        bool owned = false;
        std::uint64_t generation = 0;
    };

    std::string reason = "NRI support was not compiled into this build";
    RendererValidationTelemetry* telemetry = nullptr;
    VkDevice vkDevice = VK_NULL_HANDLE;
    RecordedWorkBoundary recordedWorkBoundary;
    nri::Device* device = nullptr;
    nri::CoreInterface core{};
    nri::WrapperVKInterface wrapper{};
    nri::UpscalerInterface upscaler{};
    struct NisKey {
        std::uint32_t outputWidth = 0;
        std::uint32_t outputHeight = 0;
        std::uint8_t quality = 0;
        std::uint8_t srgb = 0;
        friend bool operator==(const NisKey&, const NisKey&) = default;
    };
    nri::Upscaler* nis = nullptr;
    NisKey nisKey;
    std::string nisReason = kNisUnavailable;
    UpscalerInstances<nri::Upscaler*> fsr;
    std::string fsrReason = kFsrUnavailable;
    const DlssModuleDescriptor* dlssModule = nullptr;
    KestroweDlssContext* dlssContext = nullptr;
    UpscalerInstances<KestroweDlssFeature*> dlss;
    std::string dlssReason = kDlssUnavailable;
    UpscalerProviders providers;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    bool dynamicRendering = false;
    nri::PipelineCache* pipelineCache = nullptr;
    std::unordered_map<std::uint32_t, nri::CommandBuffer*> commandBuffers;
    std::unordered_map<VkImage, WrappedTexture> textures;
    std::uint64_t nextTextureGeneration = 1;
    // Advanced by every destruction of a texture view (DestroyEntry, NriInteropAccess::DestroyTextureView).
    std::uint64_t textureViewGeneration = 1;
    std::unordered_map<VkBuffer, nri::Buffer*> buffers;

    // The entries of the images and buffers asked for lately, in front of the two tables: each owned draw
    // asks for the same few again, and a slot picked by the handle's bits answers with one comparison
    // where the table hashes and divides. An entry's address holds until the table erases it, and each
    // erasure empties the handle's slot (Forget...Recent) first, so a slot only ever names a live entry.
    template <typename Handle, typename Value>
    struct RecentSlot {
        Handle handle = VK_NULL_HANDLE;
        Value value = nullptr;
    };
    static constexpr std::size_t kRecentSlotBits = 5;
    std::array<RecentSlot<VkImage, WrappedTexture*>, std::size_t{1} << kRecentSlotBits> recentTextures{};
    std::array<RecentSlot<VkBuffer, nri::Buffer*>, std::size_t{1} << kRecentSlotBits> recentBuffers{};
    // The wrapper of the frame slot asked for last (every draw of a frame asks for its slot's); null when
    // none is remembered. WrapFrameCommandBuffer forgets it before it replaces that slot's wrapper.
    std::uint32_t recentCommandBufferSlot = 0;
    nri::CommandBuffer* recentCommandBuffer = nullptr;

    bool Ready() const { return device != nullptr && reason.empty(); }
    // Provider availability at the end of Initialize, and the release of every upscaler at Shutdown.
    void InitializeUpscalers(VkInstance instance, bool nisAllowed, bool fsrAllowed);
    void ShutdownUpscalers();
    // Completes recorded work before an instance is destroyed: the boundary callback, else a device wait.
    bool CompleteRecordedWork();
    WrappedTexture* Find(VkImage image);
    // The buffer's wrapper, null when it has none.
    nri::Buffer* FindBuffer(VkBuffer buffer);
    // Call before the tables erase the handle's entry, and with every entry before they are cleared.
    void ForgetRecentTexture(VkImage image);
    void ForgetRecentBuffer(VkBuffer buffer);
    void ForgetAllRecent();
    // A view of mip 0 and one layer in the entry's format, made on first request.
    nri::Descriptor* CachedView(VkImage image, nri::Descriptor* WrappedTexture::*slot, nri::Texture2DViewType type);
    nri::Descriptor* CachedView(WrappedTexture& entry, nri::Descriptor* WrappedTexture::*slot,
                                nri::Texture2DViewType type);
    // Destroys the entry's views and wrapper, and advances the view generation.
    void DestroyEntry(WrappedTexture& entry);
};

}  // namespace Frelk::Wexor
