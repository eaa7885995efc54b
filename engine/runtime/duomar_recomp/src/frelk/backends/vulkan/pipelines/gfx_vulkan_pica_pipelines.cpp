// Native PICA programs and pipelines of the Vulkan backend: the preparation of a program's SPIR-V (on a
// preparation worker when the queue exists), its adoption on the render thread, its Vulkan shader modules
// made only when a draw first needs the plain Vulkan pipeline, and the pipeline of each draw: an owned NRI
// pipeline through the bridge or the renderer's own Vulkan pipeline.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/NriPicaGraphicsPipelineDesc.h"
#include "frelk/backends/vulkan/PicaPipelineIdentity.h"
#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "frelk/backends/vulkan/RendererCacheFiles.h"
#include "frelk/backends/vulkan/SpirvShaderModule.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelineInputs.h"
#include "frelk/backends/vulkan/release/VulkanOwned.h"
#include "frelk/wexor/pica_pipeline/PicaNativeVkConversions.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/pica_pipeline/PicaNriPipelineState.h"
#include "frelk/wexor/shaders/PicaGraphicsPipelineManifestEntry.h"
#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "frelk/wexor/shaders/SpirvStageInterface.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"

namespace Frelk {

// The vertex input of one draw in both forms: the Vulkan one of the fallback and the packed NRI one.
struct NativePicaVertexInput {
    // Source form: binding numbers, strides and rates exactly as the draw's view gives them. Read
    // only when the plain Vulkan pipeline is created.
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    // Packed form, as the layout builder rearranged it. Its bindings and strides may differ from
    // the source form, so the two pairs of lists must not be mixed in one pipeline.
    std::vector<VkVertexInputBindingDescription> nriBindings;
    std::vector<VkVertexInputAttributeDescription> nriAttributes;
    // Starts true and turns false at the first attribute whose source format the device cannot
    // fetch. It does not refuse the draw here, because the packed form does not use those formats;
    // the fallback builder is what refuses it.
    bool fallbackFormatsSupported = true;
};

namespace {

// Walks the view's bindings and attributes once and fills the Vulkan lists and the layout
// builder's input side by side, then turns the resulting layout into the packed lists. Input that
// no pipeline could describe raises PicaGuestStateRefusal, so a returned value has passed the
// range checks and has a valid packed layout.
NativePicaVertexInput BuildNativePicaVertexInput(const RendererDuomar::PicaDrawView& view,
                                                 const std::function<bool(VkFormat)>& supported) {
    NativePicaVertexInput input;
    std::vector<RendererDuomar::PicaNriSourceVertexBinding> sourceBindings;
    std::vector<RendererDuomar::PicaNriSourceVertexAttribute> sourceAttributes;
    for (const RendererDuomar::PicaVertexBindingView& binding : view.vertexBindings) {
        // A zero stride or an empty byte range leaves nothing to step through, so the whole draw
        // is refused rather than the one binding being dropped: attributes refer to bindings by
        // number and would be left dangling.
        if (binding.stride == 0 || binding.bytes.empty()) {
            throw PicaGuestStateRefusal("native PICA vertex binding is empty");
        }
        const VkVertexInputRate rate =
            binding.perInstance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX;
        input.bindings.push_back({binding.binding, binding.stride, rate});
        sourceBindings.push_back({binding.binding, binding.stride, static_cast<std::uint8_t>(binding.perInstance)});
    }
    for (const RendererDuomar::PicaVertexAttributeView& attribute : view.vertexAttributes) {
        // Both range checks must come before the conversion below, which answers out-of-range
        // input with VK_FORMAT_UNDEFINED instead of throwing; without them that value would reach
        // the attribute list.
        if (attribute.componentCount == 0 || attribute.componentCount > 4) {
            throw PicaGuestStateRefusal("invalid native PICA vertex component count");
        }
        if (attribute.format > 3) {
            throw PicaGuestStateRefusal("invalid native PICA vertex format");
        }
        const VkFormat format = ToNativeVkVertexFormat(attribute.format, attribute.componentCount);
        // The flag is tested first, so once one format is unsupported no further device queries
        // are made. Example: format 2 with 3 components asks for VK_FORMAT_R16G16B16_SSCALED; if
        // that is missing the flag goes false, yet the loop continues because the packed layout
        // still needs every attribute.
        input.fallbackFormatsSupported = input.fallbackFormatsSupported && supported(format);
        input.attributes.push_back({attribute.location, attribute.binding, format, attribute.offset});
        sourceAttributes.push_back(
            {attribute.location, attribute.binding, attribute.format, attribute.componentCount, attribute.offset});
    }
    // The layout is computed from the source types and counts, not from the Vulkan formats, so an
    // unsupported scaled format has no influence on it.
    const RendererDuomar::PicaNriVertexInputLayout layout =
        Wexor::BuildPicaNriVertexInputLayout(sourceBindings, sourceAttributes);
    // The builder reports failure by text rather than by exception; the text becomes the refusal's
    // message, and neither packed list is filled.
    if (!layout.error.empty()) {
        throw PicaGuestStateRefusal(layout.error);
    }
    for (const RendererDuomar::PicaNriPackedVertexBinding& binding : layout.bindings) {
        input.nriBindings.push_back(
            {binding.binding, binding.stride,
             binding.inputRate != 0 ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    // Each packed attribute is declared as four 32-bit floats whatever its source type was, so the
    // data bound for the owned pipeline must already have that shape. Vulkan requires this format
    // to be usable for vertex buffers, which is why no support query is made for it.
    for (const RendererDuomar::PicaNriPackedVertexAttribute& attribute : layout.attributes) {
        input.nriAttributes.push_back(
            {attribute.location, attribute.binding, VK_FORMAT_R32G32B32A32_SFLOAT, attribute.offset});
    }
    return input;
}

// Tells the combined depth-stencil formats from depth-only ones. VK_FORMAT_D32_SFLOAT gives false,
// and the dynamic rendering description then names no stencil format.
bool HasStencilAspect(VkFormat format) {
    return format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
           format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

}  // namespace

// Rows are the component type (signed byte, unsigned byte, signed 16-bit, float) and columns the
// component count less one. Type 1 with 2 components reads row 1, column 1:
// VK_FORMAT_R8G8_USCALED. The SCALED formats hand the shader the integer's value as a float, so a
// byte of 200 arrives as 200.0 and not as a fraction.
VkFormat ToNativeVkVertexFormat(std::uint8_t type, std::uint8_t componentCount) {
    static constexpr std::array<std::array<VkFormat, 4>, 4> kFormats = {{
        {VK_FORMAT_R8_SSCALED, VK_FORMAT_R8G8_SSCALED, VK_FORMAT_R8G8B8_SSCALED, VK_FORMAT_R8G8B8A8_SSCALED},
        {VK_FORMAT_R8_USCALED, VK_FORMAT_R8G8_USCALED, VK_FORMAT_R8G8B8_USCALED, VK_FORMAT_R8G8B8A8_USCALED},
        {VK_FORMAT_R16_SSCALED, VK_FORMAT_R16G16_SSCALED, VK_FORMAT_R16G16B16_SSCALED, VK_FORMAT_R16G16B16A16_SSCALED},
        {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
    }};
    // A count of 0 has to be caught here: the index below subtracts one, which would wrap to a
    // huge column. Callers must be ready for VK_FORMAT_UNDEFINED as the answer.
    if (type > 3 || componentCount == 0 || componentCount > 4) {
        return VK_FORMAT_UNDEFINED;
    }
    return kFormats[type][componentCount - 1];
}

void GfxRenderingAPIVulkan::PrepareNativePicaProgram(NativePicaProgramPreparation& preparation) {
    picaPipelines_.PrepareNativePicaProgram(preparation);
}

// Hands over the preparation queue, or null when there is none. The null case works as long as no
// program carries an unfinished task.
bool GfxRenderingAPIVulkan::AdoptNativePicaProgram(NativePicaShaderProgram& program, bool wait) {
    return picaPipelines_.AdoptNativePicaProgram(program, wait, startupPreparation_.preparationQueue_.get());
}

NativePicaDrawShaders GfxRenderingAPIVulkan::ResolveNativePicaDrawShaders(const RendererDuomar::PicaDrawView& view,
                                                                          const NativePicaDrawShaderInputs& inputs) {
    return picaPipelines_.ResolveNativePicaDrawShaders(picaSceneSteps_->NativePicaShaderFrame(), view, inputs);
}

NativePicaDrawPipeline GfxRenderingAPIVulkan::SelectNativePicaDrawPipeline(const RendererDuomar::PicaDrawView& view,
                                                                           const NativePicaDrawShaders& shaders,
                                                                           const NativePicaDrawShaderInputs& inputs) {
    // The selection writes its result into the optional in place, and the dereference below relies
    // on it having been set; a path that returns without filling it must throw instead.
    std::optional<NativePicaDrawPipeline> chosen;
    picaPipelines_.SelectNativePicaDrawPipelineInto(picaSceneSteps_->PicaPipelineFrame(), shaderPreparationMode_, view,
                                                    shaders, inputs, chosen);
    return std::move(*chosen);
}

NativePicaShaderProgram* NativePicaPipelines::ResolveUberNativePicaProgram(
    const Wexor::PicaShaderPipelineResult& result, const RendererDuomar::PicaDrawView& draw,
    NativePicaUberUnavailable& reason) {
    return uberPrograms_.Resolve(result, draw, nativePicaGeometryShaders_, reason);
}

// Does the slow part of making a program: vertex SPIR-V first, then the NRI variant of the
// fragment source and its SPIR-V. Results and failures are written only into the preparation,
// never into the program, and compile exceptions are turned into text. The program is touched
// later by the adoption, which decides what each failure means.
void NativePicaPipelines::PrepareNativePicaProgram(NativePicaProgramPreparation& preparation) {
    if (preparation.wantsVertexSpirv) {
        try {
            preparation.vertexSpirv =
                shaderResolution_.Resolve(preparation.vertexSource, Wexor::PicaAotShaderStage::Vertex, true,
                                          (preparation.label + ".vert").c_str());
        } catch (const std::exception& failure) {
            // Without a vertex program nothing else is worth making; adoption throws this text.
            preparation.error = failure.what();
            // Clearing both wishes and overwriting the source with the marker makes this failure
            // distinct from a fragment failure, which also fills the error text. The adoption
            // recognises it by the marker, so the original vertex source is no longer available
            // from here on.
            preparation.wantsVertexSpirv = false;
            preparation.wantsNriFragment = false;
            preparation.vertexSource = kNativePicaPreparationFailed;
            return;
        }
    }
    // Reached with the vertex SPIR-V already stored if it was wanted; a preparation that asked for
    // only that ends here.
    if (!preparation.wantsNriFragment) {
        return;
    }
    // The NRI pipeline does not compile the guest's fragment source directly but a variant derived
    // from it. Failing to derive one is recorded apart from a compile failure, so the adoption can
    // report the two differently.
    RendererDuomar::PicaNriFragmentShaderVariant variant = RendererDuomar::BuildPicaNriFragmentShaderVariant(
        preparation.fragmentSource, RendererDuomar::kPicaNriDrawExtensions);
    preparation.nriVariantBuilt = variant.success;
    if (!variant.success) {
        preparation.nriVariantError = std::move(variant.error);
        return;
    }
    // Kept even if the compile below fails, since the adoption identifies and records the variant
    // by its source text.
    preparation.nriFragmentSource = std::move(variant.source);
    try {
        preparation.nriFragmentSpirv =
            shaderResolution_.Resolve(preparation.nriFragmentSource, Wexor::PicaAotShaderStage::NriFragment, false,
                                      (preparation.label + "_nri.frag").c_str());
    } catch (const std::exception& failure) {
        // Only the NRI side is lost: the vertex source keeps its text instead of the marker, so
        // the adoption still takes the vertex SPIR-V and the program can be drawn through the
        // Vulkan fallback.
        preparation.error = failure.what();
    }
}

// Moves a finished preparation into its program. False has one meaning: the task is still running
// and the caller chose not to wait. True means there is nothing left to adopt, not that the NRI
// fragment exists; that is told by nriFragmentReady. A guest program that cannot be compiled is
// reported by exception, on this call and on each later one.
bool NativePicaPipelines::AdoptPreparedNativePicaProgram(NativePicaShaderProgram& program, bool wait,
                                                         RendererDuomar::PicaPreparationQueue* preparationQueue) {
    if (!program.failure.empty()) {
        throw PicaGuestStateRefusal(program.failure);
    }
    // Covers a program that was adopted before, so calling this for every draw is cheap and has no
    // further effect.
    if (program.preparation == nullptr) {
        return true;
    }
    // A preparation without a task is taken as already run, so whoever attaches one without a task
    // must have prepared it first.
    if (program.preparation->task != nullptr && !program.preparation->task->Done()) {
        if (!wait) {
            return false;
        }
        // Only a queue can finish a task. Without one the wait could never end, so this is treated
        // as a programming error and not as a refused draw.
        if (preparationQueue == nullptr) {
            throw std::logic_error("native PICA preparation task without a preparation queue");
        }
        // The time the caller is held up is measured in milliseconds and kept as a sum and a
        // maximum. Adoptions that find the task done add nothing to either.
        const auto started = std::chrono::steady_clock::now();
        preparationQueue->Complete(*program.preparation->task);
        const double waited =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        preparationWaitMsSum_ += waited;
        preparationWaitMsMax_ = std::max(preparationWaitMsMax_, waited);
    }
    // Taken out of the program before anything below can throw, so no preparation is adopted
    // twice. The local owner keeps the data alive until the function returns.
    const std::shared_ptr<NativePicaProgramPreparation> preparation = std::move(program.preparation);
    program.preparation = nullptr;
    if (preparation->vertexSource == kNativePicaPreparationFailed) {
        // The guest's shaders do not compile: the program keeps the failure, so no later draw retries it.
        program.failure = preparation->error.empty() ? "native PICA vertex program failed" : preparation->error;
        throw PicaGuestStateRefusal(program.failure);
    }
    // A program that already had its vertex SPIR-V did not ask for it, and must not have it
    // replaced by the preparation's empty one.
    if (preparation->wantsVertexSpirv) {
        program.vertexSpirv = std::move(preparation->vertexSpirv);
    }
    if (!preparation->wantsNriFragment) {
        return true;
    }
    // The program is still usable: its vertex SPIR-V is in place and the NRI fragment is simply
    // not marked ready, which sends its draws to the Vulkan pipeline.
    if (!preparation->nriVariantBuilt) {
        spdlog::error("NRI PICA shader contract unavailable for {}: {}", preparation->label,
                      preparation->nriVariantError);
        return true;
    }
    // Identity and inventory are filled in before the compile result is looked at, so a variant
    // that failed to compile is still recorded and its draws' manifest entries still name it.
    program.nriFragmentIdentity = Wexor::IdentifyPicaAotShaderSource(preparation->nriFragmentSource);
    shaderResolution_.EffectiveShaderInventory().Observe(
        Wexor::PicaAotShaderStage::NriFragment, preparation->nriFragmentSource, preparation->descriptorSchemaVersion,
        preparation->canonicalPipelineId, preparation->effectiveShaderKey, preparation->settingsRevision);
    // At this point the error can only come from the NRI fragment, since a vertex failure left
    // earlier. Strict resolution turns it into an exception; otherwise it is logged and the
    // program goes on without an owned pipeline.
    if (!preparation->error.empty()) {
        if (shaderResolution_.Strict()) {
            throw std::runtime_error(preparation->error);
        }
        spdlog::error("NRI PICA shader contract compile failed for {}: {}", preparation->label, preparation->error);
        return true;
    }
    program.nriFragmentSpirv = std::move(preparation->nriFragmentSpirv);
    // Set last, after the words are in place. This flag alone decides whether an owned pipeline
    // may be requested, so it must never be true while the SPIR-V is empty.
    program.nriFragmentReady = true;
    return true;
}

void GfxRenderingAPIVulkan::EnsureNativePicaVulkanShaderModules(const RendererDuomar::PicaDrawView& view,
                                                                NativePicaShaderProgram& program) {
    picaPipelines_.EnsureNativePicaVulkanShaderModules(view, program);
}

// Makes the two modules the first time a draw needs the plain Vulkan pipeline; later calls return
// at once. The program's vertex SPIR-V must have been adopted before, as it is read here and not
// resolved again.
void NativePicaPipelines::EnsureNativePicaVulkanShaderModules(const RendererDuomar::PicaDrawView& view,
                                                              NativePicaShaderProgram& program) {
    const bool vertex = static_cast<bool>(program.vertexModule);
    const bool fragment = static_cast<bool>(program.fragmentModule);
    // The modules are made and stored as a pair, so one without the other means the ownership was
    // broken elsewhere. Carrying on would overwrite the surviving module or build a pipeline with
    // a null stage.
    if (vertex != fragment) {
        throw std::logic_error("partial native PICA Vulkan shader ownership");
    }
    if (vertex) {
        return;
    }
    // Uses the view's own fragment source and not the NRI variant, because this pipeline is laid
    // out for the plain Vulkan path. It is resolved only now, so programs drawn through owned
    // pipelines never pay for it.
    const std::vector<std::uint32_t> fragmentWords = shaderResolution_.Resolve(
        view.fragmentShaderSource, Wexor::PicaAotShaderStage::Fragment, false, "native_pica_fallback.frag");
    // The vertex module writes only what the fragment module reads. A failing fragment module releases the
    // vertex module with its owner.
    Wexor::MatchedVertexStage stage = Wexor::MatchVertexStage(program.vertexSpirv, fragmentWords);
    // Both modules are held by local owners until both exist. If the second creation throws, the
    // program still has neither and a later draw can try again without meeting the check for a
    // partial pair.
    ShaderModuleOwner vertexModule(CreateSpirvShaderModule(releaseQueue_.Device(), stage.words), releaseQueue_);
    ShaderModuleOwner fragmentModule(CreateSpirvShaderModule(releaseQueue_.Device(), fragmentWords), releaseQueue_);
    program.vertexModule = std::move(vertexModule);
    program.fragmentModule = std::move(fragmentModule);
    // The modules have been created from the words, so the copy is dropped. The rest of the stage
    // is kept because the pipeline creation asks it which attributes the vertex module reads.
    stage.words = {};
    program.vertexModuleStage = std::move(stage);
    ++totals_.shaderPairsCreated;
}

namespace {

// What the Vulkan fallback is built from besides the description.
struct NativePicaFallbackTargets {
    // Layout and cache belong to the pipelines object and are only borrowed for the creation call.
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipelineCache cache = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;  // null with dynamic rendering
    // Takes effect only with dynamic rendering. When a render pass is given, the attachment
    // formats come from that pass and the structure holding this one is not chained.
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
};

// Translates the description, the source vertex input and the targets into one
// vkCreateGraphicsPipelines call. Both shader modules must exist already. The create structures
// point at each other and at local arrays, so they all have to stay in scope until that call
// returns.
VkPipeline CreateNativePicaFallbackPipeline(VkDevice device, const RendererDuomar::PicaDrawView& view,
                                            const NativePicaShaderProgram& program,
                                            const RendererDuomar::NriPicaGraphicsPipelineDesc& desc,
                                            const NativePicaVertexInput& input,
                                            const NativePicaFallbackTargets& targets) {
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    for (VkPipelineShaderStageCreateInfo& stage : stages) {
        stage = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stage.pName = "main";
    }
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = program.vertexModule.Get();
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = program.fragmentModule.Get();

    auto vertexInput =
        VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    // All bindings are passed on, including those that end up with no attribute after the
    // filtering below. Vulkan allows an unused binding, and keeping them leaves the binding
    // numbers in step with the draw's buffers.
    vertexInput.vertexBindingDescriptionCount = static_cast<std::uint32_t>(input.bindings.size());
    vertexInput.pVertexBindingDescriptions = input.bindings.data();
    // Attributes the vertex module does not read stay out of the vertex input.
    std::vector<VkVertexInputAttributeDescription> attributes;
    // If the view has attributes at locations 0, 1 and 2 and the matched vertex module reads only
    // 0 and 2, the pipeline gets those two, each with its original location and offset.
    for (const VkVertexInputAttributeDescription& attribute : input.attributes) {
        if (program.vertexModuleStage.ReadsAttribute(attribute.location)) {
            attributes.push_back(attribute);
        }
    }
    vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();
    auto assembly =
        VkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = Wexor::ToNativeVkTopology(static_cast<RendererDuomar::PicaTopology>(view.topology));
    auto viewport = VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Only the counts are given. The rectangles are dynamic state and need no pointers here.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    auto raster =
        VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = desc.cullMode;
    raster.frontFace = desc.frontFace;
    // Vulkan demands exactly 1.0 unless the wide lines feature is enabled, and the width is not
    // among the dynamic states, so it cannot stay zero.
    raster.lineWidth = 1.0f;
    auto multisample =
        VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = desc.sampleCount;
    multisample.alphaToCoverageEnable = desc.alphaToCoverage ? VK_TRUE : VK_FALSE;
    auto depth =
        VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    depth.depthTestEnable = desc.depthTest ? VK_TRUE : VK_FALSE;
    depth.depthWriteEnable = desc.depthWrite ? VK_TRUE : VK_FALSE;
    depth.depthCompareOp = desc.depthCompareOp;
    depth.stencilTestEnable = desc.stencilEnable ? VK_TRUE : VK_FALSE;
    // The face states carry the stencil reference and masks along with the operations. None of
    // these is dynamic, so they are fixed in the pipeline and a draw with other values needs
    // another one.
    depth.front = desc.stencilFront;
    depth.back = desc.stencilBack;
    auto blend =
        VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.logicOpEnable = desc.logicOpEnable ? VK_TRUE : VK_FALSE;
    blend.logicOp = desc.logicOp;
    // Must equal the number of color attachments being rendered to. The dynamic rendering
    // structure below takes its count from the same field, which keeps the two in agreement.
    blend.attachmentCount = desc.colorAttachmentCount;
    blend.pAttachments = desc.colorBlend.data();
    // These three are left out of the pipeline, so the command buffer must set each of them before
    // drawing with it. In return, draws that differ only in viewport, scissor or blend constants
    // can share one pipeline.
    const std::array<VkDynamicState, 3> dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                                         VK_DYNAMIC_STATE_BLEND_CONSTANTS};
    auto dynamic = VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();

    auto rendering = VkStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = desc.colorAttachmentCount;
    rendering.pColorAttachmentFormats = desc.colorFormats.data();
    rendering.depthAttachmentFormat = targets.depthFormat;
    // With VK_FORMAT_D24_UNORM_S8_UINT the same format is named for depth and stencil. With
    // VK_FORMAT_D32_SFLOAT the stencil format is undefined, which tells Vulkan there is no stencil
    // attachment.
    rendering.stencilAttachmentFormat =
        HasStencilAspect(targets.depthFormat) ? targets.depthFormat : VK_FORMAT_UNDEFINED;

    auto info = VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    // Exactly one description of the attachments is given: the chained formats when there is no
    // render pass, or the render pass alone.
    info.pNext = targets.renderPass == VK_NULL_HANDLE ? &rendering : nullptr;
    info.stageCount = static_cast<std::uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = targets.layout;
    info.renderPass = targets.renderPass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    CheckVk(vkCreateGraphicsPipelines(device, targets.cache, 1, &info, nullptr, &pipeline),
            "vkCreateGraphicsPipelines(native PICA)");
    return pipeline;
}

// The manifest entry of a recorded draw: the view's own state with what the program and targets decide.
Wexor::PicaGraphicsPipelineManifestEntry NativePicaManifestEntry(
    const RendererDuomar::PicaDrawView& view, const NativePicaShaderProgram& program, Wexor::PicaShaderDomain domain,
    std::uint32_t requestedFeatures, std::uint32_t appliedFeatures, std::uint8_t attachments, std::uint32_t sampleCount,
    bool writesReactiveMask, bool outlineOcclusionOnly) {
    // Starts from what the view alone determines. The assignments after it must stay after it, as
    // they fill in what only the program and the frame know.
    Wexor::PicaGraphicsPipelineManifestEntry entry = Wexor::DescribePicaGraphicsPipelineDraw(view);
    entry.domain = static_cast<std::uint8_t>(domain);
    entry.vertex_source = program.vertexIdentity;
    entry.fragment_source = program.fragmentIdentity;
    entry.nri_fragment_source = program.nriFragmentIdentity;
    entry.nri_fragment_available = program.nriFragmentReady;
    entry.requested_instrumentation_features = requestedFeatures;
    entry.applied_instrumentation_features = appliedFeatures;
    entry.attachment_requirements_key = attachments;
    // Vulkan's sample counts go up to 64, so the narrowing to eight bits loses nothing.
    entry.sample_count = static_cast<std::uint8_t>(sampleCount);
    entry.writes_reactive_mask = writesReactiveMask;
    entry.outline_occlusion_only = outlineOcclusionOnly;
    entry.shader_outputs = program.outputLayout;
    return entry;
}

void PrintNativePicaPipelineRequest(const NativePicaShaderProgram& program, Wexor::PicaShaderDomain domain,
                                    std::uint32_t appliedFeatures, std::uint8_t attachments, bool recorded,
                                    NativePicaPipelineAcquisition acquisition) {
    // Writes one line per owned pipeline request to standard error, and is called only while
    // tracing is on. The programs are named by hashes of the SPIR-V actually requested, and the
    // NRI source by its recorded identity, so a request can be matched with its manifest entry.
    std::fprintf(stderr,
                 "KESTROWE_PICA_PIPELINE_REQUEST vs=%016llx fs=%016llx nri_source=%016llx domain=%u "
                 "applied=%08x attachments=%02x recorded=%u acquisition=%u\n",
                 static_cast<unsigned long long>(RendererDuomar::NriPicaTraceProgramHash(program.vertexSpirv)),
                 static_cast<unsigned long long>(RendererDuomar::NriPicaTraceProgramHash(program.nriFragmentSpirv)),
                 static_cast<unsigned long long>(program.nriFragmentIdentity.source_id), static_cast<unsigned>(domain),
                 appliedFeatures, static_cast<unsigned>(attachments), recorded ? 1u : 0u,
                 static_cast<unsigned>(acquisition));
}

// The owned pipeline's description: the draw's state with the program's NRI shaders and the packed vertex
// input, held by the description itself so a background request outlives the draw.
RendererDuomar::NriPicaGraphicsPipelineDesc OwnedNativePicaPipelineDesc(
    const RendererDuomar::NriPicaGraphicsPipelineDesc& desc, const NativePicaShaderProgram& program,
    const NativePicaVertexInput& input) {
    // The draw's description is shared scratch storage that the next draw overwrites, hence the
    // full copy.
    RendererDuomar::NriPicaGraphicsPipelineDesc owned = desc;
    owned.ownedVertexSpirv = program.vertexSpirv;
    owned.ownedFragmentSpirv = program.nriFragmentSpirv;
    owned.ownedVertexBindings = input.nriBindings;
    owned.ownedVertexAttributes = input.nriAttributes;
    // Assigned last, once the owned members hold their final contents, so that the fields a
    // pipeline is built from refer to this description's data and not to whatever the scratch one
    // held.
    owned.vertexSpirv = owned.ownedVertexSpirv;
    owned.fragmentSpirv = owned.ownedFragmentSpirv;
    owned.vertexBindings = owned.ownedVertexBindings;
    owned.vertexAttributes = owned.ownedVertexAttributes;
    return owned;
}

}  // namespace

RendererDuomar::PicaDevicePipelineRecord& RendererDuomar::FindOrAddPicaDevicePipelineRecord(
    PicaDevicePipelineTable& table, std::span<const std::uint8_t> identity, NriPicaPipelineId& nextId) {
    // The probe names the entry equal to the identity if the walk met one, and the walk's answer is then
    // that entry: keys are unique and everything before it is smaller. Only a walk that met none compares
    // its answer once more.
    const PicaPipelineIdentityProbe probe{identity};
    // The probe lets the table be searched with the caller's bytes directly; a vector for the key
    // is made only when an entry is added.
    auto found = table.lower_bound(probe);
    // Three outcomes lead here. An exact match was met: no insertion. The walk ended past the last
    // key: insert. It ended on a larger key: insert before it. With keys A and C in the table,
    // looking for B stops at C, and B ordering before C proves that B is absent.
    if (probe.equal == nullptr && (found == table.end() || table.key_comp()(identity, found->first))) {
        // The iterator is already the right position, so the insertion needs no second search. The
        // bytes are copied because the identity may lie in storage that the next draw reuses.
        found = table.emplace_hint(found, std::vector<std::uint8_t>(identity.begin(), identity.end()),
                                   PicaDevicePipelineRecord{});
        // An id is given once, when the identity is first seen, and stays with the record. The
        // pipeline bridge knows the owned pipeline by this id, so ids must not be reused while it
        // still holds them.
        found->second.id = nextId++;
    }
    return found->second;
}

// Inlined into its one caller, the look-up every draw's selection makes twice a frame: as a call of its own
// it spent as much on passing its nine arguments as on the memo's answer.
[[gnu::always_inline]] inline RendererDuomar::PicaDevicePipelineRecord&
NativePicaPipelines::NativePicaPipelineRecordFor(const NativePicaPipelineView& view, NativePicaShaderProgram& program,
                                                 std::uint8_t attachments, bool writesReactiveMask,
                                                 bool outlineOcclusionOnly, std::uint32_t sampleCount,
                                                 VkFormat depthFormat, bool dynamicRendering, bool& described) {
    // Most draws repeat one of their program's last inputs, and the record those found is theirs: the
    // description and identity are what the inputs make, and the table keeps its records until cleared.
    // The inputs are written over the last draw's, which spares making a record of them first.
    NativePicaPipelineInputs& inputs = nativePicaDrawInputs_;
    // False means the inputs could not be put in the form the memo compares. The draw then goes
    // through the full description, and nothing is remembered for it.
    const bool captured =
        CaptureNativePicaPipelineInputs(view, program, attachments, writesReactiveMask, outlineOcclusionOnly,
                                        sampleCount, depthFormat, dynamicRendering, inputs);
    if (captured) {
        // The generation accompanies both the look-up and the later store, so that records
        // remembered before the table was cleared can be told from current ones. The memo hands
        // out the record itself, which makes an outdated answer a dangling one.
        if (RendererDuomar::PicaDevicePipelineRecord* remembered =
                program.pipelineMemo.Find(inputs, nativePicaPipelineGeneration_)) {
            // Warns the caller that the shared description still holds some earlier draw's state
            // and must be made anew before it is read.
            described = false;
            return *remembered;
        }
    }
    // The description and identity go into storage the pipelines part keeps: a hit costs no clearing and no
    // allocation, and finds its record by the bytes themselves.
    RendererDuomar::NriPicaGraphicsPipelineDesc& desc = nativePicaDrawDesc_;
    const RendererDuomar::PicaDrawView& whole = view.View();
    DescribeNativePicaDrawPipeline(whole, program, attachments, writesReactiveMask, outlineOcclusionOnly, sampleCount,
                                   depthFormat, desc);
    // Built from the finished description, so this has to follow the describing step. The bytes
    // are written to reused storage and are good only until the next identity is built.
    const std::span<const std::uint8_t> identity =
        BuildNativePicaDrawIdentityInto(whole, program, desc, dynamicRendering, nativePicaIdentityBytes_);
    RendererDuomar::PicaDevicePipelineRecord& record =
        RendererDuomar::FindOrAddPicaDevicePipelineRecord(nativePicaPipelines_, identity, nextNativePicaPipelineId_);
    if (captured) {
        // The next draw of this program with equal inputs gets the record without describing
        // anything.
        program.pipelineMemo.Remember(inputs, record, nativePicaPipelineGeneration_);
    }
    // From here until the next description, the shared storage matches this record and the caller
    // may use it directly.
    described = true;
    return record;
}

// Asks the bridge for the owned pipeline, in the background or at once. True means only that the
// request is still running and the caller should stop here. A finished pipeline and a failed one
// both give false; the caller tells them apart by asking whether the pipeline is ready.
bool NativePicaPipelines::RequestOwnedNativePicaPipeline(const RendererDuomar::PicaDrawView& view,
                                                         RendererDuomar::NriPicaPipelineId id,
                                                         const RendererDuomar::NriPicaGraphicsPipelineDesc& owned,
                                                         NativePicaPipelineAcquisition acquisition, bool* pending,
                                                         RendererDuomar::PicaPreparationQueue* preparationQueue) {
    const bool background = acquisition == NativePicaPipelineAcquisition::Background;
    const bool ownedOnly = acquisition == NativePicaPipelineAcquisition::OwnedOnly;
    // A background request needs a queue. Without one it takes the other branch and the pipeline
    // is created during this call, so pending stays false.
    if (background && preparationQueue != nullptr) {
        const std::uint32_t state = pipelineBridge_.RequestOwnedPipeline(
            id, owned, RendererDuomar::NriPicaPipelineFactory::Default, *preparationQueue);
        // State 2 is the failed request and 1 the running one. A failure is logged and falls
        // through to false, which lets the caller go on to the Vulkan pipeline.
        if (state == 2) {
            spdlog::error("NRI PICA pipeline creation failed for shader {}:{}", view.vertexShaderKey,
                          view.fragmentShaderKey);
        } else if (state == 1) {
            if (pending != nullptr) {
                *pending = true;
            }
            return true;
        }
    } else if (!pipelineBridge_.CreateOwnedPipeline(id, owned,
                                                    ownedOnly ? RendererDuomar::NriPicaPipelineFactory::Startup
                                                              : RendererDuomar::NriPicaPipelineFactory::Default)) {
        // Not an exception: except for an owned-only request, the draw can still be served by the
        // fallback.
        spdlog::error("NRI PICA pipeline creation failed for shader {}:{}", view.vertexShaderKey,
                      view.fragmentShaderKey);
    }
    return false;
}

const RendererDuomar::PicaDevicePipelineRecord* GfxRenderingAPIVulkan::GetOrCreateNativePicaPipeline(
    const RendererDuomar::PicaDrawView& view, NativePicaShaderProgram& program, bool writesReactiveMask,
    Wexor::PicaShaderDomain domain, std::uint32_t requestedFeatures, std::uint32_t appliedFeatures, bool recorded,
    bool outlineOcclusionOnly, bool vulkanRequired, NativePicaPipelineAcquisition acquisition, bool* pending) {
    return picaPipelines_.GetOrCreateNativePicaPipeline(
        picaSceneSteps_->PicaPipelineFrame(), view, program, writesReactiveMask, domain, requestedFeatures,
        appliedFeatures, recorded, outlineOcclusionOnly, vulkanRequired, acquisition, pending);
}

NativePicaDrawShaderFrame GfxRenderingAPIVulkan::PicaSceneSteps::NativePicaShaderFrame() const {
    return {backend_.frameSettings_.renderingSettings_, backend_.frameSettings_.settingsRevision_,
            backend_.frameState_.frameNumber, backend_.startupPreparation_.preparationQueue_.get()};
}

// Gathers the frame's values afresh on each call, so a change of sample count, depth format or
// render pass reaches the next pipeline selection without anything being notified.
NativePicaPipelineFrame GfxRenderingAPIVulkan::PicaSceneSteps::PicaPipelineFrame() const {
    NativePicaPipelineFrame frame;
    frame.attachments = backend_.ActivePicaAttachmentRequirements();
    frame.sampleCount = backend_.frameSettings_.sampleCount_;
    frame.depthFormat = backend_.swapchain_.DepthFormat();
    frame.dynamicRendering = backend_.effectPasses_.dynamicRendering_.Available();
    frame.settingsRevision = backend_.frameSettings_.settingsRevision_;
    frame.baseRenderPass = backend_.nativePicaTargets_.BaseRenderPass();
    frame.guidedRenderPass = backend_.nativePicaTargets_.GuidedRenderPass();
    frame.preparationQueue = backend_.startupPreparation_.preparationQueue_.get();
    return frame;
}

const RendererDuomar::PicaDevicePipelineRecord* NativePicaPipelines::GetOrCreateNativePicaPipeline(
    const NativePicaPipelineFrame& frame, const RendererDuomar::PicaDrawView& view, NativePicaShaderProgram& program,
    bool writesReactiveMask, Wexor::PicaShaderDomain domain, std::uint32_t requestedFeatures,
    std::uint32_t appliedFeatures, bool recorded, bool outlineOcclusionOnly, bool vulkanRequired,
    NativePicaPipelineAcquisition acquisition, bool* pending) {
    // A pipeline view that takes nothing is the draw's view itself.
    return GetOrCreateNativePicaPipeline(frame, NativePicaPipelineView(view), program, writesReactiveMask, domain,
                                         requestedFeatures, appliedFeatures, recorded, outlineOcclusionOnly,
                                         vulkanRequired, acquisition, pending);
}

// Finds the draw's record and goes only as far as needed: an existing Vulkan pipeline, then an
// owned one, then a new owned request, then the Vulkan fallback. The returned pointer is never
// null, but the record may hold no Vulkan pipeline: it can be pending, be served by the bridge,
// or, with an owned-only request, have failed.
const RendererDuomar::PicaDevicePipelineRecord* NativePicaPipelines::GetOrCreateNativePicaPipeline(
    const NativePicaPipelineFrame& frame, const NativePicaPipelineView& pipelineView, NativePicaShaderProgram& program,
    bool writesReactiveMask, Wexor::PicaShaderDomain domain, std::uint32_t requestedFeatures,
    std::uint32_t appliedFeatures, bool recorded, bool outlineOcclusionOnly, bool vulkanRequired,
    NativePicaPipelineAcquisition acquisition, bool* pending) {
    // Cleared before any early return, so a caller that reuses its flag does not see the previous
    // draw's answer.
    if (pending != nullptr) {
        *pending = false;
    }
    const std::uint8_t attachments = frame.attachments;
    Wexor::PicaGraphicsPipelineInventory& inventory = shaderResolution_.PipelineInventory();
    // Observed ahead of the look-up, so draws answered by an existing record are entered in the
    // inventory too.
    if (recorded && inventory.Enabled()) {
        inventory.Observe(
            NativePicaManifestEntry(pipelineView.View(), program, domain, requestedFeatures, appliedFeatures,
                                    attachments, frame.sampleCount, writesReactiveMask, outlineOcclusionOnly),
            pipelineView.Draw().canonicalIdentity.pipeline, frame.settingsRevision);
    }

    bool described = false;
    RendererDuomar::PicaDevicePipelineRecord& record =
        NativePicaPipelineRecordFor(pipelineView, program, attachments, writesReactiveMask, outlineOcclusionOnly,
                                    frame.sampleCount, frame.depthFormat, frame.dynamicRendering, described);
    RendererDuomar::NriPicaGraphicsPipelineDesc& desc = nativePicaDrawDesc_;
    // A Vulkan pipeline made earlier satisfies every kind of request, including one that requires
    // Vulkan, so the bridge is not consulted at all.
    if (record.pipeline != VK_NULL_HANDLE) {
        return &record;
    }
    const bool ownedOnly = acquisition == NativePicaPipelineAcquisition::OwnedOnly;
    // Skipped when the draw must have a Vulkan pipeline, since a ready owned one would not do.
    if (!vulkanRequired && OwnedNativePicaPipelineAnswers(record, acquisition, pending)) {
        return &record;
    }
    const RendererDuomar::PicaDrawView& view = pipelineView.View();
    // A record the memo answered is described only when a pipeline is to be made from the description:
    // the same inputs make it again, so it neither fails nor differs from the one that made the record.
    if (!described) {
        DescribeNativePicaDrawPipeline(view, program, attachments, writesReactiveMask, outlineOcclusionOnly,
                                       frame.sampleCount, frame.depthFormat, desc);
    }

    // A supplied query takes precedence; otherwise the driver is asked. The buffer features are
    // the ones to test, as a format may be sampled as an image and yet not be usable for vertex
    // fetch.
    const auto supported = [this](VkFormat format) {
        if (vertexBufferFormatSupported_) {
            return vertexBufferFormatSupported_(format);
        }
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(physicalDevice_, format, &properties);
        return (properties.bufferFeatures & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT) != 0;
    };
    // May refuse the draw. It runs before the record is marked as requested, so a refused draw
    // leaves the record free for a later request.
    const NativePicaVertexInput input = BuildNativePicaVertexInput(view, supported);
    if (!record.nriRequested && program.nriFragmentReady && pipelineBridge_.OwnedDrawsEnabled()) {
        // Marked before the request is made, so each record asks the bridge at most once, even if
        // the creation fails. Later draws only poll or complete that request.
        record.nriRequested = true;
        const RendererDuomar::NriPicaGraphicsPipelineDesc owned = OwnedNativePicaPipelineDesc(desc, program, input);
        if (RendererDuomar::NriPicaPipelineTraceEnabled()) {
            PrintNativePicaPipelineRequest(program, domain, appliedFeatures, attachments, recorded, acquisition);
        }
        // Example of a background draw: the first call queues the request and returns here with
        // pending set; later draws find the record and poll it until the owned pipeline is ready.
        if (RequestOwnedNativePicaPipeline(view, record.id, owned, acquisition, pending, frame.preparationQueue)) {
            return &record;
        }
    }
    // An owned-only request stops here whatever came of it and never builds the fallback. Other
    // draws stop only if the owned pipeline is ready and Vulkan was not required.
    if (ownedOnly || (!vulkanRequired && pipelineBridge_.OwnedPipelineReady(record.id))) {
        return &record;
    }
    // Reached, for instance, by a program whose NRI fragment failed to compile: no request was
    // made, nothing is ready, and the plain pipeline is built from the guest's own fragment
    // source.
    BuildNativePicaFallbackPipeline(frame, view, program, record, input);
    return &record;
}

// Inlined into its one caller for the same reason: nearly every draw's pipeline is owned and ready.
[[gnu::always_inline]] inline bool NativePicaPipelines::OwnedNativePicaPipelineAnswers(
    RendererDuomar::PicaDevicePipelineRecord& record, NativePicaPipelineAcquisition acquisition, bool* pending) {
    // Answers whether the caller can stop with this record. True does not promise a usable
    // pipeline: it also covers a request still running and a failed owned-only one. False sends
    // the caller on to make the first request or the fallback.
    const bool background = acquisition == NativePicaPipelineAcquisition::Background;
    const bool ownedOnly = acquisition == NativePicaPipelineAcquisition::OwnedOnly;
    if (pipelineBridge_.OwnedPipelineReady(record.id)) {
        return true;
    }
    if (record.nriRequested) {
        // A background draw only looks at the request's state, while the other kinds ask the
        // bridge to finish it, which may hold up the calling thread.
        const std::uint32_t state = background ? pipelineBridge_.PollOwnedPipeline(record.id)
                                               : pipelineBridge_.CompleteOwnedPipeline(record.id);
        if (state == 0) {
            return true;
        }
        if (state == 1) {
            if (pending != nullptr) {
                *pending = true;
            }
            return true;
        }
        // The request has failed by now. An owned-only caller has no use for the fallback, so it
        // gets the record as it is; for the others the result below leads to the Vulkan pipeline.
        if (ownedOnly) {
            return true;
        }
    }
    return false;
}

void NativePicaPipelines::BuildNativePicaFallbackPipeline(const NativePicaPipelineFrame& frame,
                                                          const RendererDuomar::PicaDrawView& view,
                                                          NativePicaShaderProgram& program,
                                                          RendererDuomar::PicaDevicePipelineRecord& record,
                                                          const NativePicaVertexInput& input) {
    // The shared description must belong to this very draw. The caller made sure of that,
    // describing it again if the memo had answered.
    RendererDuomar::NriPicaGraphicsPipelineDesc& desc = nativePicaDrawDesc_;
    // Checked before any module is made, so a draw that cannot be fetched costs no shader compile.
    if (!input.fallbackFormatsSupported) {
        throw PicaGuestStateRefusal("native PICA vertex format is not supported by the Vulkan fallback");
    }
    EnsureNativePicaVulkanShaderModules(view, program);
    // A device without logic operations draws with the pass-through copy instead of failing the draw.
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceFeatures(physicalDevice_, &features);
    if (features.logicOp != VK_TRUE) {
        // Changes only the scratch description. The record's identity was built earlier and still
        // carries the logic operation the draw asked for, and an owned request already took its
        // own copy.
        desc.logicOpEnable = false;
    }
    NativePicaFallbackTargets targets{picaPipelineLayout_, pipelineCache_, VK_NULL_HANDLE, frame.depthFormat};
    if (!frame.dynamicRendering) {
        // With no attachment requirements the base render pass is used, and with any bit set the
        // guided one. Under dynamic rendering the pass stays null, which is what makes the
        // creation chain the attachment formats instead.
        targets.renderPass = frame.attachments != 0 ? frame.guidedRenderPass : frame.baseRenderPass;
    }
    // Stored in the record, so the next draw with the same identity returns at the first check
    // without describing or building anything.
    record.pipeline = CreateNativePicaFallbackPipeline(releaseQueue_.Device(), view, program, desc, input, targets);
    ++totals_.pipelinesCreated;
}

}  // namespace Frelk
