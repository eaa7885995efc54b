#pragma once
// The state of the directional shadow pass behind its interface, shared by the file that creates and
// destroys its objects and the file that records the map.
#include <vulkan/vulkan.h>

#include <array>
#include <memory>
#include <span>
#include <unordered_map>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/nri/NriComputePipelineLayout.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterPipelines.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterRules.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowTargets.h"
#include "frelk/wexor/passes/shadows/NriPointShadowCasterPipelines.h"
#include "frelk/wexor/passes/shadows/NriPointShadowTargets.h"
#include "frelk/wexor/passes/shadows/NriRoomShadowShellReplacement.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/shadows/DirectionalShadowFramePlan.h"
#include "frelk/wexor/shadows/ShadowCasterStabilityTrace.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

inline constexpr const char* kDirectionalShadowNotInitialized = "NRI directional shadow pass is not initialized";
inline constexpr std::uint32_t kCasterRootConstantBytes = 64;
inline constexpr std::uint32_t kContactRootConstantBytes = 48;
inline constexpr std::uint32_t kDirectionalShadowFrameSlots = 2;

// Set 0 of the caster layout: the draw's PICA vertex uniforms (0), the shadow transform block (30), and for
// the alpha caster program the draw's textures, fragment uniforms and samplers.
inline constexpr std::array<nri::DescriptorRangeDesc, 11> kCasterRanges{{
    {0, 1, nri::DescriptorType::CONSTANT_BUFFER, nri::Stage::VERTEX_SHADER},
    {30, 1, nri::DescriptorType::CONSTANT_BUFFER, nri::Stage::VERTEX_SHADER},
    {1, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER},
    {2, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER},
    {3, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER},
    {4, 1, nri::DescriptorType::CONSTANT_BUFFER, nri::Stage::FRAGMENT_SHADER},
    {7, 1, nri::DescriptorType::SAMPLER, nri::Stage::FRAGMENT_SHADER},
    {8, 1, nri::DescriptorType::SAMPLER, nri::Stage::FRAGMENT_SHADER},
    {9, 1, nri::DescriptorType::SAMPLER, nri::Stage::FRAGMENT_SHADER},
    {13, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER},
    {14, 1, nri::DescriptorType::SAMPLER, nri::Stage::FRAGMENT_SHADER},
}};
// Per caster set: four textures, three constant buffers, four samplers.
inline constexpr std::uint32_t kCasterTextures = 4;
inline constexpr std::uint32_t kCasterConstantBuffers = 3;
inline constexpr std::uint32_t kCasterSamplers = 4;

// A contact caster's uniform slot as its last contact step in the frame slot left it: the buffers and
// ranges it was bound from (under one buffer generation), its view matrix and inverse, the buffer views it
// owns and every descriptor its set holds. The next contact step in the slot compares the caster's draw
// against it and writes only what differs; any other write to the slot's set clears `written`.
struct DirectionalShadowContactBinding {
    std::uint64_t bufferGeneration = 0;
    VkBuffer uniformHandle = VK_NULL_HANDLE;
    VkBuffer vertexHandle = VK_NULL_HANDLE;
    std::uint64_t uniformBufferSize = 0;
    std::uint64_t vertexBufferSize = 0;
    nri::Buffer* uniforms = nullptr;
    nri::Buffer* vertices = nullptr;
    RendererDuomar::PicaSceneUniformRange vertexRange;
    RendererDuomar::PicaSceneUniformRange fragmentRange;
    nri::Descriptor* vertexView = nullptr;
    nri::Descriptor* fragmentView = nullptr;
    bool inverseValid = false;
    std::array<float, 16> worldToView{};
    std::array<float, 16> viewToWorld{};
    bool written = false;
    bool withoutAlpha = false;  // written for a caster without the alpha caster program
    std::array<const nri::Descriptor*, kCasterRanges.size()> descriptors{};
    std::array<std::uint64_t, 4> textureGenerations{};
};

// A contact caster's pipeline as last looked up, with the inputs of its key.
struct DirectionalShadowContactPipeline {
    bool valid = false;
    DirectionalShadowCasterPipelineInputs inputs;
    nri::Pipeline* pipeline = nullptr;
};

