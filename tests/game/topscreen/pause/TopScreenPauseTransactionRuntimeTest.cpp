// The pause transaction requests the window session posts each guest refresh: which request wins, which
// are ignored, and that a request no hook takes up is dropped instead of keeping the runtime busy (a busy
// runtime defers every savestate); and the transactions those requests begin at the hook.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/pause/TopScreenPauseTransactionRuntime.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace {

using namespace WexorNativeGame;
using Request = TopScreenPauseRequest;

// Nothing calls Execute here, so the last accepted request stays pending and the runtime stays
// busy. The memory has no mapped region: making a request needs none.
TEST(TopScreenPauseTransactionRuntime, RequestsFollowTheirPriorities) {
    const TopScreenPauseSystemOpenPlan plan{2, 0x2FD84C};
    // Each case: requests made in order ('c' START close, 'l' open last page, 's' select save, 'o' System
    // open), the request left pending and the page or plan it keeps.
    const struct {
        std::string made;
        Request pending;
        // An accepted request leaves its page or plan behind even when a later one replaces it:
        // 'lc' still shows Map and 'oc' still shows transaction 2. An ignored request records
        // nothing, so 'cl' and 'sl' show None.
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

// A pending request outlives eight calls of AgeUndelivered and is dropped by the ninth, which
// counts it as retired. The count of exactly 1 also proves that the idle call at the start added
// nothing.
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
    // Five refreshes here and eight after the replacement make 13. Had the age carried over, the
    // START close would have been dropped on the fourth of those eight.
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
    // The START close was still pending at the reset. It is discarded without being counted, so
    // retired_transactions stays at the 1 from the select save.
    EXPECT_FALSE(runtime.Busy());
    EXPECT_EQ(runtime.LastPage(), NativeA32TopScreenPage::None);
    EXPECT_EQ(runtime.Stats().retired_transactions, 1u);
}

}  // namespace

// The transactions at their hook, driven through the guest-call driver: each call returns to the hook as
// a callee would, with r0 as scripted; the log holds every call with its arguments, stack pointer, return
// address and the three words the transactions write, as they were when the call began.
namespace {

using wexor::recomp::a32::GuestState;
using WexorTestSupport::GuestRoutineDriver;
using GuestCall = GuestRoutineDriver::GuestCall;
using GuestCallRun = GuestRoutineDriver::GuestCallRun;
using GuestCallScript = GuestRoutineDriver::GuestCallScript;

// Execute is entered at this address both to begin a transaction and to continue it, because the
// guest calls get it as their return address.
constexpr std::uint32_t kTransactionHook = 0x0041E988;
constexpr std::uint32_t kCallerSp = 0x0FFFFF00;
constexpr std::uint32_t kSceneRecord = 0x00510000;
// The words the transactions write: the pause flag, the pause touch word and the page request word.
constexpr std::uint32_t kPauseFlag = 0x005043E8;
constexpr std::uint32_t kTouchWord = 0x0050AF68;
constexpr std::uint32_t kRequestWord = 0x0050AF90;
constexpr std::uint32_t kOwnerA = 0x00504484;
constexpr std::uint32_t kOwnerB = 0x0050672C;
constexpr std::uint32_t kButtons = 0x0050AF9C;
constexpr std::uint32_t kStartMode = 0x00588ED8;

// One guest setup for a single transaction run. The memory must stay the first member: members are
// initialized in the order they are declared, and the runtime and the driver are built from it.
struct TransactionRig {
    NativeA32Memory memory;
    TopScreenPauseTransactionRuntime runtime{memory};
    GuestRoutineDriver driver{memory};
    GuestState guest{};

