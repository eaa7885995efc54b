// File sessions of fs:USER: save files ("client_session:file:savedata") and the RomFS
// ("client_session:file:romfs"), and OpenFileDirectly, which opens the RomFS.

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "runtime/services/fs/FsLowPath.h"
#include "runtime/services/fs/FsRequests.h"
#include "runtime/services/fs/FsResults.h"
#include "runtime/services/fs/FsSaveArchive.h"
#include "runtime/services/fs/FsSaveFile.h"
#include "runtime/services/fs/NativeA32DmrFileBackend.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrProfileClock.h"
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "runtime/services/kernel/ServiceRequest.h"
#include "runtime/services/fs/RomFsBackingFile.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;
using namespace fs_result;

constexpr std::uint32_t kRomFsArchive = 3;
// The two mode bits are tested one at a time in file sessions, so a mode of 3 allows both reading
// and writing. OpenFileDirectly instead compares the whole flags word with kOpenRead.
constexpr std::uint32_t kOpenRead = 1;
constexpr std::uint32_t kOpenWrite = 2;
// The session types double as the switch between the two kinds of file: FileRequest compares the
// object's type with these texts and derives its RomFS and save-file flags from that.
constexpr char kRomFsSession[] = "client_session:file:romfs";
constexpr char kSaveFileSession[] = "client_session:file:savedata";
// Offsets and sizes arrive as unsigned 64-bit values but are held to the signed range, which
// leaves room to add them without wrapping.
constexpr auto kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The only file OpenFileDirectly opens: the RomFS archive with an empty archive path and a binary file
// path of twelve zero bytes.
bool IsRomFsRequest(const NativeA32Memory& memory, const FsOpenFileDirectlyParams& p) {
    constexpr std::uint32_t kDescriptorSizeBits = 0x3FF0;  // bits 4-13
    std::array<std::uint32_t, 3> file_path{};
    // The result has to be tested along with the words: after a failed read the array may still
    // hold its initial zeros, which would look just like the accepted path.
    const bool path_readable = ReadRequestWords(memory, p.file_path_address, 0, file_path);
    // Each descriptor must agree with its size once bits 4-13 are masked out. The size sits from
    // bit 14 up, so size 1 gives 1 << 14 | 2 = 0x4002 and size 12 gives 12 << 14 | 2 = 0x30002.
    return p.archive_id == kRomFsArchive && p.archive_path_type == kFsLowPathEmpty && p.archive_path_size == 1 &&
           p.file_path_type == kFsLowPathBinary && p.file_path_size == 12 && p.flags == kOpenRead &&
           (p.archive_path_descriptor & ~kDescriptorSizeBits) == 0x4002 &&
           (p.file_path_descriptor & ~kDescriptorSizeBits) == 0x30002 && path_readable &&
           file_path == std::array<std::uint32_t, 3>{};
}

// Spells out every parameter for the event name. The caller appends it before judging the request,
// so a refused open shows in full what was asked.
std::string DescribeOpenFileDirectly(const NativeA32Memory& memory, const FsOpenFileDirectlyParams& p) {
    return ":OpenFileDirectly:archive=0x" + LowerHex8(p.archive_id) + ":archive_path=" +
           DescribeLowPath(memory, p.archive_path_type, p.archive_path_size, p.archive_path_address) +
           "(type=" + LowerHex(p.archive_path_type) + ",size=" + LowerHex(p.archive_path_size) + ",desc=0x" +
           LowerHex(p.archive_path_descriptor) +
           "):file_path=" + DescribeLowPath(memory, p.file_path_type, p.file_path_size, p.file_path_address) +
           "(type=" + LowerHex(p.file_path_type) + ",size=" + LowerHex(p.file_path_size) + ",desc=0x" +
           LowerHex(p.file_path_descriptor) + "):mode=0x" + LowerHex(p.flags) + ":attrs=0x" + LowerHex(p.attributes);
}

}  // namespace

