// The state-restore fuzz driver: small processes and the accept-or-refuse-unchanged checks.

#include "tests/guest/process/support/StateRestoreFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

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

// A process with a 0x40-byte code region, the `extra` regions and its primary thread (TLS block of
// `tlsSize` bytes). Regions are mapped before the thread is made, as a loader does.
std::unique_ptr<NativeA32Process> ProcessWithCode(std::uint32_t tlsSize, std::uint32_t priority,
                                                  const std::vector<NativeA32MemoryRegionConfig>& extra) {
    static const wexor::recomp::a32::Registry registry{};
    auto process = std::make_unique<NativeA32Process>(registry, process_fixture::UnusedHostServices());
    NativeA32MemoryRegionConfig code;
    code.name = "code";
    code.base_address = 0x00100000;
    code.size = 0x40;
    code.executable = true;
    Require(process->MapRegion(code), "fixture code region");
    for (const NativeA32MemoryRegionConfig& region : extra) {
        Require(process->MapRegion(region), "fixture region");
    }
    NativeA32PrimaryThreadConfig primary;
    primary.entry_address = 0x00100000;
    primary.stack_base_address = 0x10000000;
    primary.stack_size = 0x40;
    primary.tls_base_address = 0x1FF82000;
    primary.tls_size = tlsSize;
    primary.priority = priority;
    Require(process->CreatePrimaryThread(primary), "fixture primary thread");
    return process;
}

std::unique_ptr<NativeA32Process> SmallProcess() {
    return ProcessWithCode(0x200, 0, {});
}

}  // namespace

std::unique_ptr<NativeA32Process> CompactProcess() {
    NativeA32MemoryRegionConfig data;
    data.name = "data";
    data.base_address = 0x00200000;
    data.size = 0x80;
    data.writable = true;
    auto process = ProcessWithCode(0x400, 0x30, {data});
    NativeA32ThreadConfig thread;
    thread.entry_address = 0x00100000;
    thread.stack_top = 0x00200080;
    thread.priority = 0x20;
    std::string error;
    Require(process->CreateThread(thread, &error).has_value(), "compact second thread");
    process->PendingFallback().active = true;
    process->PendingFallback().result = NativeA32HostResult::Continue(0x00100010, 3);
    return process;
}

std::vector<std::vector<std::uint8_t>> StateRestoreSeedInputs() {
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const std::uint8_t kind : {0, 1}) {
        auto process = CompactProcess();
        const nlohmann::json document = kind ? process->CaptureState() : process->Memory().CaptureState();
        std::vector<std::uint8_t> seed{kind};
        const std::vector<std::uint8_t> encoded = nlohmann::json::to_msgpack(document);
        seed.insert(seed.end(), encoded.begin(), encoded.end());
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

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
