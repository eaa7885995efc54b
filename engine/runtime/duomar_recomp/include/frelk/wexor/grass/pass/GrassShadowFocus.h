#pragma once
// Where the grass shadow grid refines first: the boxes the hero and the horse were drawn with this frame.
// The hero is the interactor of kind 0 with the smallest identity; the horse the one of kind 2 nearest to
// the hero (ties to the smaller identity; without a hero the smallest identity). Every draw of the frame's
// stream that carries actor bounds into the same room and colour target widens the box of the actor it
// belongs to. A result stays invalid when its actor is missing or was drawn elsewhere.
#include <array>
#include <cstdint>
#include <span>

#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::RendererDuomar {
struct PicaResolvedDrawStreamView;
}

namespace Frelk::Wexor {

// [0] the hero's box, [1] the horse's.
std::array<RendererDuomar::ShadowBounds, 2> ResolveShadowFocus(std::span<const GrassInteractor> actors,
                                                               const RendererDuomar::PicaResolvedDrawStreamView& stream,
                                                               std::uint64_t room, std::uint32_t colorTarget);

}  // namespace Frelk::Wexor
