/*
 * Stores precompiled shader binaries in one checksummed file and looks them up by stage and source
 * identity. Writing validates and sorts the binaries, encodes them in memory and publishes the
 * file by rename. Loading reads the file and passes its bytes to Parse, which checks the header,
 * each record and each body before the pack accepts anything. Find then returns views into the
 * decoded words, which stay valid until the pack is cleared, loaded or parsed again, or destroyed.
 */
#include "frelk/wexor/shaders/PicaAotShaderPack.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <system_error>

#include "frelk/wexor/shaders/ShadercCompilation.h"
#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "vuri/utils/filesystemtools/RegularFile.h"

namespace Frelk::Wexor {
namespace {

constexpr char kMagic[8] = {'W', 'X', 'P', 'S', 'A', 'O', 'T', '\0'};
constexpr std::uint32_t kFormatVersion = 1;
// The header holds the magic at byte 0, the format version at 8, the schema at 12 and the entry
// count at 16. Entry records follow directly, then the shader bodies. EncodePack and Parse both
// spell out these offsets, so a layout change must be made in both.
constexpr std::size_t kHeaderBytes = 24;
constexpr std::size_t kEntryBytes = 56;
constexpr std::uint64_t kMaxFileBytes = 536870912;

using WexorNativeGame::Fail;

std::uint64_t BodyChecksum(std::span<const std::uint8_t> bytes) {
    return WexorNativeGame::HashWexorPicaCanonicalBytes(bytes);
}

// Writes the low bytes of the value in little-endian order, whatever the host's order: 0x0102 with
// size 4 becomes 02 01 00 00. The buffer must already reach offset + size.
void Put(std::vector<std::uint8_t>& out, std::size_t offset, std::uint64_t value, std::size_t size) {
    for (std::size_t byte = 0; byte < size; ++byte) {
        out[offset + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
    }
}

// A bounds-tested little-endian read of `size` bytes at `offset`.
std::optional<std::uint64_t> Get(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::size_t size) {
    // The offset is tested first, because the subtraction would wrap around if it lay beyond the
    // end.
    if (offset > bytes.size() || bytes.size() - offset < size) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t byte = 0; byte < size; ++byte) {
        value |= static_cast<std::uint64_t>(bytes[offset + byte]) << (8 * byte);
    }
    return value;
}

// Applies the same limits on stage, identity and first word that Parse enforces, so a pack is not
// written with entries the loader would refuse. The word count must also fit its 4-byte field.
bool ValidBinary(const PicaAotShaderBinary& binary) {
    const auto stage = static_cast<std::uint32_t>(binary.stage);
    return stage >= 1 && stage <= 3 && binary.identity.source_id != 0 && binary.identity.secondary_hash != 0 &&
           binary.identity.source_size != 0 && !binary.spirv.empty() &&
           binary.spirv.size() <= std::numeric_limits<std::uint32_t>::max() &&
           binary.spirv.front() == Renderer::kSpirvMagic;
}

PicaAotShaderPack::Key KeyOf(PicaAotShaderStage stage, const PicaAotShaderSourceIdentity& identity) {
    return {static_cast<std::uint32_t>(stage), identity.source_id, identity.secondary_hash, identity.source_size};
}

// The pack's bytes, or the failure of the first invalid input.
std::optional<std::vector<std::uint8_t>> EncodePack(std::uint32_t schema, std::span<const PicaAotShaderBinary> binaries,
                                                    std::string* error) {
    std::vector<const PicaAotShaderBinary*> sorted;
    for (const PicaAotShaderBinary& binary : binaries) {
        sorted.push_back(&binary);
    }
    // Sorting by key makes the file independent of the order in which the caller lists the
    // binaries. The pointers refer to the caller's array, so no shader is copied for it.
    std::sort(sorted.begin(), sorted.end(), [](const auto* left, const auto* right) {
        return KeyOf(left->stage, left->identity) < KeyOf(right->stage, right->identity);
    });
    // The whole record table is reserved before any body is appended. With 2 entries the first
    // body starts at 24 + 2 * 56 = 136, and if it has 10 words the second starts at 176. Unused
    // record bytes stay zero.
    std::vector<std::uint8_t> out(kHeaderBytes + kEntryBytes * sorted.size(), 0);
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    Put(out, 8, kFormatVersion, 4);
    Put(out, 12, schema, 4);
    Put(out, 16, sorted.size(), 4);
    std::set<PicaAotShaderPack::Key> seen;
    for (std::size_t entry = 0; entry < sorted.size(); ++entry) {
        const PicaAotShaderBinary& binary = *sorted[entry];
        // A second binary with the same stage and identity fails the whole pack, since a lookup
        // could not choose between them.
        if (!ValidBinary(binary) || !seen.insert(KeyOf(binary.stage, binary.identity)).second) {
            Fail(error, "PICA AOT shader pack contains an invalid entry");
            return std::nullopt;
        }
        const std::uint64_t offset = out.size();
        if (offset + binary.spirv.size() * 4 > kMaxFileBytes) {
            Fail(error, "PICA AOT shader pack exceeds its size limit");
            return std::nullopt;
        }
        out.resize(offset + binary.spirv.size() * 4);
        for (std::size_t word = 0; word < binary.spirv.size(); ++word) {
            Put(out, offset + 4 * word, binary.spirv[word], 4);
        }
        // This view is taken after the resize, which may move the buffer, and is used up before
        // the next one.
        const std::span<const std::uint8_t> body(out.data() + offset, binary.spirv.size() * 4);
        const std::size_t record = kHeaderBytes + kEntryBytes * entry;
        Put(out, record, static_cast<std::uint32_t>(binary.stage), 4);
        Put(out, record + 8, binary.identity.source_id, 8);
        Put(out, record + 16, binary.identity.secondary_hash, 8);
        Put(out, record + 24, binary.identity.source_size, 8);
        Put(out, record + 32, binary.spirv.size(), 4);
        Put(out, record + 40, offset, 8);
        Put(out, record + 48, BodyChecksum(body), 8);
    }
    return out;
}

}  // namespace

bool WritePicaAotShaderPack(const std::filesystem::path& path, std::uint32_t descriptorSchemaVersion,
                            std::span<const PicaAotShaderBinary> binaries, std::string* error) {
    if (descriptorSchemaVersion == 0 || path.empty() || binaries.empty()) {
        return Fail(error, "PICA AOT shader pack input is incomplete");
    }
    // The entry count is stored in 4 bytes.
    if (binaries.size() >= (std::uint64_t{1} << 32)) {
        return Fail(error, "PICA AOT shader pack has too many entries");
    }
    const std::optional<std::vector<std::uint8_t>> bytes = EncodePack(descriptorSchemaVersion, binaries, error);
    if (!bytes) {
        return false;
    }
    std::error_code code;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), code);
        if (code) {
            return Fail(error, "could not create PICA AOT pack directory: " + code.message());
        }
    }
    // The rename replaces the old pack in one step, so a failed write or rename leaves it as it was.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        out.close();
        // Read after close, so that a failure while the last buffered bytes are written counts
        // too.
        written = static_cast<bool>(out);
    }
    if (!written) {
        std::filesystem::remove(temporary, code);
        return Fail(error, "could not write PICA AOT shader pack");
    }
    std::filesystem::rename(temporary, path, code);
    if (code) {
        // The text is saved first because the remove below overwrites the error code.
        const std::string message = code.message();
        std::filesystem::remove(temporary, code);
        return Fail(error, "could not publish PICA AOT shader pack: " + message);
    }
    return true;
}

