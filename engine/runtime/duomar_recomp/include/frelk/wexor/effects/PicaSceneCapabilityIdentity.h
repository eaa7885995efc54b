#pragma once
// The scene capabilities the PICA renderer publishes into the effect graph's publication table, and the
// identity each one carries there. The renderer's publisher and the geometry provider's requirements
// both name capabilities through this one function, so the two never disagree.
#include <cstdint>
#include <string_view>

#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"

namespace Frelk::Wexor {

enum class PicaSceneCapability : std::uint32_t {
    ResolvedDrawStream = 0,
    SemanticSceneView = 1,
    PerspectiveCamera = 2,
    None = 3,
};

// "DMRPICAC" in ASCII, most significant byte first: the namespace of the PICA scene capabilities.
inline constexpr std::uint64_t kPicaSceneCapabilityTag = 0x444D525049434143ull;
// "DMRPICAO": the namespace of the objects (the payloads) the PICA renderer publishes for them.
inline constexpr std::uint64_t kPicaScenePayloadTag = 0x444D52504943414Full;

// {the tag, capability + 1}; zero for `None` and anything beyond it.
Renderer::ExtensionSceneCapabilityIdentity PicaSceneCapabilityIdentity(PicaSceneCapability capability);
// "ResolvedDrawStream", "SemanticSceneView", "PerspectiveCamera"; "Unknown" for `None` and beyond.
std::string_view PicaSceneCapabilityName(PicaSceneCapability capability);

}  // namespace Frelk::Wexor
