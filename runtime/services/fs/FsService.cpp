// fs:USER: the save-data archive on a host folder (or a file backend), and the opening of file sessions.
// OpenFileDirectly (the RomFS) and the file sessions themselves are in FsFileSession.cpp.

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "runtime/services/fs/FsLowPath.h"
#include "runtime/services/fs/FsResults.h"
#include "runtime/services/fs/FsSaveArchive.h"
#include "runtime/services/fs/NativeA32DmrFileBackend.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrReplyWords.h"
#include "runtime/services/kernel/NativeA32DmrText.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;
using namespace fs_result;

constexpr std::uint32_t kInitialize = 0x08010002;
constexpr std::uint32_t kOpenFile = 0x080201C2;
constexpr std::uint32_t kOpenFileDirectly = 0x08030204;
constexpr std::uint32_t kDeleteFile = 0x08040142;
constexpr std::uint32_t kCreateFile = 0x08080202;
constexpr std::uint32_t kOpenArchive = 0x080C00C2;
constexpr std::uint32_t kControlArchive = 0x080D0144;
constexpr std::uint32_t kCloseArchive = 0x080E0080;

constexpr std::uint32_t kProcessIdDescriptor = 0x20;
constexpr std::uint32_t kHandleDescriptor = 0x10;
constexpr std::uint32_t kSaveDataArchive = 4;
constexpr std::uint32_t kOpenRead = 1;
constexpr std::uint32_t kOpenWrite = 2;
constexpr std::uint32_t kOpenCreate = 4;

constexpr std::uint32_t kFileSessionMode = kOpenRead | kOpenWrite;
constexpr char kSaveFileSession[] = "client_session:file:savedata";
constexpr char kBackendSaveRoot[] = "save";

// Static-buffer descriptors: the buffer kind in the low bits, the size from bit 14 on.
bool PathDescriptorMatches(std::uint32_t descriptor, std::uint32_t size, std::uint32_t kind_mask) {
    return (descriptor & kind_mask) == 2 && StaticBufferDescriptorSize(descriptor) == size;
}

bool IsKnownFsCommand(std::uint32_t header) {
    switch (header >> 16) {
        case 0x0801:
        case 0x0802:
        case 0x0803:
        case 0x0804:
        case 0x0808:
        case 0x080C:
        case 0x080D:
        case 0x080E:
            return true;
        default:
            return false;
    }
}

bool BufferMapped(const NativeA32Memory& memory, std::uint32_t address, std::uint32_t size) {
    return size == 0 || memory.IsMapped(address, size);
}

}  // namespace

void NativeA32DmrHostServices::WriteFsRequestSummary() const {
    std::fprintf(stderr, "KESTROWE_FS_REQUEST_SUMMARY unserved=%llu\n",
                 static_cast<unsigned long long>(runtime_profile_.fs_unserved_requests));
    std::fflush(stderr);
}

