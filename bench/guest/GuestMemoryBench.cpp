// Guest memory access on mapped pages against the same accesses to a plain host array. The direct path
// of NativeA32Memory should cost at most twice the plain access.
//
// Each benchmark alternates short timed chunks of guest and plain accesses, so both sides see the same
// machine load, and reports the ratio of the two as the counter "ratio" (guest time / plain time).
// Write32StoreFloor does a guest write's bookkeeping stores on plain memory: the least Write32 can measure.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::NativeA32MemoryRegionConfig;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBase = 0x08000000;
constexpr std::uint32_t kSize = 1u << 20;  // 256 mapped pages
constexpr std::uint32_t kWordMask = kSize - 4;
constexpr std::uint32_t kByteMask = kSize - 1;
constexpr int kChunk = 4096;

NativeA32Memory& SharedMemory() {
    static NativeA32Memory* memory = [] {
        auto* created = new NativeA32Memory();
        NativeA32MemoryRegionConfig config;
        config.name = "heap";
        config.base_address = kBase;
        config.size = kSize;
        config.writable = true;
        if (!created->MapRegion(config, nullptr)) {
            std::fprintf(stderr, "cannot map the benchmark region\n");
            std::abort();
        }
        return created;
    }();
    return *memory;
}

std::uint8_t* SharedArray() {
    static std::vector<std::uint8_t> array(kSize);
    return array.data();
}

// Reads: the next address depends on the value just read, as in guest code that walks data, which keeps
// both loops from being vectorised. Writes: a strided walk with a compiler barrier after every store, so
// neither side batches its stores.
struct Read32Access {
    static std::uint32_t Guest(NativeA32Memory& memory, std::uint32_t offset) {
        std::uint32_t value = 0;
        for (int i = 0; i < kChunk; ++i) {
            memory.ReadFast(kBase + offset, &value);
            offset = (offset + 0x9E4 + value) & kWordMask;
        }
        return offset;
    }
    static std::uint32_t Plain(std::uint8_t* array, std::uint32_t offset) {
        std::uint32_t value = 0;
        for (int i = 0; i < kChunk; ++i) {
            std::memcpy(&value, array + offset, sizeof(value));
            offset = (offset + 0x9E4 + value) & kWordMask;
        }
        return offset;
    }
};

struct Read8Access {
    static std::uint32_t Guest(NativeA32Memory& memory, std::uint32_t offset) {
        std::uint8_t value = 0;
        for (int i = 0; i < kChunk; ++i) {
            memory.ReadFast(kBase + offset, &value);
            offset = (offset + 0x9E5 + value) & kByteMask;
        }
        return offset;
    }
    static std::uint32_t Plain(std::uint8_t* array, std::uint32_t offset) {
        for (int i = 0; i < kChunk; ++i) {
            const std::uint8_t value = array[offset];
            offset = (offset + 0x9E5 + value) & kByteMask;
        }
        return offset;
    }
};

struct Write32Access {
    static std::uint32_t Guest(NativeA32Memory& memory, std::uint32_t offset) {
        for (int i = 0; i < kChunk; ++i) {
            memory.WriteFast(kBase + offset, offset);
            benchmark::ClobberMemory();
            offset = (offset + 0x9E4) & kWordMask;
        }
        return offset;
    }
    static std::uint32_t Plain(std::uint8_t* array, std::uint32_t offset) {
        for (int i = 0; i < kChunk; ++i) {
            std::memcpy(array + offset, &offset, sizeof(offset));
            benchmark::ClobberMemory();
            offset = (offset + 0x9E4) & kWordMask;
        }
        return offset;
    }
};

// The three stores every exact guest write publishes (the value, the write counter and the page's stamp,
// on three cache lines) made to plain host memory, with no page lookup. No write path can measure less
// than this ratio, so a Write32 figure near it says the machine's stores are slow, not the path.
struct Write32StoreFloorAccess {
    struct Bookkeeping {
        std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kSize);
        alignas(64) std::uint64_t generation = 0;
        // A page entry's size apart, the stamp third, as in the page table.
        alignas(64) std::uint64_t stamps[kSize / NativeA32Memory::kPageSize][4] = {};
    };
    static std::uint32_t Guest(NativeA32Memory&, std::uint32_t offset) {
        static Bookkeeping* const book = new Bookkeeping();
        for (int i = 0; i < kChunk; ++i) {
            std::memcpy(book->bytes.data() + offset, &offset, sizeof(offset));
            const std::uint64_t next = book->generation + 1;
            book->generation = next;
            book->stamps[offset / NativeA32Memory::kPageSize][2] = next;
            benchmark::ClobberMemory();
            offset = (offset + 0x9E4) & kWordMask;
        }
        return offset;
    }
    static std::uint32_t Plain(std::uint8_t* array, std::uint32_t offset) {
        return Write32Access::Plain(array, offset);
    }
};

template <typename Access>
void CompareWithPlainArray(benchmark::State& state) {
    NativeA32Memory& memory = SharedMemory();
    std::uint8_t* array = SharedArray();
    // Same starting contents on both sides, so reads walk the same addresses.
    std::memset(array, 0, kSize);
    memory.Fill(kBase, kSize, 0);
    std::uint32_t guest_offset = 0;
    std::uint32_t plain_offset = 0;
    std::vector<double> ratios;
    Clock::duration guest_total{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        guest_offset = Access::Guest(memory, guest_offset);
        const auto t1 = Clock::now();
        plain_offset = Access::Plain(array, plain_offset);
        const auto t2 = Clock::now();
        guest_total += t1 - t0;
        if (t2 > t1) {
            ratios.push_back(std::chrono::duration<double>(t1 - t0) / std::chrono::duration<double>(t2 - t1));
        }
    }
    benchmark::DoNotOptimize(guest_offset);
    benchmark::DoNotOptimize(plain_offset);
    if (ratios.empty()) {
        return;
    }
    // The median chunk ratio shrugs off chunks that another process interrupted.
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["guest_ns"] = std::chrono::duration<double, std::nano>(guest_total).count() /
                                 (static_cast<double>(state.iterations()) * kChunk);
    state.SetItemsProcessed(state.iterations() * kChunk * 2);
}

BENCHMARK_TEMPLATE(CompareWithPlainArray, Read32Access)->Name("Read32");
BENCHMARK_TEMPLATE(CompareWithPlainArray, Write32Access)->Name("Write32");
BENCHMARK_TEMPLATE(CompareWithPlainArray, Read8Access)->Name("Read8");
BENCHMARK_TEMPLATE(CompareWithPlainArray, Write32StoreFloorAccess)->Name("Write32StoreFloor");

}  // namespace
