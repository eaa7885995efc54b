#pragma once
// The always-available uber effect program: a draw's own fragment shader with every enhanced effect it
// could need behind run-time switches, drawn while the draw's specialised program is still being
// prepared. The draw's effect decisions travel in the 160-byte uniform block `WexorUberEffects` (set 0,
// binding 15), so switching effects never needs another pipeline. The request is valid only with a
// typed hook layout (the only kind that records the combiner's end) made for exactly its source, with six
// ordered hooks. Pure functions; the generated text is byte-deterministic and locale-free, since its
// identity keys packs and caches.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace Frelk::Wexor {

struct PicaUberEffectProgramRequest {
    std::string_view source;  // the draw's generated fragment GLSL
    RendererDuomar::PicaShaderHookLayout layout;
    std::uint8_t motion_inputs = 0;     // the vertex stage also writes current and previous clip positions
    std::uint8_t surface_lighting = 0;  // surface lighting, shadow and PBR code may be emitted
    std::uint8_t pbr_seams = 0;         // bit 0: PBR seam blending is available
};

// Bits of the capability mask: what the draw's source provides.
namespace PicaUberCapability {
inline constexpr std::uint64_t FragmentNormal = std::uint64_t{1} << 0;     // the lighting normal `normal`
inline constexpr std::uint64_t LightingLutShadow = std::uint64_t{1} << 8;  // unsigned LUTs and the shadow factor
inline constexpr std::uint64_t IntegerTexture0 = std::uint64_t{1} << 16;   // "usampler2D pica_texture0"
inline constexpr std::uint64_t AoResponse = std::uint64_t{1} << 24;        // `wexor_ao_response_rgb`
inline constexpr std::uint64_t ShaderDepth = std::uint64_t{1} << 32;       // "gl_FragDepth = pica_depth;"
}  // namespace PicaUberCapability

inline constexpr std::size_t kPicaUberEffectBlockBytes = 160;
using PicaUberEffectBlock = std::array<std::uint8_t, kPicaUberEffectBlockBytes>;

// Tag 10, the output contract usable (valid, a mask holding the primary location, depth analysed, no
// exclusion flag), the six hooks the program uses present and ordered (main declaration, main body, lighting
// extension, combiner end, depth epilogue, main end) within the recorded length, which is the source's.
bool PicaUberEffectRequestValid(const PicaUberEffectProgramRequest& request);

// The capability mask of the request's source, read with `layout`'s feature word.
std::uint64_t Capabilities(const PicaUberEffectProgramRequest& request,
                           const RendererDuomar::PicaShaderHookLayout& layout);

// Whether the uber program of `request` reproduces `decisions`.
bool PicaUberEffectSupports(const PicaEffectDecisions& decisions, const PicaUberEffectProgramRequest& request);

// The block as the GPU reads it: the 32 toon floats, then control (flags, the seven 4-bit selectors, the
// PBR controls, the relief selectors) and values (relief scale, reflectivity, roughness, 0). Every selector
// is masked to its field's width, so an out-of-range value cannot set a neighbouring field.
PicaUberEffectBlock PackPicaUberEffectBlock(const PicaEffectDecisions& decisions, const std::array<float, 32>& toon);

// The uber program's text; empty for an invalid request or, with surface lighting, a point-shadow
// receiver without its expected function header.
std::string BuildPicaUberEffectProgram(const PicaUberEffectProgramRequest& request);

}  // namespace Frelk::Wexor
