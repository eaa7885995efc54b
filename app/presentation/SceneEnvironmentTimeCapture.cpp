// The scene environment time read from guest memory.

#include "app/presentation/SceneEnvironmentTimeCapture.h"

namespace WexorNativeGame {

namespace {

// The time of day applies when the play state's byte at the first offset is 0 and at the second 0xFF;
// the environment runtime interprets the result, this reader only transcribes it.
constexpr std::uint32_t kTimeFlowOffset = 0x31B0;
constexpr std::uint32_t kSceneKindOffset = 0x3237;  // the last field read, so the wrap guard uses it
constexpr std::uint32_t kTimeOfDayAddress = 0x588F00;
constexpr std::uint32_t kSceneStateWordAddress = 0x587968;

}  // namespace

std::optional<SceneEnvironmentTime> CaptureSceneEnvironmentTime(std::uint32_t context, NativeA32Memory& memory) {
    // In 32 bits: a context of 0, or one whose last field would wrap past 2^32, ends at or below the offset.
    const std::uint32_t lastField = context + kSceneKindOffset;
    if (lastField <= kSceneKindOffset) {
        return std::nullopt;
    }
    std::uint8_t timeFlow = 0;
    std::uint8_t sceneKind = 0;
    std::uint16_t timeOfDay = 0;
    std::uint32_t stateWord = 0;
    if (!memory.Read8(context + kTimeFlowOffset, &timeFlow) || !memory.Read8(lastField, &sceneKind) ||
        !memory.Read16(kTimeOfDayAddress, &timeOfDay) || !memory.Read32(kSceneStateWordAddress, &stateWord)) {
        return std::nullopt;
    }
    SceneEnvironmentTime time;
    time.known = timeFlow == 0 && sceneKind == 0xFF;
    time.timeOfDay = timeOfDay;
    time.stateWordSet = stateWord != 0;
    time.playState = context;
    return time;
}

}  // namespace WexorNativeGame
