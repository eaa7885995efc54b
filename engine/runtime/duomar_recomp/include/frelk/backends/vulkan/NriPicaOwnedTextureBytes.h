#pragma once
// Owned texture lists compared as bytes: the texture-binding memo compares every list it meets again with
// the list it kept, and most of a list's bytes are equal exactly when its fields are.
#include <cstddef>

#include "frelk/backends/vulkan/NriPicaOwnedDrawDesc.h"

namespace Frelk::RendererDuomar {

// Whether the `count` textures at a and b hold the same bytes, each texture's padding after its flag
// aside. Equal bytes are textures SameNriPicaOwnedTextures finds equal when a holds no float that is not a
// number (NriPicaOwnedTexturesHoldNoNan); unequal bytes may still be equal textures (0 and -0 as floats),
// so only a yes is final.
bool SameNriPicaOwnedTextureBytes(const NriPicaOwnedTexture* a, const NriPicaOwnedTexture* b, std::size_t count);

// Whether every sampler float of the `count` textures is a number.
bool NriPicaOwnedTexturesHoldNoNan(const NriPicaOwnedTexture* textures, std::size_t count);

}  // namespace Frelk::RendererDuomar
