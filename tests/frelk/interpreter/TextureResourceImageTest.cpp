// Texture images named by resource path or hash, from a small folder archive of legacy texture files:
// what they load as, that nothing is read past a resource's end, and masks and blended replacements
// registered under their names.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frelk/resource/Texture.h"
#include "tests/frelk/interpreter/TextureFixture.h"
#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/resource/support/ResourceTestEnvironment.h"
#include "vuri/resource/ResourceLoader.h"
#include "vuri/resource/ResourceManager.h"
#include "vuri/utils/Crc64.h"

namespace wexor::test {
namespace {

using Frelk::Interpreter;
using namespace texture_commands;

// Small texture files are written into a folder archive, and display-list commands then name them
// by path or hash, so that resource lookup, loading, import and upload run together. The fixture
// builds the files, starts the resource manager on the folder and registers the texture factories
// before a test issues a command. A set-image command makes the resource's pixels pending, a load
// moves them into a slot along with their metadata, and an import converts or passes them on to
// the recording graphics API. Failures are observed through captured log text and through state
// that must stay unchanged.
void PutWord(std::string& out, std::uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) {
        out.push_back(static_cast<char>((value >> (8 * byte)) & 0xFF));
    }
}

// A version-1 texture file; `declared` is the image data size written into it.
std::string TextureFile(std::uint32_t type, std::uint32_t width, std::uint32_t height, std::uint32_t flags,
                        const std::string& data, std::uint32_t declared, float hscale = 1.0f, float vscale = 1.0f) {
    std::string payload;
    PutWord(payload, type);
    PutWord(payload, width);
    PutWord(payload, height);
    PutWord(payload, flags);
    for (const float factor : {hscale, vscale}) {
        std::uint32_t bits = 0;
        // Copying the bits keeps the float's exact representation: 1.0 becomes 0x3F800000 and is
        // written low byte first as 00 00 80 3F.
        std::memcpy(&bits, &factor, sizeof(bits));
        PutWord(payload, bits);
    }
    // The declared size is written as given and is not taken from the data, which lets a caller
    // produce a file that promises more than it contains.
    PutWord(payload, declared);
    payload += data;
    return VuriTest::MakeResource("VTEX", 1, payload);
}

// Red, green, blue, white: four opaque RGBA16 texels.
const std::string kRow("\xF8\x01\x07\xC1\x00\x3F\xFF\xFF", 8);

// Adds a resource manager and a folder of prepared textures to the base fixture. A file at
// res/textures/row is the resource textures/row, and commands name it with the __VRS__ prefix.
class TextureResourceImageTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        env_.WriteFile("res/textures/row", TextureFile(2, 4, 1, 0, kRow, 8));
        // Same 8 bytes of data as the row texture, but 64 are declared, so loading it has to fail.
        env_.WriteFile("res/textures/broken", TextureFile(2, 4, 1, 0, kRow, 64));
        // Its fields end inside the scale factors.
        env_.WriteFile("res/textures/truncated", TextureFile(2, 4, 1, 0, "", 0).substr(0, 64 + 18));
        env_.WriteFile("res/textures/rgba",
                       TextureFile(1, 2, 1, 0, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 8));
        // Type and layout match the texture above, but the file sets flag 1 itself, which takes a
        // different route through the metadata.
        env_.WriteFile("res/textures/raw",
                       TextureFile(1, 2, 1, 1, std::string("\x10\x20\x30\x40\x50\x60\x70\x80", 8), 8));
        // A 4 x 2 RGBA8 replacement of a 2 x 1 16-bit texture: four bytes for every source byte across,
        // two rows for every source row.
        std::string scaled;
        for (int pixel = 0; pixel < 8; ++pixel) {
            // All four bytes of a pixel are equal and unique to it, from 1 for pixel 0 to 113 for
            // pixel 7, so an uploaded byte tells which pixel it came from.
            scaled += std::string(4, static_cast<char>(pixel * 16 + 1));
        }
        env_.WriteFile("res/textures/scaled", TextureFile(1, 4, 2, 1, scaled, 32, 4.0f, 2.0f));
        // The loader that takes the factories belongs to the manager, so the manager has to be
        // started before they can be registered.
        manager_ = env_.Start({env_.PathOf("res")});
        const auto binary = static_cast<std::uint32_t>(Vuri::ResourceFormat::Binary);
        const std::uint32_t vtex = Vuri::ResourceTypeCode("VTEX");
        auto loader = manager_->GetResourceLoader();
        ASSERT_TRUE(loader->RegisterResourceFactory(std::make_shared<Frelk::ResourceFactoryBinaryTextureV0>(), binary,
                                                    "Texture", vtex, 0));
        ASSERT_TRUE(loader->RegisterResourceFactory(std::make_shared<Frelk::ResourceFactoryBinaryTextureV1>(), binary,
                                                    "Texture", vtex, 1));
    }

    // The base fixture is torn down while the manager still exists, and the manager is released
    // before the environment member is destroyed.
    void TearDown() override {
        TextureTest::TearDown();
        manager_.reset();
    }

    static Frelk::Gfx SetTimgPath(std::uint32_t siz, std::uint32_t width, const char* path) {
        // The text pointer goes where a pixel address would normally be; the interpreter tells the
        // two apart by the prefix in the text.
        return SetTimg(0, siz, width, path);
    }

    // The image as a block of `texels` 16-bit texels into tile 0, covered by a 4 x 1 tile.
    void LoadImage(std::uint32_t texels, std::uint32_t siz = 2) {
        Run(&Interpreter::HandleSetTile, SetTile({.siz = siz}));
        // The load command takes the index of the last texel, hence the minus one.
        Run(&Interpreter::HandleLoadBlock, LoadBlock(0, texels - 1));
        // The last column is 12 quarter texels, so column 3, whatever the number of texels loaded.
        Run(&Interpreter::HandleSetTileSize, SetTileSize(0, 0, 0, 12, 0));
    }

    VuriTest::ResourceTestEnvironment env_;
    std::shared_ptr<Vuri::ResourceManager> manager_;
    // The set-image command inspects text only at even addresses, which this alignment guarantees.
    alignas(8) static constexpr char kRowPath[] = "__VRS__textures/row";
    alignas(8) static constexpr char kBrokenPath[] = "__VRS__textures/broken";
    alignas(8) static constexpr char kMissingPath[] = "__VRS__textures/missing";
};

