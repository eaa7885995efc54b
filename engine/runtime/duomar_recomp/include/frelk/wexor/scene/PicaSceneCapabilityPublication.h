#pragma once
// How one record of the scene capabilities the PICA renderer publishes into the effect graph's
// publication table is built.
#include <cstdint>

#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"
#include "frelk/wexor/effects/PicaSceneCapabilityIdentity.h"

namespace Frelk::Wexor {

// The entry of one capability: the payload named as an object of the payload namespace "DMRPICAO" (its
// address as handle, version 1), the payload, its layout version, the source it came from and the table's frame; every
// field zero when `data` is null.
Renderer::ExtensionSceneCapabilityPublication BuildPicaSceneCapabilityPublication(PicaSceneCapability capability,
                                                                                  const void* data,
                                                                                  std::uint32_t version,
                                                                                  std::uint64_t sequenceId,
                                                                                  std::uint64_t frameId);

}  // namespace Frelk::Wexor
