#pragma once

// Runs assembled A32 code through the interpreter the way pre-decoded blocks reach it: the words are
// packed into operations (choosing among the block executor's kinds for each word), every address of the
// code starts a block that runs to the end of the code, and the dispatcher runs from the first word until
// it reaches the address after the last one. Memory is the real guest memory with the code and a data
// window mapped.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/cpu/PackedOp.h"

namespace wexor::recomp::a32::testing {

// Which kinds carry the words: the dedicated kinds (0..9) where a word has one, ExecuteCore (10), or the
// group that executes it (11..13); VFP words always use 14 or 15, branches and SVC 7, 8 and 9.
enum class PackStyle : std::uint8_t { Dedicated, Core, Group };

PackedOp PackWord(std::uint32_t word, PackStyle style);

struct GuestProgramRun {
    GuestState state{};
    std::vector<std::uint8_t> window;
    ExecutionResult result;  // MissingBlock at the end address when the code ran to its end
    std::string error;       // set when memory could not be mapped
};

inline constexpr std::uint64_t kDedicatedStyle = 0;  // every word in its dedicated kind where it has one
inline constexpr std::uint64_t kCoreStyle = 1;       // every word through ExecuteCore

// `style_seed` is one of the two above, or seeds a random style per word. The code is read-only and
// executable.
GuestProgramRun RunGuestProgram(const std::vector<std::uint32_t>& code, std::uint32_t code_address,
                                const GuestState& initial, std::uint32_t window_address,
                                const std::vector<std::uint8_t>& window, std::uint64_t style_seed,
                                std::uint32_t max_blocks = 100000);

}  // namespace wexor::recomp::a32::testing