NativeA32HostResult NativeA32DmrHostServices::HandleFsRequest(GuestState& state, NativeA32Memory& memory,
                                                              NativeA32HostContext& context, const std::string& session,
                                                              std::uint32_t command_buffer,
                                                              NativeA32DmrSvcEvent& event) {
    std::uint32_t header = 0;
    if (!ReadRequestWord(memory, command_buffer, 0, &header)) {
        return FailFsRequest(state, memory, command_buffer, session, event, kMalformedRequest, "unreadable-header", 0,
                             0);
    }
    const bool wide_reply = header == kOpenFile || header == kOpenFileDirectly || header == kOpenArchive;
    if (!memory.IsWritable(command_buffer, wide_reply ? 16 : 8)) {
        return FailFsRequest(state, memory, command_buffer, session, event, kHostIoFailure, "unwritable-command-buffer",
                             0, 0);
    }
    const auto unmatched = [&]() {
        const bool known = IsKnownFsCommand(header);
        return FailFsRequest(state, memory, command_buffer, session, event, known ? kMalformedRequest : kUnknownCommand,
                             known ? "malformed-fs-request" : "unsupported-fs-command", 0, 0);
    };
    const auto served = [&]() {
        state.r[0] = 0;
        return Served(event);
    };
    const auto find_archive = [&](std::uint64_t handle) {
        return std::find_if(archives_.begin(), archives_.end(),
                            [handle](const ArchiveRecord& record) { return record.handle == handle; });
    };
    NativeA32DmrFileBackend* const backend = config_.file_backend;
    const FsSaveArchive save_archive(config_.save_data_directory);

    switch (header) {
        case kInitialize: {
            std::uint32_t descriptor = 0;
            if (!ReadRequestWord(memory, command_buffer, 1, &descriptor) || descriptor != kProcessIdDescriptor ||
                !WriteReplyWords(memory, command_buffer, {0x08010040, 0})) {
                return unmatched();
            }
            event.name += ":Initialize";
            return served();
        }

        case kOpenArchive: {
            std::array<std::uint32_t, 5> w{};  // words 1-5
            if (!ReadRequestWords(memory, command_buffer, 1, w) || !PathDescriptorMatches(w[3], w[2], 0x3FF) ||
                !BufferMapped(memory, w[4], w[2])) {
                return unmatched();
            }
            if (w[0] != kSaveDataArchive || w[1] != kFsLowPathEmpty || w[2] != 1) {
                return FailFsRequest(state, memory, command_buffer, session, event, kPathNotAccepted,
                                     "unsupported-archive-path", 0, 0);
            }
            std::filesystem::path root;
            if (backend != nullptr) {
                if (!backend->PrepareSaveRoot()) {
                    return FailFsRequest(state, memory, command_buffer, session, event, kHostIoFailure,
                                         "save-root-open-failed", 0, 0);
                }
                root = kBackendSaveRoot;
            } else {
                if (config_.save_data_directory.empty()) {
                    return FailFsRequest(state, memory, command_buffer, session, event, kPathNotAccepted,
                                         "unsupported-archive-path", 0, 0);
                }
                if (!save_archive.PrepareRoot()) {
                    return FailFsRequest(state, memory, command_buffer, session, event, kHostIoFailure,
                                         "save-root-open-failed", 0, 0);
                }
                root = config_.save_data_directory;
            }
            const std::uint64_t handle = next_archive_handle_++;
            archives_.push_back({handle, kSaveDataArchive, root});
            if (!WriteReplyWords(
                    memory, command_buffer,
                    {0x080C00C0, 0, static_cast<std::uint32_t>(handle), static_cast<std::uint32_t>(handle >> 32)})) {
                archives_.pop_back();
                return FailFsRequest(state, memory, command_buffer, session, event, kHostIoFailure,
                                     "save-root-open-failed", 0, 0);
            }
            event.name += ":OpenArchive:SaveData";
            event.detail = kSaveDataArchive;
            return served();
        }

        case kOpenFile: {
            std::array<std::uint32_t, 9> w{};  // words 1-9
            if (!ReadRequestWords(memory, command_buffer, 1, w) || !PathDescriptorMatches(w[7], w[4], 0x3FF)) {
                return unmatched();
            }
            const std::uint64_t archive_handle = JoinRequestWords(w[1], w[2]);
            const std::uint32_t path_type = w[3];
            const std::uint32_t path_size = w[4];
            const std::uint32_t flags = w[5];
            const std::uint32_t attributes = w[6];
            const std::uint32_t path_address = w[8];

            std::uint32_t result = 0;
            std::uint32_t handle = 0;
            const auto archive = find_archive(archive_handle);
            const std::optional<std::filesystem::path> relative =
                archive == archives_.end() ? std::nullopt
                                           : DecodeArchiveRelativePath(memory, path_type, path_size, path_address);
            const bool save = archive != archives_.end() && archive->archive_id == kSaveDataArchive;
            const bool create = (flags & kOpenCreate) != 0 || (save && (flags & kOpenWrite) != 0);
            if (archive == archives_.end()) {
                result = kArchiveNotFound;
            } else if (!relative) {
                result = kPathNotAccepted;
            } else {
                auto object = std::make_shared<KernelObject>();
                object->type = kSaveFileSession;
                object->file_offset = 0;
                object->file_open_mode = flags;
                object->file_closed = false;
                result = kFileNotFound;
                if (backend != nullptr) {
                    const std::string text = relative->generic_string();
                    const std::uint32_t mode = (flags & kFileSessionMode) | (create ? kOpenCreate : 0);
                    std::shared_ptr<NativeA32DmrFile> file;
                    if (backend->OpenFile(NativeA32DmrFileBackend::kKindSaveData, text.data(), text.size(), mode,
                                          &file) &&
                        file) {
                        object->file_path = *relative;
                        object->file_size = file->GetSize();
                        object->backing_file = std::move(file);
                        result = 0;
                    }
                } else {
                    std::filesystem::path host_path;
                    std::uint64_t size = 0;
                    if (save_archive.OpenFile(*relative, create, &host_path, &size) == FsSaveResult::Ok) {
                        object->file_path = std::move(host_path);
                        object->file_size = size;
                        result = 0;
                    }
                }
                if (result == 0) {
                    handle = CreateHandle(std::move(object));
                }
            }
            if (!WriteReplyWords(memory, command_buffer, {0x08020042, result, kHandleDescriptor, handle})) {
                if (handle != 0) {
                    CloseHandle(handle);
                }
                return unmatched();
            }
            event.name += ":OpenFile:" + DescribeLowPath(memory, path_type, path_size, path_address) + ":mode=0x" +
                          LowerHex(flags) + ":attrs=0x" + LowerHex(attributes);
            event.detail = result;
            return served();
        }

        case kOpenFileDirectly:
            return HandleFsOpenFileDirectly(state, memory, context, session, command_buffer, event);

        case kDeleteFile: {
            std::array<std::uint32_t, 7> w{};  // words 1-7
            std::uint32_t result = 0;
            const bool readable = ReadRequestWords(memory, command_buffer, 1, w);
            if (!readable || !PathDescriptorMatches(w[5], w[4], 0x3FFF)) {
                result = kPathNotAccepted;
            } else {
                const auto archive = find_archive(JoinRequestWords(w[1], w[2]));
                const std::optional<std::filesystem::path> relative =
                    archive == archives_.end() ? std::nullopt : DecodeArchiveRelativePath(memory, w[3], w[4], w[6]);
                if (archive == archives_.end()) {
                    result = kArchiveNotFound;
                } else if (!relative) {
                    result = kPathNotAccepted;
                } else if (archive->archive_id != kSaveDataArchive) {
                    result = kRefused;
                } else if (backend != nullptr) {
                    const std::string text = relative->generic_string();
                    bool existed = false;
                    result = !backend->DeleteFile(text.data(), text.size(), &existed) ? kRefused
                             : existed                                                ? 0
                                                                                      : kFileNotFound;
                } else {
                    switch (save_archive.DeleteFile(*relative)) {
                        case FsSaveResult::Ok:
                            result = 0;
                            break;
                        case FsSaveResult::NotFound:
                            result = kFileNotFound;
                            break;
                        default:
                            result = kRefused;
                            break;
                    }
                }
            }
            if (!WriteReplyWords(memory, command_buffer, {0x08040040, result})) {
                return unmatched();
            }
            event.name += ":DeleteFile";
            if (readable) {
                event.name += ":" + DescribeLowPath(memory, w[3], w[4], w[6]);
            }
            event.detail = result;
            return served();
        }

        case kCreateFile: {
            std::array<std::uint32_t, 10> w{};  // words 1-10
            if (!ReadRequestWords(memory, command_buffer, 1, w) || !PathDescriptorMatches(w[8], w[4], 0x3FF)) {
                return unmatched();
            }
            const std::uint32_t path_type = w[3];
            const std::uint32_t path_size = w[4];
            const std::uint32_t attributes = w[5];
            const auto size = static_cast<std::int64_t>(JoinRequestWords(w[6], w[7]));
            const std::uint32_t path_address = w[9];

            std::uint32_t result = 0;
            const auto archive = find_archive(JoinRequestWords(w[1], w[2]));
            const std::optional<std::filesystem::path> relative =
                archive == archives_.end() ? std::nullopt
                                           : DecodeArchiveRelativePath(memory, path_type, path_size, path_address);
            if (archive == archives_.end()) {
                result = kArchiveNotFound;
            } else if (!relative) {
                result = kPathNotAccepted;
            } else if (archive->archive_id != kSaveDataArchive) {
                result = kRefused;
            } else if (size < 0) {
                result = kOutOfRange;
            } else if (backend != nullptr) {
                const std::string text = relative->generic_string();
                std::shared_ptr<NativeA32DmrFile> file;
                if (backend->OpenFile(NativeA32DmrFileBackend::kKindSaveData, text.data(), text.size(), kOpenRead,
                                      &file)) {
                    result = kFileExists;
                } else {
                    file.reset();
                    result = backend->OpenFile(NativeA32DmrFileBackend::kKindSaveData, text.data(), text.size(), 15,
                                               &file) &&
                                     file && file->SetSize(static_cast<std::uint64_t>(size))
                                 ? 0
                                 : kHostIoFailure;
                }
            } else {
                switch (save_archive.CreateFile(*relative, static_cast<std::uint64_t>(size))) {
                    case FsSaveResult::Ok:
                        result = 0;
                        break;
                    case FsSaveResult::AlreadyExists:
                        result = kFileExists;
                        break;
                    case FsSaveResult::Refused:
                        result = kRefused;  // the path leaves the save folder through a link
                        break;
                    default:
                        result = kHostIoFailure;
                        break;
                }
            }
            const std::string described = DescribeLowPath(memory, path_type, path_size, path_address);
            if (result != 0 && result != kFileExists) {
                event.name += ":CreateFile:" + described;
                return FailFsRequest(state, memory, command_buffer, session, event, result, "create-file-failed", 0,
                                     static_cast<std::uint64_t>(size));
            }
            if (!WriteReplyWords(memory, command_buffer, {0x08080040, result})) {
                return unmatched();
            }
            event.name +=
                ":CreateFile:" + described + ":size=" + std::to_string(size) + ":attrs=" + std::to_string(attributes);
            event.detail = result;
            return served();
        }

        case kControlArchive: {
            std::array<std::uint32_t, 9> w{};  // words 1-9
            if (!ReadRequestWords(memory, command_buffer, 1, w)) {
                return unmatched();
            }
            const std::uint64_t handle = JoinRequestWords(w[0], w[1]);
            const std::uint32_t action = w[2];
            const std::uint32_t input_size = w[3];
            const std::uint32_t output_size = w[4];
            if (static_cast<std::uint64_t>(w[5]) != static_cast<std::uint64_t>(input_size) * 16 + 0xA ||
                static_cast<std::uint64_t>(w[7]) != static_cast<std::uint64_t>(output_size) * 16 + 0xC ||
                !BufferMapped(memory, w[6], input_size) || !BufferMapped(memory, w[8], output_size)) {
                return unmatched();
            }
            const auto archive = find_archive(handle);
            const bool exists = archive != archives_.end();
            const std::uint32_t result = exists ? 0 : kArchiveNotFound;
            if (exists && output_size != 0 && !memory.Fill(w[8], output_size, 0)) {
                return unmatched();
            }
            if (!WriteReplyWords(memory, command_buffer, {0x080D0040, result})) {
                return unmatched();
            }
            if (action == 0 && exists && archive->archive_id == kSaveDataArchive && config_.save_data_committed) {
                config_.save_data_committed();
            }
            event.name += ":ControlArchive:handle=0x" + LowerHex(handle) + ":action=0x" + LowerHex(action) +
                          ":input=" + std::to_string(input_size) + ":output=" + std::to_string(output_size) +
                          ":result=0x" + LowerHex(result);
            event.detail = result;
            return served();
        }

        case kCloseArchive: {
            std::array<std::uint32_t, 2> w{};  // words 1-2
            if (!ReadRequestWords(memory, command_buffer, 1, w)) {
                return unmatched();
            }
            const std::uint64_t handle = JoinRequestWords(w[0], w[1]);
            const auto archive = find_archive(handle);
            const std::uint32_t result = archive != archives_.end() ? 0 : kArchiveNotFound;
            if (!WriteReplyWords(memory, command_buffer, {0x080E0040, result})) {
                return unmatched();
            }
            if (archive != archives_.end()) {
                archives_.erase(archive);
            }
            event.name += ":CloseArchive:handle=0x" + LowerHex(handle) + ":result=0x" + LowerHex(result);
            event.detail = result;
            return served();
        }

        default:
            return unmatched();
    }
}

}  // namespace WexorNativeGame
