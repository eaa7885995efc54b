// The shared sample vertex programs.

#include "tests/pica/support/VertexProgramSamples.h"

namespace wexor::test {

VertexProgramAssembler SharedRestProgram() {
    VertexProgramAssembler a;
    a.Call(10, 5);
    a.Call(12, 3);
    a.End();
    a.At(10).Nop();
    // This lands at 11, so the words after it are exactly the range of the second call, 12 to 15.
    a.CallU(0, 30, 1);
    a.JmpC(CondX(true), 14);
    a.Nop();
    a.Nop();
    a.At(30).Nop();
    return a;
}

VertexProgramAssembler RecursionThroughRestProgram() {
    VertexProgramAssembler a;
    a.Call(10, 20);
    a.End();
    a.At(10).Nop();
    a.JmpC(CondX(true), 20);
    a.Call(40, 1);
    // 11 + 19 is 30, so this range ends where the first call's does.
    a.At(40).Call(11, 19);
    return a;
}

}  // namespace wexor::test
