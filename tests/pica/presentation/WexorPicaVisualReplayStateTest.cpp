/*
 * Checks the encoder and decoder of the visual replay state against each other, mostly on states
 * built by the support helpers. A rich state shows what survives a round trip and which fields the
 * decoder rebuilds, a small one is altered in one place at a time to provoke refusals. Both
 * directions have a failure contract: a failed encode empties its output, a failed decode leaves
 * the caller's state alone. The last tests feed the decoder truncated and randomly changed bytes,
 * the latter through the fuzz driver.
 */
#include "runtime/pica/presentation/WexorPicaVisualReplayState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <tuple>

#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "tests/pica/presentation/support/VisualReplayFuzzDriver.h"
#include "tests/pica/presentation/support/VisualReplayStates.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using Frelk::RendererDuomar::ComputePicaShaderSourceIdentity;

// Encodes a state that is expected to be valid. A failure is reported with EXPECT, since gtest's
// ASSERT macros need a void function, so the caller goes on with whatever bytes came back.
std::vector<std::uint8_t> Encode(const WexorPicaVisualReplayState& state) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(EncodeWexorPicaVisualReplayState(state, bytes, &error)) << error;
    return bytes;
}

// Reads a 32-bit word stored low byte first. There is no bounds check: `at` + 3 must lie inside
// the bytes. The top byte is cast before its shift because it would otherwise be shifted as a
// signed int, into the sign bit.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

TEST(VisualReplayStateTest, RichStateRoundTripsEveryStoredField) {
    const WexorPicaVisualReplayState original = RichReplayState();
    const std::vector<std::uint8_t> bytes = Encode(original);
    // The tag and the word behind it take eight bytes, so the size is asserted before they are
    // read.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "PVRK", 4));
    EXPECT_EQ(Word(bytes, 4), 2u) << "two distinct table contents, one of them in two plans";

    WexorPicaVisualReplayState decoded;
    std::string error;
    ASSERT_TRUE(DecodeWexorPicaVisualReplayState(bytes, decoded, &error)) << error;
    const auto& pending = original.scheduler_state.accumulator;
    const auto& restored = decoded.scheduler_state.accumulator;
    EXPECT_EQ(restored.nextSequence, 9u);
    // The loop indexes both lists by the expected size, so a shorter decoded list has to end the
    // test here.
    ASSERT_EQ(restored.draws.size(), pending.draws.size());
    for (std::size_t i = 0; i < pending.draws.size(); ++i) {
        SCOPED_TRACE(i);
        // An ASSERT inside the helper leaves only the helper, so the remaining plans are still
        // compared; the trace tells which plan a failure belongs to.
        ExpectStoredPlanEqual(pending.draws[i], restored.draws[i]);
    }
    EXPECT_EQ(restored.memoryFills, pending.memoryFills);
    EXPECT_EQ(restored.displayTransfers, pending.displayTransfers);
    EXPECT_EQ(decoded.scheduler_state.presentedSnapshots, original.scheduler_state.presentedSnapshots);
    EXPECT_EQ(decoded.continuity_residuals, original.continuity_residuals);
    ASSERT_TRUE(decoded.previous_frame && decoded.current_frame);
    const WexorPicaVisualFrame& previous = *decoded.previous_frame;
    EXPECT_EQ(previous.sequence, 7u);
    EXPECT_EQ(previous.scanout, original.previous_frame->scanout);
    ASSERT_EQ(previous.draws.size(), 1u);
    ExpectStoredPlanEqual(original.previous_frame->draws[0], previous.draws[0]);
    EXPECT_EQ(previous.drawIdentities, original.previous_frame->drawIdentities);
    EXPECT_EQ(previous.memoryFills, original.previous_frame->memoryFills);
    EXPECT_EQ(previous.displayTransfers, original.previous_frame->displayTransfers);
    // The original holds draw 5, true and 1 in these fields, so the zeros and false show defaults
    // coming back and not copied values.
    EXPECT_EQ(std::tie(previous.dependencyDrawId, previous.hasDependencyWork, previous.dependencyTransferCount),
              std::make_tuple(std::uint64_t{0}, false, std::uint64_t{0}))
        << "dependency progress is not stored";
    EXPECT_EQ(decoded.current_frame->sequence, 8u);
    EXPECT_TRUE(decoded.current_frame->draws.empty());
    EXPECT_TRUE(decoded.interpolation_ready);
    EXPECT_EQ(decoded.top_screen_transfers, original.top_screen_transfers);
    EXPECT_EQ(decoded.last_presented_transfer_id, original.last_presented_transfer_id);
    EXPECT_EQ(decoded.session_value, original.session_value);
}

