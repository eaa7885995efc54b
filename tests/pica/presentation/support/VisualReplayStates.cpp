/*
 * Builds visual replay states with known contents and compares draw plans after a round trip.
 * Seeds make the contents repeatable: the same seed gives equal bytes in separate objects, which
 * lets tests tell sharing by content from sharing by object. Plans start from the common synthetic
 * plan and are then overwritten with conspicuous values, and the two state builders attach
 * lighting tables and scene lights to them. The comparison covers the stored fields and leaves
 * what the decoder rebuilds to the tests.
 */
#include "tests/pica/presentation/support/VisualReplayStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {

using namespace WexorNativeGame;
using Frelk::RendererDuomar::PicaSceneDirectionalLights;
using Frelk::RendererDuomar::PicaScenePointLights;

namespace {

// Fills an object's 32-bit words from `seed`.
template <class T>
void FillWords(T& object, std::uint32_t seed) {
    // Only whole words are filled; bytes behind the last multiple of four would keep their value.
    for (std::size_t i = 0; i < sizeof(T) / 4; ++i) {
        // The arithmetic wraps modulo 2^32. The seed's multiplier is odd, so two different seeds
        // differ in every word, which is what keeps thousands of generated tables distinct.
        const std::uint32_t word = seed * 0x9E3779B1u + static_cast<std::uint32_t>(i) * 0x85EBCA6Bu;
        // Copying the bytes works for float members as well, without reading or writing them
        // through a pointer of the wrong type.
        std::memcpy(reinterpret_cast<std::uint8_t*>(&object) + 4 * i, &word, 4);
    }
}

// Byte i is seed + 31 * i modulo 256: seed 1 gives 1, 32, 63 and so on. Neighbouring bytes differ,
// so a shifted or shortened copy is noticed.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 31);
    }
    return bytes;
}

// Overwrites a selection of fields and leaves the others as the synthetic plan set them. The seed
// goes into the two attribute addresses and the vertex count, so plans with different seeds have
// different draw states.
void FillDrawState(WexorPicaDecodedDrawState& s, std::uint32_t seed) {
    s.attribute_base_address = 0x2000 + seed;
    s.attribute_count = 3;
    s.attributes[0] = {3, 4, false};
    s.attributes[1] = {2, 2, false};
    s.loaders[0] = {0, 0x2000 + seed, 20, 2, {0, 1, 12}};
    s.indexed = true;
    s.indices_are_16_bit = true;
    s.index_address = 0x2800;
    s.vertex_count = 6 + seed;
    // A 16 x 8 ETC1 texture at 0x3100 with a LOD bias of -12, negative so that a lost sign shows.
    // ReplayPlan copies this entry into its texture binding.
    s.textures[1] = {
        true, 16,  8, 0x3100, WexorPicaTextureFormat::Etc1, WexorPicaTextureType::Plain2D, 2, 3, true, true,
        true, -12, 1, 4};
    s.texture2_uses_coordinate1 = true;
    s.flipped = true;
    s.color_writes_allowed = true;
    s.near_plane = -0.5f;
    s.corner_x = -3;
    s.z_buffering = true;
    s.scissor_mode = WexorPicaScissorMode::Include;
    s.x2 = 399;
    s.y2 = 239;
    s.cull_mode = 2;
    s.color_write_mask = 0xF;
    s.logic_operation = 15;
    s.depth_compare = 7;
    s.stencil_pass_operation = 7;
    s.blend_enabled = true;
    s.blend_alpha_equation = 4;
    s.blend_destination_alpha = 14;
    s.blend_constant = {0.5f, -1.0f, 2.0f, 0.0f};
    s.vertex_shader_main_offset = 0x44;
    s.vertex_shader_last_input = 15;
    s.vertex_shader_input_map[3] = 9;
    s.vertex_shader_output_mask = 0x7F;
    s.topology = 2;
}

