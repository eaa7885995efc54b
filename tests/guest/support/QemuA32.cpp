// Runs A32 snippets under qemu-arm: builds a test program around them, assembles, links, runs and reads
// back each case's registers and flags.

#include "tests/guest/support/QemuA32.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace wexor::test {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDumpMagic = 0x504D4451;  // "QDMP"
// magic, case index, r0..r15, cpsr, fpscr, s0..s31, code size
constexpr std::uint32_t kDumpWords = 2 + 16 + 2 + 32 + 1;
constexpr std::uint32_t kDumpR = 2;
constexpr std::uint32_t kDumpCpsr = 18;
constexpr std::uint32_t kDumpFpscr = 19;
constexpr std::uint32_t kDumpS = 20;
constexpr std::uint32_t kDumpCodeSize = 52;

bool FindOnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    std::stringstream entries(path);
    std::string dir;
    while (std::getline(entries, dir, ':')) {
        if (dir.empty()) {
            continue;
        }
        const fs::path candidate = fs::path(dir) / tool;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr int kTimedOut = -2;

// Runs argv with stdout and stderr sent to files; returns the wait status, -1 when it could not start,
// or kTimedOut when it ran past the limit (it is then killed, so a snippet that never ends cannot hang).
int RunTool(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
            std::uint32_t timeout_seconds) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return kTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string DescribeStatus(int status) {
    if (status == -1) {
        return "could not be started";
    }
    if (status == kTimedOut) {
        return "ran past its time limit and was stopped";
    }
    if (WIFEXITED(status)) {
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "was killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "ended abnormally";
}

void AppendWords(std::ostringstream& source, const std::uint32_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        source << ((i % 8) == 0 ? "    .word " : ", ") << "0x" << std::hex << words[i] << std::dec;
        if ((i % 8) == 7 || i + 1 == count) {
            source << "\n";
        }
    }
}

std::string BuildSource(const std::vector<QemuA32Case>& cases, const QemuA32Options& options) {
    const std::uint32_t window_words = options.window_size / 4;
    std::ostringstream source;
    source << ".syntax unified\n.arch armv6zk\n.fpu vfpv2\n.arm\n"
           << ".section .qemu_text,\"awx\"\n.global _start\n_start:\n";
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const QemuA32Case& test_case = cases[index];
        const std::string c = "qc" + std::to_string(index) + "_";
        source << c << "start:\n";
        if (window_words != 0) {
            source << "    ldr r0, =" << c << "window\n"
                   << "    ldr r1, =" << kQemuWindowAddress << "\n"
                   << "    ldr r2, =" << window_words << "\n"
                   << c << "copy:\n"
                   << "    ldr r3, [r0], #4\n    str r3, [r1], #4\n    subs r2, r2, #1\n"
                   << "    bne " << c << "copy\n";
        }
        source << "    ldr r0, =" << c << "s\n    vldmia r0, {s0-s31}\n"
               << "    ldr r0, " << c << "fpscr\n    vmsr fpscr, r0\n"
               << "    ldr r0, " << c << "cpsr\n    msr APSR_nzcvq, r0\n"
               << "    ldr r0, =" << c << "r\n    ldmia r0, {r0-r14}\n"
               << c << "snippet:\n"
               << test_case.snippet << "\n"
               << c << "epilogue:\n";
        for (std::uint32_t reg = 0; reg < 15; ++reg) {
            source << "    str r" << reg << ", " << c << "dump + " << 4 * (kDumpR + reg) << "\n";
        }
        source << "    mrs r0, APSR\n    str r0, " << c << "dump + " << 4 * kDumpCpsr << "\n"
               << "    vmrs r0, fpscr\n    str r0, " << c << "dump + " << 4 * kDumpFpscr << "\n"
               << "    ldr r0, =" << c << "dump + " << 4 * kDumpS << "\n    vstmia r0, {s0-s31}\n"
               << "    mov r7, #4\n"
               << "    mov r0, #1\n    ldr r1, =" << c << "dump\n    ldr r2, =" << 4 * kDumpWords << "\n    svc #0\n"
               << "    mov r0, #1\n    ldr r1, =" << c << "snippet\n"
               << "    ldr r2, =(" << c << "epilogue - " << c << "snippet)\n    svc #0\n";
        if (window_words != 0) {
            source << "    mov r0, #1\n    ldr r1, =" << kQemuWindowAddress << "\n"
                   << "    ldr r2, =" << options.window_size << "\n    svc #0\n";
        }
        source << "    b qc" << index + 1 << "_start\n    .ltorg\n    .balign 4\n";
        const QemuA32State& in = test_case.initial;
        source << c << "r:\n";
        AppendWords(source, in.r.data(), 15);
        source << c << "cpsr:\n    .word 0x" << std::hex << (in.cpsr & 0xF8000000u) << "\n"
               << c << "fpscr:\n    .word 0x" << in.fpscr << std::dec << "\n"
               << c << "s:\n";
        AppendWords(source, in.s.data(), 32);
        if (window_words != 0) {
            std::vector<std::uint32_t> window(window_words, 0);
            for (std::size_t byte = 0; byte < test_case.window.size() && byte < options.window_size; ++byte) {
                window[byte / 4] |= static_cast<std::uint32_t>(test_case.window[byte]) << (8 * (byte % 4));
            }
            source << c << "window:\n";
            AppendWords(source, window.data(), window.size());
        }
        source << c << "dump:\n    .word 0x" << std::hex << kDumpMagic << std::dec << ", " << index << "\n"
               << "    .space " << 4 * 15 << "\n"
               << "    .word " << c << "epilogue\n"
               << "    .space " << 4 * (2 + 32) << "\n"
               << "    .word " << c << "epilogue - " << c << "snippet\n";
    }
    source << "qc" << cases.size() << "_start:\n"
           << "    mov r0, #0\n    mov r7, #1\n    svc #0\n    .ltorg\n";
    if (options.window_size != 0) {
        source << ".section .qemu_window,\"aw\"\n    .space " << options.window_size << "\n";
    }
    return source.str();
}