    // `openOwner`: a page owner word set to 5 (0: every page closed); `pauseWritable` false maps the pause
    // words read-only.
    explicit TransactionRig(std::uint32_t openOwner = 0, bool pauseWritable = true) {
        constexpr std::uint32_t kPauseBase = 0x00504000;
        std::vector<std::uint8_t> pause(0x8000, 0);
        // Fills the image byte by byte, lowest byte first, before it is mapped. Writing through
        // the memory afterwards would not work for the read-only variant.
        const auto put = [&](std::uint32_t address, std::uint32_t value) {
            for (std::uint32_t byte = 0; byte < 4; ++byte) {
                pause[address - kPauseBase + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
            }
        };
        // The pause menu can be opened: play scene, substate 2, the pause touch word 2.
        put(0x005043E0, kSceneRecord);
        put(kTouchWord, 2);
        // 0x55 here and 0x99 in the pause flag are marks that no transaction writes, so a word
        // that was left alone can be told from one that was set to 0, 1 or 2.
        put(kRequestWord, 0x55);
        put(kPauseFlag, 0x99);
        if (openOwner != 0) {
            put(openOwner, 5);
        }
        EXPECT_TRUE(memory.MapRegion({"stack", 0x0FF00000, 0x100000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"pause", kPauseBase, 0x8000, pauseWritable, false, pause}));
        EXPECT_TRUE(memory.MapRegion({"scene", kSceneRecord, 0x4000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"state", 0x00587000, 0x2000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"bytes", 0x005C3000, 0x2000, true, false, {}}));
        // These two bytes are the scene state the opening gates read through the pointer at
        // 0x005043E0. Changing the second one to 1 closes the gates, which a later test does in
        // the middle of a transaction.
        EXPECT_TRUE(memory.Write8(kSceneRecord + 0x100, 3));
        EXPECT_TRUE(memory.Write8(kSceneRecord + 0x101, 2));
        // Each register gets its own value, so a register that is lost or swapped shows up in the
        // comparison at the end. The stack pointer and pc are then set to what the hook needs.
        for (std::uint32_t index = 0; index < 16; ++index) {
            guest.r[index] = 0x300 + index;
        }
        guest.r[13] = kCallerSp;
        guest.r[15] = kTransactionHook;
        guest.thread_pointer = 0x1FF82000;
        guest.cpsr = 0x60000010;
        guest.vfp[0] = 0x3F800000;
        guest.vfp[1] = 0x40000000;
        guest.vfp[20] = 0x41200000;
    }

    // The script is taken by value because its watch list is replaced here. That order, pause
    // flag, touch word, request word, is the order of the three numbers in the expected calls
    // below.
    GuestCallRun Drive(GuestCallScript script = {}) {
        script.watchWords = {kPauseFlag, kTouchWord, kRequestWord};
        return driver.RunGuestCalls([this](GuestState& state, wexor::recomp::a32::ExecutionResult* result,
                                           std::uint32_t* handled) { return runtime.Execute(state, result, handled); },
                                    kTransactionHook, guest, script);
    }

    // A call as the runtime makes it: r0 and r1 from the step, r2 and r3 as the hook had them.
    GuestCall Call(std::uint32_t function, std::uint32_t r0, std::uint32_t r1,
                   std::vector<std::uint32_t> watched) const {
        // The runtime makes its calls from a stack pointer 32 bytes below the hook's, 0x0FFFFEE0
        // for 0x0FFFFF00. The first two float registers must arrive as the hook had them, and the
        // callee returns to the hook address.
        return {function, {r0, r1, 0x302, 0x303}, {0x3F800000, 0x40000000}, kCallerSp - 32, kTransactionHook,
                {},       std::move(watched)};
    }
    std::uint32_t Word(std::uint32_t address) {
        // Starts from a value no test expects, so a read that stores nothing fails the comparison
        // instead of passing as 0.
        std::uint32_t value = 0xEEEEEEEE;
        memory.Read32(address, &value);
        return value;
    }
};

// The called functions, for a failure message.
std::string Functions(const GuestCallRun& run) {
    std::string functions;
    // A space, eight hex digits and the terminator take 10 of the 16 bytes.
    char text[16];
    for (const GuestCall& call : run.calls) {
        std::snprintf(text, sizeof(text), " %08X", call.function);
        functions += text;
    }
    return functions;
}

// Runs each kind of request from the hook to its end. The watched words are sampled as each call
// begins, so they prove between which calls a write happened, not just that it happened.
TEST(TopScreenPauseTransactionRuntime, EachTransactionCallsAndWritesInOrderAndGivesTheRegistersBack) {
    const std::vector<std::uint32_t> untouched = {0x99, 2, 0x55};
    const struct Case {
        const char* name;
        // System open and START close need a page that is open, so they name an owner word. The
        // opening requests run with the owner words at 0.
        std::uint32_t ownerWord;  // set to 5 first (0: none)
        void (*request)(TopScreenPauseTransactionRuntime&);
        std::vector<GuestCall> (*calls)(const TransactionRig&, const std::vector<std::uint32_t>&);
        std::vector<std::uint32_t> after;  // the three words at the end
        // A pointer to a member, so that each case checks the one counter its transaction must
        // raise.
        std::uint64_t TopScreenPauseTransactionStats::*counter;
    } cases[] = {
        {"last page items",
         0,
         [](auto& r) { r.RequestOpenLastPage(NativeA32TopScreenPage::Items); },
         [](const TransactionRig& rig, const auto& w) {
             // The three calls see the words untouched, because a last page transaction writes
             // only after the third one returned without an abort.
             return std::vector<GuestCall>{rig.Call(0x0035B164, 0, 0, w), rig.Call(0x002F43E8, 0, 0, w),
                                           rig.Call(0x00374BE8, kSceneRecord, 3, w)};
         },
         {1, 0x0C, 0},
         &TopScreenPauseTransactionStats::last_page_opens},
        {"last page gear",
         0,
         [](auto& r) { r.RequestOpenLastPage(NativeA32TopScreenPage::Gear); },
         [](const TransactionRig& rig, const auto& w) {
             return std::vector<GuestCall>{rig.Call(0x0035B164, 0, 0, w), rig.Call(0x002F43E8, 0, 0, w),
                                           rig.Call(0x00374BE8, kSceneRecord, 3, w)};
         },
         {1, 0x10, 0},
         &TopScreenPauseTransactionStats::last_page_opens},
        {"last page map",
         0,
         [](auto& r) { r.RequestOpenLastPage(NativeA32TopScreenPage::Map); },
         [](const TransactionRig& rig, const auto& w) {
             return std::vector<GuestCall>{rig.Call(0x0035B164, 0, 0, w), rig.Call(0x002F43E8, 0, 0, w),
                                           rig.Call(0x00374BE8, kSceneRecord, 3, w)};
         },
         {1, 0x14, 0},
         &TopScreenPauseTransactionStats::last_page_opens},
        {"select save",
         0,
         [](auto& r) { r.RequestSelectSave(); },
         [](const TransactionRig& rig, const auto& w) {
             // The fourth call already sees the pause flag at 1 but the touch word still at 2. The
             // touch and request words are cleared between the fourth and the fifth call, so the
             // fifth sees 0 in both.
             return std::vector<GuestCall>{
                 rig.Call(0x0035B164, 0, 0, w), rig.Call(0x002F43E8, 0, 0, w), rig.Call(0x00374BE8, kSceneRecord, 3, w),
                 rig.Call(0x002FD84C, 1, 1, {1, 2, 0x55}), rig.Call(0x0043ACA8, 0, 0, {1, 0, 0})};
         },
         {1, 0, 0},
         &TopScreenPauseTransactionStats::select_save_calls},
        {"System open",
         kOwnerA,
         [](auto& r) {
             r.RequestSystemOpen({2, 0x002F8AF4});
         },
         [](const TransactionRig& rig, const auto& w) {
             // System open sets the flag right after the page's own function and clears the touch
             // word before the last call. It does not write the request word, which keeps 0x55.
             return std::vector<GuestCall>{rig.Call(0x002F8AF4, 0, 0, w), rig.Call(0x002FD84C, 1, 0, {1, 2, 0x55}),
                                           rig.Call(0x0043ACA8, 0, 0, {1, 0, 0x55})};
         },
         {1, 0, 0x55},
         &TopScreenPauseTransactionStats::system_open_calls},
        {"START close",
         kOwnerB,
         [](auto& r) { r.RequestStartClose(); },
         [](const TransactionRig& rig, const auto& w) {
             // The touch word is written as 2, the value it had already, so only the pause flag
             // shows a change: it is 0 before the second call begins.
             return std::vector<GuestCall>{rig.Call(0x002EB628, 0, 0, w), rig.Call(0x002FD84C, 0, 1, {0, 2, 0x55})};
         },
         {0, 2, 0x55},
         &TopScreenPauseTransactionStats::start_close_calls},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TransactionRig rig(test.ownerWord);
        // Copied before the run, since Drive changes the rig's guest in place. The comparison
        // afterwards needs the state from before the first call.
        const GuestState atHook = rig.guest;
        test.request(rig.runtime);
        const GuestCallRun run = rig.Drive();
        EXPECT_EQ(run.calls, test.calls(rig, untouched));
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(run.faults.empty()) << run.faults.front();
        EXPECT_FALSE(run.resumed) << "the game's block at the hook runs after the transaction";
        EXPECT_EQ(run.resumePc, kTransactionHook);
        EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, atHook), "");
        EXPECT_EQ((std::vector<std::uint32_t>{rig.Word(kPauseFlag), rig.Word(kTouchWord), rig.Word(kRequestWord)}),
                  test.after);
        EXPECT_EQ(rig.runtime.Stats().*test.counter, 1u);
        EXPECT_EQ(rig.runtime.Stats().retired_transactions, 0u);
        EXPECT_FALSE(rig.runtime.Busy());
    }
    // The rigs of the loop are gone, so the source page needs a run of its own. It is the
    // transaction number of the plan, here 2.
    TransactionRig rig(kOwnerA);
    rig.runtime.RequestSystemOpen({2, 0x002F8AF4});
    rig.Drive();
    EXPECT_EQ(rig.runtime.Stats().system_source_page, 2);
}