TEST(VisualReplayStateTest, DecodedPlansShareTablesAndSnapshotsAndGetRebuiltFields) {
    WexorPicaVisualReplayState decoded;
    ASSERT_TRUE(DecodeWexorPicaVisualReplayState(Encode(RichReplayState()), decoded));
    const auto& draws = decoded.scheduler_state.accumulator.draws;
    const auto& framed = decoded.previous_frame->draws[0];
    // Comparing shared pointers compares objects. The second plan was given a table object of its
    // own with the same content, so the sharing seen here comes from the round trip.
    EXPECT_EQ(draws[0].lightingLuts, draws[1].lightingLuts) << "equal content shares one table";
    EXPECT_NE(draws[0].lightingLuts, framed.lightingLuts);
    EXPECT_EQ(draws[0].lightBinding.scenePointLights, draws[1].lightBinding.scenePointLights);
    EXPECT_EQ(draws[0].lightBinding.scenePointLights, framed.lightBinding.scenePointLights);
    ASSERT_NE(draws[0].lightBinding.sceneDirectionalLights, nullptr);
    const auto& directional = *draws[0].lightBinding.sceneDirectionalLights;
    EXPECT_EQ(directional.count, 2u);
    EXPECT_TRUE(directional.lights[1].skyLight);
    EXPECT_EQ(directional.continuityEpoch, 12u);
    EXPECT_EQ(directional.shadowStrength, 0.75f);
    const auto& points = *draws[0].lightBinding.scenePointLights;
    // The count is asserted before the lights are looked at. The builder gives light i the group i
    // % 4 and sets the flag for even i: light 1 has group 1 and no flag, light 2 has group 2 and
    // the flag.
    ASSERT_EQ(points.count, 3u);
    EXPECT_EQ(std::tie(points.lights[1].group, points.lights[1].flag), std::make_tuple(1u, false));
    EXPECT_EQ(std::tie(points.lights[2].group, points.lights[2].flag), std::make_tuple(2u, true));

    for (const WexorPicaVulkanDrawPlan& plan : draws) {
        // The identity is recomputed from the decoded text, so the check holds whatever the shader
        // says, as long as identity and text belong together.
        EXPECT_EQ(plan.vertexShader.source_identity, ComputePicaShaderSourceIdentity(plan.vertexShader.source));
        EXPECT_EQ(plan.fragmentShader.source_identity, ComputePicaShaderSourceIdentity(plan.fragmentShader.source));
    }
    EXPECT_NE(draws[0].sharedUberFragmentSource, nullptr) << "a lit draw gets the lit parametric variant";
    EXPECT_EQ(draws[2].sharedUberFragmentSource, nullptr) << "shadow rendering keeps no uber fragment";
    const WexorPicaVulkanTextureBinding& texture = draws[0].textures[0];
    EXPECT_EQ(texture.contentIdentity, 0xC0u) << "a stored resource identity is kept";
    EXPECT_TRUE(texture.baseLevelIdentityValid);
    // The payload has 69 bytes, but a 16 x 8 ETC1 base level takes 64, so the two identities cover
    // different bytes.
    EXPECT_NE(texture.baseLevelIdentity, texture.contentIdentity) << "the payload is longer than its base level";
    // This texture carries a copy reference, unlike that of the first plan, and so must come back
    // without either identity, although the builder gave it a valid content identity.
    const WexorPicaVulkanTextureBinding& copied = draws[2].textures[0];
    EXPECT_FALSE(copied.contentIdentityValid || copied.baseLevelIdentityValid) << "GPU content has no identity";
}

