#pragma once
// Stateless string utilities shared by the engine.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class StringHelper {
public:
    // Cuts at every occurrence of the delimiter; empty pieces are kept. An empty delimiter returns the
    // text as the only piece.
    static std::vector<std::string> Split(std::string text, const std::string& delimiter);
    static std::vector<std::string_view> Split(std::string_view text, const std::string& delimiter);
    // A literal would fit both forms above; it is split into strings.
    static std::vector<std::string> Split(const char* text, const std::string& delimiter) {
        return Split(std::string(text), delimiter);
    }
    // Erases the delimiter until none is left, including occurrences formed by an erasure.
    static std::string Strip(std::string text, const std::string& delimiter);
    static std::string Replace(std::string text, const std::string& from, const std::string& to);
    static void ReplaceOriginal(std::string& text, const std::string& from, const std::string& to);
    static bool StartsWith(const std::string& text, const std::string& prefix);
    static bool Contains(const std::string& text, const std::string& part);
    static bool EndsWith(const std::string& text, const std::string& suffix);
    static std::string Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::string Implode(std::vector<std::string>& pieces, const char* separator);
    static std::uint64_t StrToL(const std::string& text, int base = 10);
    static std::string BoolStr(bool value);
    static bool HasOnlyDigits(const std::string& text);
    static bool IsValidHex(std::string_view text);
    static bool IsValidHex(const std::string& text);
    static bool IsValidOffset(std::string_view text);
    static bool IsValidOffset(const std::string& text);
    static bool IEquals(const std::string& a, const std::string& b);
    static std::vector<std::uint8_t> HexToBytes(const std::string& hex);
    static std::string BytesToHex(const std::vector<std::uint8_t>& bytes);
    // The text for a log line: printable ASCII stays, every other byte (control bytes, DEL, bytes above
    // 0x7F) becomes "\xNN", so a name read from a file cannot forge or break a line.
    static std::string EscapedForLog(std::string_view text);
};
