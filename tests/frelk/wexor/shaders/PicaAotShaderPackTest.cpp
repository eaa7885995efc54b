/*
 * Checks the writer and loader of the shader pack file against each other and against a separate
 * Python reader. A pack is a 24-byte header, a table of 56-byte entries sorted by stage and
 * identity, then the SPIR-V bodies. The fixture writes a two-entry pack and has Python confirm it,
 * so its tests load, reorder or damage a file already known to be well formed. The writer tests
 * start from an empty folder and cover refused input, one identity under two stages, and failures
 * on disk, where old content has to stay and no temporary may remain.
 */
#include "frelk/wexor/shaders/PicaAotShaderPack.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>

#include "tests/app/support/PythonOracle.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/HostileFile.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

constexpr std::uint32_t kMagic = 0x07230203;
// 24 + 112 = 136, which is below 256, so the first entry's little-endian offset has one non-zero
// byte and the offset damage below can redirect it by changing that byte alone.
constexpr std::size_t kFirstBody = 24 + 56 * 2;  // the bodies of the two-entry pack start here

// Listed against the table order: the vertex shader is second here but first in the file. The
// bodies have six and seven words, so a mix-up also shows in the word counts. Tests rely on index
// 1 being the vertex shader.
std::vector<PicaAotShaderBinary> TwoShaders() {
    return {
        {PicaAotShaderStage::NriFragment, IdentifyPicaAotShaderSource("fragment b"), {kMagic, 1, 2, 3, 4, 5}},
        {PicaAotShaderStage::Vertex, IdentifyPicaAotShaderSource("vertex a"), {kMagic, 9, 8, 7, 6, 5, 4}},
    };
}

std::vector<char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // Load right after sees all the bytes. Truncation matters because the damage cases reuse one
    // path with different lengths.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A reader of its own, on Python's standard library: the header, the order of the table, the bodies laid
// one after the other right after it, each with its checksum (its own FNV-1a over the shader basis) and
// the SPIR-V magic, and a file that ends with the last body. Prints the schema and one line per entry.
constexpr const char* kPackReader = R"(import struct, sys
def fnv(data):
    h = 0x14650fb0739d0383
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
    return 1 if h <= 1 else h
data = open(sys.argv[1], 'rb').read()
def bad(reason):
    print('bad:', reason)
    sys.exit(0)
magic, version, schema, count, reserved = struct.unpack_from('<8s4I', data, 0)
if magic != b'WXPSAOT\0' or version != 1 or schema == 0 or count == 0 or reserved != 0:
    bad('header')
at = 24 + 56 * count
keys = []
lines = ['schema=%d' % schema]
for entry in range(count):
    stage, r1, sid, sec, size, words, r2, offset, checksum = struct.unpack_from('<2I3Q2I2Q', data, 24 + 56 * entry)
    if r1 or r2 or stage not in (1, 2, 3) or 0 in (sid, sec, size, words):
        bad('entry %d' % entry)
    if offset != at:
        bad('offset of entry %d' % entry)
    body = data[offset:offset + 4 * words]
    if len(body) != 4 * words or fnv(body) != checksum or struct.unpack_from('<I', body)[0] != 0x07230203:
        bad('body of entry %d' % entry)
    keys.append((stage, sid, sec, size))
    lines.append('%d %x %x %d %d' % (stage, sid, sec, size, words))
    at = offset + 4 * words
if keys != sorted(set(keys)):
    bad('order')
if at != len(data):
    bad('size')
print('\n'.join(lines))
)";

// What the reader must print for a pack of these binaries.
std::string Described(std::uint32_t schema, std::vector<PicaAotShaderBinary> binaries) {
    // Sorts its own copy by the four-part key the Python reader checks, so callers may pass the
    // binaries in whatever order they gave the writer.
    std::sort(binaries.begin(), binaries.end(), [](const auto& a, const auto& b) {
        return std::tuple(a.stage, a.identity.source_id, a.identity.secondary_hash, a.identity.source_size) <
               std::tuple(b.stage, b.identity.source_id, b.identity.secondary_hash, b.identity.source_size);
    });
    std::string text = "schema=" + std::to_string(schema) + "\n";
    for (const PicaAotShaderBinary& binary : binaries) {
        // The longest line fits: 10 digits of stage, 16 + 16 of hex, 20 + 20 of decimal, four
        // spaces, the line break and the terminator make 88.
        char line[128];
        std::snprintf(line, sizeof(line), "%u %llx %llx %llu %zu\n", static_cast<unsigned>(binary.stage),
                      static_cast<unsigned long long>(binary.identity.source_id),
                      static_cast<unsigned long long>(binary.identity.secondary_hash),
                      static_cast<unsigned long long>(binary.identity.source_size), binary.spirv.size());
        text += line;
    }
    // The last line break stays in: Python joins its lines without one at the end, and print adds
    // it.
    return text;
}

