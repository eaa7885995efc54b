#pragma once

// Everything a renderer needs to draw one captured PICA draw without looking at guest memory again. A
// plan is a plain value: copyable, movable and self-contained; a default plan has every id, tag and
// count 0 and the decoded state's own defaults.
//
// So far a plan carries the draw's identity, where the draw came from, how the game's hooks classified
// it (composition tags, actor, isolated lighting, temporal identity) and its decoded fixed-function state;
// the generated shaders, vertex, index and texture data join it with the plan builder.

#include <cstdint>

#include "frelk/interfaces/PicaRenderTypes.h"
#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"

namespace WexorNativeGame {

struct WexorPicaVulkanDrawPlan {
    std::uint64_t submissionId = 0;  // strictly increasing in issue order
    std::uint32_t commandListAddress = 0;
    std::uint32_t commandListOffsetWords = 0;
    std::uint8_t domain = 0;      // 1 scene, 2 user interface, other values unknown
    std::uint8_t layer = 0;       // 1 opaque world, 2 transparent world, 3 atmosphere, 4 user interface, 0 unknown
    std::uint8_t provenance = 0;  // 1 model draw pass, 2 control flow, 3 UI lifecycle, 0 unknown
    std::uint32_t sourcePc = 0;
    std::uint32_t nativeValue = 0;
    bool nativeProjectedShadow = false;
    bool nativeActorGeometry = false;
    std::uint64_t nativeActorIdentity = 0;  // actor type in bits 32..47
    bool isolatedLighting = false;
    Frelk::RendererDuomar::PicaTemporalIdentity temporalIdentity;
    WexorPicaDecodedDrawState drawState;
};

}  // namespace WexorNativeGame