// Validates the request, builds a session object for the RomFS and returns its handle in the
// reply. The cheap refusals come first, so no host file is opened for a request that would fail
// anyway.
NativeA32HostResult NativeA32DmrHostServices::HandleFsOpenFileDirectly(GuestState& state, NativeA32Memory& memory,
                                                                       NativeA32HostContext& /*context*/,
                                                                       const std::string& session,
                                                                       std::uint32_t command_buffer,
                                                                       NativeA32DmrSvcEvent& event) {
    // An open has no file range, so offset and length are reported as 0 in each failure.
    const auto fail = [&](std::uint32_t result, const char* reason) {
        return FailFsRequest(state, memory, command_buffer, session, event, result, reason, 0, 0);
    };
    const std::optional<FsOpenFileDirectlyParams> params =
        ReadRequestParams<FsOpenFileDirectlyParams>(memory, command_buffer);
    if (!params) {
        return fail(kMalformedRequest, "malformed-fs-request");
    }
    event.name += DescribeOpenFileDirectly(memory, *params);
    if (!IsRomFsRequest(memory, *params)) {
        return fail(kPathNotAccepted, "unsupported-romfs-path");
    }
    NativeA32DmrFileBackend* const backend = config_.file_backend;
    // Two sources can supply the RomFS: a file backend or an image path. A missing image path
    // matters only without a backend, while a service size of 0 rules out both.
    if (config_.romfs_service_size == 0 || (backend == nullptr && config_.romfs_image_path.empty())) {
        return fail(kRomFsUnavailable, "romfs-unavailable");
    }
    // Asked before the object is built and the file opened, so running out of handles gets its own
    // result and not the general open failure below.
    if (HandleRoom() == 0) {
        return fail(kOutOfHandlesResult, "out-of-handles");
    }

    auto object = std::make_shared<KernelObject>();
    object->type = kRomFsSession;
    // The offset is where the served part begins inside the host file. The guest counts from 0,
    // and ReadFromBacking adds this offset to each RomFS read.
    object->file_offset = config_.romfs_service_offset;
    object->file_size = config_.romfs_service_size;
    object->file_open_mode = kOpenRead;
    object->file_closed = false;
    if (backend == nullptr) {
        object->file_path = config_.romfs_image_path;
        object->romfs_backing_file = std::make_shared<RomFsBackingFile>(config_.romfs_image_path);
    } else {
        object->file_path = config_.file_backend_romfs_path;
        // Kept in a named local because OpenFile receives only a pointer and a length; the text
        // must live until that call returns.
        const std::string text = config_.file_backend_romfs_path.generic_string();
        std::shared_ptr<NativeA32DmrFile> file;
        if (!backend->OpenFile(NativeA32DmrFileBackend::kKindRomFs, text.data(), text.size(), kOpenRead, &file) ||
            !file) {
            return fail(kHostIoFailure, "romfs-open-failed");
        }
        const std::uint64_t size = file->GetSize();
        // The first test protects the subtraction in the second from wrapping. With a file of 100
        // bytes and an offset of 40, a service size of 60 just fits and 61 is refused; an offset
        // of 120 fails at once.
        if (size < config_.romfs_service_offset || size - config_.romfs_service_offset < config_.romfs_service_size) {
            return fail(kHostIoFailure, "romfs-open-failed");
        }
        object->backing_file = std::move(file);
    }
    const std::uint32_t handle = CreateHandle(std::move(object));
    // If the reply can't be written, the guest never learns the handle, so it is closed again
    // here; otherwise it would stay taken with nobody able to release it.
    if (handle == 0 ||
        !WriteReply(memory, command_buffer, FsCommand::OpenFileDirectly, {0}, {kIpcMoveHandleDescriptor, handle})) {
        if (handle != 0) {
            CloseHandle(handle);
        }
        return fail(kHostIoFailure, "romfs-open-failed");
    }
    state.r[0] = 0;
    return Served(event);
}

