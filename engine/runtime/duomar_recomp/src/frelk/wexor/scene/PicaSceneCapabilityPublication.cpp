/*
 * Wraps a scene payload pointer, with its version, sequence and frame numbers, into a publication
 * record for one capability, or returns an empty record when there is no payload.
 */
#include "frelk/wexor/scene/PicaSceneCapabilityPublication.h"

namespace Frelk::Wexor {
Renderer::ExtensionSceneCapabilityPublication BuildPicaSceneCapabilityPublication(PicaSceneCapability capability,
                                                                                  const void* data,
                                                                                  std::uint32_t version,
                                                                                  std::uint64_t sequenceId,
                                                                                  std::uint64_t frameId) {
    if (data == nullptr) {
        return {};
    }
    // The payload's address also serves as part of its identity, so two publications of the same
    // pointer differ only by capability, version, sequence and frame.
    return {PicaSceneCapabilityIdentity(capability),
            {kPicaScenePayloadTag, reinterpret_cast<std::uint64_t>(data), 1},
            data,
            version,
            sequenceId,
            frameId};
}

}  // namespace Frelk::Wexor
