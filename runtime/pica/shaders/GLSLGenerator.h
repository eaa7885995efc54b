#pragma once

// Writes the GLSL of an analysed PICA vertex program: file-scope helpers and registers, one boolean
// function per subroutine of the analysis (true when the program executed `end` inside it) and the entry
// `exec_shader()`. Instructions become statements on vec4 registers; calls, conditional blocks and loops
// become function calls, `if` and `for`; jumps become a `switch` dispatch loop inside their function.
//
// File-scope names are only "sanitize_mul" (with the flag), "get_offset_register", "conditional_code",
// "address_registers", "reg_tmp0".."reg_tmp15", "exec_shader" and the "sub_" functions; the vertex shader
// generator renames exactly these for its previous-frame copy. The text reads a uniform block instance
// `uniforms` (members `f`, `i`, `b`) that the caller declares.
//
// The text always compiles: a function whose translated range holds a jump gets its dispatch even when
// the analysis gave it no labels, every function ends in a return, and a program whose functions would
// call each other in a cycle is refused. Refusals throw DecompileFail ("Unhandled instruction" for
// opcodes without a translation).

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "runtime/pica/shaders/ControlFlowAnalyzer.h"
#include "runtime/pica/shaders/ShaderWriter.h"
#include "runtime/pica/shaders/VertexProgramInstruction.h"

namespace Pica::Shader::Generator::GLSL {

using RegisterNameCallable = std::function<std::string(std::uint32_t)>;

class GLSLGenerator {
public:
    GLSLGenerator(const std::set<Subroutine>& subroutines, nihstro::ProgramWords program_words,
                  nihstro::ProgramWords operand_descriptors, std::uint32_t main_offset,
                  RegisterNameCallable input_register_name, RegisterNameCallable output_register_name,
                  bool sanitize_mul);

    // Writes the whole text; throws DecompileFail.
    void Generate();
    const std::string& Text() const { return writer.text; }

    // Translates the instruction at `offset`; returns where translation continues, 4096 when it stops.
    std::uint32_t CompileInstr(std::uint32_t offset);
    void CallSubroutine(const Subroutine& subroutine);
    std::string GetSourceRegister(nihstro::SourceRegister source, std::uint32_t address_register_index) const;
    void SetDest(nihstro::SwizzlePattern descriptor, const std::string& reg, const std::string& value,
                 unsigned dest_count, unsigned value_count);
    std::string EvaluateCondition(nihstro::Instruction instr) const;

private:
    // Where translation continues, and whether the instruction ended every path through it.
    struct Step {
        std::uint32_t next = 0;
        bool terminated = false;
    };

    void WriteFunction(const Subroutine& subroutine);
    bool WriteStraightBody(const Subroutine& subroutine);
    void WriteDispatchBody(const Subroutine& subroutine);
    bool WriteCases(const Subroutine& subroutine, std::set<std::uint32_t>& labels);
    void RefuseCallCycles() const;

    Step Compile(std::uint32_t offset);
    Step CompileFlowControl(std::uint32_t offset, nihstro::Instruction instr);
    void CompileArithmetic(nihstro::Instruction instr);
    void CompileMultiplyAdd(nihstro::Instruction instr);
    void CompileCompare(nihstro::Instruction instr, const std::string& src1, const std::string& src2);
    std::string DestRegister(std::uint32_t dest) const;
    std::string BooleanTest(nihstro::Instruction instr, bool jump_if_false) const;
    const Subroutine& FindSubroutine(std::uint32_t begin, std::uint32_t end) const;
    // Writes the call of subroutine (begin, end); true when it always ends the program.
    bool CallSubroutineAt(std::uint32_t begin, std::uint32_t end);

    const std::set<Subroutine>& subroutines;
    nihstro::ProgramWords program_words;
    nihstro::ProgramWords operand_descriptors;
    std::uint32_t main_offset;
    RegisterNameCallable input_register_name;
    RegisterNameCallable output_register_name;
    bool sanitize_mul;
    ShaderWriter writer;

    // Jumps written so far: a body that writes one needs the dispatch loop.
    std::uint64_t jumps_written_ = 0;
    // The function being written and the functions each one calls, for the cycle check.
    const Subroutine* current_function_ = nullptr;
    std::map<const Subroutine*, std::set<const Subroutine*>> calls_;
};

}  // namespace Pica::Shader::Generator::GLSL