TEST(VisualReplayStateTest, ASharedPointSnapshotIsStoredOnceAndReferencedByIndex) {
    // In a small state the pending plan and the frame's plan hold the same point-light object.
    // `separate` gives the second one a new object with equal content, so the size difference is
    // the cost of one more snapshot. Unlike lighting tables, point lights are shared by object and
    // not by content.
    WexorPicaVisualReplayState shared = SmallReplayState();
    WexorPicaVisualReplayState separate = SmallReplayState();
    separate.current_frame->draws[0].lightBinding.scenePointLights = ReplayPointLights(1, 0x77);
    // With one light this is 4 + 40 = 44 bytes.
    const std::size_t definition = 4 + (8 + 4 + 7 * 4);  // count, then one light
    EXPECT_EQ(Encode(separate).size(), Encode(shared).size() + definition);

    WexorPicaVisualReplayState decoded;
    ASSERT_TRUE(DecodeWexorPicaVisualReplayState(Encode(separate), decoded));
    EXPECT_NE(decoded.scheduler_state.accumulator.draws[0].lightBinding.scenePointLights,
              decoded.current_frame->draws[0].lightBinding.scenePointLights);
}

TEST(VisualReplayStateTest, EmptyStateDecodesToAFreshState) {
    WexorPicaVisualReplayState empty;
    const std::vector<std::uint8_t> bytes = Encode(empty);
    // The terms add up to 59 bytes, the size of a state with no records in it.
    EXPECT_EQ(bytes.size(), 4u + 4 + 8 + 4 * 5 + 1 + 1 + 1 + 4 + 8 + 8);
    WexorPicaVisualReplayState decoded;
    // Old values are put in first, so the checks below show that a successful decode replaces the
    // state and does not merge into it.
    decoded.session_value = 3;
    decoded.continuity_residuals = {1.0};
    ASSERT_TRUE(DecodeWexorPicaVisualReplayState(bytes, decoded));
    EXPECT_EQ(decoded.scheduler_state.accumulator.nextSequence, 1u);
    EXPECT_EQ(decoded.session_value, 0u);
    EXPECT_TRUE(decoded.continuity_residuals.empty());
}