TEST_F(TextureResourceImageTest, APathImageLoadsFromItsResourceAndConverts) {
    Run(&Interpreter::HandleSetTextureImage, SetTimgPath(2, 4, kRowPath));
    const Frelk::PendingTextureImage& image = Raster().texture_to_load;
    ASSERT_NE(image.raw_tex_metadata.resource, nullptr);
    // The pending address is the resource's pixel data, not the path text that the command
    // carried.
    EXPECT_EQ(image.addr, image.raw_tex_metadata.resource->GetRawPointer());
    EXPECT_EQ(image.raw_tex_metadata.width, 4);
    EXPECT_EQ(image.raw_tex_metadata.height, 1);
    EXPECT_EQ(image.raw_tex_metadata.flags, 0);
    EXPECT_EQ(image.width, 4u);

    LoadImage(4);
    interpreter_->ImportTexture(0, 0, false);
    ASSERT_EQ(api_.uploads.size(), 1u);
    // The RGBA16 words F801, 07C1, 003F and FFFF each fill one or all of the five-bit channels and
    // set the alpha bit, so they widen to pure 255 values.
    EXPECT_EQ(api_.uploads[0].pixels,
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
    // A plain image next drops the pending image's reference; the loaded slot keeps its own.
    const std::vector<std::uint8_t> plain(8, 0);
    Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 4, plain.data()));
    EXPECT_EQ(Raster().texture_to_load.raw_tex_metadata.resource, nullptr);
    EXPECT_NE(Raster().loaded_texture[0].raw_tex_metadata.resource, nullptr);
}

