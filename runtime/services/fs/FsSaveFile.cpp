// A save file's working copy and its commit (FsSaveFile.h).

#include "runtime/services/fs/FsSaveFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "runtime/services/fs/FsSaveArchive.h"
#include "runtime/services/fs/FsSaveTemporary.h"

namespace WexorNativeGame {
namespace {

// Keeps one save in either of two states, told apart by whether `working_` holds an open
// descriptor. Without one, Size and Read look at the save on disk anew at each call. The first
// real change passes CheckRoom if it grows the file, then BeginWorkingCopy fills a temporary, and
// from there `size_` is the length that counts. Commit renames the temporary over the save and
// Discard unlinks it; both return the object to the first state. Nothing here locks, so calls on
// one object must not overlap.
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;
constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Works in pieces of at most kCopyChunk, so 2.5 MiB go in three passes of 1, 1 and 0.5 MiB. The
// caller's buffer grows and does not shrink, which spares an allocation for each further range.
bool CopyRange(int from, int to, std::uint64_t begin, std::uint64_t end, std::vector<std::uint8_t>& buffer) {
    while (begin < end) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, end - begin));
        buffer.resize(std::max(buffer.size(), want));
        std::size_t got = 0;
        if (!ReadAllAt(from, buffer.data(), want, begin, &got) || !WriteAllAt(to, buffer.data(), got, begin)) {
            return false;
        }
        if (got < want) {
            return true;  // the source ended early; the size is set by the caller
        }
        begin += got;
    }
    return true;
}

// Copies the data of `from` into `to` at the same offsets and gives `to` the size `size`. Only the
// ranges the host reports as data are copied, so the holes of a sparse save stay holes.
bool CopySparse(int from, int to, std::uint64_t size) {
    std::vector<std::uint8_t> buffer;
    std::uint64_t offset = 0;
    while (offset < size) {
        const off_t data = ::lseek(from, static_cast<off_t>(offset), SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            break;  // nothing but a hole up to the end
        }
        if (data < 0) {
            // A file system that cannot tell holes: everything counts as data.
            if (!CopyRange(from, to, offset, size, buffer)) {
                return false;
            }
            break;
        }
        const off_t hole = ::lseek(from, data, SEEK_HOLE);
        // A range ends at the next hole but not past `size`, as the source may have grown since it
        // was measured. With data at 4096, a hole at 12288 and a size of 10000, bytes 4096 to 9999
        // are copied and the loop ends.
        const std::uint64_t end = hole < 0 ? size : std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), size);
        if (!CopyRange(from, to, static_cast<std::uint64_t>(data), end, buffer)) {
            return false;
        }
        // The + 1 moves the offset forward in every pass, even where the range came out empty, so
        // the loop must end.
        offset = std::max<std::uint64_t>(end, static_cast<std::uint64_t>(data) + 1);
    }
    // Restores a hole at the end, which no copied range reaches: with data up to 4096 and a size
    // of 10000, the copy is extended to 10000 here.
    return ::ftruncate(to, static_cast<off_t>(size)) == 0;
}

// The target itself, never what a link put in its place points to.
std::optional<struct stat> RegularFileStatus(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return info;
}

}  // namespace

FsSaveFile::FsSaveFile(std::shared_ptr<const FsSaveArchive> archive, std::filesystem::path target)
    : archive_(std::move(archive)), target_(std::move(target)) {}

FsSaveFile::~FsSaveFile() {
    if (Pending() && !Commit()) {
        // The working copy keeps the changes; say where, since nothing else will.
        std::fprintf(stderr, "save file %s could not be written; its last changes are in %s\n", target_.c_str(),
                     working_path_.c_str());
    }
}

std::optional<std::uint64_t> FsSaveFile::Size() const {
    if (Pending()) {
        return size_;
    }
    const std::optional<struct stat> info = RegularFileStatus(target_);
    if (!info) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info->st_size);
}

