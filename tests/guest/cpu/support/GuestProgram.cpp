// Runs a short guest program through the block executor, packing each word the way a title module would.

#include "tests/guest/cpu/support/GuestProgram.h"

#include <cstring>
#include <deque>
#include <memory>
#include <random>

#include "runtime/guest/cpu/Dispatcher.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/module/Registry.h"

namespace wexor::recomp::a32::testing {
namespace {

// Turns raw A32 words into packed operations and runs them through the dispatcher against freshly
// mapped guest memory. The bit tests feed PackWord, which picks one kind for a word;
// RunGuestProgram packs the program word by word, builds a block for each word, maps code and
// window, dispatches and copies the window back. The packed tables join a process-wide list before
// dispatch, because the registry holds plain pointers into them.
bool IsVfp(std::uint32_t word) {
    const std::uint32_t coprocessor = (word >> 8) & 0xFu;
    const std::uint32_t top = (word >> 24) & 0xFu;
    return (word >> 28) != 0xFu && (coprocessor == 10u || coprocessor == 11u) && top >= 0xCu && top <= 0xEu;
}

bool IsDataProcessing(std::uint32_t word) {
    if (((word >> 26) & 3u) != 0) {
        return false;
    }
    // With a register operand, bits 4 and 7 both set mean a multiply or an extra load/store, not a
    // shifted operand.
    if (((word >> 25) & 1u) == 0 && ((word >> 4) & 1u) != 0 && ((word >> 7) & 1u) != 0) {
        return false;
    }
    // The compare opcodes 8 to 11 exist only with the S bit; without it the space holds MRS, MSR,
    // BX and the like. CMP r0, r1 (0xE1500001) passes, BX lr (0xE12FFF1E) does not.
    return !(((word >> 23) & 3u) == 2u && ((word >> 20) & 1u) == 0);
}

// Loads and stores that the memory group executes (as opposed to media words in the same space).
bool IsMemoryWord(std::uint32_t word) {
    if ((word >> 28) == 0xFu) {
        return (word & 0xFC30F000u) == 0xF410F000u;  // preloads
    }
    const std::uint32_t top3 = (word >> 25) & 7u;
    if (top3 == 4u || top3 == 2u) {
        return true;
    }
    // A register-offset access has bit 4 clear; with bit 4 set the same space holds media words.
    if (top3 == 3u) {
        return ((word >> 4) & 1u) == 0;
    }
    // Bits 6:5 nonzero give the halfword, signed and doubleword forms. When they are zero, only
    // the swap pattern or bits 24:23 equal to 3 (exclusives) count, so MUL (0xE0000291) is left to
    // the Alu kind.
    return top3 == 0 && ((word >> 7) & 1u) != 0 && ((word >> 4) & 1u) != 0 && !IsDataProcessing(word) &&
           (((word >> 5) & 3u) != 0 || (word & 0x0FB00FF0u) == 0x01000090u || ((word >> 23) & 3u) == 3u);
}

bool IsSystemWord(std::uint32_t word) {
    // The three patterns are MRS from either status register, MSR of the flags field from a
    // register, and a coprocessor register transfer such as 0xEE1D0F70. PackWord has already taken
    // out the conditional VFP transfers that the last one would match.
    return (word & 0x0FBF0FFFu) == 0x010F0000u || (word & 0x0FFFFFF0u) == 0x0128F000u ||
           (word & 0x0F000010u) == 0x0E000010u;
}

PackedOp WithMeta(std::uint32_t word, PackedOpKind kind) {
    const std::uint32_t condition = word >> 28;
    // A condition field of 0xF marks the unconditional encodings. It is stored as AL, since NV
    // never passes and the operation would be skipped.
    return PackedOp{word,
                    MakePackedOpMeta(kind, condition == 0xFu ? Condition::AL : static_cast<Condition>(condition))};
}

}  // namespace

// Branches, SVC and VFP words get their kind before the style is looked at, so the style matters
// only for what is left. Words with condition field 0xF skip those tests, because the same bits
// mean other instructions there.
PackedOp PackWord(std::uint32_t word, PackStyle style) {
    if ((word >> 28) != 0xFu) {
        if (((word >> 25) & 7u) == 5u) {
            return WithMeta(word, PackedOpKind::Branch);
        }
        // The mask leaves out bit 5, so BX (0xE12FFF1E) and BLX by register (0xE12FFF31) both
        // match.
        if ((word & 0x0FFFFFD0u) == 0x012FFF10u) {
            return WithMeta(word, PackedOpKind::BranchExchange);
        }
        if (((word >> 24) & 0xFu) == 0xFu) {
            return WithMeta(word, PackedOpKind::Svc);
        }
        if (IsVfp(word)) {
            const bool arithmetic = ((word >> 24) & 0xFu) == 0xEu && ((word >> 4) & 1u) == 0;
            return WithMeta(word, arithmetic ? PackedOpKind::VfpScalar : PackedOpKind::VfpTransport);
        }
    }
    switch (style) {
        case PackStyle::Core:
            return WithMeta(word, PackedOpKind::Core);
        case PackStyle::Group:
            // System words are tested first because Alu is the fallback: an MRS is no memory word
            // and would end up there.
            if (IsSystemWord(word)) {
                return WithMeta(word, PackedOpKind::System);
            }
            return WithMeta(word, IsMemoryWord(word) ? PackedOpKind::LoadStore : PackedOpKind::Alu);
        case PackStyle::Dedicated:
            break;
    }
    const std::uint32_t rd = (word >> 12) & 15u;
    if ((word >> 28) != 0xFu && IsDataProcessing(word)) {
        const std::uint32_t opcode = (word >> 21) & 15u;
        const bool flags = ((word >> 20) & 1u) != 0;
        // A flag-setting write to the PC is an exception return in A32, so it stays with Core.
        if (rd != kRegPc || !flags) {
            switch (opcode) {
                case 0xD:
                    return WithMeta(word,
                                    ((word >> 25) & 1u) ? PackedOpKind::MoveImmediate : PackedOpKind::MoveRegister);
                case 0x4:
                    return WithMeta(word, PackedOpKind::Add);
                case 0x2:
                    return WithMeta(word, PackedOpKind::Sub);
                case 0xA:
                    return WithMeta(word, PackedOpKind::Cmp);
                default:
                    break;
            }
        }
    }
    // Word-sized accesses only: bit 22 selects bytes, and a register offset with bit 4 set is a
    // media word.
    if ((word >> 28) != 0xFu && ((word >> 26) & 3u) == 1u && ((word >> 22) & 1u) == 0 &&
        !(((word >> 25) & 1u) && ((word >> 4) & 1u))) {
        const std::uint32_t rn = (word >> 16) & 15u;
        // Post-indexed forms (bit 24 clear) write the base back whatever bit 21 says. With the PC
        // as base, such a word goes to Core.
        const bool writeback = ((word >> 24) & 1u) == 0 || ((word >> 21) & 1u) != 0;
        if (!(writeback && rn == kRegPc)) {
            return WithMeta(word, ((word >> 20) & 1u) ? PackedOpKind::LoadWord : PackedOpKind::StoreWord);
        }
    }
    return WithMeta(word, PackedOpKind::Core);
}

GuestProgramRun RunGuestProgram(const std::vector<std::uint32_t>& code, std::uint32_t code_address,
                                const GuestState& initial, std::uint32_t window_address,
                                const std::vector<std::uint8_t>& window, std::uint64_t style_seed,
                                std::uint32_t max_blocks) {
    // The dispatcher's lookup cache is keyed by the registry's arrays, so every program packed in this
    // process stays alive: a later program can then never reuse the address of an earlier one's table.
    struct Packed {
        std::vector<PackedOp> ops;
        std::vector<Block> blocks;
        BlockRange range{};
        Registry registry{};
    };
    static std::deque<std::unique_ptr<Packed>> keep_alive;

    auto packed = std::make_unique<Packed>();
    std::mt19937_64 random(style_seed);
    for (const std::uint32_t word : code) {
        // The two reserved seeds draw nothing from the generator; another seed gives the same
        // sequence of styles on each run.
        const PackStyle style = style_seed == kDedicatedStyle ? PackStyle::Dedicated
                                : style_seed == kCoreStyle    ? PackStyle::Core
                                                              : static_cast<PackStyle>(random() % 3);
        packed->ops.push_back(PackWord(word, style));
    }
    const std::uint32_t count = static_cast<std::uint32_t>(code.size());
    // Blocks are built only once ops is complete, since growing that vector would move what they
    // point to. Three words at 0x8000 give blocks at 0x8000, 0x8004 and 0x8008 with 3, 2 and 1
    // operations.
    for (std::uint32_t i = 0; i < count; ++i) {
        packed->blocks.push_back(Block{code_address + 4 * i, packed->ops.data() + i, count - i, 0});
    }
    // The range's last address is inclusive: 0x800B for three words at 0x8000. With no words it
    // would lie before the start, so the registry then reports zero ranges.
    packed->range = BlockRange{code_address, code_address + 4 * count - 1, packed->blocks.data(), count};
    packed->registry = Registry{&packed->range, count == 0 ? 0u : 1u, nullptr, 0};
    const Registry& registry = packed->registry;
    // Only the owning pointer moves; the Packed object stays where it is, so the registry
    // reference and its inner pointers remain valid.
    keep_alive.push_back(std::move(packed));

    GuestProgramRun run;
    WexorNativeGame::NativeA32Memory memory;
    std::vector<std::uint8_t> image(code.size() * 4);
    std::memcpy(image.data(), code.data(), image.size());
    // The first failing mapping ends the run with error set, while state, result and window keep
    // their defaults.
    if (!memory.MapRegion({"code", code_address, image.size(), false, true, image}, &run.error) ||
        !memory.MapRegion({"window", window_address, window.size(), true, false, window}, &run.error)) {
        return run;
    }
    run.state = initial;
    run.result = Dispatch(registry, code_address, run.state, memory, nullptr, nullptr, max_blocks, nullptr, nullptr,
                          nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    // The buffer's size decides how many bytes are read back, so it is set first. A failed read
    // still returns the final state and result.
    run.window.resize(window.size());
    if (!memory.ReadBytes(window_address, run.window)) {
        run.error = "cannot read the window back";
    }
    return run;
}

}  // namespace wexor::recomp::a32::testing
