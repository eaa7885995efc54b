// The SPVK writer against two readers: the runtime's ReadSpirvPack and the fixtures' independent Python
// reader (tests/fixtures/spirv_packs/spvk.py), which also checks the layout the built-in packs have
// (regions after the table, padded strings, nothing stored twice, empty names after the table, no defines
// at offset 0). The product's pass pack goes through the Python reader too.
#include "tools/spirv_pack/SpirvPackWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/shaders/BuiltinSpirvPacks.h"
#include "frelk/wexor/shaders/SpirvPack.h"
#include "tests/vuri/support/TempDir.h"

namespace wexor::test {
namespace {

using Frelk::Tools::SpirvPackWriterEntry;

// Two lowercase digits for each byte in memory order; size zero gives an empty string. The cast to
// unsigned char keeps a byte such as 0xff from being widened to a negative int, which would not
// fit the two digits.
std::string Hex(const void* data, std::size_t size) {
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<const unsigned char*>(data)[i]);
        text += digits;
    }
    return text;
}

// One entry as spvk.py's dump prints it.
template <typename Name, typename Defines, typename Words>
std::string Line(std::uint32_t kind, std::uint32_t stage, std::uint32_t variant, std::uint32_t flags,
                 const Frelk::RendererDuomar::PicaShaderSourceIdentity& identity, const Name& name,
                 const Defines& defines, const Words& spirv) {
    // The longest head fits: 41 characters of fixed text, four numbers of up to 10 digits and
    // three of up to 16 hex digits make 129, plus the terminator.
    char head[160];
    std::snprintf(head, sizeof head, "kind=%u stage=%u variant=%u flags=%u identity=%llx,%llx,%llx ", kind, stage,
                  variant, flags, static_cast<unsigned long long>(identity.source_id),
                  static_cast<unsigned long long>(identity.secondary_hash),
                  static_cast<unsigned long long>(identity.source_size));
    std::string line = std::string(head) + "name=" + Hex(name.data(), name.size()) + " defines=";
    // Names and values are printed as hex, so the separators cannot occur inside them. WIDTH=8 and
    // SCALE=3 give "5749445448:38;5343414c45:33".
    for (std::size_t i = 0; i < defines.size(); ++i) {
        line += (i == 0 ? "" : ";") + Hex(defines[i].first.data(), defines[i].first.size()) + ":" +
                Hex(defines[i].second.data(), defines[i].second.size());
    }
    // The body's size counts 32-bit words, hence the factor 4 for bytes.
    return line + " spirv=" + Hex(spirv.data(), spirv.size() * 4);
}

// What the Python reader prints for a pack file; empty with the exit status in `status` on refusal.
std::vector<std::string> PythonDump(const std::filesystem::path& pack, int* status) {
    // The quotes keep a path with spaces one argument, and 2>&1 puts the reader's error text among
    // the returned lines, where a failing test can print it.
    const std::string command =
        std::string("'") + WEXOR_PYTHON + "' '" + WEXOR_SPVK_PY + "' dump --layout '" + pack.string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<std::string> lines;
    if (pipe == nullptr) {
        *status = -1;
        return lines;
    }
    std::string text;
    char chunk[4096];
    // The chunk has no terminator, so exactly the bytes read are appended; a read of zero ends the
    // loop.
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        text.append(chunk, got);
    }
    *status = ::pclose(pipe);
    // Only text closed by a newline becomes a line: "a\nb\nc" gives "a" and "b".
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Five entries that cover kinds 1 to 3 and repeat content on purpose: 0 and 2 share name and body,
// 1 and 4 share a body, and 0 and 3 share the define name SCALE. Tests rely on these positions, so
// keep the order.
std::vector<SpirvPackWriterEntry> MixedEntries() {
    const std::vector<std::uint32_t> module{0x07230203, 0x10500, 0, 9, 0, 0x00020011, 1};
    const std::vector<std::uint32_t> other{0x07230203, 0x10300, 0, 9, 0};
    std::vector<SpirvPackWriterEntry> entries(5);
    entries[0] = {.kind = 2, .stage = 3, .variant = 2, .name = "#version 450\nvoid main() {}\n", .spirv = module};
    entries[0].defines = {{"WIDTH", "8"}, {"SCALE", "3"}};
    entries[1] = {.kind = 1, .flags = 1, .identity = {0x8000000000000001, 0xfedcba9876543210, 0x123}, .spirv = other};
    entries[2] = {.kind = 2, .stage = 2, .variant = 1, .name = "#version 450\nvoid main() {}\n", .spirv = module};
    // Five name bytes are no multiple of four, so padding is needed; the empty body and the empty
    // value of SCALE try the zero-length cases.
    entries[3] = {.kind = 3, .stage = 1, .variant = 2, .name = "abcde", .spirv = {}};
    entries[3].defines = {{"SCALE", ""}, {"W", "8"}};
    entries[4] = {.kind = 1, .identity = {1, 2, 3}, .spirv = other};
    return entries;
}

