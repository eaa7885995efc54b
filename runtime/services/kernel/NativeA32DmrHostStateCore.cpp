// The console-service state document: its frame, the kernel objects, handles, waiters, archives and
// counters, and the whole capture and restore procedure. Kernel objects are shared between handles,
// waiters and the services' own references, so each is written once and referred to by its 1-based
// position in "kernel_objects".

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/common/DocumentReader.h"
#include "runtime/services/fs/NativeA32DmrFileBackend.h"
#include "runtime/services/kernel/HostStateDocument.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "runtime/services/fs/RomFsBackingFile.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {
namespace {

using json = nlohmann::json;
using state_json::ReadBool;
using state_json::ReadU16;
using state_json::ReadU32;
using state_json::ReadU64;

// RestoreState compares the document's "format" with this whole string and refuses anything else,
// so changing the text makes every document already written with it unreadable.
constexpr char kHostStateFormat[] = "wexor_native_a32_dmr_host_state_v1";
// These two type strings are matched exactly against a record's "type" and pick the sessions whose
// backing file is reopened on restore. Sessions of other types get their fields back but no file.
constexpr char kRomFsSessionType[] = "client_session:file:romfs";
constexpr char kSaveDataSessionType[] = "client_session:file:savedata";

// An absent value becomes JSON null instead of a number, so a thread id or address of 0 stays
// distinct from "none".
json OptionalU32(const std::optional<uint32_t>& value) {
    return value ? json(*value) : json();
}

// Reverse of OptionalU32. The key itself must exist, since at() throws on a missing one; null
// gives an empty optional. The UINT32_MAX limit handed to UnsignedValue is what the narrowing cast
// relies on.
std::optional<uint32_t> ReadOptionalU32(const json& object, const char* key) {
    const json& value = object.at(key);
    if (value.is_null()) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(state_json::UnsignedValue(value, key, UINT32_MAX));
}

// Resolves a relative path against the current working directory, then folds "." and ".." by text
// alone. The file need not exist, and symbolic links are not followed. Paths compared with each
// other must both pass through here, or two spellings of one place would differ.
std::filesystem::path AbsoluteNormal(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal();
}

// Without a file backend a file session may only name the RomFS image or a file under the save folder.
bool PathIsCompatible(const std::filesystem::path& path, const NativeA32DmrHostConfig& config) {
    const std::filesystem::path normal = AbsoluteNormal(path);
    // An unset image path is skipped before the comparison, because making an empty path absolute
    // has no useful meaning here.
    if (!config.romfs_image_path.empty() && normal == AbsoluteNormal(config.romfs_image_path)) {
        return true;
    }
    // With no save folder configured, the image was the last candidate, so the path is refused.
    if (config.save_data_directory.empty()) {
        return false;
    }
    const std::filesystem::path directory = AbsoluteNormal(config.save_data_directory);
    if (normal == directory) {
        return true;
    }
    // With the save folder /data/save, the path /data/save/slot/a gives "slot/a" and is accepted,
    // while /data/save/../other/x normalises to /data/other/x, gives "../other/x" and is refused
    // by its first element. An empty result means no relative form exists, as between two drives;
    // it has to be tested before begin() is dereferenced.
    const std::filesystem::path relative = normal.lexically_relative(directory);
    return !relative.empty() && !relative.has_root_directory() && *relative.begin() != ".." && relative != ".";
}

using KernelObject = NativeA32DmrHostServices::KernelObject;
using detail::HostKernelObjects;
using detail::KernelObjectReference;

// A file session's backing file reopened: through the file backend, or for the RomFS from its image.
void ReopenBackingFile(KernelObject& object, bool romfs, const NativeA32DmrHostConfig& config) {
    const std::string path = object.file_path.string();
    // Without a backend, only a RomFS session gets a file object here. A save data session returns
    // with just its path, offset, size and mode restored.
    if (config.file_backend == nullptr) {
        if (romfs) {
            object.romfs_backing_file = std::make_shared<NativeA32DmrHostServices::RomFsBackingFile>(object.file_path);
        }
        return;
    }
    std::shared_ptr<NativeA32DmrFile> file;
    const uint32_t kind = romfs ? NativeA32DmrFileBackend::kKindRomFs : NativeA32DmrFileBackend::kKindSaveData;
    // RomFS is opened for reading whatever mode was saved. Save data passes on the low two bits of
    // its saved mode, so 7 becomes 3, while file_open_mode itself keeps the full value.
    const uint32_t mode = romfs ? NativeA32DmrFileBackend::kModeRead : (object.file_open_mode & 3);
    // A backend that reports success but leaves the pointer empty counts as a failure too; the
    // GetSize call below needs a real file.
    if (!config.file_backend->OpenFile(kind, path.data(), path.size(), mode, &file) || !file) {
        RefuseDocument("kernel object backing file could not be restored");
    }
    if (romfs) {
        const uint64_t size = file->GetSize();
        // Written as a subtraction because offset + size could wrap around in 64 bits. The first
        // test keeps the subtraction from going below zero. For a file of 0x180 bytes and an
        // offset of 0x100, 0x80 bytes remain, so a size of 0x80 passes and 0x81 is refused.
        if (object.file_offset > size || object.file_size > size - object.file_offset) {
            RefuseDocument("restored RomFS range exceeds its backing file");
        }
    }
    object.backing_file = std::move(file);
}

// One record of "kernel_objects". A RomFS session names this configuration's image whatever the
// document says; without a file backend a file path must stay inside the RomFS image or the save folder.
std::shared_ptr<KernelObject> ReadKernelObject(const json& record, const NativeA32DmrHostConfig& config) {
    // The object is built completely, file included, before it is returned. A missing key or a
    // wrong JSON type throws out of here, and RestoreState turns that into a failed restore.
    auto object = std::make_shared<KernelObject>();
    object->type = record.at("type").get<std::string>();
    if (object->type.empty()) {
        RefuseDocument("kernel object type is empty");
    }
    object->thread_id = ReadOptionalU32(record, "thread_id");
    object->owner_thread_id = ReadOptionalU32(record, "owner_thread_id");
    object->recursion_count = ReadU32(record, "recursion_count");
    // The count is signed and may use the full 64-bit range, hence SignedValue with both limits
    // instead of one of the unsigned readers.
    object->available_count =
        state_json::SignedValue(record.at("available_count"), "available_count", INT64_MIN, INT64_MAX);
    object->reset_type = ReadU32(record, "reset_type");
    object->file_path = record.at("file_path").get<std::string>();

    const bool romfs = object->type == kRomFsSessionType;
    const bool save_data = object->type == kSaveDataSessionType;
    // The saved path is replaced before the compatibility check and before the reopen, so both
    // work on this configuration's path. A document captured with the image in another folder can
    // therefore still be restored.
    if (romfs) {
        if (config.file_backend != nullptr) {
            object->file_path = config.file_backend_romfs_path;
        } else if (config.romfs_image_path.empty()) {
            RefuseDocument("RomFS kernel object has no configured image");
        } else {
            object->file_path = config.romfs_image_path;
        }
    }
    if (config.file_backend == nullptr && !object->file_path.empty() && !PathIsCompatible(object->file_path, config)) {
        RefuseDocument("kernel object file path is incompatible");
    }
    object->file_offset = ReadU64(record, "file_offset");
    object->file_size = ReadU64(record, "file_size");
    object->file_open_mode = ReadU32(record, "file_open_mode");
    // A record without "file_closed" is taken as an open session, so its backing file is reopened
    // below.
    object->file_closed = record.contains("file_closed") ? ReadBool(record, "file_closed") : false;
    // Offset and size must both equal the configured RomFS view exactly; a smaller view inside it
    // is refused as well. This compares the document with the configuration, while
    // ReopenBackingFile compares the range with the real length of the file.
    if (romfs &&
        (object->file_offset != config.romfs_service_offset || object->file_size != config.romfs_service_size)) {
        RefuseDocument("restored RomFS service view is incompatible");
    }
    // A closed session keeps its path and range but gets no backing file, so its file may be gone
    // by the time of the restore.
    if (!object->file_closed && (romfs || save_data)) {
        ReopenBackingFile(*object, romfs, config);
    }
    object->mapped_address = ReadOptionalU32(record, "mapped_address");
    return object;
}

// Turns the records into a vector in which the object with id n sits at index n - 1. The later
// readers resolve their references against this vector, so it must be complete before any of them
// runs.
HostKernelObjects ReadKernelObjects(const json& records, const NativeA32DmrHostConfig& config) {
    if (!records.is_array()) {
        RefuseDocument("kernel_objects is not an array");
    }
    HostKernelObjects objects;
    objects.reserve(records.size());
    for (const json& record : records) {
        // Ids must run 1, 2, 3 without a gap or repeat, in record order. The third record is read
        // when two objects are stored, so it must carry id 3; an id of 4 there would shift the
        // references that follow and is refused.
        if (ReadU64(record, "id") != objects.size() + 1) {
            RefuseDocument("kernel object ID is invalid");
        }
        objects.push_back(ReadKernelObject(record, config));
    }
    return objects;
}

std::vector<NativeA32DmrHostServices::HandleRecord> ReadHandles(const json& records, const HostKernelObjects& objects) {
    // Checked before any handle is built, so an oversized list never reaches the Assign call on
    // the handle table.
    if (records.size() > kHandleTableCapacity) {
        RefuseDocument("handles exceed the handle table's capacity");
    }
    std::vector<NativeA32DmrHostServices::HandleRecord> handles;
    for (const json& record : records) {
        // Elsewhere a reference of 0 stands for "no object" and is accepted. A handle must lead to
        // an object, so 0 is refused before the lookup.
        if (ReadU64(record, "object") == 0) {
            RefuseDocument("handle has no kernel object");
        }
        NativeA32DmrHostServices::HandleRecord handle;
        handle.object = KernelObjectReference(objects, record.at("object"), "object");
        handle.handle = ReadU32(record, "value");
        handles.push_back(std::move(handle));
    }
    return handles;
}

// The thread must already exist in the process, so the process's own threads have to be in place
// before RestoreState is called. The refusal text comes from the caller, so the error tells which
// kind of waiter was wrong.
uint32_t ReadWaiterThread(const json& record, const NativeA32Process& process, const char* refusal) {
    const uint32_t thread_id = ReadU32(record, "thread_id");
    if (process.ThreadState(thread_id) == nullptr) {
        RefuseDocument(refusal);
    }
    return thread_id;
}

std::vector<NativeA32DmrHostServices::ArbiterWaiter> ReadArbiterWaiters(const json& records,
                                                                        const HostKernelObjects& objects,
                                                                        NativeA32Process& process) {
    std::vector<NativeA32DmrHostServices::ArbiterWaiter> waiters;
    for (const json& record : records) {
        NativeA32DmrHostServices::ArbiterWaiter waiter;
        waiter.thread_id = ReadWaiterThread(record, process, "arbiter waiter thread is invalid");
        waiter.arbiter = KernelObjectReference(objects, record.at("arbiter"), "arbiter");
        // The process is not part of the document. The waiter stores the address of the one passed
        // to the restore, so that process must stay alive as long as the waiter does.
        waiter.process = &process;
        waiter.address = ReadU32(record, "address");
        waiters.push_back(std::move(waiter));
    }
    return waiters;
}

std::vector<NativeA32DmrHostServices::SynchronizationWaiter> ReadSynchronizationWaiters(
    const json& records, const HostKernelObjects& objects, NativeA32Process& process) {
    std::vector<NativeA32DmrHostServices::SynchronizationWaiter> waiters;
    for (const json& record : records) {
        NativeA32DmrHostServices::SynchronizationWaiter waiter;
        waiter.thread_id = ReadU32(record, "thread_id");
        waiter.wait_all = ReadBool(record, "wait_all");
        if (process.ThreadState(waiter.thread_id) == nullptr) {
            RefuseDocument("synchronization waiter thread is invalid");
        }
        // The order of the ids is kept, and an id that occurs twice is added twice, just as
        // CaptureState wrote it.
        for (const json& id : record.at("objects")) {
            // As with handles, the "no object" value 0 is refused, so no empty pointer gets into a
            // waiter's list.
            if (state_json::UnsignedValue(id, "objects") == 0) {
                RefuseDocument("synchronization waiter object is invalid");
            }
            waiter.objects.push_back(KernelObjectReference(objects, id, "objects"));
        }
        waiter.process = &process;
        waiters.push_back(std::move(waiter));
    }
    return waiters;
}

std::vector<NativeA32DmrHostServices::SleepWaiter> ReadSleepWaiters(const json& records, NativeA32Process& process) {
    std::vector<NativeA32DmrHostServices::SleepWaiter> waiters;
    for (const json& record : records) {
        NativeA32DmrHostServices::SleepWaiter waiter;
        waiter.thread_id = ReadWaiterThread(record, process, "sleep waiter thread is invalid");
        waiter.process = &process;
        // The wake time is saved as a tick value, not as time left. It keeps its meaning because
        // RestoreCounters brings back system_ticks_ from the same document.
        waiter.wake_tick = ReadU64(record, "wake_tick");
        waiters.push_back(waiter);
    }
    return waiters;
}

// Archives stay where this configuration keeps save data.
std::vector<NativeA32DmrHostServices::ArchiveRecord> ReadArchives(const json& records,
                                                                  const NativeA32DmrHostConfig& config) {
    // With a file backend the root is the fixed relative path "save"; otherwise it is the
    // configured folder. Both sides are normalised by text only and not made absolute:
    // "data/../save" matches "save", but an absolute spelling of the same folder does not.
    const std::filesystem::path expected_root =
        (config.file_backend != nullptr ? std::filesystem::path("save") : config.save_data_directory)
            .lexically_normal();
    std::vector<NativeA32DmrHostServices::ArchiveRecord> archives;
    for (const json& record : records) {
        NativeA32DmrHostServices::ArchiveRecord archive;
        archive.handle = ReadU64(record, "handle");
        archive.archive_id = ReadU32(record, "id");
        archive.root = record.at("root").get<std::string>();
        if (archive.root.lexically_normal() != expected_root) {
            RefuseDocument("archive root is incompatible");
        }
        archives.push_back(std::move(archive));
    }
    return archives;
}

}  // namespace

