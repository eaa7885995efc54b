// The glyph quads the game's text constructor generated: a valid two-pass model becomes primitives (the
// second pass in the song's colour), and every model the checks cannot vouch for is refused before its
// buffer is read.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/song/TopScreenVelloruGeometry.h"
#include "game/topscreen/song/TopScreenVelloruTextPrimitives.h"
#include "tests/game/topscreen/song/SongPageImage.h"

namespace {

using namespace WexorNativeGame;
using WexorTestSupport::SongPageImage;

// Joins a synthetic page to a two-pass text object and keeps the guest addresses of its parts, so
// that a test can damage one field and read again.
struct TextRig {
    SongPageImage page;
    TopScreenVelloruGeometry geometry;
    std::uint32_t shadowTexture = 0;
    std::uint32_t nameTexture = 0;
    SongPageImage::TextModel shadow;
    SongPageImage::TextModel name;
    std::uint32_t owner = 0;

    // The geometry is filled in by hand rather than read from the page, so these tests depend only
    // on the text reader. The textures must exist before the models, and the models before the
    // owner, because each step stores addresses from the one before.
    TextRig() {
        geometry.valid = true;
        geometry.browsing = true;
        geometry.known = true;
        geometry.song = 6;  // (240, 60, 50)
        shadowTexture = page.image.BuildTextureObject(0x08100000);
        nameTexture = page.image.BuildTextureObject(0x08200000);
        // One glyph in the first pass and two in the second, so the passes differ in length and
        // the second one has a quad beyond index 0.
        shadow = page.BuildTextModel({{10, 20, 8, 12, 0.25f, 0.125f, 0.0625f, 0.5f, {0, 0, 0, 0.5f}}}, shadowTexture);
        name = page.BuildTextModel({{11, 21, 8, 12, 0.5f, 0.25f, 0.125f, 0.25f, {0.9f, 0.8f, 0.7f, 1}},
                                    {19, 21, 6, 12, 0.75f, 0.25f, 0.125f, 0.25f, {0.9f, 0.8f, 0.7f, 1}}},
                                   nameTexture);
        owner = page.BuildTextOwner(shadow, name);
    }

