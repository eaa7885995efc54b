// The engine's string utilities: splitting, stripping, replacing and formatting.

#include "vuri/utils/StringHelper.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Yields one piece more than there are delimiters, empty ones included: "a,,b" split at "," gives
// "a", "" and "b". Empty text gives a single empty piece.
template <typename Piece, typename Text>
std::vector<Piece> SplitInto(const Text& text, const std::string& delimiter) {
    std::vector<Piece> pieces;
    if (delimiter.empty()) {
        // An empty delimiter matches everywhere without advancing: take the text whole.
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    std::size_t found;
    while ((found = text.find(delimiter, start)) != Text::npos) {
        pieces.emplace_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::vector<std::string> StringHelper::Split(std::string text, const std::string& delimiter) {
    return SplitInto<std::string>(text, delimiter);
}

// The pieces are views into the caller's characters, which must outlive the result.
std::vector<std::string_view> StringHelper::Split(std::string_view text, const std::string& delimiter) {
    return SplitInto<std::string_view>(text, delimiter);
}

std::string StringHelper::Strip(std::string text, const std::string& delimiter) {
    if (delimiter.empty()) {
        return text;
    }
    std::size_t found;
    // Each search starts again from the front, so a match formed by an earlier removal goes too:
    // stripping "ab" from "aabb" leaves "ab", then nothing.
    while ((found = text.find(delimiter)) != std::string::npos) {
        text.erase(found, delimiter.size());
    }
    return text;
}

std::string StringHelper::Replace(std::string text, const std::string& from, const std::string& to) {
    ReplaceOriginal(text, from, to);
    return text;
}

void StringHelper::ReplaceOriginal(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern matches at every position, so the loop below would never run out of
    // matches.
    if (from.empty()) {
        return;
    }
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        // Skips the inserted text, so replacing "a" with "aa" does not match its own output and
        // ends.
        position += to.size();
    }
}

bool StringHelper::StartsWith(const std::string& text, const std::string& prefix) {
    // The prefix counts up to its first NUL byte.
    const std::size_t length = std::strlen(prefix.c_str());
    // compare limits the range to the text's own length, so a text shorter than the prefix is
    // simply unequal.
    return text.compare(0, length, prefix.c_str(), length) == 0;
}

bool StringHelper::Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool StringHelper::EndsWith(const std::string& text, const std::string& suffix) {
    // The comparison below runs for the suffix's full length and would pass the front of a shorter
    // text.
    if (suffix.size() > text.size()) {
        return false;
    }
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin());
}

std::string StringHelper::Sprintf(const char* format, ...) {
    // Most results fit the first buffer; longer ones are measured and formatted again, never truncated.
    std::string result(32768, '\0');
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy, taken beforehand.
    va_copy(again, args);
    const int needed = std::vsnprintf(result.data(), result.size(), format, args);
    va_end(args);
    if (needed < 0) {
        va_end(again);
        return {};
    }
    // The count leaves out the terminating zero, so 32768 characters already need a buffer of
    // 32769.
    if (static_cast<std::size_t>(needed) >= result.size()) {
        result.assign(static_cast<std::size_t>(needed) + 1, '\0');
        std::vsnprintf(result.data(), result.size(), format, again);
    }
    va_end(again);
    // Cuts off the terminator and the unused padding.
    result.resize(static_cast<std::size_t>(needed));
    return result;
}

std::string StringHelper::Implode(std::vector<std::string>& pieces, const char* separator) {
    std::string result;
    for (const std::string& piece : pieces) {
        // The separator depends on the result so far, not on the piece's index: leading empty
        // pieces leave no separator, while later ones do.
        if (!result.empty()) {
            result += separator;
        }
        result += piece;
    }
    return result;
}

// Parsing stops at the first character that is no digit in the base. Text without a number gives
// 0, and a value too large gives the highest 64-bit value.
std::uint64_t StringHelper::StrToL(const std::string& text, int base) {
    return std::strtoull(text.c_str(), nullptr, base);
}

std::string StringHelper::BoolStr(bool value) {
    return value ? "true" : "false";
}

// Empty text passes, as there is no character to fail the test.
bool StringHelper::HasOnlyDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool StringHelper::IsValidHex(std::string_view text) {
    // At least one digit must follow the prefix, so a bare "0x" is refused.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return false;
    }
    return std::all_of(text.begin() + 2, text.end(), IsHexDigit);
}

bool StringHelper::IsValidHex(const std::string& text) {
    // Going through c_str() ends the check at the first NUL byte, unlike the view overload, which
    // tests the full length.
    return IsValidHex(std::string_view(text.c_str()));
}

// Accepts one decimal digit or a prefixed hex number: "7" and "0x1F" pass, "12" does not.
bool StringHelper::IsValidOffset(std::string_view text) {
    if (text.size() == 1) {
        return text[0] >= '0' && text[0] <= '9';
    }
    return IsValidHex(text);
}

bool StringHelper::IsValidOffset(const std::string& text) {
    return IsValidOffset(std::string_view(text.c_str()));
}

bool StringHelper::IEquals(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal gets no end for b and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::uint8_t> StringHelper::HexToBytes(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve((hex.size() + 1) / 2);
    // With an odd count the last digit forms a byte by itself: "ABC" becomes 0xAB and 0x0C. A pair
    // that does not start with a number becomes 0.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const std::string group = hex.substr(i, 2);
        bytes.push_back(static_cast<std::uint8_t>(std::strtol(group.c_str(), nullptr, 16)));
    }
    return bytes;
}

std::string StringHelper::BytesToHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string result;
    result.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // High half first, with leading zeros kept: 15 becomes "0f".
        result += kDigits[byte >> 4];
        result += kDigits[byte & 0xF];
    }
    return result;
}

std::string StringHelper::EscapedForLog(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // The unsigned value keeps bytes from 0x80 up positive, so the shift below gives an index
        // from 0 to 15. A newline comes out as \x0A.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            escaped += c;
        } else {
            escaped += "\\x";
            escaped += kDigits[byte >> 4];
            escaped += kDigits[byte & 0x0F];
        }
    }
    return escaped;
}
