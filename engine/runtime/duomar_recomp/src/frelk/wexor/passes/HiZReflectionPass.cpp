/*
 * Computes reflections in two compute dispatches: a trace that writes a private scratch image, and
 * a bilateral filter that reads it and writes the graph's output. Initialize makes the pipelines,
 * samplers and per-slot upload buffers; Configure binds images and keeps descriptor sets for up to
 * four colour images; Execute uploads water data and records both dispatches with their barriers.
 * The helpers throw on failure, and Initialize and Configure turn that into a reason text. When a
 * test script is set, Initialize, Configure, Execute and most getters answer from it instead.
 */
#include "frelk/wexor/passes/HiZReflectionPass.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>
#include <stdexcept>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/HiZPyramidLayout.h"
#include "frelk/wexor/passes/HiZReflectionShader.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {
namespace {

constexpr const char* kNotInitialized = "SSR pass is not initialized";
constexpr VkFormat kOutputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
// Data written by the CPU exists twice, picked by the low bit of the frame slot, so one frame's
// upload does not overwrite what the other slot's frame may still read.
constexpr std::uint32_t kSlots = 2;
// The number of colour images served without a rebuild; a further one drops all sets and starts
// again.
constexpr std::uint32_t kMostColorSets = 4;
// Each colour set holds a trace and a filter set for both slots.
constexpr std::uint32_t kSetsPerColor = 2 * kSlots;
// Four colours times four sets make 16, all allocated at once from a single pool.
constexpr std::uint32_t kMostSets = kMostColorSets * kSetsPerColor;
// Must equal the number of entries in the layout made by Initialize and in the view arrays of
// AddColorSet.
constexpr std::uint32_t kBindings = 10;
constexpr float kNormalSigma = 16.0f;

std::uint64_t Key(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// Registers an input image with the context for sampling only, as a 2D image with one layer and
// one sample.
bool Wrap(NriInteropContext& context, VkImage image, VkFormat format, std::uint32_t width, std::uint32_t height,
          std::uint32_t mips) {
    return context.WrapTexture(image, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width, height, mips, 1,
                               VK_SAMPLE_COUNT_1_BIT);
}

}  // namespace

// Separates what lasts as long as the device (pipelines, samplers, slot buffers) from what depends
// on the images. The pool and the scratch image are owned here; the output, its tracker and the
// input images belong to others and are only referenced.
struct HiZReflectionPass::Impl {
    // Both buffers stay mapped from creation until DestroySlotBuffers. Their layout is fixed, so
    // Execute just copies into them.
    struct SlotBuffers {
        nri::Buffer* uniform = nullptr;
        nri::Descriptor* uniformView = nullptr;
        void* uniformMapped = nullptr;
        nri::Buffer* map = nullptr;
        nri::Descriptor* mapView = nullptr;
        void* mapMapped = nullptr;
        // Serial of the water map this slot holds, empty until the first copy. An empty optional
        // differs from any number, so the first map is copied whatever its serial.
        std::optional<std::uint64_t> uploadedSerial;
    };
    struct ColorSet {
        VkImage color = VK_NULL_HANDLE;
        std::array<nri::DescriptorSet*, kSlots> trace{};
        std::array<nri::DescriptorSet*, kSlots> filter{};
    };

    EffectPassDeviceObjects objects;  // its pipeline traces, its sampler is the linear one
    nri::Pipeline* filterPipeline = nullptr;
    nri::Descriptor* nearestSampler = nullptr;
    std::array<SlotBuffers, kSlots> slots{};
    // Screen resources.
    nri::DescriptorPool* pool = nullptr;
    std::array<nri::DescriptorSet*, kMostSets> sets{};
    std::array<ColorSet, kMostColorSets> colorSets{};
    std::uint32_t colorSetCount = 0;
    std::uint32_t currentColorSet = 0;
    // The pass owns this image and tracks its state privately; the trace writes it and the filter
    // samples it.
    NriOwnedTexture2D scratch;
    ResourceStateTracker scratchTracker;
    // Borrowed from the graph together with its tracker, so InvalidateScreenResources drops the
    // handle without destroying it.
    NriOwnedTexture2D output;
    ResourceStateTracker* outputTracker = nullptr;
    std::array<const nri::Descriptor*, 3> guideViews{};  // Hi-Z, normal, material
    VkImage hiz = VK_NULL_HANDLE;
    VkImage normal = VK_NULL_HANDLE;
    VkImage material = VK_NULL_HANDLE;
    VkFormat colorFormat = VK_FORMAT_UNDEFINED;
    VkFormat hizFormat = VK_FORMAT_UNDEFINED;
    VkFormat normalFormat = VK_FORMAT_UNDEFINED;
    VkFormat materialFormat = VK_FORMAT_UNDEFINED;
    // Zero means not configured; SameExceptColor, Configure and Execute all test it that way.
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool available = false;
    bool barriersOwnedByNri = false;
    EffectPassBarrierExecution execution;
    std::string reason = kNotInitialized;
    // Counts copies, not maps: a map used by both frame slots adds two.
    std::uint32_t mapUploads = 0;
    EffectPassScriptHolder scripting;

