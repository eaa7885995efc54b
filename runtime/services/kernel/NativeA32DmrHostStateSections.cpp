// The per-service members of the console-service state document: GSP, APT, DSP, Y2R, HID and NDM.
// Object references are written as ids of the document's "kernel_objects" (0 for none).

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/guest/common/DocumentReader.h"
#include "runtime/services/kernel/HostStateDocument.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorNativeGame {
namespace {

using json = nlohmann::json;
using state_json::ReadBool;
using state_json::ReadU16;
using state_json::ReadU32;
using state_json::ReadU64;

using detail::HostKernelObjects;
using detail::KernelObjectReference;

// Takes the value itself instead of an object and a key, so it serves array elements as well as
// members. The 16-bit limits passed along are what make the cast lossless; the name is there for
// the error text.
int16_t ReadI16(const json& value, const char* what) {
    return static_cast<int16_t>(state_json::SignedValue(value, what, INT16_MIN, INT16_MAX));
}

// An array member with at least `count` elements; further elements are ignored.
const json& ArrayOfAtLeast(const json& object, const char* key, size_t count) {
    const json& value = object.at(key);
    // Tests is_array first, because size() also answers for objects and single values. With a
    // count of 3, an array of 2 is refused and one of 5 is accepted. The callers can then index up
    // to count - 1 without another check.
    if (!value.is_array() || value.size() < count) {
        throw std::invalid_argument(std::string(key) + " needs at least " + std::to_string(count) + " elements");
    }
    return value;
}

// A member later versions added: read when present; otherwise the fresh default stays.
template <typename T, typename Read>
void ReadIfPresent(const json& document, const char* key, T& target, Read read) {
    // Only a missing key is tolerated. A key that is present with a bad value still makes read
    // throw, and the target then stays as it was, because the assignment comes after the read.
    if (document.contains(key)) {
        target = read(document, key);
    }
}

// A restored ring position outside its ring would send the next HID sample past the ring.
uint32_t ReadRingIndex(const json& object, const char* key, uint32_t entries) {
    const uint32_t index = ReadU32(object, key);
    // Valid positions run from 0 to entries - 1, so for a ring of 8 entries 7 passes and 8 is
    // refused.
    if (index >= entries) {
        RefuseDocument("HID ring index is invalid");
    }
    return index;
}

// Screens and slots are written in array order without an index of their own, so the position
// alone tells which is which. ReadGspScreens expects the same nesting of two screens with two
// slots each.
json GspScreensDocument(const std::array<NativeA32DmrGspScreen, 2>& gsp_screens) {
    json screens = json::array();
    for (const NativeA32DmrGspScreen& screen : gsp_screens) {
        json slots = json::array();
        for (const NativeA32DmrGspSlot& slot : screen.slots) {
            slots.push_back(json{{"address_left", slot.address_left},
                                 {"address_right", slot.address_right},
                                 {"stride", slot.stride},
                                 {"format", slot.format},
                                 {"configured", slot.configured}});
        }
        screens.push_back(json{{"slots", std::move(slots)}, {"shown_buffer", screen.shown_buffer}});
    }
    return screens;
}

// Named members for the settings, but plain arrays for the buffers. ReadY2rState is the
// counterpart and must change together with this.
json Y2rDocument(const DmrServices::Y2rState& y2r) {
    json buffers = json::array();
    for (const DmrServices::Y2rBuffer& buffer : y2r.buffers) {
        // The four numbers carry no names, so their order is the format: address, total size,
        // transfer unit, gap. Reordering them here without changing ReadY2rState would swap values
        // with no error, since all four are read as 32-bit numbers.
        buffers.push_back(json::array({buffer.address, buffer.total_size, buffer.transfer_unit, buffer.gap}));
    }
    return json{{"input", y2r.input},
                {"output", y2r.output},
                {"rotation", y2r.rotation},
                {"tiled", y2r.tiled},
                {"width", y2r.width},
                {"height", y2r.height},
                {"alpha", y2r.alpha},
                {"spatial_dither", y2r.spatial_dither},
                {"temporal_dither", y2r.temporal_dither},
                {"interrupt", y2r.interrupt},
                {"coefficients", y2r.coefficients},
                {"weights", y2r.weights},
                {"buffers", std::move(buffers)}};
}

// The index members written here belong to the profile. The sampler's own ring positions are
// separate values, stored at the top level as "next_hid_pad_index" and its relatives, so both sets
// have to be kept.
json HidRuntimeProfileDocument(const NativeA32HidRuntimeProfile& profile) {
    return json{{"shared_memory_mapped", profile.shared_memory_mapped},
                {"samples_written", profile.samples_written},
                {"event_batches_signaled", profile.event_batches_signaled},
                {"accelerometer_samples_written", profile.accelerometer_samples_written},
                {"gyroscope_samples_written", profile.gyroscope_samples_written},
                {"last_sample_tick", profile.last_sample_tick},
                {"last_buttons", profile.last_buttons},
                {"last_additions", profile.last_additions},
                {"last_removals", profile.last_removals},
                {"last_circle_pad_x", profile.last_circle_pad_x},
                {"last_circle_pad_y", profile.last_circle_pad_y},
                {"last_accelerometer", profile.last_accelerometer},
                {"last_gyroscope", profile.last_gyroscope},
                {"next_pad_index", profile.next_pad_index},
                {"next_accelerometer_index", profile.next_accelerometer_index},
                {"next_gyroscope_index", profile.next_gyroscope_index}};
}

// The counts must match exactly, unlike the arrays read through ArrayOfAtLeast, where extra
// elements are ignored. The result is returned by value, so the caller's screens are untouched if
// a later slot is refused.
std::array<NativeA32DmrGspScreen, 2> ReadGspScreens(const json& screens) {
    if (!screens.is_array() || screens.size() != 2) {
        RefuseDocument("GSP screen count is invalid");
    }
    std::array<NativeA32DmrGspScreen, 2> result{};
    for (size_t s = 0; s < 2; ++s) {
        // at() throws if a screen has no "slots". The size check on the next line is what allows
        // the inner loop to index slots[k] directly.
        const json& slots = screens[s].at("slots");
        if (!slots.is_array() || slots.size() != 2) {
            RefuseDocument("GSP framebuffer slot count is invalid");
        }
        for (size_t k = 0; k < 2; ++k) {
            NativeA32DmrGspSlot& slot = result[s].slots[k];
            slot.address_left = ReadU32(slots[k], "address_left");
            slot.address_right = ReadU32(slots[k], "address_right");
            slot.stride = ReadU32(slots[k], "stride");
            slot.format = ReadU32(slots[k], "format");
            slot.configured = ReadBool(slots[k], "configured");
        }
        // Read as 64 bits and tested before narrowing. The value 4294967297 would become 1 in a
        // 32-bit cast and pass as the second buffer; here it is refused.
        const uint64_t shown = ReadU64(screens[s], "shown_buffer");
        if (shown >= 2) {
            RefuseDocument("GSP shown framebuffer is invalid");
        }
        result[s].shown_buffer = static_cast<uint32_t>(shown);
    }
    return result;
}

// Accepts nothing but the JSON library's binary type. Dumping to JSON text turns such a value into
// an ordinary object, which parsing does not turn back, so a document that goes through text is
// refused here. It has to stay in memory or use a binary encoding such as CBOR or MessagePack.
std::vector<uint8_t> ReadBytes(const json& value, const char* refusal) {
    if (!value.is_binary()) {
        RefuseDocument(refusal);
    }
    return std::vector<uint8_t>(value.get_binary().begin(), value.get_binary().end());
}

using DspInterruptEvents =
    std::array<std::array<std::shared_ptr<NativeA32DmrHostServices::KernelObject>, kDspPipeChannelCount>,
               kDspInterruptTypeCount>;

// The outer index is the interrupt type and the inner one the channel, the same nesting that
// CaptureServiceSections writes. Both counts must match exactly, since a shorter or longer list
// would attach events to the wrong place or leave some out.
DspInterruptEvents ReadDspInterruptEvents(const json& interrupt_events, const HostKernelObjects& objects) {
    if (!interrupt_events.is_array() || interrupt_events.size() != kDspInterruptTypeCount) {
        RefuseDocument("DSP interrupt type count is invalid");
    }
    DspInterruptEvents events{};
    for (size_t type = 0; type < kDspInterruptTypeCount; ++type) {
        const json& channels = interrupt_events[type];
        if (!channels.is_array() || channels.size() != kDspPipeChannelCount) {
            RefuseDocument("DSP interrupt channel count is invalid");
        }
        for (size_t channel = 0; channel < kDspPipeChannelCount; ++channel) {
            // An id of 0 is fine here and leaves the entry empty; a channel without a registered
            // event is an ordinary state. The key name is passed along for the error text.
            events[type][channel] = KernelObjectReference(objects, channels[channel], "dsp_interrupt_events");
        }
    }
    return events;
}

// The number of pipes is fixed, but each may hold any number of bytes, including none. The
// position in the array is the pipe's channel number.
std::array<std::vector<uint8_t>, kDspPipeChannelCount> ReadDspPipes(const json& pipes) {
    if (!pipes.is_array() || pipes.size() != kDspPipeChannelCount) {
        RefuseDocument("DSP pipe count is invalid");
    }
    std::array<std::vector<uint8_t>, kDspPipeChannelCount> output{};
    for (size_t pipe = 0; pipe < kDspPipeChannelCount; ++pipe) {
        output[pipe] = ReadBytes(pipes[pipe], "DSP pipe state is invalid");
    }
    return output;
}

// Fills a local state and returns it whole, so a missing key or a bad number throws before the
// caller's state is changed. The single settings are all required once "y2r" is present.
DmrServices::Y2rState ReadY2rState(const json& document) {
    DmrServices::Y2rState y2r;
    y2r.input = ReadU32(document, "input");
    y2r.output = ReadU32(document, "output");
    y2r.rotation = ReadU32(document, "rotation");
    y2r.tiled = ReadU32(document, "tiled");
    y2r.width = ReadU32(document, "width");
    y2r.height = ReadU32(document, "height");
    y2r.alpha = ReadU32(document, "alpha");
    y2r.spatial_dither = ReadU32(document, "spatial_dither");
    y2r.temporal_dither = ReadU32(document, "temporal_dither");
    y2r.interrupt = ReadU32(document, "interrupt");
    // The needed length comes from the size of the target array, so the loop below stays inside
    // both arrays.
    const json& coefficients = ArrayOfAtLeast(document, "coefficients", y2r.coefficients.size());
    for (size_t i = 0; i < y2r.coefficients.size(); ++i) {
        y2r.coefficients[i] = ReadI16(coefficients[i], "coefficients");
    }
    const json& weights = ArrayOfAtLeast(document, "weights", y2r.weights.size());
    for (size_t i = 0; i < y2r.weights.size(); ++i) {
        // Weights are unsigned and limited to 16 bits, while the coefficients above are signed and
        // go through ReadI16. Swapping the two readers would refuse negative coefficients.
        y2r.weights[i] = static_cast<uint16_t>(state_json::UnsignedValue(weights[i], "weights", UINT16_MAX));
    }
    const json& buffers = ArrayOfAtLeast(document, "buffers", y2r.buffers.size());
    for (size_t i = 0; i < y2r.buffers.size(); ++i) {
        // ArrayOfAtLeast checked just the outer list, so each inner array needs its own test.
        // Indexing a constant JSON array past its end is undefined in the library and does not
        // throw, so this must come before word() is used.
        if (!buffers[i].is_array() || buffers[i].size() < 4) {
            throw std::invalid_argument("buffers need at least 4 elements each");
        }
        // Captures the loop index by reference, so it reads from the current buffer. It is made
        // and used within one pass of the loop.
        const auto word = [&](size_t k) {
            return static_cast<uint32_t>(state_json::UnsignedValue(buffers[i][k], "buffers", UINT32_MAX));
        };
        // The indices 0 to 3 follow the order in which Y2rDocument lists the fields.
        y2r.buffers[i] = DmrServices::Y2rBuffer{word(0), word(1), word(2), word(3)};
    }
    return y2r;
}

// Members written by later versions are optional; without them the fresh defaults stay.
void ReadHidRuntimeProfile(const json& document, NativeA32HidRuntimeProfile& profile) {
    // Writes straight into the given profile and may throw partway through. The caller hands in
    // the profile of an object that is still being built, so a half-read one is never put to use.
    profile.shared_memory_mapped = ReadBool(document, "shared_memory_mapped");
    profile.samples_written = ReadU64(document, "samples_written");
    profile.event_batches_signaled = ReadU64(document, "event_batches_signaled");
    ReadIfPresent(document, "accelerometer_samples_written", profile.accelerometer_samples_written, ReadU64);
    ReadIfPresent(document, "gyroscope_samples_written", profile.gyroscope_samples_written, ReadU64);
    profile.last_sample_tick = ReadU64(document, "last_sample_tick");
    profile.last_buttons = ReadU32(document, "last_buttons");
    profile.last_additions = ReadU32(document, "last_additions");
    profile.last_removals = ReadU32(document, "last_removals");
    profile.last_circle_pad_x = ReadI16(document.at("last_circle_pad_x"), "last_circle_pad_x");
    profile.last_circle_pad_y = ReadI16(document.at("last_circle_pad_y"), "last_circle_pad_y");
    // Pairs each key with a pointer to the array it fills, so both sensors share one loop. Both
    // pairs must have the same type, which works because the two target arrays do.
    for (const auto& [key, target] : {std::pair{"last_accelerometer", &profile.last_accelerometer},
                                      std::pair{"last_gyroscope", &profile.last_gyroscope}}) {
        // A missing sensor array is skipped. One that is present must have at least three
        // elements, and a shorter one makes the restore fail instead of being filled up.
        if (document.contains(key)) {
            const json& values = ArrayOfAtLeast(document, key, 3);
            for (size_t i = 0; i < 3; ++i) {
                (*target)[i] = ReadI16(values[i], key);
            }
        }
    }
    // Restores the profile's copy of the index. The position checked against the ring size is the
    // sampler's own, read in ReadHidSchedule.
    profile.next_pad_index = ReadU32(document, "next_pad_index");
    ReadIfPresent(document, "next_accelerometer_index", profile.next_accelerometer_index, ReadU32);
    ReadIfPresent(document, "next_gyroscope_index", profile.next_gyroscope_index, ReadU32);
}

// The sampling schedule and ring positions; the motion sensors' members are optional as above.
void ReadHidSchedule(const json& document, NativeA32HidSampler& sampler) {
    // Ticks are absolute values, taken over unchanged. They fit the restored clock because
    // system_ticks_ comes from the same document.
    sampler.next_pad_tick = ReadU64(document, "next_hid_pad_tick");
    ReadIfPresent(document, "next_hid_accelerometer_tick", sampler.next_accelerometer_tick, ReadU64);
    ReadIfPresent(document, "next_hid_gyroscope_tick", sampler.next_gyroscope_tick, ReadU64);
    // The pad and touch positions are required and limited to their ring sizes. Each ring has its
    // own entry count, so the constant must belong to the ring being read.
    sampler.next_pad_index = ReadRingIndex(document, "next_hid_pad_index", kHidPadRingEntries);
    sampler.next_touch_index = ReadRingIndex(document, "next_hid_touch_index", kHidTouchRingEntries);
    // ReadIfPresent calls its reader with a document and a key only. The lambda supplies the ring
    // size as the third argument, so an optional position gets the same range check as a required
    // one.
    ReadIfPresent(document, "next_hid_accelerometer_index", sampler.next_accelerometer_index,
                  [](const json& d, const char* k) { return ReadRingIndex(d, k, kHidAccelerometerRingEntries); });
    ReadIfPresent(document, "next_hid_gyroscope_index", sampler.next_gyroscope_index,
                  [](const json& d, const char* k) { return ReadRingIndex(d, k, kHidGyroscopeRingEntries); });
    // Restored together with the ticks above, so that a schedule marked as initialised also has
    // its next tick.
    sampler.pad_schedule_initialized = ReadBool(document, "hid_schedule_initialized");
    ReadIfPresent(document, "hid_accelerometer_schedule_initialized", sampler.accelerometer_schedule_initialized,
                  ReadBool);
    ReadIfPresent(document, "hid_gyroscope_schedule_initialized", sampler.gyroscope_schedule_initialized, ReadBool);
    // The enable counts are required, although the ticks, positions and flags of the same sensors
    // are optional. A document without them fails with a missing key.
    sampler.accelerometer_enable_count = ReadU32(document, "hid_accelerometer_enable_count");
    sampler.gyroscope_enable_count = ReadU32(document, "hid_gyroscope_enable_count");
}

}  // namespace