// The uniform arena and caster sets of one frame slot; one cursor hands out both from the bottom, and the
// contact casters take theirs from the top (slot kDirectionalShadowArenaSlots - 1 - i for the i-th drawn),
// so each keeps its slot from frame to frame whatever the maps before it bound.
struct DirectionalShadowFrameDescriptors {
    nri::DescriptorPool* casterPool = nullptr;
    std::vector<nri::DescriptorSet*> casterSets;
    nri::Buffer* uniformBuffer = nullptr;
    std::vector<nri::Descriptor*> uniformViews;
    void* mapped = nullptr;
    std::uint32_t stride = 0;
    std::vector<nri::Descriptor*> perFrameDescriptors;  // made for casters during the slot's current frame
    std::uint64_t frameId = 0;
    std::uint32_t cursor = 0;
    nri::DescriptorPool* contactPool = nullptr;
    nri::DescriptorSet* contactSet = nullptr;
    std::uint32_t contactCursor = 0;  // contact sets used in the slot's current frame (at most 1)
    // The lowest slot the contact casters took in the slot's current frame (the arena's size when none):
    // the cursor stops below it, and a second contact step in the frame finds the top taken.
    std::uint32_t contactTop = kDirectionalShadowArenaSlots;
    std::vector<DirectionalShadowContactBinding> contactBindings;  // by i
};

// What one caster is drawn with in one layout slot: its pipeline, its vertex buffer (the draw's wrapped
// buffer or the shell's) and the descriptor set of its uniform slot.
struct DirectionalShadowPreparedCaster {
    nri::Pipeline* pipeline = nullptr;
    nri::Buffer* vertexBuffer = nullptr;
    nri::DescriptorSet* set = nullptr;
};

// One caster of the point maps: its pipeline and, once a face has drawn it, what it is bound with.
struct PointShadowMapCaster {
    const RendererDuomar::PicaResolvedDrawRecord* record = nullptr;
    nri::Pipeline* pipeline = nullptr;
    DirectionalShadowPreparedCaster prepared;
    bool bound = false;
};

// Whether the anchor authorized the named pass, before the first opaque draw (stage 3) or at stage 9, on
// the surface of the desc's own target.
bool ShadowPassAuthorizedOnTarget(std::string_view passName, const Renderer::ExtensionPassAuthorization& authorization,
                                  const Renderer::ExtensionSurfaceIdentity& surface,
                                  const RendererDuomar::ShadowTargetKey& target);

// The view's scene frame when both the view and that frame are the executed frame's (id and slot); null
// otherwise.
const PicaSceneFrame* ShadowExecutionSceneFrame(const NativeSceneView& view, std::uint64_t frameIndex,
                                                std::uint32_t frameSlot);

struct NriDirectionalShadowPass::Impl {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    NriInteropContext* context = nullptr;
    std::uint32_t maximumImageDimension = 0;
    EffectPassDeviceObjects objects;  // the NRI table and device, the caster layout and the contact sampler
    std::string reason = kDirectionalShadowNotInitialized;
    VkSampler receiverSampler = VK_NULL_HANDLE;
    nri::PipelineLayout* contactLayout = nullptr;
    std::array<DirectionalShadowFrameDescriptors, kDirectionalShadowFrameSlots> frames;
    NriDirectionalShadowTargets targets;
    NriDirectionalShadowCasterPipelines casterPipelines;

    bool usedNativeLight = false;
    std::uint32_t casterCount = 0;
    std::uint32_t alphaCasterCount = 0;
    RendererDuomar::DirectionalShadowLightTelemetry lightTelemetry;
    RendererDuomar::VirtualShadowKeyframeTelemetry keyframeTelemetry;
    std::uint8_t stage = 0;
    EffectPassBarrierExecution barrierExecution;
    PointShadowTelemetry pointTelemetry;
    NriPointShadowCasterPipelines pointPipelines;
    NriPointShadowTargets pointTargets;
    // The point execution's lights and casters; kept for their capacity.
    std::vector<RendererDuomar::PointShadowLight> pointLights;
    std::vector<PointShadowMapCaster> pointCasters;