void ExpectPythonReads(const std::filesystem::path& path, std::uint32_t schema,
                       const std::vector<PicaAotShaderBinary>& binaries) {
    const auto printed = wexor_test::RunPython(kPackReader, "'" + path.string() + "'");
    // Fatal, but it returns from this helper alone. Called in SetUp it still keeps the test body
    // from running, as gtest skips the body after a fatal failure there.
    ASSERT_TRUE(printed.has_value()) << "python3 is installed by scripts/install-deps";
    EXPECT_EQ(*printed, Described(schema, binaries)) << path;
}

// The shader hash of a body, as the pack stores it, for damage that keeps a body's checksum right.
std::uint64_t ShaderHash(const char* bytes, std::size_t size) {
    std::uint64_t hash = 0x14650fb0739d0383ULL;
    for (std::size_t i = 0; i < size; ++i) {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
        // would flip the upper bits of the hash as well.
        hash = (hash ^ static_cast<std::uint8_t>(bytes[i])) * 0x100000001b3ULL;
    }
    // 0 and 1 both become 1, as in the Python reader, so a checksum of 0 cannot occur.
    return hash <= 1 ? 1 : hash;
}

class PicaAotShaderPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WritePicaAotShaderPack(path_, 7, TwoShaders(), &error)) << error;
        ExpectPythonReads(path_, 7, TwoShaders());
    }
    vuri_test::TempDir dir_;
    // Built from dir_, which must therefore stay declared before it. Nothing here creates the
    // "packs" folder, so the writer has to.
    std::filesystem::path path_ = dir_.Path() / "packs" / "title.wxps";
};

TEST_F(PicaAotShaderPackTest, LoadsWhatTheWriterWroteAndFindsByTextOrIdentity) {
    PicaAotShaderPack pack;
    // A lookup before any Load gives an empty result and needs no check by the caller.
    EXPECT_TRUE(pack.Find(PicaAotShaderStage::Vertex, "vertex a").empty());
    std::string error;
    ASSERT_TRUE(pack.Load(path_, &error)) << error;
    EXPECT_TRUE(pack.Loaded());
    EXPECT_EQ(pack.EntryCount(), 2u);
    EXPECT_EQ(pack.DescriptorSchemaVersion(), 7u);
    EXPECT_EQ(pack.Path(), path_);

    const auto vertex = pack.Find(PicaAotShaderStage::Vertex, "vertex a");
    EXPECT_EQ(std::vector<std::uint32_t>(vertex.begin(), vertex.end()), TwoShaders()[1].spirv);
    const auto byIdentity = pack.Find(PicaAotShaderStage::Vertex, IdentifyPicaAotShaderSource("vertex a"));
    // The same address, not just equal words: both lookups lead to one stored body rather than to
    // copies.
    EXPECT_EQ(byIdentity.data(), vertex.data());
    // The stage is part of the key.
    EXPECT_TRUE(pack.Find(PicaAotShaderStage::Fragment, "fragment b").empty());
    EXPECT_FALSE(pack.Find(PicaAotShaderStage::NriFragment, "fragment b").empty());

    pack.Clear();
    EXPECT_FALSE(pack.Loaded());
    // 0 is free to mean that no pack is loaded, because the writer refuses schema 0.
    EXPECT_EQ(pack.DescriptorSchemaVersion(), 0u);
}

TEST_F(PicaAotShaderPackTest, InputOrderDoesNotChangeTheFile) {
    auto reversed = TwoShaders();
    std::swap(reversed[0], reversed[1]);
    const std::filesystem::path other = dir_.Path() / "other.wxps";
    // The error text is optional; a null pointer is accepted.
    ASSERT_TRUE(WritePicaAotShaderPack(other, 7, reversed, nullptr));
    EXPECT_EQ(ReadBytes(other), ReadBytes(path_));
    ExpectPythonReads(other, 7, reversed);
}

