/*
 * Parses a texture override pack from a file or a byte span and applies its replacements to
 * texture payloads by content hash. Load hands the file's bytes to LoadBytes, which walks header,
 * override entries and profile textures in that order through one forward cursor and installs the
 * two lists once the whole pack has passed. The two Apply forms share a matching rule that
 * compares size first and hash second, one working on host memory and the other on guest memory.
 * Profile textures take no part in matching and are looked up by name.
 */
#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

// Version 1 holds magic, version and entry count at four bytes each; version 2 adds a four-byte
// profile count.
constexpr std::uint64_t kVersion1HeaderBytes = 12;
constexpr std::uint64_t kVersion2HeaderBytes = 16;
constexpr std::uint64_t kEntryHeadBytes = 20;
// Name size 4, width 2, height 2, format 1, skipped 3, payload size 4 and payload hash 8 bytes.
constexpr std::uint64_t kProfileHeadBytes = 24;

// A bounds-checked little-endian reader: every read first checks the bytes left, in 64-bit arithmetic, so no
// size or count from the file can step past the end or wrap.
class PackReader {
public:
    explicit PackReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t Left() const { return bytes_.size() - offset_; }

    // Assembles up to eight bytes, lowest first: 57 58 54 55 becomes 0x55545857. The bounds check
    // is the caller's part, made with Left or the pack size before the bytes are taken.
    std::uint64_t Read(unsigned width) {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            value |= static_cast<std::uint64_t>(bytes_[offset_ + i]) << (8 * i);
        }
        offset_ += width;
        return value;
    }

    std::span<const std::uint8_t> Take(std::uint64_t size) {
        const std::span<const std::uint8_t> taken = bytes_.subspan(offset_, size);
        offset_ += size;
        return taken;
    }

    void Skip(std::uint64_t size) { offset_ += size; }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t offset_ = 0;
};

bool ParseEntry(PackReader& reader, std::vector<TopScreenTextureOverrideEntry>& entries, std::string* error) {
    if (reader.Left() < kEntryHeadBytes) {
        return Fail(error, "truncated TopScreen texture override entry");
    }
    TopScreenTextureOverrideEntry entry;
    entry.source_hash = reader.Read(8);
    entry.replacement_hash = reader.Read(8);
    const std::uint64_t size = reader.Read(4);
    if (reader.Left() < size) {
        return Fail(error, "truncated TopScreen texture override payload");
    }
    const std::span<const std::uint8_t> payload = reader.Take(size);
    if (TopScreenTextureOverrideHash(payload) != entry.replacement_hash) {
        return Fail(error, "TopScreen texture override payload hash mismatch");
    }
    entry.replacement.assign(payload.begin(), payload.end());
    entries.push_back(std::move(entry));
    return true;
}

bool ParseProfileTexture(PackReader& reader, std::vector<TopScreenProfileTextureAsset>& textures, std::string* error) {
    if (reader.Left() < kProfileHeadBytes) {
        return Fail(error, "truncated TopScreen profile texture entry");
    }
    const std::uint64_t semanticSize = reader.Read(4);
    TopScreenProfileTextureAsset texture;
    texture.width = static_cast<std::uint16_t>(reader.Read(2));
    texture.height = static_cast<std::uint16_t>(reader.Read(2));
    texture.format = static_cast<std::uint8_t>(reader.Read(1));
    reader.Skip(3);
    const std::uint64_t payloadSize = reader.Read(4);
    const std::uint64_t payloadHash = reader.Read(8);
    // The name lies directly after the head and needs at least one byte. The payload length is
    // checked after the name is taken, since both draw on the same remaining bytes.
    if (semanticSize == 0 || reader.Left() < semanticSize) {
        return Fail(error, "invalid TopScreen profile texture semantic");
    }
    const std::span<const std::uint8_t> semantic = reader.Take(semanticSize);
    const bool zeroInName = std::find(semantic.begin(), semantic.end(), std::uint8_t{0}) != semantic.end();
    if (zeroInName || texture.width == 0 || texture.height == 0 || reader.Left() < payloadSize) {
        return Fail(error, "invalid TopScreen profile texture payload");
    }
    const std::span<const std::uint8_t> payload = reader.Take(payloadSize);
    if (TopScreenTextureOverrideHash(payload) != payloadHash) {
        return Fail(error, "TopScreen profile texture payload hash mismatch");
    }
    texture.semantic.assign(semantic.begin(), semantic.end());
    // Names must be unique within the pack, as FindProfileTexture returns the first equal one. The
    // comparison is byte for byte, so names differing in case are distinct.
    for (const TopScreenProfileTextureAsset& earlier : textures) {
        if (earlier.semantic == texture.semantic) {
            return Fail(error, "duplicate TopScreen profile texture semantic");
        }
    }
    texture.payload.assign(payload.begin(), payload.end());
    textures.push_back(std::move(texture));
    return true;
}

// The matching rule shared by both Apply forms: the entry to copy (result 2), or null with the result 0 or 1.
int MatchPayload(const std::vector<TopScreenTextureOverrideEntry>& entries, std::span<const std::uint8_t> payload,
                 const TopScreenTextureOverrideEntry** replacement) {
    // Entries are tried in pack order and the first hit decides. For equal-sized payloads A, B and
    // C, with entries A to B and then B to C, payload B returns 1 at the first entry; with the
    // entries swapped it returns 2 and becomes C.
    const std::uint64_t hash = TopScreenTextureOverrideHash(payload);
    for (const TopScreenTextureOverrideEntry& entry : entries) {
        if (entry.replacement.size() != payload.size()) {
            continue;
        }
        // Tested before source_hash, so an entry whose two hashes are equal reports 1 and causes
        // no write.
        if (entry.replacement_hash == hash) {
            return 1;
        }
        if (entry.source_hash == hash) {
            *replacement = &entry;
            return 2;
        }
    }
    return 0;
}

}  // namespace

