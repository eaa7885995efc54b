#pragma once

// Which PICA registers do more than store their merged value when written, as tables shared by the
// register-write and command-list paths, so a plain write costs one lookup.

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/pica/frontend/WexorPicaCommandRegisters.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

inline constexpr std::uint16_t kRegDefaultAttributeIndex = 0x232;
inline constexpr std::uint16_t kGeometryStageBase = 0x280;
inline constexpr std::uint16_t kVertexStageBase = 0x2B0;

// Byte-enable masks (bits 0-3) as the bit masks of the bytes they let through.
inline constexpr std::array<std::uint32_t, 16> kWexorPicaExpandedParameterMasks = [] {
    std::array<std::uint32_t, 16> masks{};
    for (std::uint32_t mask = 0; mask < 16; ++mask) {
        for (int byte = 0; byte < 4; ++byte) {
            if (mask & (1u << byte)) {
                masks[mask] |= 0xFFu << (8 * byte);
            }
        }
    }
    return masks;
}();
static_assert(kWexorPicaExpandedParameterMasks[0x5] == 0x00FF00FF &&
              kWexorPicaExpandedParameterMasks[0xF] == 0xFFFFFFFF);

// The data registers of the tables and shader stages, inclusive, whose writes have side effects.
struct RegisterRange {
    std::uint16_t first;
    std::uint16_t last;
    constexpr bool Contains(std::uint16_t id) const { return id >= first && id <= last; }
};
inline constexpr RegisterRange kProcTexLutData{0x0B0, 0x0B7};
inline constexpr RegisterRange kFogLutData{0x0E8, 0x0EF};
inline constexpr RegisterRange kLightingLutData{0x1C8, 0x1CF};
inline constexpr RegisterRange kDefaultAttributeData{0x233, 0x235};
inline constexpr RegisterRange kGeometryStage{kGeometryStageBase, kGeometryStageBase + 0x2F};
inline constexpr RegisterRange kVertexStage{kVertexStageBase, kVertexStageBase + 0x2F};

// The registers of a shader stage, as offsets from its base, whose writes do more than store: the boolean
// and integer uniforms and the float-uniform, program and swizzle data. The stage's other registers (its
// entry point, input and output setup, upload indices) only hold values, and a title writes some of them
// for every draw.
inline constexpr RegisterRange kStageRegistersWithSideEffects[] = {
    {0x00, 0x04}, {0x11, 0x18}, {0x1C, 0x23}, {0x26, 0x2D}};

// Whether a write does more than store its merged value, as one table, so a plain write costs one lookup
// instead of the chain of range tests.
inline constexpr std::array<bool, kWexorPicaRegisterCount> kRegisterHasSideEffects = [] {
    std::array<bool, kWexorPicaRegisterCount> table{};
    for (const RegisterRange range : {kProcTexLutData, kFogLutData, kLightingLutData, kDefaultAttributeData}) {
        for (std::uint16_t id = range.first; id <= range.last; ++id) {
            table[id] = true;
        }
    }
    for (const std::uint16_t base : {kGeometryStageBase, kVertexStageBase}) {
        for (const RegisterRange offsets : kStageRegistersWithSideEffects) {
            for (std::uint16_t offset = offsets.first; offset <= offsets.last; ++offset) {
                table[base + offset] = true;
            }
        }
    }
    table[kRegDefaultAttributeIndex] = true;
    return table;
}();

// Per register, how many registers below it (from 0) do more than store their merged value when written
// from a command list: side effects, draws, the interrupt request. A burst over plain registers only is
// stored at once.
inline constexpr std::array<std::uint16_t, kWexorPicaRegisterCount + 1> kNonPlainBelow = [] {
    std::array<std::uint16_t, kWexorPicaRegisterCount + 1> below{};
    for (std::size_t id = 0; id < kWexorPicaRegisterCount; ++id) {
        const bool plain = !kRegisterHasSideEffects[id] && id != kRegDrawArrays && id != kRegDrawElements &&
                           id != kRegInterruptRequest;
        below[id + 1] = static_cast<std::uint16_t>(below[id] + (plain ? 0 : 1));
    }
    return below;
}();

// Whether a write from a command list only stores its merged value: no side effect, draw or interrupt request.
constexpr bool IsPlainListRegister(std::uint16_t id) {
    return id < kWexorPicaRegisterCount && kNonPlainBelow[id + 1u] == kNonPlainBelow[id];
}

}  // namespace WexorNativeGame
