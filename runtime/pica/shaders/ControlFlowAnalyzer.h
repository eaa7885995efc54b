#pragma once

// Control-flow analysis of a PICA vertex program before it is translated. Starting at the entry, every
// range that is entered as a unit (the entry itself, the target of each call, the bodies of conditional
// blocks and loops) becomes a subroutine; for each one the analysis decides whether it always returns to
// its caller, always executes `end`, or may do either, and collects the jump destinations inside it.
// Results are kept per range and shared by all subroutines of one analysis, so each range is scanned once.
// A program whose entry does not always end, or whose subroutines reach themselves while being analysed,
// is refused with `DecompileFail`. An analysis shares nothing with others.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "runtime/pica/shaders/VertexProgramInstruction.h"

namespace Pica::Shader::Generator::GLSL {

// The translator's only failure; it never leaves `DecompileProgram`.
class DecompileFail : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ExitMethod : std::uint32_t {
    Pending = 0,        // being scanned now
    ReturnsAlways = 1,  // every path reaches the end of the range
    EndsSometimes = 2,  // some paths execute `end`, others reach the end of the range
    EndsAlways = 3,     // every path executes `end`
};

// A range [begin, end) of program memory entered as a unit. Ordered by begin, then end; equal ranges are
// the same subroutine. A range with begin > end runs to the end of program memory.
struct Subroutine {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    ExitMethod exit_method = ExitMethod::Pending;
    std::set<std::uint32_t> jump_labels;

    // The GLSL function name: "sub_<begin>_<end>".
    std::string GetName() const;

    friend bool operator<(const Subroutine& a, const Subroutine& b) {
        return std::pair(a.begin, a.end) < std::pair(b.begin, b.end);
    }
};

class ControlFlowAnalyzer {
public:
    // Analyses the whole program from `main_offset`; throws DecompileFail.
    ControlFlowAnalyzer(nihstro::ProgramWords program_words, std::uint32_t main_offset);

    nihstro::ProgramWords program_words;
    // Every subroutine of the program, in ascending order; read only once the analysis is built.
    std::set<Subroutine> subroutines;
    // Results per range, shared by every subroutine; Pending while the range is being scanned.
    std::map<std::pair<std::uint32_t, std::uint32_t>, ExitMethod> scan_results;

private:
    // AddSubroutine and Scan call each other once per control-flow instruction; the nesting follows the
    // program and can reach thousands of levels, so the calls run as tasks on an explicit stack.
    struct Task;
    using TaskStack = std::deque<Task>;

    // The analysed subroutine (begin, end); analyses it first when it is new.
    const Subroutine& AddSubroutine(std::uint32_t begin, std::uint32_t end);
    // Each step returns the call's result, or nothing after pushing the call it waits for; `returned` is
    // the result of that call when the step resumes.
    std::optional<ExitMethod> StepAddSubroutine(Task& task, ExitMethod returned, TaskStack& tasks);
    std::optional<ExitMethod> StepScan(Task& task, ExitMethod returned, TaskStack& tasks);
    std::optional<ExitMethod> StepRule(Task& task, ExitMethod returned, TaskStack& tasks);
    ExitMethod FinishScan(const Task& task, ExitMethod result);
};

}  // namespace Pica::Shader::Generator::GLSL