// One request of an open file session; the session object stays alive while it runs, even if something
// closes its handle.
class NativeA32DmrHostServices::FileRequest : public ServiceRequest {
public:
    FileRequest(NativeA32DmrHostServices& host, GuestState& state, NativeA32Memory& memory,
                NativeA32HostContext& context, const std::string& session, std::uint32_t command_buffer,
                NativeA32DmrSvcEvent& event, std::shared_ptr<KernelObject> object)
        : ServiceRequest(host, state, memory, context, session, command_buffer, event),
          object_(std::move(object)),
          romfs_(object_->type == kRomFsSession),
          save_(object_->type == kSaveFileSession) {}

    NativeA32HostResult Fail(std::uint32_t result, const char* reason, std::uint64_t offset = 0,
                             std::uint64_t length = 0) {
        return host.FailFsRequest(state, memory, command_buffer, session, event, result, reason, offset, length);
    }

    // A save file's size as the game sees it now (with its pending changes); false when it cannot be read.
    bool RefreshSaveFileSize() {
        // Must succeed before Read, Write or SetSize runs on a save file: without a backend file,
        // those use save_file unchecked, and it is the SaveFile call below that sets it. For the
        // RomFS there is nothing to do, as its size is fixed when it is opened.
        if (!save_) {
            return true;
        }
        if (object_->backing_file) {
            object_->file_size = object_->backing_file->GetSize();
            return true;
        }
        const std::optional<std::uint64_t> size = SaveFile() ? object_->save_file->Size() : std::nullopt;
        if (!size) {
            return false;
        }
        object_->file_size = *size;
        return true;
    }

    // The RomFS reads up to its end; a save file as far as the host file goes.
    NativeA32HostResult Read() {
        const std::optional<Transfer> t = ReadTransfer<FileReadParams>();
        if (!t) {
            return Fail(kMalformedRequest, "unreadable-request");
        }
        // Bits 2 and 3 of the descriptor must be set and bit 0 clear, while bit 1 is ignored, so a
        // low digit of C or E passes. A read of zero bytes needs no writable memory.
        const bool buffer_ok = (t->descriptor & 0xD) == 0xC && (t->size == 0 || memory.IsWritable(t->address, t->size));
        const bool mode_ok = romfs_ || (object_->file_open_mode & kOpenRead) != 0;
        if (const std::optional<NativeA32HostResult> refused = CheckTransfer(*t, buffer_ok, mode_ok)) {
            return *refused;
        }
        std::uint64_t count = t->size;
        // Cuts the read at the end of the served part, since the host file may go on beyond it.
        // With a size of 1000, asking for 256 bytes at 900 gives 100; at or past 1000 it gives 0,
        // which also keeps the subtraction from wrapping.
        if (romfs_) {
            count =
                t->offset >= object_->file_size ? 0 : std::min<std::uint64_t>(t->size, object_->file_size - t->offset);
        }
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
        if (!ReadFromBacking(t->offset, buffer, &count)) {
            return Fail(kHostIoFailure, "backend-read-failed", t->offset, t->size);
        }
        // Only the bytes delivered are copied, so after a short read the rest of the guest's
        // buffer keeps its contents. The reply carries the same count.
        if (!memory.WriteBytes(t->address, std::span<const std::uint8_t>(buffer.data(), count))) {
            return Fail(kMalformedRequest, "target-write-failed", t->offset, t->size);
        }
        return Finish(FileCommand::Read, {0, static_cast<std::uint32_t>(count)}, {t->descriptor, t->address}, "Read");
    }

