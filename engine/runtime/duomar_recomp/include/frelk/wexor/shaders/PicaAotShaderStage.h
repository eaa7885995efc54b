#pragma once
// How generated PICA shaders are named outside the renderer: their stage numbers and names, the identity
// computed from their text alone, and the printed form of 64-bit ids. Identical texts always get
// identical identities, whoever computes them (packs, inventories, the renderer's shader resolution).
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace Frelk::Wexor {

using PicaAotShaderSourceIdentity = RendererDuomar::PicaShaderSourceIdentity;

enum class PicaAotShaderStage : std::uint32_t { Vertex = 1, Fragment = 2, NriFragment = 3 };

// "vertex", "fragment", "nri_fragment"; "unknown" for any other value.
const char* PicaAotShaderStageName(PicaAotShaderStage stage);
// The inverse of the name, exact and case-sensitive; the stage is left alone on a mismatch.
bool ParsePicaAotShaderStage(std::string_view name, PicaAotShaderStage& stage);
// "0x" and 16 zero-filled lower-case hexadecimal digits.
std::string FormatPicaAotShaderId(std::uint64_t id);
PicaAotShaderSourceIdentity IdentifyPicaAotShaderSource(std::string_view source);

}  // namespace Frelk::Wexor
