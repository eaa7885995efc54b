#pragma once

// The two readers of the game's animation archive (QAR) that the animation replacements need: the entry
// of an animation by index, and an animation's frame count. Reads never fault the guest: a zero archive or
// table address, an unreadable word or an address reaching 2^32 fails.
//
// Archive: u32 at +12 the type table (16 bytes per type), u32 at +32 the Qanm type's slot in it
// (0xFFFFFFFF: the archive has no animations), u32 at +80 the table of entry addresses. An animation's
// entry holds its file's address; the file's u32 at +20 is the offset of its header, whose s16 at +16
// is the frame count.

#include <cstdint>

namespace WexorNativeGame {

class NativeA32Memory;

// The address of animation `index`'s entry into *entry; 0 when the archive has no Qanm type or the index
// is at or past the type's count.
bool ReadQanmByIndex(const NativeA32Memory& memory, std::uint32_t archive, std::uint32_t index, std::uint32_t* entry);

// The frame count of the animation at `entry` into *count; -1 for entry 0. A zero file address fails.
bool ReadQanmFrameCount(const NativeA32Memory& memory, std::uint32_t entry, std::int32_t* count);

}  // namespace WexorNativeGame