// XOR comes before the multiply, as FNV-1a requires, and the product wraps modulo 2^64. An empty
// span returns the starting value.
std::uint64_t TopScreenTextureOverrideHash(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool TopScreenTextureOverridePack::Load(const std::filesystem::path& path, std::string* error) {
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    // A failed size query is reported through code, and the size then means nothing, so the limit
    // applies after a successful query. A file of exactly 268435456 bytes still passes.
    if (!code && size > kMaxFileBytes) {
        return Fail(error, "TopScreen texture override pack is too large");
    }
    std::ifstream in(path, std::ios::binary);
    if (code || !in) {
        return Fail(error, "cannot open TopScreen texture override pack");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // The read must fill the buffer and also reach the end of the file, which catches a file that
    // shrank or grew after its size was taken.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        in.peek() != std::ifstream::traits_type::eof()) {
        return Fail(error, "cannot open TopScreen texture override pack");
    }
    return LoadBytes(bytes, error);
}

bool TopScreenTextureOverridePack::LoadBytes(std::span<const std::uint8_t> bytes, std::string* error) {
    PackReader reader(bytes);
    if (reader.Left() < kVersion1HeaderBytes || reader.Read(4) != 0x55545857u) {  // "WXTU"
        return Fail(error, "invalid TopScreen texture override pack header");
    }
    const std::uint64_t version = reader.Read(4);
    if (version != 1 && version != 2) {
        return Fail(error, "unsupported TopScreen texture override pack version");
    }
    // Compares the whole pack size, because eight bytes are already consumed here: a 12-byte
    // version 2 pack stops before its missing profile count is read.
    if (version == 2 && bytes.size() < kVersion2HeaderBytes) {
        return Fail(error, "truncated TopScreen texture override pack header");
    }
    const std::uint64_t entryCount = reader.Read(4);
    const std::uint64_t profileCount = version == 2 ? reader.Read(4) : 0;
    // The counts never size an allocation: each record first proves its bytes are there.
    std::vector<TopScreenTextureOverrideEntry> parsedEntries;
    for (std::uint64_t i = 0; i < entryCount; ++i) {
        if (!ParseEntry(reader, parsedEntries, error)) {
            return false;
        }
    }
    std::vector<TopScreenProfileTextureAsset> parsedTextures;
    for (std::uint64_t i = 0; i < profileCount; ++i) {
        if (!ParseProfileTexture(reader, parsedTextures, error)) {
            return false;
        }
    }
    if (reader.Left() != 0) {
        return Fail(error, "TopScreen texture override pack has trailing data");
    }
    // Reached after both lists parsed and no bytes remained. The new lists replace the current
    // ones rather than adding to them.
    entries = std::move(parsedEntries);
    profile_textures = std::move(parsedTextures);
    return true;
}

int TopScreenTextureOverridePack::Apply(std::span<std::uint8_t> payload) const {
    const TopScreenTextureOverrideEntry* replacement = nullptr;
    const int result = MatchPayload(entries, payload, &replacement);
    if (result == 2) {
        // Result 2 implies equal sizes, so the copy fills the payload exactly.
        std::copy(replacement->replacement.begin(), replacement->replacement.end(), payload.begin());
    }
    return result;
}

int TopScreenTextureOverridePack::Apply(NativeA32Memory& memory, std::uint32_t address, std::uint32_t size,
                                        std::string* error) const {
    if (!memory.IsMapped(address, size) || !memory.IsWritable(address, size)) {
        Fail(error, "TopScreen native texture payload is unavailable");
        return 0;
    }
    // Only a size some replacement has can match, so a range of any other size is never copied.
    const bool sizeKnown = std::any_of(entries.begin(), entries.end(),
                                       [size](const auto& entry) { return entry.replacement.size() == size; });
    if (!sizeKnown) {
        return 0;
    }
    // Matching works on a host copy; guest memory changes in the single WriteBytes below, reached
    // with result 2.
    std::vector<std::uint8_t> payload(size);
    if (!memory.ReadBytes(address, payload)) {
        Fail(error, "TopScreen native texture payload is unavailable");
        return 0;
    }
    const TopScreenTextureOverrideEntry* replacement = nullptr;
    const int result = MatchPayload(entries, payload, &replacement);
    if (result != 2) {
        return result;
    }
    if (!memory.WriteBytes(address, replacement->replacement)) {
        Fail(error, "cannot write TopScreen native texture payload");
        return 0;
    }
    return 2;
}

// The returned pointer refers into profile_textures and must not be kept once that vector changes,
// for example through a successful LoadBytes.
const TopScreenProfileTextureAsset* TopScreenTextureOverridePack::FindProfileTexture(std::string_view semantic) const {
    for (const TopScreenProfileTextureAsset& texture : profile_textures) {
        if (texture.semantic == semantic) {
            return &texture;
        }
    }
    return nullptr;
}

}  // namespace WexorNativeGame
