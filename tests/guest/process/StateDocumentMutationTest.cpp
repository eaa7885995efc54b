// Damaged documents: bit flips and truncations of a MessagePack-encoded process document, with a fixed
// seed so a failure reproduces. Every restore must either accept the document or reject it without
// changing anything.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/guest/process/support/ProcessFixture.h"
#include "tests/guest/process/support/StateRestoreFuzzDriver.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace {

using namespace WexorNativeGame;
using json = nlohmann::json;

using state_fuzz::CompactProcess;

TEST(StateDocumentMutation, DamagedProcessDocumentsNeverHalfRestore) {
    const std::vector<std::uint8_t> good = json::to_msgpack(CompactProcess()->CaptureState());
    auto target = CompactProcess();
    target->PrimaryThreadState().r[0] = 0x1234;  // differs from the source, so an accepted restore shows
    // Taken after r[0] is changed. The same target serves all rounds, so each round has to end
    // with this fingerprint again.
    const std::uint64_t original = target->StateFingerprint();

    // The standard fixes the sequence of mt19937, and plain remainders are used because the
    // results of the distribution classes differ between standard libraries.
    std::mt19937 random(20261217);
    int accepted = 0;
    int rejected = 0;
    for (int round = 0; round < 600; ++round) {
        std::vector<std::uint8_t> bytes = good;
        // Every fourth round cuts the document to a length from 0 to one byte short of full. The
        // others flip one to three bits, and two flips may hit the same bit and cancel out.
        if (round % 4 == 0) {
            bytes.resize(random() % bytes.size());
        } else {
            const int flips = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < flips; ++i) {
                bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
        }
        // The last argument turns exceptions off, so unparsable bytes give a discarded value. Such
        // rounds never reach RestoreState and count as neither accepted nor rejected.
        const json document = json::from_msgpack(bytes, true, false);
        if (document.is_discarded()) {
            continue;
        }
        // Declared anew in each round, so a message found after a rejection cannot be left over
        // from an earlier one.
        std::string error;
        if (target->RestoreState(document, &error)) {
            ++accepted;
            // Whatever was accepted can be captured and restored again.
            const json again = target->CaptureState();
            ASSERT_TRUE(target->RestoreState(again, &error)) << error;
            // An accepted document may have changed anything in the target. The undamaged one is
            // restored and r[0] set again, or later rejections would be compared with the wrong
            // state.
            ASSERT_TRUE(target->RestoreState(json::from_msgpack(good), &error)) << error;
            target->PrimaryThreadState().r[0] = 0x1234;
            ASSERT_EQ(target->StateFingerprint(), original);
        } else {
            ++rejected;
            ASSERT_FALSE(error.empty());
            ASSERT_EQ(target->StateFingerprint(), original) << "round " << round << ": " << error;
        }
    }
    // Both outcomes must occur, otherwise one of the branches above would have checked nothing.
    EXPECT_GT(rejected, 0);
    EXPECT_GT(accepted, 0);
}

TEST(StateDocumentMutation, DamagedMemoryDocumentsNeverHalfRestore) {
    auto source = CompactProcess();
    const std::vector<std::uint8_t> good = json::to_msgpack(source->Memory().CaptureState());
    NativeA32Memory target;
    NativeA32MemoryRegionConfig config;
    config.name = "kept";
    config.base_address = 0x00500000;
    config.size = 0x100;
    config.writable = true;
    // The target starts with a region of its own, so a rejected restore that had already dropped
    // or altered it would show in the fingerprint.
    ASSERT_TRUE(target.MapRegion(config));
    const std::uint64_t original = target.StateFingerprint();

    std::mt19937 random(4104);
    for (int round = 0; round < 500; ++round) {
        std::vector<std::uint8_t> bytes = good;
        if (round % 5 == 0) {
            bytes.resize(random() % bytes.size());
        } else {
            bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        const json document = json::from_msgpack(bytes, true, false);
        if (document.is_discarded()) {
            continue;
        }
        std::string error;
        if (target.RestoreState(document, &error)) {
            // After an accepted restore the target is replaced by a newly built memory with the
            // same region, which must give the same fingerprint.
            NativeA32Memory reset;
            ASSERT_TRUE(reset.MapRegion(config));
            target = std::move(reset);
            ASSERT_EQ(target.StateFingerprint(), original);
        } else {
            ASSERT_EQ(target.StateFingerprint(), original) << "round " << round << ": " << error;
        }
    }
}

TEST(StateDocumentMutation, FuzzDriverSurvivesMutatedSeeds) {
    const std::vector<std::vector<std::uint8_t>> seeds = state_fuzz::StateRestoreSeedInputs();
    std::mt19937 random(77);
    for (int round = 0; round < 300; ++round) {
        // Rounds alternate between the first two seeds, so the driver must supply at least two.
        std::vector<std::uint8_t> input = seeds[round % 2];
        if (round % 3 == 0) {
            // The new length runs from 1 to one byte short of the seed, so the input is never
            // empty. The remainder requires seeds of at least two bytes.
            input.resize(1 + random() % (input.size() - 1));
        } else {
            // The index starts at 1, so a flip leaves the first byte as it is.
            input[1 + random() % (input.size() - 1)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        state_fuzz::RunStateRestoreInput(input.data(), input.size());  // aborts on a broken invariant
    }
}

}  // namespace
