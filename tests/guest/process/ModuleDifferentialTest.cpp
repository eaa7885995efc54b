// The same fixture program through the version-1 and the version-2 module must end with identical guest
// memory and registers. A process loads one module only, so the comparison runs this binary twice, once
// per module, each writing its final state to a file.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/guest/module/support/FixtureProgramFiles.h"
#include "tests/guest/process/support/FixtureModule.h"
#include "tests/guest/process/support/ScriptedHostServices.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "tests/support/Isolated.h"

namespace {

using namespace WexorNativeGame;
using runloop_test::ScriptedHostServices;
using wexor::recomp::a32::GuestState;

void Append(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// Runs the program and a few guest functions; the dump holds the data section, every register of thread 0
// and of the invocation states, and what each step returned.
std::vector<std::uint8_t> RunAndDump() {
    ScriptedHostServices host;
    // write(1, results, 24): answered; exit(0): the thread ends. Supervisor call 4 of svc_then_return:
    // answered with r0 doubled, so host effects are part of the comparison too.
    host.default_handler = [](std::uint32_t svc, GuestState& state, NativeA32Memory&, NativeA32HostContext&) {
        if (svc == 0 && state.r[7] == 1) {
            return NativeA32HostResult::Exit();
        }
        state.r[0] *= 2;
        return NativeA32HostResult::Continue();
    };
    auto process = runloop_test::MakeFixtureProcess(host, fixture_files::Symbol("_start"));
    std::vector<std::uint8_t> dump;
    const NativeA32ProcessRunResult run = process->Run(4, 1024);  // small dispatches: many yields
    Append(dump, &run.status, 1);
    Append(dump, &run.exit, sizeof(run.exit));
    for (int i = 0; i < 64 && process->PrimaryThreadStatus() == static_cast<std::uint8_t>(NativeA32ThreadStatus::Ready);
         ++i) {
        const NativeA32ProcessRunResult next = process->Run(4, 1024);
        Append(dump, &next.status, 1);
        Append(dump, &next.exit, sizeof(next.exit));
        Append(dump, &next.host_transitions, sizeof(next.host_transitions));
    }
    Append(dump, &process->PrimaryThreadState(), sizeof(GuestState));
    const std::uint8_t status = process->PrimaryThreadStatus();
    Append(dump, &status, 1);

    const struct {
        const char* function;
        std::vector<std::uint32_t> arguments;
        std::uint32_t budget;
    } calls[] = {{"multiply_add", {7, 6}, 1000000},
                 {"count_down", {9}, 2},
                 {"svc_then_return", {20}, 1},
                 {"store_to_r0", {0x00500000}, 1000000}};
    for (const auto& call : calls) {
        GuestState state = process->PrimaryThreadState();
        for (std::size_t i = 0; i < call.arguments.size(); ++i) {
            state.r[i] = call.arguments[i];
        }
        std::string error;
        const bool ok = process->InvokeFunctionWithState(fixture_files::Symbol(call.function), state, 0x60000000,
                                                         &error, call.budget, 1024);
        Append(dump, &ok, 1);
        Append(dump, error.data(), error.size());
        Append(dump, &state, sizeof(state));
    }
    std::vector<std::uint8_t> data(fixture_files::kSectionSize);
    EXPECT_TRUE(process->Memory().ReadBytes(fixture_files::kImageBase + 2 * fixture_files::kSectionSize, data));
    dump.insert(dump.end(), data.begin(), data.end());
    return dump;
}

// Runs only as the child of the comparison below.
TEST(ModuleDifferential, DumpFinalState) {
    WEXOR_REQUIRE_FIXTURE_MODULE("runloop.dump");
    const char* output = std::getenv("WEXOR_DIFFERENTIAL_OUTPUT");
    ASSERT_NE(output, nullptr);
    const std::vector<std::uint8_t> dump = RunAndDump();
    std::ofstream file(output, std::ios::binary);
    file.write(reinterpret_cast<const char*>(dump.data()), static_cast<std::streamsize>(dump.size()));
    ASSERT_TRUE(file.good());
}

std::vector<std::uint8_t> DumpWith(const std::filesystem::path& executable, const char* module,
                                   const std::filesystem::path& output) {
    const std::string command = "WEXOR_ISOLATED=runloop.dump WEXOR_TITLE_MODULE='" + std::string(module) +
                                "' WEXOR_DIFFERENTIAL_OUTPUT='" + output.string() + "' '" + executable.string() +
                                "' --gtest_filter=ModuleDifferential.DumpFinalState > '" + output.string() +
                                ".log' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(output, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ModuleDifferential, BothModulesEndIdentical) {
    WEXOR_REQUIRE_ISOLATED("runloop.differential");
    const char* v1 = std::getenv("WEXOR_V1_MODULE");
    const char* v2 = std::getenv("WEXOR_V2_MODULE");
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(v2, nullptr);
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wexor_module_differential_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::vector<std::uint8_t> direct = DumpWith(executable, v1, folder / "v1.bin");
    const std::vector<std::uint8_t> whole = DumpWith(executable, v2, folder / "v2.bin");
    std::filesystem::remove_all(folder);
    ASSERT_GT(direct.size(), fixture_files::kSectionSize);
    ASSERT_EQ(direct.size(), whole.size());
    for (std::size_t i = 0; i < direct.size(); ++i) {
        ASSERT_EQ(direct[i], whole[i]) << "first difference at byte " << i << " of " << direct.size();
    }
    // The data section starts with the results qemu-arm prints.
    const std::string expected = fixture_files::RunProgramUnderQemu();
    const std::size_t data = direct.size() - fixture_files::kSectionSize;
    EXPECT_EQ(std::string(direct.begin() + static_cast<std::ptrdiff_t>(data),
                          direct.begin() + static_cast<std::ptrdiff_t>(data + expected.size())),
              expected);
}

}  // namespace
