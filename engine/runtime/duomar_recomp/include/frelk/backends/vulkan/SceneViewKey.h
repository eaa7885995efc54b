#pragma once
// The key of a render target's view (namespace, colour and depth buffer addresses), and the hash it shares
// with the scene surfaces' keys.
#include <cstddef>
#include <cstdint>

namespace Frelk::Wexor {

// h = the 64-bit word, then twice h ^= h·64 + h/4 + word + 0x9e3779b9 (unsigned 64-bit arithmetic).
std::uint64_t HashSceneKey(std::uint64_t namespaceId, std::uint32_t first, std::uint32_t second);

struct SceneViewKey {
    std::uint64_t namespaceId = 0;
    std::uint32_t colorAddress = 0;
    std::uint32_t depthAddress = 0;

    bool operator==(const SceneViewKey&) const = default;
};

struct KeyHash {
    std::size_t operator()(const SceneViewKey& key) const {
        return static_cast<std::size_t>(HashSceneKey(key.namespaceId, key.colorAddress, key.depthAddress));
    }
};

}  // namespace Frelk::Wexor
