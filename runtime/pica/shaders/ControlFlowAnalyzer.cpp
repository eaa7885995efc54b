// Vertex-program control-flow analysis: subroutines, how each exits, and the jump labels inside them.

#include "runtime/pica/shaders/ControlFlowAnalyzer.h"

#include <fmt/format.h>

#include <optional>
#include <stdexcept>

namespace Pica::Shader::Generator::GLSL {
namespace {

using nihstro::kProgramMemoryWords;
using OpId = nihstro::OpCode::Id;

ExitMethod Parallel(ExitMethod a, ExitMethod b) {
    if (a == ExitMethod::Pending) {
        return b;
    }
    if (b == ExitMethod::Pending || a == b) {
        return a;
    }
    return ExitMethod::EndsSometimes;
}

ExitMethod Series(ExitMethod first, ExitMethod second) {
    switch (first) {
        case ExitMethod::Pending:
            return ExitMethod::Pending;
        case ExitMethod::ReturnsAlways:
            return second;
        case ExitMethod::EndsAlways:
            return ExitMethod::EndsAlways;
        case ExitMethod::EndsSometimes:
            break;
    }
    return second == ExitMethod::Pending || second == ExitMethod::EndsAlways ? ExitMethod::EndsAlways
                                                                             : ExitMethod::EndsSometimes;
}

bool IsControlFlow(nihstro::Instruction instr) {
    switch (instr.opcode().EffectiveOpCode()) {
        case OpId::END:
        case OpId::CALL:
        case OpId::CALLC:
        case OpId::CALLU:
        case OpId::IFU:
        case OpId::IFC:
        case OpId::LOOP:
        case OpId::JMPC:
        case OpId::JMPU:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string Subroutine::GetName() const {
    return fmt::format("sub_{}_{}", begin, end);
}

// One pending call of AddSubroutine or Scan. `stage` says where the call resumes when the call it started
// returns: for an AddSubroutine task 0 enter, 1 after the scan; for a Scan task 0 enter, 1 walking, 2 and
// above the steps of the rule of the instruction at `offset`.
struct ControlFlowAnalyzer::Task {
    enum class Kind { AddSubroutine, Scan };

    Kind kind = Kind::Scan;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::set<std::uint32_t>* labels = nullptr;  // Scan: where jump destinations are recorded
    Subroutine subroutine;                      // AddSubroutine: the subroutine under analysis
    std::uint32_t offset = 0;
    int stage = 0;
    ExitMethod first = ExitMethod::Pending;  // a rule's result so far

    static Task Add(std::uint32_t begin, std::uint32_t end) {
        Task task;
        task.kind = Kind::AddSubroutine;
        task.begin = begin;
        task.end = end;
        return task;
    }
    static Task Scan(std::uint32_t begin, std::uint32_t end, std::set<std::uint32_t>* labels) {
        Task task;
        task.begin = begin;
        task.end = end;
        task.labels = labels;
        return task;
    }
};

ControlFlowAnalyzer::ControlFlowAnalyzer(nihstro::ProgramWords program_words, std::uint32_t main_offset)
    : program_words(program_words) {
    if (AddSubroutine(main_offset, kProgramMemoryWords).exit_method != ExitMethod::EndsAlways) {
        throw DecompileFail("Program does not always end");
    }
}

const Subroutine& ControlFlowAnalyzer::AddSubroutine(std::uint32_t begin, std::uint32_t end) {
    TaskStack tasks;
    tasks.push_back(Task::Add(begin, end));
    ExitMethod returned = ExitMethod::Pending;
    while (!tasks.empty()) {
        // A deque keeps `task` valid while a step pushes the call it makes.
        Task& task = tasks.back();
        const auto done = task.kind == Task::Kind::AddSubroutine ? StepAddSubroutine(task, returned, tasks)
                                                                 : StepScan(task, returned, tasks);
        if (done) {
            returned = *done;
            tasks.pop_back();
        }
    }
    return *subroutines.find(Subroutine{begin, end, ExitMethod::Pending, {}});
}

std::optional<ExitMethod> ControlFlowAnalyzer::StepAddSubroutine(Task& task, ExitMethod returned, TaskStack& tasks) {
    if (task.stage == 0) {
        task.subroutine = Subroutine{task.begin, task.end, ExitMethod::Pending, {}};
        if (const auto found = subroutines.find(task.subroutine); found != subroutines.end()) {
            return found->exit_method;
        }
        task.stage = 1;
        tasks.push_back(Task::Scan(task.begin, task.end, &task.subroutine.jump_labels));
        return std::nullopt;
    }
    // A call, if or loop that reaches a range still being scanned finds the provisional result.
    if (returned == ExitMethod::Pending) {
        throw DecompileFail("Recursive function detected");
    }
    task.subroutine.exit_method = returned;
    subroutines.insert(std::move(task.subroutine));
    return returned;
}

std::optional<ExitMethod> ControlFlowAnalyzer::StepScan(Task& task, ExitMethod returned, TaskStack& tasks) {
    if (task.stage == 0) {
        const auto key = std::pair(task.begin, task.end);
        if (const auto found = scan_results.find(key); found != scan_results.end()) {
            return found->second;
        }
        scan_results.emplace(key, ExitMethod::Pending);
        if (task.begin == task.end || task.begin >= kProgramMemoryWords) {
            return FinishScan(task, ExitMethod::ReturnsAlways);
        }
        task.offset = task.begin;
        task.stage = 1;
    }
    if (task.stage == 1) {
        while (!IsControlFlow(nihstro::Instruction{program_words[task.offset]})) {
            ++task.offset;
            if (task.offset == task.end || task.offset == kProgramMemoryWords) {
                return FinishScan(task, ExitMethod::ReturnsAlways);
            }
        }
        task.stage = 2;
    }
    const auto result = StepRule(task, returned, tasks);
    return result ? std::optional(FinishScan(task, *result)) : std::nullopt;
}

ExitMethod ControlFlowAnalyzer::FinishScan(const Task& task, ExitMethod result) {
    scan_results[std::pair(task.begin, task.end)] = result;
    return result;
}

// The rule of the control-flow instruction at `task.offset`, one step per nested call; the result of the
// whole scan once it is known. The order of the nested calls is part of the result: it decides which label
// set records a jump and where recursion is detected.
std::optional<ExitMethod> ControlFlowAnalyzer::StepRule(Task& task, ExitMethod returned, TaskStack& tasks) {
    const nihstro::Instruction instr{program_words[task.offset]};
    const auto flow = instr.flow_control();
    const std::uint32_t dest = flow.dest_offset();
    const std::uint32_t count = flow.num_instructions();
    const std::uint32_t next = task.offset + 1;
    const int step = task.stage++ - 2;
    const auto add = [&](std::uint32_t begin, std::uint32_t end) {
        tasks.push_back(Task::Add(begin, end));
        return std::nullopt;
    };
    const auto rest = [&](std::uint32_t from) {
        tasks.push_back(Task::Scan(from, task.end, task.labels));
        return std::nullopt;
    };

    switch (instr.opcode().EffectiveOpCode()) {
        case OpId::END:
            return ExitMethod::EndsAlways;
        case OpId::CALL:
            if (step == 0) {
                return add(dest, dest + count);
            }
            if (step == 1) {
                if (returned == ExitMethod::EndsAlways) {
                    return ExitMethod::EndsAlways;  // the rest is not scanned
                }
                task.first = returned;
                return rest(next);
            }
            return Series(task.first, returned);
        case OpId::CALLC:
        case OpId::CALLU:
            if (step == 0) {
                return add(dest, dest + count);
            }
            if (step == 1) {
                task.first = Parallel(returned, ExitMethod::ReturnsAlways);
                return rest(next);
            }
            return Series(task.first, returned);
        case OpId::IFU:
        case OpId::IFC:
            if (step == 0) {
                return add(next, dest);
            }
            if (step == 1) {
                task.first = returned;
                if (count != 0) {
                    return add(dest, dest + count);
                }
            }
            if (step <= 2) {
                const ExitMethod else_part = count != 0 ? returned : ExitMethod::ReturnsAlways;
                task.first = Parallel(task.first, else_part);
                if (task.first == ExitMethod::EndsAlways) {
                    return ExitMethod::EndsAlways;
                }
                task.stage = 5;
                return rest(dest + count);
            }
            return Series(task.first, returned);
        case OpId::LOOP:
            if (step == 0) {
                return add(next, dest + 1);
            }
            if (step == 1) {
                if (returned == ExitMethod::EndsAlways) {
                    return ExitMethod::EndsAlways;
                }
                task.first = returned;
                return rest(dest + 1);
            }
            return Series(task.first, returned);
        case OpId::JMPC:
        case OpId::JMPU:
            if (step == 0) {
                task.labels->insert(dest);
                return rest(next);  // the fall-through first
            }
            if (step == 1) {
                task.first = returned;
                return rest(dest);
            }
            return Parallel(task.first, returned);
        default:
            // The walk stops only where IsControlFlow holds; a rule missing here would never finish.
            throw std::logic_error("control-flow instruction without a scan rule");
    }
}

}  // namespace Pica::Shader::Generator::GLSL
