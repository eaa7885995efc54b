#include "tests/pica/support/VertexProgramText.h"

#include <fmt/format.h>

#include "runtime/pica/shaders/VertexProgramDecompiler.h"

namespace wexor::test {

std::string PicaInputName(std::uint32_t n) {
    return fmt::format("pica_input{}", n);
}
std::string PicaOutputName(std::uint32_t n) {
    return fmt::format("pica_output{}", n);
}

std::string DecompileAssembled(const VertexProgramAssembler& program, std::uint32_t entry, bool sanitize_mul) {
    return Pica::Shader::Generator::GLSL::DecompileProgram(program.Program(), program.Descriptors(), entry,
                                                           PicaInputName, PicaOutputName, sanitize_mul);
}

std::string FunctionBody(std::string_view text, std::string_view name) {
    const std::string opening = fmt::format("\nbool {}() {{\n", name);
    const auto start = text.find(opening);
    if (start == std::string_view::npos) {
        return {};
    }
    const auto body_start = start + opening.size();
    const auto body_end = text.find("\n}\n", body_start - 1);
    std::string body;
    std::string_view rest = text.substr(body_start, body_end + 1 - body_start);
    while (!rest.empty()) {
        const auto line_end = rest.find('\n');
        std::string_view line = rest.substr(0, line_end);
        body.append(line.substr(line.size() >= 4 ? 4 : line.size()));
        body += '\n';
        rest.remove_prefix(line_end + 1);
    }
    return body;
}

}  // namespace wexor::test