TEST_F(PicaAotShaderPackTest, DamagedFilesAreRejectedWithTheirReasonAndLeaveThePackEmpty) {
    struct Case {
        const char* name;
        // Takes the bytes by reference because some cases change the length and not just the
        // content.
        std::function<void(std::vector<char>&)> damage;
        const char* error;
    };
    // Positions count from the first table entry at 24: its stage is at +0, its body offset at +40
    // and its checksum at +48. The second entry starts at 24 + 56 = 80. The flipped body bit is in
    // the second word, so the magic still holds and the checksum has to catch it.
    const Case cases[] = {
        {"header only", [](auto& bytes) { bytes.resize(24); }, "PICA AOT shader pack header is invalid"},
        {"too short", [](auto& bytes) { bytes.resize(23); }, "PICA AOT shader pack size is invalid"},
        {"magic", [](auto& bytes) { bytes[6] = 'X'; }, "PICA AOT shader pack magic is invalid"},
        {"appended byte", [](auto& bytes) { bytes.push_back(0); }, "PICA AOT shader pack is not word aligned"},
        {"body bit", [](auto& bytes) { bytes[kFirstBody + 5] ^= 1; }, "PICA AOT shader binary checksum is invalid"},
        {"offset into the table", [](auto& bytes) { bytes[24 + 40] = 24; }, "PICA AOT shader pack entry is invalid"},
        {"stage 4", [](auto& bytes) { bytes[24] = 4; }, "PICA AOT shader pack entry is invalid"},
        {"duplicate", [](auto& bytes) { std::copy_n(bytes.begin() + 24, 56, bytes.begin() + 80); },
         "PICA AOT shader pack has duplicate entries"},
        {"hashes right without the SPIR-V magic",
         [](auto& bytes) {
             bytes[kFirstBody] ^= 0x40;  // the vertex body of seven words: its magic, then its checksum recomputed
             const std::uint64_t hash = ShaderHash(bytes.data() + kFirstBody, 7 * 4);
             for (int i = 0; i < 8; ++i) {
                 // Stores the checksum lowest byte first, at 72 to 79. With it matching again, the
                 // missing magic is the one thing left to refuse.
                 bytes[24 + 48 + i] = static_cast<char>(hash >> (8 * i));
             }
         },
         "PICA AOT shader binary checksum is invalid"},
    };
    for (const Case& entry : cases) {
        std::vector<char> bytes = ReadBytes(path_);
        entry.damage(bytes);
        const std::filesystem::path damaged = dir_.Path() / "damaged.wxps";
        WriteBytes(damaged, bytes);
        PicaAotShaderPack pack;
        // Loads the intact pack first, so the empty state checked below proves that a failed Load
        // drops the earlier content.
        ASSERT_TRUE(pack.Load(path_, nullptr));
        std::string error;
        EXPECT_FALSE(pack.Load(damaged, &error)) << entry.name;
        EXPECT_EQ(error, entry.error) << entry.name;
        EXPECT_FALSE(pack.Loaded()) << entry.name;
        EXPECT_TRUE(pack.Path().empty()) << entry.name;
    }
    // A file beyond 512 MiB is refused by its size before anything is read (sparse: it holds no bytes).
    const std::filesystem::path huge = dir_.Path() / "huge.wxps";
    std::filesystem::copy_file(path_, huge);
    // One byte more than 512 MiB (536870912). The length is not a multiple of four either, so the
    // expected message also pins that the size limit is tested before the alignment.
    std::filesystem::resize_file(huge, 536870913);
    PicaAotShaderPack pack;
    std::string error;
    ASSERT_TRUE(pack.Load(path_, nullptr));
    EXPECT_FALSE(pack.Load(huge, &error));
    EXPECT_EQ(error, "PICA AOT shader pack size is invalid");
    EXPECT_FALSE(pack.Loaded());
    EXPECT_FALSE(pack.Load(dir_.Path() / "missing.wxps", &error));
    // The string still held the previous message, so an exact match shows that Load replaces the
    // text and does not append to it.
    EXPECT_EQ(error, "could not open PICA AOT shader pack: " + (dir_.Path() / "missing.wxps").string());
    // Kind first, before any open that could wait: a FIFO named as the pack never holds the start.
    for (const vuri_test::HostileKind kind :
         {vuri_test::HostileKind::Folder, vuri_test::HostileKind::Fifo, vuri_test::HostileKind::LinkToDevice}) {
        SCOPED_TRACE(vuri_test::HostileName(kind));
        // The kind's number goes into the name, so what an earlier round created is not in the
        // way.
        const std::filesystem::path odd = dir_.Path() / ("odd-" + std::to_string(static_cast<int>(kind)) + ".wxps");
        ASSERT_TRUE(vuri_test::MakeHostile(odd, kind));
        ASSERT_TRUE(pack.Load(path_, nullptr));
        EXPECT_FALSE(pack.Load(odd, &error));
        EXPECT_EQ(error, "could not open PICA AOT shader pack: " + odd.string() +
                             (kind == vuri_test::HostileKind::Folder ? " is a folder" : " is not a regular file"));
        EXPECT_FALSE(pack.Loaded());
    }
}

