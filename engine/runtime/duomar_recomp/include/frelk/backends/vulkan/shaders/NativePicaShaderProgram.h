#pragma once
// One compiled native PICA shader program of the Vulkan backend: the SPIR-V of its vertex shader and of
// its NRI fragment variant, the identities they were found by, and whether the program can be drawn with.
// The shader modules are made from the words later, by the pipeline creation, and owned by the program:
// dropping or replacing it hands them to the renderer's release list. A record holds what it was resolved
// to, successful or not, so a program is never resolved twice.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/pipelines/NativePicaPipelineInputs.h"
#include "frelk/backends/vulkan/release/VulkanOwned.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"
#include "frelk/wexor/shaders/SpirvStageInterface.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace Frelk {

namespace RendererDuomar {
class PicaPreparationTask;
}

// The heavy half of preparing a program: the vertex SPIR-V and the NRI fragment variant with its SPIR-V,
// made on a preparation worker when the queue exists. The worker writes only the outputs; the render
// thread reads them once the task is done and moves them into the program.
struct NativePicaProgramPreparation {
    std::string vertexSource;  // "!" once the vertex program failed
    std::string fragmentSource;
    std::string label;
    bool wantsVertexSpirv = false;
    bool wantsNriFragment = false;
    // Handed unchanged to the effective shader inventory with the NRI fragment text.
    std::uint32_t descriptorSchemaVersion = 0;
    std::uint64_t canonicalPipelineId = 0;
    std::uint64_t effectiveShaderKey = 0;
    std::uint64_t settingsRevision = 0;

    std::vector<std::uint32_t> vertexSpirv;
    std::vector<std::uint32_t> nriFragmentSpirv;
    std::string nriFragmentSource;
    bool nriVariantBuilt = false;
    std::string nriVariantError;
    std::string error;
    std::shared_ptr<RendererDuomar::PicaPreparationTask> task;  // null when prepared in place
};

// The text a failed vertex preparation leaves as its vertex source.
inline constexpr const char* kNativePicaPreparationFailed = "!";

// Why no uber program can serve a draw; the draw submission counts each value and reports them in this
// order.
enum class NativePicaUberUnavailable : std::uint8_t {
    None = 0,                // no uber attempt was possible: the draw carries no fragment source
    NoVertexArtifact = 1,    // no built-in vertex program for the vertex source
    NoFragmentArtifact = 2,  // the NRI fragment variant was built but no built-in program matches it
    NoFragmentVariant = 3,   // the NRI fragment variant could not be built
    PipelineNotReady = 4,    // the program's pipeline is not ready yet
    EffectsUnsupported = 5,  // the uber effect program cannot serve the draw's effect decisions
};
inline constexpr std::size_t kNativePicaUberUnavailableCount = 6;

struct NativePicaShaderProgram {
    ShaderModuleOwner vertexModule;
    ShaderModuleOwner fragmentModule;
    // The attributes the vertex module reads (it was stripped against the fragment module; no words kept).
    Wexor::MatchedVertexStage vertexModuleStage;
    std::vector<std::uint32_t> vertexSpirv;
    std::vector<std::uint32_t> nriFragmentSpirv;
    RendererDuomar::PicaShaderSourceIdentity vertexIdentity;
    RendererDuomar::PicaShaderSourceIdentity fragmentIdentity;     // of the draw's own fragment source
    RendererDuomar::PicaShaderSourceIdentity nriFragmentIdentity;  // of the rewritten NRI source
    Wexor::PicaFragmentInstrumentationOutputLayout outputLayout;
    std::uint8_t uber = 0;  // 1: a resolved uber program
    bool nriFragmentReady = false;
    std::shared_ptr<NativePicaProgramPreparation> preparation;  // null once adopted
    // Why the program cannot be drawn with (its vertex program failed to compile); every adoption throws
    // it again instead of preparing the program anew.
    std::string failure;
    NativePicaUberUnavailable uberUnavailable = NativePicaUberUnavailable::None;
    bool uberEffects = false;             // takes the uber effect block
    std::uint8_t fragmentOutputs = 0xff;  // bit i: the fragment shader writes colour output i
    // The pipeline records the program's last draws found, by the inputs they were found with.
    NativePicaPipelineMemo pipelineMemo;
};

}  // namespace Frelk