// START close is the one request that gets through while another transaction is under way. The
// opening ends at its next re-entry, and the close begins within the same run.
TEST(TopScreenPauseTransactionRuntime, AStartCloseDuringALastPageTransactionAbortsItThenCloses) {
    TransactionRig rig(kOwnerB);  // owner b open: the close runs transaction 1
    const GuestState atHook = rig.guest;
    rig.runtime.RequestOpenLastPage(NativeA32TopScreenPage::Gear);
    GuestCallScript script;
    // Runs when a call returns, before the runtime goes on. Call 0 is the first of the three that
    // open the last page, so the other two must not happen.
    script.onReturn = [&](std::size_t call, GuestState&) {
        if (call == 0) {
            rig.runtime.RequestStartClose();
        }
    };
    const GuestCallRun run = rig.Drive(script);
    // The close's first call still sees 0x99, 2 and 0x55, so the aborted opening wrote nothing.
    // Its r2, r3 and stack pointer are those of a fresh start, which means the hook's registers
    // were put back in between.
    EXPECT_EQ(run.calls, (std::vector<GuestCall>{rig.Call(0x0035B164, 0, 0, {0x99, 2, 0x55}),
                                                 rig.Call(0x002EB628, 0, 0, {0x99, 2, 0x55}),
                                                 rig.Call(0x002FD84C, 0, 1, {0, 2, 0x55})}))
        << "the first call, then the close's two calls from the registers the hook had";
    EXPECT_TRUE(run.faults.empty());
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, atHook), "");
    // The two transactions are counted apart: the aborted opening as retired, the close as
    // completed. The closed page is 1 because owner b is the one that is open.
    EXPECT_EQ(rig.runtime.Stats().retired_transactions, 1u);
    EXPECT_EQ(rig.runtime.Stats().start_close_calls, 1u);
    EXPECT_EQ(rig.runtime.Stats().last_closed_page, 1);
    EXPECT_EQ(rig.runtime.Stats().last_page_opens, 0u);
    EXPECT_EQ(rig.Word(kTouchWord), 2u);
    EXPECT_EQ(rig.Word(kPauseFlag), 0u);
}

