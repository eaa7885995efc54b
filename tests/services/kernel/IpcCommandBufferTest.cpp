// The IPC command buffer vocabulary: header words, typed parameter records read all or nothing, and
// replies laid out from their normal and translate words.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/IpcCommandBuffer.h"

namespace {

using namespace WexorNativeGame;

constexpr std::uint32_t kPage = 0x1000;
constexpr std::uint32_t kBase = 0x10000;

enum class SampleCommand : std::uint16_t { Open = 0x0802 };

// The members are filled in order from consecutive request words, starting after the header, so
// their order is the wire layout and inserting one shifts those behind it.
struct SampleParams {
    std::uint32_t archive_low;
    std::uint32_t archive_high;
    std::uint32_t path_size;
};

// A failed ASSERT leaves this helper but not the calling test, which goes on without the page.
void MapPage(NativeA32Memory& memory, std::uint32_t base, bool writable) {
    NativeA32MemoryRegionConfig config;
    config.name = "page" + std::to_string(base);
    config.base_address = base;
    config.size = kPage;
    config.writable = writable;
    std::string error;
    ASSERT_TRUE(memory.MapRegion(config, &error)) << error;
}

// Reading starts at word 0, so the header is part of the result.
std::vector<std::uint32_t> Words(const NativeA32Memory& memory, std::uint32_t address, std::size_t count) {
    std::vector<std::uint32_t> words(count);
    EXPECT_TRUE(ReadRequestWords(memory, address, 0, words));
    return words;
}

TEST(IpcCommandBuffer, HeaderWordPacksIdAndCounts) {
    // The id fills the upper 16 bits, the normal count starts at bit 6 and the translate count is
    // at the bottom: 0x0802 << 16, plus 7 << 6 = 0x1C0, plus 2.
    static_assert(IpcHeader(SampleCommand::Open, 7, 2) == 0x080201C2);
    static_assert(IpcHeader(0x0001u, 0, 2) == 0x00010002);
    static_assert(IpcCommandId(0x080201C2) == 0x0802);
    static_assert(IpcNormalWordCount(0x080201C2) == 7);
    static_assert(IpcCopyHandlesDescriptor(1) == kIpcCopyHandleDescriptor);
    // The descriptor stores the handle count minus one from bit 26 up: 5 << 26 is 0x14000000.
    static_assert(IpcCopyHandlesDescriptor(6) == 0x14000000);
    SUCCEED();
}

TEST(IpcCommandBuffer, ParametersAreReadAllOrNothing) {
    NativeA32Memory memory;
    MapPage(memory, kBase, true);
    const std::uint32_t buffer = kBase + kPage - 16;  // words 0-3; word 4 lies past the page
    for (std::uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(memory.Write32(buffer + 4 * i, 0x100 + i));
    }
    const std::optional<SampleParams> params = ReadRequestParams<SampleParams>(memory, buffer);
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->archive_low, 0x101u);
    EXPECT_EQ(params->archive_high, 0x102u);
    EXPECT_EQ(params->path_size, 0x103u);
    // Starting at word 2 needs words 2 to 4. Two are readable, but word 4 is unmapped, so no
    // partly filled struct is returned.
    EXPECT_FALSE(ReadRequestParams<SampleParams>(memory, buffer, 2).has_value());
}

TEST(IpcCommandBuffer, ReplyCarriesItsCountsInTheHeader) {
    NativeA32Memory memory;
    MapPage(memory, kBase, true);
    ASSERT_TRUE(WriteReply(memory, kBase, SampleCommand::Open, {0xC8804470}, {kIpcMoveHandleDescriptor, 0x8001}));
    // One normal and two translate words give 0x42 in the header's lower half; the normal word
    // comes first, then the descriptor and its handle.
    EXPECT_EQ(Words(memory, kBase, 4), (std::vector<std::uint32_t>{0x08020042, 0xC8804470, 0x10, 0x8001}));
}

TEST(IpcCommandBuffer, ReplyThatCannotBeWholeIsNotWrittenAtAll) {
    NativeA32Memory memory;
    MapPage(memory, kBase, true);
    MapPage(memory, kBase + kPage, false);
    // Three of the four words would reach the read-only page.
    const std::uint32_t buffer = kBase + kPage - 4;
    // The header alone would fit in the writable page, so this marker shows whether it was written
    // before the failure was found.
    ASSERT_TRUE(memory.Write32(buffer, 0xAAAAAAAA));
    EXPECT_FALSE(WriteReply(memory, buffer, SampleCommand::Open, {0, 1, 2}));
    EXPECT_EQ(Words(memory, buffer, 1)[0], 0xAAAAAAAAu);

    // More words than the command buffer holds.
    const std::vector<std::uint32_t> normal(kIpcCommandBufferWords, 0);
    EXPECT_FALSE(WriteReply(memory, kBase, 0x0802, normal));
    IpcReplyWords words{};
    EXPECT_EQ(LayOutReply(words, 0x0802, normal, {}), 0u);
    // The header takes one word, so one fewer normal word fills the buffer exactly. The result
    // counts the header, and 0 means the reply did not fit.
    EXPECT_EQ(LayOutReply(words, 0x0802, std::span(normal).first(kIpcCommandBufferWords - 1), {}),
              kIpcCommandBufferWords);
}

}  // namespace
