#pragma once

// Lookup tables of compiled and pre-decoded code. A title module hands these over, so the layouts are
// fixed for the 64-bit host. A registry is read-only for its whole life.

#include <cstddef>
#include <cstdint>

#include "runtime/guest/cpu/PackedOp.h"

namespace wexor::recomp::a32 {

struct Block {
    std::uint32_t start_pc;  // operation i sits at start_pc + 4i
    const PackedOp* ops;
    std::uint32_t op_count;
    std::uint8_t function_entry;  // 1: offer the PC to the native-block callback before running the block
};

struct BlockRange {
    std::uint32_t first_pc;
    std::uint32_t last_pc;  // inclusive
    const Block* blocks;    // sorted by start_pc
    std::uint32_t block_count;
};

struct FunctionRange {
    std::uint32_t start;
    std::uint32_t end;  // exclusive
};

struct Registry {
    const BlockRange* ranges;  // sorted by first_pc
    std::uint32_t range_count;
    const FunctionRange* functions;  // sorted by start
    std::uint32_t function_count;
};

static_assert(sizeof(void*) == 8, "the title-module tables assume a 64-bit host");
static_assert(sizeof(Block) == 24);
static_assert(offsetof(Block, start_pc) == 0);
static_assert(offsetof(Block, ops) == 8);
static_assert(offsetof(Block, op_count) == 16);
static_assert(offsetof(Block, function_entry) == 20);
static_assert(sizeof(BlockRange) == 24);
static_assert(offsetof(BlockRange, first_pc) == 0);
static_assert(offsetof(BlockRange, last_pc) == 4);
static_assert(offsetof(BlockRange, blocks) == 8);
static_assert(offsetof(BlockRange, block_count) == 16);
static_assert(sizeof(FunctionRange) == 8);
static_assert(offsetof(FunctionRange, start) == 0);
static_assert(offsetof(FunctionRange, end) == 4);
static_assert(sizeof(Registry) == 32);
static_assert(offsetof(Registry, ranges) == 0);
static_assert(offsetof(Registry, range_count) == 8);
static_assert(offsetof(Registry, functions) == 16);
static_assert(offsetof(Registry, function_count) == 24);

// The block starting exactly at pc, or null. Answers are cached per thread, keyed by the registry's
// range array, its count and the PC.
const Block* FindBlock(const Registry& registry, std::uint32_t pc);

// The last function range (in sorted order) with start <= pc < end, or null.
const FunctionRange* FindFunction(const Registry& registry, std::uint32_t pc);

}  // namespace wexor::recomp::a32
