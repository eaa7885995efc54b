// The native PICA pipeline prewarm: before play, and again whenever the settings profile changes, the
// pipelines an earlier run recorded in the pipeline manifest are made from the ahead-of-time shader pack,
// through the same program tables and pipeline lookup real draws use, so the first frames find them.
// Entries of another sample count, attachment set, descriptor schema or feature profile are ignored;
// one that cannot be made is counted as skipped and logged, and the loop goes on.
#include <cstdint>
#include <exception>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/SpirvShaderModule.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/release/VulkanOwned.h"
#include "frelk/backends/vulkan/shaders/NativePicaProgramTables.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"

namespace Frelk {

namespace {

// One zero field is enough to make an identity absent: a source id and hash with a size of 0 still
// count as missing.
bool Absent(const RendererDuomar::PicaShaderSourceIdentity& identity) {
    return identity.source_id == 0 || identity.secondary_hash == 0 || identity.source_size == 0;
}

// A placeholder for the vertex bytes of a prewarmed draw: no draw is recorded, but a binding without
// data is refused as empty.
constexpr std::uint8_t kPlaceholderVertexByte = 0;

// The draw view an entry describes, with storage for its bindings and attributes.
struct PrewarmDrawView {
    // The view is set from the two vectors, so they belong together in one object that must
    // outlive each use of the view; adding elements afterwards could move the storage it was set
    // from.
    RendererDuomar::PicaDrawView view;
    std::vector<RendererDuomar::PicaVertexBindingView> bindings;
    std::vector<RendererDuomar::PicaVertexAttributeView> attributes;
};

// Appends to the vectors without clearing them, so it needs a fresh object: a second call on the
// same one would double the bindings and attributes.
void BuildPrewarmDrawView(const Wexor::PicaGraphicsPipelineManifestEntry& entry, PrewarmDrawView& out) {
    for (const Wexor::PicaGraphicsPipelineVertexBinding& binding : entry.vertex_bindings) {
        // The span is one byte long whatever the stride is, so nothing may read vertex data
        // through this view.
        out.bindings.push_back({binding.binding, binding.byte_stride, binding.per_instance,
                                std::span<const std::uint8_t>(&kPlaceholderVertexByte, 1)});
    }
    for (const Wexor::PicaGraphicsPipelineVertexAttribute& attribute : entry.vertex_attributes) {
        out.attributes.push_back({attribute.location, attribute.binding, attribute.format, attribute.component_count,
                                  attribute.byte_offset});
    }
    // Set from the vectors once both loops are done, when their storage no longer grows.
    RendererDuomar::PicaDrawView& view = out.view;
    view.vertexBindings = out.bindings;
    view.vertexAttributes = out.attributes;
    view.vertexShaderKey = entry.vertex_shader_key;
    view.fragmentShaderKey = entry.fragment_shader_key;
    view.canonicalIdentity.schema_version = entry.descriptor_schema_version;
    // An entry may list several canonical ids or none. The first stands for all of them here, and
    // with none the id keeps its default value.
    if (!entry.canonical_pipeline_ids.empty()) {
        view.canonicalIdentity.pipeline = *entry.canonical_pipeline_ids.begin();
    }
    view.topology = entry.topology;
    view.cullMode = entry.cull_mode;
    view.flipped = entry.framebuffer_flipped;
    view.colorWriteMask = entry.color_write_mask;
    view.fragmentOperationMode = entry.fragment_operation_mode;
    view.logicOperation = entry.logic_operation;
    view.blendEnabled = entry.blend.enabled;
    view.blendColorEquation = entry.blend.equation_rgb;
    view.blendAlphaEquation = entry.blend.equation_alpha;
    view.blendSourceColor = entry.blend.source_rgb;
    view.blendDestinationColor = entry.blend.dest_rgb;
    view.blendSourceAlpha = entry.blend.source_alpha;
    view.blendDestinationAlpha = entry.blend.dest_alpha;
    view.alphaTestEnabled = entry.alpha_test_enabled;
    view.depthTestEnabled = entry.depth_test_enabled;
    view.depthWriteEnabled = entry.depth_write_enabled;
    view.depthCompare = entry.depth_compare;
    view.stencilEnabled = entry.stencil.enabled;
    view.stencilFunction = entry.stencil.compare;
    view.stencilReference = entry.stencil.reference;
    view.stencilInputMask = entry.stencil.compare_mask;
    view.stencilWriteMask = entry.stencil.write_mask;
    view.stencilFailOperation = entry.stencil.fail;
    view.stencilDepthFailOperation = entry.stencil.depth_fail;
    view.stencilPassOperation = entry.stencil.pass;
}

// Whether a program found in the tables is the one the entry was recorded with.
bool ServesEntry(const NativePicaShaderProgram& program, const Wexor::PicaGraphicsPipelineManifestEntry& entry,
                 bool wantsNri) {
    // The readiness test works both ways: a program that carries an NRI fragment does not serve an
    // entry that goes without one. The NRI identity is compared when it is wanted and ignored
    // otherwise. The schema version is not compared here because it is part of the identity the
    // lookup uses.
    return program.vertexIdentity == entry.vertex_source && program.fragmentIdentity == entry.fragment_source &&
           program.nriFragmentReady == wantsNri &&
           (!wantsNri || program.nriFragmentIdentity == entry.nri_fragment_source) &&
           program.outputLayout == entry.shader_outputs;
}

}  // namespace

void GfxRenderingAPIVulkan::PrewarmNativePicaPipelines() {
    // Returning here leaves the profile unregistered, so a later call can still prewarm it once
    // the manifest and pack are loaded.
    if (!picaPipelines_.NativePicaPrewarmReady()) {
        return;
    }
    // Native fidelity keeps every draw on its canonical shaders; temporal motion is what motion vectors
    // are requested for.
    const bool canonicalOnly = frameSettings_.frameEffects_.nativeFidelity;
    // These features and the canonical flag become part of the profile key, so changing an effect
    // setting can lead to a new pass over the manifest.
    const std::uint32_t features = Wexor::ResolvePicaShaderProfileFeatures(
        frameSettings_.renderingSettings_.Effects, frameSettings_.frameEffects_.motionVectorsRequested,
        Wexor::PicaExtensionPassEnabled(effectPasses_.compiledEffectGraph_,
                                        Wexor::PicaExtensionPass::DirectionalShadowLighting));
    picaPipelines_.PrewarmNativePicaPipelines(picaSceneSteps_->PicaPipelineFrame(), features, canonicalOnly);
}

// All three are needed: the manifest says which pipelines to make and the pack holds the shader
// words for them, while the prewarm switch alone gives neither.
bool NativePicaPipelines::NativePicaPrewarmReady() const {
    const NativePicaShaderResolution& resolution = shaderResolution_;
    return resolution.Prewarm() && resolution.PipelineManifest().Loaded() && resolution.AotPack().Loaded();
}

void NativePicaPipelines::PrewarmNativePicaPipelines(const NativePicaPipelineFrame& frame, std::uint32_t features,
                                                     bool canonicalOnly) {
    const NativePicaShaderResolution& resolution = shaderResolution_;
    const std::uint8_t attachments = frame.attachments;
    // Packs the profile into one number: attachments in bits 0 to 7, sample count from bit 8,
    // features in bits 16 to 47, the canonical flag in bit 48. Attachments 3, 4 samples, features
    // 5 and the flag set give 0x1000000050403. The sample count must stay below 256, or it would
    // run into the feature bits.
    const std::uint64_t key = (std::uint64_t{frame.sampleCount} << 8) | attachments | (std::uint64_t{features} << 16) |
                              (std::uint64_t{canonicalOnly ? 1u : 0u} << 48);
    // A false answer ends the call before any entry is looked at, so repeated calls with an
    // unchanged profile stay cheap.
    if (!shaderResolution_.AddPrewarmProfile(key)) {
        return;
    }
    const bool nriAvailable = pipelineBridge_.Available();
    const std::uint32_t schema = resolution.AotPack().DescriptorSchemaVersion();
    for (const Wexor::PicaGraphicsPipelineManifestEntry& entry : resolution.PipelineManifest().Entries()) {
        // Entries dropped here touch none of the prewarm counters; a skip is counted just for an
        // entry that matches and then cannot be made.
        if (entry.attachment_requirements_key != attachments || entry.sample_count != frame.sampleCount ||
            entry.descriptor_schema_version != schema || !entry.MatchesPrewarmProfile(features, canonicalOnly)) {
            continue;
        }
        PrewarmNativePicaEntry(frame, entry, nriAvailable);
    }
}

void NativePicaPipelines::PrewarmNativePicaEntry(const NativePicaPipelineFrame& frame,
                                                 const Wexor::PicaGraphicsPipelineManifestEntry& entry,
                                                 bool nriAvailable) {
    if (Absent(entry.vertex_source) || Absent(entry.fragment_source)) {
        throw std::invalid_argument("shader modules require effective source identities");
    }
    // An entry recorded with an NRI fragment is still prewarmed when the bridge is unavailable,
    // then without that fragment.
    const bool wantsNri = entry.nri_fragment_available && nriAvailable;
    // The NRI choice is part of the identity as 1 or 0, so the same shader pair with and without
    // an NRI fragment takes two separate places in the tables.
    const NativePicaProgramTables::ModuleIdentity identity{
        entry.vertex_source, entry.fragment_source, entry.descriptor_schema_version,
        static_cast<std::uint8_t>(wantsNri ? 1 : 0), entry.shader_outputs};
    const auto domain = static_cast<Wexor::PicaShaderDomain>(entry.domain);
    NativePicaShaderProgram* program = nativePicaPrograms_.Find(domain, identity);
    // A program found under this identity that differs from the entry is left as it is, since
    // other draws may use it; the entry is skipped instead.
    if (program != nullptr && !ServesEntry(*program, entry, wantsNri)) {
        shaderResolution_.CountPrewarmSkipped();
        return;
    }
    if (program == nullptr) {
        program = MakePrewarmNativePicaProgram(entry, identity, wantsNri);
        // The skip was already counted where the program could not be made, so counting it here
        // would count it twice.
        if (program == nullptr) {
            return;
        }
    }
    PrewarmDrawView draw;
    BuildPrewarmDrawView(entry, draw);
    // The size before the call is how a new pipeline is told from a found one: 40 records growing
    // to 41 means created, 40 staying 40 means reused.
    const std::size_t recordsBefore = nativePicaPipelines_.size();
    // A failure ends this entry alone. A program inserted just before stays in the tables, so a
    // later entry with the same identity finds it.
    try {
        GetOrCreateNativePicaPipeline(frame, draw.view, *program, entry.writes_reactive_mask, domain,
                                      entry.requested_instrumentation_features, entry.applied_instrumentation_features,
                                      false, entry.outline_occlusion_only, false,
                                      NativePicaPipelineAcquisition::Synchronous, nullptr);
    } catch (const std::exception& failure) {
        shaderResolution_.CountPrewarmSkipped();
        spdlog::error("Native PICA pipeline prewarm failed: {}", failure.what());
        return;
    }
    if (nativePicaPipelines_.size() > recordsBefore) {
        shaderResolution_.CountPrewarmCreated();
    } else {
        shaderResolution_.CountPrewarmReused();
    }
}

// Takes finished SPIR-V from the pack and builds no shader from source. Each null return has
// already counted its skip, and the tables are changed only at the end, on success.
NativePicaShaderProgram* NativePicaPipelines::MakePrewarmNativePicaProgram(
    const Wexor::PicaGraphicsPipelineManifestEntry& entry, const NativePicaProgramTables::ModuleIdentity& identity,
    bool wantsNri) {
    const Wexor::PicaAotShaderPack& pack = shaderResolution_.AotPack();
    const std::span<const std::uint32_t> vertex = pack.Find(Wexor::PicaAotShaderStage::Vertex, entry.vertex_source);
    const std::span<const std::uint32_t> fragment =
        pack.Find(Wexor::PicaAotShaderStage::Fragment, entry.fragment_source);
    std::span<const std::uint32_t> nriFragment;
    if (wantsNri) {
        nriFragment = pack.Find(Wexor::PicaAotShaderStage::NriFragment, entry.nri_fragment_source);
    }
    // An empty span means the pack has no such shader. The NRI span is also empty when it was
    // never looked up, hence the extra test. Checking before any module is created leaves nothing
    // to undo.
    if (vertex.empty() || fragment.empty() || (wantsNri && nriFragment.empty())) {
        shaderResolution_.CountPrewarmSkipped();
        return nullptr;
    }
    NativePicaShaderProgram program;
    try {
        program.vertexIdentity = entry.vertex_source;
        program.fragmentIdentity = entry.fragment_source;
        program.outputLayout = entry.shader_outputs;
        // The program keeps its own copy of the vertex words beside the module made from them; for
        // the plain fragment shader it keeps just the module.
        program.vertexSpirv.assign(vertex.begin(), vertex.end());
        // A failing fragment module hands the vertex module back through its owner.
        program.vertexModule =
            ShaderModuleOwner(CreateSpirvShaderModule(releaseQueue_.Device(), vertex), releaseQueue_);
        program.fragmentModule =
            ShaderModuleOwner(CreateSpirvShaderModule(releaseQueue_.Device(), fragment), releaseQueue_);
        // Counted after both modules exist, so a pair that fails halfway is left out of the total.
        ++totals_.shaderPairsCreated;
        if (wantsNri) {
            // No Vulkan module is made for the NRI fragment: its words are stored and the ready
            // flag is set, which is what the match against an entry looks at.
            program.nriFragmentSpirv.assign(nriFragment.begin(), nriFragment.end());
            program.nriFragmentIdentity = entry.nri_fragment_source;
            program.nriFragmentReady = true;
        }
    } catch (const std::exception& failure) {
        shaderResolution_.CountPrewarmSkipped();
        spdlog::error("Native PICA pipeline prewarm shader creation failed: {}", failure.what());
        return nullptr;
    }
    // Inserted last, so the tables do not receive a half-built program. The caller gets the
    // address of the stored program, not of the local one, which has been moved from.
    return &nativePicaPrograms_.Insert(static_cast<Wexor::PicaShaderDomain>(entry.domain), identity,
                                       std::move(program));
}

}  // namespace Frelk
