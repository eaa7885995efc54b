#pragma once
// One native render target of the PICA scene path: the key a draw's colour buffer is found by (per
// presentation namespace and render scale), the images the target renders into at the internal resolution
// (colour, six base guides, the optional diffuse albedo guide, the shadow storage image, depth and, with
// MSAA, the multisampled twins), its framebuffers and the per-target state draw submission keeps. The
// extent rules are pure functions here so they can be checked without a device; the backend creates and
// destroys the GPU objects (gfx_vulkan_pica_targets.cpp).
#include <vulkan/vulkan.h>

#include <bit>
#include <compare>
#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/backends/vulkan/SampleViewAccumulator.h"
#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "frelk/interfaces/PicaSceneWater.h"
#include "frelk/wexor/effects/PicaReflectionEnvironmentAccumulator.h"

namespace Frelk::RendererDuomar {
struct PicaDrawView;
}

namespace Frelk {

// Ordered in member order, which is the order of the renderer's target map.
struct NativePicaRenderTargetKey {
    std::uint64_t namespaceId = 0;
    std::uint32_t colorAddress = 0;
    std::uint32_t depthAddress = 0;
    std::uint16_t width = 0;   // PICA buffer width in console pixels
    std::uint16_t height = 0;  // PICA buffer height in console pixels
    std::uint8_t colorFormat = 0;
    std::uint8_t depthFormat = 0;
    std::uint16_t renderScalePermille = 1000;

