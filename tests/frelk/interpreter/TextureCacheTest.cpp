// The texture cache as imports use it: least recently used out first at 1024 entries, renderer ids
// recycled, bound units cleared when their texture goes, and identities that tell palettes apart.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/frelk/interpreter/TextureFixture.h"

namespace wexor::test {
namespace {

using Frelk::Interpreter;
using namespace texture_commands;

// Drives the cache through real load commands rather than by filling it by hand, so hits, misses
// and evictions follow the path that imports take. Raster state persists between calls, which one
// test uses to import the same load under a second format.
class TextureCacheTest : public TextureTest {
protected:
    // Texture n is the 8-byte RGBA16 row at its own address.
    void Import(std::size_t n, int unit = 0) {
        // Size code 2 means 16 bits, so four texels make the 8-byte row. The block load names the
        // last texel, 3, and the tile size counts in quarter texels, hence (4 - 1) * 4 = 12.
        Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 4, images_.data() + n * 8));
        Run(&Interpreter::HandleSetTile, SetTile({.siz = 2}));
        Run(&Interpreter::HandleLoadBlock, LoadBlock(0, 3));
        Run(&Interpreter::HandleSetTileSize, SetTileSize(0, 0, 0, 12, 0));
        interpreter_->ImportTexture(unit, 0, false);
    }

    // All rows hold the same bytes, so entries differ by address alone. The eviction test needs
    // rows 0 to 1024, which 1100 covers.
    std::vector<std::uint8_t> images_ = std::vector<std::uint8_t>(1100 * 8, 0x42);
};

// Ids start at 1 and are handed out in import order, so texture n first gets id n + 1. The
// expected SelectTexture calls follow from that.
TEST_F(TextureCacheTest, TheLeastRecentlyUsedGoesFirstAndItsIdIsReused) {
    for (std::size_t n = 0; n < 1024; ++n) {
        Import(n, n == 1 ? 1 : 0);  // texture 1 stays bound to unit 1
    }
    EXPECT_EQ(CallsOf("NewTexture").size(), 1024u);
    const Frelk::TextureCacheNode* bound = interpreter_->AppliedState().textures[1];
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->second.texture_id, 2u);

    // Texture 0 is used again, so texture 1 is now the least recently used.
    api_.calls.clear();
    api_.uploads.clear();
    // A hit uploads nothing but still moves the entry to the recently used end; without that move
    // texture 0 would be the next to go.
    Import(0);
    EXPECT_TRUE(api_.uploads.empty());
    EXPECT_EQ(CallsOf("SelectTexture"), std::vector<std::string>{"SelectTexture(0,1)"});

    api_.calls.clear();
    // The cache is full, so texture 1 is evicted and its id 2 is taken over without NewTexture.
    // Unit 1 still pointed at the evicted node and has to be set to null.
    Import(1024);
    EXPECT_TRUE(CallsOf("NewTexture").empty());
    EXPECT_EQ(CallsOf("SelectTexture"), std::vector<std::string>{"SelectTexture(0,2)"});
    EXPECT_EQ(api_.uploads.size(), 1u);
    EXPECT_EQ(interpreter_->TextureCache().map.size(), 1024u);
    EXPECT_EQ(interpreter_->AppliedState().textures[1], nullptr);

    // Texture 1 comes back as a new entry, in place of texture 2 and with its id.
    api_.calls.clear();
    Import(1);
    EXPECT_EQ(CallsOf("SelectTexture"), std::vector<std::string>{"SelectTexture(0,3)"});
    EXPECT_EQ(api_.uploads.size(), 2u);
    api_.calls.clear();
    // Texture 0 survived both evictions because its hit placed it behind textures 2 to 1023.
    Import(0);
    EXPECT_EQ(CallsOf("SelectTexture"), std::vector<std::string>{"SelectTexture(0,1)"});
    EXPECT_EQ(api_.uploads.size(), 2u);
}

// The sampler is set once on the new texture, for the unit it was imported to. The key also
// carries the loaded size, 4 texels of 2 bytes.
TEST_F(TextureCacheTest, AMissBindsAFreshTextureWithDefaultSampling) {
    Import(7, 1);
    EXPECT_EQ(CallsOf("NewTexture").size(), 1u);
    EXPECT_EQ(CallsOf("SetSamplerParameters"), std::vector<std::string>{"SetSamplerParameters(1,false,0,0)"});
    const Frelk::TextureCacheNode* bound = interpreter_->AppliedState().textures[1];
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->first.texture_addr, images_.data() + 7 * 8);
    EXPECT_EQ(bound->first.size_bytes, 8u);
}

