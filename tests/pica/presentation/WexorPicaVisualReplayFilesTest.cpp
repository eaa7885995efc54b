// Files written by write_visual_replay_files.py, an encoder of its own in Python's struct module: one per
// version letter and one per case of the decoder's check table. CTest runs the script first and names its
// folder in WEXOR_PICA_REPLAY_FILES; without it these cases skip.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "runtime/pica/presentation/WexorPicaVisualReplayState.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

// The order of the characters is the order of the versions. A new version letter has to be
// appended at the end, because comparisons use the position in this text.
constexpr std::string_view kVersions = "123456789ABCDEFGHIJK";

std::filesystem::path FilesFolder() {
    const char* folder = std::getenv("WEXOR_PICA_REPLAY_FILES");
    // An unset variable gives an empty path, which the tests take as the sign to skip.
    return folder != nullptr ? folder : "";
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened is recorded as a failure, but reading goes on and returns no
    // bytes.
    EXPECT_TRUE(in) << path;
    // Stream buffer iterators hand over each byte unchanged, while formatted reading would drop
    // bytes that look like white space.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool AtLeast(char version, char letter) {
    // For example '9' is at position 8 and 'A' at 9, so 'A' counts as later. A letter missing from
    // the list gives npos, which is larger than any position and would pass as the newest version.
    return kVersions.find(version) >= kVersions.find(letter);
}

// What each version adds to the oracle's pending plan, or leaves at its default.
void ExpectVersionFields(char v, const WexorPicaVisualReplayState& s) {
    const WexorPicaVulkanDrawPlan& p = s.scheduler_state.accumulator.draws.at(0);
    const auto word = [&](std::size_t index) {
        std::uint32_t value = 0;
        // Copying the bytes reads the uniform block as 32-bit words whatever the type of the
        // member there. The index counts words of the struct, including unused ones.
        std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(&p.fragmentShader.uniforms.Get()) + 4 * index, 4);
        return value;
    };
    // The oracle numbers the stored words from 0x10000 on; the record skips the struct's three unused words.
    const auto expected_word = [&](std::size_t stored_index, char letter) {
        // Stored word 289 holds 0x10121, for instance, and stays 0 in files older than the version
        // that added it. Behind the three unused words the two indices differ, so struct word 528
        // is stored word 525 with the value 0x1020D.
        return AtLeast(v, letter) ? 0x10000u + static_cast<std::uint32_t>(stored_index) : 0u;
    };
    EXPECT_EQ(p.submissionId, 42u);
    EXPECT_EQ(p.vertexShader.source_identity.source_id, 0x14650FB0739D0383u) << "empty text";
    EXPECT_EQ(p.vertexShader.source_identity.secondary_hash, 0x100000001B3u);
    EXPECT_EQ(p.vertexShader.source_identity.source_size, 0u);
    // The expected value is the float whose bits are 400, not the number 400.0, so the constant
    // has to be decoded bit by bit and not converted.
    EXPECT_EQ(p.vertexShader.uniforms->f[95][3], std::bit_cast<float>(400u));
    EXPECT_EQ(word(0), 0x10000u);
    EXPECT_EQ(word(289), expected_word(289, '2'));  // texture_lod_bias
    EXPECT_EQ(word(293), expected_word(293, '5'));  // lighting arrays
    EXPECT_EQ(word(521), expected_word(521, '7'));  // shadow_texture_bias
    EXPECT_EQ(word(528), expected_word(525, 'A'));  // tev_program after 3 unused words
    EXPECT_EQ(word(624), expected_word(621, 'C'));  // proctex_program
    // The negative values here and in the next lines show that signed fields keep their sign.
    EXPECT_EQ(p.drawState.textures[0].lod_bias_raw, AtLeast(v, '2') ? -256 : 0);
    EXPECT_EQ(p.drawState.corner_x, -1);
    EXPECT_EQ(p.baseVertex, -2);
    EXPECT_EQ(p.fragmentFeatures.fragment_lighting, AtLeast(v, '3'));
    EXPECT_EQ(p.sharedUberFragmentSource != nullptr, AtLeast(v, '3'));
    EXPECT_EQ(p.fragmentFeatures.unsupported_feature_mask, AtLeast(v, '3') ? 0x80u : 0u);
    EXPECT_EQ(p.domain, AtLeast(v, '4') ? 1 : 0);
    EXPECT_EQ(p.lightingLuts != nullptr, AtLeast(v, '6'));
    const auto& layout = p.fragmentFeatures.fragment_lighting_layout;
    EXPECT_EQ(layout.version, AtLeast(v, '8') ? 1u : 0u);
    // Not all defaults are zero: before version 8 the scale is 1 and bump_renormalize is true. A
    // decoder that cleared the whole layout would fail here.
    EXPECT_EQ(layout.luts[0].scale, AtLeast(v, '8') ? 2.0f : 1.0f);
    EXPECT_EQ(layout.bump_renormalize, !AtLeast(v, '8'));
    EXPECT_EQ(p.layer, AtLeast(v, '9') ? 2 : 0);
    EXPECT_EQ(p.sourcePc, AtLeast(v, '9') ? 0x100u : 0u);
    EXPECT_EQ(s.scheduler_state.accumulator.displayTransfers.at(0).transfer.texture_copy_bytes,
              AtLeast(v, 'D') ? 0x40u : 0u);
    EXPECT_EQ(p.lightBinding.selectedLights[0].radius, AtLeast(v, 'F') ? 4.0f : 0.0f);
    EXPECT_EQ(p.lightBinding.hasWorldToView, AtLeast(v, 'G'));
    EXPECT_EQ(p.nativeProjectedShadow, AtLeast(v, 'H'));
    EXPECT_EQ(p.nativeActorIdentity, AtLeast(v, 'J') ? 0x0001000200000000u : 0u);
    // This has to be an assertion, since the block below dereferences the pointer.
    ASSERT_EQ(p.lightBinding.scenePointLights != nullptr, AtLeast(v, 'H'));
    if (AtLeast(v, 'H')) {
        const auto& points = *p.lightBinding.scenePointLights;
        EXPECT_EQ(std::tie(points.count, points.lights[0].group, points.lights[0].flag),
                  std::make_tuple(2u, 3u, false));
        EXPECT_EQ(std::tie(points.lights[1].group, points.lights[1].flag), std::make_tuple(3u, true));
        // Compares the pointers, not the contents: the frame's draw and the pending plan must
        // share one decoded snapshot.
        EXPECT_EQ(s.current_frame->draws.at(0).lightBinding.scenePointLights, p.lightBinding.scenePointLights);
    }
    ASSERT_EQ(p.lightBinding.sceneDirectionalLights != nullptr, AtLeast(v, 'I'));
    if (AtLeast(v, 'I')) {
        const auto& directional = *p.lightBinding.sceneDirectionalLights;
        EXPECT_EQ(directional.lights[0].skyLight, AtLeast(v, 'K'));
        EXPECT_EQ(directional.referenceDirection[1], AtLeast(v, 'K') ? 0.0f : 1.0f);
        EXPECT_EQ(directional.continuityEpoch, AtLeast(v, 'K') ? 5u : 0u);
        EXPECT_EQ(directional.shadowStrength, AtLeast(v, 'K') ? 0.5f : 1.0f);
    }
}

