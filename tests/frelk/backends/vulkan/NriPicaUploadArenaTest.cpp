// The upload arena of owned PICA draws over a scripted render-interface core (buffers are host bytes): when
// it makes, keeps and releases its buffers, the sizes and mappings it asks for, and the range copy that
// checks every range before it copies any.
#include "frelk/backends/vulkan/NriPicaUploadArena.h"

#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/support/nri/ScriptedNriCore.h"

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::CopyPicaNriUploadRanges;
using Frelk::RendererDuomar::NriPicaUploadArena;
using Frelk::RendererDuomar::PicaNriUploadRange;
using Call = ScriptedNriCore::Call;

std::vector<std::uint8_t> Counting(std::size_t size, std::uint8_t first = 1) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(CopyPicaNriUploadRanges, ChecksEveryRangeBeforeCopyingAny) {
    const std::vector<std::uint8_t> source = Counting(64);
    struct Row {
        const char* name;
        std::vector<PicaNriUploadRange> ranges;
        std::size_t destination;
        bool accepted;
        std::uint64_t copied;
    };
    const Row rows[] = {
        {"no ranges", {}, 32, true, 0},
        {"two ranges", {{0, 4}, {16, 8}}, 32, true, 12},
        {"ending at the destination's end", {{24, 8}}, 32, true, 8},
        {"one byte past the destination", {{0, 4}, {24, 9}}, 32, false, 0},
        {"one byte past the source", {{0, 4}, {60, 5}}, 128, false, 0},
        {"size 0", {{0, 4}, {8, 0}}, 32, false, 0},
        {"offset past both", {{100, 1}}, 32, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> destination(row.destination, 0xEE);
        std::uint64_t copied = 99;
        EXPECT_EQ(CopyPicaNriUploadRanges(source, destination, row.ranges, &copied), row.accepted);
        EXPECT_EQ(copied, row.copied);
        std::vector<std::uint8_t> expected(row.destination, 0xEE);
        if (row.accepted) {
            for (const PicaNriUploadRange& range : row.ranges) {
                std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(range.offset), range.size,
                            expected.begin() + static_cast<std::ptrdiff_t>(range.offset));
            }
        }
        EXPECT_EQ(destination, expected) << "a refused call copies nothing";
    }
    std::vector<std::uint8_t> destination(8);
    EXPECT_TRUE(CopyPicaNriUploadRanges(source, destination, std::vector<PicaNriUploadRange>{{0, 8}}));
}

class NriPicaUploadArenaTest : public ::testing::Test {
protected:
    bool Configure(std::uint64_t uniform, std::uint64_t vertex) {
        return arena.Configure(core.Table(), *core.Device(), uniform, vertex);
    }

    ScriptedNriCore core;
    NriPicaUploadArena arena;
};

TEST_F(NriPicaUploadArenaTest, KeepsEqualCapacitiesAndRecreatesBothBuffersForAnother) {
    EXPECT_EQ(arena.UniformBuffer(), nullptr);
    EXPECT_FALSE(arena.Matches(1000, 4096));
    ASSERT_TRUE(Configure(1000, 4096));
    ASSERT_TRUE(Configure(1000, 4096));
    EXPECT_EQ(core.Buffers().size(), 2u) << "the same capacities twice create the buffers once";
    EXPECT_TRUE(arena.Matches(1000, 4096));
    EXPECT_FALSE(arena.Matches(1024, 4096)) << "capacities, not buffer sizes, are matched";

    const std::vector<ScriptedNriCore::BufferCall> buffers = core.Buffers();
    EXPECT_EQ(buffers[0].location, nri::MemoryLocation::HOST_UPLOAD);
    EXPECT_EQ(buffers[0].desc.size, 1024u) << "1000 bytes round up to 1024";
    EXPECT_EQ(buffers[0].desc.structureStride, 0u);
    EXPECT_EQ(buffers[0].desc.usage, nri::BufferUsage::CONSTANT_BUFFER);
    EXPECT_EQ(buffers[1].location, nri::MemoryLocation::HOST_UPLOAD);
    EXPECT_EQ(buffers[1].desc.size, 4096u);
    EXPECT_EQ(buffers[1].desc.usage, nri::BufferUsage::VERTEX_BUFFER | nri::BufferUsage::INDEX_BUFFER);
    EXPECT_EQ(arena.UniformBuffer(), buffers[0].buffer);
    EXPECT_EQ(arena.VertexBuffer(), buffers[1].buffer);
    const std::vector<ScriptedNriCore::MapCall> maps = core.Maps();
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].buffer, buffers[0].buffer);
    EXPECT_EQ(maps[0].offset, 0u);
    EXPECT_EQ(maps[0].size, 1000u) << "mapped over the capacity";
    EXPECT_EQ(maps[1].size, 4096u);

    ASSERT_TRUE(Configure(1000, 5000));
    EXPECT_EQ(core.Buffers().size(), 4u) << "another vertex capacity recreates both buffers";
    EXPECT_EQ(core.Buffers()[3].desc.size, 5120u);
    EXPECT_EQ(core.LiveObjects(), 2);
    EXPECT_EQ(core.Unmaps(), 2u) << "the old buffers are unmapped before they are destroyed";
    arena.Shutdown();
    EXPECT_EQ(core.LiveObjects(), 0);
    EXPECT_FALSE(arena.Matches(1000, 5000));
    EXPECT_EQ(arena.VertexBuffer(), nullptr);
}