// After each of the first three calls the runtime decides whether the opening may go on. A
// non-zero answer from the second or third call aborts it. The first call's answer does not abort
// by itself, but it decides whether a held START does after the second call.
TEST(TopScreenPauseTransactionRuntime, TheGateReChecksGoOnOrAbortAfterEachOfTheFirstCalls) {
    // START is bit 29 of the button word. Held, it aborts a last page opening after the second
    // call unless the first call answered non-zero or the start mode is 8 or 9; modes 0 and 10 do
    // not exempt it.
    constexpr std::uint32_t kStartBit = 1u << 29;
    const struct Case {
        const char* name;
        bool selectSave;
        std::uint32_t buttons;
        std::uint16_t startMode;
        std::vector<std::uint32_t> results;  // r0 of calls 0, 1, 2
        std::size_t calls;
        bool completed;
    } cases[] = {
        {"all calls answer 0", false, 0, 0, {0, 0, 0}, 3, true},
        {"the second call answers non-zero", false, 0, 0, {0, 7, 0}, 2, false},
        {"the third call answers non-zero", false, 0, 0, {0, 0, 7}, 3, false},
        {"the first call's answer is only noted", false, 0, 0, {7, 0, 0}, 3, true},
        {"START held, not seen by the first call", false, kStartBit, 0, {0, 0, 0}, 2, false},
        {"START held and seen by the first call", false, kStartBit, 0, {1, 0, 0}, 3, true},
        {"START held in start mode 8", false, kStartBit, 8, {0, 0, 0}, 3, true},
        {"START held in start mode 9", false, kStartBit, 9, {0, 0, 0}, 3, true},
        {"START held in start mode 10", false, kStartBit, 10, {0, 0, 0}, 2, false},
        {"select save ignores START", true, kStartBit, 0, {0, 0, 0}, 5, true},
        {"select save aborts on a non-zero answer", true, 0, 0, {0, 0, 7}, 3, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TransactionRig rig;
        // Both values are in memory before the run starts, as the runtime reads them from the
        // guest and not from the request.
        ASSERT_TRUE(rig.memory.Write32(kButtons, test.buttons));
        ASSERT_TRUE(rig.memory.Write16(kStartMode, test.startMode));
        const GuestState atHook = rig.guest;
        if (test.selectSave) {
            rig.runtime.RequestSelectSave();
        } else {
            rig.runtime.RequestOpenLastPage(NativeA32TopScreenPage::Items);
        }
        GuestCallScript script;
        // Calls past the third answer 0, which concerns the fourth and fifth of a select save. The
        // list holds only the answers the gates look at.
        script.result = [&](std::size_t call) { return call < test.results.size() ? test.results[call] : 0u; };
        const GuestCallRun run = rig.Drive(script);
        EXPECT_EQ(run.calls.size(), test.calls) << Functions(run);
        EXPECT_TRUE(run.faults.empty());
        EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, atHook), "");
        const std::uint64_t completed =
            test.selectSave ? rig.runtime.Stats().select_save_calls : rig.runtime.Stats().last_page_opens;
        EXPECT_EQ(completed, test.completed ? 1u : 0u);
        // Each run ends in exactly one way, either completed or retired, so the two counters must
        // be opposite.
        EXPECT_EQ(rig.runtime.Stats().retired_transactions, test.completed ? 0u : 1u);
        EXPECT_EQ(rig.Word(kPauseFlag), test.completed ? 1u : 0x99u) << "an aborted transaction writes nothing";
        EXPECT_FALSE(rig.runtime.Busy());
    }
}