// Works in two passes: first each reachable kernel object gets an id, then the members are written
// using those ids. A new member that holds a kernel object must be added to the numbering pass as
// well, or the id lookup throws when that member is written.
json NativeA32DmrHostServices::CaptureState() const {
    std::map<const KernelObject*, uint64_t> ids;
    std::vector<const KernelObject*> objects;
    // Empty pointers are skipped, and emplace reports true for the first sight of an object only.
    // Visiting A, B, A gives A id 1 and B id 2, and leaves the third visit without effect. The
    // vector grows together with the map, so the object with id n is at objects[n - 1].
    const auto number = [&](const std::shared_ptr<KernelObject>& object) {
        if (object && ids.emplace(object.get(), objects.size() + 1).second) {
            objects.push_back(object.get());
        }
    };
    for (const HandleRecord& record : handles_) {
        number(record.object);
    }
    for (const ArbiterWaiter& waiter : arbiter_waiters_) {
        number(waiter.arbiter);
    }
    for (const SynchronizationWaiter& waiter : synchronization_waiters_) {
        for (const auto& object : waiter.objects) {
            number(object);
        }
    }
    // The loop walks over the addresses of the members, so no shared pointer is copied and no
    // reference count changes.
    for (const auto* reference :
         {&apt_lock_, &apt_notification_event_, &apt_parameter_event_, &gpu_right_owner_, &gsp_interrupt_event_,
          &gsp_shared_memory_, &dsp_semaphore_event_, &hid_shared_memory_, &y2r_completion_event_}) {
        number(*reference);
    }
    for (const auto& channels : dsp_interrupt_events_) {
        for (const auto& event : channels) {
            number(event);
        }
    }
    for (const auto& event : hid_events_) {
        number(event);
    }
    // Maps an empty pointer to 0, which can't clash with a real id because numbering starts at 1.
    // For an object missed by the first pass, at() throws instead of writing a wrong id.
    const auto id_of = [&ids](const std::shared_ptr<KernelObject>& object) -> uint64_t {
        return object ? ids.at(object.get()) : 0;
    };

    json document = json::object();
    document["format"] = kHostStateFormat;
    json kernel_objects = json::array();
    for (size_t i = 0; i < objects.size(); ++i) {
        const KernelObject& object = *objects[i];
        json record = json::object();
        // Must agree with the id given by number() above; ReadKernelObjects checks this same
        // sequence.
        record["id"] = i + 1;
        record["type"] = object.type;
        record["thread_id"] = OptionalU32(object.thread_id);
        record["owner_thread_id"] = OptionalU32(object.owner_thread_id);
        record["recursion_count"] = object.recursion_count;
        record["available_count"] = object.available_count;
        record["reset_type"] = object.reset_type;
        // The open file itself can't be written. Path, range, mode and closed flag are what
        // ReadKernelObject needs to open it again.
        record["file_path"] = object.file_path.string();
        record["file_offset"] = object.file_offset;
        record["file_size"] = object.file_size;
        record["file_open_mode"] = object.file_open_mode;
        record["file_closed"] = object.file_closed;
        record["mapped_address"] = OptionalU32(object.mapped_address);
        kernel_objects.push_back(std::move(record));
    }
    document["kernel_objects"] = std::move(kernel_objects);

    json handles = json::array();
    for (const HandleRecord& record : handles_) {
        handles.push_back(json{{"value", record.handle}, {"object", id_of(record.object)}});
    }
    document["handles"] = std::move(handles);
    json arbiter_waiters = json::array();
    for (const ArbiterWaiter& waiter : arbiter_waiters_) {
        arbiter_waiters.push_back(
            json{{"arbiter", id_of(waiter.arbiter)}, {"thread_id", waiter.thread_id}, {"address", waiter.address}});
    }
    document["arbiter_waiters"] = std::move(arbiter_waiters);
    json synchronization_waiters = json::array();
    for (const SynchronizationWaiter& waiter : synchronization_waiters_) {
        json waited = json::array();
        for (const auto& object : waiter.objects) {
            waited.push_back(id_of(object));
        }
        synchronization_waiters.push_back(
            json{{"objects", std::move(waited)}, {"thread_id", waiter.thread_id}, {"wait_all", waiter.wait_all}});
    }
    document["synchronization_waiters"] = std::move(synchronization_waiters);
    json sleep_waiters = json::array();
    for (const SleepWaiter& waiter : sleep_waiters_) {
        sleep_waiters.push_back(json{{"thread_id", waiter.thread_id}, {"wake_tick", waiter.wake_tick}});
    }
    document["sleep_waiters"] = std::move(sleep_waiters);
    json archives = json::array();
    for (const ArchiveRecord& archive : archives_) {
        archives.push_back(
            json{{"handle", archive.handle}, {"id", archive.archive_id}, {"root", archive.root.string()}});
    }
    document["archives"] = std::move(archives);
    document["next_slot"] = next_slot_;
    document["next_generation"] = next_generation_;
    document["fallback_pc"] = fallback_pc_;
    // Stored as a plain number, so the order of the enumerators is part of the format.
    // RestoreCounters checks the number against kFallbackReasonCount before casting back.
    document["fallback_reason"] = static_cast<uint8_t>(fallback_reason_);
    document["fallback_raw_operation"] = fallback_raw_operation_;
    document["linear_heap_cursor"] = linear_heap_cursor_;
    document["allocation_index"] = allocation_index_;
    document["next_archive_handle"] = next_archive_handle_;
    document["system_ticks"] = system_ticks_;
    // Writes into the same top-level object, so its keys must differ from those set above. It gets
    // the id map too, because its references point into the same "kernel_objects" array.
    CaptureServiceSections(document, ids);
    return document;
}

