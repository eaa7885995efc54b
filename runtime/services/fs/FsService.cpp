// fs:USER: the save-data archive on a host folder (or a file backend), and the opening of file sessions.
// OpenFileDirectly (the RomFS) and the file sessions themselves are in FsFileSession.cpp.

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "runtime/services/fs/FsLowPath.h"
#include "runtime/services/fs/FsRequests.h"
#include "runtime/services/fs/FsResults.h"
#include "runtime/services/fs/FsSaveArchive.h"
#include "runtime/services/fs/FsSaveFile.h"
#include "runtime/services/fs/NativeA32DmrFileBackend.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "runtime/services/kernel/ServiceRequest.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;
using namespace fs_result;

// Serves the save-data commands of a guest's file-system session. HandleFsRequest reads the
// header, makes sure a reply can be written and hands the request to an FsRequest handler, which
// checks the parameters, does the work, writes the reply and describes the request in the event.
// OpenArchive has to come before the file commands: it prepares the root and records a handle in
// `archives_`, where ResolvePath looks it up. The work goes to the file backend when one is
// configured, else to the one FsSaveArchive that SaveArchive creates on first use.
constexpr std::uint32_t kProcessIdDescriptor = 0x20;
constexpr std::uint32_t kSaveDataArchive = 4;
constexpr std::uint32_t kOpenRead = 1;
constexpr std::uint32_t kOpenWrite = 2;
constexpr std::uint32_t kOpenCreate = 4;
// The mode a backend file is created with by CreateFile: read, write, create and truncate.
constexpr std::uint32_t kCreateFileMode = 15;

constexpr std::uint32_t kFileSessionMode = kOpenRead | kOpenWrite;
constexpr char kSaveFileSession[] = "client_session:file:savedata";
constexpr char kBackendSaveRoot[] = "save";

// Static-buffer descriptors: the buffer kind in the low bits, the size from bit 14 on.
bool PathDescriptorMatches(std::uint32_t descriptor, std::uint32_t size, std::uint32_t kind_mask) {
    // A size of 12 with kind 2 is 0x30002 (12 << 14, plus 2). The mask decides about bits 10 to
    // 13: 0x3FF ignores them, so 0x30402 still passes, while 0x3FFF demands that they are zero.
    return (descriptor & kind_mask) == 2 && StaticBufferDescriptorSize(descriptor) == size;
}

// Goes by the command id alone, so that Unmatched can tell a known command with the wrong word
// counts from an unknown one.
bool IsKnownFsCommand(std::uint32_t header) {
    switch (static_cast<FsCommand>(IpcCommandId(header))) {
        case FsCommand::Initialize:
        case FsCommand::OpenFile:
        case FsCommand::OpenFileDirectly:
        case FsCommand::DeleteFile:
        case FsCommand::CreateFile:
        case FsCommand::OpenArchive:
        case FsCommand::ControlArchive:
        case FsCommand::CloseArchive:
            return true;
        default:
            return false;
    }
}

// An empty buffer passes whatever its address, since it has no bytes to reach.
bool BufferMapped(const NativeA32Memory& memory, std::uint32_t address, std::uint32_t size) {
    return size == 0 || memory.IsMapped(address, size);
}

std::uint32_t DeleteResult(FsSaveResult result) {
    switch (result) {
        case FsSaveResult::Ok:
            return 0;
        case FsSaveResult::NotFound:
            return kFileNotFound;
        default:
            return kRefused;
    }
}

std::uint32_t CreateResult(FsSaveResult result) {
    switch (result) {
        case FsSaveResult::Ok:
            return 0;
        case FsSaveResult::AlreadyExists:
            return kFileExists;
        case FsSaveResult::Refused:
            return kRefused;  // the path leaves the save folder through a link
        case FsSaveResult::OutOfSpace:
            return kOutOfSpace;
        // NotFound lands here with IoError, since a file that could not be created is a host
        // failure and not a missing file.
        default:
            return kHostIoFailure;
    }
}

}  // namespace

