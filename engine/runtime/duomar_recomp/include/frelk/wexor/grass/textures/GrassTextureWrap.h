#pragma once
// How grass placement folds texture coordinates back into the texture, shared by every placement stage
// so that masks and colours are read where the scene draws them. Pure and thread-safe.
#include <cstdint>

#include "frelk/wexor/settings/records/GrassTextureRules.h"

namespace Frelk::Wexor {

enum class GrassTextureWrap : std::uint8_t {
    Clamp = 0,
    Repeat = 1,
    Mirror = 2,
};

// The rule's override (clamp, repeat, mirror), or the material's wrap for "Material" and any other value.
GrassTextureWrap ResolveGrassTextureWrap(GrassWrapOverride override, GrassTextureWrap material);

// The coordinate folded into [0, 1]; 0 for a non-finite coordinate or an unknown wrap.
float WrapGrassTextureCoordinate(float x, GrassTextureWrap wrap);

}  // namespace Frelk::Wexor
