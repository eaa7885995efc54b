#pragma once

// Native bodies of nine hot guest functions. Each reads its arguments from the guest registers, does the
// guest function's work on guest memory, leaves the registers as the guest function would and returns to
// r14. When a body cannot guarantee the guest function's exact effect (a range outside the address space,
// memory that is not mapped or not directly accessible, overlapping ranges) it declines, leaving the
// registers untouched, and the title module's own code for the function runs instead.

#include <array>
#include <cstdint>
#include <span>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

inline constexpr std::uint32_t kManualGpuRegisterWriter = 0x307BD8;
inline constexpr std::uint32_t kManualGpuUniformWriter = 0x307C94;
inline constexpr std::uint32_t kManualFramebufferAccessWriter = 0x313D6C;
inline constexpr std::uint32_t kManualMtx3x4Multiply = 0x36C174;
inline constexpr std::uint32_t kManualAdvancingCopy = 0x371738;
inline constexpr std::uint32_t kManualCopy48 = 0x372224;
inline constexpr std::uint32_t kManualBufferAppend = 0x466E2C;
inline constexpr std::uint32_t kManualDelayEffect = 0x4A022C;
inline constexpr std::uint32_t kManualStereoReverb = 0x4A0338;

// Sorted ascending.
inline constexpr std::array<std::uint32_t, 9> kCompiledFunctionEntryPoints = {
    kManualGpuRegisterWriter, kManualGpuUniformWriter, kManualFramebufferAccessWriter,
    kManualMtx3x4Multiply,    kManualAdvancingCopy,    kManualCopy48,
    kManualBufferAppend,      kManualDelayEffect,      kManualStereoReverb,
};

// True when `pc` is one of the nine and its body handled the call (result = Branch to r14, detail = pc).
bool ExecuteWexorManualCompiledFunction(std::uint32_t pc, wexor::recomp::a32::GuestState& state,
                                        NativeA32Memory& memory, wexor::recomp::a32::ExecutionResult* result);

// Span helpers: the page table's direct path when the span lies in one page that has the pointer (write
// pointers only while write tracing is off), else the memory's checked operations. A length of 0 always
// takes the checked path for the two copies.
bool NativeSpanWritable(const NativeA32Memory& memory, std::uint32_t address, std::size_t length);
bool NativeReadBytes(const NativeA32Memory& memory, std::uint32_t address, std::span<std::uint8_t> out);
bool NativeWriteBytes(NativeA32Memory& memory, std::uint32_t address, std::span<const std::uint8_t> data);

// The 3x4 matrix product with the guest's VFP arithmetic under `fpscr`; the exception bits of all 36
// operations are ORed into *flags (when not null).
void ComputeSoftMtx3x4Multiply(const std::array<std::uint32_t, 12>& a, const std::array<std::uint32_t, 12>& b,
                               std::uint32_t fpscr, std::array<std::uint32_t, 12>* out, std::uint32_t* flags);

}  // namespace WexorNativeGame
