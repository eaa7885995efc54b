// The scene frame's uniform hashes are found again for blocks that did not change: every hash must still be
// the plain hash of the block, whatever changed where, and an unchanged block must not be hashed again.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/scene/PicaUniformHashMemo.h"
#include "tests/frelk/wexor/scene/support/SceneDrawFixture.h"

namespace {

using namespace Frelk::RendererDuomar;
using namespace Frelk::Wexor;
using Frelk::Wexor::SceneTest::SceneDrawFixture;
using Block = std::vector<std::uint8_t>;

// Frames of blocks that repeat the previous block, repeat last frame's block at the position, differ from
// it in one byte, change size, are empty or are new, checked against the plain hash; then the memo forgets
// and agrees again.
TEST(PicaUniformHashMemoTest, AgreesWithThePlainHashOverRandomFrames) {
    std::mt19937 random(150);
    PicaUniformHashMemo memo;
    std::vector<Block> last;
    for (int frame = 0; frame < 60; ++frame) {
        if (frame == 40) {
            memo.Clear();
        }
        memo.BeginFrame();
        std::vector<Block> blocks;
        const std::size_t count = 1 + random() % 40;
        for (std::size_t i = 0; i < count; ++i) {
            Block block;
            switch (random() % 6) {
                case 0:
                    block = blocks.empty() ? Block(16, 7) : blocks.back();
                    break;
                case 1:
                case 2:
                    block = i < last.size() ? last[i] : Block(64, 1);
                    break;
                case 3:
                    block = i < last.size() ? last[i] : Block(64, 1);
                    if (!block.empty()) {
                        block[random() % block.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
                    }
                    break;
                case 4:
                    block = i < last.size() ? last[i] : Block{};
                    block.resize(random() % 3 == 0 ? 0 : block.size() + 1, 0);
                    break;
                default:
                    block.resize(random() % 300);
                    for (std::uint8_t& byte : block) {
                        byte = static_cast<std::uint8_t>(random());
                    }
            }
            ASSERT_EQ(memo.Hash(block), HashPicaUniformBytes(block)) << "frame " << frame << ", block " << i;
            blocks.push_back(std::move(block));
        }
        last = std::move(blocks);
    }
    EXPECT_GT(memo.Reused(), 0u);
    EXPECT_GT(memo.Computed(), 0u);
}

// What the memo must find again, told by the bytes alone: a block equal to the stream's previous block or
// to last frame's block at its position.
class PlainReuse {
public:
    void BeginFrame() {
        previous_ = std::move(current_);
        current_.clear();
    }
    bool Reusable(const Block& block) {
        const bool reusable = (!current_.empty() && current_.back() == block) ||
                              (current_.size() < previous_.size() && previous_[current_.size()] == block);
        current_.push_back(block);
        return reusable;
    }

private:
    std::vector<Block> current_;
    std::vector<Block> previous_;
};

// Blocks of a few lengths over the same leading bytes, mostly keyed, in random frames: kept copies are
// refilled in place with other lengths, so a copy's kept length that fell behind its bytes would find a
// block of another length, or miss an equal one. The memo's counts must follow the plain rule block by
// block, and every hash must be the plain one.
TEST(PicaUniformHashMemoTest, ReusesExactlyTheBlocksTheBytesAllow) {
    std::mt19937 random(4242);
    std::vector<Block> contents;
    for (const std::size_t size : {std::size_t{0}, std::size_t{16}, std::size_t{48}, std::size_t{64}}) {
        for (std::uint8_t tail = 0; tail < 2; ++tail) {
            Block bytes(size, 5);
            if (!bytes.empty()) {
                bytes.back() = tail;
            }
            contents.push_back(bytes);
        }
    }
    PicaUniformHashMemo memo;
    PlainReuse plain;
    std::uint64_t reused = 0;
    for (int frame = 0; frame < 120; ++frame) {
        memo.BeginFrame();
        plain.BeginFrame();
        const std::size_t count = 1 + random() % 12;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t content = random() % contents.size();
            const Block& bytes = contents[content];
            // One key per content, or none.
            const PicaUniformBlockKey key =
                random() % 3 == 0 ? PicaUniformBlockKey{} : PicaUniformBlockKey{500 + content, {0, 0, 0}};
            ASSERT_EQ(memo.Hash(bytes, key), HashPicaUniformBytes(bytes)) << "frame " << frame << ", block " << i;
            reused += plain.Reusable(bytes) ? 1 : 0;
            ASSERT_EQ(memo.Reused(), reused) << "frame " << frame << ", block " << i;
        }
    }
    EXPECT_GT(reused, 100u);
}

TEST(PicaUniformHashMemoTest, AnUnchangedFrameReusesEveryHashAndBlocksPastTheLimitAreHashed) {
    PicaUniformHashMemo memo;
    std::vector<Block> blocks;
    for (std::uint8_t i = 0; i < 5; ++i) {
        blocks.push_back(Block(1616, i));
    }
    memo.BeginFrame();
    for (const Block& block : blocks) {
        memo.Hash(block);
    }
    EXPECT_EQ(memo.Computed(), 5u);
    memo.BeginFrame();
    for (const Block& block : blocks) {
        EXPECT_EQ(memo.Hash(block), HashPicaUniformBytes(block));
    }
    EXPECT_EQ(memo.Reused(), 5u);
    EXPECT_EQ(memo.Computed(), 5u);

    // Past the remembered blocks nothing is compared: equal blocks are hashed each time.
    memo.Clear();
    memo.BeginFrame();
    const Block same(32, 9);
    for (std::size_t i = 0; i < PicaUniformHashMemo::kRememberedBlocks + 3; ++i) {
        ASSERT_EQ(memo.Hash(same), HashPicaUniformBytes(same));
    }
    EXPECT_EQ(memo.Computed(), 4u);
    EXPECT_EQ(memo.Reused(), PicaUniformHashMemo::kRememberedBlocks - 1);
}

// Through the scene frame: the same draw frame after frame keeps its three hashes, and one changed byte at
// the start, in the middle or at the end of any of the three blocks changes that block's hash alone, to the
// plain hash of the new bytes.
TEST(PicaUniformHashMemoTest, OneChangedByteInAnyBlockChangesThatRecordHash) {
    SceneDrawFixture fixture(3);
    fixture.previousVertexUniforms = fixture.vertexUniforms;
    fixture.previousVertexUniforms[5] = 0x11;
    fixture.desc.hasPreviousVertexUniforms = true;
    fixture.desc.previousVertexUniformRange = {8192, fixture.previousVertexUniforms.size()};
    fixture.Bind();
    PicaSceneFrame frame;
    std::uint64_t frameId = 1;
    const auto record = [&] {
        frame.BeginFrame(static_cast<std::uint32_t>(frameId % 2), frameId);
        ++frameId;
        EXPECT_EQ(frame.Record(fixture.Bind()), PicaSceneRecordStatus::Recorded);
        EXPECT_EQ(frame.Record(fixture.Bind()), PicaSceneRecordStatus::Recorded);
        return std::vector<PicaResolvedDrawRecord>(frame.Draws().begin(), frame.Draws().end());
    };
    const auto expectPlain = [&](const PicaResolvedDrawRecord& r) {
        EXPECT_EQ(r.vertexUniformHash, HashPicaUniformBytes(fixture.vertexUniforms));
        EXPECT_EQ(r.previousVertexUniformHash, HashPicaUniformBytes(fixture.previousVertexUniforms));
        EXPECT_EQ(r.fragmentUniformHash, HashPicaUniformBytes(fixture.fragmentUniforms));
    };
    const std::vector<PicaResolvedDrawRecord> first = record();
    const std::vector<PicaResolvedDrawRecord> again = record();
    for (const PicaResolvedDrawRecord& r : again) {
        expectPlain(r);
        EXPECT_EQ(r.vertexUniformHash, first[0].vertexUniformHash);
        EXPECT_EQ(r.fragmentUniformHash, first[0].fragmentUniformHash);
    }
    struct Stream {
        const char* name;
        Block* bytes;
        std::uint64_t PicaResolvedDrawRecord::*hash;
    };
    const Stream streams[] = {
        {"vertex", &fixture.vertexUniforms, &PicaResolvedDrawRecord::vertexUniformHash},
        {"previous vertex", &fixture.previousVertexUniforms, &PicaResolvedDrawRecord::previousVertexUniformHash},
        {"fragment", &fixture.fragmentUniforms, &PicaResolvedDrawRecord::fragmentUniformHash},
    };
    for (const Stream& stream : streams) {
        for (const std::size_t at : {std::size_t{0}, stream.bytes->size() / 2, stream.bytes->size() - 1}) {
            SCOPED_TRACE(std::string(stream.name) + " byte " + std::to_string(at));
            const std::vector<PicaResolvedDrawRecord> before = record();
            (*stream.bytes)[at] ^= 0x5A;
            const std::vector<PicaResolvedDrawRecord> after = record();
            for (const PicaResolvedDrawRecord& r : after) {
                expectPlain(r);
                EXPECT_NE(r.*stream.hash, before[0].*stream.hash);
                for (const Stream& other : streams) {
                    if (&other != &stream) {
                        EXPECT_EQ(r.*other.hash, before[0].*other.hash);
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

// A stream of frames of blocks, each block one of the sequence's contents with one of its keys (index 0:
// none). A key names one content only, as the producer's keys do; a content may have several keys (a
// record made again) or none.
struct KeyedSequence {
    const char* name;
    std::vector<Block> contents;
    std::vector<PicaUniformBlockKey> keys;
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> frames;  // (content, key) per block
};

// The same frames hashed by a memo given the keys and by one given none: every hash, and the counts of
// blocks found again and hashed, must be equal; the keys only spare comparisons.
void ExpectKeysChangeNoAnswer(const KeyedSequence& sequence) {
    SCOPED_TRACE(sequence.name);
    std::vector<std::size_t> contentOfKey(sequence.keys.size(), static_cast<std::size_t>(-1));
    PicaUniformHashMemo keyed;
    PicaUniformHashMemo plain;
    for (std::size_t frame = 0; frame < sequence.frames.size(); ++frame) {
        keyed.BeginFrame();
        plain.BeginFrame();
        for (std::size_t i = 0; i < sequence.frames[frame].size(); ++i) {
            const auto [content, key] = sequence.frames[frame][i];
            if (key != 0) {
                ASSERT_TRUE(contentOfKey[key] == static_cast<std::size_t>(-1) || contentOfKey[key] == content)
                    << "the fixture's key " << key << " names two contents";
                contentOfKey[key] = content;
            }
            const Block& bytes = sequence.contents[content];
            const std::uint64_t expected = HashPicaUniformBytes(bytes);
            ASSERT_EQ(keyed.Hash(bytes, sequence.keys[key]), expected) << "frame " << frame << ", block " << i;
            ASSERT_EQ(plain.Hash(bytes), expected) << "frame " << frame << ", block " << i;
            ASSERT_EQ(keyed.Reused(), plain.Reused()) << "frame " << frame << ", block " << i;
            ASSERT_EQ(keyed.Computed(), plain.Computed()) << "frame " << frame << ", block " << i;
        }
    }
}

}  // namespace

// Named sequences where a key kept with the wrong bytes would give a wrong hash: a block replaced in place
// by unkeyed bytes and its old key brought again, one record with other words, a key after no key and
// back, a content made again under a new key, equal sizes throughout so that only the bytes tell.
TEST(PicaUniformHashMemoTest, KeyedBlocksHashAsTheSameBlocksWithoutKeys) {
    const Block a(64, 1);
    Block b = a;
    b[63] = 2;
    Block c = a;
    c[0] = 3;
    const std::vector<PicaUniformBlockKey> keys = {
        {},               // 0: none
        {11, {0, 0, 0}},  // 1: a
        {11, {1, 0, 0}},  // 2: b (the same record with another word)
        {12, {0, 0, 0}},  // 3: c
        {13, {0, 0, 0}},  // 4: a, made again
        {11, {0, 0, 7}},  // 5: c
    };
    using Frame = std::vector<std::pair<std::size_t, std::size_t>>;
    const std::vector<KeyedSequence> sequences = {
        {"replaced in place by unkeyed bytes, then the old key again",
         {a, b, c},
         keys,
         // The third frame writes its blocks over the first frame's: the second block's copy, found with
         // key 1, is its own by then and is rewritten in place with unkeyed bytes.
         {Frame{{0, 0}, {0, 1}}, Frame{{2, 0}}, Frame{{2, 0}, {1, 0}}, Frame{{2, 0}, {0, 1}}}},
        {"a computed block's key replaced with its bytes",
         {a, b, c},
         keys,
         {Frame{{0, 1}}, Frame{{2, 3}}, Frame{{1, 0}}, Frame{{0, 1}}, Frame{{1, 0}}, Frame{{0, 1}}}},
        {"the previous block replaced, then the old key",
         {a, b, c},
         keys,
         {Frame{{0, 1}, {1, 0}, {0, 1}, {2, 0}, {0, 1}}}},
        {"one record, other words",
         {a, b, c},
         keys,
         {Frame{{0, 1}, {1, 2}, {0, 1}, {2, 5}}, Frame{{1, 2}, {0, 1}, {2, 5}, {2, 3}}}},
        {"keyed, unkeyed, keyed",
         {a, b, c},
         keys,
         {Frame{{0, 1}, {0, 0}, {0, 1}}, Frame{{0, 0}, {0, 1}, {0, 0}}, Frame{{0, 4}, {0, 0}, {0, 1}}}},
        {"made again under a new key",
         {a, b, c},
         keys,
         {Frame{{0, 1}, {0, 1}}, Frame{{0, 4}, {0, 4}}, Frame{{1, 2}, {0, 1}}, Frame{{0, 4}}}},
        {"fewer blocks, then more",
         {a, b, c},
         keys,
         {Frame{{0, 1}, {1, 2}, {2, 3}}, Frame{{2, 3}}, Frame{{0, 1}, {1, 2}, {2, 3}}, Frame{{1, 0}, {0, 4}}}},
    };
    for (const KeyedSequence& sequence : sequences) {
        ExpectKeysChangeNoAnswer(sequence);
    }
}

// Random frames of a few contents under honest keys (several per content, some blocks without one).
TEST(PicaUniformHashMemoTest, RandomKeyedFramesHashAsWithoutKeys) {
    std::mt19937 random(301);
    KeyedSequence sequence{"random", {}, {PicaUniformBlockKey{}}, {}};
    std::vector<std::vector<std::size_t>> keysOfContent;
    for (std::size_t content = 0; content < 6; ++content) {
        Block bytes(48, static_cast<std::uint8_t>(content / 2));
        bytes[47] = static_cast<std::uint8_t>(content % 2);
        sequence.contents.push_back(bytes);
        keysOfContent.emplace_back();
        for (std::uint32_t word = 0; word < 2; ++word) {
            // Records shared between contents, told apart by their words.
            keysOfContent.back().push_back(sequence.keys.size());
            sequence.keys.push_back({100 + content / 2, {static_cast<std::uint32_t>(content % 2), word, 0}});
        }
    }
    for (int frame = 0; frame < 80; ++frame) {
        std::vector<std::pair<std::size_t, std::size_t>> blocks;
        const std::size_t count = 1 + random() % 24;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t content = random() % 3 == 0 ? random() % 6 : i % 6;
            const std::size_t key = random() % 4 == 0 ? 0 : keysOfContent[content][random() % 2];
            blocks.emplace_back(content, key);
        }
        sequence.frames.push_back(std::move(blocks));
    }
    ExpectKeysChangeNoAnswer(sequence);
}
