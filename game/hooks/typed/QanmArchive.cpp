/*
 * Looks up an animation's entry by index and reads the frame count behind an entry. The result of
 * the first lookup can go straight into the second: an absent animation is entry 0, which gives -1
 * frames, and both calls still return true, leaving false for failed reads.
 */
#include "game/hooks/typed/QanmArchive.h"

#include "game/hooks/typed/TypedGuestFields.h"

namespace WexorNativeGame {

bool ReadQanmByIndex(const NativeA32Memory& memory, std::uint32_t archive, std::uint32_t index, std::uint32_t* entry) {
    std::uint32_t slot = 0;
    if (!typed::ReadField(memory, archive, 32, &slot)) {
        return false;
    }
    if (slot == 0xFFFFFFFFu) {
        *entry = 0;
        return true;
    }
    std::uint32_t types = 0;
    std::uint32_t count = 0;
    // Widened before scaling: slot 0x10000000 times 16 would wrap to 0 in 32 bits and read the
    // first type's count.
    const std::uint64_t countOffset = std::uint64_t{slot} * 16;
    if (!typed::ReadField(memory, archive, 12, &types) || !typed::AddressFits(types, countOffset, 4) ||
        !typed::ReadField(memory, types, static_cast<std::uint32_t>(countOffset), &count)) {
        return false;
    }
    if (index >= count) {
        *entry = 0;
        return true;
    }
    std::uint32_t table = 0;
    const std::uint64_t entryOffset = std::uint64_t{index} * 4;
    if (!typed::ReadField(memory, archive, 80, &table) || !typed::AddressFits(table, entryOffset, 4) ||
        !typed::ReadField(memory, table, static_cast<std::uint32_t>(entryOffset), entry)) {
        return false;
    }
    return true;
}

bool ReadQanmFrameCount(const NativeA32Memory& memory, std::uint32_t entry, std::int32_t* count) {
    if (entry == 0) {
        *count = -1;
        return true;
    }
    std::uint32_t file = 0;
    std::uint32_t header = 0;
    if (!typed::ReadGuest(memory, entry, &file) || !typed::ReadField(memory, file, 20, &header)) {
        return false;
    }
    const std::uint64_t offset = std::uint64_t{header} + 16;
    // Read as raw bits and sign-extended on output, so 0xFFFF is returned as -1.
    std::uint16_t frames = 0;
    if (!typed::AddressFits(file, offset, 2) ||
        !typed::ReadField(memory, file, static_cast<std::uint32_t>(offset), &frames)) {
        return false;
    }
    *count = static_cast<std::int16_t>(frames);
    return true;
}

}  // namespace WexorNativeGame