// Runs as the last step of CaptureState and adds its members to that document. The map must
// already hold every object referenced here, so this function and the numbering pass in
// CaptureState have to list the same members.
void NativeA32DmrHostServices::CaptureServiceSections(json& document,
                                                      const std::map<const KernelObject*, uint64_t>& object_ids) const {
    // An empty pointer becomes 0. An object that was never numbered makes at() throw, which stops
    // the capture instead of storing a reference to nothing.
    const auto id = [&object_ids](const std::shared_ptr<KernelObject>& object) -> uint64_t {
        return object ? object_ids.at(object.get()) : 0;
    };
    document["apt_lock"] = id(apt_lock_);
    document["apt_notification_event"] = id(apt_notification_event_);
    document["apt_parameter_event"] = id(apt_parameter_event_);
    document["gpu_right_owner"] = id(gpu_right_owner_);
    document["gsp_interrupt_event"] = id(gsp_interrupt_event_);
    document["gsp_shared_memory"] = id(gsp_shared_memory_);
    document["gsp_thread_id"] = gsp_thread_id_;
    document["gsp_priority"] = gsp_priority_;
    document["gsp_priority_with_rights"] = gsp_priority_with_rights_;
    document["gsp_screens"] = GspScreensDocument(gsp_screens_);
    document["lcd_force_black"] = lcd_force_black_;
    document["apt_application_id"] = apt_application_id_;
    document["apt_wakeup_pending"] = apt_wakeup_pending_;

    // Stored as a binary value and not as an array of numbers, because ReadBytes accepts no other
    // type.
    document["dsp_component"] = json::binary(dsp_component_);
    document["dsp_program_mask"] = dsp_program_mask_;
    document["dsp_data_mask"] = dsp_data_mask_;
    document["dsp_semaphore_mask"] = dsp_semaphore_mask_;
    document["dsp_semaphore_value"] = dsp_semaphore_value_;
    // The audio clock is spread over three top-level keys instead of an object of its own. All
    // three are required on restore, so the running flag never returns without its next frame tick
    // and its pending count.
    document["dsp_audio_running"] = dsp_audio_clock_.running;
    document["next_dsp_audio_frame_tick"] = dsp_audio_clock_.next_frame_tick;
    document["pending_dsp_audio_frames"] = dsp_audio_clock_.pending_frames;
    // One inner array per interrupt type, with one id per channel. Empty entries are written as 0
    // and not left out, which keeps the positions and the counts that the reader checks.
    json interrupt_events = json::array();
    for (const auto& channels : dsp_interrupt_events_) {
        json ids = json::array();
        for (const auto& event : channels) {
            ids.push_back(id(event));
        }
        interrupt_events.push_back(std::move(ids));
    }
    document["dsp_interrupt_events"] = std::move(interrupt_events);
    document["dsp_semaphore_event"] = id(dsp_semaphore_event_);

    document["y2r_completion_event"] = id(y2r_completion_event_);
    document["y2r"] = Y2rDocument(y2r_state_);
    // Each pipe's unread bytes become one binary value, and an empty pipe still gets an entry,
    // because ReadDspPipes insists on the full number of pipes.
    json pipes = json::array();
    for (const auto& bytes : dsp_pipe_output_) {
        pipes.push_back(json::binary(bytes));
    }
    document["dsp_pipe_output"] = std::move(pipes);

    document["hid_shared_memory"] = id(hid_shared_memory_);
    json hid_events = json::array();
    for (const auto& event : hid_events_) {
        hid_events.push_back(id(event));
    }
    document["hid_events"] = std::move(hid_events);
    // The profile gets an object of its own, while the schedule below is written flat into the
    // document. That is why the restore passes a member to one reader and the whole document to
    // the other.
    document["hid_runtime_profile"] = HidRuntimeProfileDocument(hid_sampler_.profile);
    document["next_hid_pad_tick"] = hid_sampler_.next_pad_tick;
    document["next_hid_accelerometer_tick"] = hid_sampler_.next_accelerometer_tick;
    document["next_hid_gyroscope_tick"] = hid_sampler_.next_gyroscope_tick;
    document["next_hid_pad_index"] = hid_sampler_.next_pad_index;
    document["next_hid_touch_index"] = hid_sampler_.next_touch_index;
    document["next_hid_accelerometer_index"] = hid_sampler_.next_accelerometer_index;
    document["next_hid_gyroscope_index"] = hid_sampler_.next_gyroscope_index;
    // This flag belongs to the pad schedule although its key does not say so; the two motion
    // sensors have keys of their own. The key must stay as it is for ReadHidSchedule to find it.
    document["hid_schedule_initialized"] = hid_sampler_.pad_schedule_initialized;
    document["hid_accelerometer_schedule_initialized"] = hid_sampler_.accelerometer_schedule_initialized;
    document["hid_gyroscope_schedule_initialized"] = hid_sampler_.gyroscope_schedule_initialized;
    document["hid_accelerometer_enable_count"] = hid_sampler_.accelerometer_enable_count;
    document["hid_gyroscope_enable_count"] = hid_sampler_.gyroscope_enable_count;
    document["ndm_scheduler_suspended"] = ndm_scheduler_suspended_;
    document["ndm_scheduler_runs_in_background"] = ndm_scheduler_runs_in_background_;
}