// The first checks hold for all versions alike. Fields that came with a certain version are left
// to ExpectVersionFields.
TEST(VisualReplayFilesTest, EveryVersionLetterDecodesWithItsDefaults) {
    if (FilesFolder().empty()) GTEST_SKIP() << "WEXOR_PICA_REPLAY_FILES is not set";
    for (const char version : kVersions) {
        SCOPED_TRACE(std::string("version ") + version);
        // A fresh state per version makes sure that a field absent from the file shows its default
        // and not a value from the previous file.
        WexorPicaVisualReplayState state;
        std::string error;
        ASSERT_TRUE(DecodeWexorPicaVisualReplayState(
            ReadFile(FilesFolder() / (std::string("version_") + version + ".pvr")), state, &error))
            << error;
        EXPECT_EQ(state.scheduler_state.accumulator.nextSequence, 7u);
        EXPECT_EQ(state.scheduler_state.accumulator.memoryFills.at(0).interrupt, WexorPicaInterruptId::DisplayTransfer);
        EXPECT_EQ(state.scheduler_state.presentedSnapshots.at({1, 0x18000000}), 9u);
        ASSERT_EQ(state.continuity_residuals.size(), 2u);
        // Negative zero compares equal to zero, so a plain comparison would not notice a lost
        // sign.
        EXPECT_TRUE(std::signbit(state.continuity_residuals[1])) << "negative zero is kept";
        EXPECT_FALSE(state.previous_frame);
        ASSERT_TRUE(state.current_frame);
        EXPECT_EQ(state.current_frame->drawIdentities, std::vector<std::uint64_t>{0xD1});
        EXPECT_EQ(state.top_screen_transfers.at(0x1F000000).completion_id, 14u);
        EXPECT_EQ(std::tie(state.last_presented_transfer_id, state.session_value),
                  std::make_tuple(std::uint64_t{11}, std::uint64_t{0xABCDEF}));
        ExpectVersionFields(version, state);
    }
}

// "accept_*" files decode, "reject_*" files are incompatible and leave the state alone.
TEST(VisualReplayFilesTest, CheckTableCases) {
    if (FilesFolder().empty()) GTEST_SKIP() << "WEXOR_PICA_REPLAY_FILES is not set";
    // Counts the files that were really checked, because a loop over a folder without matching
    // files would pass silently.
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FilesFolder())) {
        const std::string name = entry.path().stem().string();
        const bool accept = name.starts_with("accept_");
        // The folder also holds the version files, which the test above covers.
        if (!accept && !name.starts_with("reject_")) continue;
        SCOPED_TRACE(name);
        ++cases;
        WexorPicaVisualReplayState state;
        // A marker value: if a rejected file had been decoded even partly into the state, this
        // value could be overwritten and the check below would notice.
        state.session_value = 0x5E55;
        std::string error;
        EXPECT_EQ(DecodeWexorPicaVisualReplayState(ReadFile(entry.path()), state, &error), accept) << error;
        if (!accept) {
            EXPECT_EQ(error, kWexorPicaVisualReplayIncompatible);
            EXPECT_EQ(state.session_value, 0x5E55u);
        } else if (name == "accept_copy_reference_exact") {
            const auto& texture = state.scheduler_state.accumulator.draws.at(0).textures.at(0);
            EXPECT_EQ(texture.copyReferences.size(), 1u);
            EXPECT_FALSE(texture.contentIdentityValid);
        } else if (name == "accept_snapshot_index_new") {
            // Here the pointers must differ, unlike in the version files: the frame's draw refers
            // to a light snapshot of its own and not to the one of the pending plan.
            EXPECT_NE(state.current_frame->draws.at(0).lightBinding.scenePointLights,
                      state.scheduler_state.accumulator.draws.at(0).lightBinding.scenePointLights);
        }
    }
    // A lower bound lets new cases be added without touching the test, while a script that wrote
    // too few files still fails.
    EXPECT_GE(cases, 30);
}

}  // namespace
}  // namespace wexor::test
