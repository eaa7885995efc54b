#pragma once

#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

// What a uniform block was packed from, when that fixes every byte of it: the serial of the held record
// it was packed from (never given to two records in the process) and the words packing put beside the
// record's bytes. Blocks with equal keys whose record is not 0 hold equal bytes, so a consumer that kept a
// block with its key may skip comparing the bytes; a record of 0 vouches for nothing (a caller's
// replacement, or a block not packed from a held record), and the bytes are compared as ever.
struct PicaUniformBlockKey {
    std::uint64_t record = 0;
    std::array<std::uint32_t, 3> words{};

    bool Vouches() const { return record != 0; }
    // Both vouch, and for the same bytes.
    bool SameBytesAs(const PicaUniformBlockKey& other) const {
        // Word by word: the array's own comparison goes through a byte loop the compiler does not fold.
        return record != 0 && record == other.record && words[0] == other.words[0] && words[1] == other.words[1] &&
               words[2] == other.words[2];
    }
};

}  // namespace Frelk::RendererDuomar
