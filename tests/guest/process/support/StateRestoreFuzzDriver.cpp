// The state-restore fuzz driver: small processes and the accept-or-refuse-unchanged checks.

#include "tests/guest/process/support/StateRestoreFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/guest/process/support/ProcessFixture.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace state_fuzz {
namespace {

using namespace WexorNativeGame;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "state restore invariant broken: %s\n", what);
        std::abort();
    }
}

std::unique_ptr<NativeA32Process> SmallProcess() {
    static const wexor::recomp::a32::Registry registry{};
    auto process = std::make_unique<NativeA32Process>(registry, process_fixture::UnusedHostServices());
    NativeA32MemoryRegionConfig code;
    code.name = "code";
    code.base_address = 0x00100000;
    code.size = 0x40;
    code.executable = true;
    Require(process->MapRegion(code), "fixture code region");
    NativeA32PrimaryThreadConfig primary;
    primary.entry_address = 0x00100000;
    primary.stack_base_address = 0x10000000;
    primary.stack_size = 0x40;
    primary.tls_base_address = 0x1FF82000;
    primary.tls_size = 0x200;
    Require(process->CreatePrimaryThread(primary), "fixture primary thread");
    return process;
}

}  // namespace

void RunStateRestoreInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const nlohmann::json document =
        nlohmann::json::from_msgpack(std::span<const std::uint8_t>(data + 1, size - 1), true, false);
    if (document.is_discarded()) {
        return;
    }
    std::string error;
    if (data[0] & 1) {
        auto process = SmallProcess();
        const std::uint64_t before = process->StateFingerprint();
        if (process->RestoreState(document, &error)) {
            // Everything accepted can be captured and restored again with the same fingerprint.
            const std::uint64_t restored = process->StateFingerprint();
            auto again = SmallProcess();
            Require(again->RestoreState(process->CaptureState(), &error), "re-restore of a process");
            Require(again->StateFingerprint() == restored, "process fingerprint after re-restore");
        } else {
            Require(!error.empty(), "process rejection without a message");
            Require(process->StateFingerprint() == before, "process changed by a rejected document");
        }
    } else {
        NativeA32Memory memory;
        NativeA32MemoryRegionConfig kept;
        kept.name = "kept";
        kept.base_address = 0x00500000;
        kept.size = 0x100;
        kept.writable = true;
        Require(memory.MapRegion(kept), "fixture memory region");
        const std::uint64_t before = memory.StateFingerprint();
        if (memory.RestoreState(document, &error)) {
            NativeA32Memory again;
            Require(again.RestoreState(memory.CaptureState(), &error), "re-restore of a memory");
            Require(again.StateFingerprint() == memory.StateFingerprint(), "memory fingerprint after re-restore");
        } else {
            Require(!error.empty(), "memory rejection without a message");
            Require(memory.StateFingerprint() == before, "memory changed by a rejected document");
        }
    }
}

}  // namespace state_fuzz
