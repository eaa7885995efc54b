// The save-data archive on a host folder (FsSaveArchive.h): every operation confined to the folder, new
// files moved into place without replacing anything, and the registry of the files being worked on.

#include "runtime/services/fs/FsSaveArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <mutex>
#include <set>
#include <string>

#include "platform/NoReplaceRename.h"
#include "runtime/services/fs/FsSaveFile.h"
#include "runtime/services/fs/FsSaveTemporary.h"
#include "runtime/services/fs/HostFileDescriptor.h"

namespace WexorNativeGame {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kNewFileMode = 0644;
// Also marks a byte total that has overflowed and can no longer be corrected by subtraction.
constexpr std::uint64_t kNoRoom = std::numeric_limits<std::uint64_t>::max();

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    // Compares against the distance left to the maximum, since a + b itself could wrap round to a
    // small total and make a full archive look empty.
    return b > kNoRoom - a ? kNoRoom : a + b;
}

// The folders the archives of this process write, by their canonical path.
std::mutex& WrittenFoldersMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<fs::path>& WrittenFolders() {
    static std::set<fs::path> folders;
    return folders;
}

// Works on names alone, so both paths must already be canonical. With root "/s", "/s/a" gives "a"
// and is inside, "/s" itself gives "." and is not, and "/t/a" gives "../t/a" and is not.
bool IsInside(const fs::path& canonical_root, const fs::path& canonical_target) {
    const fs::path relative = canonical_target.lexically_relative(canonical_root);
    if (relative.empty() || relative == "." || relative.has_root_directory()) {
        return false;
    }
    for (const fs::path& element : relative) {
        if (element == "..") {
            return false;
        }
    }
    return true;
}

// A temporary that is removed again unless it was moved into place.
struct PendingTemporary {
    // Non-empty means there is still a file to delete; CreateFile clears it after the rename.
    fs::path path;
    HostFileDescriptor fd;
    ~PendingTemporary() {
        fd.Reset();
        if (!path.empty()) {
            ::unlink(path.c_str());
        }
    }
};

}  // namespace

FsSaveArchive::FsSaveArchive(fs::path root, std::uint64_t capacity) : root_(std::move(root)), capacity_(capacity) {}

FsSaveArchive::~FsSaveArchive() {
    // Only an archive that made the claim in PrepareRoot gives it up; one that was turned away as
    // busy leaves the other's entry alone.
    if (!writing_.empty()) {
        const std::lock_guard<std::mutex> lock(WrittenFoldersMutex());
        WrittenFolders().erase(writing_);
    }
}

bool FsSaveArchive::PrepareRoot(std::error_code* error) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (!ec && !fs::is_directory(root_, ec)) {
        ec = std::make_error_code(std::errc::not_a_directory);
    }
    // Claims the folder for this archive; a second archive in the process on the same canonical
    // folder fails as busy. The test for an empty writing_ lets a repeated call pass without
    // colliding with its own claim.
    if (!ec && writing_.empty()) {
        const fs::path folder = fs::weakly_canonical(root_, ec);
        const std::lock_guard<std::mutex> lock(WrittenFoldersMutex());
        if (!ec && !WrittenFolders().insert(folder).second) {
            ec = std::make_error_code(std::errc::device_or_resource_busy);
        } else if (!ec) {
            writing_ = folder;
        }
    }
    if (error != nullptr) {
        *error = ec;
    }
    // Comes after the claim, so a folder that another archive of this process is writing is not
    // swept.
    if (!ec && !swept_) {
        RemoveStaleSaveTemporaries(root_);
        swept_ = true;
    }
    return !ec;
}