// Fills a layout with two lights whose ids, 3 and 7, are also the entries of `lights` that get a
// value; a record that kept just the first two entries would lose both.
void FillLayout(Frelk::RendererDuomar::PicaFragmentLightingLayout& l) {
    l.version = 1;
    l.light_count = 2;
    l.light_ids = {3, 7};
    l.lights[3].spot = true;
    l.lights[7].geometric_factor_1 = true;
    l.luts[6] = {5, -2.0f, false};
    l.configuration = 8;
    l.fresnel_selector = 3;
    l.bump_texture_unit = 2;
    l.bump_mode = 2;
    l.shadow_invert = true;
    l.bump_renormalize = false;
}

}  // namespace

// Makes a new table object on each call, with words that depend on the seed alone. Two calls with
// the same seed give equal content at different addresses.
std::shared_ptr<const WexorPicaLightingLutState> ReplayLightingLuts(std::uint32_t seed) {
    auto tables = std::make_shared<WexorPicaLightingLutState>();
    FillWords(tables->lut_words, seed);
    // The hash is taken after the words are filled. Words changed later leave it stale, and the
    // encoder refuses such a table.
    tables->content_hash = ComputeWexorPicaLightingLutContentHash(*tables);
    tables->content_hash_valid = true;
    return tables;
}

// `count` is stored as given, even beyond the 32 lights that are filled, so that a test can hand
// the encoder an invalid snapshot. Light i gets the identity `first_identity` + i.
std::shared_ptr<const PicaScenePointLights> ReplayPointLights(std::uint32_t count, std::uint64_t first_identity) {
    auto lights = std::make_shared<PicaScenePointLights>();
    lights->count = count;
    // With a count of 33 the loop still stops after 32 lights and stays inside the array.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 32); ++i) {
        lights->lights[i] = {first_identity + i, {1.0f, -2.0f, 3.0f * i}, {0.25f, 0.5f, 1.0f}, 2.5f, i % 4, i % 2 == 0};
    }
    return lights;
}

// Follows the same rule with two lights: a count of 3 is kept in the snapshot but only two entries
// are written. The second light is the one with the flag set.
std::shared_ptr<const PicaSceneDirectionalLights> ReplayDirectionalLights(std::uint32_t count) {
    auto lights = std::make_shared<PicaSceneDirectionalLights>();
    lights->count = count;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 2); ++i) {
        lights->lights[i] = {0xD00 + i, {0.0f, -1.0f, 0.0f}, {1.0f, 0.75f, 0.5f}, i == 1};
    }
    lights->referenceDirection = {0.0f, 0.0f, 1.0f};
    lights->continuityEpoch = 12;
    lights->shadowCasterIdentity = 0xCA5;
    lights->shadowStrength = 0.75f;
    return lights;
}

