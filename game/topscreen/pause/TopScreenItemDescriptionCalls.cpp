/*
 * Builds the table of guest calls from a stack pointer and an offset; it touches no guest memory
 * itself, so both matrices must already be in place when the second and third calls run.
 */
#include "game/topscreen/pause/TopScreenItemDescriptionCalls.h"

namespace WexorNativeGame {
namespace {

// The game objects the calls act on.
constexpr std::uint32_t kMatrixObject = 0x005C58D8;
constexpr std::uint32_t kDescriptionObject = 0x005C1878;
constexpr std::uint32_t kViewport = 0x002FEABC;

}  // namespace

std::array<TopScreenDescriptionCall, 7> TopScreenItemDescriptionCalls(std::uint32_t sp, std::uint32_t offset) {
    // With sp 0x1000 the projection starts at 0x0F80 and the identity at 0x0FC0; each takes 64
    // bytes, so they meet without overlapping.
    const std::uint32_t projection = sp - kTopScreenItemDescriptionProjectionBelow;
    const std::uint32_t identity = sp - kTopScreenItemDescriptionIdentityBelow;
    // The last entry repeats the viewport call with offset 0, so an offset of 300 does not outlast
    // the draw.
    return {{
        {0x0032471C, kMatrixObject, 0, 0, 0},
        {0x003246EC, kMatrixObject, projection, identity, 0},
        {0x003246BC, kMatrixObject, identity, 0, 0},
        {0x002F9C74, kMatrixObject, 0, 0, 0},
        {kViewport, offset, 0, 480, 400},
        {0x0042CBCC, kDescriptionObject, 0, 0, 0},
        {kViewport, 0, 0, 480, 400},
    }};
}

}  // namespace WexorNativeGame