    NativeA32HostResult Write() {
        const std::optional<Transfer> t = ReadTransfer<FileWriteParams>();
        if (!t) {
            return Fail(kMalformedRequest, "unreadable-request");
        }
        // The mirror of the test in Read: bits 1 and 3 must be set and bit 0 clear, with bit 2
        // ignored, so A or E passes. The guest memory is only read here, so it needs to be mapped
        // but not writable.
        const bool buffer_ok = (t->descriptor & 0xB) == 0xA && (t->size == 0 || memory.IsMapped(t->address, t->size));
        const bool mode_ok = save_ && (object_->file_open_mode & kOpenWrite) != 0;
        if (const std::optional<NativeA32HostResult> refused = CheckTransfer(*t, buffer_ok, mode_ok)) {
            return *refused;
        }
        // The guest's bytes are copied completely before the file is touched, so an unreadable
        // source changes nothing in it.
        std::vector<std::uint8_t> buffer(t->size);
        if (!memory.ReadBytes(t->address, buffer)) {
            return Fail(kMalformedRequest, "source-read-failed", t->offset, t->size);
        }
        if (object_->backing_file) {
            std::uint64_t written = 0;
            // A short write counts as a failure even if the backend itself reports success,
            // because the reply always states the full size.
            if (!object_->backing_file->Write(t->offset, buffer, &written) || written != t->size) {
                return Fail(kHostIoFailure, "backend-write-failed", t->offset, t->size);
            }
            object_->file_size = object_->backing_file->GetSize();
        } else {
            std::uint64_t new_size = 0;
            const FsSaveChange change = object_->save_file->Write(t->offset, buffer, &new_size);
            if (change != FsSaveChange::Ok) {
                return FailChange(change, "backend-write-failed", t->offset, t->size);
            }
            object_->file_size = new_size;
        }
        return Finish(FileCommand::Write, {0, t->size}, {t->descriptor, t->address}, "Write");
    }

    // Answers from the size that RefreshSaveFileSize stored just before dispatch. It goes out low
    // word first: 0x180000000 becomes 0x80000000 and then 1.
    NativeA32HostResult GetSize() {
        const std::uint64_t size = object_->file_size;
        return Finish(FileCommand::GetSize,
                      {0, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size >> 32)}, {}, "GetSize");
    }

    NativeA32HostResult SetSize() {
        const std::optional<FileSetSizeParams> params = ReadParams<FileSetSizeParams>();
        if (!params) {
            return Fail(kMalformedRequest, "unreadable-size");
        }
        const std::uint64_t size = JoinRequestWords(params->size_low, params->size_high);
        // Checked before the range, so a session without write access gets the open-mode result
        // even for an absurd size.
        if (romfs_ || !save_ || (object_->file_open_mode & kOpenWrite) == 0) {
            return Fail(kOpenModeForbids, "open-mode", 0, size);
        }
        if (size > kMaxSigned) {
            return Fail(kOutOfRange, "size-overflow", 0, size);
        }
        // A backend file reports only success or failure, so its failures become IoError. An
        // out-of-space result can come only from the shared save file.
        const FsSaveChange change =
            object_->backing_file ? (object_->backing_file->SetSize(size) ? FsSaveChange::Ok : FsSaveChange::IoError)
                                  : object_->save_file->Resize(size);
        if (change != FsSaveChange::Ok) {
            return FailChange(change, "backend-resize-failed", 0, size);
        }
        object_->file_size = size;
        return Finish(FileCommand::SetSize, {0}, {}, "SetSize");
    }

    // A save file's changes become durable first; if that fails the session stays open with them.
    NativeA32HostResult Close() {
        if (!CommitSaveFile()) {
            return Fail(kHostIoFailure, "backend-write-failed");
        }
        // Done only after the commit succeeded, since dropping save_file releases this session's
        // hold on the pending changes. The handle itself stays valid; file_closed makes
        // HandleRomFsRequest refuse later requests on it.
        object_->backing_file.reset();
        object_->romfs_backing_file.reset();
        object_->save_file.reset();
        object_->file_closed = true;
        return Finish(FileCommand::Close, {0}, {}, "Close");
    }

    NativeA32HostResult Flush() {
        if (!CommitSaveFile()) {
            return Fail(kHostIoFailure, "backend-write-failed");
        }
        return Finish(FileCommand::Flush, {0}, {}, "Flush");
    }