    auto operator<=>(const NativePicaRenderTargetKey&) const = default;
};

// renderScale × 1000 rounded to nearest, halves away from zero, saturated to the key's range; a scale that
// is not finite counts as 1 (as it does for the extent).
std::uint16_t NativePicaRenderScalePermille(float renderScale);
NativePicaRenderTargetKey MakeNativePicaRenderTargetKey(const RendererDuomar::PicaDrawView& view, float renderScale);

// The permille of the scale asked last. Every draw's target is keyed with the same applied scale, which
// changes only between frames, so the rounding is redone only when the scale's bits change.
class NativePicaRenderScalePermilleMemo {
public:
    std::uint16_t Permille(float renderScale) {
        const auto bits = std::bit_cast<std::uint32_t>(renderScale);
        if (bits != scaleBits_) {
            permille_ = NativePicaRenderScalePermille(renderScale);
            scaleBits_ = bits;
        }
        return permille_;
    }

private:
    std::uint32_t scaleBits_ = std::bit_cast<std::uint32_t>(1.0f);
    std::uint16_t permille_ = 1000;
};

// MakeNativePicaRenderTargetKey with the scale's permille taken from `permilles`.
NativePicaRenderTargetKey MakeNativePicaRenderTargetKey(const RendererDuomar::PicaDrawView& view, float renderScale,
                                                        NativePicaRenderScalePermilleMemo& permilles);

// The render scale the extent is derived with: 1 when not finite, else clamped to [1/3, 2].
float ClampNativePicaRenderScale(float renderScale);
// The host extent of a new target of the key's buffer size on a screen of (W, H): the 480×400 buffer lies
// rotated (its width along the screen's vertical axis) whenever both W and H are non-zero; every
// component rounds half away from zero and is at least 1.
VkExtent2D DeriveNativePicaTargetExtent(std::uint16_t keyWidth, std::uint16_t keyHeight, VkExtent2D screen,
                                        float renderScale);

// Any handle may be null; memory is null for images owned by NRI.
struct NativePicaTargetImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// Bits of attachmentSet: the six base guides always come together; the diffuse albedo guide on its own.
inline constexpr std::uint8_t kNativePicaBaseGuides = 0x3f;
inline constexpr std::uint8_t kNativePicaDiffuseAlbedoGuide = 0x40;

struct NativePicaRenderTarget {
    NativePicaRenderTargetKey key;
    std::uint32_t width = 0;  // host pixels, shared by every image of the target
    std::uint32_t height = 0;
    std::uint8_t attachmentSet = 0;
    NativePicaTargetImage color;
    NativePicaTargetImage normalGuide;
    NativePicaTargetImage materialGuide;
    NativePicaTargetImage rigidMotionGuide;
    NativePicaTargetImage ambientGuide;
    NativePicaTargetImage fogGuide;
    NativePicaTargetImage outlineGeometryGuide;
    NativePicaTargetImage diffuseAlbedoGuide;
    NativePicaTargetImage msaaDiffuseAlbedoGuide;
    NativePicaTargetImage shadowStorage;
    NativePicaTargetImage depth;
    std::uint64_t colorSurfaceGeneration = 0;  // 0 when not published
    std::uint64_t depthSurfaceGeneration = 0;
    std::uint64_t contentSerial = 0;
    std::uint64_t committedSceneSerial = 0;
    std::uint64_t beforeUiSnapshotSerial = 0;
    NativePicaTargetImage msaaColor;
    NativePicaTargetImage msaaNormalGuide;
    NativePicaTargetImage msaaMaterialGuide;
    NativePicaTargetImage msaaRigidMotionGuide;
    NativePicaTargetImage msaaAmbientGuide;
    NativePicaTargetImage msaaFogGuide;
    NativePicaTargetImage msaaOutlineGeometryGuide;
    NativePicaTargetImage msaaDepth;
    VkFramebuffer guidedFramebuffer = VK_NULL_HANDLE;  // made on demand; either may be null
    VkFramebuffer baseFramebuffer = VK_NULL_HANDLE;
    Wexor::SampleViewAccumulator viewAccumulator;
    Wexor::SampleProjectionAccumulator projectionAccumulator;
    // The light binding of the last scene-domain draw that carried one, and the frame serial it was taken in.
    std::shared_ptr<const RendererDuomar::PicaNativeLightBinding> lightBinding;
    std::uint64_t lightBindingFrameSerial = 0;
    Wexor::PicaReflectionEnvironmentAccumulator reflectionEnvironment;
    // The water the frame's scene draws left on the target, each list with the frame serial it belongs to
    // (a draw of a new serial empties it first): the scene's water bodies, the water triangle sets with
    // their keys (each key once), and the bodies derived from draws (each distinct body once, at most 64).
    std::shared_ptr<const RendererDuomar::PicaSceneWaterBodies> waterBodies;
    std::uint64_t waterBodiesFrameSerial = 0;
    std::vector<std::shared_ptr<const RendererDuomar::PicaWaterTriangles>> waterTriangles;
    std::vector<std::uint64_t> waterTriangleKeys;
    std::uint64_t waterTrianglesFrameSerial = 0;
    RendererDuomar::PicaSceneWaterBodies derivedWaterBodies;
    std::uint64_t derivedWaterFrameSerial = 0;
    // The water map the display graph built from the triangle sets last seen changed, shared so the passes
    // that read it keep it cheaply (null before the first water); its identity (a hash of the sorted water
    // triangle-set keys it was built from) and how often it was rebuilt.
    std::shared_ptr<const RendererDuomar::PicaWaterMap> waterMap;
    std::uint64_t waterMapHash = 0;
    std::uint64_t waterMapRebuilds = 0;
    bool guidesNeedClear = false;
    bool usesWBufferDepth = false;
    bool nriOwned = false;  // the seventeen main images belong to the NRI render-target owner

    // The moves copy the plain members and leave the source's shared pointer empty.
    NativePicaRenderTarget() = default;
    NativePicaRenderTarget(NativePicaRenderTarget&&) noexcept = default;
    NativePicaRenderTarget& operator=(NativePicaRenderTarget&&) noexcept = default;
    NativePicaRenderTarget(const NativePicaRenderTarget&) = delete;
    NativePicaRenderTarget& operator=(const NativePicaRenderTarget&) = delete;

    bool HasBaseGuides() const { return (attachmentSet & kNativePicaBaseGuides) != 0; }
};

}  // namespace Frelk
