// The vertex-program translator's entry: analysis, then generation, or the empty text for a refused program.

#include "runtime/pica/shaders/VertexProgramDecompiler.h"

#include "runtime/pica/shaders/ControlFlowAnalyzer.h"

namespace Pica::Shader::Generator::GLSL {

std::string DecompileProgram(nihstro::ProgramWords program_words, nihstro::ProgramWords operand_descriptors,
                             std::uint32_t main_offset, const RegisterNameCallable& input_register_name,
                             const RegisterNameCallable& output_register_name, bool sanitize_mul) {
    try {
        // The analysis comes first because the generator is built from its subroutines, and a
        // program it refuses never reaches generation. Declared earlier, it also outlives the
        // generator.
        const ControlFlowAnalyzer analysis(program_words, main_offset);
        GLSLGenerator generator(analysis.subroutines, program_words, operand_descriptors, main_offset,
                                input_register_name, output_register_name, sanitize_mul);
        generator.Generate();
        return generator.Text();
    } catch (const DecompileFail&) {
        // Text generated before the failure is dropped with the generator, so the caller gets a
        // whole program or an empty string.
        return {};
    }
}

}  // namespace Pica::Shader::Generator::GLSL