private:
    // The save file every session on the same host file shares. The path is resolved again for every
    // request, so a file replaced by a link out of the save folder is no longer reached.
    bool SaveFile() {
        std::shared_ptr<FsSaveFile> file = host.SaveArchive().File(object_->file_path);
        if (!file) {
            return false;
        }
        object_->save_file = std::move(file);
        return true;
    }

    // A session without a save_file, such as one on the RomFS, has nothing to commit and succeeds.
    bool CommitSaveFile() { return !object_->save_file || object_->save_file->Commit(); }

    // Expects a change that has already failed. Running out of space keeps its own result and
    // reason; whatever else went wrong is reported with the caller's reason.
    NativeA32HostResult FailChange(FsSaveChange change, const char* reason, std::uint64_t offset,
                                   std::uint64_t length) {
        if (change == FsSaveChange::OutOfSpace) {
            return Fail(kOutOfSpace, "out-of-space", offset, length);
        }
        return Fail(kHostIoFailure, reason, offset, length);
    }

    // What a Read or Write asks: the file offset and the guest buffer of `size` bytes.
    struct Transfer {
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
        std::uint32_t descriptor = 0;
        std::uint32_t address = 0;
    };

    // Read and Write have separate parameter records with the same field names, so one template
    // brings both into a Transfer. It is empty when the parameters can't be read.
    template <IpcWordRecord Params>
    std::optional<Transfer> ReadTransfer() const {
        const std::optional<Params> p = ReadParams<Params>();
        if (!p) {
            return std::nullopt;
        }
        return Transfer{JoinRequestWords(p->offset_low, p->offset_high), p->size, p->buffer_descriptor,
                        p->buffer_address};
    }

    // The checks Read and Write share, in the order the failures are reported; empty when they pass.
    std::optional<NativeA32HostResult> CheckTransfer(const Transfer& t, bool buffer_ok, bool mode_ok) {
        // The descriptor carries the mapped size from bit 4 up, and it must cover the request:
        // 0x1000C >> 4 is 0x1000, so up to 4096 bytes are allowed.
        if (!buffer_ok || (t.descriptor >> 4) < t.size) {
            return Fail(kMalformedRequest, "invalid-mapped-buffer", t.offset, t.size);
        }
        if (!mode_ok) {
            return Fail(kOpenModeForbids, "open-mode", t.offset, t.size);
        }
        // Written as subtractions from the limit so that no sum can wrap while it is being
        // checked. The first test must stay first, as the other two subtract the offset.
        if (t.offset > kMaxSigned || t.size > kMaxSigned - t.offset || object_->file_offset > kMaxSigned - t.offset) {
            return Fail(kOutOfRange, "offset-overflow", t.offset, t.size);
        }
        return std::nullopt;
    }

    // Reads from the session's backing file at `offset`; `count` becomes what was delivered.
    bool ReadFromBacking(std::uint64_t offset, std::vector<std::uint8_t>& buffer, std::uint64_t* count) {
        RuntimeProfileCounters& counters = host.runtime_profile_;
        // Only RomFS reads are counted, and the clock isn't read at all while profiling is off.
        const bool profile = romfs_ && host.config_.collect_service_profile;
        const std::uint64_t started = profile ? SteadyNanoseconds() : 0;
        if (profile) {
            ++counters.romfs_read_calls;
        }
        bool ok = true;
        if (object_->backing_file) {
            std::uint64_t delivered = 0;
            // A count larger than the buffer is treated as a failure, because Read uses the count
            // as the length of a span over that buffer.
            ok = object_->backing_file->Read(object_->file_offset + offset, buffer, &delivered) &&
                 delivered <= buffer.size();
            *count = ok ? delivered : 0;
        } else if (romfs_) {
            // Opened on demand if the session has none yet, then kept for later reads. This branch
            // leaves count alone, so a successful read stands for the full length that Read
            // already cut to the end of the file.
            if (!object_->romfs_backing_file) {
                object_->romfs_backing_file = std::make_shared<RomFsBackingFile>(object_->file_path);
            }
            bool reopened = false;
            ok = object_->romfs_backing_file->Read(object_->file_offset + offset, buffer, &reopened);
            if (profile && reopened) {
                ++counters.romfs_stream_open_calls;
            }
        } else {
            std::uint64_t delivered = 0;
            ok = object_->save_file->Read(offset, buffer, &delivered);
            *count = delivered;
        }
        if (profile) {
            // Time is added for failed reads too, but bytes only for successful ones.
            counters.romfs_read_nanoseconds += SteadyNanoseconds() - started;
            if (ok) {
                counters.romfs_read_bytes += *count;
            }
        }
        return ok;
    }

    // Writes the reply and only then extends the event name, so the command's name marks requests
    // whose reply was written. The first list holds plain result words, the second the buffer
    // descriptor and address handed back to the guest.
    NativeA32HostResult Finish(FileCommand command, std::initializer_list<std::uint32_t> normal,
                               std::initializer_list<std::uint32_t> translate, const char* name) {
        if (!Reply(command, normal, translate)) {
            return Fail(kHostIoFailure, "reply-write-failed");
        }
        event.name += std::string(":") + name;
        return Served();
    }

    // Must stay declared before the two flags: members are initialised in declaration order, and
    // both flags read the type through object_, the constructor's argument having been moved from
    // by then.
    const std::shared_ptr<KernelObject> object_;
    const bool romfs_;
    const bool save_;
};

