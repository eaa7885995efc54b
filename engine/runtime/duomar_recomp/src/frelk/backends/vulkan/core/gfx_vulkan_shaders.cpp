// Native PICA shader resolution and the start-up preparation of PICA programs: the backend's side of
// both, which hands the work to the shader resolution and the preparation runner with what only the
// backend knows (its workers and queue, device formats, the pipeline bridge).
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanLifecycleSteps.h"

#include <cstdio>
#include <stdexcept>

#include "frelk/backends/vulkan/SpirvShaderModule.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/shaders/BuiltinPassShaderPack.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"

namespace Frelk {

// Connects the backend's shader requests to the shader resolution and runs the start-up build of
// PICA programs. GLSL requests and the pass compiler's ahead-of-time source lookups both go to
// shaderResolution_, which is configured with two callbacks and later finished with a set of
// counters. Program preparation splits the given artifacts into parts and builds them on worker
// threads when a preparation queue exists, or in order on the calling thread otherwise. Both
// routes report through preparationProgress_, which the status query reads. The legacy descriptor
// set layout and pipeline layout are created and released here as well.
void GfxRenderingAPIVulkan::ConfigureNativePicaAotShaders() {
    Step("ConfigureNativePicaAotShaders");
    shaderResolution_.Configure(
        VulkanShaderCacheDirectory(),
        [this] {
            // The join comes before the drain: while start-up workers still ran, a drained queue
            // could be given new work by them.
            JoinStartupPreparation();
            if (startupPreparation_.preparationQueue_) {
                startupPreparation_.preparationQueue_->Drain();
            }
        },
        [this] {
            // The pass compiler serves title shaders from the AOT pack; an earlier callback is replaced.
            Renderer::CachedPassShaderCompiler& passCompiler = effectPasses_.interop_.passShaderCompiler;
            passCompiler.Configure(VulkanShaderCacheDirectory());
            passCompiler.AddArtifacts(Wexor::CasterFragmentArtifacts());
            // The callback captures this, so the pass compiler must not call it once the backend
            // is gone.
            passCompiler.aot_source = [this](std::string_view glsl, Renderer::SpirvStage stage) {
                return shaderResolution_.PassShaderSource(glsl, stage);
            };
        });
}

// Gathers counters from the pass compiler, the preparation queue, the pipeline bridge and the
// program caches into one struct for the resolution's Finish. Nothing is joined or drained before
// the sampling, so the pending count can be above zero.
void GfxRenderingAPIVulkan::FinishNativePicaAotShaders() {
    Step("FinishNativePicaAotShaders");
    NativePicaReportInputs inputs;
    const Renderer::CachedPassShaderCompiler& passCompiler = effectPasses_.interop_.passShaderCompiler;
    const Renderer::SpirvCacheStats passStats = passCompiler.Stats();
    // The values are matched to the members by position. Two neighbouring counters swapped here
    // could still compile and would be reported under each other's name.
    inputs.passCompiler = {
        passCompiler.artifact_hits, passCompiler.aot_hits,    passStats.requests, passStats.hits,
        passStats.compiled,         passStats.compile_failed, passStats.writes,   passStats.write_failed,
        passStats.compile_ns,       passCompiler.Enabled()};
    inputs.preparationQueue = startupPreparation_.preparationQueue_ != nullptr;
    // A missing queue also gives zero pending; the preparationQueue flag tells that case from a
    // queue that is merely empty.
    inputs.pendingPreparation =
        startupPreparation_.preparationQueue_ ? startupPreparation_.preparationQueue_->Pending() : 0;
    const Wexor::NriPicaPipelineStatistics pipelines = effectPasses_.pipelineBridge_.PipelineStatistics();
    inputs.pipelineTasks = pipelines.pipelineTasks;
    inputs.pipelinesCreated = pipelines.pipelinesCreated;
    inputs.pipelineCompletions = pipelines.pipelineCompletions;
    inputs.canonicalPrograms = picaPipelines_.nativePicaPrograms_.Count(Wexor::PicaShaderDomain::Canonical);
    inputs.instrumentedPrograms = picaPipelines_.nativePicaPrograms_.Count(Wexor::PicaShaderDomain::Instrumented);
    inputs.uberPrograms = picaPipelines_.uberPrograms_.ProgramCount();
    inputs.successfulUberBuilds = picaPipelines_.uberPrograms_.SuccessfulBuilds();
    shaderResolution_.Finish(inputs);
}

std::vector<std::uint32_t> GfxRenderingAPIVulkan::CompileShaderSpirv(const std::string& glsl, bool vertex,
                                                                     const char* name) {
    return shaderResolution_.Compile(glsl, vertex, name);
}

// Unlike CompileShaderSpirv this also carries the ahead-of-time stage. The stage and the vertex
// flag are passed on without being compared here, so the caller has to keep them consistent.
std::vector<std::uint32_t> GfxRenderingAPIVulkan::ResolveNativePicaShaderSpirv(std::string_view source,
                                                                               Wexor::PicaAotShaderStage stage,
                                                                               bool vertex, const char* name) {
    return shaderResolution_.Resolve(source, stage, vertex, name);
}

// Nothing here keeps the returned handle, so destroying the module is left to whoever asked for
// it.
VkShaderModule GfxRenderingAPIVulkan::CreateShaderModuleFromSpirv(std::span<const std::uint32_t> words) {
    return CreateSpirvShaderModule(device_, words);
}

// Compiles the GLSL and builds the module from the result. A caller that passes spirvOut gets the
// very words the module was made from, in place of whatever the vector held.
VkShaderModule GfxRenderingAPIVulkan::CompileShaderModule(const std::string& glsl, bool vertex, const char* name,
                                                          std::vector<std::uint32_t>* spirvOut) {
    std::vector<std::uint32_t> words = CompileShaderSpirv(glsl, vertex, name);
    VkShaderModule module = CreateShaderModuleFromSpirv(words);
    // The move must follow the module creation, because it takes the contents of words away.
    if (spirvOut != nullptr) {
        *spirvOut = std::move(words);
    }
    return module;
}

void GfxRenderingAPIVulkan::CreateShaderResources() {
    Step("CreateShaderResources");
    // The legacy draws sample up to four textures and read their uniforms from one dynamic storage
    // buffer; the vertex stage takes its transform as a push constant.
    std::array<VkDescriptorSetLayoutBinding, 5> bindings{};
    // The array index doubles as the binding number: 0 to 3 become image samplers and 4 the
    // storage buffer. Shaders used with this layout must declare the same numbers.
    for (std::uint32_t binding = 0; binding < bindings.size(); ++binding) {
        bindings[binding].binding = binding;
        bindings[binding].descriptorType =
            binding < 4 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
        bindings[binding].descriptorCount = 1;
        bindings[binding].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    auto layoutInfo = VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    layoutInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
    layoutInfo.pBindings = bindings.data();
    CheckVk(vkCreateDescriptorSetLayout(device_, &layoutInfo, nullptr, &legacyDescriptorSetLayout_),
            "vkCreateDescriptorSetLayout");

    VkPushConstantRange pushConstants{};
    pushConstants.stageFlags = VK_SHADER_STAGE_VERTEX_BIT;
    pushConstants.offset = 0;
    // 64 bytes is room for one 4x4 matrix of 32-bit floats, within the 128 bytes of push constants
    // that Vulkan requires of each device.
    pushConstants.size = 64;
    auto pipelineLayoutInfo = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pipelineLayoutInfo.setLayoutCount = 1;
    // The pipeline layout refers to the set layout, so the set layout has to be created first.
    pipelineLayoutInfo.pSetLayouts = &legacyDescriptorSetLayout_;
    pipelineLayoutInfo.pushConstantRangeCount = 1;
    pipelineLayoutInfo.pPushConstantRanges = &pushConstants;
    CheckVk(vkCreatePipelineLayout(device_, &pipelineLayoutInfo, nullptr, &legacyPipelineLayout_),
            "vkCreatePipelineLayout");
    CreateNativePicaShaderResources();
}

// Releases the two legacy layouts in the reverse order of their creation. Each handle is nulled
// after it is handed over, so a second call finds nothing to release.
void GfxRenderingAPIVulkan::LifecycleSteps::DestroyShaderResources() {
    if (backend_.legacyPipelineLayout_ != VK_NULL_HANDLE) {
        backend_.releaseQueue_.Destroy(backend_.legacyPipelineLayout_);
        backend_.legacyPipelineLayout_ = VK_NULL_HANDLE;
    }
    if (backend_.legacyDescriptorSetLayout_ != VK_NULL_HANDLE) {
        backend_.releaseQueue_.Destroy(backend_.legacyDescriptorSetLayout_);
        backend_.legacyDescriptorSetLayout_ = VK_NULL_HANDLE;
    }
}

// Does nothing unless the device has pipeline libraries and the bridge's owned draws are enabled.
// With a preparation queue it returns as soon as the workers are started; without one it returns
// after the parts have been gone through.
void GfxRenderingAPIVulkan::PrepareNativePicaPrograms(std::span<const RendererDuomar::PicaVertexArtifact> programs) {
    if (!vulkanDevice_.Choice().features.pipelineLibraries || !effectPasses_.pipelineBridge_.OwnedDrawsEnabled()) {
        return;
    }
    // The parts are made for this depth format, sample count and geometry shader setting, so all
    // three must be settled before the call.
    const RendererDuomar::PicaStartupProgramDevice device{swapchain_.DepthFormat(), frameSettings_.sampleCount_,
                                                          picaPipelines_.nativePicaGeometryShaders_};
    // The uber fragment artifacts join the parts only in a mode that keeps the always available
    // programs; otherwise an empty span adds none.
    std::vector<RendererDuomar::PicaStartupProgramPart> parts = RendererDuomar::PicaStartupProgramParts(
        programs,
        KeepsAlwaysAvailablePrograms(shaderPreparationMode_) ? Wexor::UberFragmentArtifacts()
                                                             : std::span<const RendererDuomar::PicaFragmentArtifact>(),
        RendererDuomar::NativeFragmentArtifacts(), device);
    // The clock starts after the split into parts but before the join below, so waiting for an
    // earlier preparation counts towards the time.
    const auto start = RendererDuomar::PicaPreparationClock::now();
    const bool background = startupPreparation_.preparationQueue_ != nullptr;
    std::fprintf(stderr, "KESTROWE_NATIVE_PROGRAM_PREPARATION_BEGIN parts=%zu background=%u\n", parts.size(),
                 background ? 1u : 0u);
    // Workers of an earlier run must be gone before the progress begins again, or they would
    // report their parts against the new total.
    JoinStartupPreparation();
    startupPreparation_.preparationProgress_.Begin(parts.size());
    // device is captured by value because background workers can call this after the function has
    // returned. The backend itself is captured by pointer and must outlive them.
    auto prepare = [this, device](const RendererDuomar::PicaStartupProgramPart& part) {
        return RendererDuomar::PreparePicaStartupProgramPart(effectPasses_.pipelineBridge_, part, device);
    };
    if (background) {
        // The parts are moved out because the workers need them beyond this call; the path below
        // can use the local vector, since it finishes before returning.
        RendererDuomar::StartPicaPreparationWorkers(
            std::move(parts), prepare, startupPreparation_.preparationProgress_, frameSettings_.sampleCount_, start,
            RendererDuomar::PicaPreparationWorkerCount(std::thread::hardware_concurrency()),
            startupPreparation_.preparationThreads_);
        return;
    }
    RendererDuomar::PreparePicaPartsInOrder(parts, prepare, startupPreparation_.preparationProgress_,
                                            frameSettings_.sampleCount_, start);
}

// The same test decides in PrepareNativePicaPrograms whether the uber artifacts are prepared.
bool GfxRenderingAPIVulkan::UsesAlwaysAvailablePrograms() const {
    return KeepsAlwaysAvailablePrograms(shaderPreparationMode_);
}

// Adds to the same pass compiler whose artifact hits FinishNativePicaAotShaders reports.
void GfxRenderingAPIVulkan::RegisterTitlePassPrograms(std::span<const Renderer::PassShaderArtifact> programs) {
    effectPasses_.interop_.passShaderCompiler.AddArtifacts(programs);
}

// The argument is true once no cache record is pending, so the status can depend on more than the
// progress of the program parts.
RendererDuomar::PicaPreparationStatus GfxRenderingAPIVulkan::PreparationStatus() const {
    return startupPreparation_.preparationProgress_.Status(!cacheFiles_.DlssRecordPending());
}

}  // namespace Frelk
