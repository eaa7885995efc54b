#pragma once

// Vertex programs that several tests of the translator share: the shapes where the analysis' results,
// kept per range, are not what a subroutine of that range needs.

#include "tests/pica/support/VertexProgramAssembler.h"

namespace wexor::test {

// Calls (10, 15) and then (12, 15). The range (12, 15) holds a jump to 14; it is first scanned as the
// rest of (10, 15), which keeps the label, so the subroutine (12, 15) has none.
VertexProgramAssembler SharedRestProgram();

// Calls (10, 30), whose jump at 11 leaves (12, 30) to be scanned as its rest; the rest calls (40, 41),
// which calls (11, 30). That scan meets (12, 30) still pending, takes the jump's result and is accepted,
// yet the text of (11, 30) reaches the call of (40, 41): the functions would call each other.
VertexProgramAssembler RecursionThroughRestProgram();

}  // namespace wexor::test
