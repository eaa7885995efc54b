#include "game/topscreen/pause/TopScreenTouchCoordinateSuppression.h"

#include <cstddef>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

bool ApplyTopScreenTouchCoordinateSuppression(NativeA32Memory& memory, std::string* error) {
    for (const std::uint32_t address : kTopScreenTouchCoordinateWords) {
        if (!memory.IsWritable(address, 2)) {
            return Fail(error, "cannot preflight TopScreen touch-coordinate state");
        }
    }
    for (std::size_t index = 0; index < kTopScreenTouchCoordinateWords.size(); ++index) {
        if (!memory.Write16(kTopScreenTouchCoordinateWords[index], kTopScreenNoTouchValues[index])) {
            return Fail(error, "cannot suppress TopScreen touch-coordinate state");
        }
    }
    return true;
}

}  // namespace WexorNativeGame