    // The frame's casters and their cache records, and what each layout slot drew them with; kept for
    // their capacity.
    std::vector<NriDirectionalShadowCaster> casters;
    std::vector<RendererDuomar::VirtualShadowCaster> casterRecords;
    std::vector<const RendererDuomar::PicaResolvedDrawRecord*> contactCasters;  // the native casters kept
    std::vector<RendererDuomar::VirtualShadowCaster> slotCasterRecords;
    std::array<std::vector<DirectionalShadowPreparedCaster>, 3> prepared;
    std::vector<std::uint8_t> referenced;
    std::unordered_map<std::uint64_t, nri::Descriptor*> samplers;  // by the hash of their description
    RoomShadowShellReportLimiter shellReportLimiter;
    NriOwnedTexture2D placeholderTexture;  // 1 x 1, for texture ranges no caster program reads
    nri::Descriptor* placeholderView = nullptr;
    nri::Descriptor* placeholderSampler = nullptr;

    // One contact compute pipeline per length class, and the classes that failed (not retried until
    // Shutdown).
    std::array<nri::Pipeline*, 3> contactPipelines{};
    std::array<bool, 3> contactPipelineFailed{};
    // The contact casters' pipeline lookups by their place in the caster list, and the step's scratch
    // lists.
    std::vector<DirectionalShadowContactPipeline> contactCasterPipelines;
    std::vector<DirectionalShadowPreparedCaster> contactPrepared;
    std::vector<const RendererDuomar::PicaResolvedDrawRecord*> contactDrawn;
    // The caster stability trace, made on the first sampled execution, with its scratch lists.
    std::unique_ptr<ShadowCasterStabilityTrace> casterTrace;
    std::vector<ShadowCasterTraceSample> traceSamples;
    std::vector<std::string> traceLines;

    const nri::CoreInterface& Core() const { return *objects.core; }

    // Begins depth-only rendering of casters into a map's atlas, keeping what it holds, with the frame
    // slot's caster pool and the caster layout bound; false when the atlas has no depth view. Both the
    // directional pages and the point faces draw this way.
    bool BeginCasterRendering(nri::CommandBuffer& commandBuffer, const DirectionalShadowFrameDescriptors& frame,
                              VkImage atlas);

    // Contact shadows (NriDirectionalShadowContactShadows.cpp). The pipeline of a length class 0..2, made
    // on first use; null for a larger length or one that failed.
    nri::Pipeline* ContactPipeline(std::uint32_t length);
    void DestroyContactPipelines();
    // The contact depth of the casters and the contact output of one target; false (silently) on any
    // failure, and the receivers then see no contact shadow.
    bool RenderContactShadows(const NriDirectionalShadowExecuteDesc& desc, nri::CommandBuffer& commandBuffer,
                              DirectionalShadowFrameDescriptors& frame, const PicaSceneFrame& sceneFrame,
                              std::span<const RendererDuomar::PicaResolvedDrawRecord* const> casterDraws,
                              const DirectionalShadowFramePlan& plan,
                              NriDirectionalShadowTargets::TargetHistory& history,
                              const std::array<float, 16>& contactMatrix, const std::array<float, 3>& lightDirection,
                              const EffectPassOutputBarrier& contactEntry);
    // The contact step of an execution whose receiver state is published: runs when the entry, the
    // settings, the target size and the selected draw's camera allow it and, on success, marks the receiver
    // state's contact shadow valid with its matrix.
    void RunContactStep(const NriDirectionalShadowExecuteDesc& desc, const EffectPassBarrierPlan& barrierPlan,
                        nri::CommandBuffer& commandBuffer, DirectionalShadowFrameDescriptors& frame,
                        const PicaSceneFrame& sceneFrame, const RendererDuomar::PicaResolvedDrawRecord& selected,
                        const DirectionalShadowFramePlan& plan, NriDirectionalShadowTargets::TargetHistory& history);

    // The caster stability trace (NriDirectionalShadowCasterTrace.cpp): samples the frame's native casters
    // and prints the lines produced; Flush prints what is pending (the destructor's call).
    void SampleCasterTrace(const NriDirectionalShadowExecuteDesc& desc);
    void FlushCasterTrace();