std::uint32_t WordAt(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;  // the host is little-endian like the guest
}

bool ParseOutput(const std::string& bytes, std::size_t case_count, const QemuA32Options& options,
                 std::vector<QemuA32Outcome>* outcomes, std::string* error) {
    std::size_t offset = 0;
    outcomes->clear();
    for (std::size_t index = 0; index < case_count; ++index) {
        if (bytes.size() - offset < 4 * kDumpWords) {
            *error = "qemu output ends before the dump of case " + std::to_string(index);
            return false;
        }
        if (WordAt(bytes, offset) != kDumpMagic || WordAt(bytes, offset + 4) != index) {
            *error = "qemu output has a malformed dump for case " + std::to_string(index);
            return false;
        }
        QemuA32Outcome outcome;
        for (std::uint32_t reg = 0; reg < 16; ++reg) {
            outcome.final.r[reg] = WordAt(bytes, offset + 4 * (kDumpR + reg));
        }
        outcome.final.cpsr = WordAt(bytes, offset + 4 * kDumpCpsr);
        outcome.final.fpscr = WordAt(bytes, offset + 4 * kDumpFpscr);
        for (std::uint32_t reg = 0; reg < 32; ++reg) {
            outcome.final.s[reg] = WordAt(bytes, offset + 4 * (kDumpS + reg));
        }
        const std::uint32_t code_size = WordAt(bytes, offset + 4 * kDumpCodeSize);
        outcome.snippet_address = outcome.final.r[15] - code_size;
        offset += 4 * kDumpWords;
        if (code_size % 4 != 0 || bytes.size() - offset < code_size + options.window_size) {
            *error = "qemu output ends inside the code or window of case " + std::to_string(index);
            return false;
        }
        for (std::uint32_t word = 0; word < code_size / 4; ++word) {
            outcome.code.push_back(WordAt(bytes, offset + 4 * word));
        }
        offset += code_size;
        outcome.window.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                              bytes.begin() + static_cast<std::ptrdiff_t>(offset + options.window_size));
        offset += options.window_size;
        outcomes->push_back(std::move(outcome));
    }
    if (offset != bytes.size()) {
        *error = "qemu output has trailing bytes after the last case";
        return false;
    }
    return true;
}

}  // namespace

