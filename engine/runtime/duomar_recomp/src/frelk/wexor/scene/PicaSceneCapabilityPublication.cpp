#include "frelk/wexor/scene/PicaSceneCapabilityPublication.h"

namespace Frelk::Wexor {
namespace {

// "PICAREND" in ASCII: the namespace of the objects the PICA renderer publishes, so a table reader can tell
// them apart.
constexpr std::uint64_t kObjectNamespaceTag = 0x5049434152454e44ull;

}  // namespace

Renderer::ExtensionSceneCapabilityPublication BuildPicaSceneCapabilityPublication(PicaSceneCapability capability,
                                                                                  const void* data,
                                                                                  std::uint32_t version,
                                                                                  std::uint64_t sequenceId,
                                                                                  std::uint64_t frameId) {
    if (data == nullptr) {
        return {};
    }
    return {PicaSceneCapabilityIdentity(capability),
            {kObjectNamespaceTag, reinterpret_cast<std::uint64_t>(data), 1},
            data,
            version,
            sequenceId,
            frameId};
}

}  // namespace Frelk::Wexor
