// The textual hook analysis over hand-written texts that carry the generator's markers in the odd
// places its edge cases name: output declarations written oddly, braces hidden in comments and
// strings, competing markers, markers past main, sampling written with blanks, identifier prefixes and
// texts without main. The comparison with the generator's own layouts is in the contract test.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "frelk/wexor/shaders/PicaFragmentShaderHookAnalysis.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::kPicaShaderHookAbsent;
using RendererDuomar::PicaFragmentDepthOutput;
using RendererDuomar::PicaFragmentOutputContract;
using RendererDuomar::PicaShaderHookFeature;
using RendererDuomar::PicaShaderHookLayout;
using RendererDuomar::PicaShaderHookPoint;
using RendererDuomar::PicaTextureSamplingHook;
using RendererDuomar::PicaTextureSamplingKind;

// Ends in a newline, so whatever is appended starts on its own line. On its own it gives a text
// output mask 1 and primary location 0, which RuleTable shows a layout needs before it counts as
// usable.
constexpr std::string_view kOutput = "layout(location=0) out vec4 pica_color;\n";

// Wraps body in main behind the colour output; after lands past main's closing brace, which is how
// the tests check that text outside main is ignored. A body ending in a line comment must bring
// its own newline, or the closing brace would become part of that comment and main would stay
// open.
std::string Shader(std::string_view body, std::string_view after = "") {
    return std::string(kOutput) + "void main() {\n" + std::string(body) + "}\n" + std::string(after);
}

// Gives the mask bit of a single feature for comparison with layout.features. Rows that join
// several features with | initialise their std::uint32_t field without it.
std::uint32_t Bits(PicaShaderHookFeature feature) {
    return static_cast<std::uint32_t>(feature);
}

TEST(PicaFragmentOutputContractAnalysis, DeclarationTable) {
    struct Case {
        const char* name;
        std::string text;
        // Bit n stands for an accepted output at location n: outputs at 0 and 3 give 0x9, at 0 and
        // 2 give 0x5.
        std::uint32_t mask;
        // Location of pica_color, or 255 when no declaration of it has an accepted location.
        std::uint8_t primary;
        PicaFragmentDepthOutput depth;
        bool out_of_range;
        bool duplicate;
    };
    // Two rows fix what counts as a duplicate: the same declaration repeated, and pica_color
    // declared again at another location. In the second, both locations enter the mask (0x5) while
    // the primary stays at the first, 0. Location 40 sets the out-of-range flag and leaves the
    // mask empty, whereas 0u is treated as no location and raises neither flag.
    const Case cases[] = {
        {"blanks around equals", "layout( location = 0 ) out vec4 pica_color;\n", 1, 0,
         PicaFragmentDepthOutput::FixedFunction, false, false},
        {"the same declaration twice",
         "layout(location = 0) out vec4 pica_color;\nlayout(location=0) out vec4 pica_color;", 1, 0,
         PicaFragmentDepthOutput::FixedFunction, false, true},
        {"pica_color at 40", "layout(location = 40) out vec4 pica_color;", 0, 255,
         PicaFragmentDepthOutput::FixedFunction, true, false},
        {"an input at the same location changes nothing",
         "layout(location = 0) in vec4 pica_primary_color;\nlayout(location = 0) out vec4 pica_color;", 1, 0,
         PicaFragmentDepthOutput::FixedFunction, false, false},
        {"uniform blocks and outputs without a location are skipped",
         "layout(set = 0, binding = 1, std140) uniform fragment_uniforms { vec4 x; };\nlayout(std140) out vec4 a;\n"
         "layout(location = 0) out vec4 pica_color;\nlayout(location = 3, index = 0) out vec4 guide;",
         0x9, 0, PicaFragmentDepthOutput::FixedFunction, false, false},
        {"a second pica_color elsewhere",
         "layout(location=0) out vec4 pica_color;\nlayout(location=2) out vec4 pica_color;", 0x5, 0,
         PicaFragmentDepthOutput::FixedFunction, false, true},
        {"depth written", std::string(kOutput) + "void main() { gl_FragDepth = 0.5; }", 1, 0,
         PicaFragmentDepthOutput::ShaderWritten, false, false},
        {"a longer name is not gl_FragDepth", std::string(kOutput) + "float gl_FragDepthish;", 1, 0,
         PicaFragmentDepthOutput::FixedFunction, false, false},
        {"an unsigned suffix is no location", "layout(location = 0u) out vec4 pica_color;", 0, 255,
         PicaFragmentDepthOutput::FixedFunction, false, false},
    };
    for (const Case& c : cases) {
        const PicaFragmentOutputContract contract = AnalyzePicaFragmentOutputContract(c.text);
        // The contract is valid in every row, even with an empty mask or no primary, so valid
        // means only that the analysis ran. Rejecting such outputs is left to
        // PicaShaderHookLayout::Usable().
        EXPECT_TRUE(contract.valid) << c.name;
        EXPECT_EQ(contract.output_mask, c.mask) << c.name;
        EXPECT_EQ(contract.primary_location, c.primary) << c.name;
        EXPECT_EQ(contract.depth_output, c.depth) << c.name;
        EXPECT_EQ(contract.location_out_of_range, c.out_of_range) << c.name;
        EXPECT_EQ(contract.duplicate_location, c.duplicate) << c.name;
    }
}

