#pragma once

// The pause transactions of the single-screen layout: close the pause menu with START, open the System
// page with B, re-open the last pause page and open the save screen with SELECT, each by running a short
// sequence of the game's own functions from the hook at 0x0041E988 (the guest-call protocol of
// TopScreenGuestCall.h).
//
// The window session posts transaction requests once per guest refresh. A request nobody takes up within
// eight refreshes is dropped and counted as retired, so a request never pins the runtime as busy. A
// transaction that is under way re-checks the game's open gates while its first calls return, and gives
// up (registers restored, counted as retired) when they closed or a START close came in.

#include <cstdint>

#include "game/topscreen/pause/NativeA32TopScreenPage.h"
#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "game/topscreen/pause/TopScreenPauseSteps.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Where the runtime takes the guest over.
inline constexpr std::uint32_t kTopScreenPauseTransactionHookPc = 0x0041E988;

enum class TopScreenPauseRequest : std::uint8_t {
    None = 0,
    StartClose = 1,
    SystemOpen = 2,
    OpenLastPage = 3,
    SelectSave = 4,
};

struct TopScreenPauseTransactionStats {
    std::uint64_t last_page_opens = 0;
    std::uint64_t start_close_calls = 0;
    std::uint64_t system_open_calls = 0;
    std::uint64_t select_save_calls = 0;
    std::uint64_t retired_transactions = 0;
    std::uint8_t last_closed_page = 0;
    std::uint8_t system_source_page = 0;
};

class TopScreenPauseTransactionRuntime {
public:
    // Refreshes a request may wait for its hook before it is dropped.
    static constexpr std::uint32_t kUndeliveredLimit = 8;
    static constexpr std::uint32_t kStackReserve = 32;

    explicit TopScreenPauseTransactionRuntime(NativeA32Memory& memory) : mMemory(&memory) {}

    // Replaces any other pending request.
    void RequestStartClose();
    // Ignored while another request is pending or a transaction is in progress.
    void RequestOpenLastPage(NativeA32TopScreenPage page);
    void RequestSelectSave();
    // Ignored while a START close is pending.
    void RequestSystemOpen(const TopScreenPauseSystemOpenPlan& plan);
    // Once per guest refresh: a pending request ages by one and is dropped past the limit.
    void AgeUndelivered();
    // Back to idle; the counters keep their values.
    void Reset();

    // At the hook: begins the pending transaction or takes its next step. True when the guest was sent
    // into a guest call (`*handled` then 1); false lets the game's block run. Throws on a failed read,
    // write or caller stack.
    bool Execute(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                 std::uint32_t* handled);

    // A request is pending or a transaction is in progress: the guest must not be saved now.
    bool Busy() const { return mRequest != TopScreenPauseRequest::None || mSteps.count != 0; }

    TopScreenPauseRequest Request() const { return mRequest; }
    std::uint32_t RequestAge() const { return mRequestAge; }
    NativeA32TopScreenPage LastPage() const { return mLastPage; }
    const TopScreenPauseSystemOpenPlan& SystemPlan() const { return mSystemPlan; }
    const TopScreenPauseTransactionStats& Stats() const { return mStats; }

    std::uint32_t StepCount() const { return mSteps.count; }
    std::uint32_t Cursor() const { return mCursor; }

private:
    void Post(TopScreenPauseRequest request);
    // Takes the request and queues its steps; false (counted as retired) when its condition fails.
    bool Begin();
    // The pause menu can be opened: the scene record (into `*gate`) in play with the pause touch word 2.
    bool ReadOpenGates(std::uint32_t* gate, bool checkStart);
    // The transaction under way may go on after the call that just returned (r0 its result).
    bool GatesStillOpen(const wexor::recomp::a32::GuestState& guest);
    void ClearTransaction();
    bool RunSteps(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                  std::uint32_t* handled);

    NativeA32Memory* mMemory;
    TopScreenPauseRequest mRequest = TopScreenPauseRequest::None;
    std::uint32_t mRequestAge = 0;
    TopScreenPauseSystemOpenPlan mSystemPlan;
    NativeA32TopScreenPage mLastPage = NativeA32TopScreenPage::None;
    bool mGated = false;  // a last-page or select-save transaction: it re-checks the open gates
    bool mSelectSave = false;
    bool mStartObserved = false;
    std::uint32_t mGate = 0;  // the scene record when the transaction began
    TopScreenPauseStepList mSteps;
    std::uint32_t mCursor = 0;
    wexor::recomp::a32::GuestState mSaved{};
    TopScreenPauseTransactionStats mStats;
};

}  // namespace WexorNativeGame