// The encoder refuses what it cannot store or what its decoder would refuse, and leaves no output.
TEST(VisualReplayStateTest, EncoderFailuresLeaveTheOutputEmpty) {
    const std::string limits = kWexorPicaVisualReplayBeyondLimits;
    // The explicit return type matters: without it the lambda would return a copy of the plan and
    // the change would be lost. Index 0 exists because a small state has one pending plan.
    const auto plan_of = [](WexorPicaVisualReplayState& s) -> WexorPicaVulkanDrawPlan& {
        return s.scheduler_state.accumulator.draws[0];
    };
    // A case breaks one rule of an otherwise valid small state and names the exact message
    // expected for it.
    struct Case {
        const char* name;
        std::function<void(WexorPicaVisualReplayState&)> change;
        std::string message;
    };
    // The light snapshots and lighting tables have messages of their own; the other cases share
    // the general one. Counts sit one above what is allowed, such as 4,097 for 4,096, or 4,194,305
    // bytes of shader text for 4 MiB.
    const std::vector<Case> cases = {
        {"three directional lights",
         [&](auto& s) { plan_of(s).lightBinding.sceneDirectionalLights = ReplayDirectionalLights(3); },
         "invalid scene directional-light snapshot"},
        {"33 point lights", [&](auto& s) { plan_of(s).lightBinding.scenePointLights = ReplayPointLights(33, 1); },
         "invalid scene point-light snapshot"},
        {"table without identity",
         [&](auto& s) {
             // A plan holds its table as const, so the case alters a copy and attaches that.
             auto tables = std::make_shared<WexorPicaLightingLutState>(*ReplayLightingLuts(4));
             tables->content_hash_valid = false;
             plan_of(s).lightingLuts = tables;
         },
         "native PICA lighting LUT identity is invalid"},
        {"table with a stale hash",
         [&](auto& s) {
             // One bit changes after the hash was computed, while the valid flag stays set. The
             // refusal therefore needs the hash checked against the words; looking at the flag
             // would not be enough.
             auto tables = std::make_shared<WexorPicaLightingLutState>(*ReplayLightingLuts(4));
             tables->lut_words[0] ^= 1;
             plan_of(s).lightingLuts = tables;
         },
         "native PICA lighting LUT identity is invalid"},
        {"4,097 plans", [](auto& s) { s.scheduler_state.accumulator.draws.resize(4097, SyntheticPlan(1)); }, limits},
        {"4,097 fills", [](auto& s) { s.scheduler_state.accumulator.memoryFills.resize(4097); }, limits},
        {"4,097 transfers", [](auto& s) { s.scheduler_state.accumulator.displayTransfers.resize(4097); }, limits},
        {"4,097 display snapshots",
         [](auto& s) {
             // The second half of the key counts up, so the keys stay distinct and the map really
             // reaches 4,097 entries.
             for (std::uint32_t i = 0; i < 4097; ++i)
                 s.scheduler_state.presentedSnapshots[{1, i}] = 1;
         },
         limits},
        {"32 residuals", [](auto& s) { s.continuity_residuals.assign(32, 0.5); }, limits},
        {"a NaN residual", [](auto& s) { s.continuity_residuals = {std::nan("")}; }, limits},
        {"17 vertex bindings", [&](auto& s) { plan_of(s).vertexBindings.resize(17); }, limits},
        {"17 attributes", [&](auto& s) { plan_of(s).vertexAttributes.resize(17); }, limits},
        {"4 texture bindings",
         [&](auto& s) {
             // The texture is copied out first, so the value handed to resize does not refer into
             // the vector being resized.
             const WexorPicaVulkanTextureBinding texture = plan_of(s).textures[0];
             plan_of(s).textures.resize(4, texture);
         },
         limits},
        {"4,097 copy references",
         [&](auto& s) {
             plan_of(s).textures[0].copyReferences.assign(4097, {1, 1, 0x3100, 1});
         },
         limits},
        {"a shader text over 4 MiB", [&](auto& s) { plan_of(s).fragmentShader.source.assign(4194305, ' '); }, limits},
        {"a texture without bytes", [&](auto& s) { plan_of(s).textures[0].bytes.clear(); }, limits},
        {"submission id 0", [&](auto& s) { plan_of(s).submissionId = 0; }, limits},
        {"a top-screen key unlike its output address",
         [](auto& s) { s.top_screen_transfers.begin()->second.transfer.output_address += 0x100; }, limits},
        {"a frame without draw identities", [](auto& s) { s.current_frame->drawIdentities.clear(); }, limits},
        {"ready with one frame",
         [](auto& s) {
             // The current frame stays in place, so readiness fails for the lack of the previous
             // frame alone.
             s.interpolation_ready = true;
             s.previous_frame.reset();
         },
         limits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorPicaVisualReplayState state = SmallReplayState();
        c.change(state);
        // The output starts with three bytes, so finding it empty shows that the encoder cleared
        // it.
        std::vector<std::uint8_t> out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(EncodeWexorPicaVisualReplayState(state, out, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(out.empty());
    }
}

// One table too many has to be spread over two places. The pending list may hold 4,096 plans, and
// one more would be refused as a plan count with a different message, so the 4,097th table sits in
// the current frame.
TEST(VisualReplayStateTest, MoreThan4096DistinctTablesAreRefused) {
    WexorPicaVisualReplayState state;
    state.scheduler_state.accumulator.draws.resize(4096, SyntheticPlan(1));
    WexorPicaVisualFrame frame;
    frame.sequence = 1;
    frame.draws.push_back(SyntheticPlan(2));
    frame.drawIdentities = {1};
    state.current_frame = std::move(frame);
    // The pending plans take seeds 1 to 4,096 and the frame's plan takes 4,097. Distinct seeds
    // give distinct table contents, which matters because equal ones would share one entry.
    std::uint32_t seed = 0;
    for (auto& plan : state.scheduler_state.accumulator.draws)
        plan.lightingLuts = ReplayLightingLuts(++seed);
    std::vector<std::uint8_t> out;
    std::string error;
    state.current_frame->draws[0].lightingLuts = ReplayLightingLuts(++seed);
    EXPECT_FALSE(EncodeWexorPicaVisualReplayState(state, out, &error));
    EXPECT_EQ(error, "native PICA lighting LUT dictionary is too large");
    EXPECT_TRUE(out.empty());
}

TEST(VisualReplayStateTest, EveryPrefixIsRefusedWithoutTouchingTheState) {
    WexorPicaVisualReplayState state = SmallReplayState();  // one plan of each record kind is enough here
    // The test decodes once for each prefix length, so a shorter encoding saves a lot of work.
    // Draws and identities are cleared together because a frame's two lists have to match.
    state.current_frame->draws.clear();
    state.current_frame->drawIdentities.clear();
    const std::vector<std::uint8_t> bytes = Encode(state);
    // These two values mark the caller's state. They are checked after the loop, where a change
    // made by a failed decode would still be visible.
    WexorPicaVisualReplayState out;
    out.session_value = 0x5E55;
    out.continuity_residuals = {2.0};
    // The sizes run from 0, the empty input, to one byte short of the whole; the full encoding is
    // decoded at the end to show that only the truncation was at fault.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        std::string error;
        ASSERT_FALSE(DecodeWexorPicaVisualReplayState(std::span(bytes.data(), size), out, &error)) << size;
        ASSERT_EQ(error, kWexorPicaVisualReplayIncompatible);
    }
    EXPECT_EQ(out.session_value, 0x5E55u);
    EXPECT_EQ(out.continuity_residuals, std::vector<double>{2.0});
    EXPECT_TRUE(DecodeWexorPicaVisualReplayState(bytes, out));
}

// Changed bytes either make the file incompatible or decode into a state that encodes and decodes again.
TEST(VisualReplayStateTest, RandomByteChangesNeverBreakTheDecoder) {
    const std::vector<std::uint8_t> bytes = Encode(SmallReplayState());
    // The fixed seed lets a failing round be repeated with the same standard library; another
    // library's distributions may turn the same numbers into other positions and values.
    std::mt19937 random(62);
    std::uniform_int_distribution<std::size_t> position(0, bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 600; ++round) {
        std::vector<std::uint8_t> changed = bytes;
        // Rounds change one, two or three bytes in turn. A position may be drawn twice and a new
        // value may equal the old one, so a round can change fewer bytes or none; the unchanged
        // input must then simply pass.
        for (int flips = 1 + round % 3; flips > 0; --flips) {
            changed[position(random)] = static_cast<std::uint8_t>(value(random));
        }
        // Either outcome of the decode is accepted. The driver returns text only when a refusal or
        // a round trip breaks its rules.
        const std::string violation = RunVisualReplayFuzzInput(changed.data(), changed.size());
        ASSERT_TRUE(violation.empty()) << "round " << round << ": " << violation;
    }
}

}  // namespace
}  // namespace wexor::test
