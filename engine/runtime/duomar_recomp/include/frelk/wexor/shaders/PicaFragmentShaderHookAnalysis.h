#pragma once
// Reads a generated PICA fragment shader once and records where its hook points lie, which features the
// text has and which outputs it declares. The analysis is textual: it relies on the generator's
// identifiers, marker comments and indentation, and a text that does not follow them simply yields fewer
// hooks and features. It never fails; a text without "void main()", without an opening brace after it or
// with unbalanced braces gives a layout holding only tag, source length and output contract.
//
// Offsets found by analysis differ from the generator's typed layout where the two place a hook
// differently (the body begins before the line break here, the colour write is the "pica_color =" line);
// a consumer takes the offsets of the layout made for its text and never assumes the two agree.
//
// Pure functions of their arguments, safe from any thread.
#include <cstdint>
#include <optional>
#include <string_view>

#include "frelk/interfaces/PicaFragmentOutputContract.h"
#include "frelk/interfaces/PicaShaderHookLayout.h"

namespace Frelk::Wexor {

RendererDuomar::PicaShaderHookLayout AnalyzePicaFragmentShaderHooks(std::string_view text);

// Which layout-qualified `out` declarations the text has, where "pica_color" goes and whether the text
// writes its own depth.
RendererDuomar::PicaFragmentOutputContract AnalyzePicaFragmentOutputContract(std::string_view text);

// True when `name` (non-empty) occurs in `text` with no ASCII letter, digit or underscore right before or
// right after it.
bool ContainsIdentifier(std::string_view text, std::string_view name);

// The location of a layout qualifier list such as " location = 3, index = 0": blanks are ignored, only
// the first "location=" counts, its digits must end the list or be followed by a comma. Empty otherwise.
std::optional<std::uint32_t> ParseLayoutLocation(std::string_view qualifiers);

// True when the text declares an `out` at `location` that names `name` (any name when `name` is empty):
// whether a location is taken.
bool HasOutputAtLocation(std::string_view text, std::uint32_t location, std::string_view name);

}  // namespace Frelk::Wexor