TEST_F(NriPicaUploadArenaTest, RefusesUnusableCapacitiesAndLeavesNothingAfterAFailedCreation) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    ASSERT_TRUE(Configure(256, 256));
    for (const auto& [uniform, vertex] :
         {std::pair<std::uint64_t, std::uint64_t>{0, 256}, {256, 0}, {kMax - 255, 256}, {256, kMax}}) {
        EXPECT_FALSE(Configure(uniform, vertex)) << uniform << " " << vertex;
        EXPECT_TRUE(arena.Matches(256, 256)) << "a refused capacity leaves the arena unchanged";
    }
    EXPECT_EQ(core.Buffers().size(), 2u);

    struct Row {
        const char* name;
        Call call;
        std::initializer_list<nri::Result> script;
    };
    for (const Row& row : {Row{"uniform buffer", Call::Buffer, {nri::Result::OUT_OF_MEMORY}},
                           Row{"vertex buffer", Call::Buffer, {nri::Result::SUCCESS, nri::Result::FAILURE}},
                           Row{"uniform map", Call::Map, {nri::Result::FAILURE}},
                           Row{"vertex map", Call::Map, {nri::Result::SUCCESS, nri::Result::FAILURE}}}) {
        SCOPED_TRACE(row.name);
        core.Script(row.call, row.script);
        EXPECT_FALSE(Configure(512, 512));
        EXPECT_EQ(core.LiveObjects(), 0);
        EXPECT_EQ(arena.UniformBuffer(), nullptr);
        EXPECT_EQ(arena.VertexBuffer(), nullptr);
        EXPECT_FALSE(arena.Matches(512, 512));
        ASSERT_TRUE(Configure(256, 256)) << "a failed arena can be configured again";
    }
}

TEST_F(NriPicaUploadArenaTest, CopiesTheRangesAndPublishesBothWholeBuffers) {
    std::uint64_t copied = 7;
    const std::vector<std::uint8_t> uniforms = Counting(1000);
    const std::vector<std::uint8_t> vertices = Counting(300, 100);
    const std::vector<PicaNriUploadRange> uniformRanges = {{0, 16}, {992, 8}};
    const std::vector<PicaNriUploadRange> vertexRanges = {{32, 64}, {200, 100}};
    EXPECT_FALSE(arena.Copy(uniforms, uniformRanges, vertices, vertexRanges, copied)) << "nothing configured";
    EXPECT_EQ(copied, 0u);

    ASSERT_TRUE(Configure(1000, 300));
    const std::size_t mapsBefore = core.Maps().size();
    ASSERT_TRUE(arena.Copy(uniforms, uniformRanges, vertices, vertexRanges, copied));
    EXPECT_EQ(copied, 188u);
    const std::vector<std::uint8_t>& uniformBytes = core.BufferBytes(arena.UniformBuffer());
    EXPECT_EQ(uniformBytes[15], uniforms[15]);
    EXPECT_EQ(uniformBytes[16], 0u) << "bytes outside the ranges are not copied";
    EXPECT_EQ(uniformBytes[999], uniforms[999]);
    const std::vector<std::uint8_t>& vertexBytes = core.BufferBytes(arena.VertexBuffer());
    EXPECT_EQ(vertexBytes[32], vertices[32]);
    EXPECT_EQ(vertexBytes[299], vertices[299]);
    EXPECT_EQ(vertexBytes[31], 0u);

    const std::vector<ScriptedNriCore::MapCall> maps = core.Maps();
    ASSERT_EQ(maps.size(), mapsBefore + 2);
    EXPECT_EQ(maps[mapsBefore].buffer, arena.UniformBuffer());
    EXPECT_EQ(maps[mapsBefore].size, 1024u) << "1000 bytes publish 1024";
    EXPECT_EQ(maps[mapsBefore + 1].buffer, arena.VertexBuffer());
    EXPECT_EQ(maps[mapsBefore + 1].size, 512u);
    EXPECT_EQ(core.Unmaps(), 2u);

    // A vertex range past the capacity: the uniform bytes are written but nothing is published.
    const std::vector<PicaNriUploadRange> tooFar = {{250, 51}};
    const std::vector<std::uint8_t> longer = Counting(400);
    EXPECT_FALSE(arena.Copy(uniforms, uniformRanges, longer, tooFar, copied));
    EXPECT_EQ(copied, 0u);
    EXPECT_EQ(core.Maps().size(), mapsBefore + 2);
    EXPECT_EQ(core.Unmaps(), 2u);
}

}  // namespace
}  // namespace wexor::test
