// The pause transaction requests the window session posts each guest refresh: which request wins, which
// are ignored, and that a request no hook takes up is dropped instead of keeping the runtime busy (a busy
// runtime defers every savestate).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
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
