/*
 * Ends a replaced block and carries out the writes planned for it. Push words and single stores
 * share one queue in call order, so whatever is planned first is written first. The exit must be
 * set before Commit, since it is 0 until then.
 */
#include "game/hooks/typed/TypedStepPlan.h"

#include <stdexcept>

namespace WexorNativeGame::typed {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;

void FinishTypedStep(GuestState& guest, ExecutionResult* result, std::uint32_t* blocks, std::uint32_t exitPc,
                     std::uint32_t value) {
    guest.r[wexor::recomp::a32::kRegPc] = exitPc;
    *result = ExecutionResult::Make(ExecutionResultKind::Branch, exitPc, value);
    if (blocks != nullptr) {
        *blocks = 1;
    }
}

bool TypedStepPlan::PlanPush(const NativeA32Memory& memory, std::uint32_t below, const std::uint32_t* words,
                             std::size_t count) {
    // Misuse by the calling code throws, whereas a guest range that cannot be written only returns
    // false.
    if (pushCount_ != 0 || count > pushed_.size()) {
        throw std::logic_error("typed gameplay: a step plans one push of at most six words");
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(4 * count);
    // The first test keeps the subtraction from wrapping: three words need 12 bytes, so a below of
    // 8 is refused.
    if (below < bytes || !GuestWritable(memory, below - bytes, bytes)) {
        return false;
    }
    const std::uint32_t base = below - bytes;
    for (std::size_t i = 0; i < count; ++i) {
        pushed_[i] = words[i];
        // Three words below 0x1000 go to 0xFF4, 0xFF8 and 0xFFC.
        stores_.push_back(Store{base + static_cast<std::uint32_t>(4 * i), words[i], 4});
    }
    pushCount_ = count;
    return true;
}

bool TypedStepPlan::PlanStore(const NativeA32Memory& memory, std::uint32_t address, std::uint32_t value,
                              std::uint8_t width) {
    if (!GuestWritable(memory, address, width)) {
        return false;
    }
    stores_.push_back(Store{address, value, width});
    return true;
}

bool TypedStepPlan::Commit(NativeA32Memory& memory, GuestState& guest, ExecutionResult* result,
                           std::uint32_t* blocks) const {
    for (const Store& store : stores_) {
        // Only a width of 1 writes a byte; any other width writes the whole word.
        const bool written = store.width == 1 ? memory.WriteFast(store.address, static_cast<std::uint8_t>(store.value))
                                              : memory.WriteFast(store.address, store.value);
        if (!written) {
            return false;
        }
    }
    guest = registers;
    FinishTypedStep(guest, result, blocks, exitPc_, value_);
    return true;
}

}  // namespace WexorNativeGame::typed