// Assigns members one after another and may throw halfway. That is harmless only because
// RestoreState calls it on a new object that is dropped on failure.
void NativeA32DmrHostServices::RestoreCounters(const json& document) {
    next_slot_ = ReadU16(document, "next_slot");
    const uint16_t next_generation = ReadU16(document, "next_generation");
    // The valid range is 1 to 32767. A value such as 32768 still fits the 16-bit type, so ReadU16
    // alone would not stop it.
    if (next_generation == 0 || next_generation > 32767) {
        RefuseDocument("handle generation is invalid");
    }
    next_generation_ = next_generation;
    fallback_pc_ = ReadU32(document, "fallback_pc");
    const uint64_t fallback_reason = ReadU64(document, "fallback_reason");
    // Compared as a 64-bit number before the cast. Casting first could cut a large value down to
    // one that looks valid.
    if (fallback_reason >= wexor::recomp::a32::kFallbackReasonCount) {
        RefuseDocument("fallback reason is invalid");
    }
    fallback_reason_ = static_cast<wexor::recomp::a32::FallbackReason>(fallback_reason);
    fallback_raw_operation_ = ReadU32(document, "fallback_raw_operation");
    linear_heap_cursor_ = ReadU32(document, "linear_heap_cursor");
    allocation_index_ = ReadU32(document, "allocation_index");
    next_archive_handle_ = ReadU64(document, "next_archive_handle");
    system_ticks_ = ReadU64(document, "system_ticks");
}

