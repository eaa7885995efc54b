#pragma once

// The single-screen pause menu's guest-call runtimes: the pause transaction runtime closes the menu with
// START, opens the System page with B, re-opens the last page and opens the save screen with SELECT; the
// System page runtime draws that page into the top screen; the item description runtime draws the
// selected item's description after the game drew the items page (those two in headers of their own).
// Each takes the guest thread over at its hook PC for a short sequence of guest calls.
//
// The window session posts transaction requests once per guest refresh. A request nobody takes up within
// eight refreshes is dropped and counted as retired, so a request never pins the runtime as busy. The
// transaction sequences are not run in this build, so none is ever in progress.

#include <cstdint>

#include "game/topscreen/pause/TopScreenItemDescriptionRuntime.h"
#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "game/topscreen/pause/TopScreenSystemPageRuntime.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Where each runtime takes the guest over.
inline constexpr std::uint32_t kTopScreenPauseTransactionHookPc = 0x0041E988;

// The single-screen pause pages; 1, 2 and 3 are those the "gear", "map" and "items" shortcuts open.
enum class NativeA32TopScreenPage : std::uint8_t { None = 0, Gear = 1, Map = 2, Items = 3 };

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

    // A request is pending or a transaction is in progress: the guest must not be saved now.
    bool Busy() const { return mRequest != TopScreenPauseRequest::None || mStepCount != 0; }

    TopScreenPauseRequest Request() const { return mRequest; }
    std::uint32_t RequestAge() const { return mRequestAge; }
    NativeA32TopScreenPage LastPage() const { return mLastPage; }
    const TopScreenPauseSystemOpenPlan& SystemPlan() const { return mSystemPlan; }
    const TopScreenPauseTransactionStats& Stats() const { return mStats; }

private:
    void Post(TopScreenPauseRequest request);

    NativeA32Memory* mMemory;
    TopScreenPauseRequest mRequest = TopScreenPauseRequest::None;
    std::uint32_t mRequestAge = 0;
    TopScreenPauseSystemOpenPlan mSystemPlan;
    NativeA32TopScreenPage mLastPage = NativeA32TopScreenPage::None;
    std::uint32_t mStepCount = 0;  // steps of the transaction in progress
    TopScreenPauseTransactionStats mStats;
};

}  // namespace WexorNativeGame