TEST(PicaFragmentOutputContractAnalysis, ParseLayoutLocationRows) {
    struct Row {
        const char* qualifiers;
        std::optional<std::uint32_t> location;
    };
    // The input is the text between the parentheses of layout(...). Blanks, tabs and newlines
    // around the equals sign are accepted, but a letter directly after the digits voids the
    // number, as in 3u. 4294967297 is 2^32 + 1, so 1 remains in 32 bits. The first location entry
    // decides even when it is malformed, so 1x is not rescued by the 2 behind it.
    const Row rows[] = {
        {"location=3", 3u},
        {" location = 3 ", 3u},
        {"location = 3, index = 1", 3u},
        {"set = 0, location\t=\n12", 12u},
        {"location = 3u", std::nullopt},
        {"location = x", std::nullopt},
        {"location =", std::nullopt},
        {"binding = 2", std::nullopt},
        {"", std::nullopt},
        {"location = 4294967297", 1u},  // wraps
        {"location = 1, location = 2", 1u},
        {"location = 1x, location = 2", std::nullopt},  // only the first counts
    };
    // Comparing whole optionals keeps "no location" apart from any parsed number, and a missing
    // result is never dereferenced.
    for (const Row& row : rows)
        EXPECT_EQ(ParseLayoutLocation(row.qualifiers), row.location) << row.qualifiers;
}

TEST(PicaFragmentOutputContractAnalysis, OutputAtLocationNeedsOutAndTheName) {
    const std::string text =
        "layout(location = 1) in vec4 pica_normal_guide;\nlayout(location = 2) out vec4 pica_material_guide;\n";
    // Location 1 is declared, but as an input, so even the empty name, which accepts any output,
    // finds nothing there.
    EXPECT_FALSE(HasOutputAtLocation(text, 1, ""));
    EXPECT_TRUE(HasOutputAtLocation(text, 2, ""));
    EXPECT_TRUE(HasOutputAtLocation(text, 2, "pica_material_guide"));
    // The name must match as a whole: pica_material is only the beginning of the declared
    // pica_material_guide.
    EXPECT_FALSE(HasOutputAtLocation(text, 2, "pica_material"));
    EXPECT_FALSE(HasOutputAtLocation(text, 3, ""));
}

