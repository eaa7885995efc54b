// Interpreter throughput on two fixture loops (arithmetic with loads and stores and a conditional branch;
// a mixed one with a call, push and pop, byte loads and a conditional operation), run as pre-decoded
// blocks through the block executor block by block and through the dispatcher's decoded blocks, against
// qemu-arm running the same program in the same run. Reported as guest instructions per second
// ("guest_ips", over all passes) and as the ratio of the interpreter's rate to qemu-arm's ("vs_qemu"),
// and the same for the fastest pass ("best_guest_ips", "best_vs_qemu"), as qemu-arm's rate is taken
// from its fastest runs; the ratio of the two paths is that of their guest_ips.
//
// The program is assembled when the benchmark first runs (arm-none-eabi-as/ld/objcopy); qemu-arm's rate is
// taken from the best of several runs of two different lengths, so that its start-up time cancels out.
// This machine's speed drifts by up to half from one moment to the next, which moves a ratio of two rates
// taken seconds apart with it; so the decoded-block paths also report "paired_vs_qemu", the median of
// several rounds that each time qemu-arm's two lengths once and then the interpreter, one right after the
// other.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/guest/cpu/BlockExecutor.h"
#include "runtime/guest/cpu/Dispatcher.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/module/Registry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace wexor::recomp::a32;

constexpr std::uint32_t kCodeAddress = 0x00100000;
constexpr std::uint32_t kDataAddress = 0x00200000;
constexpr std::uint32_t kDataSize = 0x1000;
constexpr std::uint32_t kIterations = 500000;

// A program: its loop body in assembly (r1 counts the iterations down, r2 points at a 256-byte buffer,
// the low byte of r0 is the exit status) and the guest instructions one iteration runs.
struct LoopProgram {
    const char* body;
    std::uint32_t per_iteration;
};

// Arithmetic, a word load and store with a register offset, a conditional branch.
constexpr LoopProgram kArithmeticLoop{
    "loop:\n"
    "    add r0, r0, r1\n"
    "    eor r0, r0, r0, lsl #3\n"
    "    ldr r4, [r2, r3, lsl #2]\n"
    "    add r4, r4, r0\n"
    "    str r4, [r2, r3, lsl #2]\n"
    "    add r3, r3, #1\n"
    "    and r3, r3, #63\n"
    "    subs r1, r1, #1\n"
    "    bne loop\n"
    "    b done\n",
    9};

// Loads, stores, a call with a push and pop, a conditional operation and branches.
constexpr LoopProgram kMixedLoop{
    "loop:\n"
    "    and r3, r1, #15\n"
    "    ldr r4, [r2, r3, lsl #2]\n"
    "    bl mix\n"
    "    str r0, [r2, r3, lsl #2]\n"
    "    ldrb r6, [r2, r3]\n"
    "    add r0, r0, r6\n"
    "    cmp r3, #7\n"
    "    addgt r0, r0, #1\n"
    "    subs r1, r1, #1\n"
    "    bne loop\n"
    "    b done\n"
    "mix:\n"
    "    push {r4, lr}\n"
    "    eor r0, r0, r4, ror #7\n"
    "    add r0, r0, r4\n"
    "    pop {r4, lr}\n"
    "    bx lr\n",
    15};

constexpr std::uint32_t kPrologueInstructions = 5;
constexpr std::uint32_t kEpilogueInstructions = 4;  // the branch out of the loop up to and including the exit call

std::string Program(const LoopProgram& program, std::uint32_t iterations) {
    return ".syntax unified\n.arch armv6zk\n.arm\n.text\n.global _start\n_start:\n"
           "    mov r0, #0\n"
           "    ldr r1, =" +
           std::to_string(iterations) +
           "\n"
           "    ldr r2, =buffer\n"
           "    mov r3, #0\n"
           "    ldr sp, =stack_top\n" +
           program.body +
           "done:\n"
           "    and r0, r0, #0xFF\n"
           "    mov r7, #1\n"
           "    svc #0\n"
           "    .ltorg\n"
           ".data\nbuffer:\n    .space 256\n    .space 64\nstack_top:\n";
}

std::uint64_t GuestInstructions(const LoopProgram& program, std::uint32_t iterations) {
    return kPrologueInstructions + std::uint64_t{program.per_iteration} * iterations + kEpilogueInstructions;
}

int Run(const std::vector<std::string>& argv, const fs::path& out) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

struct Fixture {
    std::string error;
    std::vector<std::uint32_t> code;  // the loop program as assembled for kIterations
    int expected_exit = -1;           // low byte of r0 at the exit call, from qemu-arm
    double qemu_ips = 0;
    fs::path folder;  // the assembled programs, kept for the paired rounds and removed at exit