// Apart from START close, requests made during a transaction are discarded and not queued: the
// select save makes its five calls and nothing starts after it.
TEST(TopScreenPauseTransactionRuntime, RequestsWhileATransactionIsUnderWayAreIgnored) {
    TransactionRig rig;
    rig.runtime.RequestSelectSave();
    GuestCallScript script;
    std::vector<Request> pending;
    script.onReturn = [&](std::size_t call, GuestState&) {
        if (call == 1) {
            rig.runtime.RequestOpenLastPage(NativeA32TopScreenPage::Map);
            rig.runtime.RequestSelectSave();
            // The pending request is None because it was used up when the transaction began. Busy
            // is still true, so it covers a transaction under way as well as a waiting request.
            pending.push_back(rig.runtime.Request());
            EXPECT_TRUE(rig.runtime.Busy());
        }
    };
    const GuestCallRun run = rig.Drive(script);
    EXPECT_EQ(run.calls.size(), 5u) << "the select save went on to its end";
    EXPECT_EQ(pending, (std::vector<Request>{Request::None}));
    // The ignored request asked for Map, yet its page was not recorded either.
    EXPECT_EQ(rig.runtime.LastPage(), NativeA32TopScreenPage::None);
    EXPECT_EQ(rig.runtime.Stats().select_save_calls, 1u);
    EXPECT_FALSE(rig.runtime.Busy());
}