TEST_F(TextureResourceImageTest, LoadsPastTheEndOfTheResourceImportNothing) {
    Run(&Interpreter::HandleSetTextureImage, SetTimgPath(2, 4, kRowPath));
    VuriTest::LogCapture log;
    LoadImage(16);  // 32 bytes of an 8-byte image
    // The load itself records the oversized request; the bounds check that logs the error and
    // refuses the upload happens on import.
    interpreter_->ImportTexture(0, 0, false);
    EXPECT_TRUE(
        log.Contains("[error] ImportTexture: tile 0 reads 32 bytes of texture resource textures/row, which holds 8 "
                     "from there"))
        << log.Text();
    // A tile rectangle on a second row the image does not have.
    Run(&Interpreter::HandleLoadTile, LoadTile(0, 0, 4, 12, 4));
    // The rectangle is row 1, columns 0 to 3. One row is 8 bytes, so it starts exactly at the end
    // of the data and 0 bytes are left.
    interpreter_->ImportTexture(0, 0, false);
    EXPECT_TRUE(log.Contains("which holds 0 from there")) << log.Text();
    EXPECT_TRUE(api_.uploads.empty());
    // A refused import must not leave a cache entry either, or a later lookup could find a texture
    // that was never uploaded.
    EXPECT_TRUE(interpreter_->TextureCache().map.empty());

    // A colour table longer than the image is not copied.
    Run(&Interpreter::HandleSetTile, SetTile({.tmem = 256, .tile = 7}));
    // The row texture is still the pending image, since loads do not use it up. 256 colours need
    // 512 bytes, and it has 8.
    Run(&Interpreter::HandleLoadTlut, LoadTlut(7, 255));
    EXPECT_TRUE(log.Contains("[error] G_LOADTLUT: 512 palette bytes pass the end of texture resource textures/row"))
        << log.Text();
    EXPECT_EQ(Raster().palette_buf, (std::array<std::uint8_t, 512>{}));
    EXPECT_EQ(Raster().palettes[0], nullptr);
    // Nor is the image taken as a colour table read in place when it holds less than half a table.
    log.Clear();
    Run(&Interpreter::HandleSetTile, SetTile({.tmem = 16, .tile = 7}));
    // Only 16 colours (32 bytes) are asked for, yet the message names 256: for a palette read in
    // place from a resource, half a table must be present whatever the count.
    Run(&Interpreter::HandleLoadTlut, LoadTlut(7, 15));
    EXPECT_TRUE(log.Contains("[error] G_LOADTLUT: 256 palette bytes pass the end of texture resource textures/row"))
        << log.Text();
    EXPECT_EQ(Raster().palettes[1], nullptr);
}

TEST_F(TextureResourceImageTest, MissingOrBrokenResourcesLeaveThePendingImage) {
    const std::vector<std::uint8_t> plain(8, 0);
    // This valid plain image serves as a marker: the failed commands that follow must leave its
    // address and its null resource in place.
    Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 4, plain.data()));
    VuriTest::LogCapture log;
    // The texture file declares more image data than it holds: there is no such texture.
    Run(&Interpreter::HandleSetTextureImage, SetTimgPath(2, 4, kBrokenPath));
    Run(&Interpreter::HandleSetTextureImage, SetTimgPath(2, 4, kMissingPath));
    // This command always carries a path in its second word, so it logs its own message when the
    // texture cannot be loaded.
    Frelk::Gfx by_path{std::uintptr_t{0x25} << 24, reinterpret_cast<std::uintptr_t>(kBrokenPath)};
    Run(&Interpreter::HandleSetTextureImageVrsFilepath, by_path);
    EXPECT_TRUE(log.Contains("[error] G_SETTIMG_VRS_FILEPATH: Texture is null")) << log.Text();
    alignas(8) static constexpr char kTruncatedPath[] = "__VRS__textures/truncated";
    log.Clear();
    Run(&Interpreter::HandleSetTextureImage, SetTimgPath(2, 4, kTruncatedPath));
    EXPECT_TRUE(log.Contains("[error] Texture resource __VRS__textures/truncated could not be read")) << log.Text();
    // The hash command spans two slots, with the hash in the second word of the second. It is
    // computed from the name without the __VRS__ prefix.
    Frelk::Gfx by_hash[2] = {{std::uintptr_t{0x20} << 24, 0}, {0, CRC64("textures/broken")}};
    // The extra slot is reported as taken even on failure; otherwise the hash would be decoded as
    // the next command.
    EXPECT_EQ(Run(&Interpreter::HandleSetTextureImageVrsHash, by_hash), 1);
    EXPECT_TRUE(log.Contains("[error] G_SETTIMG_VRS_HASH: Texture is null")) << log.Text();
    EXPECT_EQ(Raster().texture_to_load.addr, plain.data());
    EXPECT_EQ(Raster().texture_to_load.raw_tex_metadata.resource, nullptr);

    // A hash the archives do not know names nothing and says nothing, and still takes its two slots.
    log.Clear();
    Frelk::Gfx unknown[2] = {{std::uintptr_t{0x20} << 24, 0}, {0, 0x1234}};
    EXPECT_EQ(Run(&Interpreter::HandleSetTextureImageVrsHash, unknown), 1);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(Raster().texture_to_load.addr, plain.data());
}

