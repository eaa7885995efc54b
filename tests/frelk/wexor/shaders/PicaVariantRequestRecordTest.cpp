// The lines of a variant request recording: identities against Python's computation, the witness's
// flags, the hex and identity readers, request and effects round trips, and every refusal's message.
#include "frelk/wexor/shaders/PicaVariantRequestRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "tests/frelk/wexor/shaders/support/VariantRequestFixtures.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::StartsWith;
namespace Codec = PicaVariantRequestCodec;

// Checks the record code of a variant request from the outside: shader identities, the witness
// made from a request and its result, and the codecs for request and effects lines. Most tests
// take the fixture request, change one thing in a fresh copy and compare the outcome with an exact
// value or message. The identity test gets its expected lines from a Python checker instead, so
// the two implementations must agree byte for byte. Refused input is checked twice over: for the
// error text and for an output object left as it was.
std::string Hex(std::string_view text) {
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    // The unsigned type matters: as a signed char, byte 0x80 would shift to a negative index into
    // kDigits. Here it gives 8 and 0, so the text "80".
    for (const unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// Puts an identity in the form the checker prints, two 16-digit hex numbers and a decimal size
// parted by single spaces, so that whole lines can be compared. It doubles as the failure label in
// the witness test.
std::string IdentityText(const PicaVariantShaderIdentity& identity) {
    return Codec::FormatHex64(identity.source_id) + " " + Codec::FormatHex64(identity.secondary_hash) + " " +
           std::to_string(identity.source_size);
}

// One checker run serves all the texts: they go in as hex arguments, and the answers are read back
// line by line in the same order.
TEST(PicaVariantIdentity, TextsMatchPythonsComputationAndTheEmptyText) {
    // The explicit length 3 keeps the text that starts with a NUL byte; built from the literal
    // alone it would end up empty.
    const std::vector<std::string> texts = {"", "a", "#version 450\nvoid main() {}\n", std::string("\0\xff\x80", 3),
                                            std::string(1000, 'x')};
    std::string arguments = "identity";
    for (const std::string& text : texts) {
        // The quotes keep the empty text as an argument of its own. Without them its hex form
        // would vanish from the command line and every later answer would be matched to the wrong
        // text.
        arguments += " \"" + Hex(text) + "\"";
    }
    const Testing::CheckerRun run = Testing::RunVariantRequestChecker(arguments);
    // Stops here on a failed run, since its output would be an error report and not identities to
    // compare.
    ASSERT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    for (const std::string& text : texts) {
        std::string expected;
        std::getline(lines, expected);
        EXPECT_EQ(IdentityText(RendererDuomar::ComputePicaShaderSourceIdentity(text)), expected) << Hex(text);
    }
    // Fixes the JSON form as well: the two hashes are strings of 16 digits with leading zeros
    // kept, while the size is a plain number. The empty text has nonzero hashes and size 0.
    EXPECT_EQ(Codec::EncodeIdentity(RendererDuomar::ComputePicaShaderSourceIdentity("")).dump(),
              R"(["14650fb0739d0383","00000100000001b3",0])");
}

// Shows that the three flags are judged apart. An edit to the hook sources, offsets, tag or flag
// bits clears the first, one to the surface layout the second, one to the transform layout the
// third.
TEST(PicaVariantWitness, TypedVertexFlagsFollowTheViewAndTheLayouts) {
    using Edit = std::function<void(PicaShaderPipelineRequest&)>;
    // One edit to a good request and the flags expected after it, in the order hook view, surface
    // layout, transform layout.
    struct Case {
        const char* name;
        Edit edit;
        std::array<bool, 3> flags;
    };
    // The recorded size has to match exactly, as one byte more and one byte less both clear the
    // first flag. The last row replaces the whole request, which shows that default layouts count
    // as unusable in all three places.
    const Case cases[] = {
        {"usable view", [](auto&) {}, {true, true, true}},
        {"recorded size one byte long", [](auto& r) { ++r.vertex_hooks.hook_layout.source_size; }, {false, true, true}},
        {"recorded size one byte short",
         [](auto& r) { --r.vertex_hooks.hook_layout.source_size; },
         {false, true, true}},
        {"main end missing",
         [](auto& r) { r.vertex_hooks.hook_layout.main_end = RendererDuomar::kPicaVertexHookOffsetUnset; },
         {false, true, true}},
        {"first two offsets differ", [](auto& r) { ++r.vertex_hooks.hook_layout.program_begin; }, {false, true, true}},
        {"offsets out of order",
         [](auto& r) { r.vertex_hooks.hook_layout.main_begin = r.vertex_hooks.hook_layout.main_end + 1; },
         {false, true, true}},
        {"empty previous program", [](auto& r) { r.vertex_hooks.previous_program_source = {}; }, {false, true, true}},
        {"empty previous main", [](auto& r) { r.vertex_hooks.previous_main_source = {}; }, {false, true, true}},
        {"an always bit missing", [](auto& r) { r.vertex_hooks.hook_layout.flags = 3; }, {false, true, true}},
        {"tag not 10", [](auto& r) { r.vertex_hooks.hook_layout.tag = 9; }, {false, true, true}},
        {"surface normal temporary 16",
         [](auto& r) { r.vertex_hooks.hook_layout.surface.normal_temporary = 16; },
         {true, false, true}},
        {"transform projection at 93",
         [](auto& r) { r.vertex_hooks.hook_layout.transform.projection_first_uniform = 93; },
         {true, true, false}},
        {"transform not found",
         [](auto& r) { r.vertex_hooks.hook_layout.transform.operation = 0; },
         {true, true, false}},
        {"default request", [](auto& r) { r = {}; }, {false, false, false}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one edit cannot leak into the next.
        PicaShaderPipelineRequest request = Testing::VariantRequest();
        c.edit(request);
        EXPECT_EQ(WitnessPicaVariantRequest(request, Testing::VariantResult()).typed_vertex, c.flags) << c.name;
    }
}

// A precomputed identity is taken as it stands when all three of its fields are nonzero; with a
// zero in any of them the identity is computed from the shader text.
TEST(PicaVariantWitness, CanonicalIdentitiesAreUsedOnlyWhenComplete) {
    const PicaVariantShaderIdentity computed =
        RendererDuomar::ComputePicaShaderSourceIdentity(Testing::kVariantVertexText);
    const PicaVariantShaderIdentity given = {7, 8, 9};  // disagrees with the text, and is used
    struct Case {
        PicaVariantShaderIdentity precomputed;
        PicaVariantShaderIdentity expected;
    };
    // The middle rows zero one field at a time: {7, 0, 9} falls back to the computed identity
    // although its other two fields are set. The last row keeps {7, 8, 9}, which shows that a
    // complete identity is not checked against the text.
    const Case cases[] = {
        {{}, computed}, {{0, 8, 9}, computed}, {{7, 0, 9}, computed}, {{7, 8, 0}, computed}, {given, given}};
    for (const Case& c : cases) {
        PicaShaderPipelineRequest request = Testing::VariantRequest();
        request.canonical_vertex = c.precomputed;
        request.canonical_fragment = c.precomputed;
        const PicaVariantRequestWitness w = WitnessPicaVariantRequest(request, Testing::VariantResult());
        EXPECT_EQ(w.canonical_vertex, c.expected) << IdentityText(c.precomputed);
        // The expected value in the table belongs to the vertex text, so the fallback for the
        // fragment shader has to be computed from its own text here.
        EXPECT_EQ(w.canonical_fragment, c.precomputed == given ? given
                                                               : RendererDuomar::ComputePicaShaderSourceIdentity(
                                                                     Testing::kVariantFragmentText));
    }
    const PicaShaderPipelineResult result = Testing::VariantResult();
    const PicaVariantRequestWitness w = WitnessPicaVariantRequest(Testing::VariantRequest(), result);
    // The remaining witness members are plain copies from the pipeline result; nothing about them
    // is derived from the request.
    EXPECT_EQ(w.vertex, result.vertex_identity);
    EXPECT_EQ(w.fragment, result.fragment_identity);
    EXPECT_EQ(w.vertex_key, result.vertex_key);
    EXPECT_EQ(w.fragment_key, result.fragment_key);
    EXPECT_EQ(w.requested, result.requested_instrumentation_features);
    EXPECT_EQ(w.applied, result.applied_instrumentation_features);
}

// The limit is on the value and not on the length: 24 digits with 22 leading zeros parse to 255,
// while the 17 digits of 2^64 are refused. Prefixes, signs and whitespace on either side are
// refused too, and letters may be of either case.
TEST(PicaVariantCodec, ParseHex64AcceptsOnlyWholeUnsignedHexNumbers) {
    struct Accepted {
        json text;
        std::uint64_t value;
    };
    const Accepted accepted[] = {{"0", 0},
                                 {std::string(22, '0') + "ff", 255},
                                 {"FFFFFFFFFFFFFFFF", ~std::uint64_t{0}},
                                 {"00000100000001b3", 0x100000001b3ull},
                                 {"aBcD", 0xabcd}};
    for (const Accepted& a : accepted) {
        EXPECT_EQ(Codec::ParseHex64(a.text), a.value) << a.text;
    }
    for (const char* text : {"", "0x1", "+1", "-1", "1 ", " 1", "10000000000000000", "g", "1\n"}) {
        try {
            Codec::ParseHex64(json(text));
            // Reached when the call above did not throw, so an accepted text is reported by name
            // and the loop goes on to the next.
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "invalid hexadecimal value") << text;
        }
    }
    // A JSON number is a different failure from bad digits: the library's type error comes through
    // unchanged. It does not derive from std::runtime_error, so the handler above would not catch
    // it.
    EXPECT_THROW(Codec::ParseHex64(json(255)), json::type_error);
    EXPECT_EQ(Codec::FormatHex64(0xab), "00000000000000ab");
}

// The first two elements are hex strings of free length, the third an unsigned JSON number. Any
// other shape gives one and the same message, whether the count, the container or an element's
// type is wrong.
TEST(PicaVariantCodec, IdentitiesAreArraysOfExactlyThree) {
    // The size is 2^64 - 1, the largest value the field can hold; it would lose digits if it
    // passed through a double.
    EXPECT_EQ(Codec::DecodeIdentity(json::parse(R"(["0000000000000001","ff",18446744073709551615])")),
              (PicaVariantShaderIdentity{1, 255, ~std::uint64_t{0}}));
    // The last three texts have the right length and fail on the size alone: a string, a negative
    // number and a fraction.
    for (const char* text : {R"(["01","02"])", R"(["01","02",3,4])", R"({"a":1})", "null", R"(["01","02","3"])",
                             R"(["01","02",-3])", R"(["01","02",3.5])"}) {
        try {
            Codec::DecodeIdentity(json::parse(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "invalid shader identity") << text;
        }
    }
}

// The member counts pin the format: adding or dropping a member of the line, of its draw or of its
// witness fails here, even if encoder and decoder still agree with each other.
TEST(PicaVariantRequestCodec, ALineDecodesToTheSameRecordAndNoTexts) {
    const PicaShaderPipelineRequest request = Testing::VariantRequest();
    const PicaVariantRequestWitness witness = WitnessPicaVariantRequest(request, Testing::VariantResult());
    // Effects and revision sit at the top of their 32-bit and 64-bit ranges, and the pipeline id
    // has its highest bit set, so a narrowing or signed step on the way would change them.
    const json line = EncodePicaVariantRequest(0xFEDCBA9876543210ull, 4294967295u, ~std::uint64_t{0}, request, witness);
    EXPECT_EQ(line.size(), 14u);
    EXPECT_EQ(line.at("record"), "request");
    EXPECT_EQ(line.at("pipeline_id"), "fedcba9876543210");
    EXPECT_EQ(line.at("draw").size(), 13u);
    EXPECT_EQ(line.at("witness").size(), 9u);
    // Floats are stored as their bit patterns and therefore come back exactly: 1061158912 is
    // 0x3F400000, which is 0.75, and 1040187392 is 0x3E000000, which is 0.125.
    EXPECT_EQ(line.at("reflection"), json::parse("[1061158912,1040187392]"));

    PicaVariantRequestRecord record;
    std::string error;
    ASSERT_TRUE(DecodePicaVariantRequest(line, record, &error)) << error;
    EXPECT_EQ(record.pipeline_id, 0xFEDCBA9876543210ull);
    EXPECT_EQ(record.effects, 4294967295u);
    EXPECT_EQ(record.revision, ~std::uint64_t{0});
    EXPECT_EQ(record.witness, witness);
    Testing::ExpectSameRecordedFields(record.request, request);
    // Shader texts, hook layout and precomputed identities are not part of a line, so a decoded
    // request has them at their defaults. What is known of the shaders then has to come from the
    // witness.
    EXPECT_TRUE(record.request.vertex_source.empty());
    EXPECT_TRUE(record.request.fragment_source.empty());
    EXPECT_EQ(record.request.vertex_hooks.hook_layout, RendererDuomar::PicaVertexShaderHookLayout());
    EXPECT_TRUE(record.request.vertex_hooks.previous_program_source.empty());
    EXPECT_EQ(record.request.canonical_vertex, PicaVariantShaderIdentity());
    EXPECT_EQ(record.request.canonical_fragment, PicaVariantShaderIdentity());
}

// An absent reflection is written as null and a present one of 0.0 and 0.0 as [0,0]. Were both
// written alike, the presence flag could not be restored.
TEST(PicaVariantRequestCodec, ReflectionNullAndAZeroPairStayApart) {
    for (const bool present : {false, true}) {
        PicaShaderPipelineRequest request = Testing::VariantRequest();
        request.reflection_present = present ? 1 : 0;
        request.reflection = {0.0f, 0.0f};
        // A default witness is enough here, as encoding does not require it to fit the request.
        const json line = EncodePicaVariantRequest(1, 1, 1, request, {});
        EXPECT_EQ(line.at("reflection"), present ? json::parse("[0,0]") : json(nullptr));
        PicaVariantRequestRecord record;
        ASSERT_TRUE(DecodePicaVariantRequest(line, record, nullptr));
        EXPECT_EQ(record.request.reflection_present, present ? 1 : 0);
    }
}

// Each case spoils one member of a valid line. The complete message is compared, so the wording of
// the JSON library's own exceptions is pinned along with that of the codec.
TEST(PicaVariantRequestCodec, RefusalsNameTheirReasonAndLeaveTheRecord) {
    const json valid =
        EncodePicaVariantRequest(1, 2, 3, Testing::VariantRequest(),
                                 WitnessPicaVariantRequest(Testing::VariantRequest(), Testing::VariantResult()));
    struct Case {
        const char* pointer;  // the member edited; no value removes it
        json value;
        const char* reason;
    };
    // A discarded value marks removal, because null is itself a JSON value that a case might want
    // to store.
    const json removed = json::value_t::discarded;
    // Numbers out of range are refused and not wrapped: 300 and 256 do not fit 8 bits, 65536 does
    // not fit 16, and 4294967296 is one past the 32-bit maximum. A fraction, a negative number and
    // a wrong type each have a message of their own.
    const Case cases[] = {
        {"/pipeline_id", removed, "[json.exception.out_of_range.403] key 'pipeline_id' not found"},
        {"/witness/applied", removed, "[json.exception.out_of_range.403] key 'applied' not found"},
        {"/pipeline_id", "0x1", "invalid hexadecimal value"},
        {"/witness/fragment_key", "", "invalid hexadecimal value"},
        {"/pipeline_id", 1,
         "[json.exception.type_error.303] incompatible ReferenceType for get_ref, actual type is number"},
        {"/effects", 4294967296ull, "effects is out of range"},
        {"/effects", -1, "effects is out of range"},
        {"/revision", "3", "[json.exception.type_error.302] type must be number, but is string"},
        {"/revision", -3, "revision is out of range"},
        {"/relief", 1.5, "relief is not an unsigned integer"},
        {"/relief", 256, "relief is out of range"},
        {"/draw/fragment_mode", 300, "fragment_mode is out of range"},
        {"/draw/color_mask", -1, "color_mask is out of range"},
        {"/draw/framebuffer/1", 65536, "framebuffer is out of range"},
        {"/draw/framebuffer", json::array({1}), "[json.exception.out_of_range.401] array index 1 is out of range"},
        {"/draw/framebuffer", 7, "[json.exception.type_error.304] cannot use at() with number"},
        {"/draw/blend/equation/0", 300, "equation is out of range"},
        {"/draw/blend/factors/3", -1, "factors is out of range"},
        {"/draw/domain", 4294967296ull, "domain is out of range"},
        {"/draw/layer", 256, "layer is out of range"},
        {"/draw/blend/constant", json::array({1, 2, 3}), "blend constant is not a vec4"},
        {"/draw/blend/constant", json::array({1, 2, 3, 4, 5}), "blend constant is not a vec4"},
        {"/draw/blend/constant/2", 4294967296ull, "constant is out of range"},
        {"/draw/depth_test", 1, "[json.exception.type_error.302] type must be boolean, but is number"},
        {"/reflection", json::array({1}), "[json.exception.out_of_range.401] array index 1 is out of range"},
        {"/reflection/0", -1, "reflection is out of range"},
        {"/pbr/slot", 256, "slot is out of range"},
        {"/witness/vertex", json::array({"01", "02"}), "invalid shader identity"},
        {"/witness/canonical_fragment", json::array({"01", "02", 3, 4}), "invalid shader identity"},
        {"/witness/typed_vertex", json::array({true, false}),
         "[json.exception.out_of_range.401] array index 2 is out of range"},
        {"/witness/requested", 4294967296ull, "requested is out of range"},
    };
    for (const Case& c : cases) {
        json line = valid;
        const json::json_pointer pointer(c.pointer);
        if (c.value.is_discarded()) {
            // Erasing needs the containing object and the last key. For "/pipeline_id" the parent
            // is the empty pointer, which stands for the line itself.
            line[pointer.parent_pointer()].erase(pointer.back());
        } else {
            line[pointer] = c.value;
        }
        PicaVariantRequestRecord record;
        // A marker that no valid line here holds; finding it again afterwards shows that a failed
        // decode did not write its partial result.
        record.pipeline_id = 0x5E5E;
        std::string error = "untouched";
        EXPECT_FALSE(DecodePicaVariantRequest(line, record, &error)) << c.pointer;
        EXPECT_EQ(error, std::string("invalid variant request record: ") + c.reason) << c.pointer;
        EXPECT_EQ(record.pipeline_id, 0x5E5Eu) << c.pointer;
        // The error pointer is optional, and a refusal without one must still return false.
        EXPECT_FALSE(DecodePicaVariantRequest(line, record, nullptr)) << c.pointer;
    }
    // Arrays may be longer than what is read, except the blend constant.
    json longer = valid;
    // The two framebuffer sizes are read by index, so a third element goes unnoticed; the same
    // holds for the other two arrays lengthened here.
    longer["draw"]["framebuffer"].push_back(9);
    longer["witness"]["typed_vertex"].push_back(true);
    longer["draw"]["blend"]["factors"].push_back(1);
    PicaVariantRequestRecord record;
    EXPECT_TRUE(DecodePicaVariantRequest(longer, record, nullptr));
    // Values that are not objects must end in a refusal as well, with the library's exception
    // caught and turned into the message.
    for (const json& not_a_line : {json::array(), json("request"), json(nullptr)}) {
        std::string error;
        EXPECT_FALSE(DecodePicaVariantRequest(not_a_line, record, &error));
        EXPECT_THAT(error, StartsWith("invalid variant request record: [json.exception.")) << not_a_line;
    }
}

// Settings that differ from the defaults in enums, floats and a list with one material rule. The
// floats 3.5, 0.5 and 0.25 are exact in binary, so their text form brings no rounding into a
// comparison.
EffectsSettings EditedEffects() {
    EffectsSettings effects;
    effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    effects.AO.Mode = AmbientOcclusionMode::GTAO;
    effects.AO.Radius = 3.5f;
    effects.Reflections.Mode = ReflectionMode::HiZ;
    ReflectionMaterialRule rule;
    rule.RuleId = 7;
    rule.Target = {0x0123456789ABCDEFull, 128, 64, 3};
    rule.Profile = ReflectionMaterialProfile::Metal;
    rule.Reflectivity = 0.5f;
    rule.Roughness = 0.25f;
    effects.Reflections.Materials.push_back(rule);
    return effects;
}

// The effects are encoded inside a whole graphics settings object, which is marked as the Custom
// preset and carries the schema version.
TEST(PicaVariantEffectsCodec, DefaultAndEditedEffectsComeBackExactly) {
    GraphicsSettings graphics;
    graphics.RenderScale = 2.0f;
    for (const EffectsSettings& effects : {EffectsSettings(), EditedEffects()}) {
        const json encoded = EncodePicaVariantEffects(effects, graphics);
        EXPECT_EQ(encoded.at("Preset"), "Custom");
        EXPECT_EQ(encoded.at("SchemaVersion"), kGraphicsSettingsSchemaVersion);
        EffectsSettings decoded;
        // A value the encoded settings do not have: if decoding failed to overwrite it, the second
        // encoding would differ from the first.
        decoded.AO.Radius = -1.0f;
        std::string error;
        ASSERT_TRUE(DecodePicaVariantEffects(encoded, decoded, &error)) << error;
        EXPECT_EQ(EncodePicaVariantEffects(decoded, graphics), encoded);
    }
}

// Decoding is strict: the recorded effects must equal what this build writes after reading them.
// If they do not, the message holds the JSON patch from the recorded form to the rebuilt one, with
// paths relative to the Effects member.
TEST(PicaVariantEffectsCodec, EffectsThisBuildWouldWriteOtherwiseAreRefusedWithTheirPatch) {
    const json encoded = EncodePicaVariantEffects(EditedEffects(), GraphicsSettings());
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        // The exact message, or empty where the patch carries a full settings object and its
        // beginning is compared instead.
        std::string error;
    };
    const std::string inexact = "recorded effects do not decode exactly with this build: ";
    // With the Effects member erased, the patch replaces the root, path "", by a whole object. The
    // schema and the container type fail earlier, with messages that hold no patch.
    const Case cases[] = {
        {"a member added by hand", [](json& g) { g["Effects"]["HandAdded"] = 1; },
         inexact + R"([{"op":"remove","path":"/HandAdded"}])"},
        {"a newer schema", [](json& g) { g["SchemaVersion"] = 16; }, "recorded effects use a future settings schema"},
        {"no effects", [](json& g) { g.erase("Effects"); }, ""},
        {"not an object", [](json& g) { g = "graphics"; },
         "[json.exception.type_error.304] cannot use at() with string"},
    };
    for (const Case& c : cases) {
        json graphics = encoded;
        c.edit(graphics);
        EffectsSettings effects = EditedEffects();
        // Differs from the encoded radius of 3.5, so a refused decode that still wrote its output
        // would show up below.
        effects.AO.Radius = 9.0f;
        std::string error;
        EXPECT_FALSE(DecodePicaVariantEffects(graphics, effects, &error)) << c.name;
        if (c.error.empty()) {
            EXPECT_THAT(error, StartsWith(inexact + R"([{"op":"replace","path":"","value":{)")) << c.name;
        } else {
            EXPECT_EQ(error, c.error) << c.name;
        }
        EXPECT_EQ(effects.AO.Radius, 9.0f) << c.name;
        EXPECT_FALSE(DecodePicaVariantEffects(graphics, effects, nullptr)) << c.name;
    }
    // The patch is cut to its first 600 characters.
    json graphics = encoded;
    // Each unknown member costs a remove operation of more than 50 characters, so forty of them
    // take the patch far past the limit.
    for (int i = 0; i < 40; ++i) {
        graphics["Effects"]["HandAdded" + std::string(20, 'x') + std::to_string(i)] = i;
    }
    // Text in place of a number is not kept, so the patch has to replace it. AO sorts before
    // HandAdded, which puts this operation within the part that survives the cut.
    graphics["Effects"]["AO"]["Radius"] = "far";
    EffectsSettings effects;
    std::string error;
    EXPECT_FALSE(DecodePicaVariantEffects(graphics, effects, &error));
    // The limit covers the patch alone; the fixed sentence in front is not counted, and no mark of
    // the cut is added.
    EXPECT_EQ(error.size(), inexact.size() + 600);
    EXPECT_THAT(error, HasSubstr(R"("path":"/AO/Radius")"));
}

}  // namespace
}  // namespace Frelk::Wexor
