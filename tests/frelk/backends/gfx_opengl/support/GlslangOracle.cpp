// Runs glslangValidator over the two stages in a scratch folder and reads its reflection.

#include "tests/frelk/backends/gfx_opengl/support/GlslangOracle.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

namespace wexor::test::combiner {
namespace {

void Write(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps the line ends as generated. The stream closes on return, so the text is on
    // disk before the validator starts.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Takes the hexadecimal type code as the reflection prints it. A type outside the table gives -1,
// which can't equal a real component count.
int Components(const std::string& type) {
    static const std::map<std::string, int> kTypes = {{"1406", 1}, {"8b50", 2}, {"8b51", 3}, {"8b52", 4}};
    const auto found = kTypes.find(type);
    return found == kTypes.end() ? -1 : found->second;
}

}  // namespace

GlslangResult CompileAndLinkGlsl(const std::string& vertex, const std::string& fragment) {
    static int counter = 0;
    // The process id keeps parallel test processes apart, the counter keeps calls within one
    // process apart.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("glslang-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder);
    Write(folder / "combiner.vert", vertex);
    Write(folder / "combiner.frag", fragment);
    // The validator tells the stages apart by the .vert and .frag extensions. Standard error is
    // folded into the same pipe, so the log holds everything it prints.
    const std::string command = "glslangValidator -l -q '" + (folder / "combiner.vert").string() + "' '" +
                                (folder / "combiner.frag").string() + "' 2>&1";
    GlslangResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (pipe != nullptr && std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        result.log += buffer.data();
    }
    // Waits for the validator to end, so the folder can be removed afterwards. A pipe that didn't
    // open counts as -1, which leaves linked false and the log empty.
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    result.linked = status == 0;
    std::filesystem::remove_all(folder);

    // "Uniform reflection:" and "Pipeline input reflection:", each followed by one
    // "name: offset 0, type 8b52, size 1, ..." line per live uniform or input (arrays as "name[0]").
    std::istringstream lines(result.log);
    std::string line;
    std::string section;
    while (std::getline(lines, line)) {
        if (line.find("reflection:") != std::string::npos) {
            section = line;
            continue;
        }
        const std::size_t colon = line.find(':');
        const std::size_t type = line.find("type ");
        if (colon == std::string::npos || type == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(0, colon);
        if (section == "Uniform reflection:") {
            // Cuts an array name such as "name[0]" to "name"; without a bracket find returns npos
            // and the whole name stays.
            result.uniforms.insert(name.substr(0, name.find('[')));
        } else if (section == "Pipeline input reflection:") {
            // The code starts five characters after the start of "type " and ends before the next
            // comma: "type 8b52, size 1" gives "8b52", which is 4 components.
            const std::string code = line.substr(type + 5, line.find(',', type) - type - 5);
            result.vertex_inputs.emplace_back(name, Components(code));
        }
    }
    return result;
}

}  // namespace wexor::test::combiner