bool FsSaveFile::Read(std::uint64_t offset, std::span<std::uint8_t> out, std::uint64_t* bytes_read) const {
    *bytes_read = 0;
    // Tests offset plus length against kMaxOffset without an addition that could wrap; the min
    // keeps the subtraction from going below zero.
    if (offset > kMaxOffset - std::min<std::uint64_t>(out.size(), kMaxOffset)) {
        return false;
    }
    HostFileDescriptor opened;
    int fd = working_.Get();
    if (!Pending()) {
        opened.Reset(::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        fd = opened.Get();
    }
    std::size_t done = 0;
    if (fd < 0 || !ReadAllAt(fd, out.data(), out.size(), offset, &done)) {
        return false;
    }
    *bytes_read = done;
    return true;
}

// RoomFor leaves this file out of its sum, so it is asked about the whole new size and not the
// growth: 100 bytes growing to 150 ask for 150.
FsSaveChange FsSaveFile::CheckRoom(std::uint64_t new_size) const {
    switch (archive_->RoomFor(target_, new_size)) {
        case FsSaveResult::Ok:
            return FsSaveChange::Ok;
        case FsSaveResult::OutOfSpace:
            return FsSaveChange::OutOfSpace;
        default:
            return FsSaveChange::IoError;
    }
}

FsSaveChange FsSaveFile::Write(std::uint64_t offset, std::span<const std::uint8_t> data, std::uint64_t* new_size) {
    const std::optional<std::uint64_t> size = Size();
    if (!size) {
        return FsSaveChange::IoError;
    }
    // An empty write past the end does not extend the file, nor does it start a working copy.
    if (data.empty()) {
        *new_size = *size;
        return FsSaveChange::Ok;
    }
    if (offset > std::numeric_limits<std::uint64_t>::max() - data.size()) {
        return FsSaveChange::OutOfSpace;
    }
    const std::uint64_t end = offset + data.size();
    if (end > *size) {
        if (const FsSaveChange room = CheckRoom(end); room != FsSaveChange::Ok) {
            return room;
        }
    }
    // BeginWorkingCopy sets `size_` to the save's length, which the max below relies on. It comes
    // after the room check so that a refused write leaves no temporary.
    if (end > kMaxOffset || (!Pending() && !BeginWorkingCopy())) {
        return FsSaveChange::IoError;
    }
    if (!WriteAllAt(working_.Get(), data.data(), data.size(), offset)) {
        return FsSaveChange::IoError;
    }
    size_ = std::max(size_, end);
    *new_size = size_;
    return FsSaveChange::Ok;
}

FsSaveChange FsSaveFile::Resize(std::uint64_t size) {
    const std::optional<std::uint64_t> current = Size();
    if (!current) {
        return FsSaveChange::IoError;
    }
    if (size == *current) {
        return FsSaveChange::Ok;
    }
    if (size > *current) {
        if (const FsSaveChange room = CheckRoom(size); room != FsSaveChange::Ok) {
            return room;
        }
    }
    if (size > kMaxOffset || (!Pending() && !BeginWorkingCopy()) ||
        ::ftruncate(working_.Get(), static_cast<off_t>(size)) != 0) {
        return FsSaveChange::IoError;
    }
    size_ = size;
    return FsSaveChange::Ok;
}

bool FsSaveFile::BeginWorkingCopy() {
    HostFileDescriptor source(::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!source.Valid() || ::fstat(source.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::filesystem::path created;
    // The temporary sits in the save's own folder because a rename can replace a file in one step
    // only within one file system.
    HostFileDescriptor copy(CreateSaveTemporary(target_.parent_path(), &created));
    if (!copy.Valid()) {
        return false;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // mkostemp creates files with owner-only access, so the save's permission bits are carried
    // over before the copy takes its place.
    if (::fchmod(copy.Get(), info.st_mode & 07777) != 0 || !CopySparse(source.Get(), copy.Get(), size)) {
        copy.Reset();
        ::unlink(created.c_str());
        return false;
    }
    working_.Reset(copy.Release());
    working_path_ = std::move(created);
    size_ = size;
    return true;
}

// The sync has to precede the rename, or a crash could leave the save's name on data that never
// reached the disk. On failure `working_` stays set, so the commit can be tried again.
bool FsSaveFile::Commit() {
    if (!Pending()) {
        return true;
    }
    // A save deleted behind the archive's back stays deleted.
    if (!RegularFileStatus(target_) || ::fsync(working_.Get()) != 0 ||
        ::rename(working_path_.c_str(), target_.c_str()) != 0) {
        return false;
    }
    SyncFolder(target_.parent_path());
    working_.Reset();
    working_path_.clear();
    archive_->NoteSize(target_, size_);
    return true;
}

void FsSaveFile::Discard() {
    if (Pending()) {
        working_.Reset();
        ::unlink(working_path_.c_str());
        working_path_.clear();
    }
}

}  // namespace WexorNativeGame
