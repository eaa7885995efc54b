/*
 * Builds an index from file name to byte range for the scene information files of a RomFS image or
 * an extracted folder, and loads one of them on request. The Romfs constructor picks IndexImage or
 * IndexFolder, checks the number of entries and only then fills `files`; Read later opens the
 * stored path and reads the stored range. Image parsing goes through ImageReader, which bounds
 * each range, and through U32At, U64 and Name, which bound each field inside a table already in
 * memory. Damaged image data ends in Fail, whereas an unsuitable folder entry is skipped.
 */
#include "game/environment/interior_sun/Romfs.h"

#include <cerrno>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace WexorNativeGame {
namespace {

constexpr std::uint64_t kIvfcLevel3 = 0x1000;
constexpr std::uint64_t kLevel3HeaderSize = 0x28;
// The limit for one Range call, 16,777,216 bytes, so that a length field in a damaged header
// cannot ask for a larger allocation.
constexpr std::uint64_t kMaxMetadataRead = 16ull << 20;
// The fixed part of a record. The name follows it directly, at record offset + 0x18 here and +
// 0x20 in the file table.
constexpr std::uint64_t kDirectoryRecordSize = 0x18;
constexpr std::uint64_t kFileRecordSize = 0x20;
constexpr std::string_view kSceneFolder = "scene";
constexpr std::string_view kInventorySuffix = "_info.qrm";

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The offset is tested before the subtraction, which would wrap around for an offset past the end.
// With 10 bytes, offset 6 is the last one that passes.
std::uint32_t U32At(const Bytes& bytes, std::uint64_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) {
        Fail("truncated RomFS/QRM metadata");
    }
    const std::uint8_t* at = bytes.data() + offset;
    // Each byte is widened before its shift: a plain byte would become a signed int, and 0x80 <<
    // 24 does not fit one.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Records start on 4-byte borders. The record of "scene" takes 0x18 + 10 = 34 bytes, so the next
// one starts 36 bytes further on.
std::uint64_t AlignUp4(std::uint64_t value) {
    return (value + 3u) & ~std::uint64_t{3};
}

// The name rule of image records applied to a name as bytes: printable ASCII, no "/" or "\", neither "."
// nor "..". Folder mode holds file names to it too, so that no byte a file system allows (a non-UTF-8 one
// among them) reaches a document whose writer would refuse it.
bool IsRomfsRecordName(const std::string& name) {
    for (const char c : name) {
        const auto unit = static_cast<unsigned char>(c);
        if (unit < 32 || unit > 126 || c == '/' || c == '\\') {
            return false;
        }
    }
    return name != "." && name != "..";
}

bool IsInventoryName(const std::string& name) {
    return name.size() >= kInventorySuffix.size() && name.ends_with(kInventorySuffix);
}

// Reads errno, so nothing that could change it may run between the failed open and this call. EIO
// stands in when errno was left at 0.
[[noreturn]] void FailOpen(const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error("cannot open RomFS image", path,
                                            std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

// The image as ranges, each bounded by the image's size and by the metadata read limit.
class ImageReader {
public:
    explicit ImageReader(const std::filesystem::path& path) : size_(std::filesystem::file_size(path)) {
        // The stream itself reports only that opening failed. Clearing errno first keeps an older
        // error from being named as the cause.
        errno = 0;
        stream_.open(path, std::ios::binary);
        if (!stream_) {
            FailOpen(path);
        }
    }

    std::uint64_t Size() const { return size_; }

    Bytes Range(std::uint64_t offset, std::uint64_t length) {
        // The length is compared with the room left after the offset, never added to it, so the
        // test cannot overflow. It also comes before the buffer is allocated.
        if (offset > size_ || length > size_ - offset || length > kMaxMetadataRead) {
            Fail("RomFS metadata outside image");
        }
        Bytes bytes(length);
        stream_.seekg(static_cast<std::streamoff>(offset));
        stream_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
        if (!stream_) {
            Fail("RomFS read failed");
        }
        return bytes;
    }

private:
    std::uint64_t size_;
    std::ifstream stream_;
};

std::map<std::string, Romfs::File> IndexImage(const std::filesystem::path& path) {
    ImageReader image(path);
    const Bytes magic = image.Range(0, 4);
    // Behind the container magic the table offsets below count from 0x1000; a bare image begins
    // with the Level-3 header itself.
    const std::uint64_t level3 = Bytes{'I', 'V', 'F', 'C'} == magic ? kIvfcLevel3 : 0;
    const Bytes header = image.Range(level3, kLevel3HeaderSize);
    if (U32At(header, 0x00) != kLevel3HeaderSize) {
        Fail("invalid RomFS Level-3 header");
    }
    const Bytes directories = image.Range(level3 + U32At(header, 0x0C), U32At(header, 0x10));
    const Bytes files = image.Range(level3 + U32At(header, 0x1C), U32At(header, 0x20));
    const std::uint64_t data = level3 + U32At(header, 0x24);

    std::set<std::uint32_t> sceneFolders;
    // Records name their parent by its byte offset in this table, so the set holds offsets, and
    // parent 0 is the record at the table's start. The file pass looks its parents up in this set,
    // which is why the directories come first.
    for (std::uint64_t offset = 0; offset < directories.size();) {
        if (directories.size() - offset < kDirectoryRecordSize) {
            Fail("truncated RomFS/QRM metadata");
        }
        const std::uint32_t parent = U32At(directories, offset);
        const std::uint32_t nameLength = U32At(directories, offset + 0x14);
        const std::string name = Romfs::Name(directories, offset + kDirectoryRecordSize, nameLength);
        if (parent == 0 && name == kSceneFolder) {
            sceneFolders.insert(static_cast<std::uint32_t>(offset));
        }
        offset += AlignUp4(kDirectoryRecordSize + nameLength);
        if (offset > directories.size()) {
            Fail("invalid RomFS directory record");
        }
    }

    std::map<std::string, Romfs::File> index;
    for (std::uint64_t offset = 0; offset < files.size();) {
        if (files.size() - offset < kFileRecordSize) {
            Fail("truncated RomFS/QRM metadata");
        }
        const std::uint32_t parent = U32At(files, offset);
        const std::uint32_t nameLength = U32At(files, offset + 0x1C);
        std::string name = Romfs::Name(files, offset + kFileRecordSize, nameLength);
        const std::uint64_t dataOffset = Romfs::U64(files, offset + 0x08);
        // Each subtraction in the test below is guarded by the comparison before it. In an image
        // of 0x5000 bytes with data at 0x2000, a file at 0x2800 may hold 0x800 bytes; 0x801 is
        // refused.
        const std::uint64_t dataSize = Romfs::U64(files, offset + 0x10);
        // Every record, indexed or not: a damaged image is refused whole.
        if (data > image.Size() || dataOffset > image.Size() - data || dataSize > image.Size() - data - dataOffset) {
            Fail("RomFS file outside image");
        }
        if (sceneFolders.contains(parent) && IsInventoryName(name)) {
            if (index.contains(name)) {
                Fail("duplicate RomFS scene file");
            }
            // The count is checked after the pass, so that a damaged record behind the 4,097th still names
            // itself; the 16 MiB table bounds the index meanwhile.
            index.emplace(std::move(name), Romfs::File{path, data + dataOffset, dataSize});
        }
        offset += AlignUp4(kFileRecordSize + nameLength);
        // Name has already bounded the name itself. This bounds the padding, so the last record
        // too must be padded to 4 bytes within the table.
        if (offset > files.size()) {
            Fail("invalid RomFS file record");
        }
    }
    return index;
}

std::map<std::string, Romfs::File> IndexFolder(const std::filesystem::path& path) {
    std::map<std::string, Romfs::File> index;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(path / std::string(kSceneFolder))) {
        std::string name = entry.path().filename().string();
        // With an error code, a file that vanishes or cannot be examined during the walk becomes a
        // skipped entry and not an exception.
        std::error_code error;
        // The target counts: a link to a regular file is taken, a broken link is not.
        if (!IsRomfsRecordName(name) || !IsInventoryName(name) ||
            !std::filesystem::is_regular_file(entry.path(), error)) {
            continue;
        }
        const std::uint64_t size = std::filesystem::file_size(entry.path(), error);
        if (error || index.contains(name)) {
            continue;
        }
        // Nothing in a folder can fail after this, so the count stops a huge folder at once.
        if (index.size() == Romfs::kMaxFiles) {
            Fail("RomFS has no bounded scene inventory");
        }
        index.emplace(std::move(name), Romfs::File{entry.path(), 0, size});
    }
    return index;
}

}  // namespace

Romfs::Romfs(const std::filesystem::path& path) {
    std::map<std::string, File> index =
        std::filesystem::is_directory(std::filesystem::status(path)) ? IndexFolder(path) : IndexImage(path);
    // IndexFolder stops at the limit itself; for an image, this is where more than 4,096 entries
    // are refused.
    if (index.empty() || index.size() > kMaxFiles) {
        Fail("RomFS has no bounded scene inventory");
    }
    files = std::move(index);
}

std::string Romfs::Name(const std::vector<std::uint8_t>& table, std::uint64_t offset, std::uint64_t length) {
    if (length % 2 != 0 || offset > table.size() || length > table.size() - offset) {
        Fail("invalid RomFS name extent");
    }
    std::string name;
    name.reserve(length / 2);
    // The even length checked above keeps at + 1 inside the name. Bytes 61 00 62 00 give "ab"; a
    // nonzero high byte ends the loop at once.
    for (std::uint64_t at = offset; at < offset + length; at += 2) {
        if (table[at + 1] != 0) {
            return "";
        }
        name.push_back(static_cast<char>(table[at]));
    }
    return IsRomfsRecordName(name) ? name : "";
}

std::uint64_t Romfs::U64(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 8) {
        Fail("truncated RomFS/QRM metadata");
    }
    return static_cast<std::uint64_t>(U32At(bytes, offset)) | static_cast<std::uint64_t>(U32At(bytes, offset + 4))
                                                                  << 32;
}

std::vector<std::uint8_t> Romfs::Read(const std::string& name) const {
    const auto found = files.find(name);
    if (found == files.end()) {
        return {};
    }
    const File& file = found->second;
    // Tested before the allocation. The lower bound also guarantees that the four signature bytes
    // compared below exist.
    if (file.size < kMinQrmSize || file.size > kMaxQrmSize) {
        Fail("invalid QRM size: " + name);
    }
    Bytes bytes(file.size);
    std::ifstream stream(file.path, std::ios::binary);
    stream.seekg(static_cast<std::streamoff>(file.offset));
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open, a failed seek and a short read all leave the stream failed. That is tested
    // first, so the signature is compared only after a full read.
    if (!stream || bytes[0] != 'Q' || bytes[1] != 'R' || bytes[2] != 'M' || bytes[3] != 0x01) {
        Fail("invalid QRM: " + name);
    }
    return bytes;
}

}  // namespace WexorNativeGame
