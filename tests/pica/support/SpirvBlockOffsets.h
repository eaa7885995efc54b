#pragma once

// Member offsets of a uniform block in compiled SPIR-V, as the compiler laid it out: for checks of the
// bytes the renderer writes against the block a generated shader declares.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace wexor::test {

constexpr std::uint32_t kOpMemberDecorate = 72;
constexpr std::uint32_t kOpDecorate = 71;
constexpr std::uint32_t kOpVariable = 59;
constexpr std::uint32_t kOpTypePointer = 32;
constexpr std::uint32_t kDecorationOffset = 35;
constexpr std::uint32_t kDecorationBinding = 33;

// Member offsets of the struct behind the variable bound at `binding`, by member index.
inline std::map<std::uint32_t, std::uint32_t> BlockMemberOffsets(const std::vector<std::uint32_t>& words,
                                                                 std::uint32_t binding) {
    std::map<std::uint32_t, std::uint32_t> pointee_of_pointer;
    std::map<std::uint32_t, std::uint32_t> type_of_variable;
    std::map<std::uint32_t, std::map<std::uint32_t, std::uint32_t>> offsets_of_struct;
    std::uint32_t bound_variable = 0;
    for (std::size_t at = 5; at < words.size();) {
        const std::uint32_t opcode = words[at] & 0xFFFFu;
        const std::uint32_t count = words[at] >> 16;
        if (count == 0) break;
        const std::uint32_t* op = &words[at];
        if (opcode == kOpDecorate && count >= 4 && op[2] == kDecorationBinding && op[3] == binding)
            bound_variable = op[1];
        if (opcode == kOpMemberDecorate && count >= 5 && op[3] == kDecorationOffset)
            offsets_of_struct[op[1]][op[2]] = op[4];
        if (opcode == kOpTypePointer && count >= 4) pointee_of_pointer[op[1]] = op[3];
        if (opcode == kOpVariable && count >= 4) type_of_variable[op[2]] = op[1];
        at += count;
    }
    return offsets_of_struct[pointee_of_pointer[type_of_variable[bound_variable]]];
}

}  // namespace wexor::test