// Lives for one request, on the stack of HandleFsRequest. A handler ends either in Served, after a
// reply that may itself carry an error result, or in Fail, directly or through Unmatched, which
// passes on a reason.
class NativeA32DmrHostServices::FsRequest : public ServiceRequest {
public:
    FsRequest(NativeA32DmrHostServices& host, GuestState& state, NativeA32Memory& memory, NativeA32HostContext& context,
              const std::string& session, std::uint32_t command_buffer, NativeA32DmrSvcEvent& event)
        : ServiceRequest(host, state, memory, context, session, command_buffer, event),
          backend_(host.config_.file_backend) {}

    NativeA32HostResult Fail(std::uint32_t result, const char* reason, std::uint64_t length = 0) {
        return host.FailFsRequest(state, memory, command_buffer, session, event, result, reason, 0, length);
    }

    // A request whose words do not fit its command, or a command this service does not know.
    NativeA32HostResult Unmatched() {
        const bool known = IsKnownFsCommand(header);
        return Fail(known ? kMalformedRequest : kUnknownCommand,
                    known ? "malformed-fs-request" : "unsupported-fs-command");
    }

    NativeA32HostResult Initialize() {
        const std::optional<FsInitializeParams> params = ReadParams<FsInitializeParams>();
        // The reply comes last in this chain, so that it is written for a well-formed request and
        // no other.
        if (!params || params->process_id_descriptor != kProcessIdDescriptor || !Reply(FsCommand::Initialize, {0})) {
            return Unmatched();
        }
        event.name += ":Initialize";
        return Served();
    }

    // Only the save-data archive opens; its root is the save folder or the backend's "save".
    NativeA32HostResult OpenArchive() {
        const std::optional<FsOpenArchiveParams> params = ReadParams<FsOpenArchiveParams>();
        if (!params || !PathDescriptorMatches(params->path_descriptor, params->path_size, 0x3FF) ||
            !BufferMapped(memory, params->path_address, params->path_size)) {
            return Unmatched();
        }
        // From here the request is well formed but may ask for something that is not served, hence
        // a result of its own in place of Unmatched.
        if (params->archive_id != kSaveDataArchive || params->path_type != kFsLowPathEmpty || params->path_size != 1) {
            return Fail(kPathNotAccepted, "unsupported-archive-path");
        }
        std::filesystem::path root;
        if (backend_ != nullptr) {
            if (!backend_->PrepareSaveRoot()) {
                return Fail(kHostIoFailure, "save-root-open-failed");
            }
            root = kBackendSaveRoot;
        } else {
            if (host.config_.save_data_directory.empty()) {
                return Fail(kPathNotAccepted, "unsupported-archive-path");
            }
            // The root has to be ready before a handle for it exists, as the handle is what lets
            // the file commands reach the folder. This also fails while another archive of this
            // process writes the same folder.
            if (!host.SaveArchive().PrepareRoot()) {
                return Fail(kHostIoFailure, "save-root-open-failed");
            }
            root = host.config_.save_data_directory;
        }
        // The 64-bit handle travels as two words, low first: 0x100000002 goes out as 2 and 1, and
        // JoinRequestWords puts them together again in later requests. The counter moves on even
        // if the reply fails, so that number is not handed out again.
        const std::uint64_t handle = host.next_archive_handle_++;
        host.archives_.push_back({handle, kSaveDataArchive, root});
        if (!Reply(FsCommand::OpenArchive,
                   {0, static_cast<std::uint32_t>(handle), static_cast<std::uint32_t>(handle >> 32)})) {
            // The guest did not receive this handle, so its record, still the last one, is taken
            // back.
            host.archives_.pop_back();
            return Fail(kHostIoFailure, "save-root-open-failed");
        }
        event.name += ":OpenArchive:SaveData";
        event.detail = kSaveDataArchive;
        return Served();
    }

