#pragma once

// Reference runs of A32/VFP snippets under qemu-arm. Each case's snippet is assembled with a fixed
// prologue (loads the memory window, s0..s31, FPSCR, the CPSR flags and r0..r14) and a fixed epilogue
// (dumps r0..r15, CPSR, FPSCR, s0..s31, the snippet's own code words and the window through write(2)).
// Many cases go into one freestanding program, so a batch costs one assembler, one linker and one
// emulator run.
//
// Snippets use unified syntax and may use only numeric local labels (1:, 1b, 1f), since every case
// lives in the same source file. A snippet must fall through to its end (branches must stay inside it).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace wexor::test {

// Where the code of the program starts and where the memory window is mapped.
inline constexpr std::uint32_t kQemuCodeAddress = 0x00010000;
inline constexpr std::uint32_t kQemuWindowAddress = 0x00200000;
inline constexpr std::uint32_t kQemuMaxWindowSize = 0x00010000;

struct QemuA32State {
    std::array<std::uint32_t, 16> r{};  // r15 is ignored on input; on output the address where the snippet ended
    std::uint32_t cpsr = 0;             // input: bits 31..27 (N, Z, C, V, Q) are set; output: APSR as MRS reads it
    std::uint32_t fpscr = 0;
    std::array<std::uint32_t, 32> s{};  // dN is s(2N) low word, s(2N+1) high word
};

struct QemuA32Case {
    std::string snippet;
    QemuA32State initial;
    std::vector<std::uint8_t> window;  // initial window bytes; zero-padded to the batch's window size
};

struct QemuA32Outcome {
    QemuA32State final;
    std::uint32_t snippet_address = 0;  // address of the snippet's first instruction
    std::vector<std::uint32_t> code;    // the snippet's assembled words, in address order
    std::vector<std::uint8_t> window;   // the window after the snippet
};

struct QemuA32Options {
    std::uint32_t window_size = 0;  // bytes, a multiple of 4, at most kQemuMaxWindowSize; 0 for none
    std::string cpu = "arm1176";
    std::uint32_t timeout_seconds = 120;  // per tool run; a snippet that never reaches its end is stopped
};

// True when arm-none-eabi-as, arm-none-eabi-ld and qemu-arm are on PATH; otherwise names the missing ones.
bool QemuA32ToolsAvailable(std::string* missing);

// Runs every case in order in one emulator run. On failure (a tool missing, an assembler error, a snippet
// that crashed) returns false and describes it in `error`, with the tools' messages.
bool RunQemuA32(const std::vector<QemuA32Case>& cases, const QemuA32Options& options,
                std::vector<QemuA32Outcome>* outcomes, std::string* error);

}  // namespace wexor::test