bool PicaAotShaderPack::Load(const std::filesystem::path& path, std::string* error) {
    // A failed load leaves the pack empty; the previous contents are not kept.
    Clear();
    // Kind and size come from the opened file before anything is read, and the open does not wait: a
    // FIFO or a device named as the pack never holds the start.
    const Vuri::RegularFileRead file = Vuri::ReadRegularFile(path, kMaxFileBytes);
    if (file.status == Vuri::RegularFileStatus::Missing) {
        return Fail(error, "could not open PICA AOT shader pack: " + path.string());
    }
    if (file.status == Vuri::RegularFileStatus::Refused) {
        if (file.regularFile && file.size > kMaxFileBytes) {
            return Fail(error, "PICA AOT shader pack size is invalid");
        }
        return Fail(error, "could not open PICA AOT shader pack: " + path.string() + " " + file.reason);
    }
    if (file.contents.size() < kHeaderBytes) {
        return Fail(error, "PICA AOT shader pack size is invalid");
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.contents.data()),
                                              file.contents.size());
    if (!Parse(bytes, error)) {
        return false;
    }
    // Set last because Parse clears the path as well. A pack filled through Parse directly has an
    // empty path.
    path_ = path;
    return true;
}

bool PicaAotShaderPack::Parse(std::span<const std::uint8_t> bytes, std::string* error) {
    Clear();
    const std::uint64_t size = bytes.size();
    if (size < kHeaderBytes || size > kMaxFileBytes) {
        return Fail(error, "PICA AOT shader pack size is invalid");
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
        return Fail(error, "PICA AOT shader pack magic is invalid");
    }
    const std::uint64_t schema = *Get(bytes, 12, 4);
    const std::uint64_t count = *Get(bytes, 16, 4);
    // Dividing the remaining size avoids an overflow from multiplying an untested count. A file of
    // 200 bytes has room for (200 - 24) / 56 = 3 records at most.
    if (*Get(bytes, 8, 4) != kFormatVersion || schema == 0 || count == 0 ||
        count > (size - kHeaderBytes) / kEntryBytes) {
        return Fail(error, "PICA AOT shader pack header is invalid");
    }
    if (size % 4 != 0) {
        return Fail(error, "PICA AOT shader pack is not word aligned");
    }
    // The whole file is decoded, header included, so a byte offset divided by 4 is directly an
    // index here: a body at byte 136 starts at word 34. This is why the file size and the body
    // offsets must be multiples of 4.
    std::vector<std::uint32_t> words(bytes.size() / 4);
    for (std::size_t word = 0; word < words.size(); ++word) {
        words[word] = static_cast<std::uint32_t>(*Get(bytes, word * 4, 4));
    }
    std::map<Key, Range> index;
    const std::uint64_t bodiesStart = kHeaderBytes + kEntryBytes * count;
    for (std::uint64_t entry = 0; entry < count; ++entry) {
        const std::uint64_t record = kHeaderBytes + kEntryBytes * entry;
        const auto stage = Get(bytes, record, 4);
        const auto sourceId = Get(bytes, record + 8, 8);
        const auto secondary = Get(bytes, record + 16, 8);
        const auto sourceSize = Get(bytes, record + 24, 8);
        const auto wordCount = Get(bytes, record + 32, 4);
        const auto offset = Get(bytes, record + 40, 8);
        const auto checksum = Get(bytes, record + 48, 8);
        // The order of the tests counts: the optionals are checked before they are read, and the
        // offset is known to lie within the file before it is subtracted from the size. Bodies may
        // not start inside the header or the record table. The word count came from 4 bytes, so
        // multiplying it by 4 cannot overflow 64 bits.
        if (!stage || !sourceId || !secondary || !sourceSize || !wordCount || !offset || !checksum || *stage < 1 ||
            *stage > 3 || *sourceId == 0 || *secondary == 0 || *sourceSize == 0 || *wordCount == 0 || *offset > size ||
            *offset % 4 != 0 || *offset < bodiesStart || *wordCount * 4 > size - *offset) {
            return Fail(error, "PICA AOT shader pack entry is invalid");
        }
        const std::span<const std::uint8_t> body(bytes.data() + *offset, *wordCount * 4);
        // The checksum covers the body's bytes as stored, not the decoded words. Indexing the
        // first word is valid because the count was found to be nonzero and the body to fit.
        if (BodyChecksum(body) != *checksum || words[*offset / 4] != Renderer::kSpirvMagic) {
            return Fail(error, "PICA AOT shader binary checksum is invalid");
        }
        const Key key{static_cast<std::uint32_t>(*stage), *sourceId, *secondary, *sourceSize};
        if (!index.emplace(key, Range{*offset / 4, *wordCount}).second) {
            return Fail(error, "PICA AOT shader pack has duplicate entries");
        }
    }
    // Everything was built in local variables, so a failure above leaves the members as Clear set
    // them and no half-read pack can be searched.
    descriptorSchemaVersion_ = static_cast<std::uint32_t>(schema);
    words_ = std::move(words);
    index_ = std::move(index);
    return true;
}

void PicaAotShaderPack::Clear() {
    path_.clear();
    descriptorSchemaVersion_ = 0;
    words_.clear();
    index_.clear();
}

std::span<const std::uint32_t> PicaAotShaderPack::Find(PicaAotShaderStage stage, std::string_view source) const {
    // The identity is worked out from the text on each call; a caller that already has it can use
    // the other overload.
    return Find(stage, IdentifyPicaAotShaderSource(source));
}

std::span<const std::uint32_t> PicaAotShaderPack::Find(PicaAotShaderStage stage,
                                                       const PicaAotShaderSourceIdentity& identity) const {
    const auto found = index_.find(KeyOf(stage, identity));
    // An unknown key gives an empty span, which cannot be mistaken for a stored shader because
    // Parse rejects bodies of zero words.
    if (found == index_.end() || found->second.wordOffset > words_.size() ||
        found->second.wordCount > words_.size() - found->second.wordOffset) {
        return {};
    }
    return std::span<const std::uint32_t>(words_).subspan(found->second.wordOffset, found->second.wordCount);
}

}  // namespace Frelk::Wexor