    NativeA32HostResult OpenFile() {
        const std::optional<FsOpenFileParams> params = ReadParams<FsOpenFileParams>();
        if (!params || !PathDescriptorMatches(params->path_descriptor, params->path_size, 0x3FF)) {
            return Unmatched();
        }
        const FsOpenFileParams& p = *params;
        const SavePath target = ResolvePath(p.archive_low, p.archive_high, p.path_type, p.path_size, p.path_address);
        std::uint32_t result = target.result;
        std::uint32_t handle = 0;
        // Room in the handle table is checked before the open, because opening can create the file
        // and a full table would leave it behind with no session.
        if (result == 0 && host.HandleRoom() == 0) {
            result = NativeA32DmrHostServices::kOutOfHandlesResult;
        } else if (result == 0) {
            const bool save = target.archive->archive_id == kSaveDataArchive;
            // For save data, asking to write is enough to create: flags 2 and 5 create a missing
            // file, flag 1 does not.
            const bool create = (p.flags & kOpenCreate) != 0 || (save && (p.flags & kOpenWrite) != 0);
            std::shared_ptr<KernelObject> object = OpenSaveFile(target.relative, p.flags, create);
            // Every failed open, a refused link or a full archive included, reaches the guest as
            // file not found.
            result = object ? 0 : kFileNotFound;
            if (object) {
                handle = host.CreateHandle(std::move(object));
            }
        }
        if (!Reply(FsCommand::OpenFile, {result}, {kIpcMoveHandleDescriptor, handle})) {
            // The guest did not learn the handle and could not close it, so it is closed here.
            if (handle != 0) {
                host.CloseHandle(handle);
            }
            return Unmatched();
        }
        event.name += ":OpenFile:" + DescribeLowPath(memory, p.path_type, p.path_size, p.path_address) + ":mode=0x" +
                      LowerHex(p.flags) + ":attrs=0x" + LowerHex(p.attributes);
        event.detail = result;
        return Served();
    }

    NativeA32HostResult DeleteFile() {
        const std::optional<FsDeleteFileParams> params = ReadParams<FsDeleteFileParams>();
        std::uint32_t result = 0;
        if (!params || !PathDescriptorMatches(params->path_descriptor, params->path_size, 0x3FFF)) {
            // Unlike in OpenFile and CreateFile, a malformed request is answered in the reply with
            // this result and does not go through Unmatched.
            result = kPathNotAccepted;
        } else {
            const FsDeleteFileParams& p = *params;
            const SavePath target =
                ResolvePath(p.archive_low, p.archive_high, p.path_type, p.path_size, p.path_address);
            result = target.result;
            // The result is tested first in each branch because `target.archive` may be the end
            // iterator when it is not 0.
            if (result == 0 && target.archive->archive_id != kSaveDataArchive) {
                result = kRefused;
            } else if (result == 0 && backend_ != nullptr) {
                const std::string text = target.relative.generic_string();
                bool existed = false;
                // The backend tells failure and absence apart: a failed call is refused, while one
                // that worked but met no file gives not found.
                result = !backend_->DeleteFile(text.data(), text.size(), &existed) ? kRefused
                         : existed                                                 ? 0
                                                                                   : kFileNotFound;
            } else if (result == 0) {
                result = DeleteResult(host.SaveArchive().DeleteFile(target.relative));
            }
        }
        if (!Reply(FsCommand::DeleteFile, {result})) {
            return Unmatched();
        }
        event.name += ":DeleteFile";
        // `params` is empty when the request could not be read, and that case gets this far too.
        if (params) {
            event.name += ":" + DescribeLowPath(memory, params->path_type, params->path_size, params->path_address);
        }
        event.detail = result;
        return Served();
    }

