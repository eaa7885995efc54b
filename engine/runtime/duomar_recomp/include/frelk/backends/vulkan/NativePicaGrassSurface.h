#pragma once
// Grass surfaces from draws: a draw whose texture the user's grass rules name, drawn opaquely in the
// perspective world, becomes a grass source mesh; in mask mode (sequence preparation) world draws over
// grass terrain that are not grass sources become mask surfaces whose alpha thins the grass. Either is
// published to the grass scene bridge. A memo serves unchanged draws with a refresh of their per-frame
// parts; the full resolution runs only for new or changed draws. Rejections are reasons, reported on the
// diagnostic lines, never errors. Used by the frame-recording thread only.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/grass/intake/GrassDrawMemo.h"
#include "frelk/wexor/grass/intake/GrassGeometryRegistry.h"
#include "frelk/wexor/grass/scene/GrassSceneMesh.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk {

// Occurrences of each surface on its target within the counts' lifetime (a sequence or a frame).
using NativePicaGrassSurfaceCounts = std::unordered_map<std::uint64_t, std::uint32_t>;

// True when a surface was published. `mask` selects mask mode.
bool PublishNativePicaGrassSurface(const RendererDuomar::PicaDrawView& view, std::uint64_t frameSerial,
                                   NativePicaGrassSurfaceCounts& counts,
                                   const Wexor::InteractiveGrassSettings& settings, bool world, bool sample0,
                                   bool perspective, Wexor::GrassGeometryRegistry& registry, Wexor::GrassDrawMemo& memo,
                                   std::uint64_t sequenceId, std::uint64_t drawPosition, bool mask);

// True when `mesh` was filled. `stable` is false only when the outcome depends on more than the draw's
// content (the uniform, skinning, transform and camera rejections), so it must not be memoised.
// `reason`, when given, receives the rejection reason (empty for rejections without one).
bool ResolveNativePicaGrassSurface(const RendererDuomar::PicaDrawView& view, std::uint64_t frameSerial,
                                   NativePicaGrassSurfaceCounts& counts,
                                   const Wexor::InteractiveGrassSettings& settings, bool world, bool sample0,
                                   bool perspective, Wexor::GrassGeometryRegistry& registry, std::uint64_t sequenceId,
                                   std::uint64_t drawPosition, bool mask, Wexor::GrassSceneMesh& mesh, bool& stable,
                                   std::string_view* reason = nullptr);

// PICA texture wrap to grass wrap (0 clamp, 1 repeat, 2 mirrored repeat); none for border clamping, the
// asymmetric modes and codes above 7.
std::optional<std::uint8_t> DecodeNativePicaGrassWrap(std::uint8_t picaWrap);

// The first binding with that number, or null.
const RendererDuomar::PicaVertexBindingView* FindNativeBinding(const RendererDuomar::PicaDrawView& view,
                                                               std::uint8_t binding);
// The first attribute with that location, or null.
const RendererDuomar::PicaVertexAttributeView* FindNativeAttribute(const RendererDuomar::PicaDrawView& view,
                                                                   std::uint8_t location);

}  // namespace Frelk