    // Takes the owner and geometry as they stand at the call, so a case may replace either after
    // the rig is built.
    bool Read(std::vector<wexor::ui::UiPrimitive>& primitives, std::string* error) {
        return ReadTopScreenVelloruTextPrimitives(page.image.Memory(), owner, geometry, primitives, error);
    }
};

// The vector begins with one element, then gains one shadow glyph at index 1 and two name glyphs
// at 2 and 3, four in all.
TEST(TopScreenVelloruTextPrimitives, BothPassesBecomeGlyphPrimitivesTheSecondInTheSongColour) {
    TextRig rig;
    std::vector<wexor::ui::UiPrimitive> primitives(1);
    std::string error;
    ASSERT_TRUE(rig.Read(primitives, &error)) << error;
    ASSERT_EQ(primitives.size(), 4u);
    const wexor::ui::UiPrimitive& shadow = primitives[1];
    EXPECT_EQ(shadow.subsystem, wexor::ui::UiSubsystem::TouchControls);
    EXPECT_EQ(shadow.role, 19u);
    EXPECT_EQ(shadow.owner_address, 0x005D4A8Cu);
    EXPECT_EQ(shadow.source_quad, 0u);
    EXPECT_EQ(shadow.layer, 22u);
    EXPECT_EQ(shadow.texture.object_address, rig.shadowTexture);
    EXPECT_EQ(shadow.texture.data_address, 0x08100000u);
    EXPECT_EQ(shadow.texture.key, "wexor/native/generated_text");
    // Glyphs move 40 to the right, as the panels do, and keep their height on the screen: x 10
    // becomes 50 and y stays 20.
    EXPECT_FLOAT_EQ(shadow.destination.x, 50.0f);
    EXPECT_FLOAT_EQ(shadow.destination.y, 20.0f);
    EXPECT_FLOAT_EQ(shadow.destination.width, 8.0f);
    EXPECT_FLOAT_EQ(shadow.destination.height, 12.0f);
    EXPECT_FLOAT_EQ(shadow.uv.x, 0.25f);
    // The rig stores v flipped, 1 - 0.125 = 0.875 at the top and 0.375 at the bottom. Getting
    // 0.125 with a height of 0.5 shows that the reader turns it back.
    EXPECT_FLOAT_EQ(shadow.uv.y, 0.125f);
    EXPECT_FLOAT_EQ(shadow.uv.width, 0.0625f);
    EXPECT_FLOAT_EQ(shadow.uv.height, 0.5f);
    EXPECT_FLOAT_EQ(shadow.color.r, 0.0f) << "the first pass keeps the vertex colour";
    EXPECT_FLOAT_EQ(shadow.color.a, 0.5f);

    const wexor::ui::UiPrimitive& second = primitives[3];
    // The second pass lies one layer above the first, so the name covers its shadow.
    EXPECT_EQ(second.layer, 23u);
    // Quad numbers start again at 0 in each pass, which makes the second name glyph 1 although it
    // is the third glyph overall.
    EXPECT_EQ(second.source_quad, 1u);
    EXPECT_EQ(second.texture.object_address, rig.nameTexture);
    EXPECT_FLOAT_EQ(second.destination.x, 59.0f);
    EXPECT_FLOAT_EQ(second.destination.width, 6.0f);
    EXPECT_FLOAT_EQ(second.uv.x, 0.75f);
    // The name's vertices carry (0.9, 0.8, 0.7), so these values can only come from the colour of
    // song 6.
    EXPECT_FLOAT_EQ(second.color.r, 240.0f / 255.0f);
    EXPECT_FLOAT_EQ(second.color.g, 60.0f / 255.0f);
    EXPECT_FLOAT_EQ(second.color.b, 50.0f / 255.0f);
    EXPECT_FLOAT_EQ(second.color.a, 1.0f) << "the vertex alpha stays";
}

TEST(TopScreenVelloruTextPrimitives, ModelsTheChecksCannotVouchForAreRefusedAndNothingIsAppended) {
    // A count must be a non-zero multiple of four, one quad per glyph, and within an upper limit.
    // 4100 is 1025 whole quads, so only the limit can refuse it, while 6 is small enough but
    // leaves half a quad. The rig writes format 0x80, and 0x180 and 0x88 each add a single bit to
    // it.
    const struct {
        const char* what;
        // Runs on a finished rig, so each case departs from a model that would be accepted in one
        // respect only.
        void (*change)(TextRig&);
        // The message tells which check refused the model. One glyph needs 36 * 4 = 144 bytes, so
        // a buffer at 0x083FFFF0 starts on the heap but ends at 0x08400080, and one at 0xFFFFFFF0
        // would wrap round to 0x80 in 32 bits; the whole range has to be checked, not just its
        // start. The vertex cases put a NaN in the y of the second name glyph's first corner, and
        // an infinity in the alpha of the shadow's first vertex, since colours begin at 20 *
        // count.
        const char* message;
    } cases[] = {
        {"4097 vertices", [](TextRig& r) { r.page.image.Write32(r.name.header + 12, 4097); },
         "incompatible native generated-text model"},
        {"4100 vertices", [](TextRig& r) { r.page.image.Write32(r.name.header + 12, 4100); },
         "incompatible native generated-text model"},
        {"no vertices", [](TextRig& r) { r.page.image.Write32(r.shadow.header + 12, 0); },
         "incompatible native generated-text model"},
        {"6 vertices", [](TextRig& r) { r.page.image.Write32(r.shadow.header + 12, 6); },
         "incompatible native generated-text model"},
        {"format bit 0x100", [](TextRig& r) { r.page.image.Write16(r.name.header + 28, 0x180); },
         "incompatible native generated-text model"},
        {"format bit 0x8", [](TextRig& r) { r.page.image.Write16(r.shadow.header + 28, 0x88); },
         "incompatible native generated-text model"},
        {"model word +296 not 1", [](TextRig& r) { r.page.image.Write32(r.name.model + 296, 2); },
         "incompatible native generated-text model"},
        {"no vertex buffer", [](TextRig& r) { r.page.image.Write32(r.shadow.model + 416, 0); },
         "incompatible native generated-text model"},
        {"texture without data", [](TextRig& r) { r.page.image.Write32(r.nameTexture + 76, 0); },
         "incompatible native generated-text model"},
        {"model off the heap", [](TextRig& r) { r.page.image.Write32(r.owner + 12, 0x083FFF00); },
         "incompatible native generated-text model"},
        {"unmapped buffer", [](TextRig& r) { r.page.image.Write32(r.name.model + 416, 0x70000000); },
         "native generated-text buffer is unmapped"},
        {"buffer past the heap's end", [](TextRig& r) { r.page.image.Write32(r.shadow.model + 416, 0x083FFFF0); },
         "native generated-text buffer is unmapped"},
        {"buffer past 32 bits", [](TextRig& r) { r.page.image.Write32(r.shadow.model + 416, 0xFFFFFFF0); },
         "native generated-text buffer is unmapped"},
        {"NaN vertex", [](TextRig& r) { r.page.image.WriteFloat(r.name.buffer + 48 + 4, NAN); },
         "invalid native generated-text vertices"},
        {"infinite colour", [](TextRig& r) { r.page.image.WriteFloat(r.shadow.buffer + 20 * 4 + 12, INFINITY); },
         "invalid native generated-text vertices"},
        {"no owner", [](TextRig& r) { r.owner = 0; }, "invalid native velloru text owner"},
        {"unmapped owner", [](TextRig& r) { r.owner = 0x70000000; }, "invalid native velloru text owner"},
        {"song 12", [](TextRig& r) { r.geometry.song = 12; }, "invalid native velloru text owner"},
    };
    for (const auto& test : cases) {
        // A new rig per case, because the changes write into guest memory and would otherwise add
        // up.
        TextRig rig;
        test.change(rig);
        std::vector<wexor::ui::UiPrimitive> primitives;
        std::string error;
        EXPECT_FALSE(rig.Read(primitives, &error)) << test.what;
        EXPECT_EQ(error, test.message) << test.what;
        // Most changes to the name model leave the shadow pass valid, so an empty vector here
        // means its glyph was not left behind when the second pass failed.
        EXPECT_TRUE(primitives.empty()) << test.what << ": a failed second pass drops the first one too";
    }
}

}  // namespace
