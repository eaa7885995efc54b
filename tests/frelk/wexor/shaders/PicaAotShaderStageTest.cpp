/*
 * Pins the values other code and stored packs depend on: the two hashes and the size that identify
 * a shader text, the stage names, and the printed form of an id. A change in any of them would
 * stop existing packs from matching their shaders or alter the names and ids that are written out.
 */
#include "frelk/wexor/shaders/PicaAotShaderStage.h"

#include <gtest/gtest.h>

#include <limits>

namespace Frelk::Wexor {
namespace {

TEST(PicaAotShaderIdentityTest, IdentitiesOfKnownTexts) {
    struct Case {
        std::string_view text;
        PicaAotShaderSourceIdentity identity;
    };
    const Case cases[] = {
        {"", {0x14650fb0739d0383ull, 0x100000001b3ull, 0}},
        {"abc", {0xe16801510db89efdull, 0xa43ca708e9bb8b30ull, 3}},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(IdentifyPicaAotShaderSource(entry.text), entry.identity) << "text \"" << entry.text << '"';
    }
    // One changed byte changes both hashes but not the size.
    const auto left = IdentifyPicaAotShaderSource("void main() {}");
    // The last byte changes from a brace to a semicolon, so both texts have 14 bytes.
    const auto right = IdentifyPicaAotShaderSource("void main() {;");
    EXPECT_NE(left.source_id, right.source_id);
    EXPECT_NE(left.secondary_hash, right.secondary_hash);
    EXPECT_EQ(left.source_size, right.source_size);
}

TEST(PicaAotShaderIdentityTest, StageNamesParseBackExactlyAndIdsPrintAsSixteenDigits) {
    EXPECT_STREQ(PicaAotShaderStageName(PicaAotShaderStage::Vertex), "vertex");
    EXPECT_STREQ(PicaAotShaderStageName(PicaAotShaderStage::Fragment), "fragment");
    EXPECT_STREQ(PicaAotShaderStageName(PicaAotShaderStage::NriFragment), "nri_fragment");
    // 0 and 4 lie just outside the valid stages 1 to 3.
    EXPECT_STREQ(PicaAotShaderStageName(static_cast<PicaAotShaderStage>(0)), "unknown");
    EXPECT_STREQ(PicaAotShaderStageName(static_cast<PicaAotShaderStage>(4)), "unknown");

    PicaAotShaderStage stage = PicaAotShaderStage::Fragment;
    EXPECT_TRUE(ParsePicaAotShaderStage("nri_fragment", stage));
    EXPECT_EQ(stage, PicaAotShaderStage::NriFragment);
    EXPECT_FALSE(ParsePicaAotShaderStage("Vertex", stage));
    // Names are case-sensitive, and a failed parse leaves the output as it was.
    EXPECT_EQ(stage, PicaAotShaderStage::NriFragment);

    EXPECT_EQ(FormatPicaAotShaderId(0), "0x0000000000000000");
    // 255 is ff, padded with 14 zeros.
    EXPECT_EQ(FormatPicaAotShaderId(255), "0x00000000000000ff");
    EXPECT_EQ(FormatPicaAotShaderId(std::numeric_limits<std::uint64_t>::max()), "0xffffffffffffffff");
}

}  // namespace
}  // namespace Frelk::Wexor