std::optional<fs::path> FsSaveArchive::Resolve(const fs::path& host_path) const {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(root_, ec);
    if (ec) {
        return std::nullopt;
    }
    // weakly_canonical leaves a dangling link at the end unresolved, though creating the file would
    // follow it; such links are followed here, as the host would, up to its own limit.
    fs::path target = host_path;
    for (int links = 0;; ++links) {
        target = fs::weakly_canonical(target, ec);
        if (ec || links > 40) {
            return std::nullopt;
        }
        const fs::file_status status = fs::symlink_status(target, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            return std::nullopt;
        }
        if (!fs::is_symlink(status)) {
            break;
        }
        const fs::path link = fs::read_symlink(target, ec);
        if (ec) {
            return std::nullopt;
        }
        target = target.parent_path() / link;  // an absolute link replaces the whole path
    }
    // Tested only once links are followed, so a link in the folder that points to "/tmp/x" is
    // judged as "/tmp/x" and refused.
    if (!IsInside(root, target)) {
        return std::nullopt;
    }
    return target;
}

FsSaveResult FsSaveArchive::OpenFile(const fs::path& relative, bool create, fs::path* host_path, std::uint64_t* size) {
    const fs::path joined = root_ / relative;
    const std::optional<fs::path> target = Resolve(joined);
    if (!target) {
        return FsSaveResult::NotFound;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(*target, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return FsSaveResult::NotFound;
    }
    if (!fs::is_regular_file(status)) {
        if (!create) {
            return FsSaveResult::NotFound;
        }
        // Appending never truncates a file that appeared in the meantime.
        HostFileDescriptor fd(
            ::open(target->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
        // A directory also gets this far when create is set, but cannot be opened for writing and
        // so ends as NotFound. Close is checked too, because it can report a failed write.
        if (!fd.Valid() || !fd.Close()) {
            return FsSaveResult::NotFound;
        }
        SyncFolder(target->parent_path());
    }
    const std::uint64_t file_size = fs::file_size(*target, ec);
    if (ec) {
        return FsSaveResult::NotFound;
    }
    // Opening a file is what brings an already existing one into the space accounting; files in
    // the folder that were never opened or created through the archive do not count.
    Hold(*target, file_size);
    if (host_path != nullptr) {
        *host_path = joined;
    }
    if (size != nullptr) {
        *size = file_size;
    }
    return FsSaveResult::Ok;
}

// Builds the file under a temporary name at its full size, zero-filled, and then renames it, so
// the final name never shows a half-made file. RoomFor comes before the temporary so that a
// refused size costs no disk space.
FsSaveResult FsSaveArchive::CreateFile(const fs::path& relative, std::uint64_t size) {
    const std::optional<fs::path> target = Resolve(root_ / relative);
    if (!target) {
        return FsSaveResult::Refused;
    }
    std::error_code ec;
    const bool exists = fs::exists(*target, ec);
    if (ec) {
        return FsSaveResult::IoError;
    }
    if (exists) {
        return FsSaveResult::AlreadyExists;
    }
    if (const FsSaveResult room = RoomFor(*target, size); room != FsSaveResult::Ok) {
        return room;
    }
    PendingTemporary temporary;
    temporary.fd.Reset(CreateSaveTemporary(target->parent_path(), &temporary.path));
    // The mode is set with fchmod, which the process umask does not reduce. The sync comes before
    // the rename, so the final name is not given to a file whose contents may not have reached the
    // disk.
    if (!temporary.fd.Valid() || ::ftruncate(temporary.fd.Get(), static_cast<off_t>(size)) != 0 ||
        ::fchmod(temporary.fd.Get(), kNewFileMode) != 0 || ::fsync(temporary.fd.Get()) != 0 || !temporary.fd.Close()) {
        return FsSaveResult::IoError;
    }
    if (!wexor::platform::RenameNoReplace(temporary.path, *target, ec)) {
        // The earlier existence check can be out of date by now; a file that appeared since is
        // kept and reported as existing.
        return ec == std::errc::file_exists ? FsSaveResult::AlreadyExists : FsSaveResult::IoError;
    }
    temporary.path.clear();
    Hold(*target, size);
    SyncFolder(target->parent_path());
    return FsSaveResult::Ok;
}

// Does not use Resolve, which would follow a link in the last place and delete what it points to.
// Only the parent is resolved; the last name is kept as it is, so a link there is seen as a link
// and refused.
FsSaveResult FsSaveArchive::DeleteFile(const fs::path& relative) {
    const fs::path joined = root_ / relative;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(root_, ec);
    if (ec) {
        return FsSaveResult::Refused;
    }
    const fs::path parent = fs::weakly_canonical(joined.parent_path(), ec);
    if (ec) {
        return FsSaveResult::Refused;
    }
    const fs::path inside = parent.lexically_relative(root);
    if (inside.empty() || inside.has_root_directory()) {
        return FsSaveResult::Refused;
    }
    for (const fs::path& element : inside) {
        if (element == "..") {
            return FsSaveResult::Refused;
        }
    }
    const fs::path target = parent / joined.filename();
    const fs::file_status status = fs::symlink_status(target, ec);
    // Tested before the error code, because a missing file may set that as well and would then be
    // reported as Refused.
    if (status.type() == fs::file_type::not_found) {
        return FsSaveResult::NotFound;
    }
    if (ec || !fs::is_regular_file(status)) {
        return FsSaveResult::Refused;
    }
    if (::unlink(target.c_str()) != 0) {
        return FsSaveResult::Refused;
    }
    SyncFolder(parent);
    // The entry stays with size 0, so the total drops at once and a file created again under this
    // name is counted in the same entry.
    if (held_.contains(target)) {
        Hold(target, 0);
    }
    const auto file = files_.find(target);
    if (file != files_.end()) {
        if (const std::shared_ptr<FsSaveFile> open = file->second.lock()) {
            open->Discard();
        }
    }
    return FsSaveResult::Ok;
}

std::shared_ptr<FsSaveFile> FsSaveArchive::File(const fs::path& host_path) {
    const std::optional<fs::path> target = Resolve(host_path);
    if (!target) {
        return nullptr;
    }
    std::weak_ptr<FsSaveFile>& slot = files_[*target];
    if (std::shared_ptr<FsSaveFile> open = slot.lock()) {
        return open;
    }
    // This also removes the entry that the lookup above just added or found expired, so slot must
    // not be used after it; the new file is stored through a fresh lookup.
    std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
    // The archive must itself be owned by a shared_ptr, or shared_from_this throws. It keeps only
    // a weak pointer to the file, so the registry does not hold files open.
    auto file = std::make_shared<FsSaveFile>(shared_from_this(), *target);
    files_[*target] = file;
    return file;
}

bool FsSaveArchive::CommitAll() {
    bool committed = true;
    for (const auto& [path, slot] : files_) {
        if (const std::shared_ptr<FsSaveFile> file = slot.lock()) {
            // Commit stands on the left so that it still runs for the remaining files after one
            // has failed.
            committed = file->Commit() && committed;
        }
    }
    return committed;
}

// Measures the held files afresh on the disk, leaving out the one about to change, and corrects
// the remembered sizes on the way. Gives nothing if a file cannot be measured.
std::optional<std::uint64_t> FsSaveArchive::UsedBytes(const fs::path& except) const {
    std::uint64_t used = 0;
    // What is read here is also what the archive has seen of each file since.
    for (auto& [path, seen] : held_) {
        if (path == except || IsSaveTemporaryName(path.filename().string())) {
            continue;
        }
        const auto file = files_.find(path);
        const std::shared_ptr<FsSaveFile> open = file != files_.end() ? file->second.lock() : nullptr;
        // A file with pending changes counts at its new size, not the one on disk.
        if (open && open->Pending()) {
            used = SaturatingAdd(used, open->Size().value_or(0));
            continue;
        }
        // A file removed, or replaced by a link, since the game reached it holds nothing of the archive.
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec == std::errc::no_such_file_or_directory || (!ec && !fs::is_regular_file(status))) {
            seen = 0;
            continue;
        }
        // An error left over from the status call skips the measuring and is handled together with
        // one from file_size.
        const std::uint64_t size = ec ? 0 : fs::file_size(path, ec);
        if (ec) {
            // Sizes corrected before the failure are already stored, so the total must be brought
            // in line with them here too.
            Recount();
            return std::nullopt;
        }
        seen = size;
        used = SaturatingAdd(used, size);
    }
    Recount();
    return used;
}

FsSaveResult FsSaveArchive::RoomFor(const fs::path& except, std::uint64_t size) const {
    const std::uint64_t known = KnownUsedBytes(except);
    // The remembered total answers the common case without touching the disk; a refusal is given
    // only after UsedBytes has measured again, since files may have shrunk or gone. Testing size
    // first keeps the subtraction from wrapping: with capacity 1000 and size 300, a total of 700
    // fits and 701 does not.
    if (size <= capacity_ && known <= capacity_ - size) {
        return FsSaveResult::Ok;
    }
    const std::optional<std::uint64_t> used = UsedBytes(except);
    if (!used) {
        return FsSaveResult::IoError;
    }
    return HasRoom(*used, size) ? FsSaveResult::Ok : FsSaveResult::OutOfSpace;
}

void FsSaveArchive::NoteSize(const fs::path& target, std::uint64_t size) const {
    if (held_.contains(target)) {
        Hold(target, size);
    }
}

std::uint64_t FsSaveArchive::KnownUsedBytes(const fs::path& except) const {
    if (held_bytes_ == kNoRoom) {
        return kNoRoom;
    }
    // With 500 bytes held, 100 of them by the excepted file, 400 remain; another open file held at
    // 50 with a pending size of 80 makes that 430.
    std::uint64_t used = held_bytes_;
    if (const auto found = held_.find(except); found != held_.end()) {
        used -= found->second;
    }
    // The files being changed count at their new size; only those are open, so this stays short.
    for (const auto& [path, slot] : files_) {
        const auto held = held_.find(path);
        const std::shared_ptr<FsSaveFile> open = path != except && held != held_.end() ? slot.lock() : nullptr;
        if (open && open->Pending()) {
            used = SaturatingAdd(used - held->second, open->Size().value_or(0));
            if (used == kNoRoom) {
                return kNoRoom;
            }
        }
    }
    return used;
}

void FsSaveArchive::Hold(const fs::path& target, std::uint64_t size) const {
    if (IsSaveTemporaryName(target.filename().string())) {
        return;
    }
    const auto [entry, added] = held_.try_emplace(target, size);
    if (added) {
        held_bytes_ = SaturatingAdd(held_bytes_, size);
        return;
    }
    // Replaces the old share of the total: with 500 held, a file going from 100 to 250 gives 650.
    const std::uint64_t previous = entry->second;
    entry->second = size;
    // A saturated total has lost its true value, so it is summed again from the entries.
    if (held_bytes_ == kNoRoom) {
        Recount();
        return;
    }
    held_bytes_ = SaturatingAdd(held_bytes_ - previous, size);
}

void FsSaveArchive::Recount() const {
    held_bytes_ = 0;
    for (const auto& [path, size] : held_) {
        held_bytes_ = SaturatingAdd(held_bytes_, size);
    }
}

bool FsSaveArchive::HasRoom(std::uint64_t used, std::uint64_t size) const {
    if (size <= capacity_ && used <= capacity_ - size) {
        return true;
    }
    // The message is printed once per archive, while the refusal itself is returned each time.
    if (!refusal_reported_) {
        refusal_reported_ = true;
        std::fprintf(stderr,
                     "save data folder %s is full: the game's files take %llu of its %llu bytes and a change needs "
                     "%llu more; the game could not save\n",
                     root_.c_str(), static_cast<unsigned long long>(used), static_cast<unsigned long long>(capacity_),
                     static_cast<unsigned long long>(size));
    }
    return false;
}

}  // namespace WexorNativeGame
