#pragma once

// Plays guest block entries into a composition tracker: each step is a hooked pc and the registers that
// differ from zero at that entry.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"

namespace wexor::test {

struct CompositionStep {
    std::uint32_t pc = 0;
    std::vector<std::pair<unsigned, std::uint32_t>> registers;  // (register index, value)
};

// r14 (the return address) is given most often; these name the registers a step sets.
inline constexpr unsigned R0 = 0, R1 = 1, R2 = 2, R4 = 4, R8 = 8, LR = 14;

inline void RunCompositionScript(WexorNativeGame::WexorNativePicaCompositionTracker& tracker,
                                 wexor::recomp::a32::MemoryBus& bus, std::initializer_list<CompositionStep> steps) {
    for (const auto& step : steps) {
        wexor::recomp::a32::GuestState state{};
        for (const auto& [index, value] : step.registers)
            state.r[index] = value;
        state.r[15] = step.pc;
        tracker.ObserveBlockEntry(step.pc, state, bus);
    }
}

}  // namespace wexor::test
