/*
 * Moves a selector index held in guest memory by at most one place per pressed button. The entry
 * function reads the selector's state, then each button passes through two stages: `PreviousStep`
 * or `NextStep` decides the move, and `ApplyStep` writes it. The result record carries the index
 * from the first button to the second and counts the writes. A move that is not allowed is a
 * success without a write; false is kept for a null result or guest memory that cannot be
 * accessed.
 */
#include "game/topscreen/dispatch/TopScreenAimProjectileCycle.h"

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kSelectorState = 0x004FDABC;  // 1 while aiming
constexpr std::uint32_t kSelectorMode = 0x00506CE8;   // 2 while the selector is open
constexpr std::uint32_t kSelectorIndex = 0x00506CE0;
// Both tables are views of one array with a word per target index, at 0x0055B638 + 4 * target.
// Going back from 3 and going on from 1 both aim at 2 and both read 0x0055B640, so the two bases
// must keep their distance of 8.
constexpr std::uint32_t kPreviousAvailability = 0x0055B634;  // + 4 * index
constexpr std::uint32_t kNextAvailability = 0x0055B63C;      // + 4 * index
constexpr std::uint32_t kPrompt = 0x004FDAA4;

// The default value means "stay where you are"; `promptValue` counts only when `prompt` is set.
struct Step {
    bool moves = false;
    std::uint32_t index = 0;
    bool prompt = false;
    std::uint32_t promptValue = 0;
};

// Where the previous button moves the selector from `index`; false when the availability is unreadable.
bool PreviousStep(NativeA32Memory& memory, std::uint32_t index, Step* step, std::string* error) {
    // The index lives in two separate runs, 0 to 4 and 5 to 7, and no step crosses between them: 0
    // and 5 have no previous. Only the first run consults availability and sets a prompt, which is
    // the target plus 3, so going from 3 to 2 sets 5.
    if (index >= 1 && index <= 4) {
        std::uint32_t available = 0;
        if (!memory.Read32(kPreviousAvailability + 4 * index, &available)) {
            return Fail(error, "cannot read previous aiming selector availability");
        }
        if (available != 0) {
            *step = {true, index - 1, true, index + 2};
        }
    } else if (index == 6 || index == 7) {
        *step = {true, index - 1, false, 0};
    }
    return true;
}

bool NextStep(NativeA32Memory& memory, std::uint32_t index, Step* step, std::string* error) {
    // The upper ends 4 and 7 have no next. The prompt is again the target plus 3: going from 1 to
    // 2 sets 5, just as the previous button does from 3.
    if (index <= 3) {
        std::uint32_t available = 0;
        if (!memory.Read32(kNextAvailability + 4 * index, &available)) {
            return Fail(error, "cannot read next aiming selector availability");
        }
        if (available != 0) {
            *step = {true, index + 1, true, index + 4};
        }
    } else if (index == 5 || index == 6) {
        *step = {true, index + 1, false, 0};
    }
    return true;
}

bool ApplyStep(NativeA32Memory& memory, const Step& step, TopScreenAimProjectileCycleResult& result,
               std::string* error) {
    if (!step.moves) {
        return true;
    }
    // Both destinations are checked before the first write, so an unwritable prompt is found while
    // the index is still unchanged.
    if (!memory.IsWritable(kSelectorIndex, 4)) {
        return Fail(error, "cannot write native aiming selector index");
    }
    if (step.prompt && !memory.IsWritable(kPrompt, 4)) {
        return Fail(error, "cannot write native aiming prompt value");
    }
    if (!memory.Write32(kSelectorIndex, step.index)) {
        return Fail(error, "cannot write native aiming selector index");
    }
    ++result.indexWrites;
    result.indexAfter = step.index;
    if (step.prompt) {
        if (!memory.Write32(kPrompt, step.promptValue)) {
            return Fail(error, "cannot write native aiming prompt value");
        }
        ++result.promptWrites;
        result.lastPromptValue = step.promptValue;
    }
    return true;
}

}  // namespace

bool ApplyTopScreenAimProjectileCycleGuest(NativeA32Memory& memory, const TopScreenAimProjectileCycleInput& input,
                                           TopScreenAimProjectileCycleResult* result, std::string* error) {
    if (result == nullptr) {
        return Fail(error, "TopScreen aim projectile result is null");
    }
    *result = {};
    std::uint32_t state = 0;
    std::uint32_t mode = 0;
    std::uint32_t index = 0;
    if (!memory.Read32(kSelectorState, &state) || !memory.Read32(kSelectorMode, &mode) ||
        !memory.Read32(kSelectorIndex, &index)) {
        return Fail(error, "cannot read native aiming selector state");
    }
    result->active = state == 1 && mode == 2;
    // Filled in before the early return, so an inactive selector still reports its index, with
    // both fields equal.
    result->indexBefore = index;
    result->indexAfter = index;
    if (!result->active || (!input.previous && !input.next)) {
        return true;
    }
    // Both buttons in one frame: the previous step goes first and the next one starts where it ended.
    if (input.previous) {
        Step step;
        if (!PreviousStep(memory, result->indexAfter, &step, error) || !ApplyStep(memory, step, *result, error)) {
            return false;
        }
    }
    // The first move is already in guest memory, and a failure here does not undo it. With both
    // buttons at index 2 and both targets available, the index goes to 1 and back to 2: two index
    // writes, two prompt writes, and a last prompt of 5.
    if (input.next) {
        Step step;
        if (!NextStep(memory, result->indexAfter, &step, error) || !ApplyStep(memory, step, *result, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace WexorNativeGame
