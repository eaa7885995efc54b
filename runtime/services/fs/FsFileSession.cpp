// File sessions of fs:USER: save files ("client_session:file:savedata") and the RomFS
// ("client_session:file:romfs"), and OpenFileDirectly, which opens the RomFS.

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "runtime/services/fs/FsLowPath.h"
#include "runtime/services/fs/FsResults.h"
#include "runtime/services/fs/FsSaveArchive.h"
#include "runtime/services/fs/NativeA32DmrFileBackend.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrProfileClock.h"
#include "runtime/services/kernel/NativeA32DmrReplyWords.h"
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "runtime/services/fs/RomFsBackingFile.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;
using namespace fs_result;

constexpr std::uint32_t kRead = 0x080200C2;
constexpr std::uint32_t kWrite = 0x08030102;
constexpr std::uint32_t kGetSize = 0x08040000;
constexpr std::uint32_t kSetSize = 0x08050080;
constexpr std::uint32_t kClose = 0x08080000;
constexpr std::uint32_t kFlush = 0x08090000;

constexpr std::uint32_t kRomFsArchive = 3;
constexpr std::uint32_t kOpenRead = 1;
constexpr std::uint32_t kOpenWrite = 2;
constexpr std::uint32_t kHandleDescriptor = 0x10;
constexpr char kRomFsSession[] = "client_session:file:romfs";
constexpr char kSaveFileSession[] = "client_session:file:savedata";
constexpr auto kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

}  // namespace

NativeA32HostResult NativeA32DmrHostServices::HandleFsOpenFileDirectly(GuestState& state, NativeA32Memory& memory,
                                                                       NativeA32HostContext& /*context*/,
                                                                       const std::string& session,
                                                                       std::uint32_t command_buffer,
                                                                       NativeA32DmrSvcEvent& event) {
    const auto fail = [&](std::uint32_t result, const char* reason) {
        return FailFsRequest(state, memory, command_buffer, session, event, result, reason, 0, 0);
    };
    std::array<std::uint32_t, 12> w{};  // words 1-12
    if (!ReadRequestWords(memory, command_buffer, 1, w)) {
        return fail(kMalformedRequest, "malformed-fs-request");
    }
    const std::uint32_t archive_id = w[1];
    const std::uint32_t archive_path_type = w[2];
    const std::uint32_t archive_path_size = w[3];
    const std::uint32_t file_path_type = w[4];
    const std::uint32_t file_path_size = w[5];
    const std::uint32_t flags = w[6];
    const std::uint32_t attributes = w[7];
    const std::uint32_t archive_descriptor = w[8];
    const std::uint32_t archive_path_address = w[9];
    const std::uint32_t file_descriptor = w[10];
    const std::uint32_t file_path_address = w[11];

    event.name += ":OpenFileDirectly:archive=0x" + LowerHex8(archive_id) + ":archive_path=" +
                  DescribeLowPath(memory, archive_path_type, archive_path_size, archive_path_address) +
                  "(type=" + LowerHex(archive_path_type) + ",size=" + LowerHex(archive_path_size) + ",desc=0x" +
                  LowerHex(archive_descriptor) +
                  "):file_path=" + DescribeLowPath(memory, file_path_type, file_path_size, file_path_address) +
                  "(type=" + LowerHex(file_path_type) + ",size=" + LowerHex(file_path_size) + ",desc=0x" +
                  LowerHex(file_descriptor) + "):mode=0x" + LowerHex(flags) + ":attrs=0x" + LowerHex(attributes);

    constexpr std::uint32_t kDescriptorSizeBits = 0x3FF0;  // bits 4-13
    std::array<std::uint32_t, 3> file_path{};
    const bool path_readable = ReadRequestWords(memory, file_path_address, 0, file_path);
    if (archive_id != kRomFsArchive || archive_path_type != kFsLowPathEmpty || archive_path_size != 1 ||
        file_path_type != kFsLowPathBinary || file_path_size != 12 || flags != kOpenRead ||
        (archive_descriptor & ~kDescriptorSizeBits) != 0x4002 || (file_descriptor & ~kDescriptorSizeBits) != 0x30002 ||
        !path_readable || file_path != std::array<std::uint32_t, 3>{}) {
        return fail(kPathNotAccepted, "unsupported-romfs-path");
    }
    NativeA32DmrFileBackend* const backend = config_.file_backend;
    if (config_.romfs_service_size == 0 || (backend == nullptr && config_.romfs_image_path.empty())) {
        return fail(kRomFsUnavailable, "romfs-unavailable");
    }

    auto object = std::make_shared<KernelObject>();
    object->type = kRomFsSession;
    object->file_offset = config_.romfs_service_offset;
    object->file_size = config_.romfs_service_size;
    object->file_open_mode = kOpenRead;
    object->file_closed = false;
    if (backend == nullptr) {
        object->file_path = config_.romfs_image_path;
        object->romfs_backing_file = std::make_shared<RomFsBackingFile>(config_.romfs_image_path);
    } else {
        object->file_path = config_.file_backend_romfs_path;
        const std::string text = config_.file_backend_romfs_path.generic_string();
        std::shared_ptr<NativeA32DmrFile> file;
        if (!backend->OpenFile(NativeA32DmrFileBackend::kKindRomFs, text.data(), text.size(), kOpenRead, &file) ||
            !file) {
            return fail(kHostIoFailure, "romfs-open-failed");
        }
        const std::uint64_t size = file->GetSize();
        if (size < config_.romfs_service_offset || size - config_.romfs_service_offset < config_.romfs_service_size) {
            return fail(kHostIoFailure, "romfs-open-failed");
        }
        object->backing_file = std::move(file);
    }
    const std::uint32_t handle = CreateHandle(std::move(object));
    if (handle == 0 || !WriteReplyWords(memory, command_buffer, {0x08030042, 0, kHandleDescriptor, handle})) {
        if (handle != 0) {
            CloseHandle(handle);
        }
        return fail(kHostIoFailure, "romfs-open-failed");
    }
    state.r[0] = 0;
    return Served(event);
}

