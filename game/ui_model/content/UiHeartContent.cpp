/*
 * Splits a health value into hearts and sixteenths with one shared status: absent when unread,
 * invalid with bit 15 set, otherwise valid.
 */
#include "game/ui_model/content/UiHeartContent.h"

namespace wexor::ui {

UiHeartCount CountWexorHearts(const SemanticHalf& health) {
    UiHeartCount count;
    if (!health.IsRead()) return count;
    if ((health.value & 0x8000u) != 0) {
        count.hearts = InvalidContent<std::uint16_t>();
        count.remainder = InvalidContent<std::uint8_t>();
        return count;
    }
    // 40 gives 2 hearts and remainder 8; the remainder stays within 0 to 15.
    count.hearts = ValidContent(static_cast<std::uint16_t>(health.value / kWexorHealthUnitsPerHeart));
    count.remainder = ValidContent(static_cast<std::uint8_t>(health.value % kWexorHealthUnitsPerHeart));
    return count;
}

}  // namespace wexor::ui