// Builds a plan with most kinds of stored data in it. The seed varies the contents, while the
// submission id is passed separately. Lighting tables and scene lights are not set here; the state
// builders attach them, because whether plans share them is part of what is tested.
WexorPicaVulkanDrawPlan ReplayPlan(std::uint64_t submission_id, std::uint32_t seed) {
    WexorPicaVulkanDrawPlan plan = SyntheticPlan(submission_id);
    WexorPicaFragmentFeatureSet& features = plan.fragmentFeatures;
    features.fragment_lighting = true;
    features.gas = true;
    features.fog_mode = 7;
    features.texture0_type = 2;
    features.referenced_texture_mask = 0xF;
    features.unsupported_feature_mask = 0x20;
    FillLayout(features.fragment_lighting_layout);
    plan.vertexShader.key = 0x1000 + seed;
    // The vertex text sits behind a shared pointer and the fragment text in the plan's own string,
    // so both ways of holding a source are encoded.
    plan.sharedVertexSource = std::make_shared<const std::string>("void main() { /* " + std::to_string(seed) + " */ }");
    FillWords(plan.vertexShader.uniforms.Mutable(), seed);
    plan.fragmentShader.state_key = 0x2000 + seed;
    plan.fragmentShader.source = "layout(location = 0) out vec4 color;";
    // Seed + 1 keeps the fragment uniforms from repeating the words of the vertex uniforms.
    FillWords(plan.fragmentShader.uniforms.Mutable(), seed + 1);
    // This has to follow the fill, which writes the padding too. The comparison looks at the whole
    // struct's bytes and would fail on padding that does not come back.
    plan.fragmentShader.uniforms.Mutable().unused = {};  // padding the record does not store
    FillDrawState(plan.drawState, seed);
    // The first binding owns 60 bytes, three vertices of 20; the second has an empty vector and
    // shares its 16 bytes through a pointer. Comparing through Bytes() covers both forms.
    plan.vertexBindings = {
        {0, 20, 0, Pattern(60, seed), nullptr, 0x2000, 0x55, true},
        {1, 16, 1, {}, std::make_shared<const std::vector<std::uint8_t>>(Pattern(16, 9)), 0, 0, false}};
    plan.vertexAttributes = {{0, 0, 3, 4, 0}, {1, 0, 2, 2, 16}, {2, 1, 3, 4, 0}};
    // Twelve bytes are six 16-bit indices, in line with the vertex count of 6 below.
    plan.sharedIndexBytes = std::make_shared<const std::vector<std::uint8_t>>(Pattern(12, seed));
    plan.indexPhysicalAddress = 0x2800;
    plan.indexContentIdentity = 0x1DE;
    plan.indexContentIdentityValid = true;
    plan.indexed = true;
    plan.indicesAre16Bit = true;
    // A negative value shows that the sign survives storage.
    plan.baseVertex = -7;
    plan.vertexCount = 6;
    WexorPicaVulkanTextureBinding texture;
    texture.unit = 1;
    // The draw state must already be filled at this point, because the binding takes its texture
    // state from there.
    texture.state = plan.drawState.textures[1];
    // ETC1 takes half a byte per texel, so 16 x 8 texels need 64 bytes, and five more make 69.
    texture.bytes = Pattern(16 * 8 / 2 + 5, seed);  // the ETC1 base level and a few bytes more
    texture.contentIdentity = 0xC0;
    texture.contentIdentityValid = true;
    plan.textures.push_back(std::move(texture));
    plan.geometryIdentity = 0x6E0 + seed;
    plan.geometryContentVersion = 0x6E1;
    plan.geometryIdentityAvailable = true;
    plan.sourcePc = 0x100000 + seed;
    plan.nativeValue = 0xFFFFFFFF;
    plan.nativeProjectedShadow = true;
    plan.nativeActorGeometry = true;
    // The value needs more than 32 bits, so a field stored too narrow would lose the 0x2A.
    plan.nativeActorIdentity = 0x0000002A00000001ull;
    // Slots 0 and 2 are set and slot 1 is left alone; the gap shows that lights keep their slots
    // and are not packed together.
    plan.lightBinding.selectedLights[0] = {2, 0x11, {1.0f, 2.0f, 3.0f}, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.0f}, 8.0f};
    plan.lightBinding.selectedLights[2] = {1, 0x12, {-1.0f, 0.0f, 0.0f}, {}, 0.0f};
    plan.lightBinding.hasWorldToView = true;
    plan.lightBinding.worldToView = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,  0.0f, 0.0f,
                                     0.0f, 0.0f, 1.0f, 0.0f, 5.0f, -5.0f, 2.0f, 1.0f};
    return plan;
}

