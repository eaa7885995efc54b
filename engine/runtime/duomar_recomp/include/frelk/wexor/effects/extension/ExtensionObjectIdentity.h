#pragma once
// The identity triple of an object a client binds or publishes: the object's namespace tag (one per kind of
// object the client hands out), its handle (an image handle, an address or a value) and the object's
// version. Complete when all three are non-zero.
#include <cstdint>

namespace Frelk::Renderer {

struct ExtensionObjectIdentity {
    std::uint64_t namespaceTag = 0;
    std::uint64_t handle = 0;
    std::uint32_t version = 0;

    bool Complete() const { return namespaceTag != 0 && handle != 0 && version != 0; }
    friend bool operator==(const ExtensionObjectIdentity&, const ExtensionObjectIdentity&) = default;
};

}  // namespace Frelk::Renderer
