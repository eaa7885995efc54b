// The room shadow shell file: the validity rules that gate encoding, every refusal of the decoder in its
// order (on bytes resealed with a correct checksum, so that only the field under test is wrong), the
// checksum against a Python FNV-1a, the cache path, and the cache's load and save.
#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/app/support/PythonOracle.h"
#include "tests/frelk/wexor/shadows/support/RoomShadowFixtures.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Frelk::RendererDuomar::DecodeRoomShadowShell;
using Frelk::RendererDuomar::EncodeRoomShadowShell;
using Frelk::RendererDuomar::LoadRoomShadowShell;
using Frelk::RendererDuomar::RoomShadowShell;
using Frelk::RendererDuomar::RoomShadowShellPath;
using Frelk::RendererDuomar::SaveRoomShadowShell;
using room_shadow_test::SmallShell;
using Bytes = std::vector<std::uint8_t>;

// SmallShell() called without arguments has to carry this same key and be an interior shell,
// because its encoded bytes are decoded below with kKey and true.
constexpr std::uint64_t kKey = 0x1a2b;

// Computes the checksum separately from the encoder, so the tests can reseal edited bytes and
// predict a digest. The xor comes before the multiply, the product wraps modulo 2^64, and the
// start value and multiplier have to stay equal to those in the Python script further down.
std::uint64_t Fnv(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (std::size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 0x100000001b3ull;
    }
    return h;
}

// Writes the low byte first whatever the host's byte order, so value 63 with width 4 becomes 3f 00
// 00 00. It overwrites in place and does not grow the vector: offset + width must lie within
// bytes, and width must not exceed 8.
void PutLe(Bytes& bytes, std::size_t offset, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Rewrites the trailing checksum over whatever the bytes now hold.
void Reseal(Bytes& bytes) {
    // The last 8 bytes hold the checksum and are left out of their own hash. The vector must hold
    // at least 8 bytes, or the unsigned subtraction wraps. Call this after the last edit, since a
    // later change makes the checksum wrong again.
    PutLe(bytes, bytes.size() - 8, Fnv(bytes.data(), bytes.size() - 8), 8);
}

// Puts raw bytes at a cache path without going through SaveRoomShadowShell, so a test can plant a
// file that saving would not produce. An existing file is truncated, and the temporary stream
// closes at the end of the statement, so the bytes are written out before a following load.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(RoomShadowShellFile, AShellWithoutPositionsIsFortyEightBytesAndDecodesWithoutBounds) {
    RoomShadowShell empty;
    empty.room_key = kKey;
    empty.resolution = 512;
    empty.interior = true;
    const Bytes bytes = EncodeRoomShadowShell(empty);
    // 40 bytes of header plus the 8-byte checksum, with nothing between them.
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RSSH");
    const auto decoded = DecodeRoomShadowShell(bytes, kKey, true);
    ASSERT_NE(decoded, nullptr);
    EXPECT_FALSE(decoded->has_bounds);
    // Without positions there is no minimum or maximum to take, so the bounds must stay at zero
    // rather than at some starting extreme.
    EXPECT_EQ(decoded->bounds_min, (std::array<float, 3>{}));
    EXPECT_EQ(decoded->bounds_max, (std::array<float, 3>{}));
    EXPECT_TRUE(decoded->positions.empty());
    EXPECT_TRUE(decoded->sector_masks.empty());
}

TEST(RoomShadowShellFile, DecodingGivesBackEveryFieldWithRecomputedBoundsAndTheChecksumAsDigest) {
    const RoomShadowShell shell = SmallShell();
    const Bytes bytes = EncodeRoomShadowShell(shell);
    // Each vertex takes 12 bytes (three floats) and each triangle 20 (three 4-byte indices and an
    // 8-byte mask). Four vertices and two triangles give 48 + 48 + 40 = 136 bytes, which leaves no
    // room for stored bounds.
    ASSERT_EQ(bytes.size(), 48u + 12 * 4 + 20 * 2);
    const auto decoded = DecodeRoomShadowShell(bytes, kKey, true);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->positions, shell.positions);
    EXPECT_EQ(decoded->indices, shell.indices);
    EXPECT_EQ(decoded->sector_masks, shell.sector_masks);
    EXPECT_EQ(decoded->resolution, 512u);
    // The digest is the hash of everything before the trailing checksum, so it identifies the
    // content without a second pass over the mesh.
    EXPECT_EQ(decoded->digest, Fnv(bytes.data(), bytes.size() - 8));
    EXPECT_TRUE(decoded->has_bounds);
    EXPECT_EQ(decoded->bounds_min, (std::array<float, 3>{-7.25f, -3.0f, -9.0f}));
    EXPECT_EQ(decoded->bounds_max, (std::array<float, 3>{12.5f, 40.0f, 2.0f}));
}

