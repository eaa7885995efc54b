// Translation, function-body extraction and compile checks for the translator's tests.

#include "tests/pica/support/VertexProgramText.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include <fmt/format.h>

#include "runtime/pica/shaders/VertexProgramDecompiler.h"
#include "tests/support/vulkan/GlslCompiler.h"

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

std::string VertexShaderInterface() {
    std::string source =
        "#version 450\n"
        "layout(std140, binding = 0) uniform PicaVertexUniforms {\n"
        "    vec4 f[96];\n"
        "    uvec4 i[4];\n"
        "    uint b;\n"
        "} uniforms;\n";
    for (int n = 0; n < 16; ++n) {
        // The index {0} is used twice, so one argument gives both the location and the name.
        source += fmt::format("layout(location = {0}) in vec4 pica_input{0};\n", n);
    }
    for (int n = 0; n < 16; ++n) {
        source += fmt::format("layout(location = {0}) out vec4 pica_output{0};\n", n);
    }
    return source;
}

// Splits the text into whole words and copies everything else through unchanged, so a listed name
// inside a longer identifier is not touched.
std::string PrefixFileScopeNames(std::string_view program_text, std::string_view prefix) {
    static constexpr std::string_view kNames[] = {"sanitize_mul", "get_offset_register", "conditional_code",
                                                  "address_registers", "exec_shader"};
    static constexpr std::string_view kNumbered[] = {"reg_tmp", "sub_"};
    // The cast matters: std::isalnum is undefined for a negative char.
    const auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    std::string out;
    std::size_t at = 0;
    while (at < program_text.size()) {
        if (!is_word(program_text[at])) {
            out += program_text[at++];
            continue;
        }
        std::size_t end = at;
        while (end < program_text.size() && is_word(program_text[end])) {
            ++end;
        }
        const std::string_view word = program_text.substr(at, end - at);
        bool file_scope = std::find(std::begin(kNames), std::end(kNames), word) != std::end(kNames);
        for (std::string_view stem : kNumbered) {
            // A numbered name needs a digit right after its stem: sub_3 gets the prefix, sub_x and
            // a bare reg_tmp do not. The size test comes first because it guards the index into
            // the word.
            file_scope = file_scope || (word.size() > stem.size() && word.substr(0, stem.size()) == stem &&
                                        std::isdigit(static_cast<unsigned char>(word[stem.size()])) != 0);
        }
        if (file_scope) {
            out += prefix;
        }
        out += word;
        at = end;
    }
    return out;
}

std::string VertexShaderAround(std::string_view program_text) {
    // The declarations go first, since GLSL needs a name declared before it is used.
    std::string source = VertexShaderInterface();
    source += program_text;
    source += "void main() {\n    exec_shader();\n    gl_Position = pica_output0;\n}\n";
    return source;
}

::testing::AssertionResult TranslationCompiles(std::string_view program_text, std::string_view name) {
    // An empty text would leave main calling an undeclared exec_shader; reporting it here names
    // the refusal instead of a compile error.
    if (program_text.empty()) {
        return ::testing::AssertionFailure() << name << ": the translation is empty";
    }
    return vulkan::CompilesToValidSpirv(VertexShaderAround(program_text), vulkan::ShaderStage::Vertex, name);
}

std::string DecompileCompiled(const VertexProgramAssembler& program, std::uint32_t entry, bool sanitize_mul) {
    std::string text = DecompileAssembled(program, entry, sanitize_mul);
    // EXPECT rather than ASSERT, so the text is still returned after a failure. Call this only
    // while a test is running: current_test_info() is null otherwise.
    EXPECT_TRUE(TranslationCompiles(text, ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    return text;
}

std::string FunctionBody(std::string_view text, std::string_view name) {
    // The leading newline ties the match to a line start, and the brace skips a mere declaration
    // ending in a semicolon.
    const std::string opening = fmt::format("\nbool {}() {{\n", name);
    const auto start = text.find(opening);
    if (start == std::string_view::npos) {
        return {};
    }
    const auto body_start = start + opening.size();
    // Starting one character early includes the newline that ends the opening, so an empty body
    // still finds its closing brace. Only a brace in the first column matches; indented inner
    // blocks are passed over.
    const auto body_end = text.find("\n}\n", body_start - 1);
    std::string body;
    // The length keeps the last line's newline, so each pass of the loop below finds one. For an
    // empty body, body_end is body_start - 1 and the length is 0.
    std::string_view rest = text.substr(body_start, body_end + 1 - body_start);
    while (!rest.empty()) {
        const auto line_end = rest.find('\n');
        std::string_view line = rest.substr(0, line_end);
        // Drops four characters without checking that they are spaces; a line shorter than that,
        // such as a blank one, becomes empty.
        body.append(line.substr(line.size() >= 4 ? 4 : line.size()));
        body += '\n';
        rest.remove_prefix(line_end + 1);
    }
    return body;
}

}  // namespace wexor::test
