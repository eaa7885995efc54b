// The object bank's host-side state document: idle and mid-load round trips read back by Python's json,
// the refusals of a document that does not fit the guest memory or itself, and that a refusal changes
// nothing.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using nlohmann::json;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using WexorNativeGame::ObjectBankExtension;
using WexorTestSupport::GuestImageBuilder;

constexpr std::uint32_t kRegion = 0x06200000;
constexpr std::uint32_t kStack = 0x0FFF0000;

class ObjectBankState : public ::testing::Test {
protected:
    ObjectBankState() : bank(image.Memory()) {
        image.BuildPlayState({.roomState = 2});
        bank.SetExtendedDrawDistance(true);
        guest.r[13] = kStack;
        guest.thread_pointer = 0x1FF80000;
        for (std::uint32_t i = 0; i < 32; ++i) {
            guest.vfp[i] = 0x3F800000u + i;
        }
        guest.exclusive_token = 0x123456789ABCDEFull;
        guest.exclusive_size = 4;
        guest.exclusive_valid = true;
    }

    bool Call(std::uint32_t pc) {
        guest.r[15] = pc;
        ExecutionResult result;
        return bank.Execute(pc, guest, &result, nullptr);
    }

    // A load in flight: the extension waits on the game's load routine, called from 0x33AB24.
    void StartLoad() {
        const std::uint32_t models = image.Allocate(8);
        image.Write32(models, 0x0150);
        const std::uint32_t record = image.Allocate(8);
        image.Write32(record + 4, models);
        guest.r[4] = record;
        guest.r[5] = 0;
        ASSERT_TRUE(Call(0x33AB24));
        ASSERT_TRUE(bank.Pending());
    }

    // Python's json reads the document back and writes it out again with sorted keys.
    json ThroughPython(const json& document) {
        const std::optional<std::string> printed =
            wexor_test::RunPython("import json, sys\nprint(json.dumps(json.loads(sys.argv[1]), sort_keys=True))\n",
                                  "'" + document.dump() + "'");
        EXPECT_TRUE(printed.has_value()) << "python3 is needed";
        return printed ? json::parse(*printed) : json();
    }

    GuestImageBuilder image;
    ObjectBankExtension bank;
    GuestState guest{};
};

TEST_F(ObjectBankState, AnIdleDocumentRoundTripsWithItsCounters) {
    guest.r[0] = 19;
    ASSERT_TRUE(Call(0x164BC8));  // maps the region, counts a lookup
    const json document = bank.CaptureState();
    EXPECT_EQ(document.at("format"), "wexor_object_bank_extension_v1");
    EXPECT_EQ(document.at("region"), true);
    EXPECT_EQ(document.at("operation"), 0);
    EXPECT_EQ(document.at("stats").size(), 11u);
    EXPECT_EQ(document.at("stats").at(0), 1);
    const json read = ThroughPython(document);
    EXPECT_EQ(read, document);

    ObjectBankExtension other(image.Memory());
    EXPECT_TRUE(other.RestoreState(read));
    EXPECT_EQ(other.CaptureState(), document);
    EXPECT_EQ(other.Stats().lookups, 1u);

    // Guest memory without the region cannot take a document taken with one.
    GuestImageBuilder bare;
    ObjectBankExtension elsewhere(bare.Memory());
    try {
        elsewhere.RestoreState(read);
        ADD_FAILURE() << "restored into guest memory without the region";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "object bank snapshot does not match guest memory");
    }
    EXPECT_EQ(elsewhere.Stats().lookups, 0u);
}