TEST_F(TextureResourceImageTest, AHashImageTakesSizeAndWidthFromTheFirstSlot) {
    // The first slot packs siz 2 at bit 19 and the width minus one in the low bits, so 3 means 4
    // texels.
    Frelk::Gfx by_hash[2] = {{(std::uintptr_t{0x20} << 24) | (2u << 19) | 3, 0}, {0, CRC64("textures/row")}};
    EXPECT_EQ(Run(&Interpreter::HandleSetTextureImageVrsHash, by_hash), 1);
    const Frelk::PendingTextureImage& image = Raster().texture_to_load;
    ASSERT_NE(image.raw_tex_metadata.resource, nullptr);
    EXPECT_EQ(image.siz, 2);
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.addr, image.raw_tex_metadata.resource->GetRawPointer());
}

TEST_F(TextureResourceImageTest, RgbaAndRawResourceImagesAreUploadedAsTheyAre) {
    alignas(8) static constexpr char kRgba[] = "__VRS__textures/rgba";
    alignas(8) static constexpr char kRaw[] = "__VRS__textures/raw";
    Run(&Interpreter::HandleSetTextureImage, SetTimgPath(3, 2, kRgba));
    // The file was written with flags 0, so the 2 is derived when the RGBA8 texture is loaded. The
    // raw texture further down keeps the 1 from its file.
    EXPECT_EQ(Raster().texture_to_load.raw_tex_metadata.flags, 2);
    // Two 4-byte texels cover the 8 bytes of the image. The helper's tile is 4 texels wide, yet
    // the upload is expected to be 2 x 1, the resource's own size.
    LoadImage(2, 3);
    interpreter_->ImportTexture(0, 0, false);
    ASSERT_EQ(api_.uploads.size(), 1u);
    EXPECT_EQ(api_.uploads[0].width, 2u);
    EXPECT_EQ(api_.uploads[0].height, 1u);
    EXPECT_EQ(api_.uploads[0].pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Raster().imported_texture_size[0], std::make_pair(2u, 1u));

    Run(&Interpreter::HandleSetTextureImage, SetTimgPath(3, 2, kRaw));
    EXPECT_EQ(Raster().texture_to_load.raw_tex_metadata.flags, 1);
    LoadImage(2, 3);
    interpreter_->ImportTexture(0, 0, false);
    // The second image must produce an upload of its own and not be served from the first one's
    // cache entry.
    ASSERT_EQ(api_.uploads.size(), 2u);
    EXPECT_EQ(api_.uploads[1].width, 2u);
    EXPECT_EQ(api_.uploads[1].pixels, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}));
}

