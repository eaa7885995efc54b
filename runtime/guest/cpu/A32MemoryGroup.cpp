// The memory group of the A32 interpreter: preloads, exclusive accesses, swaps, load/store multiple,
// word and byte transfers, and the halfword, signed and doubleword transfers.

#include <bit>
#include <cstdint>

#include "runtime/guest/cpu/A32Interpreter.h"
#include "runtime/guest/cpu/A32Shifter.h"

namespace wexor::recomp::a32::detail {
namespace {

// Matches preload hints by fixed bits: the top byte, the bits that tell them from ordinary loads,
// and a register field of 15. The add/subtract bit is masked out, so both directions match. For
// example 0xF5D1F000 masks to 0xF510F000 and is taken as a preload.
bool IsPreload(std::uint32_t word) {
    return (word & 0xFF30F000u) == 0xF510F000u ||  // PLD, PLDW immediate
           (word & 0xFF30F010u) == 0xF710F000u ||  // PLD, PLDW register
           (word & 0xFF70F000u) == 0xF450F000u ||  // PLI immediate
           (word & 0xFF70F010u) == 0xF650F000u;    // PLI register
}

// Maps the two size bits of an exclusive to bytes. The order is not ascending: 0 is a word, 1 a
// doubleword, 2 a byte and 3 a halfword, so 0xE1D10F9F, with the field at 2, accesses one byte.
std::uint8_t ExclusiveSize(std::uint32_t word) {
    switch (Bits(word, 22, 21)) {
        case 0:
            return 4;
        case 1:
            return 8;
        case 2:
            return 1;
        default:
            return 2;
    }
}

// Size 8 is handled apart because shifting a 64-bit value by 64 is undefined in C++. Size 2 gives
// 0xFFFF.
std::uint64_t SizeMask(std::uint8_t size) {
    return size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (size * 8u)) - 1u;
}

// Runs both halves of an exclusive pair. The load records address, size and token in the guest
// state; the store goes to the bus when address and size match that record, and otherwise reports
// failure in its status register without touching memory.
ExecutionResult Exclusive(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    const bool load = Bit(word, 20);
    const std::uint8_t size = ExclusiveSize(word);
    const std::uint32_t rn = Bits(word, 19, 16);
    // The load form fixes the low twelve bits, while the store form keeps bits 3 to 0 for its
    // source register, so the two need different checks. Other patterns in this space fall back.
    if (load ? (word & 0xFFFu) != 0xF9Fu : Bits(word, 11, 4) != 0xF9u) {
        return CoreFallback(word, pc);
    }
    const std::uint32_t status = Bits(word, 15, 12);
    std::uint32_t rt = load ? Bits(word, 15, 12) : (word & 15u);
    // A doubleword uses an even register and the one above it, so the low bit is dropped. A first
    // register of r14 would make r15 the second half, hence the fallback.
    if (size == 8) {
        rt &= ~1u;
        if (rt == kRegLr) {
            return CoreFallback(word, pc);
        }
    }
    if (rn == kRegPc || rt == kRegPc || (!load && status == kRegPc)) {
        return CoreFallback(word, pc);
    }
    const std::uint32_t address = state.r[rn];
    std::uint32_t fault = address;

    if (load) {
        std::uint64_t value = 0;
        std::uint64_t token = 0;
        // On a fault neither the destination nor an earlier reservation has been changed yet.
        if (!bus.LoadExclusive(address, size, &value, &token, &fault)) {
            return MemoryFaultAt(state, pc, fault);
        }
        value &= SizeMask(size);
        state.r[rt] = static_cast<std::uint32_t>(value);
        if (size == 8) {
            state.r[rt + 1u] = static_cast<std::uint32_t>(value >> 32);
        }
        // The reservation is taken from the local address, not from the base register, because the
        // load may just have overwritten that register when the two are the same.
        state.exclusive_address = address;
        state.exclusive_token = token;
        state.exclusive_size = size;
        state.exclusive_valid = true;
        return Next(state, pc);
    }

    std::uint32_t outcome = 1;  // without a matching reservation nothing is written
    // The match is exact: a word reservation at 0x1000 does not let a byte store at 0x1000
    // through.
    if (state.exclusive_valid && state.exclusive_address == address && state.exclusive_size == size) {
        std::uint64_t value = state.r[rt];
        if (size == 8) {
            value |= static_cast<std::uint64_t>(state.r[rt + 1u]) << 32;
        }
        // The bus answers 0 for stored and 2 for a fault; other answers count as a lost
        // reservation and give status 1. The token from the load goes along so that the bus can
        // judge the reservation.
        const int stored = bus.StoreExclusive(address, size, value & SizeMask(size), state.exclusive_token, &fault);
        // A fault returns before the status register is written and before the reservation is
        // dropped.
        if (stored == 2) {
            return MemoryFaultAt(state, pc, fault);
        }
        outcome = stored == 0 ? 0u : 1u;
    }
    state.r[status] = outcome;
    // The reservation is used up whether the store succeeded or not, so a second store-exclusive
    // without a new load-exclusive gives status 1.
    ClearExclusive(state);
    return Next(state, pc);
}

// Exchanges a register with memory through one bus call, so the read and the write are not issued
// separately. The new value is passed before the destination is written, which lets source and
// destination be the same register.
ExecutionResult Swap(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    const std::uint32_t rn = Bits(word, 19, 16);
    const std::uint32_t rt = Bits(word, 15, 12);
    const std::uint32_t rm = word & 15u;
    if (rn == kRegPc || rt == kRegPc || rm == kRegPc) {
        return CoreFallback(word, pc);
    }
    const std::uint32_t address = state.r[rn];
    const std::uint8_t size = Bit(word, 22) ? 1 : 4;
    std::uint32_t fault = address;
    std::uint32_t old_value = 0;
    if (!bus.AtomicSwap(address, size, state.r[rm], &old_value, &fault)) {
        return MemoryFaultAt(state, pc, fault);
    }
    // The byte form zero-extends the old value into the full register.
    state.r[rt] = size == 1 ? (old_value & 0xFFu) : old_value;
    return Next(state, pc);
}

// Transfers the listed registers in ascending order to ascending addresses, whichever direction
// the base moves. An empty list, the form with bit 22 set, r15 as base, and write-back to a base
// that is also in the list fall back before memory is touched.
ExecutionResult Multiple(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    const std::uint32_t list = word & 0xFFFFu;
    const std::uint32_t rn = Bits(word, 19, 16);
    const bool writeback = Bit(word, 21);
    if (list == 0 || Bit(word, 22) || rn == kRegPc || (writeback && (list & (1u << rn)) != 0)) {
        return CoreFallback(word, pc);
    }
    const std::uint32_t count = static_cast<std::uint32_t>(std::popcount(list));
    const std::uint32_t base = state.r[rn];
    const bool before = Bit(word, 24);
    const bool up = Bit(word, 23);
    // The lowest address is worked out first, so that the loops can count upwards. With base
    // 0x1000 and three registers it is 0x1000 for increment after, 0x1004 for increment before,
    // 0xFF4 for decrement before and 0xFF8 for decrement after; the final base is 0x100C or 0xFF4.
    std::uint32_t address = up ? (before ? base + 4u : base) : (before ? base - 4u * count : base - 4u * count + 4u);
    const std::uint32_t final_base = up ? base + 4u * count : base - 4u * count;

    if (Bit(word, 20)) {
        // Each register is written as it arrives: a fault leaves the earlier ones loaded.
        for (std::uint32_t index = 0; index < 16; ++index) {
            if ((list & (1u << index)) == 0) {
                continue;
            }
            std::uint32_t value = 0;
            if (!bus.Read32(address, &value)) {
                return MemoryFaultAt(state, pc, address);
            }
            state.r[index] = value;
            address += 4u;
        }
        // Write-back waits until the last read has succeeded. As a written-back base is never in
        // the list, a fault leaves it intact and the instruction can be run again from the same
        // addresses.
        if (writeback) {
            state.r[rn] = final_base;
        }
        if ((list & (1u << kRegPc)) != 0) {
            return BranchTo(state, state.r[kRegPc]);
        }
        return Next(state, pc);
    }

    // All values are taken before the first store; r15 is stored as the instruction's address + 12.
    std::uint32_t values[16] = {};
    for (std::uint32_t index = 0; index < 16; ++index) {
        values[index] = index == kRegPc ? pc + 12u : state.r[index];
    }
    for (std::uint32_t index = 0; index < 16; ++index) {
        if ((list & (1u << index)) == 0) {
            continue;
        }
        // A fault here leaves the earlier words in memory but the base register unchanged.
        if (!bus.Write32(address, values[index])) {
            return MemoryFaultAt(state, pc, address);
        }
        address += 4u;
    }
    if (writeback) {
        state.r[rn] = final_base;
    }
    return Next(state, pc);
}

// LDR, STR, LDRB, STRB (and their unprivileged forms, which behave as post-indexed).
ExecutionResult WordOrByte(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    const bool pre = Bit(word, 24);
    const bool up = Bit(word, 23);
    const bool byte = Bit(word, 22);
    // Post-indexed forms have no use for an offset without write-back, so a clear bit 24 implies
    // it.
    const bool writeback = !pre || Bit(word, 21);
    const bool load = Bit(word, 20);
    const std::uint32_t rn = Bits(word, 19, 16);
    const std::uint32_t rt = Bits(word, 15, 12);
    if ((byte && rt == kRegPc) || (writeback && rn == kRegPc)) {
        return CoreFallback(word, pc);
    }
    std::uint32_t offset = word & 0xFFFu;
    if (Bit(word, 25)) {
        // The carry flag is needed for RRX, which shifts it into bit 31. The shifter's own carry
        // out is dropped, since a transfer does not change the flags.
        offset =
            ShiftByImmediate(ReadRegister(state, word & 15u, pc), Bits(word, 6, 5), Bits(word, 11, 7), CarryFlag(state))
                .value;
    }
    // With r15 as base this gives literal addressing: at pc 0x8000 an added offset of 0x10 reads
    // 0x8018.
    const std::uint32_t base = ReadRegister(state, rn, pc);
    const std::uint32_t offset_address = up ? base + offset : base - offset;
    const std::uint32_t address = pre ? offset_address : base;

    if (load) {
        std::uint32_t value = 0;
        if (byte) {
            std::uint8_t loaded = 0;
            if (!bus.Read8(address, &loaded)) {
                return MemoryFaultAt(state, pc, address);
            }
            value = loaded;
        } else if (!bus.Read32(address, &value)) {
            return MemoryFaultAt(state, pc, address);
        }
        // The loaded register first, so the base write-back wins when they are the same register.
        state.r[rt] = value;
        if (writeback) {
            state.r[rn] = offset_address;
        }
        if (rt == kRegPc) {
            return BranchTo(state, value);
        }
        return Next(state, pc);
    }

    const std::uint32_t value = ReadRegister(state, rt, pc);
    const bool stored = byte ? bus.Write8(address, static_cast<std::uint8_t>(value)) : bus.Write32(address, value);
    if (!stored) {
        return MemoryFaultAt(state, pc, address);
    }
    if (writeback) {
        state.r[rn] = offset_address;
    }
    return Next(state, pc);
}

// LDRH, STRH, LDRSB, LDRSH, LDRD, STRD.
ExecutionResult HalfSignedOrDouble(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    const bool pre = Bit(word, 24);
    const bool up = Bit(word, 23);
    const bool immediate = Bit(word, 22);
    const bool w = Bit(word, 21);
    const bool writeback = !pre || w;
    const bool load_bit = Bit(word, 20);
    const std::uint32_t rn = Bits(word, 19, 16);
    const std::uint32_t rt = Bits(word, 15, 12);
    const std::uint32_t op = Bits(word, 6, 5);
    // LDRD and STRD are encoded with the load bit clear, where op 2 loads and op 3 stores. The
    // load bit alone therefore does not give the direction.
    const bool doubleword = !load_bit && op >= 2;
    const bool load = load_bit || op == 2;
    if (!immediate && Bits(word, 11, 8) != 0) {
        return CoreFallback(word, pc);
    }
    // The second half of a doubleword goes to rt + 1, so rt above 13 would reach r15 or run past
    // the register array.
    if ((load && rt == kRegPc) || (doubleword && (rt > 13u || (!pre && w))) || (writeback && rn == kRegPc)) {
        return CoreFallback(word, pc);
    }
    // The immediate is split into two nibbles around the opcode bits: 1 in the high one and 4 in
    // the low one give an offset of 0x14.
    const std::uint32_t offset =
        immediate ? (Bits(word, 11, 8) << 4) | (word & 15u) : ReadRegister(state, word & 15u, pc);
    const std::uint32_t base = ReadRegister(state, rn, pc);
    const std::uint32_t offset_address = up ? base + offset : base - offset;
    const std::uint32_t address = pre ? offset_address : base;

    if (doubleword) {
        // A doubleword spans two words, so the bus can report a faulting address other than the
        // start.
        std::uint32_t fault = address;
        if (load) {
            std::uint64_t value = 0;
            if (!bus.Read64(address, &value, &fault)) {
                return MemoryFaultAt(state, pc, fault);
            }
            state.r[rt] = static_cast<std::uint32_t>(value);
            state.r[rt + 1u] = static_cast<std::uint32_t>(value >> 32);
        } else {
            const std::uint64_t value = state.r[rt] | (static_cast<std::uint64_t>(state.r[rt + 1u]) << 32);
            if (!bus.Write64(address, value, &fault)) {
                return MemoryFaultAt(state, pc, fault);
            }
        }
    } else if (!load_bit) {  // STRH
        if (!bus.Write16(address, static_cast<std::uint16_t>(ReadRegister(state, rt, pc)))) {
            return MemoryFaultAt(state, pc, address);
        }
    } else if (op == 2) {  // LDRSB
        std::uint8_t value = 0;
        if (!bus.Read8(address, &value)) {
            return MemoryFaultAt(state, pc, address);
        }
        // Going through signed types copies the sign bit upwards: 0x80 becomes 0xFFFFFF80.
        state.r[rt] = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
    } else {  // LDRH, LDRSH
        std::uint16_t value = 0;
        if (!bus.Read16(address, &value)) {
            return MemoryFaultAt(state, pc, address);
        }
        state.r[rt] =
            op == 3 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(value))) : value;
    }
    // Reached after a successful access, as each fault above returns first and leaves the base as
    // it was.
    if (writeback) {
        state.r[rn] = offset_address;
    }
    return Next(state, pc);
}

}  // namespace

