// The harness's compile tool: one GLSL file through libshaderc, in a process without the sanitizers.
// The optimiser allocates heavily, and under AddressSanitizer's allocator a large program (the uber and
// PBR texts, about 100 KB) takes almost twice its CPU time; the harness hands such texts to this tool.
//
//   wexor_glsl_compile_tool <stage 1-3> <target 1|2> <name> <source file> <SPIR-V file> <message file>
//
// Exit 0: compiled, the words written to the SPIR-V file; 1: the compiler refused the text; 2: the tool
// could not do its work. The message file holds the compiler's messages (or the tool's own).

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/vulkan/ShadercCompile.h"

namespace {

namespace vk = wexor::test::vulkan;

bool WriteFile(const char* path, const char* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
}

int Fail(const char* message_path, const std::string& message) {
    if (!WriteFile(message_path, message.data(), message.size())) std::fprintf(stderr, "%s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s <stage> <target> <name> <source> <spirv> <messages>\n", argv[0]);
        return 2;
    }
    const std::string stage_text = argv[1], target_text = argv[2];
    const char* message_path = argv[6];
    if (stage_text != "1" && stage_text != "2" && stage_text != "3")
        return Fail(message_path, "unknown stage " + stage_text);
    if (target_text != "1" && target_text != "2") return Fail(message_path, "unknown target " + target_text);
    std::ifstream in(argv[4], std::ios::binary);
    if (!in) return Fail(message_path, std::string("cannot read ") + argv[4]);
    std::ostringstream source;
    source << in.rdbuf();
    const vk::ShadercOutput output = vk::CompileWithShaderc(
        source.str(), static_cast<vk::ShaderStage>(stage_text[0] - '0'),
        target_text == "2" ? vk::TargetEnvironment::Vulkan1_2 : vk::TargetEnvironment::Vulkan1_1, argv[3]);
    if (!WriteFile(message_path, output.messages.data(), output.messages.size()))
        return Fail(message_path, std::string("cannot write ") + message_path);
    if (!output.ok) return 1;
    if (!WriteFile(argv[5], reinterpret_cast<const char*>(output.words.data()),
                   output.words.size() * sizeof(std::uint32_t)))
        return Fail(message_path, std::string("cannot write ") + argv[5]);
    return 0;
}