// Expects the object list already read and a newly built service object as the target. Members are
// assigned as they are read, so an exception leaves this object half filled, and RestoreState then
// discards it.
void NativeA32DmrHostServices::RestoreServiceSections(const json& document, const HostKernelObjects& objects) {
    // Uses the key twice, for the lookup and as the name in an error. The key must exist even when
    // there is no object; the absence of an object is written as 0, not by leaving the key out.
    const auto member = [&](const char* key) { return KernelObjectReference(objects, document.at(key), key); };

    // These references come from the same list as the handles and waiters. A lock held both here
    // and by a handle is therefore one shared object again after the restore, and a change made
    // through one is seen by the other.
    apt_lock_ = member("apt_lock");
    apt_notification_event_ = member("apt_notification_event");
    apt_parameter_event_ = member("apt_parameter_event");
    gpu_right_owner_ = member("gpu_right_owner");
    gsp_interrupt_event_ = member("gsp_interrupt_event");
    gsp_shared_memory_ = member("gsp_shared_memory");

    gsp_thread_id_ = ReadU32(document, "gsp_thread_id");
    gsp_priority_ = ReadU32(document, "gsp_priority");
    gsp_priority_with_rights_ = ReadU32(document, "gsp_priority_with_rights");
    // The nested parts are read by helpers that return a finished value, so each of these members
    // is either replaced as a whole or not touched.
    gsp_screens_ = ReadGspScreens(document.at("gsp_screens"));
    lcd_force_black_ = ReadBool(document, "lcd_force_black");
    apt_application_id_ = ReadU32(document, "apt_application_id");
    apt_wakeup_pending_ = ReadBool(document, "apt_wakeup_pending");

    // ReadBytes checks the type but sets no length, so an empty component is restored as an empty
    // vector.
    dsp_component_ = ReadBytes(document.at("dsp_component"), "DSP component state is invalid");
    dsp_program_mask_ = ReadU16(document, "dsp_program_mask");
    dsp_data_mask_ = ReadU16(document, "dsp_data_mask");
    dsp_semaphore_mask_ = ReadU16(document, "dsp_semaphore_mask");
    dsp_semaphore_value_ = ReadU16(document, "dsp_semaphore_value");
    dsp_audio_clock_.running = ReadBool(document, "dsp_audio_running");
    dsp_audio_clock_.next_frame_tick = ReadU64(document, "next_dsp_audio_frame_tick");
    dsp_audio_clock_.pending_frames = ReadU32(document, "pending_dsp_audio_frames");
    dsp_interrupt_events_ = ReadDspInterruptEvents(document.at("dsp_interrupt_events"), objects);
    dsp_semaphore_event_ = member("dsp_semaphore_event");

    // Optional members: without them the fresh defaults stay.
    if (document.contains("y2r_completion_event")) {
        // The presence test is needed because member() uses at(), which throws on a missing key.
        // The same holds for "y2r" below; the two are tested separately, so a document may have
        // one without the other.
        y2r_completion_event_ = member("y2r_completion_event");
    }
    if (document.contains("y2r")) {
        y2r_state_ = ReadY2rState(document.at("y2r"));
    }
    // Unlike the two Y2R members above, the pipe output is required.
    dsp_pipe_output_ = ReadDspPipes(document.at("dsp_pipe_output"));

    hid_shared_memory_ = member("hid_shared_memory");
    const json& hid_events = document.at("hid_events");
    // The expected count is the size of the member array itself, so the loop below stays in range
    // on both sides. A list with extra events is refused too.
    if (!hid_events.is_array() || hid_events.size() != hid_events_.size()) {
        RefuseDocument("HID event count is invalid");
    }
    for (size_t i = 0; i < hid_events_.size(); ++i) {
        // An id of 0 leaves that event empty, and its position in the list decides which event it
        // becomes.
        hid_events_[i] = KernelObjectReference(objects, hid_events[i], "hid_events");
    }
    // Takes the nested object, while ReadHidSchedule takes the whole document because its keys lie
    // at the top level. The two fill different parts of the sampler, so their order does not
    // matter.
    ReadHidRuntimeProfile(document.at("hid_runtime_profile"), hid_sampler_.profile);
    ReadHidSchedule(document, hid_sampler_);
    // Both NDM flags are required; a document that lacks either one fails as a whole, even though
    // everything before them was read.
    ndm_scheduler_suspended_ = ReadBool(document, "ndm_scheduler_suspended");
    ndm_scheduler_runs_in_background_ = ReadBool(document, "ndm_scheduler_runs_in_background");
}

}  // namespace WexorNativeGame
