#pragma once
// How one record of the scene capabilities the PICA renderer publishes into the effect graph's
// publication table is built.
#include <cstdint>

#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"
#include "frelk/wexor/effects/PicaSceneCapabilityIdentity.h"

namespace Frelk::Wexor {

// The record of one capability with the renderer's owner word; every field zero when `pointer` is null.
Renderer::ExtensionSceneCapabilityPublication BuildPicaSceneCapabilityPublication(PicaSceneCapability capability,
                                                                                  const void* pointer,
                                                                                  std::uint32_t version,
                                                                                  std::uint64_t generation,
                                                                                  std::uint64_t publicationId);

}  // namespace Frelk::Wexor