    Fixture() = default;
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    ~Fixture() {
        std::error_code ignored;
        if (!folder.empty()) {
            fs::remove_all(folder, ignored);
        }
    }
};

constexpr std::uint32_t kShort = 2000000;
constexpr std::uint32_t kLong = 60000000;

// Assembles `iterations` into folder/name.elf and returns the text section's words.
bool Assemble(const fs::path& folder, const std::string& name, const LoopProgram& program, std::uint32_t iterations,
              std::vector<std::uint32_t>* code, std::string* error) {
    const fs::path source = folder / (name + ".s");
    const fs::path object = folder / (name + ".o");
    const fs::path elf = folder / (name + ".elf");
    const fs::path text = folder / (name + ".text");
    std::ofstream(source) << Program(program, iterations);
    const fs::path log = folder / "tool.log";
    char text_start[32];
    char data_start[32];
    std::snprintf(text_start, sizeof(text_start), "0x%08x", kCodeAddress);
    std::snprintf(data_start, sizeof(data_start), "0x%08x", kDataAddress);
    if (Run({"arm-none-eabi-as", "-o", object.string(), source.string()}, log) != 0 ||
        Run({"arm-none-eabi-ld", "-z", "max-page-size=4096", "-Ttext", text_start, "-Tdata", data_start, "-o",
             elf.string(), object.string()},
            log) != 0 ||
        Run({"arm-none-eabi-objcopy", "-O", "binary", "-j", ".text", elf.string(), text.string()}, log) != 0) {
        *error = "cannot assemble the fixture loop (arm-none-eabi binutils missing?)";
        return false;
    }
    std::ifstream in(text, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    code->assign(bytes.size() / 4, 0);
    std::memcpy(code->data(), bytes.data(), code->size() * 4);
    return true;
}

double TimeQemu(const fs::path& elf, int* exit_code) {
    const auto start = std::chrono::steady_clock::now();
    *exit_code = Run({"qemu-arm", "-cpu", "arm1176", elf.string()}, "/dev/null");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// qemu-arm's time for the long program's iterations beyond the short one's, from one run of each; 0 when
// either run fails.
double QemuDifference(const fs::path& folder) {
    int short_exit = -1;
    int long_exit = -1;
    const double short_time = TimeQemu(folder / "short.elf", &short_exit);
    const double long_time = TimeQemu(folder / "long.elf", &long_exit);
    return short_exit >= 0 && long_exit >= 0 && long_time > short_time ? long_time - short_time : 0;
}

void MakeFixture(const LoopProgram& program, Fixture& f) {
    std::string pattern = (fs::temp_directory_path() / "wexor-interpreter-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        f.error = "cannot create a temporary folder";
        return;
    }
    f.folder = pattern;
    const fs::path& folder = f.folder;
    std::vector<std::uint32_t> unused;
    if (Assemble(folder, "loop", program, kIterations, &f.code, &f.error) &&
        Assemble(folder, "short", program, kShort, &unused, &f.error) &&
        Assemble(folder, "long", program, kLong, &unused, &f.error)) {
        int exit_code = -1;
        TimeQemu(folder / "loop.elf", &f.expected_exit);
        // Best of five for each length, alternating, so that a busy moment on a shared machine spoils
        // neither; the difference cancels qemu-arm's start-up.
        double short_time = 1e9;
        double long_time = 1e9;
        for (int i = 0; i < 5; ++i) {
            short_time = std::min(short_time, TimeQemu(folder / "short.elf", &exit_code));
            long_time = std::min(long_time, TimeQemu(folder / "long.elf", &exit_code));
        }
        if (f.expected_exit < 0 || exit_code < 0 || long_time <= short_time) {
            f.error = "cannot time qemu-arm on the fixture loop";
        } else {
            f.qemu_ips = static_cast<double>(GuestInstructions(program, kLong) - GuestInstructions(program, kShort)) /
                         (long_time - short_time);
        }
    }
}

const Fixture& GetFixture(const LoopProgram& program) {
    struct Fixtures {
        Fixture arithmetic;
        Fixture mixed;
        Fixtures() {
            MakeFixture(kArithmeticLoop, arithmetic);
            MakeFixture(kMixedLoop, mixed);
        }
    };
    static const Fixtures fixtures;
    return &program == &kArithmeticLoop ? fixtures.arithmetic : fixtures.mixed;
}

bool IsBranch(std::uint32_t word) {
    return ((word >> 25) & 7u) == 5u;
}
bool IsBranchExchange(std::uint32_t word) {
    return (word & 0x0FFFFFF0u) == 0x012FFF10u;
}
bool IsSvc(std::uint32_t word) {
    return ((word >> 24) & 0xFu) == 0xFu;
}

// Packs the loop's words: the dedicated kinds for moves, ADD, SUB and word transfers, branches and SVC;
// everything else (or every word, for `all_core`) through ExecuteCore.
PackedOp Pack(std::uint32_t word, bool all_core) {
    const Condition condition = static_cast<Condition>(word >> 28);
    const auto op = [&](PackedOpKind kind) { return PackedOp{word, MakePackedOpMeta(kind, condition)}; };
    if (IsBranch(word)) {
        return op(PackedOpKind::Branch);
    }
    if (IsBranchExchange(word)) {
        return op(PackedOpKind::BranchExchange);
    }
    if (IsSvc(word)) {
        return op(PackedOpKind::Svc);
    }
    if (all_core) {
        return op(PackedOpKind::Core);
    }
    if (((word >> 26) & 3u) == 0 && ((word >> 25) & 1u || ((word >> 4) & 1u) == 0)) {
        switch ((word >> 21) & 0xFu) {
            case 0xD:
                return op((word >> 25) & 1u ? PackedOpKind::MoveImmediate : PackedOpKind::MoveRegister);
            case 0x4:
                return op(PackedOpKind::Add);
            case 0x2:
                return op(PackedOpKind::Sub);
            default:
                break;
        }
    }
    if (((word >> 26) & 3u) == 1u && ((word >> 22) & 1u) == 0 && ((word >> 4) & 1u) == 0) {
        return op((word >> 20) & 1u ? PackedOpKind::LoadWord : PackedOpKind::StoreWord);
    }
    return op(PackedOpKind::Core);
}

// Blocks start at the entry, after every branch or SVC and at every direct branch target, and run to the
// next start.
std::vector<Block> SplitBlocks(const std::vector<PackedOp>& ops) {
    std::vector<bool> starts(ops.size() + 1, false);
    starts[0] = true;
    for (std::size_t index = 0; index < ops.size(); ++index) {
        const std::uint32_t word = ops[index].word;
        if (IsBranch(word) || IsBranchExchange(word) || IsSvc(word)) {
            starts[index + 1] = true;
        }
        if (IsBranch(word)) {
            const std::int64_t target =
                static_cast<std::int64_t>(index) + 2 + (static_cast<std::int32_t>(word << 8) >> 8);
            if (target >= 0 && target < static_cast<std::int64_t>(ops.size())) {
                starts[static_cast<std::size_t>(target)] = true;
            }
        }
    }
    std::vector<Block> blocks;
    for (std::size_t index = 0; index < ops.size(); ++index) {
        if (!starts[index]) {
            continue;
        }
        std::size_t end = index + 1;
        while (end < ops.size() && !starts[end]) {
            ++end;
        }
        blocks.push_back(Block{kCodeAddress + 4u * static_cast<std::uint32_t>(index), ops.data() + index,
                               static_cast<std::uint32_t>(end - index), 0});
    }
    return blocks;
}

enum class Path { Threaded, ThreadedAllCore, BlockExecutor };

// The block executor one block at a time, as the dispatcher ran blocks before they were decoded.
ExecutionResult RunBlockByBlock(const Registry& registry, GuestState& guest, MemoryBus& bus) {
    std::uint32_t pc = kCodeAddress;
    for (;;) {
        const Block* block = FindBlock(registry, pc);
        if (block == nullptr) {
            return ExecutionResult::Make(ExecutionResultKind::MissingBlock, pc);
        }
        const ExecutionResult result = ExecuteBlock(*block, guest, bus, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        if (result.kind != ExecutionResultKind::Continue && result.kind != ExecutionResultKind::Branch) {
            return result;
        }
        pc = result.pc;
    }
}

void BM_InterpreterLoop(benchmark::State& state, const LoopProgram* program, Path path) {
    const Fixture& fixture = GetFixture(*program);
    if (!fixture.error.empty()) {
        state.SkipWithError(fixture.error.c_str());
        return;
    }
    std::vector<PackedOp> ops;
    for (const std::uint32_t word : fixture.code) {
        ops.push_back(Pack(word, path == Path::ThreadedAllCore));
    }
    const std::uint32_t count = static_cast<std::uint32_t>(ops.size());
    std::vector<Block> blocks = SplitBlocks(ops);
    const BlockRange range{kCodeAddress, kCodeAddress + 4 * count - 1, blocks.data(),
                           static_cast<std::uint32_t>(blocks.size())};
    const Registry registry{&range, 1, nullptr, 0};

    WexorNativeGame::NativeA32Memory memory;
    std::vector<std::uint8_t> image(fixture.code.size() * 4);
    std::memcpy(image.data(), fixture.code.data(), image.size());
    std::string error;
    if (!memory.MapRegion({"code", kCodeAddress, image.size(), false, true, image}, &error) ||
        !memory.MapRegion({"data", kDataAddress, kDataSize, true, false, {}}, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // One pass of the whole program from a fresh guest state: its time, or a negative value when the program
    // did not reach its exit call.
    std::uint32_t low_byte = 0;
    const auto pass = [&]() -> double {
        // The mixed loop's result depends on its buffer, so every pass starts from the zeroed data.
        for (std::uint32_t offset = 0; offset < kDataSize; offset += 4) {
            memory.Write32(kDataAddress + offset, 0);
        }
        const auto start = std::chrono::steady_clock::now();
        GuestState guest{};
        const ExecutionResult result =
            path == Path::BlockExecutor
                ? RunBlockByBlock(registry, guest, memory)
                : Dispatch(registry, kCodeAddress, guest, memory, nullptr, nullptr, 0xFFFFFFFFu, nullptr, nullptr,
                           nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        low_byte = guest.r[0];
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result.kind == ExecutionResultKind::SupervisorCall ? seconds : -1;
    };
    // Timed here as well, so that the ratio to qemu-arm can be reported as a plain counter.
    double seconds = 0;
    double best = 0;  // the fastest pass, beside qemu-arm's best run
    for (auto _ : state) {
        const double time = pass();
        if (time < 0) {
            state.SkipWithError("the fixture loop did not reach its exit call");
            return;
        }
        seconds += time;
        best = best == 0 ? time : std::min(best, time);
    }
    if (static_cast<int>(low_byte) != fixture.expected_exit) {
        state.SkipWithError("the interpreter's result differs from qemu-arm's");
        return;
    }
    const double per_pass = static_cast<double>(GuestInstructions(*program, kIterations));
    const double instructions = per_pass * static_cast<double>(state.iterations());
    const double guest_ips = seconds > 0 ? instructions / seconds : 0;
    const double best_ips = best > 0 ? per_pass / best : 0;
    state.counters["guest_ips"] = guest_ips;
    state.counters["qemu_ips"] = fixture.qemu_ips;
    state.counters["vs_qemu"] = guest_ips / fixture.qemu_ips;
    state.counters["best_guest_ips"] = best_ips;
    state.counters["best_vs_qemu"] = best_ips / fixture.qemu_ips;

    if (path == Path::BlockExecutor) {
        return;  // the old path is reported for its rate beside the new one
    }
    // The paired rounds: each times qemu-arm's two lengths once, then as many interpreter passes as take
    // about as long, and gives the ratio of the two rates. The library calls this function several times
    // and reports the last call's counters, so every call adds its rounds to those before it and the
    // median of all of them is reported.
    constexpr int kRounds = 9;
    const double qemu_instructions =
        static_cast<double>(GuestInstructions(*program, kLong) - GuestInstructions(*program, kShort));
    const int passes = std::max(1, static_cast<int>(0.1 / std::max(best, 1e-6)));
    static std::map<std::pair<const LoopProgram*, Path>, std::vector<double>> rounds;
    std::vector<double>& ratios = rounds[{program, path}];
    for (int round = 0; round < kRounds; ++round) {
        const double qemu_time = QemuDifference(fixture.folder);
        double interpreter_time = 0;
        for (int k = 0; k < passes; ++k) {
            interpreter_time += std::max(pass(), 0.0);
        }
        if (qemu_time > 0 && interpreter_time > 0) {
            ratios.push_back((per_pass * passes / interpreter_time) / (qemu_instructions / qemu_time));
        }
    }
    if (ratios.empty()) {
        state.SkipWithError("cannot time qemu-arm on the fixture loop");
        return;
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    state.counters["paired_vs_qemu"] = sorted[sorted.size() / 2];
    state.counters["paired_rounds"] = static_cast<double>(sorted.size());
}

// Old against new in one run: the block executor block by block, then the dispatcher's decoded blocks.
BENCHMARK_CAPTURE(BM_InterpreterLoop, arithmetic_block_executor, &kArithmeticLoop, Path::BlockExecutor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_InterpreterLoop, arithmetic_threaded, &kArithmeticLoop, Path::Threaded)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_InterpreterLoop, arithmetic_threaded_all_execute_core, &kArithmeticLoop, Path::ThreadedAllCore)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_InterpreterLoop, mixed_block_executor, &kMixedLoop, Path::BlockExecutor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_InterpreterLoop, mixed_threaded, &kMixedLoop, Path::Threaded)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
