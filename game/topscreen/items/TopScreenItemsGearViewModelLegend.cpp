// When the gear page's "View Model" legend is drawn. The presentation asks every frame, so guest words
// are read without throwing and a failed read simply hides the legend.
#include <cstdint>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kGearPageMode = 0x00504484;
constexpr std::uint32_t kPreviewedItem = 0x004FC6AC;
constexpr std::uint32_t kGearCursorSlot = 0x0050448C;
constexpr std::uint32_t kGearPageShown = 0x00504480;

constexpr std::uint32_t kLastGearSlot = 26;
// The legend waits for the cursor to rest this many updates.
constexpr std::uint32_t kLegendDelay = 90;
// An item id the preview names while no item is shown.
constexpr std::int32_t kNoPreviewItem = 0x8A;

}  // namespace

bool TopScreenWideItemsRuntime::GearViewModelLegend(std::uint32_t* fade, std::uint32_t* updates) const {
    if (fade == nullptr || updates == nullptr) return false;
    // A gear hold ring is showing.
    if (static_cast<std::uint32_t>(gearHoldSlot) <= kLastGearSlot && static_cast<std::int32_t>(gearHoldCount) > 1) {
        return false;
    }
    if (viewModelActive || viewModelClosed || picker.phase != kTopScreenPickerIdle ||
        legendStableCount <= kLegendDelay) {
        return false;
    }
    std::uint32_t mode = 0;
    if (!mMemory->Read32(kGearPageMode, &mode) || mode != 2) return false;
    std::uint32_t previewed = 0;
    std::uint32_t slot = 0;
    std::uint32_t shown = 0;
    if (!mMemory->Read32(kPreviewedItem, &previewed) || !mMemory->Read32(kGearCursorSlot, &slot) ||
        !mMemory->Read32(kGearPageShown, &shown)) {
        return false;
    }
    const auto item = static_cast<std::int32_t>(previewed);
    if (item < 0 || item == kNoPreviewItem || slot > kLastGearSlot || shown == 0) return false;
    *fade = legendStableCount - kLegendDelay;
    *updates = legendUpdates;
    return true;
}

}  // namespace WexorNativeGame
