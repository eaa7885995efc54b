// The GLSL compile half of the shader harness: libshaderc, then spirv-val, with numbered sources on failure.

#include "tests/support/vulkan/GlslCompiler.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>

extern char** environ;

namespace wexor::test::vulkan {
namespace {

std::string NumberedSource(std::string_view source) {
    std::ostringstream out;
    std::size_t line = 1;
    std::size_t start = 0;
    while (start <= source.size()) {
        const std::size_t end = source.find('\n', start);
        const std::string_view text =
            source.substr(start, end == std::string_view::npos ? source.size() - start : end - start);
        out << line++ << ": " << text << '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out.str();
}

// A file of our own in the temporary folder, removed when it goes out of scope.
class TemporaryFile {
public:
    explicit TemporaryFile(const char* extension) {
        // The process id keeps apart the files of test binaries running side by side, and the
        // atomic counter those of one process, whichever thread asks.
        static std::atomic<unsigned> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("wexor-spirv-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + extension);
    }
    ~TemporaryFile() {
        // The overload with an error code does not throw on a failed removal, which a destructor
        // must not do; a file that was never written is no error either.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const char* TargetName(TargetEnvironment target) {
    return target == TargetEnvironment::Vulkan1_2 ? "vulkan1.2" : "vulkan1.1";
}

}  // namespace

// Writes the module to a temporary file and runs the validator on it through the shell. On every
// path that returns false before the validator runs, the log says which step failed.
bool ValidateSpirv(const std::vector<std::uint32_t>& words, TargetEnvironment target, std::string& log) {
    TemporaryFile module(".spv");
    {
        // The inner block closes the stream, so the words are flushed to the file before the
        // validator opens it.
        std::ofstream file(module.path(), std::ios::binary);
        file.write(reinterpret_cast<const char*>(words.data()),
                   static_cast<std::streamsize>(words.size() * sizeof(std::uint32_t)));
        if (!file) {
            log = "cannot write " + module.path().string();
            return false;
        }
    }
    // The quotes keep paths with spaces whole, and 2>&1 brings the error output into the pipe,
    // which carries standard output only.
    const std::string command = std::string("'") + WEXOR_SPIRV_VAL_PATH + "' --target-env " + TargetName(target) +
                                " '" + module.path().string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        log = "cannot run " + command;
        return false;
    }
    log.clear();
    std::array<char, 4096> buffer;
    // The output is read to its end before pclose, so a validator with much to say does not block
    // on a full pipe.
    while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe))
        log.append(buffer.data(), count);
    const int status = ::pclose(pipe);
    // Only a normal exit with 0 accepts the module; a validator ended by a signal counts as a
    // rejection.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Texts that compiled and validated, by stage, target and text. Many cases of a binary compile the same
// kernels again (each case of a pass builds its whole kernel set), and the compile with the optimiser
// and the validator's process cost seconds each under the sanitizers; the result depends on nothing but
// the key. Failures are compiled again, so that their log names the caller's file name. The memo stops
// growing at kMemoBytes: sweeps of thousands of distinct texts gain nothing from it.
class CompiledTexts {
public:
    // Hands out a copy made under the lock, so the caller can move from it without touching the
    // stored entry.
    std::optional<SpirvCompilation> Find(const std::string& key) {
        std::lock_guard lock(mutex_);
        const auto found = compiled_.find(key);
        if (found == compiled_.end()) return std::nullopt;
        return found->second;
    }
    void Add(const std::string& key, const SpirvCompilation& result) {
        std::lock_guard lock(mutex_);
        const std::size_t bytes = key.size() + result.words.size() * sizeof(std::uint32_t) + result.log.size();
        // A result that would pass the limit is left out and nothing is evicted, so a smaller one
        // may still fit later.
        if (bytes_ + bytes > kMemoBytes) return;
        // Two threads can miss the same key and both compile it; the second emplace inserts
        // nothing, and its bytes must not be counted.
        if (compiled_.emplace(key, result).second) bytes_ += bytes;
    }

private:
    static constexpr std::size_t kMemoBytes = std::size_t{64} << 20;
    std::mutex mutex_;
    std::unordered_map<std::string, SpirvCompilation> compiled_;
    std::size_t bytes_ = 0;
};

CompiledTexts& Memo() {
    static CompiledTexts memo;
    return memo;
}

// Returns nullopt when the file cannot be opened, which differs from an empty string for an empty
// file.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return std::move(bytes).str();
}

// Hands the text to the compile tool through files and turns its exit status back into a
// ShadercOutput, so CompileGlsl treats both ways of compiling alike.
ShadercOutput CompileInTool(std::string_view source, ShaderStage stage, TargetEnvironment target,
                            const std::string& name) {
    ShadercOutput output;
    // The three files live until the function returns, so the results are read before removal and
    // the early returns clean up too.
    TemporaryFile source_file(".glsl");
    TemporaryFile spirv_file(".spv");
    TemporaryFile message_file(".txt");
    {
        std::ofstream file(source_file.path(), std::ios::binary);
        file.write(source.data(), static_cast<std::streamsize>(source.size()));
        if (!file) {
            output.messages = "cannot write " + source_file.path().string() + "\n";
            return output;
        }
    }
    // The arguments are named strings because argv points into them until the spawn; their order
    // must match what the tool's main expects.
    std::string tool = WEXOR_GLSL_COMPILE_TOOL_PATH, stage_arg = std::to_string(static_cast<int>(stage)),
                target_arg = target == TargetEnvironment::Vulkan1_2 ? "2" : "1", name_arg = name,
                source_arg = source_file.path().string(), spirv_arg = spirv_file.path().string(),
                message_arg = message_file.path().string();
    char* argv[] = {tool.data(),       stage_arg.data(), target_arg.data(),  name_arg.data(),
                    source_arg.data(), spirv_arg.data(), message_arg.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0) {
        output.messages = "cannot start " + tool + "\n";
        return output;
    }
    int status = 0;
    // A signal can interrupt the wait while the tool still runs, so EINTR waits again; any other
    // error means its status cannot be had.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            output.messages = "lost " + tool + "\n";
            return output;
        }
    }
    const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    output.messages = ReadWholeFile(message_file.path()).value_or("");
    if (exit_code == 0) {
        const std::optional<std::string> bytes = ReadWholeFile(spirv_file.path());
        // The bytes must make up whole 32-bit words: 12 bytes give three words, while 10 bytes or
        // none count as no SPIR-V.
        if (bytes && !bytes->empty() && bytes->size() % sizeof(std::uint32_t) == 0) {
            output.words.resize(bytes->size() / sizeof(std::uint32_t));
            std::memcpy(output.words.data(), bytes->data(), bytes->size());
            output.ok = true;
        } else {
            output.messages += "no SPIR-V from " + tool + "\n";
        }
    } else if (exit_code != 1) {
        output.messages = tool + " ended with status " + std::to_string(status) + ": " + output.messages + "\n";
    }
    return output;
}

}  // namespace

