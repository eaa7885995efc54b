#pragma once
// The rules of a native PICA draw's surface lighting phase that need no device: when a draw gets a
// surface lighting block, the one cached surface lighting view consecutive draws share, the point-shadow
// receiver taken from a consistent history only, when the rim applies, the block members the draw path
// writes itself, and the bound on the water flow tracks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frelk/backends/vulkan/draw/NativePicaDrawClassification.h"
#include "frelk/backends/vulkan/RendererComponents.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"
#include "frelk/wexor/shadows/PicaPointShadowAssignment.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"
#include "frelk/backends/vulkan/NativePicaSurfaceLightingViewCache.h"

namespace Frelk {

// Byte offsets of the members of the surface lighting block the draw path writes.
inline constexpr std::size_t kPicaSurfaceGiSourcesOffset = 1440;
inline constexpr std::size_t kPicaSurfaceWaterViewTranslationOffset = 2512;
inline constexpr std::size_t kPicaSurfaceWaterRipplesOffset = 2624;
inline constexpr std::size_t kPicaSurfaceWaterFlowOffset = 2640;
inline constexpr std::size_t kPicaSurfaceBakedReferenceUpOffset = 2960;

// The float registers start after the boolean word and the rest of the block's header.
inline constexpr std::size_t kPicaSurfaceLightingFloatRegisterOffset = 80;

// The flow tracks are emptied whenever a draw finds this many of them.
inline constexpr std::size_t kNativePicaWaterFlowTrackLimit = 4097;

// The ripples run on the water clock wrapped into an hour, so the rings' float times keep their precision.
inline constexpr double kNativePicaWaterClockWrapSeconds = 3600.0;
// The catalog flag bit that marks water able to fall (a fall's ripples land at its bottom).
inline constexpr std::uint8_t kNativePicaWaterfallCatalogBit = 0x4;

// Whether water bounds stand taller than half their larger horizontal extent: a waterfall.
bool NativePicaWaterfallBounds(const std::array<float, 3>& minimum, const std::array<float, 3>& maximum);

// The texture-coordinate offsets of the first coordinate set: the w components of the float registers the
// layout names for u and v. None when a register lies outside the uniforms or an offset is not finite.
std::optional<std::array<float, 2>> ReadNativePicaWaterFlowOffset(
    std::span<const std::uint8_t> floatRegisters, const RendererDuomar::PicaVertexTextureCoordinateLayout& layout);

void WritePicaSurfaceLightingFloat4(RendererDuomar::PicaSurfaceLightingUniforms& block, std::size_t offset,
                                    const std::array<float, 4>& values);
std::array<float, 4> ReadPicaSurfaceLightingFloat4(const RendererDuomar::PicaSurfaceLightingUniforms& block,
                                                   std::size_t offset);

// Whether the draw gets a surface lighting block at all: not native-fidelity, not a dependency flush,
// "SurfaceLighting" other than "Native", a perspective scene draw of layer 1 or 2 outside the shadow
// fragment operation, a vertex uniform block that reaches the float registers, and not per-pixel exempt.
bool NativePicaSurfaceLightingWanted(const RendererDuomar::PicaDrawView& draw,
                                     const NativePicaDrawClassification& classification,
                                     Wexor::SurfaceLightingMode mode);

// Whether the rim members are filled for the draw from the environment's rim settings.
bool NativePicaSurfaceRimWanted(const RendererDuomar::PicaDrawView& draw,
                                const NativePicaDrawClassification& classification,
                                const RendererDuomar::PicaEnvironmentLighting& environment);

// The receiver of a point-shadow history: each usable slot's light id and the atlas, the atlas geometry
// and the history's range and strength; none when the history is empty or its layout inconsistent.
std::optional<RendererDuomar::PicaPointShadowAssignment> BuildNativePicaPointShadowReceiver(
    const Wexor::PointShadowHistorySnapshot& history);

// Whether a directional shadow history can be sampled: its atlas, receiver matrices and layout are there.
bool NativePicaDirectionalHistoryUsable(const Wexor::NriDirectionalShadowHistorySnapshot& history);

// The twelve lights a directional receiver may shadow, in view space, under the slots the receiving shader
// asks for: 0..7 the native fragment lights when the draw shades with its material and fragment lighting
// (positional ones marked local), else 0..2 the block's surface lights; 8 and 9 the environment's key and
// fill light; 10 and 11 the scene's directional lights, all as the block holds them. Unused slots are unlit.
std::array<RendererDuomar::PicaSurfaceShadowLight, RendererDuomar::kPicaSurfaceShadowReceiverLightLimit>
GatherNativePicaShadowReceiverLights(const Wexor::PicaNativeDrawEnvironment& native, bool nativeLights,
                                     const RendererDuomar::PicaSurfaceLightingUniforms& block);

// The history state a receiver packs, of a directional history snapshot.
RendererDuomar::PicaDirectionalShadowHistoryState NativePicaDirectionalHistoryState(
    const Wexor::NriDirectionalShadowHistorySnapshot& history);

// Empties the flow tracks when they hold kNativePicaWaterFlowTrackLimit or more; true when it did. A
// running game makes new geometry identities without end, so the tracks are bounded rather than kept.
template <class Tracks>
bool ClearFullNativePicaWaterFlowTracks(Tracks& tracks) {
    if (tracks.size() < kNativePicaWaterFlowTrackLimit) {
        return false;
    }
    tracks.clear();
    return true;
}

}  // namespace Frelk