// A match counts only if no identifier character touches it on either side; underscores and digits
// are such characters, a dot is not. In "normalnormal normal" the match at 0 is followed by a
// letter and the one at 6 is preceded by one, so the search has to go on to the match at 13.
TEST(PicaFragmentShaderHookAnalysis, ContainsIdentifierResumesAfterARejectedOccurrence) {
    EXPECT_TRUE(ContainsIdentifier("normal", "normal"));
    EXPECT_TRUE(ContainsIdentifier("x=normal;", "normal"));
    EXPECT_FALSE(ContainsIdentifier("pica_normal_guide", "normal"));
    EXPECT_FALSE(ContainsIdentifier("normals", "normal"));
    EXPECT_TRUE(ContainsIdentifier("normalnormal normal", "normal"));
    EXPECT_FALSE(ContainsIdentifier("pica_normquat2", "pica_normquat"));
    EXPECT_TRUE(ContainsIdentifier("pica_normquat.x", "pica_normquat"));
}

TEST(PicaFragmentShaderHookAnalysis, MainIsBoundedByItsMatchingBraceOutsideCommentsAndStrings) {
    // Each of the first three lines holds a closing brace that would end main too early if it were
    // counted. The string also has an escaped quote, which must not end it, since another brace
    // follows. The nested block is real code and has to bring the depth back to main's own level.
    const std::string body =
        "    // } a brace in a line comment\n"
        "    /* } and { in a block comment */\n"
        "    const char* s = \"} \\\" } still a string\";\n"
        "    { nested(); }\n"
        "    float pica_z_over_w = -gl_FragCoord.z;\n"
        "    pica_color = vec4(1.0);\n";
    // The text after main gives the rfind below a unique anchor for main's closing brace, as the
    // body contains several others.
    const std::string text = Shader(body, "float after_main;\n");
    const PicaShaderHookLayout layout = AnalyzePicaFragmentShaderHooks(text);
    // The output declaration has no brace, so the first one in the text is the one that opens
    // main.
    const std::size_t open = text.find('{');
    EXPECT_EQ(layout.tag, 10u);
    EXPECT_EQ(layout.source_length, text.size());
    EXPECT_EQ(layout.Hook(PicaShaderHookPoint::MainDeclaration), text.find("void main()"));
    // The body begins directly after the opening brace, before the newline, while the body end
    // below is the offset of the closing brace itself. Text inserted at either offset therefore
    // stays inside main.
    EXPECT_EQ(layout.Hook(PicaShaderHookPoint::MainBodyBegin), open + 1);
    EXPECT_EQ(layout.Hook(PicaShaderHookPoint::MainBodyEnd), text.rfind("}\nfloat after_main"));
    // The depth and colour hooks lie at the start of the line, ahead of its four blanks, so
    // inserted text goes before the whole statement and does not split its indentation.
    EXPECT_EQ(layout.Hook(PicaShaderHookPoint::DepthEpilogue), text.find("    float pica_z_over_w"));
    EXPECT_EQ(layout.Hook(PicaShaderHookPoint::ColorWrite), text.find("    pica_color ="));
    EXPECT_EQ(layout.Hook(PicaShaderHookPoint::CombinerEnd), kPicaShaderHookAbsent);
    EXPECT_TRUE(layout.ValidFor(text));
}

// Each text fails to give main a bounded body in a different way: the name only starts with main,
// there is no body, the inner block uses up the one closing brace, or an open string hides that
// brace.
TEST(PicaFragmentShaderHookAnalysis, TextsThatYieldNoHooks) {
    const std::string no_main = std::string(kOutput) + "void mainly() { pica_view; pica_normquat; }";
    const std::string no_brace = std::string(kOutput) + "void main();";
    const std::string unbalanced = Shader("    { pica_view;\n");
    const std::string string_swallows_end = std::string(kOutput) + "void main() { \"}\n";
    for (const std::string& text : {no_main, no_brace, unbalanced, string_swallows_end}) {
        const PicaShaderHookLayout layout = AnalyzePicaFragmentShaderHooks(text);
        for (std::uint64_t hook : layout.hooks)
            EXPECT_EQ(hook, kPicaShaderHookAbsent) << text;
        // The features stay 0 although the colour output is declared and no_main names pica_view
        // and pica_normquat. Without a bounded main, not even WritesColorAtLocation0 is reported.
        EXPECT_EQ(layout.features, 0u) << text;
        EXPECT_EQ(layout.sampled_units, 0u) << text;
        // The output contract does not depend on main: it is still filled in and equals that of a
        // separate analysis.
        EXPECT_EQ(layout.outputs, AnalyzePicaFragmentOutputContract(text)) << text;
        EXPECT_EQ(layout.source_length, text.size());
        EXPECT_FALSE(layout.ValidFor(text)) << text;
    }
}