// Looks in the memo first, then compiles, validates and stores. A hit returns the log of the first
// compile, since the name is not part of the key.
SpirvCompilation CompileGlsl(std::string_view source, ShaderStage stage, std::string_view name,
                             TargetEnvironment target) {
    std::string key;
    key.reserve(source.size() + 2);
    // Stage and target take one character each ahead of the text, so different requests cannot
    // share a key: stage 1 for Vulkan 1.2 starts with "12".
    key += static_cast<char>('0' + static_cast<int>(stage));
    key += target == TargetEnvironment::Vulkan1_2 ? '2' : '1';
    key += source;
    if (std::optional<SpirvCompilation> known = Memo().Find(key)) return std::move(*known);
    SpirvCompilation result;
    const std::string file_name(name);
    // A text of exactly 16384 bytes goes to the tool, one of 16383 compiles in this process.
    ShadercOutput compiled = source.size() >= kCompileToolSourceBytes
                                 ? CompileInTool(source, stage, target, file_name)
                                 : CompileWithShaderc(source, stage, target, file_name);
    if (!compiled.ok) {
        result.log = "shaderc failed for " + file_name + ":\n" + compiled.messages + NumberedSource(source);
        return result;
    }
    std::vector<std::uint32_t> words = std::move(compiled.words);
    std::string validator_log;
    if (!ValidateSpirv(words, target, validator_log)) {
        result.log = "spirv-val rejected " + file_name + ":\n" + validator_log + NumberedSource(source);
        return result;
    }
    result.ok = true;
    result.words = std::move(words);
    result.log = std::move(compiled.messages);  // warnings, if any
    Memo().Add(key, result);
    return result;
}

::testing::AssertionResult CompilesToValidSpirv(std::string_view source, ShaderStage stage, std::string_view name,
                                                std::vector<std::uint32_t>* words, TargetEnvironment target) {
    SpirvCompilation result = CompileGlsl(source, stage, name, target);
    if (!result.ok) return ::testing::AssertionFailure() << result.log;
    // On failure the caller's vector keeps what it held before.
    if (words != nullptr) *words = std::move(result.words);
    return ::testing::AssertionSuccess();
}

std::vector<std::uint32_t> SpirvInputLocations(const std::vector<std::uint32_t>& words) {
    constexpr std::uint32_t kOpDecorate = 71;
    constexpr std::uint32_t kOpVariable = 59;
    constexpr std::uint32_t kDecorationLocation = 30;
    constexpr std::uint32_t kStorageClassInput = 1;
    std::map<std::uint32_t, std::uint32_t> location_of;
    std::vector<std::uint32_t> inputs;
    // The first five words are the SPIR-V header; instructions follow it.
    for (std::size_t at = 5; at < words.size();) {
        // An instruction's first word holds the opcode in its low half and the length in words in
        // its high half: 0x0004003B is opcode 59, four words long.
        const std::uint32_t opcode = words[at] & 0xFFFFu;
        const std::uint32_t count = words[at] >> 16;
        // A length of 0 would never advance, and one past the end would read outside the vector;
        // either ends the walk with the inputs found so far.
        if (count == 0 || at + count > words.size()) break;
        if (opcode == kOpDecorate && count >= 4 && words[at + 2] == kDecorationLocation) {
            location_of[words[at + 1]] = words[at + 3];
        }
        if (opcode == kOpVariable && count >= 4 && words[at + 3] == kStorageClassInput) {
            // SPIR-V places decorations ahead of the variables, so one pass is enough. Inputs
            // without a location, such as built-ins, are left out.
            const auto found = location_of.find(words[at + 2]);
            if (found != location_of.end()) inputs.push_back(found->second);
        }
        at += count;
    }
    return inputs;
}

}  // namespace wexor::test::vulkan