NativeA32HostResult NativeA32DmrHostServices::HandleRomFsRequest(GuestState& state, NativeA32Memory& memory,
                                                                 NativeA32HostContext& /*context*/,
                                                                 const std::string& session,
                                                                 std::uint32_t command_buffer,
                                                                 NativeA32DmrSvcEvent& event) {
    const auto fail = [&](std::uint32_t result, const char* reason, std::uint64_t offset = 0,
                          std::uint64_t length = 0) {
        return FailFsRequest(state, memory, command_buffer, session, event, result, reason, offset, length);
    };
    HandleRecord* record = LookupHandle(state.r[0]);
    if (record == nullptr || !record->object || record->object->file_path.empty()) {
        return fail(kInvalidSession, "invalid-file-handle");
    }
    // Keeps the session alive even if something below closed its handle.
    const std::shared_ptr<KernelObject> object = record->object;
    if (object->file_closed) {
        return fail(kFileClosed, "closed-file");
    }
    std::uint32_t header = 0;
    if (!ReadRequestWord(memory, command_buffer, 0, &header)) {
        return fail(kMalformedRequest, "unreadable-header");
    }
    const std::size_t reply_bytes = header == kRead || header == kWrite ? 20 : header == kGetSize ? 16 : 8;
    if (!memory.IsWritable(command_buffer, reply_bytes)) {
        return fail(kHostIoFailure, "unwritable-command-buffer");
    }

    const bool romfs = object->type == kRomFsSession;
    const bool save = object->type == kSaveFileSession;
    const FsSaveArchive save_archive(config_.save_data_directory);
    if (save) {
        if (object->backing_file) {
            object->file_size = object->backing_file->GetSize();
        } else {
            const std::optional<std::uint64_t> size = save_archive.Size(object->file_path);
            if (!size) {
                return fail(kHostIoFailure, "stat-failed");
            }
            object->file_size = *size;
        }
    }

    const auto reply = [&](std::initializer_list<std::uint32_t> words, const char* name) {
        if (!WriteReplyWords(memory, command_buffer, words)) {
            return fail(kHostIoFailure, "reply-write-failed");
        }
        event.name += std::string(":") + name;
        state.r[0] = 0;
        return Served(event);
    };

    switch (header) {
        case kRead:
        case kWrite: {
            const bool is_read = header == kRead;
            std::array<std::uint32_t, 6> w{};  // words 1-5 (Read) or 1-6 (Write)
            if (!ReadRequestWords(memory, command_buffer, 1, std::span(w).first(is_read ? 5 : 6))) {
                return fail(kMalformedRequest, "unreadable-request");
            }
            const std::uint64_t offset = JoinRequestWords(w[0], w[1]);
            const std::uint32_t size = w[2];
            const std::uint32_t descriptor = is_read ? w[3] : w[4];
            const std::uint32_t address = is_read ? w[4] : w[5];

            const bool descriptor_ok = is_read ? (descriptor & 0xD) == 0xC : (descriptor & 0xB) == 0xA;
            const bool buffer_ok =
                size == 0 || (is_read ? memory.IsWritable(address, size) : memory.IsMapped(address, size));
            if (!descriptor_ok || (descriptor >> 4) < size || !buffer_ok) {
                return fail(kMalformedRequest, "invalid-mapped-buffer", offset, size);
            }
            const bool mode_ok = is_read ? (romfs || (object->file_open_mode & kOpenRead) != 0)
                                         : (save && (object->file_open_mode & kOpenWrite) != 0);
            if (!mode_ok) {
                return fail(kOpenModeForbids, "open-mode", offset, size);
            }
            if (offset > kMaxSigned || size > kMaxSigned - offset || object->file_offset > kMaxSigned - offset) {
                return fail(kOutOfRange, "offset-overflow", offset, size);
            }

            if (is_read) {
                std::uint64_t count = size;
                if (romfs) {
                    count = offset >= object->file_size ? 0 : std::min<std::uint64_t>(size, object->file_size - offset);
                }
                std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
                bool ok = true;
                const bool profile = romfs && config_.collect_service_profile;
                const std::uint64_t started = profile ? SteadyNanoseconds() : 0;
                if (profile) {
                    ++runtime_profile_.romfs_read_calls;
                }
                if (object->backing_file) {
                    std::uint64_t delivered = 0;
                    ok = object->backing_file->Read(object->file_offset + offset, buffer, &delivered) &&
                         delivered <= buffer.size();
                    count = ok ? delivered : 0;
                } else if (romfs) {
                    if (!object->romfs_backing_file) {
                        object->romfs_backing_file = std::make_shared<RomFsBackingFile>(object->file_path);
                    }
                    bool reopened = false;
                    ok = object->romfs_backing_file->Read(object->file_offset + offset, buffer, &reopened);
                    if (profile && reopened) {
                        ++runtime_profile_.romfs_stream_open_calls;
                    }
                } else {
                    std::uint64_t delivered = 0;
                    ok = save_archive.Read(object->file_path, offset, buffer, &delivered);
                    count = delivered;
                }
                if (profile) {
                    runtime_profile_.romfs_read_seconds += SteadyNanoseconds() - started;
                    if (ok) {
                        runtime_profile_.romfs_read_bytes += count;
                    }
                }
                if (!ok) {
                    return fail(kHostIoFailure, "backend-read-failed", offset, size);
                }
                if (!memory.WriteBytes(address, std::span<const std::uint8_t>(buffer.data(), count))) {
                    return fail(kMalformedRequest, "target-write-failed", offset, size);
                }
                return reply({0x08020082, 0, static_cast<std::uint32_t>(count), descriptor, address}, "Read");
            }

            std::vector<std::uint8_t> buffer(size);
            if (!memory.ReadBytes(address, buffer)) {
                return fail(kMalformedRequest, "source-read-failed", offset, size);
            }
            if (object->backing_file) {
                std::uint64_t written = 0;
                if (!object->backing_file->Write(offset, buffer, &written) || written != size) {
                    return fail(kHostIoFailure, "backend-write-failed", offset, size);
                }
                object->file_size = object->backing_file->GetSize();
            } else {
                std::uint64_t new_size = 0;
                if (!save_archive.Write(object->file_path, offset, buffer, &new_size)) {
                    return fail(kHostIoFailure, "backend-write-failed", offset, size);
                }
                object->file_size = new_size;
            }
            return reply({0x08030082, 0, size, descriptor, address}, "Write");
        }

        case kGetSize:
            return reply({0x080400C0, 0, static_cast<std::uint32_t>(object->file_size),
                          static_cast<std::uint32_t>(object->file_size >> 32)},
                         "GetSize");

        case kSetSize: {
            std::array<std::uint32_t, 2> w{};
            if (!ReadRequestWords(memory, command_buffer, 1, w)) {
                return fail(kMalformedRequest, "unreadable-size");
            }
            const std::uint64_t size = JoinRequestWords(w[0], w[1]);
            if (romfs || !save || (object->file_open_mode & kOpenWrite) == 0) {
                return fail(kOpenModeForbids, "open-mode", 0, size);
            }
            if (size > kMaxSigned) {
                return fail(kOutOfRange, "size-overflow", 0, size);
            }
            const bool resized = object->backing_file ? object->backing_file->SetSize(size)
                                                      : save_archive.Resize(object->file_path, size);
            if (!resized) {
                return fail(kHostIoFailure, "backend-resize-failed", 0, size);
            }
            object->file_size = size;
            return reply({0x08050040, 0}, "SetSize");
        }

        case kClose:
            object->backing_file.reset();
            object->romfs_backing_file.reset();
            object->file_closed = true;
            return reply({0x08080040, 0}, "Close");

        case kFlush:
            return reply({0x08090040, 0}, "Flush");

        default:
            return fail(kUnknownCommand, "unsupported-file-command");
    }
}

}  // namespace WexorNativeGame
