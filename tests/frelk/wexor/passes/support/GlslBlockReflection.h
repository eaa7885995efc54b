#pragma once
// glslangValidator's reflection of one block of a compute source, every member listed: the oracle of the
// C++ records the passes fill for their push-constant and uniform blocks. Needs WEXOR_GLSLANG_VALIDATOR_PATH.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace wexor::test {

// Member name to byte offset, from the "Block.member: offset N, ..." lines; `tag` keeps the temporary
// files of one process apart.
inline std::map<std::string, int> ReflectBlockOffsets(const std::string& source, const std::string& block,
                                                      const std::string& tag) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wexor_block_" + block + "_" + std::to_string(getpid()) + "_" + tag);
    std::ofstream(path) << source;
    const std::string command = std::string(WEXOR_GLSLANG_VALIDATOR_PATH) +
                                " -V --target-env vulkan1.2 -q --reflect-all-block-variables -S comp \"" +
                                path.string() + "\" -o /dev/null 2>&1";
    std::map<std::string, int> offsets;
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t read = std::fread(buffer, 1, sizeof(buffer), pipe)) {
            output.append(buffer, read);
        }
        EXPECT_EQ(pclose(pipe), 0) << output;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    std::filesystem::remove(path);
    const std::string prefix = block + ".";
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(": offset ");
        if (line.rfind(prefix, 0) == 0 && colon != std::string::npos) {
            offsets[line.substr(prefix.size(), colon - prefix.size())] = std::stoi(line.substr(colon + 9));
        }
    }
    return offsets;
}

}  // namespace wexor::test