    // An existing file answers "exists" and stays as it is; other failures fail the request.
    NativeA32HostResult CreateFile() {
        const std::optional<FsCreateFileParams> params = ReadParams<FsCreateFileParams>();
        if (!params || !PathDescriptorMatches(params->path_descriptor, params->path_size, 0x3FF)) {
            return Unmatched();
        }
        const FsCreateFileParams& p = *params;
        // Read as signed, so a high word with its top bit set is negative and ends as out of
        // range: two words of 0xFFFFFFFF give -1, while a low word of 0x1000 and a high word of 0
        // give 4096.
        const auto size = static_cast<std::int64_t>(JoinRequestWords(p.size_low, p.size_high));
        const SavePath target = ResolvePath(p.archive_low, p.archive_high, p.path_type, p.path_size, p.path_address);
        std::uint32_t result = target.result;
        if (result == 0 && target.archive->archive_id != kSaveDataArchive) {
            result = kRefused;
        } else if (result == 0 && size < 0) {
            result = kOutOfRange;
        } else if (result == 0 && backend_ != nullptr) {
            result = CreateBackendFile(target.relative, static_cast<std::uint64_t>(size));
        } else if (result == 0) {
            result = CreateResult(host.SaveArchive().CreateFile(target.relative, static_cast<std::uint64_t>(size)));
        }
        const std::string described = DescribeLowPath(memory, p.path_type, p.path_size, p.path_address);
        if (result != 0 && result != kFileExists) {
            event.name += ":CreateFile:" + described;
            return Fail(result, "create-file-failed", static_cast<std::uint64_t>(size));
        }
        if (!Reply(FsCommand::CreateFile, {result})) {
            return Unmatched();
        }
        event.name +=
            ":CreateFile:" + described + ":size=" + std::to_string(size) + ":attrs=" + std::to_string(p.attributes);
        event.detail = result;
        return Served();
    }

    // Action 0 commits the save data; the output buffer comes back zeroed.
    NativeA32HostResult ControlArchive() {
        const std::optional<FsControlArchiveParams> params = ReadParams<FsControlArchiveParams>();
        if (!params) {
            return Unmatched();
        }
        const FsControlArchiveParams& p = *params;
        const std::uint64_t handle = JoinRequestWords(p.archive_low, p.archive_high);
        // The low bits mark the direction, 0xA for input and 0xC for output, and the size sits
        // above them: 32 bytes give 0x20A and 0x20C. The arithmetic is in 64 bits because a size
        // of 0x10000000 times 16 would wrap to 0 in 32 bits and match a bare 0xA.
        if (static_cast<std::uint64_t>(p.input_descriptor) != static_cast<std::uint64_t>(p.input_size) * 16 + 0xA ||
            static_cast<std::uint64_t>(p.output_descriptor) != static_cast<std::uint64_t>(p.output_size) * 16 + 0xC ||
            !BufferMapped(memory, p.input_address, p.input_size) ||
            !BufferMapped(memory, p.output_address, p.output_size)) {
            return Unmatched();
        }
        const auto archive = FindArchive(handle);
        const bool exists = archive != host.archives_.end();
        // `exists` stands before the dereference, as an unknown handle leaves `archive` at the
        // end.
        const bool commit = p.action == 0 && exists && archive->archive_id == kSaveDataArchive;
        std::uint32_t result = exists ? 0 : kArchiveNotFound;
        // The output is cleared before the commit, so a buffer that cannot be written stops the
        // request while the save is still untouched.
        if (exists && p.output_size != 0 && !memory.Fill(p.output_address, p.output_size, 0)) {
            return Unmatched();
        }
        // The game's commit is where what it wrote becomes the save.
        if (commit && backend_ == nullptr && !host.CommitSaveData()) {
            result = kHostIoFailure;
        }
        if (!Reply(FsCommand::ControlArchive, {result})) {
            return Unmatched();
        }
        // Runs after a commit that succeeded and was answered. With a backend CommitSaveData is
        // not called, yet the callback still runs.
        if (commit && result == 0 && host.config_.save_data_committed) {
            host.config_.save_data_committed();
        }
        event.name += ":ControlArchive:handle=0x" + LowerHex(handle) + ":action=0x" + LowerHex(p.action) +
                      ":input=" + std::to_string(p.input_size) + ":output=" + std::to_string(p.output_size) +
                      ":result=0x" + LowerHex(result);
        event.detail = result;
        return Served();
    }