    void CreateSlotBuffers(nri::Device& device);
    void DestroySlotBuffers();
    void CreateScreenResources(const NriEffectGraphTransientImageBinding& binding, VkImage color);
    void AddColorSet(VkImage color);
    void InvalidateScreenResources();
    // True when the current sets fit everything but the colour image itself. The colour format is
    // compared too, because AddColorSet wraps a new colour image with the stored format.
    bool SameExceptColor(const NriEffectGraphTransientImageBinding& binding, VkFormat colour, VkImage hizImage,
                         VkFormat hizImageFormat, VkImage normalImage, VkFormat normalImageFormat,
                         VkImage materialImage, VkFormat materialImageFormat) const {
        return width != 0 && width == binding.width && height == binding.height &&
               output.image == binding.texture.image && outputTracker == binding.stateTracker && hiz == hizImage &&
               normal == normalImage && material == materialImage && colorFormat == colour &&
               hizFormat == hizImageFormat && normalFormat == normalImageFormat &&
               materialFormat == materialImageFormat;
    }
};

// Makes one uniform buffer and one water map buffer per slot. It throws on the first failure and
// leaves the finished objects in slots, where DestroySlotBuffers finds them. Handles of failed
// creations are nulled before the throw, so no undefined handle is released later.
void HiZReflectionPass::Impl::CreateSlotBuffers(nri::Device& device) {
    const nri::CoreInterface& core = *objects.core;
    for (SlotBuffers& slot : slots) {
        if (core.CreateCommittedBuffer(device, nri::MemoryLocation::HOST_UPLOAD,
                                       {sizeof(HiZWaterUniforms), 0, nri::BufferUsage::CONSTANT_BUFFER},
                                       slot.uniform) != nri::Result::SUCCESS) {
            slot.uniform = nullptr;
            throw std::runtime_error("NRI SSR water uniform creation failed");
        }
        if (core.CreateBufferView({slot.uniform, nri::BufferViewType::CONSTANT, 0, sizeof(HiZWaterUniforms), 0},
                                  slot.uniformView) != nri::Result::SUCCESS) {
            slot.uniformView = nullptr;
            throw std::runtime_error("NRI SSR water uniform view creation failed");
        }
        slot.uniformMapped = core.MapBuffer(*slot.uniform, 0, sizeof(HiZWaterUniforms));
        if (slot.uniformMapped == nullptr) {
            throw std::runtime_error("NRI SSR water uniform mapping failed");
        }
        // Gives the uniform defined contents before the first copy in Execute.
        std::memset(slot.uniformMapped, 0, sizeof(HiZWaterUniforms));
        // The 16-byte stride is one cell of four floats, the same unit in which the mapped memory
        // is filled below.
        if (core.CreateCommittedBuffer(device, nri::MemoryLocation::HOST_UPLOAD,
                                       {kHiZWaterMapBytes, 16, nri::BufferUsage::SHADER_RESOURCE},
                                       slot.map) != nri::Result::SUCCESS) {
            slot.map = nullptr;
            throw std::runtime_error("NRI SSR water map creation failed");
        }
        if (core.CreateBufferView({slot.map, nri::BufferViewType::SHADER_RESOURCE, 0, kHiZWaterMapBytes, 16},
                                  slot.mapView) != nri::Result::SUCCESS) {
            slot.mapView = nullptr;
            throw std::runtime_error("NRI SSR water map view creation failed");
        }
        slot.mapMapped = core.MapBuffer(*slot.map, 0, kHiZWaterMapBytes);
        if (slot.mapMapped == nullptr) {
            throw std::runtime_error("NRI SSR water map mapping failed");
        }
        // Until a map arrives every cell holds no water.
        const std::span<std::array<float, 4>> cells(static_cast<std::array<float, 4>*>(slot.mapMapped),
                                                    kHiZWaterMapBytes / 16);
        for (std::array<float, 4>& cell : cells) {
            cell = {kHiZWaterMapNoWater, 0.0f, 0.0f, 0.0f};
        }
    }
}

// Without a core interface no buffer can have been made, so there is nothing to release. For each
// slot the buffers are unmapped first, then each view goes before its buffer. The reset also
// clears uploadedSerial, so new buffers receive the map again.
void HiZReflectionPass::Impl::DestroySlotBuffers() {
    if (!objects.core.has_value()) {
        return;
    }
    const nri::CoreInterface& core = *objects.core;
    for (SlotBuffers& slot : slots) {
        if (slot.uniformMapped != nullptr) {
            core.UnmapBuffer(*slot.uniform);
        }
        if (slot.mapMapped != nullptr) {
            core.UnmapBuffer(*slot.map);
        }
        core.DestroyDescriptor(slot.uniformView);
        core.DestroyBuffer(slot.uniform);
        core.DestroyDescriptor(slot.mapView);
        core.DestroyBuffer(slot.map);
        slot = {};
    }
}

// Makes the scratch image, the guide views, the descriptor pool and the first colour set.
// Configure must have stored the guide images and all formats beforehand, since they are read from
// the members. A throw can leave this half done, and Configure then invalidates everything.
void HiZReflectionPass::Impl::CreateScreenResources(const NriEffectGraphTransientImageBinding& binding, VkImage color) {
    NriInteropContext& context = *objects.context;
    const NriOwnedTexture2DDesc desc{binding.width,
                                     binding.height,
                                     kOutputFormat,
                                     VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT,
                                     1,
                                     1,
                                     VK_SAMPLE_COUNT_1_BIT,
                                     false};
    if (!context.CreateOwnedTexture2D(desc, scratch)) {
        scratch = {};
        throw std::runtime_error("NRI SSR scratch allocation failed");
    }
    output = binding.texture;
    outputTracker = binding.stateTracker;
    width = binding.width;
    height = binding.height;
    // The pyramid the graph made for this extent; an image the context made already keeps its own record.
    const std::array<std::pair<VkImage, VkFormat>, 3> guides = {
        {{hiz, hizFormat}, {normal, normalFormat}, {material, materialFormat}}};
    // The Hi-Z image is wrapped with its full chain, the two guides with one mip. An 8x8 output
    // gives sides 8, 4, 2, 1 and so 4 mips; the lower bound keeps the count valid if the extent
    // gives 0.
    const std::array<std::uint32_t, 3> mips = {std::max(ResolveHiZMipCount(width, height), 1u), 1, 1};
    for (std::size_t i = 0; i < guides.size(); ++i) {
        if (!Wrap(context, guides[i].first, guides[i].second, width, height, mips[i])) {
            throw std::runtime_error("NRI SSR input wrapping failed");
        }
        guideViews[i] = NriInteropAccess::TextureView(context, guides[i].first, false);
        if (guideViews[i] == nullptr) {
            throw std::runtime_error("NRI SSR input view failed");
        }
    }
    const nri::CoreInterface& core = *objects.core;
    // Of the ten bindings in a set, five are textures, two samplers, and one each a storage
    // texture, a constant buffer and a structured buffer. For 16 sets that makes 80 textures and
    // 32 samplers.
    nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = kMostSets;
    poolDesc.textureMaxNum = 5 * kMostSets;
    poolDesc.storageTextureMaxNum = kMostSets;
    poolDesc.samplerMaxNum = 2 * kMostSets;
    poolDesc.constantBufferMaxNum = kMostSets;
    poolDesc.bufferMaxNum = kMostSets;
    if (core.CreateDescriptorPool(*NriInteropAccess::Device(context), poolDesc, pool) != nri::Result::SUCCESS ||
        pool == nullptr) {
        pool = nullptr;
        throw std::runtime_error("NRI SSR descriptor pool failed");
    }
    // All sets are taken now, so adding a colour later needs no allocation and only writes sets
    // that no earlier colour used.
    if (core.AllocateDescriptorSets(*pool, *objects.layout, 0, sets.data(), kMostSets) != nri::Result::SUCCESS) {
        sets = {};
        throw std::runtime_error("NRI SSR descriptor sets failed");
    }
    for (nri::DescriptorSet* set : sets) {
        if (set == nullptr) {
            throw std::runtime_error("NRI SSR descriptor sets failed");
        }
    }
    AddColorSet(color);
}

// Fills the next four sets for one colour image and makes it current. colorSetCount must be below
// kMostColorSets, which Configure checks. Everything that can throw comes before the first write
// to colorSets, so a failure leaves the existing colours usable.
void HiZReflectionPass::Impl::AddColorSet(VkImage color) {
    NriInteropContext& context = *objects.context;
    if (!Wrap(context, color, colorFormat, width, height, 1)) {
        throw std::runtime_error("NRI SSR input wrapping failed");
    }
    const nri::Descriptor* colorView = NriInteropAccess::TextureView(context, color, false);
    if (colorView == nullptr) {
        throw std::runtime_error("NRI SSR input view failed");
    }
    const nri::Descriptor* scratchSampled = NriInteropAccess::TextureView(context, scratch.image, false);
    const nri::Descriptor* scratchStorage = NriInteropAccess::TextureView(context, scratch.image, true);
    const nri::Descriptor* outputStorage = NriInteropAccess::TextureView(context, output.image, true);
    if (scratchSampled == nullptr || scratchStorage == nullptr || outputStorage == nullptr) {
        throw std::runtime_error("NRI SSR storage view failed");
    }
    ColorSet& colorSet = colorSets[colorSetCount];
    colorSet.color = color;
    const nri::CoreInterface& core = *objects.core;
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
        // The four sets of a colour lie together, the trace sets before the filter sets. Colour 2
        // with slot 1 uses set 9 for the trace and set 11 for the filter.
        colorSet.trace[slot] = sets[colorSetCount * kSetsPerColor + slot];
        colorSet.filter[slot] = sets[colorSetCount * kSetsPerColor + kSlots + slot];
        const SlotBuffers& buffers = slots[slot];
        // Binding 8 is the filter's scene colour; the trace set holds the same image so it is complete.
        const std::array<const nri::Descriptor*, kBindings> trace = {
            colorView,       guideViews[0],  guideViews[1],       guideViews[2], scratchStorage,
            objects.sampler, nearestSampler, buffers.uniformView, colorView,     buffers.mapView};
        // Differs from the trace set in two places: binding 0 reads the scratch image instead of
        // the scene colour, and binding 4 writes the output instead of the scratch image.
        const std::array<const nri::Descriptor*, kBindings> filter = {
            scratchSampled,  guideViews[0],  guideViews[1],       guideViews[2], outputStorage,
            objects.sampler, nearestSampler, buffers.uniformView, colorView,     buffers.mapView};
        for (const auto& [set, views] :
             {std::pair{colorSet.trace[slot], &trace}, std::pair{colorSet.filter[slot], &filter}}) {
            std::array<nri::DescriptorRangeUpdateDesc, kBindings> updates{};
            for (std::uint32_t i = 0; i < kBindings; ++i) {
                // Range i holds the single descriptor of binding i, so the order of the two arrays
                // above decides what the shader sees.
                updates[i] = {&(*views)[i], 1, 0};
            }
            core.UpdateDescriptorRanges(*set, 0, kBindings, updates.data());
        }
    }
    // Counted only once both slots are written, so the set is not offered for reuse before it is
    // complete.
    currentColorSet = colorSetCount++;
}

