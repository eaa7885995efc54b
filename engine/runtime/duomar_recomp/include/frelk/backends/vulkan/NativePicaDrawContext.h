#pragma once
// What one native PICA draw carries from phase to phase inside SubmitPicaDraw: the view, the
// classification, the surface lighting decisions, the bound textures, lighting table, material and relief
// unit, the shader pipeline result with its program, the pipeline chosen and the CPU timings. One record
// per draw, on the recording thread's stack; it owns nothing it points to (texture and material records
// belong to the renderer's caches and stay valid for the draw).
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/NativePicaDrawClassification.h"
#include "frelk/backends/vulkan/NativePicaDrawMaterialRules.h"
#include "frelk/backends/vulkan/NativePicaDrawShaderInputs.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace Frelk {

inline constexpr std::size_t kNativePicaPbrUniformBytes = 352;
inline constexpr std::size_t kNativePicaMaterialMapCount = 4;

struct NativePicaDrawContext {
    using TextureRecord = GfxRenderingAPIVulkan::TextureRecord;

    explicit NativePicaDrawContext(const RendererDuomar::PicaDrawView& view) : draw(view) {}

    const RendererDuomar::PicaDrawView& draw;

    // Phase 1, effect classification.
    NativePicaDrawClassification classification;

    // Phase 2, surface lighting and point-shadow receiver: whether the draw has a point-shadow receiver
    // and a surface lighting block. The texture phase may drop the block (NativePBR without a material).
    bool pointShadowReceiver = false;
    bool surfaceLighting = false;

    // Phase 3, textures, lighting table, PBR material and relief unit. Units start on the fallback
    // texture sampled as RGBA8; a shadow texture is sampled as R32_UINT and flags its unit.
    std::array<const TextureRecord*, RendererDuomar::kPicaDrawMaxTextures> unitTextures{};
    std::array<VkFormat, RendererDuomar::kPicaDrawMaxTextures> unitViewFormats{
        VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
    std::uint8_t shadowUnits = 0;  // bit t: unit t holds a shadow texture
    const TextureRecord* lightingTable = nullptr;
    std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial> material;
    GfxRenderingAPIVulkan::NativePicaMaterialBundle* materialBundle = nullptr;
    std::uint8_t materialUnit = kNativePicaNoUnit;
    std::array<const TextureRecord*, kNativePicaMaterialMapCount> materialMaps{};
    std::uint8_t materialMapMask = 0;  // bit i: map i is the material's own
    std::optional<std::array<std::uint8_t, kNativePicaPbrUniformBytes>> pbrUniforms;
    bool lightingUsesMaterial = false;
    bool uvSeamsWanted = false;
    std::uint8_t reliefUnit = kNativePicaNoUnit;
    std::uint32_t materialWord = kNativePicaNoUnit;  // NativePicaDrawMaterialWord of the above

    // Phase 4, shader pipeline request and program: what the request took from the phases above, the
    // shader pipeline cache's result (valid for the rest of the draw) and the draw's own program.
    NativePicaDrawShaderInputs shaderInputs;
    const Wexor::PicaShaderPipelineResult* shaderResult = nullptr;
    GfxRenderingAPIVulkan::NativePicaShaderProgram* program = nullptr;
    Wexor::PicaShaderDomain shaderDomain = Wexor::PicaShaderDomain::Canonical;

    // Phase 6, pipeline: the selection with its pipeline view, the record to bind and the program it was
    // made with (the exact or the uber one).
    std::optional<NativePicaDrawPipeline> selection;
    const RendererDuomar::PicaDevicePipelineRecord* pipeline = nullptr;
    GfxRenderingAPIVulkan::NativePicaShaderProgram* pipelineProgram = nullptr;
    bool uberPipeline = false;

    // CPU timings, measured only while the diagnostics sink is enabled.
    bool timed = false;
    std::chrono::steady_clock::time_point start{};
    std::chrono::steady_clock::time_point mark{};
    WexorVulkanNativePicaCpuTimings timings;

    // Adds the time since the previous mark to the field, when the draw is timed.
    void Mark(double WexorVulkanNativePicaCpuTimings::*field) {
        if (!timed) {
            return;
        }
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        timings.*field += std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
    }
};

}  // namespace Frelk
