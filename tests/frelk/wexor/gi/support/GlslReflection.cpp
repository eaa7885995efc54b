/*
 * Writes a compute shader to a temporary file, runs the glslang validator on it and turns the
 * reflection text it prints into bindings and member offsets. The tool's two output streams share
 * one log, which is kept for the caller and then read line by line. A heading picks the section,
 * and each entry after it is interpreted by the section it stands under.
 */
#include "tests/frelk/wexor/gi/support/GlslReflection.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wexor::test::gi {

namespace {

// Gives -1 when the key is absent, which callers treat like a printed -1. std::stoi stops at the
// first character that is not a digit, so ": offset 16, type" gives 16.
int Field(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + key.size()));
}

}  // namespace

Reflection ReflectCompute(const std::string& source, const std::string& name) {
    Reflection out;
    // The process id keeps test processes running side by side from writing the same file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / (name + "." + std::to_string(getpid()) + ".comp");
    // The unnamed stream closes at the end of this statement, so the source is on disk before the
    // tool opens it.
    std::ofstream(path) << source;
    const std::string command =
        std::string(WEXOR_GLSLANG_VALIDATOR_PATH) +
        " -V --target-env vulkan1.1 -q --reflect-separate-buffers --reflect-all-block-variables \"" + path.string() +
        "\" -o /dev/null 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t read = 0;
    while (pipe != nullptr && (read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        out.log.append(buffer, read);
    }
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    std::filesystem::remove(path);
    out.ok = status == 0;
    std::istringstream lines(out.log);
    std::string line;
    std::string section;
    while (std::getline(lines, line)) {
        if (line.find("reflection:") != std::string::npos) {
            section = line;
            continue;
        }
        const std::size_t colon = line.find(": offset ");
        if (colon == std::string::npos) {
            continue;
        }
        const int binding = Field(line, ", binding ");
        if (section == "Uniform block reflection:" && binding >= 0) {
            out.bindings[binding] = ReflectedKind::UniformBuffer;
        } else if (section == "Buffer block reflection:" && binding >= 0) {
            out.bindings[binding] = ReflectedKind::StorageBuffer;
        } else if (section == "Uniform reflection:") {
            if (binding >= 0) {
                // 0x904d is GL_IMAGE_2D; nothing else with a binding appears among the kernels' uniforms.
                if (line.find("type 904d") != std::string::npos) {
                    out.bindings[binding] = ReflectedKind::StorageImage;
                }
            } else {
                out.offsets[line.substr(0, colon)] = Field(line, ": offset ");
            }
        }
    }
    return out;
}

}  // namespace wexor::test::gi
