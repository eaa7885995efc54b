/*
 * Runs prepared draws through a semantic trace writer, reads the JSON lines back and checks what
 * was written about their shader texts, hook layouts and fragment output contracts. The usual path
 * is a TraceDraw whose plan or packet a test edits, then Record, which writes the file and returns
 * the parsed events. Tests then pick events by position. That works because a draw's vertex source
 * comes first, its fragment source second and the draw event last, with sources left out once they
 * are known to that writer.
 */
#include <gtest/gtest.h>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "tests/pica/trace/SemanticTraceFixture.h"

namespace {

using Frelk::RendererDuomar::PicaFragmentDepthOutput;
using Frelk::RendererDuomar::PicaFragmentOutputContract;
using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
using WexorNativeGame::WexorPicaSemanticTraceWriter;
using WexorTraceTest::EventsOf;
using WexorTraceTest::ReadTrace;
using WexorTraceTest::TraceDraw;
using WexorTraceTest::TraceFolder;

// The events written for these draws, in order, by one writer.
std::vector<nlohmann::json> Record(const std::vector<const TraceDraw*>& draws) {
    TraceFolder folder;
    const auto file = folder.File("trace.jsonl");
    {
        // The inner scope destroys the writer before the file is read. Its destructor finishes the
        // trace, which is where the closing session_end event comes from, so reading inside the
        // scope could miss buffered lines.
        WexorPicaSemanticTraceWriter writer(file);
        for (const TraceDraw* draw : draws) {
            draw->Record(writer);
        }
    }
    return ReadTrace(file);
}

// Reduces events to short names so that a sequence can be compared in one line. A shader_source
// event is named by its stage, so a first draw reads vertex, fragment, draw.
std::vector<std::string> Kinds(const std::vector<nlohmann::json>& events) {
    std::vector<std::string> kinds;
    for (const auto& event : events) {
        kinds.push_back(event["event"] == "shader_source" ? event["stage"].get<std::string>()
                                                          : event["event"].get<std::string>());
    }
    return kinds;
}

// The values are assigned by member order, so reordering the struct changes their meaning here.
// The uniform ranges sit on the upper limit: 92 + 4 and 93 + 3 both end at 96, and the inputs use
// 15, the highest accepted register. One step further in any of these makes the transform
// unavailable.
void SetTransform(PicaVertexShaderHookLayout& layout) {
    layout.transform = {1, 92, 4, 93, 3, 93, 3, 15, 15};
}

// Also assigned by member order. The boolean uniforms are 3 for enabling and 4 for multiple
// influences, and the last value is the highest accepted influence count.
void SetSkeleton(PicaVertexShaderHookLayout& layout) {
    layout.skeleton = {1, 3, 4, 20, 3, 7, 8, 4};
}

TEST(SemanticTraceShaderSourceTest, EachSourceIsDescribedOncePerWriter) {
    TraceDraw first;
    TraceDraw second;  // the same vertex text, held through the shared cache, another fragment text
    second.plan.sharedVertexSource = std::make_shared<const std::string>(first.plan.vertexShader.source);
    // With the inline text emptied, a match with the first draw can only come from the shared
    // string.
    second.plan.vertexShader.source.clear();
    second.plan.fragmentShader.source = "void main() { pica_color = vec4(0.0); }\n";
    TraceDraw third;  // a fragment text equal to the first draw's vertex text: the sets are apart
    third.plan.fragmentShader.source = first.plan.vertexShader.source;

    // The first draw describes both texts, the second only its new fragment text, and the third
    // its fragment text although the same characters are known as a vertex text. The repeated
    // first draw adds nothing but its draw event. That makes nine events with session_end.
    const auto events = Record({&first, &second, &third, &first});
    EXPECT_EQ(Kinds(events), (std::vector<std::string>{"vertex", "fragment", "draw", "fragment", "draw", "fragment",
                                                       "draw", "draw", "session_end"}));
    const auto draws = EventsOf(events, "draw");
    EXPECT_EQ(draws[0]["generated_source_ids"]["vertex"], draws[1]["generated_source_ids"]["vertex"]);
    EXPECT_EQ(events[0]["source_id"], draws[0]["generated_source_ids"]["vertex"]);
    EXPECT_EQ(events[3]["source_id"], draws[1]["generated_source_ids"]["fragment"]);
    EXPECT_EQ(events[3]["source"], second.plan.fragmentShader.source);
    // The id follows the text and not the stage: the same characters get the same id as vertex and
    // as fragment source, even though they are described once for each.
    EXPECT_EQ(events[5]["source_id"], events[0]["source_id"]);
}

TEST(SemanticTraceShaderSourceTest, SourcesMetAfterFinishAreNeverDescribed) {
    TraceFolder folder;
    const auto file = folder.File("trace.jsonl");
    TraceDraw early;
    TraceDraw late;
    // A text the writer has not met, so its absence from the trace cannot be put down to the
    // once-only rule.
    late.plan.vertexShader.source = "// late\n";
    {
        WexorPicaSemanticTraceWriter writer(file);
        early.Record(writer);
        writer.Finish();
        late.Record(writer);
    }
    EXPECT_EQ(Kinds(ReadTrace(file)), (std::vector<std::string>{"vertex", "fragment", "draw", "session_end"}));
}

TEST(SemanticTraceShaderSourceTest, VertexEventCarriesProgramAndLayout) {
    TraceDraw draw;
    auto& shader = draw.submission.packet.vertex_shader;
    // Only the counted words are written, so two words give a two-element array and a swizzle
    // count of zero gives an empty array, not null. The second word has its top bit set and must
    // come out as 2281701376, not as a negative number.
    shader.program[0] = 0x4C000000;
    shader.program[1] = 0x88000000;
    shader.program_word_count = 2;
    shader.swizzle_word_count = 0;
    // Keys and ids are written as strings of 16 hex digits, padded with zeros, so 0xBEEF becomes
    // 0x000000000000beef.
    draw.plan.vertexShader.key = 0xBEEF;
    draw.plan.canonicalIdentity.vertex_program = 0x42;
    draw.plan.drawState.vertex_shader_main_offset = 17;
    auto& layout = draw.HookLayout();
    layout.tag = 10;
    // Routes are flattened in texture coordinate order into one list. Coordinate 0 gives 4 and 5,
    // coordinate 1 gives nothing, and coordinate 2 gives 1, 2 and 3, hence [4,5,1,2,3].
    layout.texture_coordinates[0].route_count = 2;
    layout.texture_coordinates[0].routes[0].input_register = 4;
    layout.texture_coordinates[0].routes[1].input_register = 5;
    layout.texture_coordinates[2].route_count = 9;  // more than three routes gives three
    layout.texture_coordinates[2].routes = {{{1}, {2}, {3}}};
    SetTransform(layout);
    SetSkeleton(layout);

    const auto events = Record({&draw});
    const nlohmann::json& vertex = events.at(0);
    // The exact key count makes an added or dropped field fail here, even one that no other line
    // looks at.
    EXPECT_EQ(vertex.size(), 12u);
    EXPECT_EQ(vertex["stage"], "vertex");
    EXPECT_EQ(vertex["program_words"], nlohmann::json::parse("[1275068416,2281701376]"));
    EXPECT_EQ(vertex["swizzle_words"], nlohmann::json::array());
    EXPECT_EQ(vertex["legacy_state_key"], "0x000000000000beef");
    EXPECT_EQ(vertex["canonical_program_id"], "0x0000000000000042");
    EXPECT_EQ(vertex["main_offset"], 17);
    EXPECT_EQ(vertex["source"], draw.plan.vertexShader.source);
    const auto& object = vertex["vertex_program_layout"];
    EXPECT_EQ(object["schema_version"], 10);
    EXPECT_EQ(object["texture_inputs"], nlohmann::json::parse("[4,5,1,2,3]"));
    // Compares the whole object. The row counts are not among its keys; they only show through the
    // available flag.
    EXPECT_EQ(object["transform"], nlohmann::json::parse(R"({"available":true,"model_first_uniform":93,
        "normal_input":15,"operation":1,"position_input":15,"projection_first_uniform":92,"view_first_uniform":93})"));
    EXPECT_EQ(object["skeleton"].size(), 9u);
    EXPECT_EQ(object["skeleton"]["available"], true);

    // A draw on which no hook layout was set up still has the key, with null as its value.
    TraceDraw bare;
    const auto plain = Record({&bare});
    EXPECT_TRUE(plain.at(0)["vertex_program_layout"].is_null());
}

TEST(SemanticTraceShaderSourceTest, TransformAndSkeletonAvailability) {
    struct Case {
        const char* name;
        void (*edit)(PicaVertexShaderHookLayout&);
        bool transform;
        bool skeleton;
    };
    // Every case starts from a layout where both parts are available and changes at most one
    // field, so a false result points to that field. An influence switch of 255 means there is
    // none and is accepted, while 16 is past the last boolean uniform, 15, and is refused.
    const Case cases[] = {
        {"bounds", [](PicaVertexShaderHookLayout&) {}, true, true},
        {"projection at 93", [](PicaVertexShaderHookLayout& l) { l.transform.projection_first_uniform = 93; }, false,
         true},
        {"view with four rows", [](PicaVertexShaderHookLayout& l) { l.transform.view_rows = 4; }, false, true},
        {"normal input 16", [](PicaVertexShaderHookLayout& l) { l.transform.normal_input = 16; }, false, true},
        {"operation 2", [](PicaVertexShaderHookLayout& l) { l.transform.operation = 2; }, false, true},
        {"no influence switch",
         [](PicaVertexShaderHookLayout& l) { l.skeleton.multiple_influence_boolean_uniform = 255; }, true, true},
        {"influence switch 16",
         [](PicaVertexShaderHookLayout& l) { l.skeleton.multiple_influence_boolean_uniform = 16; }, true, false},
        {"palette at 94", [](PicaVertexShaderHookLayout& l) { l.skeleton.palette_first_uniform = 94; }, true, false},
        {"five influences", [](PicaVertexShaderHookLayout& l) { l.skeleton.maximum_influences = 5; }, true, false},
        {"no influences", [](PicaVertexShaderHookLayout& l) { l.skeleton.maximum_influences = 0; }, true, false},
    };
    for (const Case& c : cases) {
        TraceDraw draw;
        auto& layout = draw.HookLayout();
        SetTransform(layout);
        SetSkeleton(layout);
        c.edit(layout);
        // Sets all sixteen boolean uniforms, so an unavailable skeleton is due to its layout and
        // not to a switch that is off.
        draw.plan.vertexShader.uniforms.Mutable().b = 0xFFFF;
        const auto events = Record({&draw});
        const auto& object = events.at(0)["vertex_program_layout"];
        // The same verdict must appear in two places: the source event, written once per text, and
        // the state inside the draw event.
        EXPECT_EQ(object["transform"]["available"], c.transform) << c.name;
        EXPECT_EQ(object["skeleton"]["available"], c.skeleton) << c.name;
        const nlohmann::json state = EventsOf(events, "draw").at(0)["vertex_program_state"];
        EXPECT_EQ(state["transform"]["available"], c.transform) << c.name;
        EXPECT_EQ(state["skeleton"]["program_available"], c.skeleton) << c.name;
    }
}

TEST(SemanticTraceShaderSourceTest, SkeletonStateFollowsTheBooleanUniforms) {
    struct Case {
        std::uint8_t multiple_uniform;
        // Bit n is boolean uniform n. Mask 0x18 sets 3 and 4, giving four influences; 0x08 sets
        // only 3, giving one. Mask 0x10 sets only 4, and without the enable bit the skeleton is
        // inactive with zero influences.
        std::uint32_t mask;
        bool active, multiple;
        unsigned influences;
    };
    // Enable uniform 3, multiple-influence uniform 4 (or none), four influences at most.
    const Case cases[] = {
        {4, 0x18, true, true, 4},      {4, 0x08, true, false, 1},  {4, 0x10, false, false, 0},
        {255, 0xFFFF, true, false, 1}, {4, 0x00, false, false, 0},
    };
    for (const Case& c : cases) {
        TraceDraw draw;
        auto& layout = draw.HookLayout();
        SetSkeleton(layout);
        layout.skeleton.multiple_influence_boolean_uniform = c.multiple_uniform;
        draw.plan.vertexShader.uniforms.Mutable().b = c.mask;
        const auto state = EventsOf(Record({&draw}), "draw").at(0)["vertex_program_state"];
        const std::string label = "mask " + std::to_string(c.mask) + " uniform " + std::to_string(c.multiple_uniform);
        // Availability depends on the layout alone, so it stays true even for mask 0; only the
        // active flag follows the uniforms.
        EXPECT_EQ(state["skeleton"]["program_available"], true) << label;
        EXPECT_EQ(state["skeleton"]["active"], c.active) << label;
        EXPECT_EQ(state["skeleton"]["multiple_influences"], c.multiple) << label;
        EXPECT_EQ(state["skeleton"]["influence_count"], c.influences) << label;
        // No transform was set here, yet its uses_skeleton flag must still follow the skeleton's
        // active flag.
        EXPECT_EQ(state["transform"]["uses_skeleton"], c.active) << label;
    }
}

TEST(SemanticTraceShaderSourceTest, FragmentOutputContractFlags) {
    struct Case {
        const char* name;
        PicaFragmentOutputContract contract;
        std::uint32_t schema;
        bool valid;
        bool canonical;
    };
    const auto fixed = PicaFragmentDepthOutput::FixedFunction;
    // The second value is a mask of declared locations and the third the primary location, whose
    // bit must be set. Mask 2 with location 1 is therefore valid, and mask 2 with location 0 is
    // not. Canonical is stricter: location 0 must be the only one declared.
    const Case cases[] = {
        {"default", {}, 0, false, false},
        {"primary colour only", {true, 1, 0, fixed, false, false}, 1, true, true},
        {"two locations", {true, 3, 0, fixed, false, false}, 1, true, false},
        {"primary at 1", {true, 2, 1, fixed, false, false}, 1, true, false},
        {"primary not declared", {true, 2, 0, fixed, false, false}, 1, false, false},
        {"no primary", {true, 1, 255, fixed, false, false}, 1, false, false},
        {"depth not analysed", {true, 1, 0, PicaFragmentDepthOutput::NotAnalysed, false, false}, 1, false, false},
        {"shader depth", {true, 1, 0, PicaFragmentDepthOutput::ShaderWritten, false, false}, 1, true, true},
        {"location 32", {true, 1, 0, fixed, true, false}, 1, false, false},
        {"duplicate", {true, 1, 0, fixed, false, true}, 1, false, false},
        {"not analysed", {false, 1, 0, fixed, false, false}, 0, false, false},
    };
    for (const Case& c : cases) {
        TraceDraw draw;
        draw.plan.fragmentShader.output_contract = c.contract;
        // Index 1 is the fragment source event, directly after the vertex one.
        const nlohmann::json contract = Record({&draw}).at(1)["fragment_output_contract"];
        EXPECT_EQ(contract.size(), 8u) << c.name;
        EXPECT_EQ(contract["schema_version"], c.schema) << c.name;
        EXPECT_EQ(contract["valid"], c.valid) << c.name;
        EXPECT_EQ(contract["canonical_native"], c.canonical) << c.name;
        EXPECT_EQ(contract["depth"], static_cast<unsigned>(c.contract.depth_output)) << c.name;
        // The raw location is written even when the contract is invalid, so the case without a
        // primary colour shows 255.
        EXPECT_EQ(contract["native_color_location"], c.contract.primary_location) << c.name;
    }
}

}  // namespace