// Releases what depends on the images and leaves pipelines, samplers and slot buffers alone. The
// pool goes before the scratch image because its sets refer to views of that image. Nothing here
// waits for the GPU; Configure does so before replacing a live configuration.
void HiZReflectionPass::Impl::InvalidateScreenResources() {
    objects.DestroyPool(pool);
    sets = {};
    colorSets = {};
    colorSetCount = 0;
    currentColorSet = 0;
    if (objects.context != nullptr && scratch.image != VK_NULL_HANDLE) {
        objects.context->DestroyOwnedTexture(scratch.image);
    }
    scratch = {};
    // Forgets the destroyed image's state. Vulkan may hand out the same handle value again, and a
    // new scratch image must not inherit the old access.
    scratchTracker.Clear();
    output = {};
    outputTracker = nullptr;
    guideViews = {};
    hiz = VK_NULL_HANDLE;
    normal = VK_NULL_HANDLE;
    material = VK_NULL_HANDLE;
    colorFormat = VK_FORMAT_UNDEFINED;
    hizFormat = VK_FORMAT_UNDEFINED;
    normalFormat = VK_FORMAT_UNDEFINED;
    materialFormat = VK_FORMAT_UNDEFINED;
    width = 0;
    height = 0;
    barriersOwnedByNri = false;
    execution = {};
}

