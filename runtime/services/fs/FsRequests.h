/*
 * Gives request handling one shared picture of the command buffer, so that code can compare a
 * whole header word and read parameters by field name. A header constant joins a command id with
 * two word counts, and the matching record lists the words that follow the header in buffer order.
 * FsParamWord links the two by turning a field's offset into a command-buffer index. Field order
 * and width in the records are therefore part of the protocol: inserting, removing or reordering a
 * field shifts the words that are read.
 */
#pragma once

// The requests of fs:USER and of its file sessions: command ids, the request headers the service
// accepts, and the parameter words of each request named by role. The service, its file sessions, its
// failure replies and its log lines all read requests through these records.

#include <cstddef>
#include <cstdint>

#include "runtime/services/kernel/IpcCommandBuffer.h"

namespace WexorNativeGame {

enum class FsCommand : std::uint16_t {
    Initialize = 0x0801,
    OpenFile = 0x0802,
    OpenFileDirectly = 0x0803,
    DeleteFile = 0x0804,
    CreateFile = 0x0808,
    OpenArchive = 0x080C,
    ControlArchive = 0x080D,
    CloseArchive = 0x080E,
};

// Commands of a file session ("client_session:file:...").
enum class FileCommand : std::uint16_t {
    // The ids overlap with FsCommand: 0x0802 is Read here but OpenFile there, and 0x0808 is Close
    // here but CreateFile there. An id has a meaning only together with the kind of session it
    // arrived on.
    Read = 0x0802,
    Write = 0x0803,
    GetSize = 0x0804,
    SetSize = 0x0805,
    Close = 0x0808,
    Flush = 0x0809,
};

inline constexpr std::uint32_t kFsInitializeRequest = IpcHeader(FsCommand::Initialize, 0, 2);
inline constexpr std::uint32_t kFsOpenFileRequest = IpcHeader(FsCommand::OpenFile, 7, 2);
inline constexpr std::uint32_t kFsOpenFileDirectlyRequest = IpcHeader(FsCommand::OpenFileDirectly, 8, 4);
inline constexpr std::uint32_t kFsDeleteFileRequest = IpcHeader(FsCommand::DeleteFile, 5, 2);
inline constexpr std::uint32_t kFsCreateFileRequest = IpcHeader(FsCommand::CreateFile, 8, 2);
inline constexpr std::uint32_t kFsOpenArchiveRequest = IpcHeader(FsCommand::OpenArchive, 3, 2);
inline constexpr std::uint32_t kFsControlArchiveRequest = IpcHeader(FsCommand::ControlArchive, 5, 4);
inline constexpr std::uint32_t kFsCloseArchiveRequest = IpcHeader(FsCommand::CloseArchive, 2, 0);

inline constexpr std::uint32_t kFileReadRequest = IpcHeader(FileCommand::Read, 3, 2);
inline constexpr std::uint32_t kFileWriteRequest = IpcHeader(FileCommand::Write, 4, 2);
inline constexpr std::uint32_t kFileGetSizeRequest = IpcHeader(FileCommand::GetSize, 0, 0);
inline constexpr std::uint32_t kFileSetSizeRequest = IpcHeader(FileCommand::SetSize, 2, 0);
inline constexpr std::uint32_t kFileCloseRequest = IpcHeader(FileCommand::Close, 0, 0);
inline constexpr std::uint32_t kFileFlushRequest = IpcHeader(FileCommand::Flush, 0, 0);

// Names just the first of the two words that the Initialize header counts.
struct FsInitializeParams {
    std::uint32_t process_id_descriptor;
};

struct FsOpenArchiveParams {
    std::uint32_t archive_id;
    std::uint32_t path_type;
    std::uint32_t path_size;
    std::uint32_t path_descriptor;
    std::uint32_t path_address;
};

struct FsOpenFileParams {
    std::uint32_t transaction;
    std::uint32_t archive_low;
    std::uint32_t archive_high;
    std::uint32_t path_type;
    std::uint32_t path_size;
    std::uint32_t flags;
    std::uint32_t attributes;
    std::uint32_t path_descriptor;
    std::uint32_t path_address;
};

// Carries two paths. Their types and sizes stand together near the front and their descriptors and
// addresses at the end, so the two sets must not be mixed up: the file path has its type in word 5
// and its address in word 12, the archive path in words 3 and 10.
struct FsOpenFileDirectlyParams {
    std::uint32_t transaction;
    std::uint32_t archive_id;
    std::uint32_t archive_path_type;
    std::uint32_t archive_path_size;
    std::uint32_t file_path_type;
    std::uint32_t file_path_size;
    std::uint32_t flags;
    std::uint32_t attributes;
    std::uint32_t archive_path_descriptor;
    std::uint32_t archive_path_address;
    std::uint32_t file_path_descriptor;
    std::uint32_t file_path_address;
};

struct FsDeleteFileParams {
    std::uint32_t transaction;
    std::uint32_t archive_low;
    std::uint32_t archive_high;
    std::uint32_t path_type;
    std::uint32_t path_size;
    std::uint32_t path_descriptor;
    std::uint32_t path_address;
};

struct FsCreateFileParams {
    std::uint32_t transaction;
    std::uint32_t archive_low;
    std::uint32_t archive_high;
    std::uint32_t path_type;
    std::uint32_t path_size;
    std::uint32_t attributes;
    std::uint32_t size_low;
    std::uint32_t size_high;
    std::uint32_t path_descriptor;
    std::uint32_t path_address;
};

struct FsControlArchiveParams {
    std::uint32_t archive_low;
    std::uint32_t archive_high;
    std::uint32_t action;
    std::uint32_t input_size;
    std::uint32_t output_size;
    std::uint32_t input_descriptor;
    std::uint32_t input_address;
    std::uint32_t output_descriptor;
    std::uint32_t output_address;
};

struct FsCloseArchiveParams {
    std::uint32_t archive_low;
    std::uint32_t archive_high;
};

struct FileReadParams {
    std::uint32_t offset_low;
    std::uint32_t offset_high;
    std::uint32_t size;
    std::uint32_t buffer_descriptor;
    std::uint32_t buffer_address;
};

// The extra flush_flags word moves the buffer one place on from where a read has it:
// buffer_address is word 6 here and word 5 in FileReadParams.
struct FileWriteParams {
    std::uint32_t offset_low;
    std::uint32_t offset_high;
    std::uint32_t size;
    std::uint32_t flush_flags;
    std::uint32_t buffer_descriptor;
    std::uint32_t buffer_address;
};

struct FileSetSizeParams {
    std::uint32_t size_low;
    std::uint32_t size_high;
};

// The command-buffer word that holds a parameter record's field at byte `offset` (offsetof).
constexpr std::uint32_t FsParamWord(std::size_t offset) {
    // Word 0 is the header, hence the 1. A field at byte 12 is the fourth 32-bit parameter and
    // gives 1 + 12 / 4 = word 4.
    return 1 + static_cast<std::uint32_t>(offset / 4);
}

}  // namespace WexorNativeGame
