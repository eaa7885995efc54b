// The vertex-program GLSL writer: helpers, registers, one function per subroutine and the entry.

#include "runtime/pica/shaders/GLSLGenerator.h"

#include <iterator>
#include <utility>
#include <vector>

namespace Pica::Shader::Generator::GLSL {
namespace {

using nihstro::kProgramMemoryWords;
using OpId = nihstro::OpCode::Id;

// Where a range's straight walk stops: a range that wraps or reaches past memory runs to its end.
std::uint32_t WalkLimit(std::uint32_t from, std::uint32_t to) {
    return to < from || to > kProgramMemoryWords ? kProgramMemoryWords : to;
}

}  // namespace

GLSLGenerator::GLSLGenerator(const std::set<Subroutine>& subroutines, nihstro::ProgramWords program_words,
                             nihstro::ProgramWords operand_descriptors, std::uint32_t main_offset,
                             RegisterNameCallable input_register_name, RegisterNameCallable output_register_name,
                             bool sanitize_mul)
    : subroutines(subroutines),
      program_words(program_words),
      operand_descriptors(operand_descriptors),
      main_offset(main_offset),
      input_register_name(std::move(input_register_name)),
      output_register_name(std::move(output_register_name)),
      sanitize_mul(sanitize_mul) {}

void GLSLGenerator::Generate() {
    if (sanitize_mul) {
        // The PICA multiplies 0 by infinity to 0; NaN operands still give NaN.
        writer.AddLine("vec4 sanitize_mul(vec4 lhs, vec4 rhs) {{");
        ++writer.indent_level;
        writer.AddLine(
            "return mix(lhs * rhs, vec4(0.0), notEqual(isnan(lhs * rhs), "
            "bvec4(vec4(isnan(lhs)) + vec4(isnan(rhs)))));");
        --writer.indent_level;
        writer.AddLine("}}");
        writer.AddLine("");
    }
    writer.AddLine("vec4 get_offset_register(int base_index, int offset) {{");
    ++writer.indent_level;
    writer.AddLine("offset = (offset < -128 || offset > 127) ? 0 : offset;");
    writer.AddLine("base_index = (base_index + offset) & 0x7F;");
    writer.AddLine("return base_index < 96 ? uniforms.f[base_index] : vec4(1.0);");
    --writer.indent_level;
    writer.AddLine("}}");
    writer.AddLine("");

    writer.AddLine("bvec2 conditional_code = bvec2(false);");
    writer.AddLine("ivec3 address_registers = ivec3(0);");
    for (int i = 0; i < 16; ++i) {
        writer.AddLine("vec4 reg_tmp{} = vec4(0.0, 0.0, 0.0, 1.0);", i);
    }
    writer.AddLine("");

    for (const Subroutine& subroutine : subroutines) {
        writer.AddLine("bool {}();", subroutine.GetName());
    }
    writer.AddLine("");

    writer.AddLine("bool exec_shader() {{");
    ++writer.indent_level;
    CallSubroutineAt(main_offset, kProgramMemoryWords);
    --writer.indent_level;
    writer.AddLine("}}");
    writer.AddLine("");

    for (const Subroutine& subroutine : subroutines) {
        WriteFunction(subroutine);
    }
    RefuseCallCycles();
}

void GLSLGenerator::WriteFunction(const Subroutine& subroutine) {
    writer.AddLine("bool {}() {{", subroutine.GetName());
    ++writer.indent_level;
    current_function_ = &subroutine;
    const std::size_t body_start = writer.text.size();
    if (!subroutine.jump_labels.empty()) {
        WriteDispatchBody(subroutine);
    } else if (!WriteStraightBody(subroutine)) {
        // The range needs the dispatch after all: its jump labels went to the subroutine that scanned the
        // range first, or a construct in it continues backwards.
        writer.text.resize(body_start);
        calls_.erase(&subroutine);
        WriteDispatchBody(subroutine);
    }
    current_function_ = nullptr;
    --writer.indent_level;
    writer.AddLine("}}");
    writer.AddLine("");
}

// The body of a range without jumps; false, leaving partial text, when the range needs the dispatch loop
// because it holds a jump or a construct that continues at or before its own offset.
bool GLSLGenerator::WriteStraightBody(const Subroutine& subroutine) {
    const std::uint64_t jumps_before = jumps_written_;
    const std::uint32_t limit = WalkLimit(subroutine.begin, subroutine.end);
    Step step{subroutine.begin, false};
    for (std::uint32_t offset = subroutine.begin; offset < limit; offset = step.next) {
        step = Compile(offset);
        if (jumps_written_ != jumps_before || (!step.terminated && step.next <= offset)) {
            return false;
        }
    }
    // Reaching the range's end, or running off the end of memory, returns to the caller.
    if (!step.terminated) {
        writer.AddLine("return false;");
    }
    return true;
}

void GLSLGenerator::WriteDispatchBody(const Subroutine& subroutine) {
    std::set<std::uint32_t> labels = subroutine.jump_labels;
    labels.insert(subroutine.begin);
    const std::size_t body_start = writer.text.size();
    const int indent = writer.indent_level;
    // A continuation before the case being written adds a label the ascending walk has passed: write again.
    for (;;) {
        writer.text.resize(body_start);
        writer.indent_level = indent;
        calls_.erase(&subroutine);
        writer.AddLine("uint jmp_to = {}u;", subroutine.begin);
        writer.AddLine("while (true) {{");
        ++writer.indent_level;
        writer.AddLine("switch (jmp_to) {{");
        if (WriteCases(subroutine, labels)) {
            break;
        }
    }
    writer.AddLine("default: return false;");
    writer.AddLine("}}");
    --writer.indent_level;
    writer.AddLine("}}");
    writer.AddLine("return false;");
}

// One case per label in ascending order; labels added above the current one are visited too. Returns
// false when a label below the current one had to be added.
bool GLSLGenerator::WriteCases(const Subroutine& subroutine, std::set<std::uint32_t>& labels) {
    bool complete = true;
    for (auto it = labels.begin(); it != labels.end(); ++it) {
        const std::uint32_t label = *it;
        writer.AddLine("case {}u: {{", label);
        ++writer.indent_level;
        const auto after = std::next(it);
        const std::uint32_t next = after != labels.end() ? *after : subroutine.end;
        // A case inside the range stops at the range's end, as the analysis' scan of it did, even when the
        // next label lies beyond it.
        const bool range_ends_first = label < subroutine.end && subroutine.end < next;
        const std::uint32_t stop = range_ends_first ? subroutine.end : next;
        const std::uint32_t limit = WalkLimit(label, stop);
        std::uint32_t offset = label;
        Step step{label, false};
        bool backward = false;
        while (offset < limit && !backward) {
            step = Compile(offset);
            backward = !step.terminated && step.next <= offset;
            offset = step.next;
        }
        if (!step.terminated) {
            if (offset >= kProgramMemoryWords) {
                // Execution left program memory: the subroutine returns.
                writer.AddLine("return false;");
            } else if (backward || offset > stop) {
                // Translation overran the next label or went back: continue through the dispatcher.
                writer.AddLine("{{ jmp_to = {}u; break; }}", offset);
                if (labels.insert(offset).second && offset < label) {
                    complete = false;
                }
            } else if (range_ends_first) {
                writer.AddLine("return false;");  // instead of falling into the case beyond the end
            }
        }
        --writer.indent_level;
        writer.AddLine("}}");
    }
    return complete;
}

// The analysis misses recursion that passes through a range still being scanned as another range's rest;
// GLSL has no recursion, so such a program is refused here.
void GLSLGenerator::RefuseCallCycles() const {
    std::map<const Subroutine*, std::size_t> callers;
    for (const auto& [caller, callees] : calls_) {
        for (const Subroutine* callee : callees) {
            ++callers[callee];
        }
    }
    std::vector<const Subroutine*> ready;
    for (const Subroutine& subroutine : subroutines) {
        if (callers[&subroutine] == 0) {
            ready.push_back(&subroutine);
        }
    }
    std::size_t removed = 0;
    while (!ready.empty()) {
        const Subroutine* function = ready.back();
        ready.pop_back();
        ++removed;
        if (const auto found = calls_.find(function); found != calls_.end()) {
            for (const Subroutine* callee : found->second) {
                if (--callers[callee] == 0) {
                    ready.push_back(callee);
                }
            }
        }
    }
    if (removed != subroutines.size()) {
        throw DecompileFail("Recursive function detected");
    }
}

std::uint32_t GLSLGenerator::CompileInstr(std::uint32_t offset) {
    return Compile(offset).next;
}

GLSLGenerator::Step GLSLGenerator::Compile(std::uint32_t offset) {
    const nihstro::Instruction instr{program_words[offset]};
    const nihstro::OpCode::Info& info = instr.opcode().GetInfo();
    writer.AddLine("// {}: {}", offset, info.name);
    switch (info.type) {
        case nihstro::OpCode::Type::Arithmetic:
            CompileArithmetic(instr);
            return {offset + 1, false};
        case nihstro::OpCode::Type::MultiplyAdd:
            CompileMultiplyAdd(instr);
            return {offset + 1, false};
        default:
            return CompileFlowControl(offset, instr);
    }
}

GLSLGenerator::Step GLSLGenerator::CompileFlowControl(std::uint32_t offset, nihstro::Instruction instr) {
    const auto flow = instr.flow_control();
    const std::uint32_t dest = flow.dest_offset();
    const std::uint32_t count = flow.num_instructions();
    const Step proceed{offset + 1, false};
    const Step stop{kProgramMemoryWords, true};
    const OpId op = instr.opcode().EffectiveOpCode();
    switch (op) {
        case OpId::NOP:
        case OpId::EMIT:
        case OpId::SETEMIT:
            return proceed;
        case OpId::END:
            writer.AddLine("return true;");
            return stop;
        case OpId::CALL:
        case OpId::CALLC:
        case OpId::CALLU: {
            if (op == OpId::CALL) {
                writer.AddLine("{{");
            } else {
                writer.AddLine("if ({}) {{", op == OpId::CALLC ? EvaluateCondition(instr) : BooleanTest(instr, false));
            }
            ++writer.indent_level;
            const bool ends = CallSubroutineAt(dest, dest + count);
            --writer.indent_level;
            writer.AddLine("}}");
            return op == OpId::CALL && ends ? stop : proceed;
        }
        case OpId::IFC:
        case OpId::IFU: {
            writer.AddLine("if ({}) {{", op == OpId::IFC ? EvaluateCondition(instr) : BooleanTest(instr, false));
            ++writer.indent_level;
            const bool then_ends = CallSubroutineAt(offset + 1, dest);
            --writer.indent_level;
            if (count == 0) {
                writer.AddLine("}}");
                return {dest, false};
            }
            writer.AddLine("}} else {{");
            ++writer.indent_level;
            const bool else_ends = CallSubroutineAt(dest, dest + count);
            --writer.indent_level;
            writer.AddLine("}}");
            return then_ends && else_ends ? stop : Step{dest + count, false};
        }
        case OpId::LOOP: {
            const std::string uniform = fmt::format("uniforms.i[{}]", flow.int_uniform_id());
            const std::string counter = fmt::format("loop{}", offset);
            writer.AddLine("address_registers.z = int({}.y);", uniform);
            writer.AddLine("for (uint {} = 0u; {} <= {}.x; address_registers.z += int({}.z), ++{}) {{", counter,
                           counter, uniform, uniform, counter);
            ++writer.indent_level;
            const bool ends = CallSubroutineAt(offset + 1, dest + 1);
            --writer.indent_level;
            writer.AddLine("}}");
            return ends ? stop : Step{dest + 1, false};
        }
        case OpId::JMPC:
        case OpId::JMPU:
            writer.AddLine("if ({}) {{",
                           op == OpId::JMPC ? EvaluateCondition(instr) : BooleanTest(instr, flow.jump_if_false()));
            ++writer.indent_level;
            writer.AddLine("{{ jmp_to = {}u; break; }}", dest);
            ++jumps_written_;
            --writer.indent_level;
            writer.AddLine("}}");
            return proceed;
        default:
            throw DecompileFail("Unhandled instruction");
    }
}

void GLSLGenerator::CallSubroutine(const Subroutine& subroutine) {
    if (current_function_ != nullptr) {
        calls_[current_function_].insert(&subroutine);
    }
    if (subroutine.exit_method == ExitMethod::EndsSometimes) {
        writer.AddLine("if ({}()) {{ return true; }}", subroutine.GetName());
        return;
    }
    writer.AddLine("{}();", subroutine.GetName());
    if (subroutine.exit_method == ExitMethod::EndsAlways) {
        writer.AddLine("return true;");
    }
}

bool GLSLGenerator::CallSubroutineAt(std::uint32_t begin, std::uint32_t end) {
    const Subroutine& subroutine = FindSubroutine(begin, end);
    CallSubroutine(subroutine);
    return subroutine.exit_method == ExitMethod::EndsAlways;
}

const Subroutine& GLSLGenerator::FindSubroutine(std::uint32_t begin, std::uint32_t end) const {
    const auto found = subroutines.find(Subroutine{begin, end, ExitMethod::Pending, {}});
    if (found == subroutines.end()) {
        // The analysis adds every subroutine a translated range names; this guards against a gap in it.
        throw DecompileFail("Subroutine missing from the analysis");
    }
    return *found;
}

std::string GLSLGenerator::EvaluateCondition(nihstro::Instruction instr) const {
    const auto flow = instr.flow_control();
    const char* x = flow.refx() ? "conditional_code.x" : "!conditional_code.x";
    const char* y = flow.refy() ? "conditional_code.y" : "!conditional_code.y";
    switch (flow.op()) {
        case nihstro::Instruction::FlowControlType::JustX:
            return x;
        case nihstro::Instruction::FlowControlType::JustY:
            return y;
        default:
            break;
    }
    const char* function = flow.op() == nihstro::Instruction::FlowControlType::Or ? "any" : "all";
    if (flow.refx() && flow.refy()) {
        return fmt::format("{}(conditional_code)", function);
    }
    if (!flow.refx() && !flow.refy()) {
        return fmt::format("{}(not(conditional_code))", function);
    }
    return fmt::format("{}(bvec2({}, {}))", function, x, y);
}

std::string GLSLGenerator::BooleanTest(nihstro::Instruction instr, bool jump_if_false) const {
    return fmt::format("(uniforms.b & {}u) {} 0u", 1u << instr.flow_control().bool_uniform_id(),
                       jump_if_false ? "==" : "!=");
}

}  // namespace Pica::Shader::Generator::GLSL
