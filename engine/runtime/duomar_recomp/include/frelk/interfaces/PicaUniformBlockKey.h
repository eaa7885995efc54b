#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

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

// Whether each key of `keys` vouches for the bytes its counterpart in `others` vouches for (SameBytesAs,
// key by key). A key's record and first two words are compared as one lane of the compiler's vector type
// (one register where the target has them, two words where it has not) and the differences gathered
// without a branch per key: a uniform write asks it of three keys at once.
template <std::size_t N>
bool SameBytesAsEach(const std::array<PicaUniformBlockKey, N>& keys, const std::array<PicaUniformBlockKey, N>& others) {
    using Lane = std::uint64_t __attribute__((vector_size(16)));
    static_assert(offsetof(PicaUniformBlockKey, words) == sizeof(std::uint64_t) &&
                  sizeof(PicaUniformBlockKey::words) == 3 * sizeof(std::uint32_t));
    Lane differs{};
    std::uint32_t lastWords = 0;
    bool vouch = true;
    const auto compare = [&](std::size_t i) {
        Lane key;
        Lane other;
        std::memcpy(&key, &keys[i], sizeof(key));
        std::memcpy(&other, &others[i], sizeof(other));
        differs |= key ^ other;
        lastWords |= keys[i].words[2] ^ others[i].words[2];
        vouch &= keys[i].record != 0;
    };
    // Written out key by key: a loop over them was kept, with its counter, for three keys.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (compare(I), ...);
    }
    (std::make_index_sequence<N>{});
    return vouch && (differs[0] | differs[1] | lastWords) == 0;
}

}  // namespace Frelk::RendererDuomar
