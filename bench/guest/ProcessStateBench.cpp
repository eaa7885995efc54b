// Savestate cost of a process with 64 MiB of mapped guest memory: capture, MessagePack encoding and
// decoding (the state encoder and decoder, and the JSON library's own beside them) and restore, each
// timed on its own, with the encoded size reported as "bytes". The whole round trip prints its target,
// 60 ms, as "target_ms" beside its time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/guest/common/StateMessagePack.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace {

using namespace WexorNativeGame;
using json = nlohmann::json;

// Stands in for the host side that the process constructor asks for. No benchmark here starts
// guest execution, so a supervisor call is not expected; if one did arrive, it would come back as
// a fault carrying this text instead of passing as handled.
class NoHostServices final : public NativeA32HostServices {
public:
    NativeA32HostResult HandleSvc(std::uint32_t, wexor::recomp::a32::GuestState&, NativeA32Memory&,
                                  NativeA32HostContext&) override {
        return NativeA32HostResult::Fault("no services in the benchmark");
    }
};

constexpr std::uint64_t kHeapSize = 60ull << 20;

// Builds the same layout and contents on every call, so a state captured from one of these
// processes can be restored into another.
std::unique_ptr<NativeA32Process> MakeLargeProcess() {
    // Static, so every process made here shares the two objects, and they are destroyed only after
    // the process that Source() holds.
    static const wexor::recomp::a32::Registry registry{};
    static NoHostServices services;
    auto process = std::make_unique<NativeA32Process>(registry, services);
    NativeA32MemoryRegionConfig code;
    code.name = "code";
    code.base_address = 0x00100000;
    code.size = 4ull << 20;
    code.executable = true;
    NativeA32MemoryRegionConfig heap;
    heap.name = "heap";
    heap.base_address = 0x08000000;
    // The 64 KiB taken off equals the 60 KiB stack plus the 4 KiB thread-local block below, so
    // with the 4 MiB of code the four sizes add up to exactly 64 MiB. The heap ends at 0x0BBF0000,
    // well below the stack base.
    heap.size = kHeapSize - (64 << 10);
    heap.writable = true;
    process->MapRegion(code);
    process->MapRegion(heap);
    NativeA32PrimaryThreadConfig primary;
    primary.entry_address = 0x00100000;
    primary.stack_base_address = 0x10000000;
    primary.stack_size = 60 << 10;
    primary.tls_base_address = 0x1FF82000;
    primary.tls_size = 4 << 10;
    process->CreatePrimaryThread(primary);
    // Non-trivial contents, so nothing compresses away.
    for (std::uint32_t offset = 0; offset < heap.size; offset += 4) {
        // The product wraps modulo 2^32, and as the multiplier is odd, different offsets give
        // different words: offset 0 stores 0, offset 4 stores 2027808452.
        process->Memory().Write32(heap.base_address + offset, offset * 2654435761u);
    }
    return process;
}

// Built on the first call and then shared by the benchmarks, which only capture from it. Each
// calls this ahead of its timed loop, so the build is not measured.
NativeA32Process& Source() {
    static const std::unique_ptr<NativeA32Process> process = MakeLargeProcess();
    return *process;
}

void BM_Capture(benchmark::State& state) {
    NativeA32Process& process = Source();
    for (auto _ : state) {
        // The document is destroyed at the end of each pass, so freeing it counts towards the time
        // as well.
        json document = process.CaptureState();
        benchmark::DoNotOptimize(document);
    }
}

void BM_EncodeMessagePack(benchmark::State& state) {
    // Captured once outside the loop, which leaves only the encoding in the measured time.
    const json document = Source().CaptureState();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> encoded = EncodeStateMessagePack(document);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_EncodeMessagePackLibrary(benchmark::State& state) {
    const json document = Source().CaptureState();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> encoded = json::to_msgpack(document);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_DecodeMessagePack(benchmark::State& state) {
    // The library's encoder makes the input for both decoding benchmarks, so the two decoders are
    // compared on the same bytes.
    const std::vector<std::uint8_t> encoded = json::to_msgpack(Source().CaptureState());
    for (auto _ : state) {
        json document = DecodeStateMessagePack(encoded);
        benchmark::DoNotOptimize(document);
    }
    state.counters["bytes"] = static_cast<double>(encoded.size());
}

void BM_DecodeMessagePackLibrary(benchmark::State& state) {
    const std::vector<std::uint8_t> encoded = json::to_msgpack(Source().CaptureState());
    for (auto _ : state) {
        json document = json::from_msgpack(encoded);
        benchmark::DoNotOptimize(document);
    }
    state.counters["bytes"] = static_cast<double>(encoded.size());
}

void BM_Restore(benchmark::State& state) {
    const json document = Source().CaptureState();
    // One target takes every restore, so from the second pass on the state overwrites an identical
    // one.
    auto target = MakeLargeProcess();
    std::string error;
    for (auto _ : state) {
        if (!target->RestoreState(document, &error)) {
            state.SkipWithError(error.c_str());
            // SkipWithError marks the run as failed but does not leave the loop, so the break is
            // needed.
            break;
        }
    }
}

void BM_WholeRoundTrip(benchmark::State& state) {
    NativeA32Process& source = Source();
    auto target = MakeLargeProcess();
    std::string error;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Capture and encoding, then decoding and restore, all fall inside the timed pass,
        // including the release of the temporary documents.
        const std::vector<std::uint8_t> encoded = EncodeStateMessagePack(source.CaptureState());
        bytes = encoded.size();
        if (!target->RestoreState(DecodeStateMessagePack(encoded), &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    // Only reported for the reader to compare with the time, which is shown in milliseconds too; a
    // slower run does not fail.
    state.counters["target_ms"] = 60;
}

BENCHMARK(BM_Capture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeMessagePack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeMessagePackLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMessagePack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMessagePackLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