// Builds the state for the full round trip: three pending plans, a previous frame with one plan,
// and a current frame without draws. It holds shared and separate objects, present and absent
// parts, and values that are expected not to come back.
WexorPicaVisualReplayState RichReplayState() {
    WexorPicaVisualReplayState state;
    // One object serves two pending plans and the plan in the previous frame, so sharing can be
    // checked across the boundary between the accumulator and a frame.
    const auto points = ReplayPointLights(3, 0x900);
    const auto tables = ReplayLightingLuts(1);
    WexorPicaVisualFrameAccumulatorState& pending = state.scheduler_state.accumulator;
    pending.nextSequence = 9;
    pending.draws.push_back(ReplayPlan(10, 1));
    pending.draws[0].lightingLuts = tables;
    pending.draws[0].lightBinding.scenePointLights = points;
    pending.draws[0].lightBinding.sceneDirectionalLights = ReplayDirectionalLights(2);
    pending.draws.push_back(ReplayPlan(11, 2));
    pending.draws[1].lightingLuts = ReplayLightingLuts(1);  // equal content in another object
    pending.draws[1].lightBinding.scenePointLights = points;
    pending.draws.push_back(ReplayPlan(12, 3));
    // The address 0x3100 and the size 69 are those of the plan's texture, and 11 is the submission
    // id of the plan before it.
    pending.draws[2].textures[0].copyReferences = {{0x51, 11, 0x3100, 69}};
    pending.draws[2].fragmentFeatures.fragment_lighting_layout = {};  // absent: stored as a flag alone
    // The zero is written out so that the layout counts as absent whatever version a fresh layout
    // starts with.
    pending.draws[2].fragmentFeatures.fragment_lighting_layout.version = 0;
    // Shadow mode is what makes this plan come back without a shared uber fragment source, unlike
    // the first one.
    pending.draws[2].drawState.fragment_operation_mode = WexorPicaFragmentOperationMode::Shadow;
    pending.memoryFills = {SyntheticFill(10), SyntheticFill(12)};
    pending.memoryFills[1].interrupt = WexorPicaInterruptId::MemoryFill1;
    pending.memoryFills[1].completion_id = 77;
    pending.displayTransfers = {SyntheticTextureCopy(78, 11, true)};
    state.scheduler_state.presentedSnapshots = {{{2, 0x18000000}, 5}, {{1, 0x18300000}, 6}};
    // 1e-300 fits a double but would become 0 as a float, so it shows that residuals keep their
    // full width.
    state.continuity_residuals = {0.0, 1.5, 1e-300};

    WexorPicaVisualFrame previous;
    previous.sequence = 7;
    previous.scanout = SyntheticTransfer(70, 5);
    previous.draws.push_back(ReplayPlan(5, 4));
    // Seed 2 gives a second table content next to the one used by the pending plans, which makes
    // two entries for three plans that have tables.
    previous.draws[0].lightingLuts = ReplayLightingLuts(2);
    previous.draws[0].lightBinding.scenePointLights = points;
    previous.drawIdentities = {0x1D5};
    previous.memoryFills = {SyntheticFill(5)};
    previous.displayTransfers = {SyntheticTransfer(69, 5), SyntheticTransfer(70, 5)};
    // These three fields are set to something other than their defaults on purpose; the round trip
    // test expects the defaults back.
    previous.dependencyDrawId = 5;
    previous.hasDependencyWork = true;
    previous.dependencyTransferCount = 1;
    state.previous_frame = std::move(previous);
    WexorPicaVisualFrame current;
    current.sequence = 8;
    current.scanout = SyntheticTransfer(71, 9);
    state.current_frame = std::move(current);
    state.interpolation_ready = true;
    // The id is the address shifted right by 12 bits: 0x18046500 gives 0x18046, which is also the
    // last presented transfer below. The output address is set to the key because the encoder
    // refuses an entry where the two differ.
    for (const std::uint32_t address : {0x18000000u, 0x18046500u}) {
        WexorPicaDisplayTransferSubmission transfer = SyntheticTransfer(address >> 12, 4);
        transfer.transfer.output_address = address;
        state.top_screen_transfers.emplace(address, transfer);
    }
    state.last_presented_transfer_id = 0x18046;
    state.session_value = 0xFEEDFACECAFEBEEFull;
    return state;
}

