// The pause transaction requests the window session posts each guest refresh: which request wins, which
// are ignored, and that a request no hook takes up is dropped instead of keeping the runtime busy (a busy
// runtime defers every savestate); and the transactions those requests begin at the hook.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/pause/TopScreenPauseTransactionRuntime.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using namespace WexorNativeGame;
using Request = TopScreenPauseRequest;

TEST(TopScreenPauseTransactionRuntime, RequestsFollowTheirPriorities) {
    const TopScreenPauseSystemOpenPlan plan{2, 0x2FD84C};
    // Each case: requests made in order ('c' START close, 'l' open last page, 's' select save, 'o' System
    // open), the request left pending and the page or plan it keeps.
    const struct {
        std::string made;
        Request pending;
        NativeA32TopScreenPage lastPage;
        std::uint32_t planTransaction;
    } cases[] = {
        {"l", Request::OpenLastPage, NativeA32TopScreenPage::Map, 0},
        {"lc", Request::StartClose, NativeA32TopScreenPage::Map, 0},  // START close is never ignored
        {"cl", Request::StartClose, NativeA32TopScreenPage::None, 0},
        {"sl", Request::SelectSave, NativeA32TopScreenPage::None, 0},
        {"ls", Request::OpenLastPage, NativeA32TopScreenPage::Map, 0},
        {"co", Request::StartClose, NativeA32TopScreenPage::None, 0},
        {"lo", Request::SystemOpen, NativeA32TopScreenPage::Map, 2},  // System open replaces all but START close
        {"oc", Request::StartClose, NativeA32TopScreenPage::None, 2},
    };
    for (const auto& test : cases) {
        NativeA32Memory memory;
        TopScreenPauseTransactionRuntime runtime(memory);
        for (char made : test.made) {
            switch (made) {
                case 'c':
                    runtime.RequestStartClose();
                    break;
                case 'l':
                    runtime.RequestOpenLastPage(NativeA32TopScreenPage::Map);
                    break;
                case 's':
                    runtime.RequestSelectSave();
                    break;
                case 'o':
                    runtime.RequestSystemOpen(plan);
                    break;
            }
        }
        EXPECT_EQ(runtime.Request(), test.pending) << test.made;
        EXPECT_EQ(runtime.LastPage(), test.lastPage) << test.made;
        EXPECT_EQ(runtime.SystemPlan().transaction, test.planTransaction) << test.made;
        EXPECT_TRUE(runtime.Busy()) << test.made;
    }
}

TEST(TopScreenPauseTransactionRuntime, AnUndeliveredRequestIsDroppedAfterTheNinthRefresh) {
    NativeA32Memory memory;
    TopScreenPauseTransactionRuntime runtime(memory);
    runtime.AgeUndelivered();  // nothing pending: nothing retired
    runtime.RequestSelectSave();
    for (int refresh = 1; refresh <= 8; ++refresh) {
        runtime.AgeUndelivered();
        ASSERT_EQ(runtime.Request(), Request::SelectSave) << refresh;
    }
    runtime.AgeUndelivered();
    EXPECT_EQ(runtime.Request(), Request::None);
    EXPECT_FALSE(runtime.Busy());
    EXPECT_EQ(runtime.Stats().retired_transactions, 1u);
    // A new request starts its age afresh, also when it replaces an aged one.
    runtime.RequestOpenLastPage(NativeA32TopScreenPage::Items);
    for (int refresh = 0; refresh < 5; ++refresh) {
        runtime.AgeUndelivered();
    }
    runtime.RequestStartClose();
    EXPECT_EQ(runtime.RequestAge(), 0u);
    for (int refresh = 0; refresh < 8; ++refresh) {
        runtime.AgeUndelivered();
    }
    EXPECT_EQ(runtime.Request(), Request::StartClose);
    // A state load returns the runtime to idle and keeps the counters.
    runtime.Reset();
    EXPECT_FALSE(runtime.Busy());
    EXPECT_EQ(runtime.LastPage(), NativeA32TopScreenPage::None);
    EXPECT_EQ(runtime.Stats().retired_transactions, 1u);
}

}  // namespace

// The transactions at their hook, driven as the guest would: each call returns to the hook with r0 as
// scripted; the log holds every call with its arguments, stack pointer and return address.
namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kTransactionHook = 0x0041E988;
constexpr std::uint32_t kCallerSp = 0x0FFFFF00;
constexpr std::uint32_t kSceneRecord = 0x00510000;

struct TransactionRig {
    NativeA32Memory memory;
    TopScreenPauseTransactionRuntime runtime{memory};
    GuestState guest{};

    struct Call {
        std::uint32_t function, r0, r1, sp, lr;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;

    TransactionRig() {
        EXPECT_TRUE(memory.MapRegion({"stack", 0x0FF00000, 0x100000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"pause", 0x00504000, 0x8000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"scene", kSceneRecord, 0x4000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"state", 0x00587000, 0x2000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"bytes", 0x005C3000, 0x2000, true, false, {}}));
        // The pause menu can be opened: play scene, substate 2, the pause touch word 2.
        EXPECT_TRUE(memory.Write32(0x005043E0, kSceneRecord));
        EXPECT_TRUE(memory.Write8(kSceneRecord + 0x100, 3));
        EXPECT_TRUE(memory.Write8(kSceneRecord + 0x101, 2));
        EXPECT_TRUE(memory.Write32(0x0050AF68, 2));
        EXPECT_TRUE(memory.Write32(0x0050AF90, 0x55));
        for (std::uint32_t index = 0; index < 16; ++index) {
            guest.r[index] = 0x300 + index;
        }
        guest.r[13] = kCallerSp;
        guest.r[15] = kTransactionHook;
        guest.thread_pointer = 0x1FF82000;
    }

