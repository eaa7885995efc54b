#pragma once
// Toon shading as GLSL text for the generated PICA fragment shaders: a fixed library of toon functions
// over one parameter record, `ToonSurfaceParameters` (eight vec4), one of three providers of that record
// (the uniform buffer at set 0, binding 15; literal values baked into the text; or the uber effect
// block), and the entry functions the inserted statements call. The entry functions read the generated
// shader's `pica_primary_color`, `pica_normquat` and `pica_view`, so the text compiles only inside a
// shader that has them. Settings are printed as they are; the settings validation keeps them finite.
// Pure functions; every call returns a new string.
#include <array>
#include <string>
#include <string_view>

#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

// The library, then `uniform_block` verbatim (it declares a member of type ToonSurfaceParameters, hence
// after the library), then the provider reading `wexor_uber.toon` with flags.y set to
// `has_lighting_expression` verbatim, then the entry functions.
std::string PicaToonUberDeclarations(std::string_view uniform_block, std::string_view has_lighting_expression);

namespace PicaToon {

inline constexpr std::size_t kSurfaceParameterFloats = 32;

// The library alone: ToonSurfaceParameters and the toon functions, with no provider and no entry
// functions, for programs that bring their own parameters.
std::string_view LibraryText();

// The 32 floats of ToonSurfaceParameters for a style: control, shadow, rim, flags, levels[2],
// thresholds[2], each four floats. Flags.x is 1 (toon on).
std::array<float, kSurfaceParameterFloats> SurfaceParameters(const ToonStyleSettings& settings, bool has_lighting);

// The library, the uniform provider (with `uniform_parameters`) or the literal one, then the entry
// functions. `has_lighting` says whether the draw's lighting colour drives the bands.
std::string Declarations(const ToonStyleSettings& settings, bool has_lighting, bool uniform_parameters);

// Fixed notation with six decimals, the same in every locale: 0.228 gives "0.228000".
std::string Float(float value);

}  // namespace PicaToon
}  // namespace Frelk::Wexor