HiZReflectionPass::HiZReflectionPass() : impl_(std::make_unique<Impl>()) {}

HiZReflectionPass::~HiZReflectionPass() {
    Shutdown();
}

bool HiZReflectionPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    // With a script set, no device object is created and the script decides the result.
    if (impl_->scripting.Scripted()) {
        return Available();
    }
    Shutdown();
    Impl& impl = *impl_;
    if (!impl.objects.Begin(device, context, impl.reason)) {
        return false;
    }
    // Any std::exception below becomes the reason text. Objects already made stay in Impl with
    // available false until the next Shutdown, which Initialize itself runs first when called
    // again.
    try {
        RequireEffectPassStorageFormat(physicalDevice, kOutputFormat, false, "RGBA16F SSR storage is unavailable");
        nri::Device& nriDevice = impl.objects.RequireDevice("NRI SSR device is unavailable");
        // The position in this list is the binding number, so it must agree with the view arrays
        // in AddColorSet and with both shaders.
        constexpr std::array<nri::DescriptorType, kBindings> kLayout = {
            nri::DescriptorType::TEXTURE,          nri::DescriptorType::TEXTURE,         nri::DescriptorType::TEXTURE,
            nri::DescriptorType::TEXTURE,          nri::DescriptorType::STORAGE_TEXTURE, nri::DescriptorType::SAMPLER,
            nri::DescriptorType::SAMPLER,          nri::DescriptorType::CONSTANT_BUFFER, nri::DescriptorType::TEXTURE,
            nri::DescriptorType::STRUCTURED_BUFFER};
        impl.objects.CreateLayout(kLayout, sizeof(ReflectionPush), "NRI SSR pipeline layout failed");
        const std::string traceFailure = std::string("NRI ") + kHiZReflectionShaderName + " pipeline failed";
        impl.objects.CreatePipeline(BuildHiZReflectionComputeShader(), kHiZReflectionShaderName, traceFailure.c_str());
        // The filter pipeline shares the layout: made by a second pass over the same helper.
        nri::Pipeline* trace = impl.objects.pipeline;
        // The helper leaves its result in objects.pipeline, so the trace pipeline is parked in a
        // local and the slot emptied. The catch puts it back before rethrowing, otherwise nothing
        // would hold the trace pipeline any more.
        impl.objects.pipeline = nullptr;
        const std::string filterFailure = std::string("NRI ") + kHiZReflectionFilterShaderName + " pipeline failed";
        try {
            impl.objects.CreatePipeline(BuildHiZReflectionBilateralFilterShader(), kHiZReflectionFilterShaderName,
                                        filterFailure.c_str());
        } catch (...) {
            impl.objects.pipeline = trace;
            throw;
        }
        impl.filterPipeline = impl.objects.pipeline;
        impl.objects.pipeline = trace;
        impl.objects.CreateSampler(false, "NRI SSR sampler failed");
        // The same exchange for samplers: the nearest one moves to its own member, and the linear
        // one made next stays in objects.
        impl.nearestSampler = impl.objects.sampler;
        impl.objects.sampler = nullptr;
        try {
            impl.objects.CreateSampler(true, "NRI SSR sampler failed");
        } catch (...) {
            // Destroyed and nulled here, so Shutdown does not meet a handle that is already gone.
            impl.objects.core->DestroyDescriptor(impl.nearestSampler);
            impl.nearestSampler = nullptr;
            throw;
        }
        impl.CreateSlotBuffers(nriDevice);
    } catch (const std::exception& error) {
        impl.reason = error.what();
        return false;
    }
    impl.available = true;
    impl.reason.clear();
    return true;
}

