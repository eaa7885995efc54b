#pragma once
// Runs a Python 3 script as an outside oracle and returns what it printed, or nothing when python3 is
// missing or the script failed (callers skip then).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace wexor_test {

inline std::optional<std::string> RunPython(const std::string& script, const std::string& arguments = {}) {
    std::string script_path = (std::filesystem::temp_directory_path() / "wexor-oracle-XXXXXX").string();
    const int fd = mkstemp(script_path.data());
    if (fd < 0) {
        return std::nullopt;
    }
    close(fd);
    std::ofstream(script_path, std::ios::binary) << script;
    const std::string command = "python3 '" + script_path + "' " + arguments + " 2>/dev/null";
    std::optional<std::string> output;
    if (FILE* pipe = popen(command.c_str(), "r"); pipe != nullptr) {
        std::string text;
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) {
            text.append(chunk, n);
        }
        if (pclose(pipe) == 0) {
            output = std::move(text);
        }
    }
    std::filesystem::remove(script_path);
    return output;
}

}  // namespace wexor_test