// Three anchors compete for one hook, in this order: toon marker, lighting marker, declaration of
// rounded_primary_color. The toon marker sets its own feature bit, the other two share
// LightingExtensionPoint.
TEST(PicaFragmentShaderHookAnalysis, LightingExtensionRules) {
    constexpr std::string_view kToon = "    // WEXOR_PICA_MATERIAL_TOON_POINT";
    constexpr std::string_view kMarker = "    // WEXOR_PICA_LIGHTING_EXTENSION_POINT";
    const std::string rounded = "    precise vec4 rounded_primary_color = vec4(1.0);\n";
    struct Case {
        const char* name;
        std::string text;
        std::string_view anchor;  // the hook lies right after this text; empty: absent
        std::uint32_t features;
    };
    const std::uint32_t toon = Bits(PicaShaderHookFeature::MaterialToonPoint);
    const std::uint32_t point = Bits(PicaShaderHookFeature::LightingExtensionPoint);
    // The first row holds all three anchors with the toon marker last, so rank decides and not
    // position in the text. In the last row the first semicolon after the declaration lies behind
    // main's closing brace, so the declaration offers no place inside main.
    const Case cases[] = {
        {"toon marker wins", Shader(rounded + std::string(kMarker) + "\n" + std::string(kToon) + "\n"), kToon, toon},
        {"lighting marker", Shader(rounded + std::string(kMarker) + "\n"), kMarker, point},
        {"declaration of the rounded colour", Shader(rounded), "vec4(1.0);", point},
        {"markers after main set nothing", Shader("", std::string(kToon) + "\n" + std::string(kMarker) + "\n"), "", 0},
        {"toon marker after main leaves the lighting marker",
         Shader(std::string(kMarker) + "\n", std::string(kToon) + "\n"), kMarker, point},
        {"declaration whose ';' lies after main", Shader("    vec4 rounded_primary_color = vec4(1.0)\n", ";"), "", 0},
    };
    for (const Case& c : cases) {
        const PicaShaderHookLayout layout = AnalyzePicaFragmentShaderHooks(c.text);
        // The hook is the offset just past the anchor. For a marker that is before its newline, so
        // text inserted there without a leading newline would continue the comment; for the
        // declaration it is right after the semicolon.
        const std::uint64_t expected =
            c.anchor.empty() ? kPicaShaderHookAbsent : c.text.find(c.anchor) + c.anchor.size();
        EXPECT_EQ(layout.Hook(PicaShaderHookPoint::LightingExtension), expected) << c.name;
        // Other bits, such as WritesColorAtLocation0 from the shared output line, are set too, so
        // only the two competing ones are compared.
        EXPECT_EQ(layout.features & (toon | point), c.features) << c.name;
    }
}

TEST(PicaFragmentShaderHookAnalysis, DepthAndColorLinesCountOnlyInsideMain) {
    // These are the same two lines that set both hooks in the bounded-main test; only their place
    // after the closing brace differs.
    const std::string text = Shader("", "    float pica_z_over_w = -gl_FragCoord.z;\n    pica_color = vec4(0.0);\n");
    const PicaShaderHookLayout layout = AnalyzePicaFragmentShaderHooks(text);
    EXPECT_EQ(layout.Hook(PicaShaderHookPoint::DepthEpilogue), kPicaShaderHookAbsent);
    EXPECT_EQ(layout.Hook(PicaShaderHookPoint::ColorWrite), kPicaShaderHookAbsent);
}