TEST_F(TextureCacheTest, InvalidatingEverythingKeepsTheIdsForReuse) {
    for (std::size_t n = 0; n < 3; ++n) {
        Import(n);
    }
    // A second word of 0 means all textures; an address there limits the command to that address.
    Frelk::Gfx invalidate{std::uintptr_t{0x34} << 24, 0};
    Run(&Interpreter::HandleInvalidateTextureCache, invalidate);
    EXPECT_TRUE(interpreter_->TextureCache().map.empty());
    EXPECT_TRUE(interpreter_->TextureCache().lru.empty());
    EXPECT_EQ(interpreter_->AppliedState().textures[0], nullptr);

    api_.calls.clear();
    api_.uploads.clear();
    // Textures 10 to 12 were never imported, so all three are misses and need ids. These come from
    // the free list.
    for (std::size_t n = 10; n < 13; ++n) {
        Import(n);
    }
    EXPECT_TRUE(CallsOf("NewTexture").empty());
    EXPECT_EQ(api_.uploads.size(), 3u);
    std::vector<std::uint32_t> ids;
    for (const auto& [key, value] : interpreter_->TextureCache().map) {
        ids.push_back(value.texture_id);
    }
    // The map's iteration order is unspecified, so the ids are sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST_F(TextureCacheTest, InvalidatingOneAddressDropsOnlyItsTextures) {
    Import(0);
    Import(1, 1);
    // The same texels read as another format make a second entry of the same address.
    Run(&Interpreter::HandleSetTile, SetTile({.fmt = 3, .siz = 2}));
    // Unit 0 now holds texture 1 under its second format, no longer texture 0. One address is
    // therefore bound to both units, and invalidating it has to clear both.
    interpreter_->ImportTexture(0, 0, false);
    ASSERT_EQ(interpreter_->TextureCache().map.size(), 3u);

    Frelk::Gfx invalidate{std::uintptr_t{0x34} << 24, reinterpret_cast<std::uintptr_t>(images_.data() + 8)};
    Run(&Interpreter::HandleInvalidateTextureCache, invalidate);
    EXPECT_EQ(interpreter_->TextureCache().map.size(), 1u);
    EXPECT_EQ(interpreter_->TextureCache().lru.size(), 1u);
    EXPECT_EQ(interpreter_->TextureCache().free_texture_ids.size(), 2u);
    EXPECT_EQ(interpreter_->AppliedState().textures[0], nullptr);
    EXPECT_EQ(interpreter_->AppliedState().textures[1], nullptr);

    api_.uploads.clear();
    // Texture 0 has another address, so it is still a hit, while texture 1 has to be uploaded
    // again.
    Import(0);
    EXPECT_TRUE(api_.uploads.empty());
    Import(1);
    EXPECT_EQ(api_.uploads.size(), 1u);
}

TEST_F(TextureCacheTest, ColourIndexedTexturesAreCachedPerPalette) {
    std::vector<std::uint8_t> table(512);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Without the second term the halves would be equal, since 256 * 7 is a multiple of 256
        // and the bytes would repeat.
        table[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) * 100);  // the halves differ
    }
    Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 1, table.data()));
    Run(&Interpreter::HandleSetTile, SetTile({.tmem = 256, .tile = 7}));
    Run(&Interpreter::HandleLoadTlut, LoadTlut(7, 255));

    const std::vector<std::uint8_t> texels = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // Palette 1 lies in the first half and 9 in the second. The repeated pair has to hit, so four
    // imports give two uploads.
    for (const std::uint32_t palette : {1u, 9u, 1u, 9u}) {
        LoadRow(2, 0, texels, palette);
        interpreter_->ImportTexture(0, 0, false);
    }
    ASSERT_EQ(api_.uploads.size(), 2u);
    EXPECT_NE(api_.uploads[0].pixels, api_.uploads[1].pixels);
    EXPECT_EQ(interpreter_->TextureCache().map.size(), 2u);
    // Each key names only the half of the table its palette lies in.
    for (const auto& [key, value] : interpreter_->TextureCache().map) {
        // Each half holds eight palettes of 16 two-byte colours, 256 bytes. Palette 9 gives half
        // 1, and the other address stays null so that a change there cannot split the entry.
        const int half = key.palette_index >> 3;
        EXPECT_EQ(key.palette_addrs[half], table.data() + half * 256);
        EXPECT_EQ(key.palette_addrs[1 - half], nullptr);
    }
}

}  // namespace
}  // namespace wexor::test
