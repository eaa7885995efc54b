#pragma once
// The uniform hash of one stream of blocks (a scene frame keeps one for the vertex, previous vertex and
// fragment blocks of its draws), computed again only when the bytes differ from both blocks the hash was
// last computed or found for: the stream's previous block in this frame and the block at the same position
// of the stream in the last frame. Static geometry and shared materials hand over the same bytes draw after
// draw and frame after frame; comparing them costs a fraction of hashing them. A block counts as unchanged
// only when a byte comparison proves it, so every answer is the one `HashPicaUniformBytes` gives. The
// first kRememberedBlocks blocks of a frame are remembered; later ones are hashed every time, which bounds
// the memo's memory whatever a frame draws. A block handed over with a key (see PicaUniformBlockKey) that
// vouches for the same bytes as the key a remembered block was kept with counts as unchanged without the
// comparison: the producer proved it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "frelk/interfaces/PicaUniformBlockKey.h"

namespace Frelk::Wexor {

class PicaUniformHashMemo {
public:
    static constexpr std::size_t kRememberedBlocks = 2048;

    // The first block of a new frame comes next: this frame's blocks become the ones the next frame's
    // blocks are compared with, position by position.
    void BeginFrame();
    // Forgets every block.
    void Clear();

    // `HashPicaUniformBytes(bytes)`, with `bytes` the stream's next block of the frame and `key` the
    // producer's key of them (none: the bytes are compared). A block found again in a slot a frame already
    // made (nearly every block) is answered inline; every other block takes the out-of-line walk, which
    // asks the same two comparisons again (they only read) before it makes the slot or hashes.
    [[gnu::always_inline]] std::uint64_t Hash(std::span<const std::uint8_t> bytes,
                                              const RendererDuomar::PicaUniformBlockKey& key = {}) {
        const std::size_t position = position_;
        if (position != kRememberedBlocks && position < current_.size()) {
            if (const Block* found = FoundAgain(position, bytes, key)) {
                position_ = position + 1;
                return Reuse(current_[position], *found, key);
            }
        }
        return HashNext(bytes, key);
    }

    // Blocks whose hash was found by comparison since the memo was made or cleared, and blocks hashed.
    std::uint64_t Reused() const { return reused_; }
    std::uint64_t Computed() const { return computed_; }

private:
    // Equal blocks share one copy of their bytes, so a block found again costs no copy; a copy is changed
    // in place only while no other block holds it. The copy's length is kept beside it: most comparisons
    // end at the length or the key, and then the copy (another allocation, mostly out of the caches) is
    // not read at all.
    struct Block {
        std::shared_ptr<std::vector<std::uint8_t>> bytes;
        std::size_t size = 0;  // bytes->size() while bytes is set
        std::uint64_t hash = 0;
        RendererDuomar::PicaUniformBlockKey key;
    };

    // The kept block holds `bytes`: its length first, then the keys, then the bytes themselves. Mostly
    // answered by the length and the keys.
    [[gnu::always_inline]] static bool Same(const Block& block, std::span<const std::uint8_t> bytes,
                                            const RendererDuomar::PicaUniformBlockKey& key) {
        return block.bytes != nullptr && block.size == bytes.size() &&
               (bytes.empty() || key.SameBytesAs(block.key) ||
                std::memcmp(block.bytes->data(), bytes.data(), bytes.size()) == 0);
    }
    // The kept block that holds the stream's block at `position`: the stream's previous block (still in the
    // cache), then the previous frame's at the same place; null when neither does.
    [[gnu::always_inline]] const Block* FoundAgain(std::size_t position, std::span<const std::uint8_t> bytes,
                                                   const RendererDuomar::PicaUniformBlockKey& key) const {
        if (position != 0 && Same(current_[position - 1], bytes, key)) {
            return &current_[position - 1];
        }
        if (position < previousCount_ && Same(previous_[position], bytes, key)) {
            return &previous_[position];
        }
        return nullptr;
    }
    // Fills `block` from `found`, which holds the block's bytes, and answers its hash.
    [[gnu::always_inline]] std::uint64_t Reuse(Block& block, const Block& found,
                                               const RendererDuomar::PicaUniformBlockKey& key) {
        // The slot (refilled from two frames back) mostly shares that copy already: it is taken, with its two
        // atomic count changes, only when the slot holds another.
        if (block.bytes != found.bytes) {
            block.bytes = found.bytes;
        }
        block.size = found.size;
        block.hash = found.hash;
        // Either key vouches for these bytes; the draw's own is the one the next draws will bring.
        block.key = key.Vouches() ? key : found.key;
        ++reused_;
        return block.hash;
    }
    // `Hash` for the stream's next block, from its position on: found again, kept in a new slot, or (past
    // the remembered blocks) hashed.
    [[gnu::noinline]] std::uint64_t HashNext(std::span<const std::uint8_t> bytes,
                                             const RendererDuomar::PicaUniformBlockKey& key);
    // Hashes `bytes` into `block` and keeps a copy of them. Out of line: a block found again (most of them)
    // then runs through a short function that saves few registers.
    [[gnu::noinline]] std::uint64_t Keep(Block& block, std::span<const std::uint8_t> bytes,
                                         const RendererDuomar::PicaUniformBlockKey& key);

    // This frame's blocks in order (the first `position_` hold them; later ones keep their room), and the
    // last frame's (the first `previousCount_`).
    std::vector<Block> current_;
    std::vector<Block> previous_;
    std::size_t position_ = 0;
    std::size_t previousCount_ = 0;
    std::uint64_t reused_ = 0;
    std::uint64_t computed_ = 0;
};

}  // namespace Frelk::Wexor