TEST(PicaFragmentShaderHookAnalysis, SamplingTable) {
    struct Case {
        const char* name;
        std::string body;
        // Bit n stands for texture unit n, whichever coordinate set it is sampled with: unit 1 at
        // set 2 gives 0x2.
        std::uint8_t units;
        PicaTextureSamplingHook unit0;
        PicaTextureSamplingHook unit1;
        PicaTextureSamplingHook unit2;
    };
    // A value-initialised hook is what a unit without recognised sampling is expected to hold.
    const PicaTextureSamplingHook none{};
    auto planar = [](std::uint8_t set) { return PicaTextureSamplingHook{set, PicaTextureSamplingKind::FlippedPlanar}; };
    // Where a unit is sampled more than once, the order in the text does not decide. Unit 2 is
    // read with set 2 first and set 1 later, yet reports set 1; unit 0 is read planar first and
    // projective later, yet reports Projective. A plain pica_texcoord0 lacks the flipped form, so
    // its unit is not even marked as sampled.
    const Case cases[] = {
        {"unit 1 at set 2 with blanks",
         "    vec4 t = texture( pica_texture1 ,\n vec2 ( pica_texcoord2.x , 1.0 - pica_texcoord2.y ) );\n", 0x2, none,
         planar(2), none},
        {"through the sampling helper",
         "    vec4 t = pica_sample_texture0(vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y));\n", 0x1, planar(0), none,
         none},
        {"lowest coordinate set first",
         "    a = texture(pica_texture2, vec2(pica_texcoord2.x, 1.0 - pica_texcoord2.y));\n"
         "    b = texture(pica_texture2, vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y));\n",
         0x4, none, none, planar(1)},
        {"projective replaces planar",
         "    a = texture(pica_texture0, vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y));\n"
         "    b = textureProj(pica_texture0, vec3(pica_texcoord0.x, pica_texcoord0_w - pica_texcoord0.y, "
         "pica_texcoord0_w));\n",
         0x1,
         {0, PicaTextureSamplingKind::Projective},
         none,
         none},
        {"an unflipped coordinate is not recognised", "    a = texture(pica_texture0, pica_texcoord0);\n", 0, none,
         none, none},
    };
    for (const Case& c : cases) {
        const PicaShaderHookLayout layout = AnalyzePicaFragmentShaderHooks(Shader(c.body));
        EXPECT_EQ(layout.sampled_units, c.units) << c.name;
        EXPECT_EQ(layout.samplers[0], c.unit0) << c.name;
        EXPECT_EQ(layout.samplers[1], c.unit1) << c.name;
        EXPECT_EQ(layout.samplers[2], c.unit2) << c.name;
    }
    // Sampling after main is not main's.
    const PicaShaderHookLayout outside = AnalyzePicaFragmentShaderHooks(
        Shader("", "vec4 f() { return texture(pica_texture0, vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y)); }\n"));
    EXPECT_EQ(outside.sampled_units, 0u);
}

