// Bursts taken at once against the same lists written register by register (the diagnostic history
// keeps every write apart): seeded random lists of plain, side-effect, draw, interrupt and out-of-file
// registers, any masks, extras and list stops; the sinks' draws and interrupts, the pending interrupts and
// the captured state must be identical.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/frontend/WexorPicaSharedArray.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/RecordingPacketSink.h"

namespace {

using namespace WexorNativeGame;
using wexor::test::GspCommandList;
using wexor::test::PicaCommandListBuilder;
using wexor::test::RecordingPacketSink;

constexpr std::uint32_t kList = 0x18000100;

void AppendShader(const WexorPicaShaderState& shader, std::vector<std::uint32_t>& out) {
    out.insert(out.end(), shader.program.Values().begin(), shader.program.Values().end());
    out.insert(out.end(), shader.swizzles.Values().begin(), shader.swizzles.Values().end());
    for (const WexorPicaVec4& uniform : shader.float_uniforms) {
        for (const float lane : uniform) {
            out.push_back(std::bit_cast<std::uint32_t>(lane));
        }
    }
    out.insert(out.end(), shader.integer_uniforms.begin(), shader.integer_uniforms.end());
    for (const bool flag : shader.boolean_uniforms) {
        out.push_back(flag ? 1u : 0u);
    }
    out.push_back(static_cast<std::uint32_t>(shader.program_word_count));
    out.push_back(static_cast<std::uint32_t>(shader.swizzle_word_count));
}

// Everything a draw packet carries, as words.
std::vector<std::uint32_t> Contents(const WexorPicaDrawPacket& packet) {
    std::vector<std::uint32_t> out = {packet.command_list_address, packet.command_list_offset_words,
                                      static_cast<std::uint32_t>(packet.composition_domain), packet.indexed ? 1u : 0u};
    out.insert(out.end(), packet.registers.begin(), packet.registers.end());
    AppendShader(packet.vertex_shader, out);
    AppendShader(packet.geometry_shader, out);
    out.insert(out.end(), packet.fog_lut.begin(), packet.fog_lut.end());
    const auto* proctex = reinterpret_cast<const std::uint32_t*>(&packet.proctex_luts.Get());
    out.insert(out.end(), proctex, proctex + sizeof(WexorPicaProcTexLutState) / 4);
    if (packet.lighting_luts) {
        out.insert(out.end(), packet.lighting_luts->lut_words.begin(), packet.lighting_luts->lut_words.end());
    }
    for (const WexorPicaVec4& attribute : packet.default_attributes) {
        for (const float lane : attribute) {
            out.push_back(std::bit_cast<std::uint32_t>(lane));
        }
    }
    return out;
}

// A random list: commands aimed mostly at plain registers and at the uploads' data registers, now and
// then at a draw, the interrupt registers, the list stop or past the register file.
std::vector<std::uint32_t> RandomList(std::mt19937& random) {
    const auto pick = [&](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
    // Besides the index and data registers of every upload, the two selectors of whether vertex uploads
    // mirror to the geometry stage.
    static constexpr std::uint16_t kSideEffects[] = {
        0x0AF, 0x0B0, 0x0B5, 0x0E6, 0x0E8, 0x0EF, 0x1C5, 0x1C8, 0x1CC, 0x1CF, 0x232, 0x233, 0x235,
        0x280, 0x28F, 0x290, 0x291, 0x298, 0x29B, 0x29C, 0x2A5, 0x2A6, 0x2A0, 0x2B0, 0x2C0, 0x2C1,
        0x2C8, 0x2CB, 0x2CC, 0x2D3, 0x2D5, 0x2D6, 0x2DD, 0x2DF, 0x2E0, 0x2E8, 0x229, 0x244};
    static constexpr std::uint16_t kRare[] = {0x010, 0x020, 0x034, 0x22E, 0x22F, 0x22D, 0x2FF, 0x300, 0xFFFF};
    std::vector<std::uint32_t> words;
    const std::uint32_t commands = 1 + pick(24);
    for (std::uint32_t c = 0; c < commands; ++c) {
        std::uint16_t id = 0;
        switch (pick(8)) {
            case 0:
            case 1:
            case 2:
                id = static_cast<std::uint16_t>(pick(0x300));
                break;
            case 3:
            case 4:
                id = kSideEffects[pick(std::size(kSideEffects))];
                break;
            case 5:
                id = kRare[pick(std::size(kRare))];
                break;
            default:
                id = static_cast<std::uint16_t>(0x0C0 + pick(0x40));
                break;
        }
        const std::uint8_t mask = pick(3) == 0 ? static_cast<std::uint8_t>(pick(16)) : 0xF;
        const std::uint32_t extra = pick(4) == 0 ? 0 : pick(3) == 0 ? pick(256) : pick(24);
        const bool consecutive = pick(2) == 0;
        // Small first values now and then, so program indices start in range and some uploads reach the end.
        words.push_back(pick(3) == 0 ? pick(0x1010) : static_cast<std::uint32_t>(random()));
        words.push_back(PicaCommandListBuilder::Header(id, mask, extra, consecutive));
        for (std::uint32_t j = 0; j < extra; ++j) {
            // Small values now and then, so index registers stay in range and compares can match.
            words.push_back(pick(3) == 0 ? pick(16) : static_cast<std::uint32_t>(random()));
        }
        if (words.size() % 2 != 0) {
            words.push_back(0);
        }
    }
    return words;
}

TEST(PicaCommandListBurst, BurstsAtOnceMatchWritesOneByOne) {
    std::mt19937 random(0xB0B5u);
    for (int round = 0; round < 16; ++round) {
        RecordingPacketSink fast_sink;
        RecordingPacketSink reference_sink;
        WexorNativePicaFrontend fast(&fast_sink);
        WexorNativePicaFrontend reference(&reference_sink);
        fast.SetDiagnosticHistoryEnabled(false);
        reference.SetDiagnosticHistoryEnabled(true);
        for (int list = 0; list < 12; ++list) {
            const std::vector<std::uint32_t> words = RandomList(random);
            const WexorGspCommandPacket command = GspCommandList(kList, static_cast<std::uint32_t>(words.size() * 4));
            std::string fast_error;
            std::string reference_error;
            const bool fast_ok = fast.SubmitGspCommand(command, words, &fast_error);
            const bool reference_ok = reference.SubmitGspCommand(command, words, &reference_error);
            const std::string context = "round " + std::to_string(round) + " list " + std::to_string(list);
            ASSERT_EQ(fast_ok, reference_ok) << context;
            ASSERT_EQ(fast_error, reference_error) << context;
            EXPECT_EQ(fast.TakePendingInterrupts(), reference.TakePendingInterrupts()) << context;
        }
        ASSERT_EQ(fast_sink.records.size(), reference_sink.records.size()) << "round " << round;
        const auto fast_draws = fast_sink.All<WexorPicaDrawPacket>();
        const auto reference_draws = reference_sink.All<WexorPicaDrawPacket>();
        ASSERT_EQ(fast_draws.size(), reference_draws.size());
        for (std::size_t draw = 0; draw < fast_draws.size(); ++draw) {
            ASSERT_EQ(Contents(fast_draws[draw]), Contents(reference_draws[draw]))
                << "round " << round << " draw " << draw;
        }
        EXPECT_EQ(fast_sink.All<WexorPicaInterruptId>(), reference_sink.All<WexorPicaInterruptId>());
        const nlohmann::json fast_state = fast.CaptureState();
        const nlohmann::json reference_state = reference.CaptureState();
        // Compared as text: uniforms decoded from random words hold NaNs, which never equal themselves.
        for (const auto& [key, value] : reference_state.items()) {
            if (key == "diagnostic_history_enabled") {
                continue;
            }
            EXPECT_EQ(fast_state.value(key, nlohmann::json()).dump(), value.dump()) << key << " in round " << round;
        }
        EXPECT_EQ(fast_state.size(), reference_state.size());
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

// The identities a front end's arrays and its draws' arrays hold, counted from an identity taken just
// before the front end was made, and how many identities each list used.
std::vector<std::uint64_t> IdentityTrail(const std::vector<std::vector<std::uint32_t>>& lists, bool history) {
    const auto arrays = [](const WexorPicaShaderState& vertex, const WexorPicaShaderState& geometry) {
        return std::vector<std::uint64_t>{vertex.program.MutationIdentity(), vertex.swizzles.MutationIdentity(),
                                          geometry.program.MutationIdentity(), geometry.swizzles.MutationIdentity()};
    };
    const std::uint64_t origin = NextMutationIdentity();
    RecordingPacketSink sink;
    WexorNativePicaFrontend frontend(&sink);
    frontend.SetDiagnosticHistoryEnabled(history);
    std::vector<std::uint64_t> trail;
    const auto add = [&](const std::vector<std::uint64_t>& identities) {
        for (const std::uint64_t identity : identities) {
            trail.push_back(identity - origin);
        }
    };
    for (const auto& words : lists) {
        std::string error;
        const std::uint64_t before = NextMutationIdentity();
        frontend.SubmitGspCommand(GspCommandList(kList, static_cast<std::uint32_t>(words.size() * 4)), words, &error);
        trail.push_back(NextMutationIdentity() - before);
        add(arrays(frontend.VertexShader(), frontend.GeometryShader()));
    }
    for (const WexorPicaDrawPacket& draw : sink.All<WexorPicaDrawPacket>()) {
        add(arrays(draw.vertex_shader, draw.geometry_shader));
    }
    return trail;
}

// Program and operand-descriptor bursts reserve their identities at once: the arrays must still end with
// the identities, and use as many, as writing the words one by one gives them.
TEST(PicaCommandListBurst, BurstUploadsGiveTheIdentitiesOfWritesOneByOne) {
    std::mt19937 random(0x1D5u);
    for (int round = 0; round < 16; ++round) {
        std::vector<std::vector<std::uint32_t>> lists;
        for (int list = 0; list < 12; ++list) {
            lists.push_back(RandomList(random));
        }
        ASSERT_EQ(IdentityTrail(lists, false), IdentityTrail(lists, true)) << "round " << round;
    }
}

}  // namespace