// Covers the ways a request ends without taking effect: a plan whose page is not open or has no
// entry point, a stack without room, and gates that close after the first call. In each one the
// registers or the watched words must not show a trace.
TEST(TopScreenPauseTransactionRuntime, RetiredPlansAndBadStacksLeaveTheGuestUntouched) {
    // The entry point is valid in these four plans, so it is the closed owner page alone that
    // makes the runtime retire them before the first call.
    for (const std::uint32_t transaction : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(transaction);
        TransactionRig rig;  // every page owner word is 0
        rig.runtime.RequestSystemOpen({transaction, 0x002FD84C});
        const GuestState before = rig.guest;
        const GuestCallRun run = rig.Drive();
        EXPECT_TRUE(run.calls.empty());
        EXPECT_FALSE(run.resumed);
        EXPECT_EQ(rig.runtime.Stats().retired_transactions, 1u);
        EXPECT_EQ(rig.runtime.Stats().system_open_calls, 0u);
        EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, before), "");
        EXPECT_EQ(rig.Word(kPauseFlag), 0x99u);
        EXPECT_FALSE(rig.runtime.Busy());
    }
    {
        // A plan without an entry point is retired even with its owner open.
        TransactionRig rig(kOwnerA);
        rig.runtime.RequestSystemOpen({2, 0});
        EXPECT_TRUE(rig.Drive().calls.empty());
        EXPECT_EQ(rig.runtime.Stats().retired_transactions, 1u);
    }
    // Both stack pointers leave less than the 32 bytes the runtime needs. From 24 the subtraction
    // would wrap below zero, and from 0x0FF00018 it gives 0x0FEFFFF8, just under the mapped stack
    // region.
    for (const std::uint32_t sp : {24u, 0x0FF00000u + 24u}) {
        SCOPED_TRACE(sp);
        TransactionRig rig;
        rig.runtime.RequestSelectSave();
        rig.guest.r[13] = sp;
        const GuestState before = rig.guest;
        try {
            // Called directly and not through the driver, with null for both outputs, as the
            // exception must come before there is an outcome to report.
            rig.runtime.Execute(rig.guest, nullptr, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "TopScreen pause transaction has no valid caller stack");
        }
        EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, before), "");
        EXPECT_EQ(rig.Word(kPauseFlag), 0x99u);
        EXPECT_EQ(rig.Word(kTouchWord), 2u);
        // The failed request does not stay pending, or the runtime would remain busy after the
        // exception.
        EXPECT_FALSE(rig.runtime.Busy());
    }
    {
        // The gates closed after the first call: aborted, registers back, counted as retired.
        TransactionRig rig;
        const GuestState atHook = rig.guest;
        rig.runtime.RequestSelectSave();
        GuestCallScript script;
        // Sets the second scene state byte to 1 as soon as a call returns. The gates are read
        // again after the first call, so the run ends there with one call made, although that
        // call's own answer would not have stopped it.
        script.onReturn = [&](std::size_t, GuestState&) { rig.memory.Write8(kSceneRecord + 0x101, 1); };
        const GuestCallRun run = rig.Drive(script);
        EXPECT_EQ(run.calls.size(), 1u);
        EXPECT_EQ(rig.runtime.Stats().retired_transactions, 1u);
        EXPECT_EQ(rig.runtime.Stats().select_save_calls, 0u);
        EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, atHook), "");
    }
}

// A failed guest access ends the run with an exception whose text names the step that failed. The
// tests compare the whole text, so a changed wording breaks them.
TEST(TopScreenPauseTransactionRuntime, FailedReadsAndWritesEndTheRunWithTheirText) {
    const auto expectThrows = [](TransactionRig& rig, const std::string& text) {
        try {
            rig.Drive();
            ADD_FAILURE() << "no exception, expected " << text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), text);
        }
    };
    {
        NativeA32Memory empty;
        TopScreenPauseTransactionRuntime runtime(empty);
        runtime.RequestSelectSave();
        // The stack pointer is 0 here, which would fail the stack check too. That the gates are
        // named shows they are read first.
        GuestState guest{};
        try {
            runtime.Execute(guest, nullptr, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "TopScreen START open cannot read native gates");
        }
        // The same runtime takes a new request after the exception. START close does not use the
        // opening gates but reads the pause state, hence the other text.
        runtime.RequestStartClose();
        try {
            runtime.Execute(guest, nullptr, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "TopScreen pause transaction cannot read native pause state");
        }
    }
    {
        // The scene record points at unmapped memory: its state bytes cannot be read.
        TransactionRig rig;
        // The pointer itself is readable; the failure comes one step later, at the state bytes
        // behind it.
        ASSERT_TRUE(rig.memory.Write32(0x005043E0, 0x00700000));
        rig.runtime.RequestOpenLastPage(NativeA32TopScreenPage::Gear);
        expectThrows(rig, "TopScreen START open cannot read native gates");
    }
    {
        // A write step into read-only memory: the System open writes the pause flag after its first call.
        TransactionRig rig(kOwnerA, false);
        // The reads succeed and the page's function is called, so the plan is accepted. The first
        // write after that call is the pause flag, and this is where the run ends.
        rig.runtime.RequestSystemOpen({2, 0x002F8AF4});
        expectThrows(rig, "TopScreen pause transaction state write failed");
    }
}

}  // namespace