TEST(PicaAotShaderPackWriterTest, RefusesIncompleteOrInvalidInput) {
    vuri_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "pack.wxps";
    auto twice = TwoShaders();
    twice.push_back(twice.front());
    auto noMagic = TwoShaders();
    // The rest of the body and its identity stay intact, so the refusal comes from the first word.
    noMagic[0].spirv[0] = 0;
    auto emptyText = TwoShaders();
    emptyText[0].identity = IdentifyPicaAotShaderSource("");
    struct Case {
        const char* name;
        std::uint32_t schema;
        std::vector<PicaAotShaderBinary> binaries;
        const char* error;
    };
    // The first two cases fail on the input as a whole, the others on a single entry, and the two
    // groups have different messages.
    const Case cases[] = {
        {"schema 0", 0, TwoShaders(), "PICA AOT shader pack input is incomplete"},
        {"no binaries", 1, {}, "PICA AOT shader pack input is incomplete"},
        {"same shader twice", 1, twice, "PICA AOT shader pack contains an invalid entry"},
        {"no magic", 1, noMagic, "PICA AOT shader pack contains an invalid entry"},
        {"empty text", 1, emptyText, "PICA AOT shader pack contains an invalid entry"},
    };
    for (const Case& entry : cases) {
        std::string error;
        EXPECT_FALSE(WritePicaAotShaderPack(path, entry.schema, entry.binaries, &error)) << entry.name;
        EXPECT_EQ(error, entry.error) << entry.name;
        // The cases share one path, so a refused call must not leave even a partial file there.
        EXPECT_FALSE(std::filesystem::exists(path)) << entry.name;
    }
}

}  // namespace
}  // namespace Frelk::Wexor

namespace Frelk::Wexor {
namespace {

TEST(PicaAotShaderPackWriterTest, TheSameIdentityUnderTheTwoFragmentStagesIsTwoEntries) {
    vuri_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "fragments.wxps";
    const PicaAotShaderSourceIdentity identity = IdentifyPicaAotShaderSource("fragment");
    // The identity is the same in both, so the lengths, five and six words, are what tells below
    // which body a lookup returned.
    const std::vector<PicaAotShaderBinary> binaries = {
        {PicaAotShaderStage::NriFragment, identity, {kMagic, 3, 3, 3, 3}},
        {PicaAotShaderStage::Fragment, identity, {kMagic, 2, 2, 2, 2, 2}},
    };
    std::string error;
    ASSERT_TRUE(WritePicaAotShaderPack(path, 1, binaries, &error)) << error;
    ExpectPythonReads(path, 1, binaries);
    PicaAotShaderPack pack;
    ASSERT_TRUE(pack.Load(path, &error)) << error;
    EXPECT_EQ(pack.EntryCount(), 2u);
    EXPECT_EQ(pack.Find(PicaAotShaderStage::Fragment, identity).size(), 6u);
    EXPECT_EQ(pack.Find(PicaAotShaderStage::NriFragment, "fragment").size(), 5u);
    EXPECT_TRUE(pack.Find(PicaAotShaderStage::Vertex, identity).empty());
}

// A directory at the path cannot be replaced by the rename: the writer says so and removes its temporary.
TEST(PicaAotShaderPackWriterTest, AFailedRenameLeavesTheDirectoryAndNoTemporary) {
    vuri_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "taken.wxps";
    std::filesystem::create_directory(path);
    // Gives the directory content that must survive the failed rename.
    vuri_test::WriteFile(path / "keep", "kept");
    std::string error;
    EXPECT_FALSE(WritePicaAotShaderPack(path, 1, TwoShaders(), &error));
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The reason after it comes from the system, so just its presence is checked.
    EXPECT_EQ(error.rfind("could not publish PICA AOT shader pack: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("could not publish PICA AOT shader pack: ").size());
    EXPECT_EQ(vuri_test::ReadFile(path / "keep"), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "taken.wxps.tmp"));
}

// A file-size limit below the new pack fails the write itself, which even root cannot bypass; the old pack
// stays byte for byte. Process-wide, so it runs in its own process.
TEST(PicaAotShaderPackWriterTest, AFailedWriteKeepsTheOldPackAndLeavesNoTemporary) {
    WEXOR_REQUIRE_ISOLATED("frelk_shaders_aot_write_failure");
    vuri_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "title.wxps";
    ASSERT_TRUE(WritePicaAotShaderPack(path, 1, TwoShaders(), nullptr));
    const std::vector<char> old = ReadBytes(path);
    std::vector<PicaAotShaderBinary> larger = TwoShaders();
    // Grows the body from 6 to 4096 words, 16384 bytes, well over the limit of 4096 set below. The
    // first word keeps its magic, so the input is still valid and the failure comes from the
    // write.
    larger[0].spirv.resize(4096, 0x11);

    // By default this signal ends the process when a write passes the limit; ignored, the write
    // returns an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Lowers the soft limit alone. The hard limit stays, so the old value can be restored without
    // privileges.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string error;
    const bool written = WritePicaAotShaderPack(path, 2, larger, &error);
    // Restored before any result is checked, so that gtest's own output to a file is not cut by
    // the limit.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, "could not write PICA AOT shader pack");
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "title.wxps.tmp"));
}

}  // namespace
}  // namespace Frelk::Wexor
