/*
 * Checks the JSON that the semantic trace writer produces for a single draw. Each test fills a
 * TraceDraw, sends it through RecordedDraw, which writes a fresh trace file and parses it back,
 * and then compares fields of the returned event. The draw starts from defaults, so a test sets
 * only the state it is about. The fixture checks the form of the line itself, which leaves the
 * tests here to look at values, array sizes and the rules for missing or non-finite data.
 */
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "tests/pica/trace/SemanticTraceFixture.h"

namespace {

using WexorNativeGame::FormatWexorPicaCanonicalId;
using WexorTraceTest::RecordedDraw;
using WexorTraceTest::TraceDraw;

// Ids are written as 0x and sixteen hex digits. All zeros is what the trace shows where no id
// could be determined.
const std::string kZeroId = "0x0000000000000000";

// Uses the runtime's own hash and formatter, so an expectation built with it states which bytes
// must be hashed, not what the hash value is.
std::string BytesId(const std::vector<std::uint8_t>& bytes) {
    return FormatWexorPicaCanonicalId(WexorNativeGame::HashWexorPicaCanonicalBytes(bytes));
}

TEST(SemanticTraceDrawTest, DefaultDrawHasEveryKeyAndEmptyCollections) {
    TraceDraw draw;
    draw.submission.submission_id = 77;
    draw.submission.packet.command_list_address = 0x20001000;
    draw.submission.packet.command_list_offset_words = 12;
    const nlohmann::json event = RecordedDraw(draw);
    // The exact count makes an added or dropped key fail here, even when no other line looks at
    // that key.
    EXPECT_EQ(event.size(), 37u);  // 35 of its own and the envelope
    EXPECT_EQ(event["submission_id"], 77);
    EXPECT_EQ(event["command_list_address"], 0x20001000);
    EXPECT_EQ(event["command_list_offset_words"], 12);
    // Neither this number nor the routing flags below come from the draw: TraceDraw::Record passes
    // a fixed 7 and the flags false, true, false.
    EXPECT_EQ(event["guest_frame"], 7);
    EXPECT_EQ(event["routing"], nlohmann::json::parse(
                                    R"({"opaque_target_initialization":false,"suppressed":false,
                                        "uses_common_background":true})"));
    EXPECT_TRUE(event["vertex_program_state"].is_null());
    EXPECT_EQ(event["nonzero_registers"], nlohmann::json::array());
    EXPECT_EQ(event["scene_point_lights"], nlohmann::json::array());
    EXPECT_EQ(event["scene_directional_lights"], nlohmann::json::array());
    // The selected lights are fixed slots, so three entries appear even when none is set. The
    // scene light lists above follow their counts and are empty.
    EXPECT_EQ(event["selected_native_lights"].size(), 3u);
    EXPECT_EQ(event["temporal_instance"]["available"], false);
    EXPECT_EQ(event["identity"]["vertex_program"], kZeroId);
    EXPECT_EQ(event["fragment_features"].size(), 12u);
    const auto& blocks = event["register_blocks"];
    EXPECT_EQ(blocks["texture"].size(), 48u);
    EXPECT_EQ(blocks["tev_fog"].size(), 62u);
    EXPECT_EQ(blocks["output_merger"].size(), 32u);
    EXPECT_EQ(blocks["lighting"].size(), 154u);
    EXPECT_EQ(event["generated_source_ids"]["vertex"],
              BytesId({draw.plan.vertexShader.source.begin(), draw.plan.vertexShader.source.end()}));
}

// Each register gets its own value, so a block that starts or ends one register off shows a wrong
// number at its edge. With the sizes from the default draw, the blocks cover 0x80 to 0xAF, 0xC0 to
// 0xFD, 0x100 to 0x11F and 0x140 to 0x1D9.
TEST(SemanticTraceDrawTest, RegisterBlocksTakeTheirEndsAndNonzeroRegistersAreListed) {
    TraceDraw draw;
    auto& registers = draw.submission.packet.registers;
    registers[0x7F] = 1;  // just before the texture block
    registers[0x80] = 2;
    registers[0xAF] = 3;
    registers[0xFD] = 4;
    registers[0x11F] = 5;
    registers[0x140] = 6;
    registers[0x1D9] = 7;
    // Lies beyond the lighting block, so it can only show up in the list of nonzero registers.
    registers[767] = 8;
    const nlohmann::json event = RecordedDraw(draw);
    const auto& blocks = event["register_blocks"];
    EXPECT_EQ(blocks["texture"].front(), 2);
    EXPECT_EQ(blocks["texture"].back(), 3);
    EXPECT_EQ(blocks["tev_fog"].back(), 4);
    EXPECT_EQ(blocks["output_merger"].back(), 5);
    EXPECT_EQ(blocks["lighting"].front(), 6);
    EXPECT_EQ(blocks["lighting"].back(), 7);
    // Pairs of decimal index and value in ascending index order; 0x7F appears as 127 although no
    // block contains it.
    EXPECT_EQ(event["nonzero_registers"],
              nlohmann::json::parse("[[127,1],[128,2],[175,3],[253,4],[287,5],[320,6],[473,7],[767,8]]"));
}

TEST(SemanticTraceDrawTest, CompositionLabels) {
    // Each row gives three raw codes and the labels they must produce. The three are looked up
    // independently, so one row can mix known and unknown codes: 3 is no known domain, yet it is a
    // known layer and provenance.
    struct Case {
        std::uint8_t domain, layer, provenance;
        const char *domain_label, *layer_label, *provenance_label;
    };
    const Case cases[] = {
        {0, 0, 0, "unknown", "unknown", "unknown"},
        {1, 1, 1, "scene", "opaque_world", "native_qmd_draw_pass"},
        {2, 2, 2, "ui", "transparent_world", "native_control_flow"},
        {3, 3, 3, "unknown", "atmosphere", "native_ui_lifecycle"},
        {255, 4, 4, "unknown", "ui", "unknown"},
        {1, 5, 255, "scene", "unknown", "unknown"},
    };
    for (const Case& c : cases) {
        TraceDraw draw;
        draw.plan.domain = c.domain;
        draw.plan.layer = c.layer;
        draw.plan.provenance = c.provenance;
        const nlohmann::json event = RecordedDraw(draw);
        // The cast makes a failure print the code as a number; a std::uint8_t would be streamed as
        // a character.
        EXPECT_EQ(event["composition_domain"], c.domain_label) << int(c.domain);
        EXPECT_EQ(event["composition_layer"], c.layer_label) << int(c.layer);
        EXPECT_EQ(event["composition_provenance"], c.provenance_label) << int(c.provenance);
    }
}

TEST(SemanticTraceDrawTest, LightsOfTheBinding) {
    TraceDraw draw;
    auto& binding = draw.plan.lightBinding;
    // Only the middle slot is filled, which shows that a light keeps its slot and is not moved to
    // the front. 0xABCDEF is the 11259375 expected below.
    binding.selectedLights[1] = {2, 0xABCDEF, {1.0f, 2.0f, 3.0f}, {}, 4.5f};
    auto points = std::make_shared<Frelk::RendererDuomar::PicaScenePointLights>();
    points->count = 1;
    points->lights[0] = {11, {1.0f, 0.0f, -1.0f}, {0.5f, 0.25f, 1.0f}, 3.0f, 2, false};
    points->lights[1].sourceIdentity = 12;  // beyond the count
    binding.scenePointLights = points;
    auto directional = std::make_shared<Frelk::RendererDuomar::PicaSceneDirectionalLights>();
    directional->count = 2;
    directional->lights[0] = {21, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, true};
    directional->lights[1] = {22, {0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, false};
    // The caster is found by identity, not by position. The strength belongs to the whole set but
    // is written only on the matching light, so light 22 shows 0.75 and light 21 shows 0.0. The
    // epoch, in contrast, is repeated on both.
    directional->shadowCasterIdentity = 22;
    directional->shadowStrength = 0.75f;
    directional->continuityEpoch = 9;
    binding.sceneDirectionalLights = directional;

    const nlohmann::json event = RecordedDraw(draw);
    EXPECT_EQ(
        event["selected_native_lights"][1],
        nlohmann::json::parse(R"({"kind":2,"position_world":[1.0,2.0,3.0],"radius":4.5,"source_identity":11259375})"));
    EXPECT_EQ(event["selected_native_lights"][2]["source_identity"], 0);
    EXPECT_EQ(event["scene_point_lights"],
              nlohmann::json::parse(R"([{"color":[0.5,0.25,1.0],"group":2,"position_world":[1.0,0.0,-1.0],
                                         "radius":3.0,"source_identity":11}])"));
    const auto& lights = event["scene_directional_lights"];
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0]["shadow_caster"], false);
    EXPECT_EQ(lights[0]["shadow_strength"], 0.0);
    EXPECT_EQ(lights[0]["sky_light"], true);
    EXPECT_EQ(lights[1]["shadow_caster"], true);
    EXPECT_EQ(lights[1]["shadow_strength"], 0.75);
    EXPECT_EQ(lights[0]["continuity_epoch"], 9);
    EXPECT_EQ(lights[1]["continuity_epoch"], 9);

    // The binding shares these two objects, so changing the counts here changes the draw already
    // built. The old entries stay in the arrays, and the count alone must hide them.
    points->count = 0;
    directional->count = 0;
    const nlohmann::json empty = RecordedDraw(draw);
    EXPECT_EQ(empty["scene_point_lights"], nlohmann::json::array());
    EXPECT_EQ(empty["scene_directional_lights"], nlohmann::json::array());
}