TEST_F(TextureResourceImageTest, ScaledImagesAreLoadedInTheirOwnBytes) {
    alignas(8) static constexpr char kScaled[] = "__VRS__textures/scaled";
    // The display list still describes the 2 x 1 16-bit texture the image replaces.
    Run(&Interpreter::HandleSetTextureImage, SetTimgPath(2, 2, kScaled));
    Run(&Interpreter::HandleSetTile, SetTile({.siz = 2}));
    // Two 16-bit texels are 4 source bytes. The horizontal factor 4 makes them 16 bytes and the
    // vertical factor 2 doubles that to the 32 expected below.
    Run(&Interpreter::HandleLoadBlock, LoadBlock(0, 1));
    Run(&Interpreter::HandleSetTileSize, SetTileSize(0, 0, 0, 4, 0));
    EXPECT_EQ(Raster().loaded_texture[0].size_bytes, 32u);  // 2 x floor(4 x 4)
    interpreter_->ImportTexture(0, 0, false);
    ASSERT_EQ(api_.uploads.size(), 1u);
    EXPECT_EQ(api_.uploads[0].width, 4u);
    EXPECT_EQ(api_.uploads[0].height, 2u);
    EXPECT_EQ(Raster().imported_texture_size[0], std::make_pair(4u, 2u));
    for (int pixel = 0; pixel < 8; ++pixel) {
        EXPECT_EQ(api_.uploads[0].pixels[pixel * 4], pixel * 16 + 1) << "pixel " << pixel;
    }

    // The second source texel alone: columns 2-3 of both replacement rows.
    Run(&Interpreter::HandleLoadTile, LoadTile(0, 4, 0, 4, 0));
    const Frelk::LoadedTexture& slot = Raster().loaded_texture[0];
    // Source texel 1 starts 2 bytes in, and the horizontal factor 4 moves that to byte 8, which is
    // pixel 2 of the replacement.
    EXPECT_EQ(slot.addr, static_cast<const std::uint8_t*>(slot.raw_tex_metadata.resource->GetRawPointer()) + 8);
    // One 2-byte texel grows to 8 bytes across and two rows down, so 16 bytes.
    EXPECT_EQ(slot.size_bytes, 16u);
    interpreter_->ImportTexture(0, 0, false);
    ASSERT_EQ(api_.uploads.size(), 2u);
    EXPECT_EQ(api_.uploads[1].width, 2u);
    EXPECT_EQ(api_.uploads[1].height, 2u);
    const std::vector<std::uint8_t> firsts = {api_.uploads[1].pixels[0], api_.uploads[1].pixels[4],
                                              api_.uploads[1].pixels[8], api_.uploads[1].pixels[12]};
    // The second row continues at pixel 6, four pixels after pixel 2, so the import steps by the
    // full width of the replacement and not by the 2-pixel width of the rectangle.
    EXPECT_EQ(firsts, (std::vector<std::uint8_t>{2 * 16 + 1, 3 * 16 + 1, 6 * 16 + 1, 7 * 16 + 1}));
}

