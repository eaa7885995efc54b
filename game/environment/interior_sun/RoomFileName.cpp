#include "game/environment/interior_sun/RoomFileName.h"

#include <algorithm>

namespace WexorNativeGame {
namespace {

constexpr std::size_t kCommandSize = 8;
constexpr std::size_t kMaxSetupCommands = 32;
constexpr std::uint8_t kEndCommand = 0x14;
constexpr std::uint8_t kAlternateHeadersCommand = 0x18;
constexpr std::uint32_t kMaxSetup = 16;
constexpr std::string_view kVariantMarker = "_dd";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Matched by hand: a regex engine that recurses per character would overflow the stack on the
// megabyte-long names a metadata table can hold. The pattern splits a name one way only (the digits run
// back to the "_" before them, and a name ending in "_dd" before the suffix can only hold the marker), so
// the parts are the regex's groups.
std::optional<RoomFileName> MatchRoomFileName(std::string_view name) {
    if (!name.ends_with(kRoomFileSuffix)) {
        return std::nullopt;
    }
    name.remove_suffix(kRoomFileSuffix.size());
    std::string marker;
    if (name.ends_with(kVariantMarker)) {
        marker = kVariantMarker;
        name.remove_suffix(kVariantMarker.size());
    }
    std::size_t digits = name.size();
    while (digits > 0 && IsDigit(name[digits - 1])) {
        --digits;
    }
    if (digits == name.size() || digits < 2 || name[digits - 1] != '_') {
        return std::nullopt;
    }
    return RoomFileName{std::string(name.substr(0, digits - 1)), std::string(name.substr(digits)), marker};
}

std::uint32_t HighestRoomSetup(std::span<const std::uint8_t> bytes) {
    std::uint32_t highest = 0;
    for (std::size_t index = 0; index < kMaxSetupCommands; ++index) {
        const std::size_t at = kRoomFileCommandsBase + index * kCommandSize;
        if (at + kCommandSize > bytes.size() || bytes[at] == kEndCommand) {
            break;
        }
        if (bytes[at] == kAlternateHeadersCommand) {
            highest = std::max(highest, std::min<std::uint32_t>(bytes[at + 1], kMaxSetup));
        }
    }
    return highest;
}

}  // namespace WexorNativeGame