    // The map of one target for one frame (NriDirectionalShadowMapExecution.cpp).
    bool ExecuteMap(const NriDirectionalShadowExecuteDesc& desc, const NativeSceneView& view,
                    const EffectPassBarrierPlan& plan, bool available);
    // The point maps of one target for one frame (NriPointShadowMapExecution.cpp).
    bool ExecutePointMaps(const NriPointShadowExecuteDesc& desc, const NativeSceneView& view,
                          const EffectPassBarrierPlan& plan, bool available);
    nri::Pipeline* GetOrCreatePointPipeline(const RendererDuomar::PicaResolvedDrawRecord& record) {
        return pointPipelines.GetOrCreate(record);
    }
    PointShadowTarget* EnsurePointTarget(const RendererDuomar::ShadowTargetKey& key,
                                         const RendererDuomar::PointShadowLayout& layout, std::uint64_t frameId) {
        return pointTargets.Ensure(key, layout, frameId, targets);
    }
    // The frame slot's uniform arena and caster sets for that frame: the first call of a new frame id
    // frees what the slot's previous frame made and starts its cursor at 0. Null when the slot has none.
    DirectionalShadowFrameDescriptors* BeginFrameDescriptors(std::uint32_t frameSlot, std::uint64_t frameId);
    // Binds a native caster to the next uniform slot: its vertex uniforms, its transform block and, with
    // the alpha caster program, its textures and fragment uniforms. False before any descriptor is written
    // when a range lies outside its buffer, the view does not invert or no slot is left.
    bool BindCaster(DirectionalShadowFrameDescriptors& frame, const PicaSceneFrame& sceneFrame,
                    const RendererDuomar::PicaResolvedDrawRecord& record, const std::array<float, 16>& lightMatrix,
                    DirectionalShadowPreparedCaster& prepared);
    // The same into slot k, given free. With `kept` (a contact caster's binding of that slot), what its
    // draw shares with the binding is taken from it (the wrapped buffers, the inverse, the buffer views)
    // and the set is written only when a descriptor differs; `kept` then describes the slot.
    bool BindCasterAt(DirectionalShadowFrameDescriptors& frame, const PicaSceneFrame& sceneFrame,
                      const RendererDuomar::PicaResolvedDrawRecord& record, const std::array<float, 16>& lightMatrix,
                      std::uint32_t k, DirectionalShadowContactBinding* kept,
                      DirectionalShadowPreparedCaster& prepared);
    // The contact casters' pipeline (null: not drawn), looked up again only when the inputs of its key
    // differ from those of the lookup kept for place i.
    nri::Pipeline* ContactCasterPipeline(std::size_t i, const RendererDuomar::PicaResolvedDrawRecord& record,
                                         const DirectionalShadowFramePlan& plan);
    // Writes every range of caster set k: the given descriptors, the slot's uniform view at binding 30, and
    // placeholders where none is given.
    void WriteCasterSet(DirectionalShadowFrameDescriptors& frame, std::uint32_t k,
                        std::array<const nri::Descriptor*, kCasterRanges.size()> descriptors);
    // What WriteCasterSet writes into set k for the given descriptors.
    std::array<const nri::Descriptor*, kCasterRanges.size()> CasterSetDescriptors(
        const DirectionalShadowFrameDescriptors& frame, std::uint32_t k,
        std::array<const nri::Descriptor*, kCasterRanges.size()> descriptors) const;
    // The scene texture as a sampled view, or null without an image or extent.
    nri::Descriptor* SampledView(const RendererDuomar::PicaSceneTextureBinding& binding);
    // The sampler of the scene texture's state, cached for the pass's life; null when it cannot be made.
    nri::Descriptor* Sampler(const RendererDuomar::PicaSceneTextureBinding& binding);
    void DestroySamplers() {
        for (auto& [key, sampler] : samplers) {
            Core().DestroyDescriptor(sampler);
        }
        samplers.clear();
        Core().DestroyDescriptor(placeholderSampler);
        placeholderSampler = nullptr;
    }

    void CreatePlaceholders(nri::Device& nriDevice) {
        if (!context->CreateOwnedTexture2D(1, 1, VK_FORMAT_R8G8B8A8_UNORM, placeholderTexture)) {
            throw std::runtime_error("NRI directional shadow placeholder texture creation failed");
        }
        placeholderView = NriInteropAccess::TextureView(*context, placeholderTexture.image, false);
        nri::SamplerDesc sampler;
        if (placeholderView == nullptr ||
            Core().CreateSampler(nriDevice, sampler, placeholderSampler) != nri::Result::SUCCESS) {
            placeholderSampler = nullptr;
            throw std::runtime_error("NRI directional shadow placeholder descriptors failed");
        }
    }

