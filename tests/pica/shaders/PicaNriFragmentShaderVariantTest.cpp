/*
 * Feeds small GLSL texts, assembled from one-line sampler declarations, to
 * BuildPicaNriFragmentShaderVariant and compares the returned text, error and success flag. The
 * declaration constants form the input and Separate spells the replacement expected for each of
 * them, so both must match the builder character by character. One table holds sources that are
 * rewritten, another holds sources that are refused, and a last test passes an empty extension
 * list. The first test stands apart and checks the binding table itself.
 */
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Frelk::RendererDuomar {
namespace {

// The spelling without spaces matters, because declarations are found as exact text: the same line
// with "set = 0" is reported as missing in the refusal test.
const std::string kUnit0 = "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n";
const std::string kUnit0Integer = "layout(set=0,binding=1) uniform usampler2D pica_texture0;\n";
const std::string kUnit1 = "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n";
const std::string kUnit2 = "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n";
const std::string kHeight = "layout(set=0,binding=21) uniform sampler2D pbr_height_map;\n";
const std::string kVsm = "layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;\n";
const std::string kBody = "void main() {}\n";

// Builds the three lines that replace one combined declaration: an image, a sampler, and a macro
// with the old name that joins them, so the shader body can keep using that name.
// Separate("pica_texture1", 2, 8) puts the image at binding 2 and the sampler at 8. With integer
// set, only the image type and the macro's constructor change.
std::string Separate(const std::string& name, int texture, int sampler, bool integer = false) {
    return "layout(set=0,binding=" + std::to_string(texture) + ") uniform " + (integer ? "utexture2D " : "texture2D ") +
           name + "_image;\nlayout(set=0,binding=" + std::to_string(sampler) + ") uniform sampler " + name +
           "_sampler;\n#define " + name + (integer ? " usampler2D(" : " sampler2D(") + name + "_image," + name +
           "_sampler)\n";
}

TEST(PicaNriFragmentShaderVariantTest, DescriptorContractNamesEveryBindingOnce) {
    EXPECT_TRUE(ValidatePicaNriDescriptorContract());
    std::set<std::uint32_t> bindings;
    for (const PicaNriDescriptorBinding& entry : kPicaNriDescriptorBindings) {
        bindings.insert(entry.binding);
    }
    // The set drops repeats, so this counts distinct binding numbers and not table entries.
    EXPECT_EQ(bindings.size(), 31u);
    // Both lookups go by position in the table, so reordering its entries affects them even if no
    // binding number changes.
    EXPECT_EQ(kPicaNriDescriptorBindings[26].kind, PicaNriDescriptorKind::StructuredBuffer);
    EXPECT_EQ(kPicaNriDescriptorBindings[6].stage, PicaNriDescriptorStage::Vertex);
}

TEST(PicaNriFragmentShaderVariantTest, RewritesCombinedSamplersIntoSeparateDescriptors) {
    struct Case {
        const char* name;
        std::string source;
        std::string expected;
    };
    const std::string units12 = Separate("pica_texture1", 2, 8) + Separate("pica_texture2", 3, 9);
    // Units 0 to 2 and the extension keep their old binding for the image and gain a new one for
    // the sampler, as with 10 becoming 10 and 11. The height map instead leaves 21 for 24 and 25.
    const Case cases[] = {
        {"float unit 0", kUnit0 + kUnit1 + kUnit2 + kBody, Separate("pica_texture0", 1, 7) + units12 + kBody},
        {"integer unit 0", kUnit0Integer + kUnit1 + kUnit2 + kBody,
         Separate("pica_texture0", 1, 7, true) + units12 + kBody},
        {"height map moves to 24 and 25", kUnit0 + kUnit1 + kUnit2 + kHeight + kBody,
         Separate("pica_texture0", 1, 7) + units12 + Separate("pbr_height_map", 24, 25) + kBody},
        {"extension sampler", kUnit0 + kUnit1 + kUnit2 + kVsm + kBody,
         Separate("pica_texture0", 1, 7) + units12 + Separate("pica_vsm_atlas", 10, 11) + kBody},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PicaNriFragmentShaderVariant variant =
            BuildPicaNriFragmentShaderVariant(testCase.source, kPicaNriDrawExtensions);
        EXPECT_TRUE(variant.success) << variant.error;
        EXPECT_EQ(variant.error, "");
        EXPECT_EQ(variant.source, testCase.expected);
    }
}

TEST(PicaNriFragmentShaderVariantTest, RefusesMissingAmbiguousOrRepeatedDeclarations) {
    struct Case {
        const char* name;
        std::string source;
        std::string error;
    };
    // The same form found twice is "not unique", while no form, or both the float and the integer
    // form of unit 0, is "missing or ambiguous".
    const Case cases[] = {
        {"unit 2 missing", kUnit0 + kUnit1 + kBody, "missing or ambiguous combined sampler declaration: pica_texture2"},
        {"unit 0 in both forms", kUnit0 + kUnit0Integer + kUnit1 + kUnit2 + kBody,
         "missing or ambiguous combined sampler declaration: pica_texture0"},
        {"spaced declaration is not recognised",
         "layout(set = 0, binding = 1) uniform sampler2D pica_texture0;\n" + kUnit1 + kUnit2 + kBody,
         "missing or ambiguous combined sampler declaration: pica_texture0"},
        {"unit 1 twice", kUnit0 + kUnit1 + kUnit1 + kUnit2 + kBody,
         "combined sampler declaration is not unique: pica_texture1"},
        {"extension twice", kUnit0 + kUnit1 + kUnit2 + kVsm + kVsm + kBody,
         "combined extension sampler declaration is not unique: pica_vsm_atlas"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PicaNriFragmentShaderVariant variant =
            BuildPicaNriFragmentShaderVariant(testCase.source, kPicaNriDrawExtensions);
        EXPECT_FALSE(variant.success);
        EXPECT_EQ(variant.error, testCase.error);
        // A refusal returns the input unchanged, with no partial rewrite: in "extension twice" the
        // three units are well formed but stay combined too.
        EXPECT_EQ(variant.source, testCase.source);
    }
}

TEST(PicaNriFragmentShaderVariantTest, EmptyExtensionNamesLeaveTheirDeclarationsAlone) {
    // This is the source that is refused as "extension twice" when the extension names are given.
    const std::string source = kUnit0 + kUnit1 + kUnit2 + kVsm + kVsm + kBody;
    const PicaNriFragmentShaderVariant variant = BuildPicaNriFragmentShaderVariant(source, {});
    EXPECT_TRUE(variant.success) << variant.error;
    EXPECT_NE(variant.source.find(kVsm + kVsm), std::string::npos);
}

}  // namespace
}  // namespace Frelk::RendererDuomar
