// Soft-float single-precision operations against the host's native float operation on the same
// operands. Each soft benchmark also reports host_ns (the native loop's time per operation, the median of
// several runs beside it) and ratio (soft time / native time, the median over pairs of runs made one right
// after the other).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "runtime/guest/cpu/VfpBinary32.h"

namespace {

using wexor::recomp::a32::VfpBinary32Add;
using wexor::recomp::a32::VfpBinary32Multiply;
using wexor::recomp::a32::VfpBinary32MultiplyAccumulate;

constexpr std::size_t kOperands = 1024;

struct Operands {
    std::vector<std::uint32_t> a, b, c, fpscr;
};

enum class OperandSet { Normal, Mixed };

// Normal: normal values of moderate size, so the native unit never takes a slow denormal path, in the
// default rounding mode. Mixed: one operand in four a zero, denormal, infinity or NaN, and the rounding
// mode, flush-to-zero and default NaN cycling through all their settings.
std::uint32_t MixedOperand(std::mt19937& rng, float normal) {
    static constexpr std::uint32_t kSpecials[] = {0x00000000u, 0x80000000u, 0x00012345u, 0x807FFFFFu,
                                                  0x7F800000u, 0xFF800000u, 0x7FC00001u, 0x7F800123u};
    if (rng() % 4 != 0) {
        return std::bit_cast<std::uint32_t>(normal);
    }
    return kSpecials[rng() % std::size(kSpecials)];
}

Operands MakeOperands(OperandSet set) {
    Operands o;
    const bool mixed = set == OperandSet::Mixed;
    std::mt19937 rng(mixed ? 5678 : 1234);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    const auto next = [&] {
        const float normal = dist(rng);
        return mixed ? MixedOperand(rng, normal) : std::bit_cast<std::uint32_t>(normal);
    };
    for (std::size_t i = 0; i < kOperands; ++i) {
        o.a.push_back(next());
        o.b.push_back(next());
        o.c.push_back(next());
        o.fpscr.push_back(mixed ? static_cast<std::uint32_t>(i % 16) << 22 : 0u);
    }
    return o;
}

const Operands& TestOperands(OperandSet set) {
    static const Operands normal = MakeOperands(OperandSet::Normal);
    static const Operands mixed = MakeOperands(OperandSet::Mixed);
    return set == OperandSet::Normal ? normal : mixed;
}

enum class Kind { Add, Multiply, MultiplyAccumulate };

std::uint32_t Native(Kind kind, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const float fa = std::bit_cast<float>(a);
    const float fb = std::bit_cast<float>(b);
    const float fc = std::bit_cast<float>(c);
    switch (kind) {
        case Kind::Add:
            return std::bit_cast<std::uint32_t>(fa + fb);
        case Kind::Multiply:
            return std::bit_cast<std::uint32_t>(fa * fb);
        case Kind::MultiplyAccumulate: {
            const float product = fb * fc;  // -ffp-contract=off keeps this unfused
            return std::bit_cast<std::uint32_t>(fa + product);
        }
    }
    return 0;
}

std::uint64_t Soft(Kind kind, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t fpscr) {
    switch (kind) {
        case Kind::Add:
            return VfpBinary32Add(a, b, fpscr);
        case Kind::Multiply:
            return VfpBinary32Multiply(a, b, fpscr);
        case Kind::MultiplyAccumulate:
            return VfpBinary32MultiplyAccumulate(a, b, c, fpscr);
    }
    return 0;
}

// Nanoseconds per operation over `rounds` passes of the operands, natively or through the soft float; a
// loop of its own for each, so neither pays for the other's calls.
template <bool kSoft>
double NanosecondsPerOperation(Kind kind, OperandSet set, int rounds) {
    const Operands& o = TestOperands(set);
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < kOperands; ++i) {
            if constexpr (kSoft) {
                benchmark::DoNotOptimize(Soft(kind, o.a[i], o.b[i], o.c[i], o.fpscr[i]));
            } else {
                benchmark::DoNotOptimize(Native(kind, o.a[i], o.b[i], o.c[i]));
            }
        }
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (static_cast<double>(rounds) * kOperands);
}

