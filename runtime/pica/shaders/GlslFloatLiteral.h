#pragma once

// GLSL literal text of a float constant baked into generated shaders: the shortest decimal text that
// reads back as the same float, plain or in exponent form (sign and at least two exponent digits, as in
// 1e+10 and 1e-04), whichever is shorter, plain on a tie; ".0" is appended when the text has neither a
// point nor an exponent (100 becomes 100.0). The text never depends on the process locale. Callers pass
// finite values: infinities and NaN have no GLSL literal.

#include <string>

namespace WexorNativeGame {

std::string FloatLiteral(float value);

}  // namespace WexorNativeGame
