#pragma once
// Shadow casters drawn with the game's own programs, so that skinned and animated geometry casts exactly
// the shadow of what is seen: the generated vertex shader with its position replaced by the light's (the
// directional virtual shadow map's page, or a point light's cube face), and for alpha-tested casters the
// generated fragment shader cut off after its alpha test. Texts are spliced only at the offsets of a
// layout recorded for exactly that text; every refusal is a status byte with an empty source. Pure.
#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/interfaces/PicaVertexShaderHookLayout.h"

namespace Frelk::Wexor {

struct PicaShadowCasterShader {
    std::string source;  // empty unless status is 0
    std::uint64_t key = 0;
    // 0 built; 1 empty source; 2 the layout does not fit the text; 3 the program does not compute the whole
    // view vector; 4 no alpha-end hook; 5 the fragment variant build failed; 6 the colour output is not the
    // single canonical declaration before the alpha end.
    std::uint8_t status = 0;
};

// Key families, XORed into the caller's key: the ASCII codes of an eight-letter tag read big-endian.
inline constexpr std::uint64_t kPicaDirectionalCasterKeyTag = 0x56534D5041474532ull;  // "VSMPAGE2"
inline constexpr std::uint64_t kPicaPointCasterKeyTag = 0x50545348444F5731ull;        // "PTSHDOW1"
inline constexpr std::uint64_t kPicaAlphaCasterKeyTag = 0x56534D414C504832ull;        // "VSMALPH2"

// The vertex shader of a page of the directional virtual shadow map: the block `wexor_shadow` (set 0,
// binding 30) and the push constants `wexor_shadow_page` are declared at the declarations hook, and at the
// end of main the position becomes the light clip position of -pica_view placed into the page.
PicaShadowCasterShader BuildPicaDirectionalShadowCasterShader(std::string_view source, std::uint64_t key,
                                                              const RendererDuomar::PicaVertexShaderHookLayout& layout);
// The same for one cube face of a point light, with the push constants `wexor_point_face`.
PicaShadowCasterShader BuildPicaPointShadowCasterShader(std::string_view source, std::uint64_t key,
                                                        const RendererDuomar::PicaVertexShaderHookLayout& layout);
// The generated fragment shader up to its alpha test, with the colour output made a private variable, in
// its NRI form (no extension samplers).
PicaShadowCasterShader BuildPicaShadowCasterAlphaFragmentShader(std::string_view source, std::uint64_t key,
                                                                const RendererDuomar::PicaShaderHookLayout& layout);

}  // namespace Frelk::Wexor
