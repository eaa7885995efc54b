#pragma once
// The scene capabilities the PICA renderer publishes into the effect graph's publication table, and how
// one record of them is built.
#include <cstdint>

#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"

namespace Frelk::Wexor {

enum class PicaSceneCapability : std::uint32_t {
    DrawStream = 0,
    SemanticView = 1,
    PerspectiveCamera = 2,
    None = 3,
};

// {a fixed tag word, capability + 1}; zero for `None` and anything beyond it.
Renderer::ExtensionSceneCapabilityIdentity PicaSceneCapabilityIdentity(PicaSceneCapability capability);

// The record of one capability with the renderer's owner word; every field zero when `pointer` is null.
Renderer::ExtensionSceneCapabilityPublication BuildPicaSceneCapabilityPublication(PicaSceneCapability capability,
                                                                                  const void* pointer,
                                                                                  std::uint32_t version,
                                                                                  std::uint64_t generation,
                                                                                  std::uint64_t publicationId);

}  // namespace Frelk::Wexor