TEST_F(ObjectBankState, AMidLoadDocumentRestoresAContinuationThatCompletes) {
    StartLoad();
    const json document = bank.CaptureState();
    EXPECT_EQ(document.at("operation"), 1);
    EXPECT_EQ(document.at("awaiting"), 1);
    EXPECT_EQ(document.at("caller").at("r").at(15), 0x33AB24);
    EXPECT_EQ(document.at("caller").at("exclusive_token"), 0x123456789ABCDEFull);
    const json read = ThroughPython(document);
    EXPECT_EQ(read, document);

    ObjectBankExtension restored(image.Memory());
    restored.SetExtendedDrawDistance(true);
    ASSERT_TRUE(restored.RestoreState(read));
    EXPECT_EQ(restored.CaptureState(), document);
    // The game's load routine fills entry 0 and returns to the hook PC; the restored bank finishes the job.
    image.Write16(kRegion + 4, 0x0150);
    image.Write8(kRegion, 1);
    guest.r[0] = 0;
    guest.r[15] = 0x33AB24;
    ExecutionResult result;
    ASSERT_TRUE(restored.Execute(0x33AB24, guest, &result, nullptr));
    EXPECT_EQ(guest.r[15], 0x33AB28u);
    EXPECT_EQ(guest.r[0], kRegion + 4);
    EXPECT_EQ(guest.r[13], kStack);
    EXPECT_EQ(guest.vfp[7], 0x3F800007u);
    EXPECT_EQ(restored.Stats().loads, 1u);
    EXPECT_FALSE(restored.Pending());
}

TEST_F(ObjectBankState, ADocumentThatDoesNotFitIsRefusedAndChangesNothing) {
    StartLoad();
    const json loading = bank.CaptureState();
    json idle = loading;
    idle["operation"] = 0;
    idle["awaiting"] = 0;
    idle["index"] = 0;
    struct Row {
        const char* name;
        const json* base;
        const char* pointer;  // empty: remove the member "caller"
        json value;
        const char* text;
    };
    const Row rows[] = {
        {"another format", &idle, "/format", "wexor_object_bank_extension_v2",
         "object bank snapshot does not match guest memory"},
        {"no region where the document has one", &idle, "/region", false,
         "object bank snapshot does not match guest memory"},
        {"operation 7", &idle, "/operation", 7, "object bank snapshot phase is invalid"},
        {"operation 262, 6 in eight bits", &idle, "/operation", 262, "object bank snapshot phase is invalid"},
        {"awaiting 5", &idle, "/awaiting", 5, "object bank snapshot phase is invalid"},
        {"a negative operation", &idle, "/operation", -1, "object bank snapshot phase is invalid"},
        {"fifteen registers", &idle, "/caller/r", json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "object bank caller register count is invalid"},
        {"33 vfp registers", &idle, "/caller/vfp", json(std::vector<int>(33, 0)),
         "object bank caller register count is invalid"},
        {"an index past 32 bits", &idle, "/index", 0x100000000ull,
         "object bank snapshot member is out of range: index"},
        {"a fractional buffer", &idle, "/buffer", 1.5, "object bank snapshot member is out of range: buffer"},
        {"a negative cpsr", &idle, "/caller/cpsr", -1, "object bank snapshot member is out of range: caller.cpsr"},
        {"an exclusive size past eight bits", &idle, "/caller/exclusive_size", 256,
         "object bank snapshot member is out of range: caller.exclusive_size"},
        {"a register past 32 bits", &idle, "/caller/r/3", 0x100000000ull,
         "object bank snapshot member is out of range: caller.r"},
        {"nine counters", &idle, "/stats", json(std::vector<int>(9, 0)), "object bank snapshot counters are invalid"},
        {"counters that are no array", &idle, "/stats", json::object(), "object bank snapshot counters are invalid"},
        {"an idle document with index 1", &idle, "/index", 1, "idle object bank snapshot has a continuation"},
        {"an idle document awaiting a call", &idle, "/awaiting", 1, "idle object bank snapshot has a continuation"},
        {"a load from another PC", &loading, "/caller/r/15", 0x33AB28, "object bank snapshot continuation is invalid"},
        {"a load awaiting a free", &loading, "/awaiting", 3, "object bank snapshot continuation is invalid"},
        {"a load without a caller stack", &loading, "/caller/r/13", 16, "object bank snapshot continuation is invalid"},
        {"a load whose count is neither index nor index + 1", &loading, "/index", 3,
         "object bank snapshot allocation count is invalid"},
        {"a release with nothing queued", &loading, "/operation", 6, "object bank snapshot continuation is invalid"},
    };
    const json before = bank.CaptureState();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json document = *row.base;
        document[json::json_pointer(row.pointer)] = row.value;
        std::string text = "(nothing thrown)";
        try {
            bank.RestoreState(document);
        } catch (const std::runtime_error& error) {
            text = error.what();
        }
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(bank.CaptureState(), before);
    }
    // A missing member and a member of the wrong type are the JSON library's findings, as runtime errors.
    for (const char* member : {"caller", "stats", "index"}) {
        SCOPED_TRACE(member);
        json document = idle;
        document.erase(member);
        try {
            bank.RestoreState(document);
            ADD_FAILURE() << "restored without " << member;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(member), std::string::npos) << error.what();
        }
        EXPECT_EQ(bank.CaptureState(), before);
    }
    json wrongType = idle;
    wrongType["operation"] = "0";
    EXPECT_THROW(bank.RestoreState(wrongType), std::runtime_error);
    wrongType = idle;
    wrongType["caller"]["exclusive_valid"] = 1;
    EXPECT_THROW(bank.RestoreState(wrongType), std::runtime_error);
    EXPECT_EQ(bank.CaptureState(), before);
}