// Reuses as much as it can. A known colour just switches the current set, a new colour adds sets
// while there is room, and any other change rebuilds all screen resources. A binding or image that
// fails the first check returns before the stored configuration is changed.
bool HiZReflectionPass::Configure(const NriEffectGraphTransientImageBinding& output, VkImage color,
                                  VkFormat colorFormat, VkImage hiz, VkFormat hizFormat, VkImage normalGuide,
                                  VkFormat normalFormat, VkImage materialGuide, VkFormat materialFormat) {
    Impl& impl = *impl_;
    if (impl.scripting.Scripted()) {
        return impl.scripting.Configure(&output, impl.scripting.ScriptAvailable());
    }
    if (!impl.available || !EffectPassOutputBindingHolds(output, EffectResource::Reflections, kOutputFormat) ||
        color == VK_NULL_HANDLE || hiz == VK_NULL_HANDLE || normalGuide == VK_NULL_HANDLE ||
        materialGuide == VK_NULL_HANDLE) {
        return false;
    }
    if (impl.SameExceptColor(output, colorFormat, hiz, hizFormat, normalGuide, normalFormat, materialGuide,
                             materialFormat)) {
        // Colour images may alternate between frames; a match here costs no descriptor write and
        // no wait.
        for (std::uint32_t k = 0; k < impl.colorSetCount; ++k) {
            if (impl.colorSets[k].color == color) {
                impl.currentColorSet = k;
                return true;
            }
        }
        // Needs no wait for the GPU, because the sets written have not been used by any recorded
        // work. Colours A, B, C and D fill places 0 to 3; a fifth, E, falls through, and after the
        // rebuild only E is held, at place 0.
        if (impl.colorSetCount < kMostColorSets) {
            try {
                impl.AddColorSet(color);
            } catch (const std::exception& error) {
                impl.reason = error.what();
                return false;
            }
            return true;
        }
        // A fifth colour image: every set is rebuilt below, once the GPU is done with them.
    }
    // The old scratch image and sets may still be read by recorded work.
    if (impl.width != 0 && !impl.objects.context->CompleteRecordedWork()) {
        return false;
    }
    impl.InvalidateScreenResources();
    // Stored after the invalidation, which would clear them, and before CreateScreenResources,
    // which reads them.
    impl.hiz = hiz;
    impl.normal = normalGuide;
    impl.material = materialGuide;
    impl.colorFormat = colorFormat;
    impl.hizFormat = hizFormat;
    impl.normalFormat = normalFormat;
    impl.materialFormat = materialFormat;
    try {
        impl.CreateScreenResources(output, color);
    } catch (const std::exception& error) {
        // Releases whatever was made before the throw, so width is 0 again and Execute refuses to
        // run.
        impl.InvalidateScreenResources();
        impl.reason = error.what();
        return false;
    }
    impl.reason.clear();
    return true;
}

