#pragma once
// The scene capabilities the PICA renderer publishes into the effect graph's publication table, and the
// identity each one carries there. The renderer's publisher and the geometry provider's requirements
// both name capabilities through this one function, so the two never disagree.
#include <cstdint>

#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"

namespace Frelk::Wexor {

enum class PicaSceneCapability : std::uint32_t {
    DrawStream = 0,
    SemanticView = 1,
    PerspectiveCamera = 2,
    None = 3,
};

// "DMRPICAC" in ASCII, most significant byte first: the namespace of the PICA scene capabilities.
inline constexpr std::uint64_t kPicaSceneCapabilityTag = 0x444D525049434143ull;

// {the tag, capability + 1}; zero for `None` and anything beyond it.
Renderer::ExtensionSceneCapabilityIdentity PicaSceneCapabilityIdentity(PicaSceneCapability capability);

}  // namespace Frelk::Wexor
