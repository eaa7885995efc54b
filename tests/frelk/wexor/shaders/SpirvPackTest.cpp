// The SPVK reader: one row per rejection with the message it must give, the accepted edge cases, the
// 64-bit bounds that a 32-bit sum would wrap past, and entries that view the pack without copying it.
#include "frelk/wexor/shaders/SpirvPack.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

using Frelk::Renderer::ReadSpirvPack;
using Frelk::Renderer::SpirvPackEntry;

// A pack held in words, so that its first byte is 4-aligned. One pass-shader entry: the text "main" at
// 80, one define record at 84 naming "A" (100) = "1" (104), five SPIR-V words at 108; 128 bytes in all.
struct Pack {
    // 32 words are 128 bytes. They start as zero, so the flags and identity fields that the
    // constructor does not set read as 0.
    std::vector<std::uint32_t> words = std::vector<std::uint32_t>(32, 0);

    // The 16-byte header holds magic, version, entry count and total size. The entry fills bytes
    // 16 to 79, and its offsets count from the start of the pack, not from the entry.
    Pack() {
        std::memcpy(words.data(), "SPVK", 4);
        Set(4, 1);
        Set(8, 1);
        Set(12, 128);
        Set(16 + 0, 2);
        Set(16 + 4, 3);
        Set(16 + 8, 2);
        Set(16 + 40, 80);
        Set(16 + 44, 4);
        Set(16 + 48, 84);
        Set(16 + 52, 1);
        Set(16 + 56, 108);
        Set(16 + 60, 5);
        std::memcpy(Bytes() + 80, "main", 4);
        // A define record is 16 bytes: name offset, name length, value offset, value length. It
        // ends at 100, where the name begins.
        Set(84, 100);
        Set(88, 1);
        Set(92, 104);
        Set(96, 1);
        std::memcpy(Bytes() + 100, "A", 1);
        std::memcpy(Bytes() + 104, "1", 1);
        const std::uint32_t module[] = {0x07230203, 0x10300, 0, 1, 0};
        // The module ends exactly at the end of the pack, 108 + 5 * 4 = 128, so one more word is
        // already out of bounds.
        std::memcpy(Bytes() + 108, module, sizeof module);
    }
    std::byte* Bytes() { return reinterpret_cast<std::byte*>(words.data()); }
    // `offset` is in bytes. The value is copied in the machine's own byte order.
    void Set(std::size_t offset, std::uint32_t value) { std::memcpy(Bytes() + offset, &value, 4); }
    // Views `words` without copying, so the span and any entries read from it are valid only while
    // this Pack lives.
    std::span<const std::byte> Span() { return {Bytes(), words.size() * 4}; }
};

struct Row {
    const char* what;
    // A plain function pointer, so the row lambdas cannot capture anything.
    void (*edit)(Pack&);
    const char* message;  // nullptr: accepted
};

