// Runs clang++ -fsyntax-only over a Metal text in a scratch folder.

#include "tests/frelk/backends/gfx_metal_shader/support/MetalSyntaxOracle.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include <unistd.h>

namespace wexor::test::combiner {

MetalSyntaxResult CheckMetalSyntax(const std::string& text) {
    static int counter = 0;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("metal-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".metal");
    {
        // The inner scope closes the stream, so the whole text is on disk before clang opens the
        // file.
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    // Diagnostics go to stderr; without the redirection the pipe would miss them and the log would
    // stay empty.
    const std::string command = "clang++ -x c++ -std=c++17 -fsyntax-only -Wno-unknown-attributes -I '" +
                                std::string(WEXOR_METAL_STAND_IN_DIR) + "' '" + file.string() + "' 2>&1";
    MetalSyntaxResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (pipe != nullptr && std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        result.log += buffer.data();
    }
    // A pipe that could not be opened counts as refused, not accepted.
    result.accepted = pipe != nullptr && ::pclose(pipe) == 0;
    std::filesystem::remove(file);
    return result;
}

std::vector<DeclaredAttribute> DeclaredAttributes(const std::string& text) {
    // Matches one exact spelling, single spaces included: "float2 uv [[attribute(1)]];" yields
    // index 1, type float2 and name uv.
    static const std::regex kDeclaration(R"((float[234]?) (\w+) \[\[attribute\((\d+)\)\]\];)");
    std::vector<DeclaredAttribute> attributes;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kDeclaration); it != std::sregex_iterator(); ++it) {
        attributes.push_back({std::stoi((*it)[3].str()), (*it)[1].str(), (*it)[2].str()});
    }
    return attributes;
}

}  // namespace wexor::test::combiner