TEST_F(TextureResourceImageTest, AReplacementNamedByPathIsTheResourcesImage) {
    alignas(8) static constexpr char kRgba[] = "__VRS__textures/rgba";
    const std::vector<std::uint8_t> mask = {1, 1, 1, 1};
    // The first slot carries the texture's name in its second word; the second slot carries the
    // mask and then the replacement, which here is a path in place of pixels.
    Frelk::Gfx regist[2] = {{std::uintptr_t{0x3F} << 24, reinterpret_cast<std::uintptr_t>(kRowPath)},
                            {reinterpret_cast<std::uintptr_t>(mask.data()), reinterpret_cast<std::uintptr_t>(kRgba)}};
    Run(&Interpreter::HandleRegisterBlendedTexture, regist);
    // Entries are keyed by the name without the __VRS__ prefix.
    const auto entry = interpreter_->BlendedTextures().find("textures/row");
    ASSERT_NE(entry, interpreter_->BlendedTextures().end());
    // The entry holds the resource as well as the pointer to its pixels, which keeps the pixels
    // valid for as long as the entry exists.
    ASSERT_NE(entry->second.replacement_resource, nullptr);
    EXPECT_EQ(entry->second.replacement_texture, entry->second.replacement_resource->GetRawPointer());

    Run(&Interpreter::HandleSetTextureImage, SetTimgPath(2, 4, kRowPath));
    LoadImage(4);
    // The true argument selects the replacement. Its own 2 x 1 RGBA8 layout is uploaded, not the 4
    // x 1 RGBA16 layout of the texture it stands in for.
    interpreter_->ImportTexture(4, 0, true);
    ASSERT_EQ(api_.uploads.size(), 1u);
    EXPECT_EQ(api_.uploads[0].width, 2u);
    EXPECT_EQ(api_.uploads[0].pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(TextureResourceImageTest, MasksAndReplacementsAreRegisteredUnderTheTextureName) {
    const std::vector<std::uint8_t> mask = {0, 1, 0, 255};
    // The replacement: four RGBA16 texels, all opaque black but the last, opaque white.
    const std::vector<std::uint8_t> replacement = {0, 1, 0, 1, 0, 1, 0xFF, 0xFF};
    Frelk::Gfx regist[2] = {
        {std::uintptr_t{0x3F} << 24, reinterpret_cast<std::uintptr_t>(kRowPath)},
        {reinterpret_cast<std::uintptr_t>(mask.data()), reinterpret_cast<std::uintptr_t>(replacement.data())}};
    EXPECT_EQ(Run(&Interpreter::HandleRegisterBlendedTexture, regist), 1);
    ASSERT_EQ(interpreter_->BlendedTextures().count("textures/row"), 1u);

    Run(&Interpreter::HandleSetTextureImage, SetTimgPath(2, 4, kRowPath));
    LoadImage(4);
    // Registration precedes the load here, and the loaded slot then carries both marks.
    EXPECT_TRUE(Raster().loaded_texture[0].masked);
    EXPECT_TRUE(Raster().loaded_texture[0].blended);

    interpreter_->ImportTextureMask(2, 0);
    ASSERT_EQ(api_.uploads.size(), 1u);
    // A mask byte becomes a black pixel whose alpha is 0 for zero and 255 for any other value, so
    // 1 and 255 give the same result.
    EXPECT_EQ(api_.uploads[0].pixels, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255}));
    interpreter_->ImportTexture(4, 0, true);
    ASSERT_EQ(api_.uploads.size(), 2u);
    // A replacement given as plain pixels is decoded in the format of the texture it replaces: 00
    // 01 is opaque black and FF FF opaque white.
    EXPECT_EQ(api_.uploads[1].pixels,
              (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}));
    // The first import argument is the texture unit, so the mask ends up in unit 2 and the
    // replacement in unit 4.
    EXPECT_NE(interpreter_->AppliedState().textures[2], nullptr);
    EXPECT_NE(interpreter_->AppliedState().textures[4], nullptr);

    // Without a mask the entry goes; a name that is no resource path is refused.
    regist[1].w0 = 0;
    // The replacement pointer is still set in this command, so the null mask alone is what removes
    // the entry.
    Run(&Interpreter::HandleRegisterBlendedTexture, regist);
    EXPECT_TRUE(interpreter_->BlendedTextures().empty());
    VuriTest::LogCapture log;
    alignas(8) static constexpr char kPlainName[] = "textures/row";
    regist[0].w1 = reinterpret_cast<std::uintptr_t>(kPlainName);
    // The mask is put back so that the name without a prefix is the one reason left for refusing
    // the command.
    regist[1].w0 = reinterpret_cast<std::uintptr_t>(mask.data());
    Run(&Interpreter::HandleRegisterBlendedTexture, regist);
    EXPECT_TRUE(
        log.Contains("[error] VRS_G_REGBLENDEDTEX: Texture is not a valid VRS resource name, unable to "
                     "register blended texture"))
        << log.Text();
    EXPECT_TRUE(interpreter_->BlendedTextures().empty());
}

}  // namespace
}  // namespace wexor::test
