#pragma once
// Where the twin rules take texture signatures from: the texture source cache in the product, a scripted
// source in tests.
#include <cstdint>
#include <memory>

#include "frelk/wexor/grass/textures/GrassTextureSignature.h"

namespace Frelk::Wexor {

class GrassTextureSignatureSource {
public:
    virtual ~GrassTextureSignatureSource() = default;
    // The signature of the texture, or none; with `persist` it is also kept in the signature store.
    virtual std::shared_ptr<const GrassTextureSignature> Find(std::uint64_t hash, bool persist) = 0;
    // Moves whenever new images or a new store arrived, so undecided textures can be tried again.
    virtual std::uint64_t Generation() const = 0;
};

}  // namespace Frelk::Wexor
