#include "frelk/wexor/scene/PicaSceneCapabilityPublication.h"

namespace Frelk::Wexor {
namespace {

// "PICAREND" in ASCII: a table reader can tell the PICA renderer's records apart.
constexpr std::uint64_t kOwnerWord = 0x5049434152454e44ull;

}  // namespace

Renderer::ExtensionSceneCapabilityPublication BuildPicaSceneCapabilityPublication(PicaSceneCapability capability,
                                                                                  const void* pointer,
                                                                                  std::uint32_t version,
                                                                                  std::uint64_t generation,
                                                                                  std::uint64_t publicationId) {
    if (pointer == nullptr) {
        return {};
    }
    return {PicaSceneCapabilityIdentity(capability), kOwnerWord, pointer, version, generation, publicationId};
}

}  // namespace Frelk::Wexor
