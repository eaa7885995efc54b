#pragma once
// Moves the declarations of named variables out of a snippet of GLSL that the caller wraps in a run-time
// `if`, so that code added after the block can still read them: the snippet keeps plain assignments in
// their place, and matching declarations with neutral initial values go to a second string that the
// caller places at function scope before the block. Pure.
//
// Only declaration lines are rewritten: after an indentation of spaces (a tab makes the line ordinary),
// one of the hoistable types, exactly one space, then a listed name. A declaration may span lines (its
// declarators are split at commas outside parentheses and end at the ";").
#include <initializer_list>
#include <string>
#include <string_view>

namespace Frelk::RendererDuomar {

// The rewritten source; the hoisted declarations ("    type name = neutral;" lines) are appended to
// `hoisted`, which is never cleared. Throws std::logic_error "unterminated PBR declaration" (no ";" at
// parenthesis depth 0 before the end) or "PBR declaration mixes hoisted and local names"; `hoisted` may
// then hold the declarations of earlier lines. Callers pass fixed snippets, which never throw.
std::string HoistPicaGlslDeclarations(std::string_view source, std::initializer_list<std::string_view> names,
                                      std::string& hoisted);

}  // namespace Frelk::RendererDuomar
