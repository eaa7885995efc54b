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
