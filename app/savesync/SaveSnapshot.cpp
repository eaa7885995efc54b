/*
 * Turns the save folder into one canonical text and digests that text, so equal save contents give
 * equal hashes. Snapshot walks kSaveFiles, reads each file that exists, encodes it as Base64 and
 * escapes the serialised JSON; Hash takes that result as it is. A missing file is merely left out,
 * but one present file that breaks the rules voids the whole snapshot. Nothing is kept between
 * calls.
 */
#include "app/savesync/SaveSnapshot.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

namespace WexorNativeGame::save_sync {

namespace {

namespace fs = std::filesystem;

// Reads at most one byte past the expected size, so an oversized file is refused without reading it
// whole; a file that cannot be read counts as empty.
std::vector<uint8_t> ReadUpTo(const fs::path& path, std::uintmax_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    // For an expected 5340 bytes the buffer holds 5341, so a longer file yields 5341 bytes and
    // fails the caller's size comparison.
    std::vector<uint8_t> bytes(static_cast<size_t>(limit) + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        return {};
    }
    // A file shorter than the buffer ends the read with eof and fail set but not bad, so the
    // normal case arrives here and is trimmed to what was read.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The JSON writer of the platform escapes "/"; ours does not, and the digest is defined over the escaped
// form. After serialising, a "/" can only come from a Base64 text.
std::string EscapeSlashes(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four characters for each started group of three bytes: 5340 bytes give 7120 characters, 34
    // bytes give 48.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One left-over byte gives two characters and "==", two give three and "=". The 34-byte
        // file leaves one byte after eleven groups; a lone 0x4D becomes "TQ==".
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::string> Snapshot(const fs::path& root) {
    std::error_code error;
    // symlink_status does not follow links, so a root that is itself a link to a folder is
    // refused.
    if (!fs::is_directory(fs::symlink_status(root, error))) {
        return std::nullopt;
    }
    nlohmann::json files = nlohmann::json::object();
    for (const SaveFile& file : kSaveFiles) {
        const fs::path path = root / file.name;
        // This query follows links while the next one does not: a link to an existing file passes
        // here and then voids the snapshot.
        if (!fs::exists(fs::status(path, error))) {
            continue;
        }
        if (!fs::is_regular_file(fs::symlink_status(path, error))) {
            return std::nullopt;
        }
        const std::vector<uint8_t> contents = ReadUpTo(path, file.size);
        // Short, oversized and unreadable files all end here.
        if (contents.size() != file.size) {
            return std::nullopt;
        }
        files[file.name] = Base64Encode(contents);
    }
    if (files.empty()) {
        return std::string();
    }
    try {
        // The JSON object keeps its keys sorted and dump() without an indent adds no whitespace;
        // the digest depends on both.
        const nlohmann::json document = {{"files", std::move(files)}, {"version", 1}};
        return EscapeSlashes(document.dump());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::string Hash(const std::optional<std::string>& snapshot) {
    // Without this, an empty snapshot would get the SHA-256 of zero bytes instead of "".
    if (!snapshot || snapshot->empty()) {
        return {};
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(snapshot->data()), snapshot->size(), digest);
    std::string text;
    text.reserve(2 * SHA256_DIGEST_LENGTH);
    for (const unsigned char byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        text += pair;
    }
    return text;
}

}  // namespace WexorNativeGame::save_sync