bool QemuA32ToolsAvailable(std::string* missing) {
    std::string absent;
    for (const char* tool : {"arm-none-eabi-as", "arm-none-eabi-ld", "qemu-arm"}) {
        if (!FindOnPath(tool)) {
            absent += absent.empty() ? tool : std::string(", ") + tool;
        }
    }
    if (missing != nullptr) {
        *missing = absent;
    }
    return absent.empty();
}

bool RunQemuA32(const std::vector<QemuA32Case>& cases, const QemuA32Options& options,
                std::vector<QemuA32Outcome>* outcomes, std::string* error) {
    std::string ignored;
    std::string& message = error != nullptr ? *error : ignored;
    std::string missing;
    if (!QemuA32ToolsAvailable(&missing)) {
        message = "missing tools (scripts/install-deps installs them): " + missing;
        return false;
    }
    if (options.window_size % 4 != 0 || options.window_size > kQemuMaxWindowSize) {
        message = "window size must be a multiple of 4 and at most 64 KiB";
        return false;
    }
    std::string pattern = (fs::temp_directory_path() / "wexor-qemu-a32-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        message = "cannot create a temporary folder: " + std::string(std::strerror(errno));
        return false;
    }
    const fs::path dir = pattern;
    // The program and the tools' output are removed afterwards unless WEXOR_QEMU_KEEP_FILES is set.
    const bool keep = std::getenv("WEXOR_QEMU_KEEP_FILES") != nullptr;
    struct Cleanup {
        fs::path dir;
        bool keep;
        ~Cleanup() {
            if (!keep) {
                std::error_code ignored_error;
                fs::remove_all(dir, ignored_error);
            }
        }
    } cleanup{dir, keep};
    const std::string kept_note =
        keep ? " (files kept in " + dir.string() + ")" : " (set WEXOR_QEMU_KEEP_FILES=1 to keep the program)";
    const fs::path source = dir / "program.s";
    const fs::path object = dir / "program.o";
    const fs::path elf = dir / "program.elf";
    const fs::path out = dir / "stdout.bin";
    const fs::path err = dir / "stderr.txt";
    {
        std::ofstream file(source, std::ios::binary);
        file << BuildSource(cases, options);
        if (!file) {
            message = "cannot write " + source.string();
            return false;
        }
    }
    const auto step = [&](const std::vector<std::string>& argv, const std::string& what) {
        const int status = RunTool(argv, out, err, options.timeout_seconds);
        if (status == 0) {
            return true;
        }
        message = what + " " + DescribeStatus(status) + kept_note + ":\n" + ReadText(err);
        return false;
    };
    char code_start[32];
    char window_start[32];
    std::snprintf(code_start, sizeof(code_start), "0x%08x", kQemuCodeAddress);
    std::snprintf(window_start, sizeof(window_start), "0x%08x", kQemuWindowAddress);
    if (!step({"arm-none-eabi-as", "-o", object.string(), source.string()}, "arm-none-eabi-as") ||
        !step({"arm-none-eabi-ld", "-z", "max-page-size=4096", "-e", "_start",
               std::string("--section-start=.qemu_text=") + code_start,
               std::string("--section-start=.qemu_window=") + window_start, "-o", elf.string(), object.string()},
              "arm-none-eabi-ld") ||
        !step({"qemu-arm", "-cpu", options.cpu, elf.string()}, "qemu-arm")) {
        return false;
    }
    std::vector<QemuA32Outcome> parsed;
    if (!ParseOutput(ReadText(out), cases.size(), options, &parsed, &message)) {
        message += kept_note;
        return false;
    }
    if (outcomes != nullptr) {
        *outcomes = std::move(parsed);
    }
    return true;
}

}  // namespace wexor::test
