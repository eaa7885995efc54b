// The dump PNG encoder against outside readers: the file's layout byte for byte where it is fixed (the
// IDAT compared decompressed, since another zlib may deflate differently), every chunk walked and its CRC
// checked by Python's zlib, a gradient read back by stb_image; the refused inputs; and the publication
// failures, none of which leaves a temporary or a partial file behind.
#include "frelk/wexor/texture_packs/VavareTextureDump.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/app/support/PythonOracle.h"
#include "tests/vuri/support/RenameFault.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using namespace Wexor::Renderer;
namespace fs = std::filesystem;

// The chars are converted one by one to unsigned bytes, so 0x89 in the PNG signature compares as
// 0x89 even where char is signed.
std::vector<std::uint8_t> Bytes(const fs::path& path) {
    const std::string text = vuri_test::ReadFile(path);
    return {text.begin(), text.end()};
}

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit
// an int. There is no bounds check: the caller must know that at + 3 lies inside the file.
std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// An empty result means that the call returned normally. An exception that is not a runtime_error
// passes through and fails the test.
std::string ThrownBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "";
}

// Walks the chunks, checks each CRC over type and data, and prints the chunk types, the IHDR fields and the
// decompressed IDAT in hexadecimal.
constexpr const char* kPngChecker = R"(import binascii, struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
at, types, idat = 8, [], b""
while at < len(data):
    (length,) = struct.unpack(">I", data[at:at + 4])
    kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
    (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
    assert crc == binascii.crc32(kind + body) & 0xFFFFFFFF, kind
    types.append(kind.decode())
    if kind == b"IHDR":
        ihdr = struct.unpack(">IIBBBBB", body)
    if kind == b"IDAT":
        idat += body
    at += 12 + length
print(" ".join(types), " ".join(str(v) for v in ihdr), zlib.decompress(idat).hex())
)";

TEST(VavareTextureDumpTest, TheTwoByOneExampleHasTheFixedLayoutAndPassesAChunkWalker) {
    vuri_test::TempDir dir;
    const fs::path path = dir.Path() / "two.png";
    const std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    WriteVavareTexturePng(path, 2, 1, pixels);
    const std::vector<std::uint8_t> file = Bytes(path);
    // 57 bytes is the size with an empty IDAT body: 8 of signature, 25 of IHDR (12 of framing and
    // 13 of fields), 12 of IDAT framing and 12 of IEND. Stopping here on a shorter file keeps the
    // fixed offsets below in range.
    ASSERT_GE(file.size(), 57u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
    EXPECT_EQ(BigEndian32(file, 8), 13u);
    EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "IHDR");
    EXPECT_EQ(BigEndian32(file, 16), 2u);
    EXPECT_EQ(BigEndian32(file, 20), 1u);
    // Eight bits a channel, colour type 6 (RGBA), then the compression, filter and interlace
    // methods, which are all 0.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 24, file.begin() + 29),
              (std::vector<std::uint8_t>{8, 6, 0, 0, 0}));
    // IHDR ends at 8 + 25 = 33, so the IDAT length is at 33, its type at 37 and its data at 41.
    // Later offsets move with this length.
    const std::uint32_t idat = BigEndian32(file, 33);
    EXPECT_EQ(std::string(file.begin() + 37, file.begin() + 41), "IDAT");
    ASSERT_EQ(file.size(), 57u + idat) << "signature, three chunks, nothing else";
    std::vector<std::uint8_t> inflated(64);
    // uncompress reads this as the room in the buffer and overwrites it with the bytes produced,
    // hence the resize before the comparison.
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &size, file.data() + 41, idat), Z_OK);
    inflated.resize(size);
    // The leading 0 is the row's filter type (none), so one row of two RGBA texels inflates to 1 +
    // 8 = 9 bytes.
    EXPECT_EQ(inflated, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(std::string(file.begin() + 49 + idat, file.begin() + 53 + idat), "IEND");
    // IEND has no data, so its CRC is the same in every PNG.
    EXPECT_EQ(std::vector<std::uint8_t>(file.end() - 4, file.end()),
              (std::vector<std::uint8_t>{0xAE, 0x42, 0x60, 0x82}));
    EXPECT_FALSE(fs::exists(dir.Path() / "two.png.tmp"));

    const auto walked = wexor_test::RunPython(kPngChecker, "'" + path.string() + "'");
    if (!walked) {
        // The skip stands after the byte checks, so those still run on a machine without Python.
        GTEST_SKIP() << "python3 is not available";
    }
    EXPECT_EQ(*walked, "IHDR IDAT IEND 2 1 8 6 0 0 0 000102030405060708\n");
}