    nri::Pipeline* GetOrCreatePipeline(const RendererDuomar::PicaResolvedDrawRecord& record,
                                       const DirectionalShadowFramePlan& plan, bool contactDepth) {
        return casterPipelines.GetOrCreatePipeline(record, plan, contactDepth);
    }
    static std::uint64_t PipelineKey(const RendererDuomar::PicaResolvedDrawRecord& record,
                                     const DirectionalShadowFramePlan& plan, bool contactDepth) {
        return DirectionalShadowCasterPipelineKey(record, plan, contactDepth);
    }
    nri::Pipeline* ShellPipeline(const DirectionalShadowFramePlan& plan) { return casterPipelines.ShellPipeline(plan); }
    const NriDirectionalShadowCasterPipelines::ShellGpu* ShellBuffer(const RendererDuomar::RoomShadowShell& shell,
                                                                     std::uint64_t frameId) {
        return casterPipelines.ShellBuffer(shell, frameId);
    }

    void CreateCasterLayout(nri::Device& nriDevice) {
        const nri::DescriptorSetDesc set{0, kCasterRanges.data(), static_cast<std::uint32_t>(kCasterRanges.size())};
        const nri::RootConstantDesc constants{0, kCasterRootConstantBytes, nri::Stage::VERTEX_SHADER};
        nri::PipelineLayoutDesc desc;
        desc.rootConstants = &constants;
        desc.rootConstantNum = 1;
        desc.descriptorSets = &set;
        desc.descriptorSetNum = 1;
        desc.shaderStages = nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER;
        desc.ignoreGlobalSPIRVOffsets = true;
        if (Core().CreatePipelineLayout(nriDevice, desc, objects.layout) != nri::Result::SUCCESS) {
            objects.layout = nullptr;
            throw std::runtime_error("NRI directional shadow layout creation failed");
        }
    }

    void CreateReceiverSampler() {
        VkSamplerCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        info.magFilter = VK_FILTER_NEAREST;
        info.minFilter = VK_FILTER_NEAREST;
        info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.compareEnable = VK_FALSE;
        info.minLod = 0.0f;
        info.maxLod = 0.0f;
        if (vkCreateSampler(device, &info, nullptr, &receiverSampler) != VK_SUCCESS) {
            receiverSampler = VK_NULL_HANDLE;
            throw std::runtime_error("directional shadow receiver sampler creation failed");
        }
    }

    // Contact shadows are optional: any failure here leaves them out without failing the pass.
    void CreateContactObjects(nri::Device& nriDevice) {
        constexpr VkFormatFeatureFlags kContactFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                                          VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT |
                                                          VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
        if (!EffectPassFormatHas(physicalDevice, VK_FORMAT_R8_UNORM, kContactFeatures)) {
            return;
        }
        // Set 0: the contact depth (0), the contact output (1) and the sampler (2).
        contactLayout = CreateNriComputePipelineLayout(Core(), nriDevice, 1, 1, kContactRootConstantBytes);
        if (contactLayout == nullptr) {
            return;
        }
        nri::SamplerDesc sampler;
        sampler.minification = nri::Filter::NEAREST;
        sampler.magnification = nri::Filter::NEAREST;
        sampler.mip = nri::Filter::NEAREST;
        sampler.u = nri::AddressMode::CLAMP_TO_BORDER;
        sampler.v = nri::AddressMode::CLAMP_TO_BORDER;
        sampler.w = nri::AddressMode::CLAMP_TO_BORDER;
        sampler.borderColor = nri::BorderColor::TRANSPARENT_BLACK;
        sampler.compareFunc = nri::CompareFunc::NONE;
        if (Core().CreateSampler(nriDevice, sampler, objects.sampler) != nri::Result::SUCCESS) {
            objects.sampler = nullptr;
        }
    }