    // Runs the hook until it declines; `onReturn` runs as each call returns, before the hook runs again.
    bool Drive(const std::function<std::uint32_t(std::size_t)>& result = nullptr,
               const std::function<void(std::size_t)>& onReturn = nullptr) {
        bool redirected = false;
        ExecutionResult answer;
        while (runtime.Execute(guest, &answer, nullptr)) {
            redirected = true;
            calls.push_back({guest.r[15], guest.r[0], guest.r[1], guest.r[13], guest.r[14]});
            if (calls.size() > 16) {
                ADD_FAILURE() << "runaway transaction";
                return redirected;
            }
            guest.r[15] = guest.r[14];
            guest.r[0] = result ? result(calls.size() - 1) : 0;
            guest.r[2] = 0xBAD2;
            if (onReturn) {
                onReturn(calls.size() - 1);
            }
        }
        return redirected;
    }
    std::uint32_t Word(std::uint32_t address) {
        std::uint32_t value = 0xEEEEEEEE;
        memory.Read32(address, &value);
        return value;
    }
};

TEST(TopScreenPauseTransactionRuntime, OpenLastPageCallsAndWritesInOrderAndGivesTheRegistersBack) {
    TransactionRig rig;
    const GuestState atHook = rig.guest;
    rig.runtime.RequestOpenLastPage(NativeA32TopScreenPage::Items);
    ASSERT_TRUE(rig.Drive());
    const std::uint32_t sp = kCallerSp - 32;
    EXPECT_EQ(rig.calls, (std::vector<TransactionRig::Call>{{0x0035B164, 0, 0, sp, kTransactionHook},
                                                            {0x002F43E8, 0, 0, sp, kTransactionHook},
                                                            {0x00374BE8, kSceneRecord, 3, sp, kTransactionHook}}));
    EXPECT_EQ(rig.Word(0x005043E8), 1u);
    EXPECT_EQ(rig.Word(0x0050AF68), 0x0Cu);
    EXPECT_EQ(rig.Word(0x0050AF90), 0u);
    EXPECT_EQ(std::memcmp(&rig.guest, &atHook, sizeof(GuestState)), 0);
    EXPECT_EQ(rig.runtime.Stats().last_page_opens, 1u);
    EXPECT_FALSE(rig.runtime.Busy());
}

TEST(TopScreenPauseTransactionRuntime, AStartCloseDuringALastPageTransactionAbortsItThenCloses) {
    TransactionRig rig;
    ASSERT_TRUE(rig.memory.Write32(0x0050672C, 5));  // owner b open: the close runs transaction 1
    rig.runtime.RequestOpenLastPage(NativeA32TopScreenPage::Gear);
    ASSERT_TRUE(rig.Drive(nullptr, [&](std::size_t call) {
        if (call == 0) {
            rig.runtime.RequestStartClose();
        }
    }));
    ASSERT_EQ(rig.calls.size(), 3u) << "the first call, then the close's two calls";
    EXPECT_EQ(rig.calls[0].function, 0x0035B164u);
    EXPECT_EQ(rig.calls[2], (TransactionRig::Call{0x002FD84C, 0, 1, kCallerSp - 32, kTransactionHook}));
    EXPECT_EQ(rig.runtime.Stats().retired_transactions, 1u);
    EXPECT_EQ(rig.runtime.Stats().start_close_calls, 1u);
    EXPECT_EQ(rig.runtime.Stats().last_closed_page, 1);
    EXPECT_EQ(rig.runtime.Stats().last_page_opens, 0u);
    EXPECT_EQ(rig.Word(0x0050AF68), 2u);
    EXPECT_EQ(rig.Word(0x005043E8), 0u);
}

TEST(TopScreenPauseTransactionRuntime, RetiredPlansAndBadStacksLeaveTheGuestUntouched) {
    {
        TransactionRig rig;  // every page owner word is 0
        rig.runtime.RequestSystemOpen({2, 0x002FD84C});
        const GuestState before = rig.guest;
        EXPECT_FALSE(rig.Drive());
        EXPECT_EQ(rig.runtime.Stats().retired_transactions, 1u);
        EXPECT_EQ(rig.runtime.Stats().system_open_calls, 0u);
        EXPECT_EQ(std::memcmp(&rig.guest, &before, sizeof(GuestState)), 0);
        EXPECT_EQ(rig.Word(0x005043E8), 0u);
        EXPECT_FALSE(rig.runtime.Busy());
    }
    {
        TransactionRig rig;
        rig.runtime.RequestSelectSave();
        rig.guest.r[13] = 24;
        try {
            rig.runtime.Execute(rig.guest, nullptr, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "TopScreen pause transaction has no valid caller stack");
        }
        EXPECT_EQ(rig.guest.r[13], 24u);
        EXPECT_EQ(rig.Word(0x005043E8), 0u);
        EXPECT_EQ(rig.Word(0x0050AF68), 2u);
    }
    {
        // The gates closed after the first call: aborted, registers back, counted as retired.
        TransactionRig rig;
        const GuestState atHook = rig.guest;
        rig.runtime.RequestSelectSave();
        EXPECT_TRUE(rig.Drive(nullptr, [&](std::size_t) { rig.memory.Write8(kSceneRecord + 0x101, 1); }));
        EXPECT_EQ(rig.calls.size(), 1u);
        EXPECT_EQ(rig.runtime.Stats().retired_transactions, 1u);
        EXPECT_EQ(rig.runtime.Stats().select_save_calls, 0u);
        EXPECT_EQ(std::memcmp(&rig.guest, &atHook, sizeof(GuestState)), 0);
    }
}

}  // namespace