    NativeA32HostResult CloseArchive() {
        const std::optional<FsCloseArchiveParams> params = ReadParams<FsCloseArchiveParams>();
        if (!params) {
            return Unmatched();
        }
        const std::uint64_t handle = JoinRequestWords(params->archive_low, params->archive_high);
        const auto archive = FindArchive(handle);
        const std::uint32_t result = archive != host.archives_.end() ? 0 : kArchiveNotFound;
        if (!Reply(FsCommand::CloseArchive, {result})) {
            return Unmatched();
        }
        // Erased after the reply, so a reply that fails leaves the archive open. Only the record
        // goes: file sessions opened through it are not touched here.
        if (archive != host.archives_.end()) {
            host.archives_.erase(archive);
        }
        event.name += ":CloseArchive:handle=0x" + LowerHex(handle) + ":result=0x" + LowerHex(result);
        event.detail = result;
        return Served();
    }

private:
    // Gives the end iterator for an unknown handle. The iterator must not be kept across a change
    // to `archives_`.
    std::vector<ArchiveRecord>::iterator FindArchive(std::uint64_t handle) {
        return std::find_if(host.archives_.begin(), host.archives_.end(),
                            [handle](const ArchiveRecord& record) { return record.handle == handle; });
    }

    // The open archive a request names and the save-data path it asks for inside it.
    struct SavePath {
        std::uint32_t result = 0;  // kArchiveNotFound or kPathNotAccepted when either is missing
        std::vector<ArchiveRecord>::iterator archive;
        std::filesystem::path relative;
    };

    SavePath ResolvePath(std::uint32_t archive_low, std::uint32_t archive_high, std::uint32_t path_type,
                         std::uint32_t path_size, std::uint32_t path_address) {
        SavePath target;
        // The archive is looked up before the path is decoded, so a request wrong in both is told
        // of the archive.
        target.archive = FindArchive(JoinRequestWords(archive_low, archive_high));
        if (target.archive == host.archives_.end()) {
            target.result = kArchiveNotFound;
            return target;
        }
        std::optional<std::filesystem::path> relative =
            DecodeArchiveRelativePath(memory, path_type, path_size, path_address);
        if (!relative) {
            target.result = kPathNotAccepted;
            return target;
        }
        target.relative = std::move(*relative);
        return target;
    }

    // A save-file session on the backend or the save folder; empty when the file cannot be opened.
    std::shared_ptr<KernelObject> OpenSaveFile(const std::filesystem::path& relative, std::uint32_t flags,
                                               bool create) {
        auto object = std::make_shared<KernelObject>();
        object->type = kSaveFileSession;
        object->file_offset = 0;
        object->file_open_mode = flags;
        object->file_closed = false;
        if (backend_ != nullptr) {
            const std::string text = relative.generic_string();
            // Of the guest's flags only read and write pass through; the create bit comes from the
            // caller's decision, so flags 2 for a save become mode 6.
            const std::uint32_t mode = (flags & kFileSessionMode) | (create ? kOpenCreate : 0);
            std::shared_ptr<NativeA32DmrFile> file;
            if (!backend_->OpenFile(NativeA32DmrFileBackend::kKindSaveData, text.data(), text.size(), mode, &file) ||
                !file) {
                return nullptr;
            }
            // A backend session keeps the relative path; a folder session keeps the host path that
            // OpenFile gave, which is what FsSaveArchive::File takes to find the shared working
            // file.
            object->file_path = relative;
            object->file_size = file->GetSize();
            object->backing_file = std::move(file);
            return object;
        }
        std::filesystem::path host_path;
        std::uint64_t size = 0;
        if (host.SaveArchive().OpenFile(relative, create, &host_path, &size) != FsSaveResult::Ok) {
            return nullptr;
        }
        object->file_path = std::move(host_path);
        object->file_size = size;
        return object;
    }

