#include "frelk/backends/vulkan/shaders/NativePicaUberPrograms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"

namespace Frelk {

namespace {

using RendererDuomar::ComputePicaShaderSourceIdentity;
using RendererDuomar::PicaShaderSourceIdentity;

// Instrumentation feature bits other than this one ask for the uber effect program.
constexpr std::uint32_t kPlainInstrumentationFeatures = 0x2;

bool Complete(const PicaShaderSourceIdentity& identity) {
    return identity.source_id != 0 && identity.secondary_hash != 0 && identity.source_size != 0;
}

bool UberDiagnosticsEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("KESTROWE_UBER_DIAGNOSTICS");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

std::span<const std::uint32_t> FindVertexSpirv(const RendererDuomar::PicaDrawView& view,
                                               const PicaShaderSourceIdentity& identity) {
    for (const RendererDuomar::PicaVertexArtifact& artifact : view.vertexArtifacts) {
        if (artifact.identity.source_id != 0 && artifact.identity.secondary_hash != 0 &&
            artifact.identity == identity && Renderer::LooksLikeSpirvModule(artifact.spirv)) {
            return artifact.spirv;
        }
    }
    return {};
}

// The NRI rewrite of `glsl` and the first NRI artifact of `family` built from it.
UberSupersetArtifact FindNriFragment(std::string_view glsl,
                                     std::span<const RendererDuomar::PicaFragmentArtifact> family) {
    const RendererDuomar::PicaNriFragmentShaderVariant variant =
        RendererDuomar::BuildPicaNriFragmentShaderVariant(glsl, RendererDuomar::kPicaNriDrawExtensions);
    UberSupersetArtifact found;
    if (variant.success) {
        found.variantIdentity = ComputePicaShaderSourceIdentity(variant.source);
        found.spirv = RendererDuomar::FindPicaFragmentArtifactSpirv(family, found.variantIdentity, true);
        found.variantBuilt = true;
    }
    return found;
}

NativePicaShaderProgram* Answer(NativePicaShaderProgram& program, NativePicaUberUnavailable& reason) {
    if (program.nriFragmentReady) {
        return &program;
    }
    reason = program.uberUnavailable;
    return nullptr;
}

}  // namespace

NativePicaUberPrograms::NativePicaUberPrograms(NativePicaUberEffectGenerator generator)
    : generator_(std::move(generator)) {}

NativePicaShaderProgram* NativePicaUberPrograms::Resolve(const Wexor::PicaShaderPipelineResult& result,
                                                         const RendererDuomar::PicaDrawView& view, bool geometryShaders,
                                                         NativePicaUberUnavailable& reason) {
    if (!Complete(result.vertex_identity) || !Complete(result.fragment_identity)) {
        throw std::invalid_argument("shader modules require effective source identities");
    }
    const ProgramKey key{ModuleIdentity{result.vertex_identity, result.fragment_identity,
                                        view.canonicalIdentity.schema_version, 1, result.output_layout},
                         UberEffectKey{view.uberFragmentKey, view.uberFragmentSourceIdentity.source_id,
                                       view.uberFragmentSourceIdentity.secondary_hash}};
    auto found = programs_.find(key);
    if (found == programs_.end()) {
        found = programs_.emplace(key, Build(result, view, geometryShaders)).first;
    }
    return Answer(found->second, reason);
}

NativePicaShaderProgram NativePicaUberPrograms::Build(const Wexor::PicaShaderPipelineResult& result,
                                                      const RendererDuomar::PicaDrawView& view, bool geometryShaders) {
    NativePicaShaderProgram program;
    program.vertexIdentity = ComputePicaShaderSourceIdentity(result.vertex_source);
    program.fragmentIdentity = ComputePicaShaderSourceIdentity(view.fragmentShaderSource);
    program.outputLayout = result.output_layout;
    const std::span<const std::uint32_t> vertexSpirv = FindVertexSpirv(view, program.vertexIdentity);

    Wexor::PicaUberEffectProgramRequest request;
    request.source = view.uberFragmentSource;
    request.layout = view.uberFragmentHookLayout;
    request.motion_inputs = result.vertex_motion_outputs;
    request.surface_lighting = result.vertex_surface_ready;
    request.pbr_seams = geometryShaders ? result.vertex_surface_ready : 0;

    const Wexor::PicaEffectDecisions& decisions = result.effect_decisions;
    UberSupersetArtifact fragment;
    NativePicaUberUnavailable failure = NativePicaUberUnavailable::None;
    if ((result.requested_instrumentation_features & ~kPlainInstrumentationFeatures) != 0) {
        if (!generator_.supports(decisions, request)) {
            failure = NativePicaUberUnavailable::EffectsUnsupported;
        } else {
            const std::uint8_t flags =
                static_cast<std::uint8_t>((request.motion_inputs != 0 ? 1 : 0) |
                                          (request.surface_lighting != 0 ? 2 : 0) | (request.pbr_seams != 0 ? 4 : 0));
            fragment = Superset({view.uberFragmentKey, view.uberFragmentSourceIdentity.source_id,
                                 view.uberFragmentSourceIdentity.secondary_hash},
                                flags, request);
            program.uberEffects = true;
            program.fragmentOutputs = static_cast<std::uint8_t>(decisions.outputs_present | 1);
        }
    } else {
        fragment = FindNriFragment(view.fragmentShaderSource, RendererDuomar::NativeFragmentArtifacts());
    }
    program.nriFragmentIdentity = fragment.variantIdentity;

    if (failure == NativePicaUberUnavailable::None) {
        if (vertexSpirv.empty()) {
            failure = NativePicaUberUnavailable::NoVertexArtifact;
        } else if (!fragment.variantBuilt) {
            failure = NativePicaUberUnavailable::NoFragmentVariant;
        } else if (fragment.spirv.empty()) {
            failure = NativePicaUberUnavailable::NoFragmentArtifact;
        }
    }
    if (failure == NativePicaUberUnavailable::None) {
        program.vertexSpirv.assign(vertexSpirv.begin(), vertexSpirv.end());
        program.nriFragmentSpirv.assign(fragment.spirv.begin(), fragment.spirv.end());
        program.uber = 1;
        program.nriFragmentReady = true;
        ++successfulBuilds_;
        return program;
    }
    program.uberUnavailable = failure;
    if (UberDiagnosticsEnabled()) {
        std::fprintf(stderr,
                     "KESTROWE_UBER_UNAVAILABLE reason=%u features=%08x bits=%08x vertex=%llu fragment=%llu "
                     "bytes=%zu\n",
                     static_cast<unsigned>(failure), result.requested_instrumentation_features, decisions.flags,
                     static_cast<unsigned long long>(program.vertexIdentity.source_id),
                     static_cast<unsigned long long>(program.fragmentIdentity.source_id),
                     result.fragment_source.size());
    }
    return program;
}

const UberSupersetArtifact& NativePicaUberPrograms::Superset(const UberEffectKey& key, std::uint8_t flags,
                                                             const Wexor::PicaUberEffectProgramRequest& request) {
    const SupersetKey supersetKey{key, flags};
    auto found = supersets_.find(supersetKey);
    if (found == supersets_.end()) {
        found =
            supersets_.emplace(supersetKey, FindNriFragment(generator_.build(request), Wexor::UberFragmentArtifacts()))
                .first;
    }
    return found->second;
}

void NativePicaUberPrograms::Clear() {
    programs_.clear();
    supersets_.clear();
}

}  // namespace Frelk