// On success the whole service state is replaced and true is returned. On failure the reason goes
// to error and false is returned. The new state is built in a separate object, so nothing in this
// one is written before the final move.
bool NativeA32DmrHostServices::RestoreState(const json& document, NativeA32Process& process, std::string* error) {
    try {
        // is_object must come first, since value() throws on anything that is not an object. A
        // missing "format" falls back to a default that does not match the tag.
        if (!document.is_object() || document.value("format", std::string()) != kHostStateFormat) {
            Fail(error, "native DMR host state format is invalid");
            return false;
        }
    } catch (const std::exception& exception) {
        // A "format" that is not a string: refused like any other malformed member.
        Fail(error, std::string("native DMR host state decode failed: ") + exception.what());
        return false;
    }

    try {
        // Starts from a new object with a copy of the current configuration. Optional members
        // missing from the document therefore keep their initial values and not those of the
        // running state.
        auto fresh = std::make_unique<NativeA32DmrHostServices>(NativeA32DmrHostConfig(config_));
        const NativeA32DmrHostConfig& config = fresh->config_;
        // Read first, as handles, waiters and service members all take shared pointers out of this
        // list. The list goes away when the block ends, so an object that nothing else refers to
        // is freed with it.
        const HostKernelObjects objects = ReadKernelObjects(document.at("kernel_objects"), config);
        std::vector<HandleRecord> handles = ReadHandles(document.at("handles"), objects);
        // One value naming two objects would make the second unreachable and the first closable twice.
        if (const std::optional<uint32_t> repeated = fresh->handles_.Assign(std::move(handles))) {
            RefuseDocument("handle 0x" + LowerHex(*repeated) + " appears more than once");
        }
        fresh->arbiter_waiters_ = ReadArbiterWaiters(document.at("arbiter_waiters"), objects, process);
        fresh->synchronization_waiters_ =
            ReadSynchronizationWaiters(document.at("synchronization_waiters"), objects, process);
        fresh->sleep_waiters_ = ReadSleepWaiters(document.at("sleep_waiters"), process);
        fresh->archives_ = ReadArchives(document.at("archives"), config);
        fresh->RestoreCounters(document);
        fresh->RestoreServiceSections(document, objects);

        // This counter is not in the document, so it is carried over from the running object to
        // survive the restore. It has to happen before the move below overwrites the old value.
        fresh->runtime_profile_.fs_unserved_requests = runtime_profile_.fs_unserved_requests;
        *this = std::move(*fresh);
        return true;
    } catch (const std::exception& exception) {
        // Catches the readers' exceptions as well as those of the JSON library, such as a missing
        // key or a wrong type. Leaving the block has already destroyed the half-built object.
        Fail(error, std::string("native DMR host state decode failed: ") + exception.what());
    } catch (...) {
        Fail(error, "native DMR host state decode failed: unknown error");
    }
    return false;
}

}  // namespace WexorNativeGame
