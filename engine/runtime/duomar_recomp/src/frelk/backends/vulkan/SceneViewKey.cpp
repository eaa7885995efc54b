/*
 * Mixes a namespace id and two 32-bit values into one 64-bit hash, using unsigned arithmetic that
 * may wrap.
 */
#include "frelk/backends/vulkan/SceneViewKey.h"

namespace Frelk::Wexor {

std::uint64_t HashSceneKey(std::uint64_t namespaceId, std::uint32_t first, std::uint32_t second) {
    constexpr std::uint64_t kGolden = 0x9e3779b9u;
    std::uint64_t h = namespaceId;
    h ^= h * 64u + h / 4u + first + kGolden;
    h ^= h * 64u + second + h / 4u + kGolden;
    return h;
}

}  // namespace Frelk::Wexor
