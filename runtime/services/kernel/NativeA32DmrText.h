#pragma once

// Text that diagnostics build from guest bytes. Guest bytes are escaped before they join an event name or
// a log line, so no guest can forge a line or break a document with invalid UTF-8.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace WexorNativeGame {

// Printable ASCII stays; control bytes, DEL and bytes above 0x7F become "\xNN" (upper-case hex digits).
std::string EscapeNativeA32GuestBytes(std::span<const std::uint8_t> bytes);
std::string EscapeNativeA32GuestBytes(std::string_view text);

// Double-quoted, with backslash escapes for quotes and backslashes, and "\xNN" for any byte that is not
// printable ASCII.
std::string QuoteNativeA32LogText(std::string_view text);

// Lower-case hexadecimal digits without prefix or padding.
std::string LowerHex(std::uint64_t value);

// Eight lower-case hexadecimal digits, zero-padded, without prefix.
std::string LowerHex8(std::uint32_t value);

}  // namespace WexorNativeGame
