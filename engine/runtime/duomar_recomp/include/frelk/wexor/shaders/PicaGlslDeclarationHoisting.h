#pragma once
// Moves the declarations of named variables out of a block of GLSL statements, so the variables outlive
// the block: the block keeps plain assignments in their place and the declarations go to the caller, who
// places them in the enclosing scope. Pure.
#include <span>
#include <string>
#include <string_view>

namespace Frelk::RendererDuomar {

// `body` with every declaration statement whose first declarator is one of `names` turned into plain
// assignments (one statement per initialised declarator, in order; declarators without an initializer
// are dropped); the removed declarations are appended to `hoisted`, one "    type name;" line per name.
// Statements are split at semicolons outside parentheses; "precise" and other leading qualifiers are
// hoisted with the type.
std::string HoistPicaGlslDeclarations(std::string_view body, std::span<const std::string_view> names,
                                      std::string& hoisted);

}  // namespace Frelk::RendererDuomar