// The four channels follow different formulas, so swapped channels, rows or columns would change
// the bytes. Alpha runs from 255 down to 192, which also shows a lost or premultiplied alpha.
TEST(VavareTextureDumpTest, AGradientReadsBackUnchangedThroughStbImage) {
    vuri_test::TempDir dir;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
                                         static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(255 - y)});
        }
    }
    const fs::path path = dir.Path() / "nested" / "gradient.png";  // the parent folder is created
    WritePng(path, 64, 64, pixels);
    const std::vector<std::uint8_t> file = Bytes(path);
    int width = 0;
    int height = 0;
    int channels = 0;
    // The deleter releases the image even when an assertion leaves the test early, and unique_ptr
    // does not call it for a null result.
    const std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4),
        stbi_image_free);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    // stb_image reports the channels stored in the file here, not the 4 requested, so this proves
    // that alpha was written.
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(std::memcmp(decoded.get(), pixels.data(), pixels.size()), 0);
}

TEST(VavareTextureDumpTest, ChunksAndRefusedInputs) {
    // The byte already present must survive, which shows that the chunk is appended and not
    // written over the buffer.
    std::vector<std::uint8_t> chunk = {0x55};
    AppendPngChunk(chunk, "IEND", {});
    EXPECT_EQ(chunk, (std::vector<std::uint8_t>{0x55, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}))
        << "12 bytes: the CRC covers the type, not the length";
    std::vector<std::uint8_t> word;
    AppendBigEndian32(word, 0x01020304);
    EXPECT_EQ(word, (std::vector<std::uint8_t>{1, 2, 3, 4}));

    vuri_test::TempDir dir;
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        std::size_t bytes;
    };
    // A 2x2 image needs exactly 16 bytes. The zero sizes come with 0 bytes, which matches width *
    // height * 4, so a byte count check alone would let them through.
    for (const Case& c : {Case{"zero width", 0, 1, 0}, Case{"zero height", 1, 0, 0}, Case{"one byte short", 2, 2, 15},
                          Case{"one byte long", 2, 2, 17}, Case{"a row too many", 2, 2, 24}}) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> pixels(c.bytes, 9);
        EXPECT_EQ(ThrownBy([&] { WritePng(dir.Path() / "bad.png", c.width, c.height, pixels); }),
                  "PNG encoder received invalid RGBA8 data");
        // The folder must still be empty after each refusal, so the input is checked before a
        // temporary is created.
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
}

TEST(VavareTextureDumpTest, PublicationFailuresLeaveNoTemporaryAndNameTheirCause) {
    vuri_test::TempDir dir;
    // 16 bytes are valid for 2x2, so every failure below comes from the file system and not from
    // the input check. The cases share one folder, and the first needs the destination to be
    // absent.
    const std::vector<std::uint8_t> pixels(16, 3);
    const fs::path destination = dir.Path() / "dump.png";
    const std::string temporary = destination.string() + ".tmp";

    {
        const vuri_test::RenameFault fault(temporary, EACCES);
        EXPECT_EQ(ThrownBy([&] { WritePng(destination, 2, 2, pixels); }),
                  "unable to publish texture dump: " + std::error_code(EACCES, std::generic_category()).message());
        // One hit shows that the error came from the injected fault and that the rename was not
        // tried again.
        EXPECT_EQ(fault.Hits(), 1);
    }
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(destination));

    // Another writer published the same name first: its regular file stands, and the call succeeds.
    vuri_test::WriteFile(destination, "first");
    {
        const vuri_test::RenameFault fault(temporary, EEXIST);
        EXPECT_EQ(ThrownBy([&] { WritePng(destination, 2, 2, pixels); }), "");
    }
    // The old content proves that the losing writer left the winner's file alone.
    EXPECT_EQ(vuri_test::ReadFile(destination), "first");
    EXPECT_FALSE(fs::exists(temporary));

    // A folder at the destination is no dump.
    const fs::path folder = dir.Path() / "folder.png";
    fs::create_directory(folder);
    // Only the start is compared, because the system's reason after it varies between platforms.
    EXPECT_EQ(ThrownBy([&] { WritePng(folder, 2, 2, pixels); }).rfind("unable to publish texture dump: ", 0), 0u);
    EXPECT_FALSE(fs::exists(folder.string() + ".tmp"));
    EXPECT_TRUE(fs::is_empty(folder));

    // A file where the parent folder should be.
    EXPECT_EQ(ThrownBy([&] {
                  WritePng(dir.Unreachable("below.png"), 2, 2, pixels);
              }).rfind("unable to create texture dump directory: ", 0),
              0u);

    // A temporary that cannot be opened names the destination.
    const fs::path blocked = dir.Path() / "blocked.png";
    // A folder under the temporary's name makes opening it for writing fail, whatever the user's
    // permissions.
    fs::create_directory(blocked.string() + ".tmp");
    EXPECT_EQ(ThrownBy([&] { WritePng(blocked, 2, 2, pixels); }), "unable to write texture dump " + blocked.string());
    EXPECT_FALSE(fs::exists(blocked));
}

}  // namespace