// Copies the water data, then records trace and filter into the frame slot's command buffer. It
// returns true only when both dispatches and all barriers were recorded; after a later failure the
// commands recorded so far remain in the buffer.
bool HiZReflectionPass::Execute(VkCommandBuffer, std::uint32_t frameSlot, std::uint32_t hizMipCount,
                                const PicaPerspectiveCameraState& camera, const EffectsSettings& settings,
                                const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates,
                                const HiZWaterUniforms& water, const RendererDuomar::PicaWaterMap* map,
                                std::uint64_t mapSerial) {
    Impl& impl = *impl_;
    if (impl.scripting.Scripted()) {
        return impl.scripting.Execute(impl.scripting.ScriptAvailable());
    }
    const EffectPassOutputBarrier* entry = UsableEffectPassEntry(plan, EffectResource::Reflections);
    Impl::SlotBuffers& buffers = impl.slots[frameSlot & 1];
    if (!impl.available || entry == nullptr || impl.width == 0 || impl.colorSetCount == 0 ||
        impl.outputTracker == nullptr || buffers.uniformMapped == nullptr || buffers.mapMapped == nullptr) {
        return false;
    }
    std::memcpy(buffers.uniformMapped, &water, sizeof(water));
    // The serial is kept per slot, so a new map is copied once into each: with serial 7, slots 0
    // and 1 each copy it on first use and then skip it. A null map or one of another size leaves
    // the earlier contents in place, and a failed copy leaves the serial unset so that it is tried
    // again.
    if (map != nullptr && map->size == kHiZWaterMapSide && buffers.uploadedSerial != mapSerial) {
        const std::span<std::array<float, 4>> cells(static_cast<std::array<float, 4>*>(buffers.mapMapped),
                                                    kHiZWaterMapBytes / 16);
        if (CopyHiZWaterMap(*map, cells)) {
            buffers.uploadedSerial = mapSerial;
            ++impl.mapUploads;
        }
    }
    NriInteropContext& context = *impl.objects.context;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commandBuffer == nullptr) {
        return false;
    }
    const ReflectionSettings& reflections = settings.Reflections;
    ReflectionPush push;
    push.extent[0] = impl.width;
    push.extent[1] = impl.height;
    // The width and height are not zero here, because Configure accepts no empty output and an
    // unconfigured pass has already returned.
    push.inverseSize[0] = 1.0f / static_cast<float>(impl.width);
    push.inverseSize[1] = 1.0f / static_cast<float>(impl.height);
    push.strength = reflections.Strength;
    push.maxDistance = reflections.MaxDistance;
    push.thickness = reflections.Thickness;
    push.edgeFade = reflections.EdgeFade;
    push.maxSteps = reflections.MaxSteps;
    push.hizMipCount = hizMipCount;
    push.projectionScaleX = camera.projection[0];
    push.projectionScaleY = camera.projection[5];
    push.projectionOffsetX = camera.projection[8];
    push.projectionOffsetY = camera.projection[9];
    push.nearPlane = camera.nearPlane;
    push.farPlane = camera.farPlane;
    push.roughnessBias = reflections.RoughnessBias;
    push.normalSigma = kNormalSigma;
    // Zero means no coordinates were given. Otherwise bit 0 is set and the value sits in the bits
    // above it, so value 0 still differs from none: 0 gives 1, and 3 gives 7.
    push.surfaceOrientation =
        coordinates.has_value() ? 1u + 2u * (static_cast<std::uint32_t>(*coordinates) & 0x7fu) : 0u;

    impl.barriersOwnedByNri = false;
    impl.execution = plan.BeginOutputExecution(EffectResource::Reflections, 1);
    // One batch: the scratch image to storage write (the pass's own), the output to the plan's write state.
    std::array<NriTextureTransitionDesc, 2> batch{};
    // Both transitions are only planned here and are committed after the barrier call succeeds.
    // The scratch image is logged as private and the output as a graph transition, which keeps the
    // pass's own barriers apart from those the plan asked for.
    batch[0] = {impl.scratch.image,
                impl.scratchTracker.PlanTransition(Key(impl.scratch.image), {ResourceAccess::ComputeStorage, 0}), 0, 1};
    batch[1] = {impl.output.image, impl.outputTracker->PlanTransition(Key(impl.output.image), {entry->writeAccess, 0}),
                0, 1};
    if (!NriInteropAccess::CmdTextureBarriers(context, frameSlot, batch.data(), 2)) {
        return false;
    }
    impl.scratchTracker.Commit(batch[0].transition);
    impl.execution.RecordPrivateTransition(batch[0].transition);
    impl.outputTracker->Commit(batch[1].transition);
    impl.execution.RecordGraphTransition(batch[1].transition);

    const nri::CoreInterface& core = *impl.objects.core;
    const Impl::ColorSet& colorSet = impl.colorSets[impl.currentColorSet];
    // Rounds up to whole groups of eight: a width of 400 gives 50 groups, and 401 gives 51.
    const std::uint32_t groupsX = (impl.width + 7) / 8;
    const std::uint32_t groupsY = (impl.height + 7) / 8;
    core.CmdSetDescriptorPool(*commandBuffer, *impl.pool);
    core.CmdSetPipelineLayout(*commandBuffer, nri::BindPoint::COMPUTE, *impl.objects.layout);
    core.CmdSetPipeline(*commandBuffer, *impl.objects.pipeline);
    core.CmdSetDescriptorSet(*commandBuffer, 0, *colorSet.trace[frameSlot & 1]);
    core.CmdSetRootConstants(*commandBuffer, 0, &push, sizeof(push));
    core.CmdDispatch(*commandBuffer, {groupsX, groupsY, 1});

    // The filter samples what the trace has just written, so this barrier must lie between the two
    // dispatches for those writes to be finished and visible.
    const ResourceTransition sampled =
        impl.scratchTracker.PlanTransition(Key(impl.scratch.image), {ResourceAccess::ShaderRead, 0});
    if (!NriInteropAccess::CmdTextureBarrier(context, frameSlot, impl.scratch.image, sampled, 0, 1)) {
        return false;
    }
    impl.scratchTracker.Commit(sampled);
    impl.execution.RecordPrivateTransition(sampled);
    // Pool and layout stay bound, as both pipelines share them; only the pipeline and the set
    // change, and the same constants are sent again.
    core.CmdSetPipeline(*commandBuffer, *impl.filterPipeline);
    core.CmdSetDescriptorSet(*commandBuffer, 0, *colorSet.filter[frameSlot & 1]);
    core.CmdSetRootConstants(*commandBuffer, 0, &push, sizeof(push));
    core.CmdDispatch(*commandBuffer, {groupsX, groupsY, 1});

    // Leaves the output in the access the plan names for whatever uses it next, and logs it with
    // the graph transitions.
    if (!RecordEffectPassGraphTransition(context, frameSlot, impl.output.image, *impl.outputTracker, entry->finalAccess,
                                         impl.execution)) {
        return false;
    }
    impl.barriersOwnedByNri = true;
    return true;
}