TEST_F(ObjectBankState, TheGuestsBookkeepingMustBeWhole) {
    std::string error;
    ASSERT_TRUE(bank.EnsureRegion(&error)) << error;
    const json idle = bank.CaptureState();
    struct Row {
        const char* name;
        std::uint32_t address;
        std::uint8_t value;
        const char* text;
    };
    const Row rows[] = {
        {"a count above twenty", kRegion, 21, "object bank counts are invalid"},
        {"a mark above the count", kRegion + 1, 1, "object bank counts are invalid"},
        {"a sweep-pending byte of 2", kRegion + 0xA18, 2, "object bank retirement metadata is invalid"},
        {"a pending sweep with no play state recorded", kRegion + 0xA18, 1,
         "object bank retirement metadata is invalid"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        image.Write8(row.address, row.value);
        std::string text = "(nothing thrown)";
        try {
            bank.RestoreState(idle);
        } catch (const std::runtime_error& thrown) {
            text = thrown.what();
        }
        EXPECT_EQ(text, row.text);
        image.Write8(row.address, 0);
    }
    ASSERT_TRUE(bank.EnsureReleaseQueue(&error)) << error;
    image.Write8(0x06201000, 20);
    EXPECT_THROW(bank.RestoreState(idle), std::runtime_error);
    image.Write8(0x06201000, 0);
    EXPECT_TRUE(bank.RestoreState(idle));
}

TEST_F(ObjectBankState, EightCountersLeaveTheLastThreeAtZero) {
    json document = bank.CaptureState();
    document["stats"] = json::array({1, 2, 3, 4, 5, 6, 7, 8});
    document.erase("buffer");  // optional
    ASSERT_TRUE(bank.RestoreState(document));
    const ObjectBankExtension::Counters& stats = bank.Stats();
    EXPECT_EQ(stats.lookups, 1u);
    EXPECT_EQ(stats.nativeCalls, 8u);
    EXPECT_EQ(stats.loadingCancels, 0u);
    EXPECT_EQ(stats.deferredQueued, 0u);
    EXPECT_EQ(stats.deferredReleases, 0u);
    EXPECT_EQ(bank.Buffer(), 0u);
    const auto summary = bank.SummaryCounters();
    EXPECT_STREQ(summary[7].first, "object_bank_native_calls");
    EXPECT_EQ(summary[7].second, 8u);
    EXPECT_STREQ(summary[11].first, "object_bank_pending");
}

}  // namespace