// Picks the executor by testing the encodings from special to general. Preloads come first because
// they carry condition field 15, which the next test turns away.
ExecutionResult ExecuteCoreMemory(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    if (IsPreload(word)) {
        return Next(state, pc);
    }
    if (Bits(word, 31, 28) == 0xFu) {
        return CoreFallback(word, pc);
    }
    const std::uint32_t top = Bits(word, 27, 20);
    if (top >= 0x18u && top <= 0x1Fu && Bits(word, 7, 4) == 0x9u) {
        return Exclusive(word, pc, state, bus);
    }
    // The mask leaves bit 22 open, so the word and byte swaps both match.
    if ((word & 0x0FB00FF0u) == 0x01000090u) {
        return Swap(word, pc, state, bus);
    }
    if (Bits(word, 27, 25) == 0x4u) {
        return Multiple(word, pc, state, bus);
    }
    if (Bits(word, 27, 26) == 0x1u) {
        if (Bit(word, 25) && Bit(word, 4)) {
            return CoreFallback(word, pc);  // media instructions
        }
        return WordOrByte(word, pc, state, bus);
    }
    // Bits 7 and 4 set mark the extra transfers; a zero in bits 6 and 5 belongs to multiplies,
    // swaps and exclusives and is excluded here.
    if (Bits(word, 27, 25) == 0 && Bit(word, 7) && Bit(word, 4) && Bits(word, 6, 5) != 0) {
        return HalfSignedOrDouble(word, pc, state, bus);
    }
    return CoreFallback(word, pc);
}

}  // namespace wexor::recomp::a32::detail
