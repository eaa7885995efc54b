/*
 * Lets existing Vulkan objects be used through NRI. It wraps a VkDevice as an NRI device and keeps
 * tables from VkImage, VkBuffer and frame slot to their NRI wrappers. Initialize must succeed
 * before anything can be wrapped or created; callers then register images, buffers and the frame's
 * command buffer, and later lookups go through small arrays of recent handles in front of the
 * tables. Textures either belong to the caller and are merely wrapped, or are created here and
 * owned, and each kind has its own removal call. Generation counters tell holders of cached
 * pointers that wrappers or views have been destroyed. Shutdown releases everything in dependency
 * order and allows a new Initialize.
 */
#include "frelk/wexor/nri/NriInteropContext.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <vector>

#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/wexor/nri/NriBufferGeneration.h"
#include "frelk/wexor/nri/NriInteropImpl.h"

namespace Frelk::Wexor {

namespace {

// Shared by the whole process rather than kept per context. It moves on when ForgetBuffer destroys
// a wrapper and at each Shutdown of a live device, but not when a buffer is wrapped, so a new
// wrapper alone leaves the count as it was.
std::atomic<std::uint64_t> bufferGeneration{1};

void AdvanceBufferGeneration() {
    // Relaxed order is enough because the number is only a change marker: it publishes no other
    // memory, and the atomic add still keeps concurrent advances from being lost.
    bufferGeneration.fetch_add(1, std::memory_order_relaxed);
}

template <typename Handle>
nri::VKNonDispatchableHandle Native(Handle handle) {
    return reinterpret_cast<nri::VKNonDispatchableHandle>(handle);
}

template <typename Handle>
Handle FromNative(std::uint64_t value) {
    // NRI reports native objects as 64-bit integers. A value of 0 turns into VK_NULL_HANDLE, which
    // is what CreateOwnedTexture2D tests to find out that no native object exists.
    return reinterpret_cast<Handle>(value);
}

// NRI calls this hook after reporting an error. Doing nothing lets the process carry on, so a
// failure reaches the callers as a result code, which they turn into false or null.
void IgnoreAbort(void*) {}

// Initialize installs this only when telemetry is given, with the Impl as userArg. The Impl
// therefore has to outlive the NRI device, which holds because the destructor runs Shutdown before
// impl_ is released. File and text may be null and are replaced first, since both are formatted as
// strings below.
void OnNriMessage(nri::Message type, const char* file, std::uint32_t line, const char* text, void* userArg) {
    const char* where = file != nullptr ? file : "NRI";
    const char* what = text != nullptr ? text : "unspecified NRI message";
    auto* impl = static_cast<NriInteropContext::Impl*>(userArg);
    if (impl != nullptr && impl->telemetry != nullptr) {
        // Whatever is neither an error nor a warning counts as Info, matching the last branch of
        // the logging below.
        const RendererValidationSeverity severity = type == nri::Message::ERROR ? RendererValidationSeverity::Error
                                                    : type == nri::Message::WARNING
                                                        ? RendererValidationSeverity::Warning
                                                        : RendererValidationSeverity::Info;
        impl->telemetry->Record(RendererValidationSource::Nri, severity);
    }
    if (type == nri::Message::WARNING) {
        spdlog::warn("WEXOR NRI validation [{}:{}]: {}", where, line, what);
    } else if (type == nri::Message::ERROR) {
        spdlog::error("WEXOR NRI validation [{}:{}]: {}", where, line, what);
        std::fprintf(stderr, "WEXOR NRI error [%s:%u]: %s\n", where, line, what);
    } else {
        spdlog::info("WEXOR NRI validation [{}:{}]: {}", where, line, what);
    }
}

nri::TextureUsageBits NriTextureUsage(std::uint32_t usage) {
    // Bits without a counterpart here are dropped. Sampled plus transfer-destination gives just
    // SHADER_RESOURCE, while transfer-destination alone gives NONE, which CreateOwnedTexture2D
    // refuses.
    nri::TextureUsageBits bits = nri::TextureUsage::NONE;
    if ((usage & VK_IMAGE_USAGE_SAMPLED_BIT) != 0) {
        bits |= nri::TextureUsage::SHADER_RESOURCE;
    }
    if ((usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0) {
        bits |= nri::TextureUsage::SHADER_RESOURCE_STORAGE;
    }
    if ((usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) != 0) {
        bits |= nri::TextureUsage::COLOR_ATTACHMENT;
    }
    if ((usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0) {
        bits |= nri::TextureUsage::DEPTH_STENCIL_ATTACHMENT;
    }
    if ((usage & VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT) != 0) {
        bits |= nri::TextureUsage::INPUT_ATTACHMENT;
    }
    return bits;
}

bool SupportedByDevice(VkPhysicalDevice physicalDevice, const NriOwnedTexture2DDesc& desc) {
    VkImageFormatProperties properties{};
    // The format, usage and cube flag are asked about together, because a format can be supported
    // for sampling and still be refused for storage or as a cube. A refusal comes back as a result
    // other than VK_SUCCESS and leaves the zeroed properties unused.
    const VkResult result = vkGetPhysicalDeviceImageFormatProperties(
        physicalDevice, desc.format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL, desc.usage,
        desc.cube ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0, &properties);
    // The query answers for the largest extent, so a mip chain longer than this size allows is caught here
    // rather than handed to vkCreateImage.
    const std::uint32_t fullChain = static_cast<std::uint32_t>(std::bit_width(std::max(desc.width, desc.height)));
    // A full chain has bit_width(longest side) levels: 1024x512 gives 11, 300x200 gives 9 and 1x1
    // gives 1. Vulkan's sample count bits equal the counts themselves, so desc.sampleCount 4 can
    // be tested directly as the 4-sample bit.
    const bool supported = result == VK_SUCCESS && desc.mipCount <= fullChain &&
                           properties.maxExtent.width >= desc.width && properties.maxExtent.height >= desc.height &&
                           properties.maxMipLevels >= desc.mipCount && properties.maxArrayLayers >= desc.layerCount &&
                           (properties.sampleCounts & desc.sampleCount) != 0;
    if (!supported) {
        std::fprintf(stderr,
                     "KESTROWE_VULKAN_IMAGE_UNSUPPORTED format=%u usage=%u width=%u height=%u mips=%u layers=%u "
                     "samples=%u\n",
                     static_cast<unsigned>(desc.format), desc.usage, desc.width, desc.height, desc.mipCount,
                     desc.layerCount, desc.sampleCount);
    }
    return supported;
}

// Ties one Vulkan usage bit to the two places its view goes: the NRI descriptor in the table
// entry, which DestroyEntry later releases, and the native VkImageView handed to the caller.
// Member pointers let one loop serve the four kinds of view.
struct OwnedViewRequest {
    std::uint32_t usageBit;
    nri::Descriptor* NriInteropContext::Impl::WrappedTexture::*slot;
    VkImageView NriOwnedTexture2D::*output;
};

// The views an owned texture's usage asks for, all made at creation.
nri::Texture2DViewType OwnedViewType(std::uint32_t usageBit, const NriOwnedTexture2DDesc& desc) {
    switch (usageBit) {
        case VK_IMAGE_USAGE_SAMPLED_BIT:
            // Cube is tested before the layer count because a cube also has 6 layers and would
            // otherwise get an array view.
            return desc.cube             ? nri::Texture2DViewType::SHADER_RESOURCE_CUBE
                   : desc.layerCount > 1 ? nri::Texture2DViewType::SHADER_RESOURCE_2D_ARRAY
                                         : nri::Texture2DViewType::SHADER_RESOURCE_2D;
        case VK_IMAGE_USAGE_STORAGE_BIT:
            // There is no cube case for storage: a cube's 6 layers make it a 2D array here, so
            // shaders write its faces as array layers.
            return desc.layerCount > 1 ? nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D_ARRAY
                                       : nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D;
        case VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT:
            return nri::Texture2DViewType::COLOR_ATTACHMENT;
        default:
            // The default stands for the depth-stencil bit, the only other one in the request
            // table. A new usage bit in that table needs its own case here, or it would get a
            // depth view.
            return nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT;
    }
}

// Fibonacci hashing: handles are object addresses, whose low bits are alike and whose high bits rarely
// change, so the product's top bits spread them over the slots.
template <typename Handle>
std::size_t RecentIndex(Handle handle) {
    // With 5 slot bits the shift is 59, which leaves indices 0 to 31 and so matches the size of
    // the recent arrays. Handle value 1 lands in slot 19 (top byte 0x9E) and handle value 2 in
    // slot 7 (top byte 0x3C after wrapping).
    constexpr int kShift = 64 - static_cast<int>(NriInteropContext::Impl::kRecentSlotBits);
    return static_cast<std::size_t>((reinterpret_cast<std::uint64_t>(handle) * 0x9E3779B97F4A7C15ull) >> kShift);
}

// The table's entry for `handle` through the handle's recent slot: a slot naming the handle answers at once,
// a table hit fills the slot with what `valueOf` keeps of the entry; null when the table has none.
template <typename Value, typename Slots, typename Table, typename Handle, typename ValueOf>
Value FindThroughRecent(Slots& slots, Table& table, Handle handle, ValueOf valueOf) {
    auto& recent = slots[RecentIndex(handle)];
    // The value test keeps an empty slot from counting as a hit, since its handle is
    // VK_NULL_HANDLE and would match a lookup of the null handle.
    if (recent.handle == handle && recent.value != nullptr) {
        return recent.value;
    }
    const auto found = table.find(handle);
    if (found == table.end()) {
        return nullptr;
    }
    // Two handles that share a slot simply replace each other. That costs a table lookup on the
    // next request but cannot give a wrong answer, because the full handle is compared above.
    recent = {handle, valueOf(*found)};
    return recent.value;
}

// Empties the handle's recent slot when it names the handle.
template <typename Slots, typename Handle>
void ForgetThroughRecent(Slots& slots, Handle handle) {
    auto& recent = slots[RecentIndex(handle)];
    // The slot may by now belong to another handle with the same index; that entry is still alive
    // and stays.
    if (recent.handle == handle) {
        recent = {};
    }
}

}  // namespace

NriInteropContext::Impl::WrappedTexture* NriInteropContext::Impl::Find(VkImage image) {
    // The slot keeps the address of the table's own entry, not a copy, so a view that CachedView
    // stores through the returned pointer is there for the next caller. The pointer must not be
    // kept past the entry's removal.
    return FindThroughRecent<WrappedTexture*>(recentTextures, textures, image,
                                              [](auto& entry) { return &entry.second; });
}

nri::Buffer* NriInteropContext::Impl::FindBuffer(VkBuffer buffer) {
    return FindThroughRecent<nri::Buffer*>(recentBuffers, buffers, buffer, [](auto& entry) { return entry.second; });
}

void NriInteropContext::Impl::ForgetRecentTexture(VkImage image) {
    ForgetThroughRecent(recentTextures, image);
}

void NriInteropContext::Impl::ForgetRecentBuffer(VkBuffer buffer) {
    ForgetThroughRecent(recentBuffers, buffer);
}

void NriInteropContext::Impl::ForgetAllRecent() {
    recentTextures = {};
    recentBuffers = {};
    // Clearing the pointer is enough; the remembered slot number means nothing while the pointer
    // is null.
    recentCommandBuffer = nullptr;
}

nri::Descriptor* NriInteropContext::Impl::CachedView(VkImage image, nri::Descriptor* WrappedTexture::*slot,
                                                     nri::Texture2DViewType type) {
    WrappedTexture* entry = Find(image);
    return entry != nullptr ? CachedView(*entry, slot, type) : nullptr;
}

nri::Descriptor* NriInteropContext::Impl::CachedView(WrappedTexture& entry, nri::Descriptor* WrappedTexture::*slot,
                                                     nri::Texture2DViewType type) {
    if (device == nullptr) {
        return nullptr;
    }
    // The type matters only when the slot is still empty, so a slot has to be used with one view
    // type throughout. Owned textures had the slots for their usage filled at creation, and their
    // sampled view spans the whole mip chain rather than the single mip described below.
    if (entry.*slot == nullptr) {
        nri::Texture2DViewDesc desc;
        desc.texture = entry.texture;
        desc.viewType = type;
        desc.format = entry.format;
        desc.mipOffset = 0;
        desc.mipNum = 1;
        desc.layerOffset = 0;
        desc.layerNum = 1;
        nri::Descriptor* view = nullptr;
        if (core.CreateTexture2DView(desc, view) != nri::Result::SUCCESS) {
            // The slot stays null after a failure, so the next request tries again.
            return nullptr;
        }
        entry.*slot = view;
    }
    return entry.*slot;
}

void NriInteropContext::Impl::DestroyEntry(WrappedTexture& entry) {
    // Descriptor sets that named these views must not be taken for sets naming views made next at their
    // addresses.
    ++textureViewGeneration;
    // Views go before the texture they refer to. The entry's pointers are left dangling, so every
    // caller erases, clears or drops the entry straight afterwards.
    for (nri::Descriptor* view : entry.extraViews) {
        core.DestroyDescriptor(view);
    }
    core.DestroyDescriptor(entry.shaderResourceView);
    core.DestroyDescriptor(entry.storageView);
    core.DestroyDescriptor(entry.colorAttachmentView);
    core.DestroyDescriptor(entry.depthAttachmentView);
    core.DestroyTexture(entry.texture);
}

NriInteropContext::NriInteropContext() : impl_(std::make_unique<Impl>()) {}

NriInteropContext::~NriInteropContext() {
    Shutdown();
}

bool NriInteropContext::Initialize(VkInstance instance, VkPhysicalDevice physicalDevice, VkDevice device,
                                   std::uint32_t queueFamilyIndex, bool synchronization2Available,
                                   bool dynamicRendering, bool nisAllowed, bool fsrAllowed,
                                   RendererValidationTelemetry* telemetry, bool pipelineLibraries) {
    // Releases what an earlier Initialize built, so the context can be initialized again, for
    // instance on a new device. It returns at once when there is no NRI device.
    Shutdown();
    Impl& impl = *impl_;
    impl.telemetry = telemetry;
    if (!synchronization2Available) {
        impl.reason = "VK_KHR_synchronization2 is unavailable";
        return false;
    }
    const nri::QueueFamilyVKDesc family{1, nri::QueueType::GRAPHICS, queueFamilyIndex};
    // A fixed list with room for every extension named here. (Growing a vector by an initializer list made
    // g++ 12's release build see a copy past a buffer that insert reallocates first.)
    std::array<const char*, 6> extensions{"VK_KHR_swapchain", "VK_KHR_synchronization2"};
    std::uint32_t extensionCount = 2;
    if (dynamicRendering) {
        extensions[extensionCount++] = "VK_KHR_dynamic_rendering";
    }
    if (pipelineLibraries) {
        for (const char* name :
             {"VK_EXT_graphics_pipeline_library", "VK_KHR_pipeline_library", "VK_EXT_extended_dynamic_state"}) {
            extensions[extensionCount++] = name;
        }
    }
    nri::DeviceCreationVKDesc desc;
    desc.vkInstance = instance;
    desc.vkPhysicalDevice = physicalDevice;
    desc.vkDevice = device;
    desc.queueFamilies = &family;
    desc.queueFamilyNum = 1;
    desc.minorVersion = 2;
    desc.enabledExtensions = extensions.data();
    desc.enabledExtensionNum = extensionCount;
    // The hook is set whether or not telemetry is given, while validation and the message callback
    // come on only with it.
    desc.callbackInterface.AbortExecution = IgnoreAbort;
    if (telemetry != nullptr) {
        desc.callbackInterface.MessageCallback = OnNriMessage;
        desc.callbackInterface.userArg = &impl;
        desc.enableNRIValidation = true;
        telemetry->SetEnabled(RendererValidationSource::Nri, true);
    }
    impl.vkDevice = device;
    if (nriCreateDeviceFromVKDevice(desc, impl.device) != nri::Result::SUCCESS || impl.device == nullptr) {
        impl.device = nullptr;
        impl.reason = "nriCreateDeviceFromVKDevice failed";
        return false;
    }
    impl.dynamicRendering = dynamicRendering;
    // The failure path sets the reason before Shutdown, which leaves that text alone, so
    // UnavailableReason still explains the failure after the half-built device is gone.
    if (nriGetInterface(*impl.device, "CoreInterface", sizeof(impl.core), &impl.core) != nri::Result::SUCCESS ||
        nriGetInterface(*impl.device, "WrapperVKInterface", sizeof(impl.wrapper), &impl.wrapper) !=
            nri::Result::SUCCESS) {
        impl.reason = "NRI Vulkan wrapper interfaces are unavailable";
        Shutdown();
        return false;
    }
    impl.physicalDevice = physicalDevice;
    // An empty reason is half of what Ready tests, so this is the point where the context becomes
    // usable. The upscaler setup comes after it and reads the device handles stored above; a
    // missing upscaler does not make Initialize fail.
    impl.reason.clear();
    impl.InitializeUpscalers(instance, nisAllowed, fsrAllowed);
    return true;
}

void NriInteropContext::Shutdown() {
    Impl& impl = *impl_;
    // Makes repeated calls harmless: the destructor and Initialize both call this without knowing
    // whether a device exists.
    if (impl.device == nullptr) {
        return;
    }
    // Upscalers are destroyed through the function table and device that are released further
    // down, so they have to go first. The same holds for the wrappers in the three tables, which
    // need core.
    impl.ShutdownUpscalers();
    for (auto& [image, entry] : impl.textures) {
        impl.DestroyEntry(entry);
    }
    for (auto& [slot, commandBuffer] : impl.commandBuffers) {
        impl.core.DestroyCommandBuffer(commandBuffer);
    }
    for (auto& [buffer, wrapper] : impl.buffers) {
        impl.core.DestroyBuffer(wrapper);
    }
    // Has to come before the tables are cleared, or the recent slots would keep addresses of
    // entries that no longer exist. nextTextureGeneration is deliberately not reset with them, so
    // a texture made after a new Initialize cannot repeat an old generation.
    impl.ForgetAllRecent();
    impl.textures.clear();
    impl.commandBuffers.clear();
    impl.buffers.clear();
    AdvanceBufferGeneration();
    impl.pipelineCache = nullptr;
    nriDestroyDevice(impl.device);
    impl.device = nullptr;
    impl.core = {};
    impl.wrapper = {};
    impl.upscaler = {};
}

bool NriInteropContext::Available() const {
    // Ready needs both a device and an empty reason. Shutdown leaves the reason as it was, so an
    // empty UnavailableReason does not by itself mean that the context can be used.
    return impl_->Ready();
}

const std::string& NriInteropContext::UnavailableReason() const {
    return impl_->reason;
}

bool NriInteropContext::DynamicRenderingAvailable() const {
    return Available() && impl_->dynamicRendering;
}

bool NriInteropContext::WrapFrameCommandBuffer(std::uint32_t frameSlot, VkCommandBuffer commandBuffer) {
    Impl& impl = *impl_;
    if (!impl.Ready()) {
        return false;
    }
    // The slot's command buffer is re-begun every frame, so last frame's wrapper never serves again.
    if (impl.recentCommandBufferSlot == frameSlot) {
        impl.recentCommandBuffer = nullptr;
    }
    // The old entry is removed before the new wrapper is made. If creation then fails, the slot
    // has no wrapper at all, rather than one for a destroyed object.
    if (const auto found = impl.commandBuffers.find(frameSlot); found != impl.commandBuffers.end()) {
        impl.core.DestroyCommandBuffer(found->second);
        impl.commandBuffers.erase(found);
    }
    nri::CommandBuffer* wrapper = nullptr;
    if (impl.wrapper.CreateCommandBufferVK(*impl.device, {commandBuffer, nri::QueueType::GRAPHICS}, wrapper) !=
            nri::Result::SUCCESS ||
        wrapper == nullptr) {
        return false;
    }
    impl.commandBuffers[frameSlot] = wrapper;
    return true;
}

bool NriInteropContext::WrapTexture(VkImage image, VkFormat format, VkImageType type, std::uint32_t usage,
                                    std::uint32_t width, std::uint32_t height, std::uint32_t mipCount,
                                    std::uint32_t layerCount, VkSampleCountFlagBits samples) {
    Impl& impl = *impl_;
    if (!impl.Ready() || image == VK_NULL_HANDLE) {
        return false;
    }
    // The first description stands: format, usage and size passed for an image already in the
    // table are ignored, and owned textures count as present too. An image whose handle may be
    // reused must therefore be dropped with ForgetTexture first, or the new image would be
    // answered with the old wrapper.
    if (impl.textures.contains(image)) {
        return true;
    }
    const nri::Format nriFormat = nriConvertVKFormatToNRI(static_cast<std::uint32_t>(format));
    if (nriFormat == nri::Format::UNKNOWN) {
        return false;
    }
    nri::TextureVKDesc desc;
    desc.vkImage = Native(image);
    desc.vkFormat = static_cast<std::uint32_t>(format);
    desc.vkImageType = static_cast<std::uint32_t>(type);
    desc.vkImageUsageFlags = usage;
    desc.width = static_cast<std::uint16_t>(width);
    desc.height = static_cast<std::uint16_t>(height);
    desc.depth = 1;
    desc.mipNum = static_cast<std::uint16_t>(mipCount);
    desc.layerNum = static_cast<std::uint16_t>(layerCount);
    desc.sampleNum = static_cast<std::uint8_t>(samples);
    nri::Texture* texture = nullptr;
    if (impl.wrapper.CreateTextureVK(*impl.device, desc, texture) != nri::Result::SUCCESS || texture == nullptr) {
        return false;
    }
    Impl::WrappedTexture entry;
    entry.texture = texture;
    entry.format = nriFormat;
    // Numbers start at 1 and are not reused, so a handle that comes back for a different image
    // gets a different generation, and 0 stays free to mean no entry.
    entry.generation = impl.nextTextureGeneration++;
    const auto wrapped = impl.textures.emplace(image, std::move(entry)).first;
    // The draw that wrapped the image asks for its view next.
    impl.recentTextures[RecentIndex(image)] = {image, &wrapped->second};
    return true;
}

bool NriInteropContext::WrapBuffer(VkBuffer buffer, std::uint64_t size, void* mappedPointer) {
    Impl& impl = *impl_;
    if (!impl.Ready() || buffer == VK_NULL_HANDLE || size == 0) {
        return false;
    }
    // As with textures, a known buffer keeps its first size and mapped pointer until ForgetBuffer.
    // The lookup also puts the wrapper into the recent slot for the draw that follows.
    if (impl.FindBuffer(buffer) != nullptr) {
        return true;
    }
    nri::Buffer* wrapper = nullptr;
    if (impl.wrapper.CreateBufferVK(*impl.device, {Native(buffer), size, 4, mappedPointer}, wrapper) !=
            nri::Result::SUCCESS ||
        wrapper == nullptr) {
        return false;
    }
    impl.buffers[buffer] = wrapper;
    // The draw that wrapped the buffer asks for its wrapper next.
    impl.recentBuffers[RecentIndex(buffer)] = {buffer, wrapper};
    return true;
}

bool NriInteropContext::CreateOwnedTexture2D(const NriOwnedTexture2DDesc& desc, NriOwnedTexture2D& texture) {
    // Emptied first, so each failure below leaves the caller with a blank result instead of
    // handles from an earlier texture.
    texture = {};
    Impl& impl = *impl_;
    if (!impl.Ready() || desc.width == 0 || desc.height == 0 || desc.mipCount == 0 || desc.layerCount == 0 ||
        desc.format == VK_FORMAT_UNDEFINED || desc.usage == 0) {
        return false;
    }
    // A cube needs square faces, exactly 6 layers and one sample: 256x256 with 6 layers passes,
    // while 256x128 or 12 layers is refused before the device is asked.
    if (desc.cube && (desc.width != desc.height || desc.layerCount != 6 || desc.sampleCount != 1)) {
        return false;
    }
    const auto physicalDevice = static_cast<VkPhysicalDevice>(impl.wrapper.GetPhysicalDeviceVK(*impl.device));
    if (!SupportedByDevice(physicalDevice, desc)) {
        return false;
    }
    const nri::Format format = nriConvertVKFormatToNRI(static_cast<std::uint32_t>(desc.format));
    const nri::TextureUsageBits usage = NriTextureUsage(desc.usage);
    if (format == nri::Format::UNKNOWN || usage == nri::TextureUsage::NONE) {
        return false;
    }
    nri::TextureDesc textureDesc;
    textureDesc.type = nri::TextureType::TEXTURE_2D;
    textureDesc.usage = usage;
    textureDesc.format = format;
    textureDesc.width = static_cast<std::uint16_t>(desc.width);
    textureDesc.height = static_cast<std::uint16_t>(desc.height);
    textureDesc.mipNum = static_cast<std::uint16_t>(desc.mipCount);
    textureDesc.layerNum = static_cast<std::uint16_t>(desc.layerCount);
    textureDesc.sampleNum = static_cast<std::uint8_t>(desc.sampleCount);
    Impl::WrappedTexture entry;
    entry.format = format;
    entry.owned = true;
    if (impl.core.CreateCommittedTexture(*impl.device, nri::MemoryLocation::DEVICE, textureDesc, entry.texture) !=
            nri::Result::SUCCESS ||
        entry.texture == nullptr) {
        return false;
    }
    NriOwnedTexture2D made;
    made.image = FromNative<VkImage>(impl.core.GetTextureNativeObject(entry.texture));
    // One flag carries failure through the loop. Once it is false the remaining views are skipped,
    // and the single cleanup below releases the texture with whatever views were already made.
    bool complete = made.image != VK_NULL_HANDLE;
    static constexpr std::array<OwnedViewRequest, 4> kViews = {{
        {VK_IMAGE_USAGE_SAMPLED_BIT, &Impl::WrappedTexture::shaderResourceView, &NriOwnedTexture2D::shaderResourceView},
        {VK_IMAGE_USAGE_STORAGE_BIT, &Impl::WrappedTexture::storageView, &NriOwnedTexture2D::storageView},
        {VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, &Impl::WrappedTexture::colorAttachmentView,
         &NriOwnedTexture2D::colorAttachmentView},
        {VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, &Impl::WrappedTexture::depthAttachmentView,
         &NriOwnedTexture2D::depthAttachmentView},
    }};
    for (const OwnedViewRequest& request : kViews) {
        if (!complete || (desc.usage & request.usageBit) == 0) {
            continue;
        }
        nri::Texture2DViewDesc viewDesc;
        viewDesc.texture = entry.texture;
        viewDesc.viewType = OwnedViewType(request.usageBit, desc);
        viewDesc.format = format;
        // Sampling needs the whole chain, while storage and attachment views address one mip. With
        // sampled and storage usage and 5 mips, the loop makes one view over all 5 and one over a
        // single mip, and leaves the colour and depth slots null.
        viewDesc.mipNum = request.usageBit == VK_IMAGE_USAGE_SAMPLED_BIT ? nri::REMAINING : 1;
        nri::Descriptor* view = nullptr;
        complete = impl.core.CreateTexture2DView(viewDesc, view) == nri::Result::SUCCESS && view != nullptr;
        // Stored before the native handle is checked, so DestroyEntry also finds and releases a
        // view whose native object turns out to be null.
        entry.*request.slot = view;
        made.*request.output =
            complete ? FromNative<VkImageView>(impl.core.GetDescriptorNativeObject(view)) : VK_NULL_HANDLE;
        complete = complete && made.*request.output != VK_NULL_HANDLE;
    }
    if (!complete) {
        impl.DestroyEntry(entry);
        return false;
    }
    entry.generation = impl.nextTextureGeneration++;
    // The entry joins the table, and the caller's result is filled, only once every requested view
    // exists. From here DestroyOwnedTexture or Shutdown releases it.
    impl.textures.emplace(made.image, std::move(entry));
    texture = made;
    return true;
}

bool NriInteropContext::CreateOwnedTexture2D(std::uint32_t width, std::uint32_t height, VkFormat format,
                                             NriOwnedTexture2D& texture, std::uint32_t mipCount, bool storage) {
    const std::uint32_t usage =
        VK_IMAGE_USAGE_SAMPLED_BIT | (storage ? static_cast<std::uint32_t>(VK_IMAGE_USAGE_STORAGE_BIT) : 0u);
    return CreateOwnedTexture2D(NriOwnedTexture2DDesc{width, height, format, usage, mipCount, 1, 1, false}, texture);
}

bool NriInteropContext::OwnsTexture(VkImage image) const {
    const auto found = impl_->textures.find(image);
    return found != impl_->textures.end() && found->second.owned;
}

std::uint64_t NriBufferGeneration() {
    return bufferGeneration.load(std::memory_order_relaxed);
}

std::uint64_t NriInteropContext::TextureGeneration(VkImage image) const {
    const auto found = impl_->textures.find(image);
    // Returns 0 for an image not in the table, which no live entry can have because numbering
    // starts at 1.
    return found == impl_->textures.end() ? 0 : found->second.generation;
}

void NriInteropContext::DestroyOwnedTexture(VkImage image) {
    const auto found = impl_->textures.find(image);
    // Acts on owned textures alone; a wrapped image is left untouched, as ForgetTexture is the
    // call for those. The recent slot is emptied first because it holds the address of the entry
    // about to be erased.
    if (found != impl_->textures.end() && found->second.owned) {
        impl_->ForgetRecentTexture(image);
        impl_->DestroyEntry(found->second);
        impl_->textures.erase(found);
    }
}

void NriInteropContext::ForgetTexture(VkImage image) {
    const auto found = impl_->textures.find(image);
    // The counterpart of DestroyOwnedTexture: an owned image is ignored here, so a caller that
    // forgets every image it sees cannot destroy one of this context's textures.
    if (found != impl_->textures.end() && !found->second.owned) {
        impl_->ForgetRecentTexture(image);
        impl_->DestroyEntry(found->second);
        impl_->textures.erase(found);
    }
}

void NriInteropContext::ForgetBuffer(VkBuffer buffer) {
    const auto found = impl_->buffers.find(buffer);
    if (found != impl_->buffers.end()) {
        impl_->ForgetRecentBuffer(buffer);
        impl_->core.DestroyBuffer(found->second);
        impl_->buffers.erase(found);
        // Advanced only when a wrapper was really destroyed; forgetting an unknown buffer does not
        // disturb holders of cached wrappers.
        AdvanceBufferGeneration();
    }
}

void NriInteropContext::SetRecordedWorkBoundary(RecordedWorkBoundary boundary) {
    impl_->recordedWorkBoundary = std::move(boundary);
}

bool NriInteropContext::CompleteRecordedWork() {
    return impl_->CompleteRecordedWork();
}

bool NriInteropContext::Impl::CompleteRecordedWork() {
    // False means the work may still be running, and the upscaler code then keeps the old instance
    // and gives up the dispatch. The fallback, vkDeviceWaitIdle, covers submitted work only, so a
    // registered callback takes precedence. With neither a callback nor a device there is nothing
    // to wait for.
    if (recordedWorkBoundary) {
        return recordedWorkBoundary();
    }
    if (vkDevice != VK_NULL_HANDLE) {
        return vkDeviceWaitIdle(vkDevice) == VK_SUCCESS;
    }
    return true;
}

}  // namespace Frelk::Wexor
