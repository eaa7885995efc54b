// Uniform hashes found again by comparing a block with the stream's previous block and with the block at
// its position in the last frame.
#include "frelk/wexor/scene/PicaUniformHashMemo.h"

#include <memory>
#include <utility>

#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"

namespace Frelk::Wexor {

// The two lists trade places instead of being copied, and neither shrinks, so previousCount_ has
// to record how many entries of previous_ belong to the frame just ended. It must be taken before
// position_ returns to zero.
void PicaUniformHashMemo::BeginFrame() {
    std::swap(current_, previous_);
    previousCount_ = position_;
    position_ = 0;
}

void PicaUniformHashMemo::Clear() {
    current_.clear();
    previous_.clear();
    position_ = 0;
    previousCount_ = 0;
    reused_ = 0;
    computed_ = 0;
}

std::uint64_t PicaUniformHashMemo::HashNext(std::span<const std::uint8_t> bytes,
                                            const RendererDuomar::PicaUniformBlockKey& key) {
    // Past the limit nothing is remembered and position_ stays put, so each later block of the
    // frame is hashed directly too.
    if (position_ == kRememberedBlocks) {
        ++computed_;
        return HashPicaUniformBytes(bytes);
    }
    const std::size_t position = position_++;
    if (current_.size() <= position) {
        current_.resize(position + 1);
    }
    // The reference is taken only after the resize, because growth would invalidate it.
    Block& block = current_[position];
    if (const Block* found = FoundAgain(position, bytes, key)) {
        return Reuse(block, *found, key);
    }
    return Keep(block, bytes, key);
}

std::uint64_t PicaUniformHashMemo::Keep(Block& block, std::span<const std::uint8_t> bytes,
                                        const RendererDuomar::PicaUniformBlockKey& key) {
    // Bytes with another holder must not be overwritten, so the block gets a fresh vector; a sole
    // owner reuses its storage.
    if (block.bytes == nullptr || block.bytes.use_count() != 1) {
        block.bytes = std::make_shared<std::vector<std::uint8_t>>();
    }
    block.bytes->assign(bytes.begin(), bytes.end());
    block.size = bytes.size();
    block.hash = HashPicaUniformBytes(bytes);
    block.key = key;
    ++computed_;
    return block.hash;
}

}  // namespace Frelk::Wexor