    void CreateFrameDescriptors(nri::Device& nriDevice, DirectionalShadowFrameDescriptors& frame) {
        const nri::CoreInterface& core = Core();
        frame.stride = DirectionalShadowUniformStride(core.GetDeviceDesc(nriDevice).constantBufferOffsetAlignment);
        const std::uint64_t bytes = std::uint64_t{kDirectionalShadowArenaSlots} * frame.stride;
        if (core.CreateCommittedBuffer(nriDevice, nri::MemoryLocation::HOST_UPLOAD,
                                       {bytes, 0, nri::BufferUsage::CONSTANT_BUFFER},
                                       frame.uniformBuffer) != nri::Result::SUCCESS) {
            frame.uniformBuffer = nullptr;
            throw std::runtime_error("NRI directional shadow uniform arena creation failed");
        }
        frame.mapped = core.MapBuffer(*frame.uniformBuffer, 0, bytes);
        if (frame.mapped == nullptr) {
            throw std::runtime_error("NRI directional shadow uniform arena mapping failed");
        }
        frame.uniformViews.reserve(kDirectionalShadowArenaSlots);
        for (std::uint32_t i = 0; i < kDirectionalShadowArenaSlots; ++i) {
            nri::Descriptor* view = nullptr;
            if (core.CreateBufferView({frame.uniformBuffer, nri::BufferViewType::CONSTANT,
                                       std::uint64_t{i} * frame.stride, kDirectionalShadowUniformBytes, 0},
                                      view) != nri::Result::SUCCESS ||
                view == nullptr) {
                throw std::runtime_error("NRI directional shadow uniform view creation failed");
            }
            frame.uniformViews.push_back(view);
        }
        frame.casterSets.assign(kDirectionalShadowArenaSlots, nullptr);
        frame.casterPool = objects.CreatePool(kDirectionalShadowArenaSlots, kCasterTextures, 0, kCasterSamplers,
                                              kCasterConstantBuffers, frame.casterSets.data(),
                                              "NRI directional shadow caster descriptors failed",
                                              "NRI directional shadow caster descriptors failed");
        if (contactLayout != nullptr && objects.sampler != nullptr) {
            nri::DescriptorPoolDesc desc;
            desc.descriptorSetMaxNum = 1;
            desc.samplerMaxNum = 1;
            desc.textureMaxNum = 1;
            desc.storageTextureMaxNum = 1;
            if (core.CreateDescriptorPool(nriDevice, desc, frame.contactPool) != nri::Result::SUCCESS) {
                frame.contactPool = nullptr;
            } else if (core.AllocateDescriptorSets(*frame.contactPool, *contactLayout, 0, &frame.contactSet, 1) !=
                           nri::Result::SUCCESS ||
                       frame.contactSet == nullptr) {
                core.DestroyDescriptorPool(frame.contactPool);
                frame.contactPool = nullptr;
                frame.contactSet = nullptr;
            }
        }
    }

    void DestroyFrameDescriptors(DirectionalShadowFrameDescriptors& frame) {
        const nri::CoreInterface& core = Core();
        for (nri::Descriptor* descriptor : frame.perFrameDescriptors) {
            core.DestroyDescriptor(descriptor);
        }
        for (nri::Descriptor* view : frame.uniformViews) {
            core.DestroyDescriptor(view);
        }
        if (frame.uniformBuffer != nullptr && frame.mapped != nullptr) {
            core.UnmapBuffer(*frame.uniformBuffer);
        }
        core.DestroyBuffer(frame.uniformBuffer);
        for (DirectionalShadowContactBinding& binding : frame.contactBindings) {
            core.DestroyDescriptor(binding.vertexView);
            core.DestroyDescriptor(binding.fragmentView);
        }
        core.DestroyDescriptorPool(frame.casterPool);
        core.DestroyDescriptorPool(frame.contactPool);
        frame = {};
    }

    void BindTextureAllocator() {
        NriInteropContext* interop = context;
        targets.SetAllocator({[interop](const NriOwnedTexture2DDesc& desc, NriOwnedTexture2D& texture) {
                                  return interop->CreateOwnedTexture2D(desc, texture);
                              },
                              [interop](VkImage image) { interop->DestroyOwnedTexture(image); }});
    }
};

}  // namespace Frelk::Wexor
