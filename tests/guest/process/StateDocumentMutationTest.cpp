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

// Small regions keep the byte buffers from swamping the structure the mutations should hit.
std::unique_ptr<NativeA32Process> CompactProcess() {
    static const wexor::recomp::a32::Registry registry{};
    auto process = std::make_unique<NativeA32Process>(registry, process_fixture::UnusedHostServices());
    NativeA32MemoryRegionConfig code;
    code.name = "code";
    code.base_address = 0x00100000;
    code.size = 0x40;
    code.executable = true;
    NativeA32MemoryRegionConfig data;
    data.name = "data";
    data.base_address = 0x00200000;
    data.size = 0x80;
    data.writable = true;
    std::string error;
    EXPECT_TRUE(process->MapRegion(code, &error)) << error;
    EXPECT_TRUE(process->MapRegion(data, &error)) << error;
    NativeA32PrimaryThreadConfig primary;
    primary.entry_address = 0x00100000;
    primary.stack_base_address = 0x10000000;
    primary.stack_size = 0x40;
    primary.tls_base_address = 0x1FF82000;
    primary.tls_size = 0x400;
    primary.priority = 0x30;
    EXPECT_TRUE(process->CreatePrimaryThread(primary, &error)) << error;
    NativeA32ThreadConfig thread;
    thread.entry_address = 0x00100000;
    thread.stack_top = 0x00200080;
    thread.priority = 0x20;
    EXPECT_TRUE(process->CreateThread(thread, &error).has_value()) << error;
    process->PendingFallback().active = true;
    process->PendingFallback().result = NativeA32HostResult::Continue(0x00100010, 3);
    return process;
}

TEST(StateDocumentMutation, DamagedProcessDocumentsNeverHalfRestore) {
    const std::vector<std::uint8_t> good = json::to_msgpack(CompactProcess()->CaptureState());
    auto target = CompactProcess();
    target->PrimaryThreadState().r[0] = 0x1234;  // differs from the source, so an accepted restore shows
    const std::uint64_t original = target->StateFingerprint();

    std::mt19937 random(20261217);
    int accepted = 0;
    int rejected = 0;
    for (int round = 0; round < 600; ++round) {
        std::vector<std::uint8_t> bytes = good;
        if (round % 4 == 0) {
            bytes.resize(random() % bytes.size());
        } else {
            const int flips = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < flips; ++i) {
                bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
        }
        const json document = json::from_msgpack(bytes, true, false);
        if (document.is_discarded()) {
            continue;
        }
        std::string error;
        if (target->RestoreState(document, &error)) {
            ++accepted;
            // Whatever was accepted can be captured and restored again.
            const json again = target->CaptureState();
            ASSERT_TRUE(target->RestoreState(again, &error)) << error;
            ASSERT_TRUE(target->RestoreState(json::from_msgpack(good), &error)) << error;
            target->PrimaryThreadState().r[0] = 0x1234;
            ASSERT_EQ(target->StateFingerprint(), original);
        } else {
            ++rejected;
            ASSERT_FALSE(error.empty());
            ASSERT_EQ(target->StateFingerprint(), original) << "round " << round << ": " << error;
        }
    }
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
    std::vector<std::vector<std::uint8_t>> seeds;
    for (std::uint8_t kind : {0, 1}) {
        auto process = CompactProcess();
        const json document = kind ? process->CaptureState() : process->Memory().CaptureState();
        std::vector<std::uint8_t> seed{kind};
        const std::vector<std::uint8_t> encoded = json::to_msgpack(document);
        seed.insert(seed.end(), encoded.begin(), encoded.end());
        seeds.push_back(std::move(seed));
    }
    std::mt19937 random(77);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> input = seeds[round % 2];
        if (round % 3 == 0) {
            input.resize(1 + random() % (input.size() - 1));
        } else {
            input[1 + random() % (input.size() - 1)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        state_fuzz::RunStateRestoreInput(input.data(), input.size());  // aborts on a broken invariant
    }
}

}  // namespace
