// Legacy texture encodings converted to the RGBA8 pixels of a GUI texture, with the tint applied.

#include "frelk/gui/GuiTextureConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frelk/resource/Texture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A one-row texture whose ImageData points into the fixture's own vector. The pointer is set in
// the constructor body, once the bytes have been moved into data, and is cleared in the destructor
// body, which runs before either member is destroyed.
struct TextureFixture {
    explicit TextureFixture(std::uint32_t type, std::uint16_t width, Bytes bytes, std::uint32_t flags = 0)
        : texture(nullptr), data(std::move(bytes)) {
        texture.Type = type;
        texture.Width = width;
        texture.Height = 1;
        texture.Flags = flags;
        texture.ImageData = data.data();
        texture.ImageDataSize = static_cast<std::uint32_t>(data.size());
    }
    ~TextureFixture() { texture.ImageData = nullptr; }  // the vector owns the bytes

    Frelk::Texture texture;
    Bytes data;
};

// Halving the alpha also shows the rounding: 255 * 0.5 = 127.5 must come out as 127.
constexpr Frelk::GuiTint kHalfAlpha{1.0f, 1.0f, 1.0f, 0.5f};

TEST(ConvertTextureToRgba8, EveryConvertibleTypeWithHalfAlphaTint) {
    struct Case {
        const char* name;
        std::uint32_t type;
        std::uint16_t width;
        Bytes source;
        Bytes expected;
    };
    // Channels are scaled to 0-255 and truncated: the 5-bit value 16 gives 16 * 255 / 31 = 131,
    // and the 3-bit value 3 gives 3 * 255 / 7 = 109. I4 and I8 have no alpha bits, so the
    // intensity serves as alpha too: nibble 3 becomes 51, then 25 after the tint. In IA8 the high
    // nibble is intensity and the low one alpha, 5 * 17 = 85, halved to 42.
    const Case cases[] = {
        {"1 RGBA32", 1, 1, {10, 20, 30, 200}, {10, 20, 30, 100}},
        // 0b11111'00000'10000'1 and 0b00001'11111'00000'0, big-endian.
        {"2 RGBA5551", 2, 2, {0xF8, 0x21, 0x0F, 0xC0}, {255, 0, 131, 127, 8, 255, 0, 0}},
        {"5 I4, high nibble first", 5, 2, {0xF3}, {255, 255, 255, 127, 51, 51, 51, 25}},
        {"6 I8", 6, 1, {0x80}, {128, 128, 128, 64}},
        // 0b111'1 then 0b011'0.
        {"7 IA4", 7, 2, {0xF6}, {255, 255, 255, 127, 109, 109, 109, 0}},
        {"8 IA8", 8, 1, {0xA5}, {170, 170, 170, 42}},
        {"9 IA16", 9, 1, {0x40, 0xFF}, {64, 64, 64, 127}},
    };
    for (const Case& c : cases) {
        TextureFixture fixture(c.type, c.width, c.source);
        const auto rgba = Frelk::ConvertTextureToRgba8(fixture.texture, kHalfAlpha);
        ASSERT_TRUE(rgba.has_value()) << c.name;
        EXPECT_EQ(*rgba, c.expected) << c.name;
    }
}

TEST(ConvertTextureToRgba8, TintScalesEveryChannelAndRawCopiesRgba) {
    // Type 6 would read one byte as intensity, but the raw flag makes the four bytes one RGBA
    // pixel. 1 * 0.5 truncates to 0 and 4 * 2 gives 8.
    TextureFixture raw(6, 1, {1, 2, 3, 4}, Frelk::kTextureFlagLoadAsRaw);
    EXPECT_EQ(Frelk::ConvertTextureToRgba8(raw.texture, {0.5f, 1.0f, 0.0f, 2.0f}), (Bytes{0, 2, 0, 8}));
    // 200 * 2 = 400 must saturate at 255 rather than wrap.
    TextureFixture bright(1, 1, {200, 200, 200, 200});
    EXPECT_EQ(Frelk::ConvertTextureToRgba8(bright.texture, {2.0f, 1.0f, 1.0f, 1.0f}), (Bytes{255, 200, 200, 200}));
}

TEST(ConvertTextureToRgba8, RefusesPalettesUnknownTypesAndShortData) {
    struct Case {
        const char* name;
        std::uint32_t type;
        std::uint32_t flags;
        Bytes source;
    };
    // Four bytes are enough for one RGBA pixel, so the first five cases are refused for their type
    // alone, and the raw flag does not rescue a palette.
    const Case cases[] = {
        {"palette 4", 3, 0, {0, 0, 0, 0}},
        {"palette 8", 4, 0, {0, 0, 0, 0}},
        {"raw palette", 3, Frelk::kTextureFlagLoadAsRaw, {0, 0, 0, 0}},
        {"unknown type", 12, 0, {0, 0, 0, 0}},
        {"error type", 0, 0, {0, 0, 0, 0}},
        {"RGBA32 one byte short", 1, 0, {0, 0, 0}},
        {"IA16 one byte short", 9, 0, {0}},
    };
    for (const Case& c : cases) {
        TextureFixture fixture(c.type, 1, c.source, c.flags);
        EXPECT_FALSE(Frelk::ConvertTextureToRgba8(fixture.texture, kHalfAlpha).has_value()) << c.name;
    }
}

}  // namespace
