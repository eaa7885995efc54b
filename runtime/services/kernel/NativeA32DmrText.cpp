// Escaping and quoting of guest bytes for event names and log lines (NativeA32DmrText.h).

#include "runtime/services/kernel/NativeA32DmrText.h"

#include <charconv>

namespace WexorNativeGame {
namespace {

// Turns bytes into printable ASCII through one shared test and one shared hex escape. The escaping
// functions leave a backslash as it is, while the quoting function doubles it, so text escaped
// first and quoted afterwards shows "\\x0A" for a newline byte.
bool IsPrintableAscii(std::uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F;
}

void AppendHexEscape(std::string& out, std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

}  // namespace

std::string EscapeNativeA32GuestBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        if (IsPrintableAscii(byte)) {
            out += static_cast<char>(byte);
        } else {
            AppendHexEscape(out, byte);
        }
    }
    return out;
}

std::string EscapeNativeA32GuestBytes(std::string_view text) {
    // The view's length is passed on, so embedded zero bytes are escaped too and do not end the
    // text.
    return EscapeNativeA32GuestBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string QuoteNativeA32LogText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (IsPrintableAscii(byte)) {
            out += c;
        } else {
            AppendHexEscape(out, byte);
        }
    }
    out += '"';
    return out;
}

std::string LowerHex(std::uint64_t value) {
    // Sixteen hex digits hold any 64-bit value, so the conversion cannot run out of room. It
    // writes no terminator; the end comes from result.ptr.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, 16);
    return std::string(buffer, result.ptr);
}

std::string LowerHex8(std::uint32_t value) {
    const std::string digits = LowerHex(value);
    // A 32-bit value yields one to eight digits, so the padding count cannot go below zero: 0x32
    // gets six zeros.
    return std::string(8 - digits.size(), '0') + digits;
}

}  // namespace WexorNativeGame
