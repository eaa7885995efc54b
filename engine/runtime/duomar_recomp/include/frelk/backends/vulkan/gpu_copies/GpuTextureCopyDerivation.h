#pragma once
// The plan that builds a sampled texture from the GPU copy surfaces its bytes came from: which surfaces,
// which rectangles of each, at what density, and what the copies own of the texture. Building it checks
// every producer reference of the texture view and refuses with a fallback code and a message (the
// messages reach logs that tools match: keep them verbatim). Pure: reads only its arguments.
#include <cstdint>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopySurface.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "runtime/pica/framebuffer/PicaTiledCopyRegions.h"

namespace Frelk {

// Why a texture was not derived.
enum class GpuTextureCopyFallback : std::uint8_t {
    None = 0,                 // derived, or not yet decided
    ProducerUnavailable = 1,  // a producer version is not registered, or its surface was destroyed
    NoCapturedCopy = 2,       // the producer surface exists but holds no captured image
    NotDerivable = 3,         // the references or the geometry do not allow a derivation
    Mipmapped = 4,            // the sampled texture has more than one level
};

struct GpuTextureCopyDerivation {
    struct Group {
        std::uint64_t surfaceKey = 0;
        std::vector<RendererDuomar::PicaTextureCopyRegion> regions;
    };

    std::vector<Group> groups;  // one per producer surface, in order of the first reference to it
    bool coversWholeTexture = false;
    std::uint32_t ownedMinX = 0;  // inclusive, in sampled-texture texels
    std::uint32_t ownedMinY = 0;
    std::uint32_t ownedMaxX = 0;  // exclusive
    std::uint32_t ownedMaxY = 0;
    std::uint32_t densityX = 1;  // derived texels per sampled texel
    std::uint32_t densityY = 1;
    std::uint32_t declaredWidth = 0;
    std::uint32_t declaredHeight = 0;
    std::uint32_t derivedWidth = 0;  // declared extent x density
    std::uint32_t derivedHeight = 0;
    std::uint8_t encoding = 2;   // Wexor::SceneColorEncoding of the first producer's capture
    bool sceneEffects = false;   // every capture carries the scene effects, all in the same encoding
    std::uint64_t producer = 0;  // of the first group's surface, for diagnostics
};

// The PICA texture format with the memory layout of a colour-buffer format; 255 for a format above 4.
std::uint8_t PicaTextureFormatFromFramebufferFormat(std::uint8_t framebufferFormat);

// The content identity of the texture derived for the view in the namespace: independent of the order of
// its references, never 0.
std::uint64_t GpuTextureCopyReferenceIdentity(const RendererDuomar::PicaTextureView& view,
                                              std::uint64_t targetNamespace);

// Resets `derivation` and fills it from the surfaces the view's references name in the namespace. On a
// refusal stores the code in `fallback` and the message in `error` (either may be null) and returns false;
// the derivation's content is then unspecified.
bool BuildGpuTextureCopyDerivation(const RendererDuomar::PicaTextureView& view, std::uint64_t targetNamespace,
                                   const GpuTextureCopySurfaces& surfaces,
                                   const GpuTextureCopyProducerRegistry& registry, GpuTextureCopyDerivation& derivation,
                                   GpuTextureCopyFallback* fallback, std::string* error);

}  // namespace Frelk