    // Looks for an existing file with a read-only open first, because kCreateFileMode includes
    // truncation and would empty it.
    std::uint32_t CreateBackendFile(const std::filesystem::path& relative, std::uint64_t size) {
        const std::string text = relative.generic_string();
        std::shared_ptr<NativeA32DmrFile> file;
        if (backend_->OpenFile(NativeA32DmrFileBackend::kKindSaveData, text.data(), text.size(), kOpenRead, &file)) {
            return kFileExists;
        }
        file.reset();
        const bool created = backend_->OpenFile(NativeA32DmrFileBackend::kKindSaveData, text.data(), text.size(),
                                                kCreateFileMode, &file) &&
                             file && file->SetSize(size);
        return created ? 0 : kHostIoFailure;
    }

    // Null means that the save folder is used. Taken once, so a request stays with one of the two
    // throughout.
    NativeA32DmrFileBackend* const backend_;
};

// One archive serves all requests, so that sessions share its working copies and its count of the
// space used. Folder and capacity are taken from the configuration at the first call; later
// changes there do not reach it. It is held by a shared_ptr because the files it hands out keep it
// alive.
FsSaveArchive& NativeA32DmrHostServices::SaveArchive() {
    if (!save_archive_) {
        save_archive_ = std::make_shared<FsSaveArchive>(config_.save_data_directory, config_.save_data_capacity);
    }
    return *save_archive_;
}

// Without an archive no file was opened through it, so there is nothing to commit and none is
// created for it.
bool NativeA32DmrHostServices::CommitSaveData() {
    return !save_archive_ || save_archive_->CommitAll();
}

void NativeA32DmrHostServices::WriteFsRequestSummary() const {
    std::fprintf(stderr, "KESTROWE_FS_REQUEST_SUMMARY unserved=%llu\n",
                 static_cast<unsigned long long>(runtime_profile_.fs_unserved_requests));
    std::fflush(stderr);
}

NativeA32HostResult NativeA32DmrHostServices::HandleFsRequest(GuestState& state, NativeA32Memory& memory,
                                                              NativeA32HostContext& context, const std::string& session,
                                                              std::uint32_t command_buffer,
                                                              NativeA32DmrSvcEvent& event) {
    FsRequest request(*this, state, memory, context, session, command_buffer, event);
    if (!request.ReadHeader()) {
        return request.Fail(kMalformedRequest, "unreadable-header");
    }
    const std::uint32_t header = request.header;
    // OpenFile and OpenArchive answer with four words: header, result and a pair, either
    // descriptor and handle or the two halves of an archive handle. A reply of header and result
    // alone takes 8 bytes. Checking before the dispatch keeps a command from taking effect when
    // its reply has nowhere to go.
    const bool wide_reply =
        header == kFsOpenFileRequest || header == kFsOpenFileDirectlyRequest || header == kFsOpenArchiveRequest;
    if (!memory.IsWritable(command_buffer, wide_reply ? 16 : 8)) {
        return request.Fail(kHostIoFailure, "unwritable-command-buffer");
    }
    // Compares the whole header, word counts included, so a known command with other counts
    // reaches the default and is reported as malformed.
    switch (header) {
        case kFsInitializeRequest:
            return request.Initialize();
        case kFsOpenArchiveRequest:
            return request.OpenArchive();
        case kFsOpenFileRequest:
            return request.OpenFile();
        case kFsOpenFileDirectlyRequest:
            return HandleFsOpenFileDirectly(state, memory, context, session, command_buffer, event);
        case kFsDeleteFileRequest:
            return request.DeleteFile();
        case kFsCreateFileRequest:
            return request.CreateFile();
        case kFsControlArchiveRequest:
            return request.ControlArchive();
        case kFsCloseArchiveRequest:
            return request.CloseArchive();
        default:
            return request.Unmatched();
    }
}

}  // namespace WexorNativeGame