TEST(SemanticTraceDrawTest, TemporalInstanceNeedsInstancePartAndLifetime) {
    // The first row is available although its first and fourth values are zero. Each later row
    // sets one of the needed values to zero: the second, the third and the fifth in turn.
    const Frelk::RendererDuomar::PicaTemporalIdentity cases[] = {
        {0, 1, 1, 0, 1}, {0, 0, 1, 0, 1}, {5, 1, 0, 5, 1}, {5, 1, 1, 5, 0}};
    const bool available[] = {true, false, false, false};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TraceDraw draw;
        draw.plan.temporalIdentity = cases[i];
        EXPECT_EQ(RecordedDraw(draw)["temporal_instance"]["available"], available[i]) << i;
    }
}

// Lays the floats out as little-endian bytes, as they would stand in a vertex buffer; 1.0f, or
// 0x3F800000, becomes 00 00 80 3F. The bit cast carries the pattern over unchanged, so NaN can be
// stored as well.
std::vector<std::uint8_t> Floats(std::initializer_list<float> values) {
    std::vector<std::uint8_t> bytes;
    for (const float value : values) {
        const auto word = std::bit_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    return bytes;
}

TEST(SemanticTraceDrawTest, GeometryBindingsAndFirstFloatRecords) {
    TraceDraw draw;
    WexorNativeGame::WexorPicaVulkanVertexBinding binding;
    binding.binding = 0;
    binding.stride = 12;
    binding.physicalAddress = 0x18010000;
    // 4 leading bytes, then vertices of three floats: the attribute at offset 4 has 30 bytes after it,
    // room for two whole records (24 bytes) but not a third (6 left).
    std::vector<std::uint8_t> bytes = {0, 0, 0, 0};
    const auto floats = Floats({1.0f, 2.0f, 3.0f, std::numeric_limits<float>::quiet_NaN(), 5.5f, -6.0f});
    bytes.insert(bytes.end(), floats.begin(), floats.end());
    bytes.insert(bytes.end(), 6, 0);
    binding.sharedBytes = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    binding.bytes = {9, 9};  // the shared payload wins
    draw.plan.vertexBindings.push_back(binding);
    // This binding has an identity but no bytes and no stride. It shows that content_version comes
    // from the identity, while content_id is still a hash, here of an empty payload. The first
    // binding is the reverse case: it has bytes, and its version is null.
    WexorNativeGame::WexorPicaVulkanVertexBinding constant;
    constant.binding = 1;
    constant.inputRate = 1;
    constant.contentIdentity = 0x55;
    constant.contentIdentityValid = true;
    draw.plan.vertexBindings.push_back(constant);
    // In these rows the second value picks the binding, the third the component type (3 for
    // floats, 1 for unsigned bytes), the fourth the number of components and the last the byte
    // offset.
    draw.plan.vertexAttributes.push_back({0, 0, 3, 3, 4});
    draw.plan.vertexAttributes.push_back({1, 0, 1, 4, 4});  // unsigned bytes: no records
    draw.plan.vertexAttributes.push_back({2, 1, 3, 4, 0});  // stride 0: no records
    // Six bytes, each of value 1. The trace reports the size of the index data in bytes, not the
    // number of indices.
    draw.plan.sharedIndexBytes = std::make_shared<const std::vector<std::uint8_t>>(6, 1);
    draw.plan.baseVertex = -3;
    draw.plan.geometryIdentity = 0x1234;

    const nlohmann::json geometry = RecordedDraw(draw)["geometry"];
    EXPECT_EQ(geometry["index_byte_count"], 6);
    EXPECT_EQ(geometry["base_vertex"], -3);
    EXPECT_EQ(geometry["identity"], "0x0000000000001234");
    const auto& bindings = geometry["vertex_bindings"];
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0]["byte_count"], bytes.size());
    EXPECT_EQ(bindings[0]["content_id"], BytesId(bytes));
    EXPECT_TRUE(bindings[0]["content_version"].is_null());
    EXPECT_EQ(bindings[1]["content_version"], 0x55);
    EXPECT_EQ(bindings[1]["content_id"], BytesId({}));
    const auto& attributes = geometry["attributes"];
    ASSERT_EQ(attributes.size(), 3u);
    // JSON has no NaN, so that component becomes null while the rest of its record is kept.
    EXPECT_EQ(attributes[0]["first_float_records"], nlohmann::json::parse("[[1.0,2.0,3.0],[null,5.5,-6.0]]"));
    EXPECT_EQ(attributes[1]["first_float_records"], nlohmann::json::array());
    EXPECT_EQ(attributes[2]["first_float_records"], nlohmann::json::array());
}