// Each case damages a fresh small shell in one respect and expects the encoder to answer with an
// empty vector, its only sign of failure here.
TEST(RoomShadowShellFile, ShellsBreakingAValidityRuleDoNotEncode) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::function<void(RoomShadowShell&)> damage;
    } cases[] = {
        {"resolution 7", [](RoomShadowShell& s) { s.resolution = 7; }},
        {"resolution 2049", [](RoomShadowShell& s) { s.resolution = 2049; }},
        {"one index too few", [](RoomShadowShell& s) { s.indices.pop_back(); }},
        {"one mask too many", [](RoomShadowShell& s) { s.sector_masks.push_back(0); }},
        {"a NaN coordinate", [nan](RoomShadowShell& s) { s.positions[3][1] = nan; }},
        {"an infinite coordinate", [inf](RoomShadowShell& s) { s.positions[0][2] = -inf; }},
        {"a coordinate above 1e8", [](RoomShadowShell& s) { s.positions[1][0] = 1.5e8f; }},
        {"an index equal to the vertex count", [](RoomShadowShell& s) { s.indices[4] = 4; }},
        {"an exterior shell with a non-zero mask",
         [](RoomShadowShell& s) {
             s.interior = false;
             // Two masks keep the count right for two triangles, so only the non-zero value breaks
             // a rule. The first mask is zero, so a check of the first triangle alone would miss
             // it.
             s.sector_masks = {0, 1};
         }},
        {"more than 500,000 triangles",
         [](RoomShadowShell& s) {
             // Masks and indices grow together, one mask to three indices, and index 0 is a valid
             // vertex. The triangle count is then the only thing out of range.
             s.sector_masks.assign(500'001, 0);
             s.indices.assign(3 * 500'001, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RoomShadowShell shell = SmallShell();
        c.damage(shell);
        EXPECT_TRUE(EncodeRoomShadowShell(shell).empty());
    }
    // The limits themselves still encode.
    RoomShadowShell edge = SmallShell();
    // The ranges are inclusive: resolution 8 to 2048, and coordinates from -1e8 to 1e8.
    edge.resolution = 8;
    edge.positions[1][0] = 1e8f;
    edge.positions[2][0] = -1e8f;
    EXPECT_FALSE(EncodeRoomShadowShell(edge).empty());
    edge.resolution = 2048;
    EXPECT_FALSE(EncodeRoomShadowShell(edge).empty());
}

TEST(RoomShadowShellFile, TheDecoderRefusesEveryDamagedOrStaleFile) {
    const Bytes valid = EncodeRoomShadowShell(SmallShell());
    const Bytes exterior = EncodeRoomShadowShell(SmallShell(kKey, false));
    // The table below does iterator arithmetic such as valid.begin() + 47, which would be
    // undefined on an empty vector, so a failed encode has to stop the test here.
    ASSERT_FALSE(valid.empty());
    ASSERT_FALSE(exterior.empty());
    // Offsets for the small shell: positions start at 40 after the header, indices at 40 + 48 =
    // 88, masks at 88 + 24 = 112, and the checksum at 128.
    const std::size_t positions = 40, indices = 40 + 12 * 4, masks = indices + 12 * 2;
    const struct {
        const char* name;
        Bytes bytes;
        // The key and variant the caller asks for, not what the bytes contain. Undamaged bytes
        // with a different request cover the stale cases.
        std::uint64_t key;
        bool interior;
    } cases[] = {
        {"47 bytes", Bytes(valid.begin(), valid.begin() + 47), kKey, true},
        {"28,000,049 bytes",
         [&] {
             Bytes b = valid;
             // One byte above the largest possible shell: 48 + 12 * 1,500,000 + 20 * 500,000 =
             // 28,000,048.
             b.resize(28'000'049);
             return b;
         }(),
         kKey, true},
        {"another magic",
         [&] {
             Bytes b = valid;
             b[3] = 'X';
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"version 2",
         [&] {
             Bytes b = valid;
             // The version is the 4-byte field right after the magic, at offset 4.
             PutLe(b, 4, 2, 4);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"another key under the right name", valid, kKey + 1, true},
        {"sector count 63",
         [&] {
             Bytes b = valid;
             // Offset 16 follows the 8-byte key at offset 8. The masks have 64 bits, one for each
             // sector, so another count would not fit them.
             PutLe(b, 16, 63, 4);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"resolution 7",
         [&] {
             Bytes b = valid;
             PutLe(b, 20, 7, 4);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"resolution 2049",
         [&] {
             Bytes b = valid;
             PutLe(b, 20, 2049, 4);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"the interior file asked for as exterior", valid, kKey, false},
        {"the exterior file asked for as interior", exterior, kKey, true},
        {"an interior field of 2",
         [&] {
             Bytes b = valid;
             // The interior field takes only 0 or 1; another non-zero value does not pass as true.
             PutLe(b, 32, 2, 4);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"a non-zero reserved field",
         [&] {
             Bytes b = valid;
             PutLe(b, 36, 1, 4);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"one byte more than 48 + 12V + 20T",
         [&] {
             Bytes b = valid;
             // The extra byte goes in just before the checksum, so the last 8 bytes are still the
             // checksum and Reseal covers the new byte. The counts in the header still call for
             // 136 bytes, but the file has 137.
             b.insert(b.end() - 8, 0);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"one byte less than 48 + 12V + 20T",
         [&] {
             Bytes b = valid;
             // Removes the last byte of the last mask, at offset 127, and keeps the checksum field
             // whole.
             b.erase(b.end() - 9);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"a vertex count beyond 1,500,000",
         [&] {
             Bytes b = valid;
             // Only the count changes, not the data, so the header now also asks for far more
             // bytes than the 136 present. The decoder must refuse without reading positions from
             // beyond the end.
             PutLe(b, 24, 1'500'001, 4);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"a triangle count beyond 500,000",
         [&] {
             Bytes b = valid;
             PutLe(b, 28, 500'001, 4);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"a wrong checksum",
         [&] {
             Bytes b = valid;
             // This case is deliberately not resealed: the content is intact and only the stored
             // checksum differs.
             b.back() ^= 1;
             return b;
         }(),
         kKey, true},
        {"an index equal to the vertex count",
         [&] {
             Bytes b = valid;
             // The sixth and last index, at offset 88 + 20 = 108. With four vertices the valid
             // values are 0 to 3, so 4 is the first one out of range.
             PutLe(b, indices + 4 * 5, 4, 4);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"a NaN coordinate",
         [&] {
             Bytes b = valid;
             // The y coordinate of the first vertex, overwritten with the bit pattern of a quiet
             // NaN.
             PutLe(b, positions + 4, 0x7fc00000u, 4);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"a coordinate of 1.5e8",
         [&] {
             Bytes b = valid;
             const float big = 1.5e8f;
             std::uint32_t bits;
             // Copies the bits of the float, since passing the float itself to PutLe would convert
             // its value to an integer.
             std::memcpy(&bits, &big, 4);
             PutLe(b, positions, bits, 4);
             Reseal(b);
             return b;
         }(),
         kKey, true},
        {"an exterior file with a non-zero mask",
         [&] {
             Bytes b = exterior;
             // The mask of the second triangle, at offset 120. Bit 40 lies in the upper half, so a
             // check of the low 32 bits alone would miss it.
             PutLe(b, masks + 8, 1ull << 40, 8);
             Reseal(b);
             return b;
         }(),
         kKey, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeRoomShadowShell(c.bytes, c.key, c.interior), nullptr);
    }
}

// Nothing is resealed here, so the checksum has to catch whatever the field checks let through.
// Each hash step is reversible modulo 2^64 because the multiplier is odd, so a change to one byte
// always changes the final hash and no flip can slip by through a collision.
TEST(RoomShadowShellFile, FlippingAnyByteOfAValidFileRefusesIt) {
    const Bytes valid = EncodeRoomShadowShell(SmallShell());
    ASSERT_NE(DecodeRoomShadowShell(valid, kKey, true), nullptr);
    for (std::size_t i = 0; i < valid.size(); ++i) {
        // The lowest and the highest bit of each byte, which makes 272 damaged copies of the
        // 136-byte file.
        for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
            Bytes damaged = valid;
            damaged[i] ^= flip;
            EXPECT_EQ(DecodeRoomShadowShell(damaged, kKey, true), nullptr) << "byte " << i << " flip " << int(flip);
        }
    }
}

TEST(RoomShadowShellFile, TheChecksumIsTheFnv1aOfAPythonOracle) {
    vuri_test::TempDir dir;
    const Bytes bytes = EncodeRoomShadowShell(SmallShell());
    const fs::path file = dir.Path() / "shell.bin";
    WriteBytes(file, bytes);
    // Python integers do not wrap, so the script masks to 64 bits after each multiply. It prints
    // two values: the hash it computed and the checksum stored in the file.
    const auto printed = wexor_test::RunPython(R"(import struct, sys
data = open(sys.argv[1], "rb").read()
h = 0x14650fb0739d0383
for byte in data[:-8]:
    h = ((h ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
print("%016x %016x" % (h, struct.unpack("<Q", data[-8:])[0]))
)",
                                               "'" + file.string() + "'");
    if (!printed) {
        GTEST_SKIP() << "python3 is not available";
    }
    const auto decoded = DecodeRoomShadowShell(bytes, kKey, true);
    ASSERT_NE(decoded, nullptr);
    char expected[64];
    // The digest appears twice so that one comparison checks both printed values against it. The
    // casts match %llx on platforms where std::uint64_t is unsigned long.
    std::snprintf(expected, sizeof(expected), "%016llx %016llx\n", static_cast<unsigned long long>(decoded->digest),
                  static_cast<unsigned long long>(decoded->digest));
    EXPECT_EQ(*printed, expected);
}

TEST(RoomShadowShellFile, TheCachePathNamesTheKeyInHexAndTheExteriorVariant) {
    const fs::path cache = "/cache/renderer";
    // The key is padded with zeros to 16 hex digits, and only the exterior variant gets a suffix,
    // so both variants of one room can sit side by side in the cache.
    EXPECT_EQ(RoomShadowShellPath(cache, 0x1a2b, false),
              fs::path("/cache/renderer/shadow-shells/0000000000001a2b-exterior.bin"));
    EXPECT_EQ(RoomShadowShellPath(cache, 0x1a2b, true), fs::path("/cache/renderer/shadow-shells/0000000000001a2b.bin"));
    EXPECT_EQ(RoomShadowShellPath(cache, 0xfedcba9876543210ull, true).filename(), "fedcba9876543210.bin");
}

TEST(RoomShadowShellFile, SaveThenLoadGivesTheSameShellForItsOwnKeyAndVariantOnly) {
    vuri_test::TempDir dir;
    for (const bool interior : {true, false}) {
        SCOPED_TRACE(interior ? "interior" : "exterior");
        RoomShadowShell shell = SmallShell(kKey, interior);
        const Bytes bytes = EncodeRoomShadowShell(shell);
        // Fills in the digest that loading should report, taken from the encoded bytes.
        shell.digest = Fnv(bytes.data(), bytes.size() - 8);
        // Starts with text in it, to show that a successful save clears the message.
        std::string error = "stale";
        ASSERT_TRUE(SaveRoomShadowShell(dir.Path(), shell, &error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_TRUE(fs::exists(RoomShadowShellPath(dir.Path(), kKey, interior)));
        const auto loaded = LoadRoomShadowShell(dir.Path(), kKey, interior);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->digest, shell.digest);
        EXPECT_EQ(loaded->positions, shell.positions);
        EXPECT_EQ(loaded->sector_masks, shell.sector_masks);
        EXPECT_EQ(LoadRoomShadowShell(dir.Path(), kKey + 1, interior), nullptr);
    }
    // A file saved for one key, copied under another key's name, is stale there.
    fs::copy_file(RoomShadowShellPath(dir.Path(), kKey, true), RoomShadowShellPath(dir.Path(), 0x77, true));
    // The copy has a valid checksum, but its header still holds kKey, so the key in the file
    // decides and not the file name.
    EXPECT_EQ(LoadRoomShadowShell(dir.Path(), 0x77, true), nullptr);
    // No temporary is left beside the three files.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "shadow-shells")) {
        EXPECT_EQ(entry.path().extension(), ".bin");
        ++files;
    }
    // The interior file, the exterior file and the copy under 0x77.
    EXPECT_EQ(files, 3u);
}

TEST(RoomShadowShellFile, LoadRefusesOtherResolutionsSizesAndDamage) {
    vuri_test::TempDir dir;
    const fs::path path = RoomShadowShellPath(dir.Path(), kKey, true);

    RoomShadowShell low = SmallShell();
    // A resolution of 256 is valid for the format, so encoding and decoding accept it. Loading is
    // stricter and treats such a cache file as unusable.
    low.resolution = 256;
    const Bytes low_bytes = EncodeRoomShadowShell(low);
    const auto decoded = DecodeRoomShadowShell(low_bytes, kKey, true);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->resolution, 256u);
    WriteBytes(path, low_bytes);
    EXPECT_EQ(LoadRoomShadowShell(dir.Path(), kKey, true), nullptr);

    Bytes flipped = EncodeRoomShadowShell(SmallShell());
    // The checksum is left as it was, so this file is damaged as well as carrying a non-zero
    // reserved field.
    flipped[36] ^= 0x01;  // the reserved field
    WriteBytes(path, flipped);
    EXPECT_EQ(LoadRoomShadowShell(dir.Path(), kKey, true), nullptr);

    // Beyond the largest possible shell the file is refused by its size alone (sparse: nothing is read).
    WriteBytes(path, EncodeRoomShadowShell(SmallShell()));
    // Shows that the file loads before it is stretched, so the refusal that follows comes from the
    // resize.
    ASSERT_NE(LoadRoomShadowShell(dir.Path(), kKey, true), nullptr);
    fs::resize_file(path, 28'000'049);
    EXPECT_EQ(LoadRoomShadowShell(dir.Path(), kKey, true), nullptr);

    fs::remove(path);
    EXPECT_EQ(LoadRoomShadowShell(dir.Path(), kKey, true), nullptr);
    // An empty cache directory gives a null result, like a missing file.
    EXPECT_EQ(LoadRoomShadowShell(fs::path(), kKey, true), nullptr);
    // The file was removed above, so its full path, .bin name included, can now become a
    // directory.
    fs::create_directories(path);  // a folder where the file should be
    EXPECT_EQ(LoadRoomShadowShell(dir.Path(), kKey, true), nullptr);
}

TEST(RoomShadowShellFile, SaveReportsItsOwnErrorsAndTheWritersAndWritesNothingOnFailure) {
    vuri_test::TempDir dir;
    std::string error;
    EXPECT_FALSE(SaveRoomShadowShell(fs::path(), SmallShell(), &error));
    EXPECT_EQ(error, "cache directory is empty");

    RoomShadowShell invalid = SmallShell();
    // Far beyond the four vertices, so the shell fails validation.
    invalid.indices[0] = 99;
    EXPECT_FALSE(SaveRoomShadowShell(dir.Path(), invalid, &error));
    EXPECT_EQ(error, "invalid shell mesh");
    // Validation comes before any work on disk: not even the folder is created for an invalid
    // shell.
    EXPECT_FALSE(fs::exists(dir.Path() / "shadow-shells"));
    // The error pointer is optional, on the failing path too.
    EXPECT_FALSE(SaveRoomShadowShell(dir.Path(), invalid, nullptr));

    // A cache folder below a regular file cannot be created: the writer's own message comes through.
    error.clear();
    // The message was cleared first because it still held the text of the previous failure, which
    // would satisfy the check below by itself.
    EXPECT_FALSE(SaveRoomShadowShell(dir.Unreachable("cache"), SmallShell(), &error));
    EXPECT_FALSE(error.empty());

    // A failed save leaves the old file as it was.
    ASSERT_TRUE(SaveRoomShadowShell(dir.Path(), SmallShell(), nullptr));
    EXPECT_FALSE(SaveRoomShadowShell(dir.Path(), invalid, nullptr));
    // The invalid shell has the same key and variant and so the same path; the earlier file must
    // still load after the refused save.
    EXPECT_NE(LoadRoomShadowShell(dir.Path(), kKey, true), nullptr);
}

}  // namespace