// The whole mask is compared, so a row also fails on a feature that it does not list.
// WritesColorAtLocation0 appears in each row because Shader() supplies that output.
TEST(PicaFragmentShaderHookAnalysis, FeatureTable) {
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t expected;
    };
    using F = PicaShaderHookFeature;
    // Each guide counts only at its own location: normal at 1, material at 2, ambient at 4.
    // Another row declares the normal guide at 3 and gets no bit for it.
    const std::string guides =
        "layout(location = 1) out vec4 pica_normal_guide;\nlayout(location = 2) out vec4 pica_material_guide;\n"
        "layout(location = 4) out vec4 pica_ambient_guide;\n";
    // Several rows come in pairs that show what a feature needs. The ambient occlusion marker and
    // fog_factor each yield nothing alone. Merely naming pica_normal_guide in main does not make
    // it an output. The declaration of rounded_primary_color sets LightingExtensionPoint, and its
    // later use adds ReadsRoundedPrimaryColor.
    const Case cases[] = {
        {"only the colour output", Shader(""), Bits(F::WritesColorAtLocation0)},
        {"identifier prefixes", Shader("    pica_normquat2 = pica_normal_guide; pica_viewer; combiner_outputs;\n"),
         Bits(F::WritesColorAtLocation0)},
        {"inputs and combiner", Shader("    x = pica_normquat + pica_primary_color + pica_view + combiner_output;\n"),
         F::WritesColorAtLocation0 | F::UsesNormalQuaternion | F::UsesPrimaryColor | F::UsesView |
             F::UsesCombinerOutput},
        {"guides at their locations", guides + Shader(""),
         F::WritesColorAtLocation0 | F::WritesNormalGuide | F::WritesMaterialGuide | F::WritesAmbientGuide},
        {"a guide at the wrong location", "layout(location = 3) out vec4 pica_normal_guide;\n" + Shader(""),
         Bits(F::WritesColorAtLocation0)},
        {"ambient occlusion ready needs marker and response",
         Shader("    // WEXOR_PICA_AMBIENT_OCCLUSION_GUIDE_READY\n    vec3 wexor_ao_response_rgb;\n"),
         F::WritesColorAtLocation0 | F::AmbientOcclusionGuideReady},
        {"ambient occlusion marker alone", Shader("    // WEXOR_PICA_AMBIENT_OCCLUSION_GUIDE_READY\n"),
         Bits(F::WritesColorAtLocation0)},
        {"rounded primary colour read again",
         Shader("    precise vec4 rounded_primary_color = vec4(1.0);\n    x = rounded_primary_color;\n"),
         F::WritesColorAtLocation0 | F::ReadsRoundedPrimaryColor | F::LightingExtensionPoint},
        {"fog needs both identifiers", Shader("    float fog_factor = fragment_uniforms.fog;\n"),
         F::WritesColorAtLocation0 | F::HasFog},
        {"fog factor alone", Shader("    float fog_factor = 1.0;\n"), Bits(F::WritesColorAtLocation0)},
        {"normal", Shader("    vec3 normal = vec3(0.0);\n"), F::WritesColorAtLocation0 | F::UsesNormal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnalyzePicaFragmentShaderHooks(c.text).features, c.expected) << c.name;
}

TEST(PicaFragmentShaderHookAnalysis, SecondaryColorFeedsSpecularOnlyWhenReadBeforeTheSignalLine) {
    const std::string declaration = "    vec4 secondary_fragment_color = vec4(0.0);\n";
    // This line itself names secondary_fragment_color three times; those reads must not count, or
    // the feature would be set whenever the line is present.
    const std::string signal =
        "    float wexor_specular_signal = clamp(max(max(secondary_fragment_color.r, secondary_fragment_color.g), "
        "secondary_fragment_color.b) * 4.0, 0.0, 1.0);\n";
    const std::uint32_t feeds = Bits(PicaShaderHookFeature::SecondaryColorFeedsSpecular);
    struct Case {
        const char* name;
        std::string text;
        bool expected;
    };
    // The reads that count lie between the declaration and the signal line, or between the
    // declaration and the end of main when there is no such line. Without a declaration there is
    // no starting point, so a plain read does not set the feature.
    const Case cases[] = {
        {"read before the signal line", Shader(declaration + "    x = secondary_fragment_color;\n" + signal), true},
        {"read only by the signal line", Shader(declaration + signal), false},
        {"read after the signal line", Shader(declaration + signal + "    x = secondary_fragment_color;\n"), false},
        {"read without a signal line", Shader(declaration + "    x = secondary_fragment_color;\n"), true},
        {"declared, never read", Shader(declaration), false},
        {"read only after main", Shader(declaration, "float y = secondary_fragment_color.r;\n"), false},
        {"no declaration", Shader("    x = secondary_fragment_color;\n"), false},
    };
    for (const Case& c : cases) {
        const PicaShaderHookLayout layout = AnalyzePicaFragmentShaderHooks(c.text);
        EXPECT_EQ((layout.features & feeds) != 0, c.expected) << c.name;
        // Naming the identifier in main is enough for this bit, even if it is only declared. It
        // holds in all rows, so a missing specular bit cannot come from the name having been
        // overlooked.
        EXPECT_TRUE(layout.Has(PicaShaderHookFeature::UsesSecondaryColor)) << c.name;
    }
}

