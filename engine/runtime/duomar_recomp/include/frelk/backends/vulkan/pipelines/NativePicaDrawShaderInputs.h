#pragma once
// What the shader phases of one native PICA draw exchange with the draw submission: the facts the earlier
// phases decided that the shader pipeline request needs beyond the draw view (the input record), what the
// shader phase answers (the pipeline result and the draw's program), and the pipeline the selection phase
// chose. Plain records; nothing here owns what it points to. The result a record points to belongs to the
// shader pipeline cache and stays valid until the cache's next frame, so for the rest of the draw.
#include <array>
#include <chrono>
#include <cstdint>

#include "frelk/backends/vulkan/pipelines/NativePicaPipelineView.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/scene/ReflectionMaterialResolution.h"
#include "frelk/wexor/shaders/PicaGraphicsPipelineManifestEntry.h"
#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace Frelk {

struct NativePicaShaderProgram;

namespace RendererDuomar {
struct PicaDevicePipelineRecord;
}

// The material word of a draw (from its textures and material): bits 0 to 7 the material unit (255: no
// material), bit 8 fragment lighting enabled, bit 16 the lighting uses the material, bit 24 UV seams
// wanted.
inline constexpr std::uint32_t kNativePicaNoMaterialWord = 0xFF;
inline constexpr std::uint32_t kNativePicaMaterialFragmentLighting = 1u << 8;
inline constexpr std::uint32_t kNativePicaMaterialLightingUsesMaterial = 1u << 16;
inline constexpr std::uint32_t kNativePicaMaterialUvSeams = 1u << 24;
inline constexpr std::uint8_t kNativePicaNoReliefUnit = 255;

struct NativePicaDrawShaderInputs {
    bool dependencyFlush = false;  // the schedule's purpose is a dependency flush
    // Classification of the draw.
    bool perspective = false;
    std::uint8_t domain = 0;  // the view's composition domain and layer, as the classification read them
    std::uint8_t layer = 0;
    bool directionalShadowLighting = false;
    // Surface lighting: the receiver data of the point-shadow lighting pass exists, and the draw's surface
    // lighting block exists. The request's point-shadow receiver needs both.
    bool pointShadowReceiver = false;
    bool surfaceLighting = false;
    // Isolated-lit or per-pixel exempt, else matched to a scene water body, else catalog water.
    bool nativeSurfacePath = false;
    bool temporal = false;  // the renderer's temporal history is on and this is no dependency flush
    // Reflection classification is on for the draw; its texture keys and the profile they resolved to.
    bool reflectionClassification = false;
    std::array<Wexor::ReflectionMaterialTextureIdentity, 3> reflectionKeys{};
    std::uint8_t reflectionKeyCount = 0;
    Wexor::ResolvedReflectionMaterialProfile reflectionProfile;  // `valid`: a profile is present
    bool reflectionProfileApplied = false;                       // present, and the draw is not per-pixel exempt
    bool nativeFidelity = false;                                 // the renderer keeps the game's native look
    // Textures and material.
    std::uint32_t materialWord = kNativePicaNoMaterialWord;
    std::uint8_t reliefUnit = kNativePicaNoReliefUnit;
    bool materialFifthMap = false;  // the draw's PBR material bundle carries its fifth map
};

// Writes the shader pipeline request of a draw with what the earlier phases decided; its text views are the
// draw view's. Every member of `request` becomes the draw's, whatever it held before.
void WriteNativePicaShaderRequest(const RendererDuomar::PicaDrawView& view, const NativePicaDrawShaderInputs& inputs,
                                  Wexor::PicaShaderPipelineRequest& request);

// What the shader phase answers.
struct NativePicaDrawShaders {
    const Wexor::PicaShaderPipelineResult* result = nullptr;  // the shader pipeline cache's
    NativePicaShaderProgram* program = nullptr;               // in the renderer's program tables
    Wexor::PicaShaderDomain domain = Wexor::PicaShaderDomain::Canonical;
    bool cacheHit = false;
    // The result applies the PBR material and its bundle has the fifth map: the material unit binds it.
    bool bindMaterialFifthMap = false;
    // For the draw's CPU timings, in milliseconds: the resolution with its diagnostics, and the program
    // lookup with its preparation. Measured only while the diagnostics sink is enabled, 0 otherwise.
    double resolutionMs = 0.0;
    double programMs = 0.0;
    // The reading the program time ended at, which the draw's next phase starts from instead of reading the
    // clock again; the epoch when the phase was not timed.
    std::chrono::steady_clock::time_point finished{};
};

// How the selection phase got the draw's pipeline.
enum class NativePicaPipelineChoice : std::uint8_t {
    Exact = 0,     // the draw's own program was ready
    Uber = 1,      // an always-available uber program stood in
    Blocking = 2,  // the draw waited for its own program
};

struct NativePicaDrawPipeline {
    NativePicaDrawPipeline() = default;
    // Starts from the draw's view, which the pipeline view names for the rest of the draw.
    explicit NativePicaDrawPipeline(const RendererDuomar::PicaDrawView& draw) : view(draw) {}

    const RendererDuomar::PicaDevicePipelineRecord* pipeline = nullptr;
    NativePicaShaderProgram* program = nullptr;  // the program to bind: the draw's own or the uber one
    // The pipeline view the pipeline was made from, kept for the outline coverage pipeline and plain
    // Vulkan binding; its texts are the result's (or the draw's uber fragment shader).
    NativePicaPipelineView view;
    NativePicaPipelineChoice choice = NativePicaPipelineChoice::Exact;
    bool pipelinesCreated = false;  // the renderer made a pipeline during the selection
    double waitedMs = 0.0;          // of a blocking choice
    double selectionMs = 0.0;       // measured only while the diagnostics sink is enabled, 0 otherwise
    // The reading the selection time ended at, which the draw's next phase starts from instead of reading
    // the clock again; the epoch when the selection was not timed.
    std::chrono::steady_clock::time_point selectionFinished{};
};

}  // namespace Frelk
