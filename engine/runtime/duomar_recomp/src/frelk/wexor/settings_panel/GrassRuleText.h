#pragma once
// What the grass rule tabs share: texture identity and the texts they format. Private to the panel
// target.
#include <cstdint>
#include <string>
#include <vector>

#include "frelk/wexor/settings/records/GrassTextureRules.h"

namespace Frelk::Wexor {

// The mask tag of a texture: "MASK custom" or "MASK off" after its rule's mode, "MASK auto" for
// Automatic or no rule at all.
const char* MaskTag(const std::vector<GrassMaskRule>& masks, const GrassTextureSelector& texture);
// Both tabs know a texture by hash, width and height only.
bool SameTexture(const GrassTextureSelector& a, const GrassTextureSelector& b);
// "HASH | WxH", the hash as 16 upper-case hexadecimal digits.
std::string TextureTripleLabel(std::uint64_t hash, std::uint16_t width, std::uint16_t height);
// A printf-formatted status message.
std::string FormatStatus(const char* fmt, ...);

}  // namespace Frelk::Wexor