// Serves the save-file sessions as well as the RomFS. The checks run from the handle to the closed
// flag, the header, the reply space and the file size, and only then is the command carried out.
NativeA32HostResult NativeA32DmrHostServices::HandleRomFsRequest(GuestState& state, NativeA32Memory& memory,
                                                                 NativeA32HostContext& context,
                                                                 const std::string& session,
                                                                 std::uint32_t command_buffer,
                                                                 NativeA32DmrSvcEvent& event) {
    const HandleRecord* record = LookupHandle(state.r[0]);
    if (record == nullptr || !record->object || record->object->file_path.empty()) {
        return FailFsRequest(state, memory, command_buffer, session, event, kInvalidSession, "invalid-file-handle", 0,
                             0);
    }
    FileRequest request(*this, state, memory, context, session, command_buffer, event, record->object);
    if (record->object->file_closed) {
        return request.Fail(kFileClosed, "closed-file");
    }
    if (!request.ReadHeader()) {
        return request.Fail(kMalformedRequest, "unreadable-header");
    }
    const std::uint32_t header = request.header;
    // The reply's length in bytes, header word included: Read and Write return two result words
    // and two buffer words, so 5 * 4 = 20; GetSize returns three result words, so 16; the others
    // return one, so 8.
    const std::size_t reply_bytes = header == kFileReadRequest || header == kFileWriteRequest ? 20
                                    : header == kFileGetSizeRequest                           ? 16
                                                                                              : 8;
    // Tested before the command runs, so that a write or resize isn't carried out when there is no
    // room to report it.
    if (!memory.IsWritable(command_buffer, reply_bytes)) {
        return request.Fail(kHostIoFailure, "unwritable-command-buffer");
    }
    // Comes before the dispatch because sessions can share a save file, and another one may have
    // changed its size since this session's last request.
    if (!request.RefreshSaveFileSize()) {
        return request.Fail(kHostIoFailure, "stat-failed");
    }
    switch (header) {
        case kFileReadRequest:
            return request.Read();
        case kFileWriteRequest:
            return request.Write();
        case kFileGetSizeRequest:
            return request.GetSize();
        case kFileSetSizeRequest:
            return request.SetSize();
        case kFileCloseRequest:
            return request.Close();
        case kFileFlushRequest:
            return request.Flush();
        default:
            return request.Fail(kUnknownCommand, "unsupported-file-command");
    }
}

}  // namespace WexorNativeGame