TEST(SemanticTraceDrawTest, TextureContentIdsAndLodBias) {
    const std::vector<std::uint8_t> texels = {1, 2, 3, 4, 5, 6, 7, 8};
    // The rows pin the order in which ids are chosen. The content id takes the stored content id
    // first, then the stored resource id, then the hash of the texels. The resource id skips the
    // first of these. Copy references rule out hashing, so with nothing stored the result is the
    // zero id.
    struct Case {
        const char* name;
        bool copies;
        std::optional<std::uint64_t> stored_resource;
        std::optional<std::uint64_t> stored_content;
        std::string content_id;
        std::string resource_id;
    };
    const std::string hash = BytesId(texels);
    const Case cases[] = {
        {"hashed texels", false, {}, {}, hash, hash},
        {"copies without ids", true, {}, {}, kZeroId, kZeroId},
        {"copies with a content id", true, {}, 0xC0, "0x00000000000000c0", kZeroId},
        {"stored resource id", false, 0xA0, {}, "0x00000000000000a0", "0x00000000000000a0"},
        {"both stored", true, 0xA0, 0xC0, "0x00000000000000c0", "0x00000000000000a0"},
    };
    for (const Case& c : cases) {
        TraceDraw draw;
        WexorNativeGame::WexorPicaVulkanTextureBinding texture;
        texture.unit = 1;
        texture.bytes = texels;
        if (c.copies) {
            texture.copyReferences.push_back({3, 4, 0x18100000, 64});
        }
        if (c.stored_resource) {
            // The names cross over here: contentIdentity feeds resource_content_id in the trace,
            // and baseLevelIdentity feeds content_id.
            texture.contentIdentity = *c.stored_resource;
            texture.contentIdentityValid = true;
        }
        if (c.stored_content) {
            texture.baseLevelIdentity = *c.stored_content;
            texture.baseLevelIdentityValid = true;
        }
        draw.plan.textures.push_back(texture);
        const nlohmann::json entry = RecordedDraw(draw)["textures"][0];
        EXPECT_EQ(entry.size(), 21u) << c.name;
        EXPECT_EQ(entry["content_id"], c.content_id) << c.name;
        EXPECT_EQ(entry["resource_content_id"], c.resource_id) << c.name;
        // Depends on the copy references alone; a stored id does not change it.
        EXPECT_EQ(entry["content_hash_available"], !c.copies) << c.name;
        EXPECT_EQ(entry["copy_references"].size(), c.copies ? 1u : 0u) << c.name;
        EXPECT_EQ(entry["slot"], 1) << c.name;
    }

    // The raw value is a signed count of 1/256 steps, so 128 gives 0.5 and the lowest 16-bit value
    // gives -128. These quotients are exact in binary, which allows a plain equality check.
    for (const auto& [raw, bias] : {std::pair<std::int16_t, double>{-256, -1.0}, {128, 0.5}, {-32768, -128.0}}) {
        TraceDraw draw;
        WexorNativeGame::WexorPicaVulkanTextureBinding texture;
        texture.state.lod_bias_raw = raw;
        texture.state.width = 64;
        texture.state.height = 32;
        texture.state.max_mip_level = 7;
        draw.plan.textures.push_back(texture);
        const nlohmann::json entry = RecordedDraw(draw)["textures"][0];
        EXPECT_EQ(entry["lod_bias_raw"], raw);
        EXPECT_EQ(entry["lod_bias"], bias);
        // The size ends the chain here, not max_mip_level: the list stops at 16x8, before a level
        // of 8x4.
        EXPECT_EQ(entry["mip_level_count"], 3);  // 64x32, 32x16, 16x8
    }
}

TEST(SemanticTraceDrawTest, FixedFunctionStateAndNonFiniteViewport) {
    TraceDraw draw;
    auto& state = draw.plan.drawState;
    // A non-finite half width must become null without disturbing its neighbours: the height and
    // the negative corner are still written as given.
    state.half_width = std::numeric_limits<float>::quiet_NaN();
    state.half_height = 120.0f;
    state.corner_x = -8;
    state.x2 = 399;
    state.cull_mode = 2;
    state.topology = 1;
    state.blend_enabled = true;
    const nlohmann::json event = RecordedDraw(draw);
    EXPECT_TRUE(event["viewport"]["half_width"].is_null());
    EXPECT_EQ(event["viewport"]["half_height"], 120.0);
    EXPECT_EQ(event["viewport"]["corner_x"], -8);
    EXPECT_EQ(event["scissor"]["x2"], 399);
    EXPECT_EQ(event["cull_mode"], 2);
    EXPECT_EQ(event["topology"], 1);
    EXPECT_EQ(event["output_merger"].size(), 12u);
    EXPECT_EQ(event["output_merger"]["blend_enabled"], true);
    EXPECT_EQ(event["framebuffer"].size(), 7u);
}

}  // namespace
