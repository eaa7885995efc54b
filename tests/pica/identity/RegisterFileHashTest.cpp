#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "runtime/pica/identity/WexorPicaCanonicalDrawIdentity.h"
#include "runtime/pica/identity/WexorPicaRegisterFileHash.h"
#include "tests/pica/support/PicaSceneDraw.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;

// The id taken literally: every register's four bytes from the seed, then the tables' hash, one byte
// at a time.
std::uint64_t FullRehash(const WexorPicaDrawPacket& packet) {
    std::uint64_t state = 0xfc0b6b81da71b73dull;
    const auto append = [&state](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            state = (state ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
        }
    };
    for (const std::uint32_t word : packet.registers) {
        append(word, 4);
    }
    if (packet.lighting_luts != nullptr && packet.lighting_luts->content_hash_valid) {
        append(packet.lighting_luts->content_hash, 8);
    }
    return state <= 1 ? 1 : state;
}

// Random register files need not decode; the identity only needs some decoded state of the right shape.
WexorPicaDecodedDrawState DecodeOrDefault(const WexorPicaDrawPacket& packet) {
    WexorPicaDecodedDrawState decoded;
    DecodeWexorPicaDrawState(packet, decoded);
    return decoded;
}

// Single-register changes anywhere in the file, repeats of the last file, returns to the file before it
// (which a cache that kept a stale chunk would mistake for unchanged) and table changes.
std::vector<WexorPicaDrawPacket> PacketSequence(std::uint32_t seed, int length) {
    std::mt19937 random(seed);
    std::vector<WexorPicaDrawPacket> sequence;
    WexorPicaDrawPacket packet = SceneDrawPacket();
    for (int step = 0; step < length; ++step) {
        switch (random() % 8) {
            case 0:
                break;  // the same file again
            case 1: {
                auto luts = std::make_shared<WexorPicaLightingLutState>();
                luts->content_hash = random();
                luts->content_hash_valid = random() % 2 == 0;
                packet.lighting_luts = random() % 3 == 0 ? nullptr : luts;
                break;
            }
            case 2:
            case 3:
                if (sequence.size() >= 2) {
                    packet.registers = sequence[sequence.size() - 2].registers;
                }
                break;
            case 4:
                packet.registers[random() % 2 == 0 ? 0 : kWexorPicaRegisterCount - 1] = random();
                break;
            default:
                packet.registers[random() % kWexorPicaRegisterCount] = random() % 4 == 0 ? 0 : random();
                break;
        }
        sequence.push_back(packet);
    }
    return sequence;
}

TEST(PicaRegisterFileHash, IncrementalHashAlwaysEqualsAFullRehash) {
    for (const WexorPicaDrawPacket& packet : PacketSequence(0xC0FFEE, 1500)) {
        ASSERT_EQ(HashRegisterFile(packet), FullRehash(packet));
    }
}

// Each thread's cache serves only that thread: two threads that take turns get what one thread alone
// gets for the same draws.
TEST(PicaRegisterFileHash, ThreadsTakingTurnsGetTheIdsOfASingleThread) {
    const std::vector<WexorPicaDrawPacket> first = PacketSequence(1, 300);
    const std::vector<WexorPicaDrawPacket> second = PacketSequence(2, 300);
    std::vector<WexorPicaCanonicalDrawIdentity> alone_first, alone_second;
    std::thread([&] {
        for (std::size_t i = 0; i < first.size(); ++i) {
            alone_first.push_back(BuildWexorPicaCanonicalDrawIdentity(first[i], DecodeOrDefault(first[i])));
            alone_second.push_back(BuildWexorPicaCanonicalDrawIdentity(second[i], DecodeOrDefault(second[i])));
        }
    }).join();

    std::atomic<int> turn{0};
    std::vector<WexorPicaCanonicalDrawIdentity> got_first, got_second;
    const auto run = [&turn](int me, const std::vector<WexorPicaDrawPacket>& packets,
                             std::vector<WexorPicaCanonicalDrawIdentity>& out) {
        for (const WexorPicaDrawPacket& packet : packets) {
            while (turn.load() != me) {
                std::this_thread::yield();
            }
            out.push_back(BuildWexorPicaCanonicalDrawIdentity(packet, DecodeOrDefault(packet)));
            turn.store(1 - me);
        }
    };
    std::thread a(run, 0, std::cref(first), std::ref(got_first));
    std::thread b(run, 1, std::cref(second), std::ref(got_second));
    a.join();
    b.join();
    EXPECT_EQ(got_first, alone_first);
    EXPECT_EQ(got_second, alone_second);
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(got_first[i].full_register_state, FullRehash(first[i]));
    }
}

}  // namespace