// Builds a valid state that is quick to encode: one pending plan and a current frame with one
// plan, both holding the same point-light object, and no previous frame. The failure tests alter
// it, so it has to stay within the encoder's rules.
WexorPicaVisualReplayState SmallReplayState() {
    WexorPicaVisualReplayState state;
    const auto points = ReplayPointLights(1, 0x77);
    state.scheduler_state.accumulator.draws.push_back(ReplayPlan(3, 1));
    state.scheduler_state.accumulator.draws[0].lightBinding.scenePointLights = points;
    state.scheduler_state.accumulator.draws[0].lightBinding.sceneDirectionalLights = ReplayDirectionalLights(1);
    state.continuity_residuals = {0.5};
    WexorPicaVisualFrame frame;
    frame.sequence = 1;
    frame.draws.push_back(ReplayPlan(2, 2));
    frame.draws[0].lightBinding.scenePointLights = points;
    // One identity for the frame's one draw; the encoder refuses the frame without it.
    frame.drawIdentities = {0xF00D};
    state.current_frame = std::move(frame);
    state.top_screen_transfers.emplace(0x18000000u, SyntheticTransfer(4, 2));
    // The transfer must carry the address it is filed under, or the encoder would refuse the
    // state.
    state.top_screen_transfers.begin()->second.transfer.output_address = 0x18000000u;
    return state;
}

