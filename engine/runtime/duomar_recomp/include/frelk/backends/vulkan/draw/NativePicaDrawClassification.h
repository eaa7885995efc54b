#pragma once
// The first phase of a recorded native PICA draw: which enhancements apply to it, decided once from the
// draw view, the effects settings and the renderer's state, as plain flags and two small records that
// every later phase reads. Pure: nothing here touches the GPU or any renderer state, so the rules can be
// checked without a device. The water side-path is asked by the renderer between the two calls below,
// only when the classification wants it.
#include <array>
#include <cstdint>

#include "frelk/backends/vulkan/NativePicaWaterSurface.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/scene/ReflectionMaterialResolution.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk {

// What the classification reads of the renderer besides the draw.
struct NativePicaDrawClassificationState {
    const Wexor::EffectsSettings* effects = nullptr;  // the current effects settings; must be set
    bool dependencyFlush = false;                     // the schedule's purpose is a dependency flush
    bool nativeFidelity = false;                      // the renderer keeps the game's native look
    bool temporalHistory = false;                     // the renderer's temporal history is on
    // The directional- and point-shadow lighting passes run: their barrier plans are valid and the
    // compiled extension graph holds them.
    bool directionalShadowPass = false;
    bool pointShadowPass = false;
};

inline constexpr std::size_t kNativePicaReflectionKeyLimit = 3;

struct NativePicaDrawClassification {
    bool dependencyFlush = false;
    bool perspective = false;       // the draw's projection is a perspective one
    bool sceneLayerOne = false;     // domain 1 (scene), layer 1 (opaque world)
    bool lit = false;               // fragment lighting, or the vertex program's lighting boolean
    bool additive = false;          // blend on, equation add, destination one
    bool perPixelLighting = false;  // "SurfaceLighting" is "PerPixel" or "PerPixelPBR"
    bool isolatedSurfaceLighting = false;
    bool perPixelExempt = false;  // a per-pixel mode is on but the draw keeps its native shading
    bool reflectionClassification = false;
    std::array<Wexor::ReflectionMaterialTextureIdentity, kNativePicaReflectionKeyLimit> reflectionKeys{};
    std::uint8_t reflectionKeyCount = 0;
    Wexor::ResolvedReflectionMaterialProfile reflectionProfile;  // valid: a profile is present
    bool profileApplied = false;  // a profile is present and the draw is not per-pixel exempt
    bool waterWanted = false;     // the water side-path is to be asked about the draw
    NativePicaWaterSurface water;
    bool directionalShadowLighting = false;
    bool pointShadowConsidered = false;  // every condition but perspective holds
    bool pointShadowLighting = false;
    // What the shader request takes from this phase besides the flags above.
    bool temporal = false;           // temporal history on and not a dependency flush
    bool nativeFidelity = false;     // native-fidelity mode, or a dependency flush
    bool nativeSurfacePath = false;  // set by FinishNativePicaDrawClassification
};

// Whether the vertex program's lighting boolean is set for the draw: the bit of the first uniform word
// that the vertex hook layout's lighting block names. A layout that names no usable register, and a
// uniform block shorter than one word, count as set (the draw may be lit).
bool NativePicaVertexLightingBoolean(const RendererDuomar::PicaDrawView& draw);

// Everything of the phase except the water record, which stays empty.
NativePicaDrawClassification ClassifyNativePicaDraw(const RendererDuomar::PicaDrawView& draw,
                                                    const NativePicaDrawClassificationState& state);
// The same, written into `out`, which must hold a default classification (a new draw context's does): the
// members the draw leaves at their defaults are not written again, and nothing is copied.
void ClassifyNativePicaDrawInto(const RendererDuomar::PicaDrawView& draw,
                                const NativePicaDrawClassificationState& state, NativePicaDrawClassification& out);

// After the water record is in: the native surface path of the shader request.
void FinishNativePicaDrawClassification(NativePicaDrawClassification& classification);

}  // namespace Frelk
