// The decoder fuzz driver over fixed-seed damage of its seed, so builds without libFuzzer check the same
// properties. Half of the damaged files get a correct checksum again, so that the damage reaches the
// checks behind it. The seed itself comes from a Python writer of the file layout and must be exactly what
// the encoder writes for the same shell.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "tests/frelk/wexor/shadows/support/RoomShadowFixtures.h"
#include "tests/frelk/wexor/shadows/support/RoomShadowShellFuzzDriver.h"

namespace {

using Frelk::RendererDuomar::DecodeRoomShadowShell;
using Frelk::RendererDuomar::EncodeRoomShadowShell;

std::vector<std::uint8_t> Seed() {
    std::ifstream file(WEXOR_ROOM_SHADOW_SHELL_SEED, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void Reseal(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 8) {
        return;
    }
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    }
    for (int i = 0; i < 8; ++i) {
        bytes[bytes.size() - 8 + i] = static_cast<std::uint8_t>(h >> (8 * i));
    }
}

TEST(RoomShadowShellMutation, TheSeedIsWhatTheEncoderWrites) {
    const std::vector<std::uint8_t> seed = Seed();
    ASSERT_EQ(seed.size(), 136u);
    EXPECT_EQ(EncodeRoomShadowShell(room_shadow_test::SmallShell()), seed);
    EXPECT_NE(DecodeRoomShadowShell(seed, 0x1a2b, true), nullptr);
}

TEST(RoomShadowShellMutation, DamagedFilesNeverThrowAndNeverDecodeToAnInvalidShell) {
    const std::vector<std::uint8_t> seed = Seed();
    ASSERT_FALSE(seed.empty());
    std::mt19937 random(20261228);
    for (int round = 0; round < 6000; ++round) {
        std::vector<std::uint8_t> bytes = seed;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < edits && !bytes.empty(); ++i) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
                case 0:
                    bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                    break;
                case 1:
                    bytes[at] = static_cast<std::uint8_t>(random());
                    break;
                case 2:
                    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                default:
                    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
                    break;
            }
        }
        if (round % 2 == 0) {
            Reseal(bytes);
        }
        room_shadow_fuzz::RunRoomShadowShellInput(bytes.data(), bytes.size());
    }
    // The undamaged seed passes the driver's round trip.
    room_shadow_fuzz::RunRoomShadowShellInput(seed.data(), seed.size());
}

}  // namespace