// The machine's speed moves by half between short runs, and the ratio of two runs apart with it: the
// ratio is taken from short native and soft runs one right after the other, as the median of several
// such pairs, and the native time as their native runs' median.
struct PairedRatio {
    double host_ns = 0;
    double ratio = 0;
};

PairedRatio MedianPairedRatio(Kind kind, OperandSet set) {
    std::array<double, 9> host{};
    std::array<double, 9> ratios{};
    for (std::size_t pair = 0; pair < host.size(); ++pair) {
        host[pair] = NanosecondsPerOperation<false>(kind, set, 500);
        ratios[pair] = NanosecondsPerOperation<true>(kind, set, 100) / host[pair];
    }
    std::sort(host.begin(), host.end());
    std::sort(ratios.begin(), ratios.end());
    return PairedRatio{host[host.size() / 2], ratios[ratios.size() / 2]};
}

void RunSoft(benchmark::State& state, Kind kind, OperandSet set) {
    const Operands& o = TestOperands(set);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kOperands; ++i) {
            benchmark::DoNotOptimize(Soft(kind, o.a[i], o.b[i], o.c[i], o.fpscr[i]));
        }
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double operations = static_cast<double>(state.iterations()) * kOperands;
    const PairedRatio paired = MedianPairedRatio(kind, set);
    state.SetItemsProcessed(static_cast<std::int64_t>(operations));
    state.counters["soft_ns"] = elapsed.count() / operations;
    state.counters["host_ns"] = paired.host_ns;
    state.counters["ratio"] = paired.ratio;
}

void RunNative(benchmark::State& state, Kind kind) {
    const Operands& o = TestOperands(OperandSet::Normal);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kOperands; ++i) {
            benchmark::DoNotOptimize(Native(kind, o.a[i], o.b[i], o.c[i]));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kOperands);
}

void VfpBinary32AddBench(benchmark::State& state) {
    RunSoft(state, Kind::Add, OperandSet::Normal);
}
void VfpBinary32AddMixedBench(benchmark::State& state) {
    RunSoft(state, Kind::Add, OperandSet::Mixed);
}
void VfpBinary32MultiplyBench(benchmark::State& state) {
    RunSoft(state, Kind::Multiply, OperandSet::Normal);
}
void VfpBinary32MultiplyMixedBench(benchmark::State& state) {
    RunSoft(state, Kind::Multiply, OperandSet::Mixed);
}
void VfpBinary32MultiplyAccumulateBench(benchmark::State& state) {
    RunSoft(state, Kind::MultiplyAccumulate, OperandSet::Normal);
}
void VfpBinary32MultiplyAccumulateMixedBench(benchmark::State& state) {
    RunSoft(state, Kind::MultiplyAccumulate, OperandSet::Mixed);
}
void HostFloatAdd(benchmark::State& state) {
    RunNative(state, Kind::Add);
}
void HostFloatMultiply(benchmark::State& state) {
    RunNative(state, Kind::Multiply);
}
void HostFloatMultiplyAccumulate(benchmark::State& state) {
    RunNative(state, Kind::MultiplyAccumulate);
}

}  // namespace

BENCHMARK(VfpBinary32AddBench)->Name("VfpBinary32Add");
BENCHMARK(HostFloatAdd);
BENCHMARK(VfpBinary32MultiplyBench)->Name("VfpBinary32Multiply");
BENCHMARK(HostFloatMultiply);
BENCHMARK(VfpBinary32MultiplyAccumulateBench)->Name("VfpBinary32MultiplyAccumulate");
BENCHMARK(HostFloatMultiplyAccumulate);
// Beside them, the same operations over mixed operands and controls (host_ns: the native operation on the
// same operands in the host's default mode, denormal slow paths included).
BENCHMARK(VfpBinary32AddMixedBench)->Name("VfpBinary32AddMixed");
BENCHMARK(VfpBinary32MultiplyMixedBench)->Name("VfpBinary32MultiplyMixed");
BENCHMARK(VfpBinary32MultiplyAccumulateMixedBench)->Name("VfpBinary32MultiplyAccumulateMixed");