TEST(PicaShaderHookLayoutUsability, RuleTable) {
    const std::string text = Shader("");
    const PicaShaderHookLayout usable = AnalyzePicaFragmentShaderHooks(text);
    // An assertion that ends the test, because all the rejections below would pass without proving
    // anything if the unedited layout were already invalid.
    ASSERT_TRUE(usable.ValidFor(text));
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing and change only the
        // layout they are given.
        void (*edit)(PicaShaderHookLayout&);
    };
    // Index 0 is the main declaration and index 5 the end of main's body, so the rows depend on
    // the order of PicaShaderHookPoint. The 40 characters of the output line precede main, so
    // hooks[0] - 1 is 39 and does not wrap. With mask 1, primary location 1 names a bit that is
    // not set.
    const Case cases[] = {
        {"another tag", [](PicaShaderHookLayout& l) { l.tag = 9; }},
        {"contract not analysed", [](PicaShaderHookLayout& l) { l.outputs.valid = false; }},
        {"empty mask", [](PicaShaderHookLayout& l) { l.outputs.output_mask = 0; }},
        {"primary outside the mask", [](PicaShaderHookLayout& l) { l.outputs.primary_location = 1; }},
        {"no primary", [](PicaShaderHookLayout& l) { l.outputs.primary_location = 255; }},
        {"depth not analysed",
         [](PicaShaderHookLayout& l) { l.outputs.depth_output = PicaFragmentDepthOutput::NotAnalysed; }},
        {"out of range", [](PicaShaderHookLayout& l) { l.outputs.location_out_of_range = true; }},
        {"duplicate", [](PicaShaderHookLayout& l) { l.outputs.duplicate_location = true; }},
        {"no main declaration", [](PicaShaderHookLayout& l) { l.hooks[0] = kPicaShaderHookAbsent; }},
        {"no main end", [](PicaShaderHookLayout& l) { l.hooks[5] = kPicaShaderHookAbsent; }},
        {"end before declaration", [](PicaShaderHookLayout& l) { l.hooks[5] = l.hooks[0] - 1; }},
        {"end past the length", [](PicaShaderHookLayout& l) { l.hooks[5] = l.source_length + 1; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row leaves one broken rule at a time, so a rejection can be traced
        // to that rule.
        PicaShaderHookLayout layout = usable;
        c.edit(layout);
        EXPECT_FALSE(layout.Usable()) << c.name;
        EXPECT_FALSE(layout.ValidFor(text)) << c.name;
    }
    // The length ties a usable layout to its text; the other hooks may be absent.
    EXPECT_FALSE(usable.ValidFor(text + " "));
    PicaShaderHookLayout sparse = usable;
    // Only the declaration and the end of main are required; missing hooks between them leave the
    // layout valid.
    sparse.hooks[1] = sparse.hooks[2] = kPicaShaderHookAbsent;
    EXPECT_TRUE(sparse.ValidFor(text));
    PicaShaderHookLayout at_end = usable;
    // An end equal to the text length is the last accepted value; the row above with the length
    // plus one is the first rejected.
    at_end.hooks[5] = at_end.source_length;
    EXPECT_TRUE(at_end.ValidFor(text));
}

}  // namespace
}  // namespace Frelk::Wexor