void HiZReflectionPass::InvalidateScreenResources() {
    impl_->scripting.Invalidate();
    impl_->InvalidateScreenResources();
}

// Releases in order of dependence: screen resources, slot buffers, then samplers and pipelines.
// The second sampler and the filter pipeline are destroyed by hand because objects has room for
// just one of each. objects.sampler is nulled so that objects.Destroy does not meet it again.
void HiZReflectionPass::Shutdown() {
    Impl& impl = *impl_;
    impl.InvalidateScreenResources();
    impl.DestroySlotBuffers();
    if (impl.objects.core.has_value()) {
        impl.objects.core->DestroyDescriptor(impl.nearestSampler);
        impl.objects.core->DestroyDescriptor(impl.objects.sampler);
        impl.objects.sampler = nullptr;
        impl.objects.core->DestroyPipeline(impl.filterPipeline);
    }
    impl.objects.Destroy();
    // The script is carried over the reset, so a scripted pass stays scripted after Shutdown,
    // while everything else returns to its initial value.
    EffectPassScriptHolder scripting = std::move(impl.scripting);
    impl = Impl{};
    impl.scripting = std::move(scripting);
    impl.scripting.Invalidate();
}

// The script's answer takes precedence over the device state, here and in the getters that test
// Scripted below.
bool HiZReflectionPass::Available() const {
    return impl_->scripting.Scripted() ? impl_->scripting.ScriptAvailable() : impl_->available;
}
VkImage HiZReflectionPass::OutputImage() const {
    const Impl& impl = *impl_;
    return impl.scripting.Scripted() ? impl.scripting.OutputOrNone().image : impl.output.image;
}
VkImageView HiZReflectionPass::OutputView() const {
    const Impl& impl = *impl_;
    return impl.scripting.Scripted() ? impl.scripting.OutputOrNone().view : impl.output.shaderResourceView;
}
bool HiZReflectionPass::OutputsOwnedByNri() const {
    const Impl& impl = *impl_;
    if (impl.scripting.Scripted()) {
        return impl.scripting.OutputOwnedByNri();
    }
    // Both the scratch image and the output must belong to the context; one foreign image makes
    // the answer false.
    return impl.objects.context != nullptr && impl.scratch.image != VK_NULL_HANDLE &&
           impl.output.image != VK_NULL_HANDLE && impl.objects.context->OwnsTexture(impl.scratch.image) &&
           impl.objects.context->OwnsTexture(impl.output.image);
}
bool HiZReflectionPass::ComputeOwnedByNri() const {
    const Impl& impl = *impl_;
    if (impl.scripting.Scripted()) {
        return impl.scripting.ScriptAvailable();
    }
    // The pool exists only while images are configured, so this is false between Initialize and
    // the first successful Configure.
    return impl.available && impl.objects.pipeline != nullptr && impl.filterPipeline != nullptr && impl.pool != nullptr;
}
bool HiZReflectionPass::BarriersOwnedByNri() const {
    return impl_->barriersOwnedByNri;
}
const EffectPassBarrierExecution& HiZReflectionPass::LastBarrierExecution() const {
    return impl_->scripting.Scripted() ? impl_->scripting.Barriers() : impl_->execution;
}
const std::string& HiZReflectionPass::UnavailableReason() const {
    const Impl& impl = *impl_;
    return impl.scripting.Scripted() ? impl.scripting.Script()->reason : impl.reason;
}
void HiZReflectionPass::SetScriptForTesting(std::optional<EffectPassScript> script) {
    impl_->scripting.Set(std::move(script));
}
const EffectPassCalls& HiZReflectionPass::CallsForTesting() const {
    return impl_->scripting.Calls();
}
VkImage HiZReflectionPass::ScratchImageForTesting() const {
    return impl_->scratch.image;
}
std::uint32_t HiZReflectionPass::ColorSetCountForTesting() const {
    return impl_->colorSetCount;
}
std::uint32_t HiZReflectionPass::MapUploadsForTesting() const {
    return impl_->mapUploads;
}
// Reads the mapped memory of the slot that Execute would use for this frame slot; null while no
// buffers exist.
const std::array<float, 4>* HiZReflectionPass::MappedWaterMapForTesting(std::uint32_t frameSlot) const {
    return static_cast<const std::array<float, 4>*>(impl_->slots[frameSlot & 1].mapMapped);
}

}  // namespace Frelk::Wexor