// One list of expected lines, made from the entries before writing, is held against both readers,
// so entry order counts as well as content.
TEST(SpirvPackWriter, WhatItWritesReadsTheSameHereAndInPythonWithTheBuiltInLayout) {
    const std::vector<SpirvPackWriterEntry> entries = MixedEntries();
    const std::vector<std::uint8_t> bytes = Frelk::Tools::WriteSpirvPack(entries);
    std::vector<std::string> expected;
    for (const SpirvPackWriterEntry& entry : entries) {
        expected.push_back(Line(entry.kind, entry.stage, entry.variant, entry.flags, entry.identity, entry.name,
                                entry.defines, entry.spirv));
    }

    // A byte vector promises no alignment for 32-bit words, so the pack is copied into a word
    // buffer rounded up: 17 bytes would take 5 words. The reader still gets the exact byte count.
    // The buffer must outlive the entries read, which point into it.
    std::vector<std::uint32_t> aligned((bytes.size() + 3) / 4);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    std::string error;
    const auto read =
        Frelk::Renderer::ReadSpirvPack({reinterpret_cast<const std::byte*>(aligned.data()), bytes.size()}, &error);
    EXPECT_EQ(error, "");
    std::vector<std::string> here;
    for (const auto& entry : read) {
        here.push_back(Line(entry.kind, entry.stage, entry.variant, entry.flags, entry.identity, entry.name,
                            entry.defines, entry.spirv));
    }
    EXPECT_EQ(here, expected);
    // Equal addresses show that the text is shared; equal content alone would also hold for two
    // stored copies.
    EXPECT_EQ(read[0].name.data(), read[2].name.data()) << "one text stored once";
    EXPECT_EQ(read[0].spirv.data(), read[2].spirv.data()) << "one body stored once";
    EXPECT_EQ(read[0].defines[1].first.data(), read[3].defines[0].first.data()) << "one define name stored once";

    vuri_test::TempDir folder;
    const std::filesystem::path pack = folder.Path() / "mixed.spvk";
    ASSERT_TRUE(Frelk::Tools::WriteSpirvPackFile(pack, bytes, &error)) << error;
    int status = 0;
    EXPECT_EQ(PythonDump(pack, &status), expected);
    EXPECT_EQ(status, 0);
}

// Pins every byte, so a change in a field's width or byte order fails: after the four letters come
// 1, 0 and 16 as little-endian 32-bit values.
TEST(SpirvPackWriter, AnEmptyPackIsTheSixteenByteHeader) {
    const std::vector<std::uint8_t> bytes = Frelk::Tools::WriteSpirvPack({});
    const std::vector<std::uint8_t> header{'S', 'P', 'V', 'K', 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0};
    EXPECT_EQ(bytes, header);
}

// 0 and 4 lie just outside the kinds 1 to 3 used above. Only the fourth entry is bad, so the check
// has to reach past valid ones, and the refusal is an exception, not an empty pack.
TEST(SpirvPackWriter, RefusesKindsNoReaderAccepts) {
    for (const std::uint32_t kind : {0u, 4u}) {
        std::vector<SpirvPackWriterEntry> entries = MixedEntries();
        entries[3].kind = kind;
        EXPECT_THROW(Frelk::Tools::WriteSpirvPack(entries), std::invalid_argument) << kind;
    }
}

TEST(SpirvPackWriter, AFailedWriteNamesThePackAndLeavesNothing) {
    vuri_test::TempDir folder;
    std::filesystem::create_directory(folder.Path() / "taken.spvk");  // a folder cannot be replaced by a file
    std::string error;
    EXPECT_FALSE(
        Frelk::Tools::WriteSpirvPackFile(folder.Path() / "taken.spvk", Frelk::Tools::WriteSpirvPack({}), &error));
    EXPECT_NE(error.find("taken.spvk"), std::string::npos) << error;
    // The one item left is the folder made above; a partly written or temporary file would make it
    // two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// Writes the embedded bytes out unchanged and compares, entry by entry, what Python prints with
// what the runtime reader finds in memory.
TEST(SpirvPackWriter, TheProductPassPackHasTheBuiltInLayoutInPython) {
    namespace Packs = Frelk::Renderer::BuiltinSpirvPacks;
    vuri_test::TempDir folder;
    const std::filesystem::path pack = folder.Path() / "pass.spvk";
    std::string error;
    ASSERT_TRUE(Frelk::Tools::WriteSpirvPackFile(pack, {Packs::PassPack, Packs::PassPackSize}, &error)) << error;
    int status = 0;
    const std::vector<std::string> lines = PythonDump(pack, &status);
    // The captured output includes the error text, so its last line usually tells why the reader
    // refused.
    EXPECT_EQ(status, 0) << (lines.empty() ? "" : lines.back());
    const auto entries = Frelk::Renderer::ReadSpirvPack(Packs::Bytes(Packs::PassPack, Packs::PassPackSize), nullptr);
    // The loop indexes the lines by entry number, so unequal counts must stop the test here.
    ASSERT_EQ(lines.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        EXPECT_EQ(lines[i], Line(entry.kind, entry.stage, entry.variant, entry.flags, entry.identity, entry.name,
                                 entry.defines, entry.spirv));
    }
}

}  // namespace
}  // namespace wexor::test