// Compares the expected plan `e` with the decoded plan `a`. Scene light snapshots, shader source
// identities and texture content identities are not compared here; the test on shared and rebuilt
// fields looks at those. The function returns void, which lets it use ASSERT, and a failed ASSERT
// skips the rest of this plan's checks.
void ExpectStoredPlanEqual(const WexorPicaVulkanDrawPlan& e, const WexorPicaVulkanDrawPlan& a) {
    EXPECT_EQ(e.submissionId, a.submissionId);
    EXPECT_EQ(e.commandListAddress, a.commandListAddress);
    EXPECT_EQ(e.commandListOffsetWords, a.commandListOffsetWords);
    EXPECT_EQ(e.fragmentFeatures.fragment_lighting, a.fragmentFeatures.fragment_lighting);
    EXPECT_EQ(e.fragmentFeatures.gas, a.fragmentFeatures.gas);
    EXPECT_EQ(e.fragmentFeatures.fog_mode, a.fragmentFeatures.fog_mode);
    EXPECT_EQ(e.fragmentFeatures.texture0_type, a.fragmentFeatures.texture0_type);
    EXPECT_EQ(e.fragmentFeatures.referenced_texture_mask, a.fragmentFeatures.referenced_texture_mask);
    EXPECT_EQ(e.fragmentFeatures.unsupported_feature_mask, a.fragmentFeatures.unsupported_feature_mask);
    EXPECT_EQ(e.fragmentFeatures.fragment_lighting_layout, a.fragmentFeatures.fragment_lighting_layout);
    EXPECT_EQ(e.vertexShader.key, a.vertexShader.key);
    EXPECT_EQ(e.VertexSource(), a.VertexSource());
    // The generated words may form NaNs when seen as floats, and a NaN does not equal itself, so
    // the uniforms are compared as bytes.
    EXPECT_EQ(0, std::memcmp(&e.vertexShader.uniforms.Get(), &a.vertexShader.uniforms.Get(),
                             sizeof(WexorPicaVertexUniformState)));
    EXPECT_EQ(e.fragmentShader.state_key, a.fragmentShader.state_key);
    EXPECT_EQ(e.FragmentSource(), a.FragmentSource());
    EXPECT_EQ(0, std::memcmp(&e.fragmentShader.uniforms.Get(), &a.fragmentShader.uniforms.Get(),
                             sizeof(WexorPicaFragmentUniformState)));
    EXPECT_EQ(e.drawState, a.drawState);
    // The sizes must agree before the loop indexes both lists; the same holds for the attributes
    // and textures below.
    ASSERT_EQ(e.vertexBindings.size(), a.vertexBindings.size());
    for (std::size_t i = 0; i < e.vertexBindings.size(); ++i) {
        const auto& x = e.vertexBindings[i];
        const auto& y = a.vertexBindings[i];
        EXPECT_EQ(
            std::tie(x.binding, x.stride, x.inputRate, x.physicalAddress, x.contentIdentity, x.contentIdentityValid),
            std::tie(y.binding, y.stride, y.inputRate, y.physicalAddress, y.contentIdentity, y.contentIdentityValid));
        EXPECT_EQ(x.Bytes(), y.Bytes());
    }
    ASSERT_EQ(e.vertexAttributes.size(), a.vertexAttributes.size());
    for (std::size_t i = 0; i < e.vertexAttributes.size(); ++i) {
        const auto& x = e.vertexAttributes[i];
        const auto& y = a.vertexAttributes[i];
        EXPECT_EQ(std::tie(x.location, x.binding, x.format, x.componentCount, x.offset),
                  std::tie(y.location, y.binding, y.format, y.componentCount, y.offset));
    }
    // The accessor gives the index bytes however the plan holds them, so a decoded plan may own
    // what the original shared.
    EXPECT_EQ(e.IndexBytes(), a.IndexBytes());
    EXPECT_EQ(std::tie(e.indexPhysicalAddress, e.indexContentIdentity, e.indexContentIdentityValid, e.indexed,
                       e.indicesAre16Bit, e.baseVertex, e.vertexCount),
              std::tie(a.indexPhysicalAddress, a.indexContentIdentity, a.indexContentIdentityValid, a.indexed,
                       a.indicesAre16Bit, a.baseVertex, a.vertexCount));
    ASSERT_EQ(e.textures.size(), a.textures.size());
    for (std::size_t i = 0; i < e.textures.size(); ++i) {
        EXPECT_EQ(e.textures[i].unit, a.textures[i].unit);
        EXPECT_EQ(e.textures[i].state, a.textures[i].state);
        EXPECT_EQ(e.textures[i].Bytes(), a.textures[i].Bytes());
        EXPECT_EQ(e.textures[i].copyReferences, a.textures[i].copyReferences);
    }
    EXPECT_EQ(std::tie(e.geometryIdentity, e.geometryContentVersion, e.geometryIdentityAvailable, e.domain, e.layer,
                       e.provenance, e.sourcePc, e.nativeValue, e.nativeProjectedShadow, e.nativeActorGeometry,
                       e.nativeActorIdentity),
              std::tie(a.geometryIdentity, a.geometryContentVersion, a.geometryIdentityAvailable, a.domain, a.layer,
                       a.provenance, a.sourcePc, a.nativeValue, a.nativeProjectedShadow, a.nativeActorGeometry,
                       a.nativeActorIdentity));
    EXPECT_EQ(e.lightBinding.selectedLights, a.lightBinding.selectedLights);
    EXPECT_EQ(e.lightBinding.hasWorldToView, a.lightBinding.hasWorldToView);
    EXPECT_EQ(e.lightBinding.worldToView, a.lightBinding.worldToView);
    // A table missing on one side is reported here; the contents are compared only when both
    // exist, so a missing one is not dereferenced.
    EXPECT_EQ(e.lightingLuts == nullptr, a.lightingLuts == nullptr);
    if (e.lightingLuts && a.lightingLuts) {
        EXPECT_EQ(e.lightingLuts->lut_words, a.lightingLuts->lut_words);
        EXPECT_EQ(e.lightingLuts->content_hash, a.lightingLuts->content_hash);
        // Equal hashes are not enough: the decoded table must also be marked valid, since the
        // encoder refuses one that is not.
        EXPECT_TRUE(a.lightingLuts->content_hash_valid);
    }
}

}  // namespace wexor::test