TEST(SpirvPackReader, RejectsEveryFaultWithItsMessageAndAcceptsTheEdgeCases) {
    // Most rows sit on either side of a bound. A name of 4 bytes at 124 ends at 128 and fits,
    // while at 125 it does not. Offset 2 for the SPIR-V stays inside the pack, so only its
    // alignment can refuse it. A count of 0x40000000 words times 4 is 0 in 32 bits.
    const Row rows[] = {
        {"the unedited pack", [](Pack&) {}, nullptr},
        {"version 2", [](Pack& p) { p.Set(4, 2); }, "not a SPIR-V pack of this version"},
        {"another magic", [](Pack& p) { p.Set(0, 0x4b565053 ^ 0x20); }, "not a SPIR-V pack of this version"},
        {"total size one byte short", [](Pack& p) { p.Set(12, 127); }, "SPIR-V pack size does not match its header"},
        {"total size one byte long", [](Pack& p) { p.Set(12, 129); }, "SPIR-V pack size does not match its header"},
        {"more entries than fit", [](Pack& p) { p.Set(8, 2); }, "SPIR-V pack size does not match its header"},
        {"kind 0", [](Pack& p) { p.Set(16, 0); }, "unknown SPIR-V pack entry kind"},
        {"kind 4", [](Pack& p) { p.Set(16, 4); }, "unknown SPIR-V pack entry kind"},
        {"kind 3", [](Pack& p) { p.Set(16, 3); }, nullptr},
        {"kind 1", [](Pack& p) { p.Set(16, 1); }, nullptr},
        {"SPIR-V offset 2, words still inside", [](Pack& p) { p.Set(16 + 56, 2); },
         "SPIR-V pack entry exceeds the pack"},
        {"SPIR-V one word past the end", [](Pack& p) { p.Set(16 + 60, 6); }, "SPIR-V pack entry exceeds the pack"},
        {"SPIR-V word count that wraps 32 bits", [](Pack& p) { p.Set(16 + 60, 0x40000000); },
         "SPIR-V pack entry exceeds the pack"},
        {"name ending on the last byte", [](Pack& p) { p.Set(16 + 40, 124); }, nullptr},
        {"name one byte past the end", [](Pack& p) { p.Set(16 + 40, 125); }, "SPIR-V pack entry exceeds the pack"},
        {"name offset and length that wrap 32 bits",
         [](Pack& p) {
             // In 32 bits 0xfffffff0 + 0x20 is 0x10, which would look like a range inside the
             // pack.
             p.Set(16 + 40, 0xfffffff0);
             p.Set(16 + 44, 0x20);
         },
         "SPIR-V pack entry exceeds the pack"},
        {"define records past the end", [](Pack& p) { p.Set(16 + 52, 3); }, "SPIR-V pack entry exceeds the pack"},
        {"define count that wraps 32 bits", [](Pack& p) { p.Set(16 + 52, 0x10000001); },
         "SPIR-V pack entry exceeds the pack"},
        {"define value one byte past the end",
         [](Pack& p) {
             // 125 + 4 = 129, one byte past the end. The record itself is inside, so this reaches
             // the check on the define's text.
             p.Set(92, 125);
             p.Set(96, 4);
         },
         "SPIR-V pack define exceeds the pack"},
        {"define name past the end", [](Pack& p) { p.Set(84, 129); }, "SPIR-V pack define exceeds the pack"},
        {"define value ending on the last byte",
         [](Pack& p) {
             p.Set(92, 124);
             p.Set(96, 4);
         },
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row edits a new pack, so no change carries over to the next.
        Pack pack;
        row.edit(pack);
        // Success must leave the message as it was, so callers cannot expect it to be cleared.
        std::string error = "untouched";
        const std::vector<SpirvPackEntry> entries = ReadSpirvPack(pack.Span(), &error);
        if (row.message == nullptr) {
            EXPECT_EQ(entries.size(), 1u);
            EXPECT_EQ(error, "untouched");
        } else {
            EXPECT_TRUE(entries.empty());
            EXPECT_EQ(error, row.message);
            EXPECT_TRUE(ReadSpirvPack(pack.Span(), nullptr).empty());  // a null error pointer is fine
        }
    }
}

TEST(SpirvPackReader, AnEmptyPackAnswersNothingAndLeavesTheMessageAlone) {
    Pack pack;
    // With no entries the header alone is a complete pack, so the total size and the span both
    // shrink to 16 bytes. The result is empty as it is for a refused pack, and only the message
    // tells the two apart.
    pack.Set(8, 0);
    pack.Set(12, 16);
    std::string error = "untouched";
    EXPECT_TRUE(ReadSpirvPack(pack.Span().first(16), &error).empty());
    EXPECT_EQ(error, "untouched");
}

TEST(SpirvPackReader, ShortOrUnalignedSpansAreRefusedWhateverTheirContents) {
    Pack pack;
    std::string error;
    // 15 bytes is one short of the header.
    EXPECT_TRUE(ReadSpirvPack(pack.Span().first(15), &error).empty());
    EXPECT_EQ(error, "SPIR-V pack is truncated or unaligned");
    error.clear();
    EXPECT_TRUE(ReadSpirvPack({}, &error).empty());
    EXPECT_EQ(error, "SPIR-V pack is truncated or unaligned");
    // A valid pack one byte into a buffer: the words behind it could not be read in place.
    std::vector<std::uint32_t> shifted(33, 0);
    // The buffer is 4-aligned, so one byte further is not. Its 33 words leave room for the 1 + 128
    // bytes.
    auto* bytes = reinterpret_cast<std::byte*>(shifted.data());
    std::memcpy(bytes + 1, pack.Bytes(), 128);
    error.clear();
    EXPECT_TRUE(ReadSpirvPack({bytes + 1, 128}, &error).empty());
    EXPECT_EQ(error, "SPIR-V pack is truncated or unaligned");
}

TEST(SpirvPackReader, EntriesViewThePackBytesInPlace) {
    Pack pack;
    pack.Set(16 + 12, 1);
    pack.Set(16 + 16, 7);
    pack.Set(16 + 24, 8);
    pack.Set(16 + 32, 9);
    // With 9 in the low half, the 64-bit size is 0x100000000 + 9 = 0x100000009, so a reader that
    // took only 32 bits would return 9.
    pack.Set(16 + 36, 1);  // the high half of source_size
    const std::vector<SpirvPackEntry> entries = ReadSpirvPack(pack.Span(), nullptr);
    ASSERT_EQ(entries.size(), 1u);
    const SpirvPackEntry& entry = entries[0];
    EXPECT_EQ(entry.kind, 2u);
    EXPECT_EQ(entry.stage, 3u);
    EXPECT_EQ(entry.variant, 2u);
    EXPECT_EQ(entry.flags, 1u);
    EXPECT_EQ(entry.identity.source_id, 7u);
    EXPECT_EQ(entry.identity.secondary_hash, 8u);
    EXPECT_EQ(entry.identity.source_size, 0x100000009u);
    EXPECT_EQ(entry.name, "main");
    // Comparing addresses, not just text, proves that nothing was copied: the pack must outlive
    // its entries.
    EXPECT_EQ(static_cast<const void*>(entry.name.data()), pack.Bytes() + 80);
    ASSERT_EQ(entry.defines.size(), 1u);
    EXPECT_EQ(entry.defines[0].first, "A");
    EXPECT_EQ(entry.defines[0].second, "1");
    EXPECT_EQ(static_cast<const void*>(entry.defines[0].second.data()), pack.Bytes() + 104);
    ASSERT_EQ(entry.spirv.size(), 5u);
    EXPECT_EQ(static_cast<const void*>(entry.spirv.data()), pack.Bytes() + 108);
    EXPECT_EQ(entry.spirv[0], 0x07230203u);
}

}  // namespace
}  // namespace wexor::test
