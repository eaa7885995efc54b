#pragma once
// The texture phase of a native PICA draw, kept by the draw recorder: each texture view becomes the bound
// texture of its unit (a shadow texture sampled as R32_UINT), the lighting tables a lighting-table
// texture, a texture-pack PBR material may replace one unit under the PBR surface lighting modes, and the
// ambient-occlusion pass gets the unit that gives its relief. A unit or type the sampler cannot take, and
// a texture or table the cache cannot make, are guest states: the draw is skipped.
//
// The lookup times go to the recorder's draw counters and the relief follows the recorder's schedule in
// force; the textures, materials and the frame's values are asked of the backend through
// NativePicaDrawTexturesHost. Render thread only, inside a recorded frame.
#include <cstdint>
#include <memory>
#include <string>

#include "frelk/backends/vulkan/draw/NativePicaDrawTextureLookups.h"

namespace Wexor::Renderer {
struct VavarePbrMaterial;
}  // namespace Wexor::Renderer

namespace Frelk::RendererDuomar {
class PicaCompositionSchedule;
}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {
struct GraphicsSettings;
}  // namespace Frelk::Wexor

namespace Frelk {

class WexorVulkanDiagnostics;
struct NativePicaDrawContext;
struct NativePicaDrawSubmissionCounts;
struct NativePicaMaterialBundle;

// The frame a draw's textures are resolved in: the settings in force (not null, outliving the call), the
// replacement generation texture and material lookups are made for, and whether the pipelines can take
// geometry shaders (without them no UV seams are wanted).
struct NativePicaDrawTexturesFrame {
    const Wexor::GraphicsSettings* settings = nullptr;
    std::uint64_t texturePackGeneration = 0;
    bool geometryShaders = false;
};

// What the texture phase asks of the renderer around it, beside the texture cache's look-ups. The backend
// implements it.
class NativePicaDrawTexturesHost : public NativePicaDrawTextureLookups {
public:
    virtual ~NativePicaDrawTexturesHost() = default;
    virtual NativePicaDrawTexturesFrame DrawTexturesFrame() const = 0;
    // Gives the GPU copies restored from a savestate their images before a texture lookup may read them.
    virtual void MaterializeRestoredGpuTextureCopyProducers() = 0;
    // The bundle of a PBR material (null while it has none on the GPU).
    virtual NativePicaMaterialBundle* GetOrCreateNativePicaMaterial(
        const std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial>& material) = 0;
};

class NativePicaDrawTextures {
public:
    // The recorder's draw counters and its schedule in force; both outlive the part.
    NativePicaDrawTextures(NativePicaDrawSubmissionCounts& counts,
                           const RendererDuomar::PicaCompositionSchedule& schedule)
        : counts_(counts), schedule_(schedule) {}
    NativePicaDrawTextures(const NativePicaDrawTextures&) = delete;
    NativePicaDrawTextures& operator=(const NativePicaDrawTextures&) = delete;

    // What the textures and the frame are asked of and the counters relief draws are reported to; both
    // outlive the part. Every call needs them.
    void Attach(NativePicaDrawTexturesHost& host, WexorVulkanDiagnostics& diagnostics) {
        host_ = &host;
        diagnostics_ = &diagnostics;
    }

    // Phase 3: units, lighting table, PBR material, relief unit. Throws PicaGuestStateRefusal for the
    // guest states above.
    void ResolveNativePicaDrawTextures(NativePicaDrawContext& context);
    // The PBR block of the draw's material and the seams it wants; nothing without a block.
    void BuildNativePicaDrawPbrBlock(NativePicaDrawContext& context);

private:
    void ResolveNativePicaDrawMaterial(NativePicaDrawContext& context, const NativePicaDrawTexturesFrame& frame);
    void ChooseNativePicaDrawReliefUnit(NativePicaDrawContext& context, const NativePicaDrawTexturesFrame& frame);

    NativePicaDrawSubmissionCounts& counts_;
    const RendererDuomar::PicaCompositionSchedule& schedule_;
    NativePicaDrawTexturesHost* host_ = nullptr;
    WexorVulkanDiagnostics* diagnostics_ = nullptr;
};

}  // namespace Frelk
