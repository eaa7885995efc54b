// Control-flow analysis of assembled vertex programs: which ranges become subroutines, how each one
// exits, which jump labels it collects, and the two refusals.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fmt/format.h>

#include "runtime/pica/shaders/ControlFlowAnalyzer.h"
#include "tests/pica/support/VertexProgramAssembler.h"
#include "tests/pica/support/VertexProgramSamples.h"

namespace {

using namespace Pica::Shader::Generator::GLSL;
using wexor::test::CondX;
using wexor::test::In;
using wexor::test::Out;
using wexor::test::VertexOp;
using wexor::test::VertexProgramAssembler;

// There is no default case, so a compiler can warn when an enumerator is added and not named here.
// The "?" is reached only by a value outside the list.
const char* Name(ExitMethod method) {
    switch (method) {
        case ExitMethod::Pending:
            return "Pending";
        case ExitMethod::ReturnsAlways:
            return "ReturnsAlways";
        case ExitMethod::EndsSometimes:
            return "EndsSometimes";
        case ExitMethod::EndsAlways:
            return "EndsAlways";
    }
    return "?";
}

// "begin-end exit {labels}" per subroutine in the set's order, or the refusal's message.
std::string Analyse(const VertexProgramAssembler& program, std::uint32_t entry = 0) {
    try {
        const ControlFlowAnalyzer analysis(program.Program(), entry);
        std::string text;
        for (const Subroutine& s : analysis.subroutines) {
            // The end is exclusive: "0-4096" covers offsets 0 to 4095. The tripled braces print
            // one literal pair around the joined labels, so a subroutine without labels shows
            // "{}".
            text += fmt::format("{}{}-{} {} {{{}}}", text.empty() ? "" : "; ", s.begin, s.end, Name(s.exit_method),
                                fmt::join(s.jump_labels, ","));
        }
        return text;
    } catch (const DecompileFail& fail) {
        return fail.what();
    }
}

// One word that neither ends nor branches, used as filler.
void Mov(VertexProgramAssembler& a) {
    a.Arith(VertexOp::MOV, Out(0), In(0));
}

TEST(VertexProgramAnalysis, ExitMethodsAndRefusals) {
    struct Case {
        const char* name;
        // Instructions go to consecutive offsets, and At moves the position for those that follow:
        // At(10).Nop() and then JmpC puts the jump at 11.
        std::function<void(VertexProgramAssembler&)> build;
        std::string expected;
    };
    const Case cases[] = {
        {"straight program ending in end",
         [](auto& a) {
             Mov(a);
             a.End();
         },
         "0-4096 EndsAlways {}"},
        {"no end before the end of memory",
         [](auto& a) {
             // Fills all 4096 words, so the scan runs out of memory without meeting an end.
             for (int i = 0; i < 4096; ++i) {
                 Mov(a);
             }
         },
         "Program does not always end"},
        {"a conditional end is not enough",
         [](auto& a) {
             // The then-part is offset 1 and ends. The skipped path goes on at 2, calls 10-11,
             // which returns, and then passes only arithmetic words, so one of the two paths never
             // ends.
             a.IfU(0, 2, 0);
             a.End();
             Mov(a);
             a.At(3).Call(10, 1);
             a.At(10).Nop();  // the rest of memory holds arithmetic words (zero)
         },
         "Program does not always end"},
        {"direct recursion",
         [](auto& a) {
             // The second argument of Call is a length: the routine covers 10-12 and calls itself
             // from its first word.
             a.Call(10, 2);
             a.End();
             a.At(10).Call(10, 2);
         },
         "Recursive function detected"},
        {"indirect recursion",
         [](auto& a) {
             // The cycle runs from 10-12 to 20-22 and back. The way back is a conditional call, so
             // a cycle counts as recursion whether or not its condition would ever hold.
             a.Call(10, 2);
             a.End();
             a.At(10).Call(20, 2);
             a.At(20).CallU(3, 10, 2);
         },
         "Recursive function detected"},
        {"ifu with n = 0 whose then-part ends, followed by end",
         [](auto& a) {
             a.IfU(0, 2, 0);
             a.End();
             a.End();
         },
         "0-4096 EndsAlways {}; 1-2 EndsAlways {}"},
        {"ifu with n = 0 whose then-part ends, followed by the range end",
         [](auto& a) {
             // Skipping the then-part reaches 12, the end of the range, and returns, which makes
             // 10-12 EndsSometimes. In the case before, the skipped path meets an end at 2, so
             // both paths end there.
             a.Call(10, 2);
             a.End();
             a.At(10).IfU(0, 12, 0);
             a.End();
         },
         "0-4096 EndsAlways {}; 10-12 EndsSometimes {}; 11-12 EndsAlways {}"},
        {"callc of an ending routine before the range end, and before end",
         [](auto& a) {
             // Both routines call 30-31 under a condition. When it does not hold, the first passes
             // a nop and returns, while the second meets its own end; only the second is
             // EndsAlways.
             a.Call(10, 2);
             a.Call(20, 2);
             a.End();
             a.At(10).CallC(CondX(true), 30, 1);
             a.Nop();
             a.At(20).CallC(CondX(true), 30, 1);
             a.End();
             a.At(30).End();
         },
         "0-4096 EndsAlways {}; 10-12 EndsSometimes {}; 20-22 EndsAlways {}; 30-31 EndsAlways {}"},
        {"jmpc to the range's own begin takes its fall-through result",
         [](auto& a) {
             // The jump at 11 leads back to 10, whose scan is not finished yet. The result then
             // comes from the other path alone, the nop at 12 and the return, and 10 is still
             // collected as a label.
             a.Call(10, 3);
             a.End();
             a.At(10).Nop();
             a.JmpC(CondX(true), 10);
             a.Nop();
         },
         "0-4096 EndsAlways {}; 10-13 ReturnsAlways {10}"},
        {"the rest after a call of an ending routine is not scanned",
         [](auto& a) {
             a.Call(10, 1);
             a.Call(20, 1);  // never analysed
             a.End();
             a.At(10).End();
             a.At(20).Word(0xFFFFFFFF);
         },
         "0-4096 EndsAlways {}; 10-11 EndsAlways {}"},
        {"ifu back to an earlier offset: the then-range runs to the end of memory",
         [](auto& a) {
             // The ifu at 101 has its then-part from 102 to 100, so the end lies before the begin
             // and counting up never meets it. The scan stops only because there is an end at 102.
             a.Call(100, 3);
             a.End();
             a.At(100).Nop();
             a.IfU(0, 100, 0);
             a.End();
         },
         "0-4096 EndsAlways {}; 100-103 EndsAlways {}; 102-100 EndsAlways {}"},
        {"a loop whose body always ends",
         [](auto& a) {
             // Loop names its last instruction, not a length, so the body here is 1-2.
             a.Loop(0, 1);
             a.End();
             Mov(a);  // nothing after the loop ends
         },
         "0-4096 EndsAlways {}; 1-2 EndsAlways {}"},
        {"ifc with an else part, both returning",
         [](auto& a) {
             // The third argument is the length of the else part, giving 1-3 and 3-5. Only offset
             // 1 is written; 2 to 4 stay zero words and count as arithmetic. Both parts return,
             // and the end at 5 closes the program.
             a.IfC(CondX(true), 3, 2);
             Mov(a);
             a.At(5).End();
         },
         "0-4096 EndsAlways {}; 1-3 ReturnsAlways {}; 3-5 ReturnsAlways {}"},
        {"ifc with an else part, both ending: the code after it is not scanned",
         [](auto& a) {
             a.IfC(CondX(true), 2, 1);
             a.End();
             a.End();
             a.Call(50, 1);
         },
         "0-4096 EndsAlways {}; 1-2 EndsAlways {}; 2-3 EndsAlways {}"},
        {"jumps forward into code that ends and code that returns",
         [](auto& a) {
             // Taking the jump passes the nops at 12 and 13 and returns, while falling through
             // ends at 11. The mix gives EndsSometimes.
             a.Call(10, 4);
             a.End();
             a.At(10).JmpU(0, 12);
             a.End();
             a.Nop();
             a.Nop();
         },
         "0-4096 EndsAlways {}; 10-14 EndsSometimes {12}"},
        {"a call whose routine is empty",
         [](auto& a) {
             // With length 0, begin and end are equal, so the range is over before a word is
             // scanned and counts as returning.
             a.Call(10, 0);
             a.End();
         },
         "0-4096 EndsAlways {}; 10-10 ReturnsAlways {}"},
    };
    for (const Case& c : cases) {
        VertexProgramAssembler a;
        c.build(a);
        EXPECT_EQ(Analyse(a), c.expected) << c.name;
    }
}

TEST(VertexProgramAnalysis, EntryOffsetsAtAndPastTheEndOfMemory) {
    VertexProgramAssembler a;
    // The only end is in the last word. Entry 4095 leaves a range of one word, while 4096 and
    // 70000 leave nothing to scan and get the ordinary refusal.
    a.At(4095).End();
    EXPECT_EQ(Analyse(a, 4095), "4095-4096 EndsAlways {}");
    EXPECT_EQ(Analyse(a, 4096), "Program does not always end");
    EXPECT_EQ(Analyse(a, 70000), "Program does not always end");
}

// Results are shared by range: a range first scanned as another subroutine's rest keeps its jump
// labels with that subroutine, and is not scanned again when it becomes a subroutine itself.
TEST(VertexProgramAnalysis, RangeScannedAsAnotherRestKeepsNoLabels) {
    const VertexProgramAssembler a = wexor::test::SharedRestProgram();
    EXPECT_EQ(Analyse(a),
              "0-4096 EndsAlways {}; 10-15 ReturnsAlways {14}; 12-15 ReturnsAlways {}; 30-31 ReturnsAlways {}");

    const ControlFlowAnalyzer analysis(a.Program(), 0);
    EXPECT_EQ(analysis.scan_results.count({12, 15}), 1u);
    // The rest of the main range after its first instruction is stored as well, although it is no
    // subroutine, so scan_results holds more ranges than the subroutine set.
    EXPECT_EQ(analysis.scan_results.count({1, 4096}), 1u);
}

// A long chain of jumps nests one scan per instruction; it must stay within an ordinary stack.
TEST(VertexProgramAnalysis, LongJumpChainIsAnalysed) {
    VertexProgramAssembler a;
    // Every jump targets the next offset, so both outcomes continue at the same place. Without
    // shared results each step would double the work. The targets 1 to 4095 are all different,
    // hence 4095 labels; the remainder keeps the boolean index within 0 to 15.
    for (std::uint32_t offset = 0; offset < 4095; ++offset) {
        a.JmpU(offset % 16, offset + 1);
    }
    a.End();
    const ControlFlowAnalyzer analysis(a.Program(), 0);
    // Jumps add labels but no subroutines, so only the main range is left.
    ASSERT_EQ(analysis.subroutines.size(), 1u);
    EXPECT_EQ(analysis.subroutines.begin()->jump_labels.size(), 4095u);
}

}  // namespace
