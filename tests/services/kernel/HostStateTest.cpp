// The console-service state document: defaults, shared objects, thread checks against the process, the
// RomFS view and save-folder confinement, the service sections and all-or-nothing restores.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/services/kernel/support/HostStateFuzzDriver.h"
#include "tests/services/support/GuestThreadControl.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using namespace WexorNativeGame;
using json = nlohmann::json;
using services_harness::CreateGuestThread;
using services_harness::kScratchAddress;
using services_harness::ServicesHarness;
using services_harness::SvcAndBlock;

// The prefix is spelled once so the expected messages can be built by concatenation. A wrong or
// missing format string is reported without it, while a format of the wrong JSON type does carry
// it, as the two case lists in the rejection test show.
const std::string kDecode = "native DMR host state decode failed: ";

// The folder is a function-local static, so its path is chosen and created on the first call and
// later calls in the same run return the same path. That matters because source and target
// harnesses must agree on the folder; the random suffix keeps separate runs apart.
std::filesystem::path TempSaveFolder() {
    static const std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("wexor_host_state_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// Use this on the target as well as the source when a document holds save paths or archive roots:
// they are checked against the folder configured on the restoring side.
ServicesHarness::ConfigEdit WithSaveFolder() {
    return [](NativeA32DmrHostConfig& config) { config.save_data_directory = TempSaveFolder(); };
}

// MessagePack has its own binary type, so the DSP byte strings come back as binary values and not
// as number arrays, which a restore refuses.
json ThroughMessagePack(const json& document) {
    return json::from_msgpack(json::to_msgpack(document));
}

// The new handle is read from r1 after the call. The check is an EXPECT because gtest's ASSERT
// macros need a function returning void.
std::uint32_t CreateEvent(ServicesHarness& harness) {
    EXPECT_EQ(harness.Svc(0x17, {0, 1}).Action(), NativeA32HostAction::Continue);
    return harness.State().r[1];
}

// A kernel-object record as the capture writes it.
json ObjectRecord(std::uint64_t id, const std::string& type) {
    // The null members stand for values that are absent, such as an object with no thread. The id
    // given here is provisional when the record goes through AddObjectWithHandle, which overwrites
    // it; those callers pass 0.
    return json{{"id", id},
                {"type", type},
                {"thread_id", nullptr},
                {"owner_thread_id", nullptr},
                {"recursion_count", 0},
                {"available_count", 0},
                {"reset_type", 0},
                {"file_path", ""},
                {"file_offset", 0},
                {"file_size", 0},
                {"file_open_mode", 1},
                {"file_closed", false},
                {"mapped_address", nullptr}};
}

// Appends an object with a handle to it; returns the handle value.
std::uint32_t AddObjectWithHandle(json& document, json record) {
    // Object ids are 1-based positions in the array, so this must be computed before the push.
    // With two objects present the new one gets id 3 and handle 0x7003. A gap in the ids makes the
    // whole document invalid.
    const std::uint64_t id = document["kernel_objects"].size() + 1;
    record["id"] = id;
    document["kernel_objects"].push_back(std::move(record));
    const std::uint32_t handle = 0x7000 + static_cast<std::uint32_t>(id);
    document["handles"].push_back(json{{"value", handle}, {"object", id}});
    return handle;
}

TEST(HostState, FreshServicesWriteTheDefaultsAndRestoreThem) {
    ServicesHarness harness;
    const json document = harness.Services().CaptureState();
    // The exact count pins the set of top-level members: adding or dropping one in the capture
    // fails here until the number is changed too.
    EXPECT_EQ(document.size(), 59u);
    EXPECT_EQ(document["format"], "wexor_native_a32_dmr_host_state_v1");
    for (const char* key :
         {"kernel_objects", "handles", "arbiter_waiters", "synchronization_waiters", "sleep_waiters", "archives"}) {
        EXPECT_EQ(document[key], json::array()) << key;
    }
    EXPECT_EQ(document["next_slot"], 0);
    // The generation starts at 1 because 0 is not a valid value; a document holding 0 is refused
    // on restore.
    EXPECT_EQ(document["next_generation"], 1);
    EXPECT_EQ(document["next_archive_handle"], 1);
    EXPECT_EQ(document["linear_heap_cursor"], harness.Manifest().linear_heap.base_address);
    EXPECT_EQ(document["lcd_force_black"], true);
    EXPECT_EQ(document["y2r"]["width"], 1024);
    EXPECT_EQ(document["y2r"]["height"], 1024);
    // An empty component is still written as a binary value, not as null or an array, since the
    // restore checks the type.
    EXPECT_TRUE(document["dsp_component"].is_binary());
    EXPECT_TRUE(document["dsp_component"].get_binary().empty());
    ASSERT_EQ(document["dsp_pipe_output"].size(), 8u);
    for (const json& pipe : document["dsp_pipe_output"]) {
        EXPECT_TRUE(pipe.is_binary());
    }
    EXPECT_EQ(document["gsp_screens"].size(), 2u);
    EXPECT_EQ(document["gsp_screens"][1]["shown_buffer"], 0);
    EXPECT_EQ(document["gsp_screens"][1]["slots"][0]["configured"], false);
    // Three interrupt types with eight channels each, where 0 means that no event object is
    // attached. Other references, such as the HID events and the APT lock, use the same 0.
    EXPECT_EQ(document["dsp_interrupt_events"], json(std::vector<std::vector<int>>(3, std::vector<int>(8, 0))));
    EXPECT_EQ(document["hid_events"], json(std::vector<int>(5, 0)));
    EXPECT_EQ(document["apt_lock"], 0);

    std::string error;
    // The restore goes into the harness that was captured, so thread and heap settings match; what
    // is tested is that the encoded defaults are accepted and captured again unchanged.
    ASSERT_TRUE(harness.Services().RestoreState(ThroughMessagePack(document), harness.Process(), &error)) << error;
    EXPECT_EQ(harness.Services().CaptureState(), document);
}

TEST(HostState, SharedObjectsStaySharedAndWaitersComeBack) {
    ServicesHarness source;
    const auto thread = CreateGuestThread(source, 0x30);
    const std::uint32_t event = CreateEvent(source);
    // This makes a second handle to the object that already exists, not a second event, which is
    // the sharing the document has to preserve.
    const std::uint32_t duplicate = source.Services().CreateHandle(source.Services().LookupHandle(event)->object);
    // An event that only the waiter reaches: its handle is closed after the wait began.
    const std::uint32_t waited = CreateEvent(source);
    // The wait takes its handles from guest memory, so the one-entry list has to be written before
    // the call that names its address and a count of 1.
    source.Memory().Write32(kScratchAddress + 0x300, waited);
    ASSERT_EQ(SvcAndBlock(source, 0x25, {0, kScratchAddress + 0x300, 1, 0}, thread.id).Action(),
              NativeA32HostAction::Wait);
    // With the handle gone, the waiter's own reference is what keeps the event alive. The capture
    // therefore has to collect objects from waiters too and not just from the handle table.
    ASSERT_EQ(source.Svc(0x23, {waited}).Action(), NativeA32HostAction::Continue);  // CloseHandle
    ASSERT_EQ(source.Services().SynchronizationWaiters().size(), 1u);

    const json document = ThroughMessagePack(source.Services().CaptureState());
    // Both ids start at 0, the value for no object. Without the check against 0 below, two handles
    // missing from the document would compare equal and pass.
    std::uint64_t event_id = 0;
    std::uint64_t duplicate_id = 0;
    for (const json& handle : document["handles"]) {
        if (handle["value"] == event) event_id = handle["object"];
        if (handle["value"] == duplicate) duplicate_id = handle["object"];
    }
    EXPECT_NE(event_id, 0u);
    EXPECT_EQ(event_id, duplicate_id);
    const std::uint64_t waited_id = document["synchronization_waiters"][0]["objects"][0];
    // The id is also the position plus one, so subtracting 1 finds the record. This proves that
    // the object without a handle was written and that the waiter's reference resolves.
    EXPECT_EQ(document["kernel_objects"][waited_id - 1]["id"], waited_id);

    // A process without the waiting thread refuses the document and keeps its services.
    ServicesHarness lacking;
    // This harness has a handle of its own, so a restore that cleared the table before checking
    // the waiter's thread would be noticed.
    const std::uint32_t kept = CreateEvent(lacking);
    std::string error;
    EXPECT_FALSE(lacking.Services().RestoreState(document, lacking.Process(), &error));
    EXPECT_EQ(error, kDecode + "synchronization waiter thread is invalid");
    EXPECT_NE(lacking.Services().LookupHandle(kept), nullptr);
    EXPECT_EQ(lacking.Services().Handles().size(), 1u);

    ServicesHarness target;
    // The services document refers to threads by id and does not create them. The target needs a
    // thread with the matching id first, so it is created the same way as in the source.
    CreateGuestThread(target, 0x30);
    ASSERT_TRUE(target.Services().RestoreState(document, target.Process(), &error)) << error;
    // The source ran several SVCs before the capture, yet the target's event log is empty after
    // the restore: the log is not carried over by the document.
    EXPECT_EQ(target.Services().SvcEventCount(), 0u);
    EXPECT_TRUE(target.Services().SvcEvents().empty());
    const auto* first = target.Services().LookupHandle(event);
    const auto* second = target.Services().LookupHandle(duplicate);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The pointers are compared, not the contents. Two equal copies would look right in a capture,
    // but signalling through one handle would then not be seen through the other.
    EXPECT_EQ(first->object, second->object);
    ASSERT_EQ(target.Services().SynchronizationWaiters().size(), 1u);
    // A waiter holds a pointer to its process, which cannot come from a document. The restore has
    // to bind it to the process passed in, not to the one that was captured.
    EXPECT_EQ(target.Services().SynchronizationWaiters()[0].process, &target.Process());
    EXPECT_EQ(target.Services().CaptureState(), document);
}

TEST(HostState, RejectedDocumentsLeaveTheServicesUnchanged) {
    // The mutation is applied to a fresh copy of a valid document, so one defect is tested at a
    // time; the message has to match in full.
    struct Case {
        const char* name;
        std::function<void(json&)> mutate;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"other format", [](json& d) { d["format"] = "wexor_native_a32_dmr_host_state_v2"; },
         "native DMR host state format is invalid"},
        {"format missing", [](json& d) { d.erase("format"); }, "native DMR host state format is invalid"},
        {"not an object", [](json& d) { d = json::array(); }, "native DMR host state format is invalid"},
        {"ids 1, 3", [](json& d) { d["kernel_objects"][1]["id"] = 3; }, kDecode + "kernel object ID is invalid"},
        {"empty type", [](json& d) { d["kernel_objects"][0]["type"] = ""; }, kDecode + "kernel object type is empty"},
        {"handle without object", [](json& d) { d["handles"][0]["object"] = 0; },
         kDecode + "handle has no kernel object"},
        {"handle past the objects", [](json& d) { d["handles"][0]["object"] = d["kernel_objects"].size() + 1; },
         kDecode + "kernel object reference is invalid"},
        {"sleeper without thread",
         [](json& d) {
             // The target process has no thread 9, so the entry is well formed and fails on the
             // thread lookup alone. The arbiter case below uses the same id.
             d["sleep_waiters"].push_back(json{{"thread_id", 9}, {"wake_tick", 1}});
         },
         kDecode + "sleep waiter thread is invalid"},
        {"arbiter waiter without thread",
         [](json& d) {
             d["arbiter_waiters"].push_back(json{{"arbiter", 0}, {"thread_id", 9}, {"address", 4}});
         },
         kDecode + "arbiter waiter thread is invalid"},
        {"waiter object 0",
         [](json& d) {
             // Elsewhere an id of 0 may mean that nothing is attached, as with the APT lock. A
             // wait has to name a real object, so here 0 is refused.
             d["synchronization_waiters"].push_back(json{{"objects", {0}}, {"thread_id", 0}, {"wait_all", false}});
         },
         kDecode + "synchronization waiter object is invalid"},
        {"fallback reason 5", [](json& d) { d["fallback_reason"] = 5; }, kDecode + "fallback reason is invalid"},
        {"handles past the table's capacity",
         [](json& d) {
             // The loop stops once the array holds 513 entries, one more than 512. Its values
             // count up from 0x1000 and so differ from one another, and they refer to the existing
             // object 1, which leaves the number of handles as the defect.
             for (std::uint32_t value = 0x1000; d["handles"].size() <= 512; ++value) {
                 d["handles"].push_back(json{{"value", value}, {"object", 1}});
             }
         },
         kDecode + "handles exceed the handle table's capacity"},
        {"generation 0", [](json& d) { d["next_generation"] = 0; }, kDecode + "handle generation is invalid"},
        {"generation 32768", [](json& d) { d["next_generation"] = 32768; }, kDecode + "handle generation is invalid"},
        {"archive root elsewhere",
         [](json& d) {
             d["archives"].push_back(json{{"handle", 1}, {"id", 4}, {"root", "/somewhere/else"}});
         },
         kDecode + "archive root is incompatible"},
        {"apt lock past the objects", [](json& d) { d["apt_lock"] = d["kernel_objects"].size() + 1; },
         kDecode + "kernel object reference is invalid"},
        {"shown buffer 2", [](json& d) { d["gsp_screens"][0]["shown_buffer"] = 2; },
         kDecode + "GSP shown framebuffer is invalid"},
        {"three screens", [](json& d) { d["gsp_screens"].push_back(d["gsp_screens"][0]); },
         kDecode + "GSP screen count is invalid"},
        {"one slot", [](json& d) { d["gsp_screens"][1]["slots"].erase(1); },
         kDecode + "GSP framebuffer slot count is invalid"},
        {"component as numbers",
         [](json& d) {
             d["dsp_component"] = json::array({1, 2});
         },
         kDecode + "DSP component state is invalid"},
        {"seven pipes", [](json& d) { d["dsp_pipe_output"].erase(7); }, kDecode + "DSP pipe count is invalid"},
        {"pipe as text", [](json& d) { d["dsp_pipe_output"][3] = "abc"; }, kDecode + "DSP pipe state is invalid"},
        {"two interrupt types", [](json& d) { d["dsp_interrupt_events"].erase(2); },
         kDecode + "DSP interrupt type count is invalid"},
        {"seven channels", [](json& d) { d["dsp_interrupt_events"][1].erase(0); },
         kDecode + "DSP interrupt channel count is invalid"},
        {"four HID events", [](json& d) { d["hid_events"].erase(4); }, kDecode + "HID event count is invalid"},
        {"pad ring index 8", [](json& d) { d["next_hid_pad_index"] = 8; }, kDecode + "HID ring index is invalid"},
        {"gyroscope ring index 32", [](json& d) { d["next_hid_gyroscope_index"] = 32; },
         kDecode + "HID ring index is invalid"},
    };
    // For these cases the text after the prefix is left open and just the prefix is compared. The
    // values are wrong in type, absent, or just outside their field: 40000 exceeds a signed 16-bit
    // maximum of 32767, and 65536 is one past the unsigned 16-bit maximum.
    const std::vector<std::pair<const char*, std::function<void(json&)>>> prefix_cases = {
        {"format is a number", [](json& d) { d["format"] = 1; }},
        {"seven coefficients", [](json& d) { d["y2r"]["coefficients"].erase(7); }},
        {"coefficient out of range", [](json& d) { d["y2r"]["coefficients"][0] = 40000; }},
        {"slot stride missing", [](json& d) { d["gsp_screens"][0]["slots"][0].erase("stride"); }},
        {"circle pad above 16 bits", [](json& d) { d["hid_runtime_profile"]["last_circle_pad_x"] = 70000; }},
        {"next slot above 16 bits", [](json& d) { d["next_slot"] = 65536; }},
        {"system ticks negative", [](json& d) { d["system_ticks"] = -1; }},
        {"kernel objects not array", [](json& d) { d["kernel_objects"] = 5; }},
    };

    ServicesHarness source(WithSaveFolder());
    const std::uint32_t first = CreateEvent(source);
    CreateEvent(source);
    (void)first;
    // The mutations rely on this document having two objects and their handles: the case with ids
    // 1 and 3 edits the second object, and others index the first object or handle.
    const json good = source.Services().CaptureState();

    ServicesHarness target(WithSaveFolder());
    const std::uint32_t kept = CreateEvent(target);
    // The target must differ from the source document, here in its handles and its ticks. If both
    // were equal, a restore that applied some fields and then failed would leave no visible trace.
    target.Services().AdvanceSystemTicks(1234);
    const json before = target.Services().CaptureState();

    // One target serves the whole run of cases. Comparing the full capture after each refusal
    // catches any captured field that was touched, and the handle lookup confirms that the live
    // table still works.
    const auto check = [&](const json& document, const std::string& expected, bool prefix) {
        std::string error;
        EXPECT_FALSE(target.Services().RestoreState(document, target.Process(), &error));
        if (prefix) {
            EXPECT_TRUE(error.starts_with(expected)) << error;
        } else {
            EXPECT_EQ(error, expected);
        }
        EXPECT_EQ(target.Services().CaptureState(), before);
        EXPECT_NE(target.Services().LookupHandle(kept), nullptr);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json document = good;
        c.mutate(document);
        check(document, c.message, false);
    }
    for (const auto& [name, mutate] : prefix_cases) {
        SCOPED_TRACE(name);
        json document = good;
        mutate(document);
        check(document, kDecode, true);
    }
}

// A handle value that names two records (one closed, one not, or two objects) is refused by name: it
// would leave a closed handle usable.
TEST(HostState, ARepeatedHandleIsRefusedByItsValue) {
    ServicesHarness source(WithSaveFolder());
    const std::uint32_t event = CreateEvent(source);
    json document = source.Services().CaptureState();
    AddObjectWithHandle(document, ObjectRecord(0, "event:guest"));
    // The helper's own value is replaced by that of the existing event, so the table now has two
    // entries with one value, pointing at objects 1 and 2. Both references are valid; the
    // repetition is the sole defect.
    document["handles"].back()["value"] = event;

    ServicesHarness target(WithSaveFolder());
    const json before = target.Services().CaptureState();
    std::string error;
    EXPECT_FALSE(target.Services().RestoreState(document, target.Process(), &error));
    std::ostringstream expected;
    // The handle is printed in hexadecimal without padding, and std::hex stays in force on the
    // stream, so the value must come after it.
    expected << kDecode << "handle 0x" << std::hex << event << " appears more than once";
    EXPECT_EQ(error, expected.str());
    EXPECT_EQ(target.Services().CaptureState(), before);
}

TEST(HostState, BoundaryValuesAndOptionalMembersAreAccepted) {
    ServicesHarness source(WithSaveFolder());
    CreateEvent(source);
    const json good = source.Services().CaptureState();
    // These are the accepted neighbours of refused documents: generation 32767 passes where 32768
    // fails, and nine coefficients pass where seven fail. Keep the two lists in step when a limit
    // moves.
    const std::vector<std::pair<const char*, std::function<void(json&)>>> cases = {
        {"generation 32767", [](json& d) { d["next_generation"] = 32767; }},
        {"nine coefficients", [](json& d) { d["y2r"]["coefficients"].push_back(5); }},
        {"apt lock 0", [](json& d) { d["apt_lock"] = 0; }},
        {"no optional members",
         [](json& d) {
             // Leaving these members out must not fail the restore, unlike the slot stride, whose
             // absence is refused. A member added to the format later needs the same decision.
             for (const char* key :
                  {"y2r", "y2r_completion_event", "next_hid_accelerometer_tick", "next_hid_gyroscope_tick",
                   "next_hid_accelerometer_index", "next_hid_gyroscope_index", "hid_accelerometer_schedule_initialized",
                   "hid_gyroscope_schedule_initialized"}) {
                 d.erase(key);
             }
             for (const char* key : {"accelerometer_samples_written", "gyroscope_samples_written", "last_accelerometer",
                                     "last_gyroscope", "next_accelerometer_index", "next_gyroscope_index"}) {
                 d["hid_runtime_profile"].erase(key);
             }
             d["kernel_objects"][0].erase("file_closed");
         }},
        {"archive root of the save folder",
         [](json& d) {
             d["archives"].push_back(json{{"handle", 1}, {"id", 4}, {"root", TempSaveFolder().string()}});
         }},
    };
    for (const auto& [name, mutate] : cases) {
        SCOPED_TRACE(name);
        json document = good;
        mutate(document);
        // A new target per case keeps one accepted document from preparing the ground for the
        // next.
        ServicesHarness target(WithSaveFolder());
        std::string error;
        EXPECT_TRUE(target.Services().RestoreState(document, target.Process(), &error)) << error;
    }

    json coefficients = good;
    // Eight coefficients are used and the ninth, 99, is accepted but has no place to go.
    // Alternating signs show that negative values survive and that positions are not shifted:
    // index 6 must be -7 and index 7 must be 8.
    coefficients["y2r"]["coefficients"] = json::array({-1, 2, -3, 4, -5, 6, -7, 8, 99});
    ServicesHarness target(WithSaveFolder());
    std::string error;
    ASSERT_TRUE(target.Services().RestoreState(coefficients, target.Process(), &error)) << error;
    EXPECT_EQ(target.Services().Y2rState().coefficients[6], -7);
    EXPECT_EQ(target.Services().Y2rState().coefficients[7], 8);

    json bare = good;
    bare.erase("y2r");
    ASSERT_TRUE(target.Services().RestoreState(bare, target.Process(), &error)) << error;
    // A document without the conversion state still restores, and the size is then 1024 by 1024,
    // the same as fresh services report.
    EXPECT_EQ(target.Services().Y2rState().width, 1024u);
    EXPECT_EQ(target.Services().Y2rState().height, 1024u);
}

TEST(HostState, FileSessionsFollowTheConfiguredRomFsViewAndSaveFolder) {
    ServicesHarness source(WithSaveFolder());
    const json base = source.Services().CaptureState();
    const NativeA32ProcessImageManifest& manifest = source.Manifest();
    const std::filesystem::path folder = TempSaveFolder();
    // This names a file inside the folder by way of the current working directory, so the
    // confinement check must resolve the path before comparing. The directory must not change
    // between here and the restores.
    const std::filesystem::path relative_inside =
        std::filesystem::relative(folder / "game" / "save.bin", std::filesystem::current_path());

    struct Case {
        const char* name;
        std::string type;
        std::string path;
        std::uint64_t offset_delta;
        bool closed;
        std::string message;  // empty: accepted
    };
    const std::string romfs = "client_session:file:romfs";
    const std::string save = "client_session:file:savedata";
    // The RomFS path in a document is replaced by the configured one, but offset and size must
    // agree with the manifest, even for a closed session. For save files, the escaping path and
    // the sibling folder both begin with the folder's own text, so a plain string prefix test
    // would let them through.
    const std::vector<Case> cases = {
        {"romfs path replaced", romfs, "/not/the/image", 0, false, ""},
        {"romfs view differs", romfs, "", 0x200, false, kDecode + "restored RomFS service view is incompatible"},
        {"closed romfs view differs", romfs, "", 0x200, true, kDecode + "restored RomFS service view is incompatible"},
        {"save file inside", save, (folder / "game" / "save.bin").string(), 0, false, ""},
        {"save folder itself", save, folder.string(), 0, false, ""},
        {"save file relative to the working directory", save, relative_inside.string(), 0, false, ""},
        {"save file outside", save, "/tmp/elsewhere/save.bin", 0, false,
         kDecode + "kernel object file path is incompatible"},
        {"save file escaping", save, (folder / ".." / "escape.bin").string(), 0, false,
         kDecode + "kernel object file path is incompatible"},
        {"sibling folder with a common prefix", save, folder.string() + "_other/save.bin", 0, false,
         kDecode + "kernel object file path is incompatible"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json document = base;
        json record = ObjectRecord(0, c.type);
        record["file_path"] = c.path;
        // The delta applies to RomFS records alone. With 0x200 the view starts 0x200 bytes away
        // from the configured one and must be refused.
        record["file_offset"] = manifest.romfs_service_offset + (c.type == romfs ? c.offset_delta : 0);
        record["file_size"] = c.type == romfs ? manifest.romfs_service_size : 16;
        record["file_closed"] = c.closed;
        const std::uint32_t handle = AddObjectWithHandle(document, record);
        // The target starts without handles, so an empty table after a refusal proves that the
        // added session was not installed.
        ServicesHarness target(WithSaveFolder());
        std::string error;
        const bool restored = target.Services().RestoreState(document, target.Process(), &error);
        if (c.message.empty()) {
            ASSERT_TRUE(restored) << error;
            const auto* record_after = target.Services().LookupHandle(handle);
            ASSERT_NE(record_after, nullptr);
            if (c.type == romfs) {
                // The session must point at the image configured on this side, whatever path the
                // document held, and its backing file must already be open.
                EXPECT_EQ(record_after->object->file_path, manifest.romfs_image_path);
                EXPECT_NE(record_after->object->romfs_backing_file, nullptr);
            } else {
                EXPECT_EQ(record_after->object->backing_file, nullptr);  // reopened only through a backend
            }
        } else {
            EXPECT_FALSE(restored);
            EXPECT_EQ(error, c.message);
            EXPECT_TRUE(target.Services().Handles().empty());
        }
    }

    // Without a configured image a RomFS session cannot come back.
    json document = base;
    json record = ObjectRecord(0, romfs);
    record["file_offset"] = manifest.romfs_service_offset;
    record["file_size"] = manifest.romfs_service_size;
    AddObjectWithHandle(document, record);
    // Offset and size are taken from a valid manifest, so the missing image path is what stops
    // this restore.
    ServicesHarness imageless([](NativeA32DmrHostConfig& config) { config.romfs_image_path.clear(); });
    std::string error;
    EXPECT_FALSE(imageless.Services().RestoreState(document, imageless.Process(), &error));
    EXPECT_EQ(error, kDecode + "RomFS kernel object has no configured image");
}

TEST(HostState, ServiceSectionsRoundTrip) {
    ServicesHarness source;
    json document = source.Services().CaptureState();
    const std::uint32_t event = AddObjectWithHandle(document, ObjectRecord(0, "event:guest"));
    // The new object is the last one, so the array size equals its id. The lock, one DSP interrupt
    // and one HID event below all refer to it, which also tests references from outside the handle
    // table.
    const std::uint64_t id = document["kernel_objects"].size();
    document["apt_lock"] = id;
    // The last type and last channel are set, as is the last HID event below, so a loop that stops
    // one short would lose them.
    document["dsp_interrupt_events"][2][7] = id;
    document["hid_events"][4] = id;
    document["dsp_component"] = json::binary({1, 2, 3, 4, 5});
    document["dsp_pipe_output"][2] = json::binary({9, 8});
    document["gsp_screens"][1]["shown_buffer"] = 1;
    document["gsp_screens"][1]["slots"][1] =
        json{{"address_left", 0x18000000}, {"address_right", 4}, {"stride", 720}, {"format", 2}, {"configured", true}};
    document["hid_runtime_profile"]["last_circle_pad_y"] = -156;
    // 31 is the highest gyroscope ring index accepted; 32 is refused in the rejection cases.
    document["next_hid_gyroscope_index"] = 31;
    // The value needs 33 bits. If it passed through a 32-bit field it would come back as
    // 0x23456789.
    document["system_ticks"] = 0x123456789ull;
    document["kernel_objects"][id - 1]["available_count"] = -3;

    ServicesHarness target;
    std::string error;
    ASSERT_TRUE(target.Services().RestoreState(ThroughMessagePack(document), target.Process(), &error)) << error;
    EXPECT_EQ(target.Services().CaptureState(), document);
    // The accessors are checked as well as the capture, to show that the decoded values reached
    // the live services in their proper types, including the signed ones.
    EXPECT_EQ(target.Services().DspComponent(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(target.Services().SystemTicks(), 0x123456789ull);
    EXPECT_EQ(target.Services().HidRuntimeProfile().last_circle_pad_y, -156);
    EXPECT_EQ(target.Services().LookupHandle(event)->object->available_count, -3);
}

TEST(HostState, DamagedDocumentsNeverHalfRestore) {
    ServicesHarness source(WithSaveFolder());
    CreateEvent(source);
    CreateEvent(source);
    const std::vector<std::uint8_t> good = json::to_msgpack(source.Services().CaptureState());
    ServicesHarness target(WithSaveFolder());
    CreateEvent(target);
    const json before = target.Services().CaptureState();

    // The fixed seed makes the sequence of damage repeatable, so the round number in a failure
    // message is enough to find the same input again.
    std::mt19937 random(314159);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes = good;
        // The new length is between 0 and the old size minus 1, so at least one byte is lost. This
        // happens in one round of four; the other three flip a single bit.
        if (round % 4 == 0) {
            bytes.resize(random() % bytes.size());
        } else {
            bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        // The arguments ask for the whole input to be consumed and for errors to be returned as a
        // discarded value instead of thrown. Such bytes never became a document, so the round has
        // nothing to restore.
        const json document = json::from_msgpack(bytes, true, false);
        if (document.is_discarded()) {
            continue;
        }
        std::string error;
        // A flipped bit can still give a valid document, for example inside a number. Then the
        // accepted state must itself capture to something the services accept, and the target is
        // put back to its starting state so that later rounds compare against the right one.
        if (target.Services().RestoreState(document, target.Process(), &error)) {
            const json again = target.Services().CaptureState();
            ASSERT_TRUE(target.Services().RestoreState(again, target.Process(), &error)) << error;
            ASSERT_TRUE(target.Services().RestoreState(before, target.Process(), &error)) << error;
        } else {
            ASSERT_FALSE(error.empty());
            ASSERT_EQ(target.Services().CaptureState(), before) << "round " << round << ": " << error;
        }
    }
}

TEST(HostState, FuzzDriverSurvivesMutatedSeeds) {
    const std::vector<std::uint8_t> seed = host_state_fuzz::SeedDocument();
    host_state_fuzz::RunHostStateInput(seed.data(), seed.size());  // the seed itself restores
    std::mt19937 random(2718);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> input = seed;
        if (round % 4 == 0) {
            // The result can be empty, so the driver has to cope with a size of 0.
            input.resize(random() % input.size());
        } else {
            // One or two bits are flipped. Both flips may land on the same bit and cancel out,
            // which just runs the seed again.
            for (int flips = 1 + static_cast<int>(random() % 2); flips > 0; --flips) {
                input[random() % input.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
        }
        host_state_fuzz::RunHostStateInput(input.data(), input.size());  // aborts on a broken invariant
    }
}

TEST(HostState, ProcessThenServicesRestoreContinuesLikeTheOriginal) {
    // Thread 1 blocks on an event; both documents are taken, restored into a fresh world (process first),
    // and signalling the event there must wake the thread exactly as it does in the original.
    const auto prepare = [](ServicesHarness& harness) {
        const auto thread = CreateGuestThread(harness, 0x30);
        const std::uint32_t event = CreateEvent(harness);
        harness.Memory().Write32(kScratchAddress + 0x300, event);
        EXPECT_EQ(SvcAndBlock(harness, 0x25, {0, kScratchAddress + 0x300, 1, 0}, thread.id).Action(),
                  NativeA32HostAction::Wait);
        harness.Services().AdvanceSystemTicks(5000);
        // The thread id and the handle value are valid in both worlds, because the documents carry
        // them over unchanged. The restored harness therefore never runs this preparation.
        return std::pair{thread.id, event};
    };
    ServicesHarness original;
    const auto [thread_id, event] = prepare(original);
    const json process_document = json::from_msgpack(json::to_msgpack(original.Process().CaptureState()));
    const json services_document = json::from_msgpack(json::to_msgpack(original.Services().CaptureState()));

    ServicesHarness restored;
    std::string error;
    // The order is required: the services document names the waiting thread by id, and that thread
    // exists here only once the process has been restored.
    ASSERT_TRUE(restored.Process().RestoreState(process_document, &error)) << error;
    ASSERT_TRUE(restored.Services().RestoreState(services_document, restored.Process(), &error)) << error;
    EXPECT_EQ(restored.Process().StateFingerprint(), original.Process().StateFingerprint());
    EXPECT_EQ(restored.Process().ThreadStatus(thread_id), services_harness::kWaiting);
    EXPECT_EQ(restored.Services().SystemTicks(), 5000u);

    // Both worlds get the same signal. The handle must resolve, the thread must move from waiting
    // to ready, and the waiter entry must be gone, which needs the restored handle, object and
    // waiter to be linked together again.
    for (ServicesHarness* harness : {&original, &restored}) {
        ASSERT_EQ(harness->Svc(0x18, {event}).Action(), NativeA32HostAction::Continue);
        EXPECT_EQ(harness->Process().ThreadStatus(thread_id), services_harness::kReady);
        EXPECT_TRUE(harness->Services().SynchronizationWaiters().empty());
    }
    EXPECT_EQ(restored.Process().StateFingerprint(), original.Process().StateFingerprint());
    // Comparing after the signal catches a difference that a matching document could hide, such as
    // a waiter tied to a copy of the event.
    EXPECT_EQ(restored.Services().CaptureState(), original.Services().CaptureState());
}

}  // namespace
