/*
 * Holds at most one pending pause request and decides which later request may replace it, with an
 * age that lets an undelivered one expire. The two guarded requests need an idle runtime, System
 * open yields only to a pending START close, and START close replaces whatever is pending.
 */
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"

namespace WexorNativeGame {

void TopScreenPauseTransactionRuntime::Post(TopScreenPauseRequest request) {
    mRequest = request;
    mRequestAge = 0;
}

void TopScreenPauseTransactionRuntime::RequestStartClose() {
    Post(TopScreenPauseRequest::StartClose);
}

void TopScreenPauseTransactionRuntime::RequestOpenLastPage(NativeA32TopScreenPage page) {
    if (mRequest != TopScreenPauseRequest::None || mStepCount != 0) {
        return;
    }
    Post(TopScreenPauseRequest::OpenLastPage);
    mLastPage = page;
}

void TopScreenPauseTransactionRuntime::RequestSelectSave() {
    if (mRequest != TopScreenPauseRequest::None || mStepCount != 0) {
        return;
    }
    Post(TopScreenPauseRequest::SelectSave);
}

void TopScreenPauseTransactionRuntime::RequestSystemOpen(const TopScreenPauseSystemOpenPlan& plan) {
    if (mRequest == TopScreenPauseRequest::StartClose) {
        return;
    }
    Post(TopScreenPauseRequest::SystemOpen);
    mSystemPlan = plan;
}

void TopScreenPauseTransactionRuntime::AgeUndelivered() {
    if (mRequest == TopScreenPauseRequest::None) {
        return;
    }
    // The count rises before the comparison, so with a limit of 8 the eighth call keeps the
    // request and the ninth drops it.
    if (++mRequestAge > kUndeliveredLimit) {
        mRequest = TopScreenPauseRequest::None;
        mRequestAge = 0;
        ++mStats.retired_transactions;
    }
}

void TopScreenPauseTransactionRuntime::Reset() {
    mRequest = TopScreenPauseRequest::None;
    mRequestAge = 0;
    mSystemPlan = {};
    mLastPage = NativeA32TopScreenPage::None;
    mStepCount = 0;
}

}  // namespace WexorNativeGame
