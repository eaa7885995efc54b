// The per-service members of the console-service state document: GSP, APT, DSP, Y2R, HID and NDM.
// Object references are written as ids of the document's "kernel_objects" (0 for none).

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/guest/process/StateDocumentJson.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorNativeGame {
namespace {

using json = nlohmann::json;
using state_json::ReadBool;
using state_json::ReadU16;
using state_json::ReadU32;
using state_json::ReadU64;

[[noreturn]] void Refuse(const char* message) {
    throw std::runtime_error(message);
}

int16_t ReadI16(const json& value, const char* what) {
    return static_cast<int16_t>(state_json::SignedValue(value, what, INT16_MIN, INT16_MAX));
}

// An array member with at least `count` elements; further elements are ignored.
const json& ArrayOfAtLeast(const json& object, const char* key, size_t count) {
    const json& value = object.at(key);
    if (!value.is_array() || value.size() < count) {
        throw std::invalid_argument(std::string(key) + " needs at least " + std::to_string(count) + " elements");
    }
    return value;
}

// A restored ring position outside its ring would send the next HID sample past the ring.
uint32_t ReadRingIndex(const json& object, const char* key, uint32_t entries) {
    const uint32_t index = ReadU32(object, key);
    if (index >= entries) {
        Refuse("HID ring index is invalid");
    }
    return index;
}

}  // namespace

void NativeA32DmrHostServices::CaptureServiceSections(json& document,
                                                      const std::map<const KernelObject*, uint64_t>& object_ids) const {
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
    json screens = json::array();
    for (const NativeA32DmrGspScreen& screen : gsp_screens_) {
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
    document["gsp_screens"] = std::move(screens);
    document["lcd_force_black"] = lcd_force_black_;
    document["apt_application_id"] = apt_application_id_;
    document["apt_wakeup_pending"] = apt_wakeup_pending_;

    document["dsp_component"] = json::binary(dsp_component_);
    document["dsp_program_mask"] = dsp_program_mask_;
    document["dsp_data_mask"] = dsp_data_mask_;
    document["dsp_semaphore_mask"] = dsp_semaphore_mask_;
    document["dsp_semaphore_value"] = dsp_semaphore_value_;
    document["dsp_audio_running"] = dsp_audio_clock_.running;
    document["next_dsp_audio_frame_tick"] = dsp_audio_clock_.next_frame_tick;
    document["pending_dsp_audio_frames"] = dsp_audio_clock_.pending_frames;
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
    const DmrServices::Y2rState& y2r = y2r_state_;
    json buffers = json::array();
    for (const DmrServices::Y2rBuffer& buffer : y2r.buffers) {
        buffers.push_back(json::array({buffer.address, buffer.total_size, buffer.transfer_unit, buffer.gap}));
    }
    document["y2r"] = json{{"input", y2r.input},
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
    const NativeA32HidRuntimeProfile& profile = hid_sampler_.profile;
    document["hid_runtime_profile"] = json{{"shared_memory_mapped", profile.shared_memory_mapped},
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
    document["next_hid_pad_tick"] = hid_sampler_.next_pad_tick;
    document["next_hid_accelerometer_tick"] = hid_sampler_.next_accelerometer_tick;
    document["next_hid_gyroscope_tick"] = hid_sampler_.next_gyroscope_tick;
    document["next_hid_pad_index"] = hid_sampler_.next_pad_index;
    document["next_hid_touch_index"] = hid_sampler_.next_touch_index;
    document["next_hid_accelerometer_index"] = hid_sampler_.next_accelerometer_index;
    document["next_hid_gyroscope_index"] = hid_sampler_.next_gyroscope_index;
    document["hid_schedule_initialized"] = hid_sampler_.pad_schedule_initialized;
    document["hid_accelerometer_schedule_initialized"] = hid_sampler_.accelerometer_schedule_initialized;
    document["hid_gyroscope_schedule_initialized"] = hid_sampler_.gyroscope_schedule_initialized;
    document["hid_accelerometer_enable_count"] = hid_sampler_.accelerometer_enable_count;
    document["hid_gyroscope_enable_count"] = hid_sampler_.gyroscope_enable_count;
    document["ndm_scheduler_suspended"] = ndm_scheduler_suspended_;
    document["ndm_scheduler_runs_in_background"] = ndm_scheduler_runs_in_background_;
}

void NativeA32DmrHostServices::RestoreServiceSections(const json& document,
                                                      const std::vector<std::shared_ptr<KernelObject>>& objects) {
    const auto reference = [&objects](const json& value, const char* what) -> std::shared_ptr<KernelObject> {
        const uint64_t id = state_json::UnsignedValue(value, what);
        if (id == 0) {
            return nullptr;
        }
        if (id > objects.size()) {
            Refuse("kernel object reference is invalid");
        }
        return objects[id - 1];
    };
    const auto member = [&](const char* key) { return reference(document.at(key), key); };

    apt_lock_ = member("apt_lock");
    apt_notification_event_ = member("apt_notification_event");
    apt_parameter_event_ = member("apt_parameter_event");
    gpu_right_owner_ = member("gpu_right_owner");
    gsp_interrupt_event_ = member("gsp_interrupt_event");
    gsp_shared_memory_ = member("gsp_shared_memory");

    gsp_thread_id_ = ReadU32(document, "gsp_thread_id");
    gsp_priority_ = ReadU32(document, "gsp_priority");
    gsp_priority_with_rights_ = ReadU32(document, "gsp_priority_with_rights");
    const json& screens = document.at("gsp_screens");
    if (!screens.is_array() || screens.size() != 2) {
        Refuse("GSP screen count is invalid");
    }
    for (size_t s = 0; s < 2; ++s) {
        const json& slots = screens[s].at("slots");
        if (!slots.is_array() || slots.size() != 2) {
            Refuse("GSP framebuffer slot count is invalid");
        }
        for (size_t k = 0; k < 2; ++k) {
            NativeA32DmrGspSlot& slot = gsp_screens_[s].slots[k];
            slot.address_left = ReadU32(slots[k], "address_left");
            slot.address_right = ReadU32(slots[k], "address_right");
            slot.stride = ReadU32(slots[k], "stride");
            slot.format = ReadU32(slots[k], "format");
            slot.configured = ReadBool(slots[k], "configured");
        }
        const uint64_t shown = ReadU64(screens[s], "shown_buffer");
        if (shown >= 2) {
            Refuse("GSP shown framebuffer is invalid");
        }
        gsp_screens_[s].shown_buffer = static_cast<uint32_t>(shown);
    }

    lcd_force_black_ = ReadBool(document, "lcd_force_black");
    apt_application_id_ = ReadU32(document, "apt_application_id");
    apt_wakeup_pending_ = ReadBool(document, "apt_wakeup_pending");

    const json& component = document.at("dsp_component");
    if (!component.is_binary()) {
        Refuse("DSP component state is invalid");
    }
    dsp_component_.assign(component.get_binary().begin(), component.get_binary().end());
    dsp_program_mask_ = ReadU16(document, "dsp_program_mask");
    dsp_data_mask_ = ReadU16(document, "dsp_data_mask");
    dsp_semaphore_mask_ = ReadU16(document, "dsp_semaphore_mask");
    dsp_semaphore_value_ = ReadU16(document, "dsp_semaphore_value");
    dsp_audio_clock_.running = ReadBool(document, "dsp_audio_running");
    dsp_audio_clock_.next_frame_tick = ReadU64(document, "next_dsp_audio_frame_tick");
    dsp_audio_clock_.pending_frames = ReadU32(document, "pending_dsp_audio_frames");

    const json& interrupt_events = document.at("dsp_interrupt_events");
    if (!interrupt_events.is_array() || interrupt_events.size() != kDspInterruptTypeCount) {
        Refuse("DSP interrupt type count is invalid");
    }
    for (size_t type = 0; type < kDspInterruptTypeCount; ++type) {
        const json& channels = interrupt_events[type];
        if (!channels.is_array() || channels.size() != kDspPipeChannelCount) {
            Refuse("DSP interrupt channel count is invalid");
        }
        for (size_t channel = 0; channel < kDspPipeChannelCount; ++channel) {
            dsp_interrupt_events_[type][channel] = reference(channels[channel], "dsp_interrupt_events");
        }
    }
    dsp_semaphore_event_ = member("dsp_semaphore_event");

    if (document.contains("y2r_completion_event")) {
        y2r_completion_event_ = member("y2r_completion_event");
    }
    if (document.contains("y2r")) {
        const json& y2r_document = document.at("y2r");
        DmrServices::Y2rState y2r;
        y2r.input = ReadU32(y2r_document, "input");
        y2r.output = ReadU32(y2r_document, "output");
        y2r.rotation = ReadU32(y2r_document, "rotation");
        y2r.tiled = ReadU32(y2r_document, "tiled");
        y2r.width = ReadU32(y2r_document, "width");
        y2r.height = ReadU32(y2r_document, "height");
        y2r.alpha = ReadU32(y2r_document, "alpha");
        y2r.spatial_dither = ReadU32(y2r_document, "spatial_dither");
        y2r.temporal_dither = ReadU32(y2r_document, "temporal_dither");
        y2r.interrupt = ReadU32(y2r_document, "interrupt");
        const json& coefficients = ArrayOfAtLeast(y2r_document, "coefficients", y2r.coefficients.size());
        for (size_t i = 0; i < y2r.coefficients.size(); ++i) {
            y2r.coefficients[i] = ReadI16(coefficients[i], "coefficients");
        }
        const json& weights = ArrayOfAtLeast(y2r_document, "weights", y2r.weights.size());
        for (size_t i = 0; i < y2r.weights.size(); ++i) {
            y2r.weights[i] = static_cast<uint16_t>(state_json::UnsignedValue(weights[i], "weights", UINT16_MAX));
        }
        const json& buffers = ArrayOfAtLeast(y2r_document, "buffers", y2r.buffers.size());
        for (size_t i = 0; i < y2r.buffers.size(); ++i) {
            if (!buffers[i].is_array() || buffers[i].size() < 4) {
                throw std::invalid_argument("buffers need at least 4 elements each");
            }
            const auto word = [&](size_t k) {
                return static_cast<uint32_t>(state_json::UnsignedValue(buffers[i][k], "buffers", UINT32_MAX));
            };
            y2r.buffers[i] = DmrServices::Y2rBuffer{word(0), word(1), word(2), word(3)};
        }
        y2r_state_ = y2r;
    }

    const json& pipes = document.at("dsp_pipe_output");
    if (!pipes.is_array() || pipes.size() != kDspPipeChannelCount) {
        Refuse("DSP pipe count is invalid");
    }
    for (size_t pipe = 0; pipe < kDspPipeChannelCount; ++pipe) {
        if (!pipes[pipe].is_binary()) {
            Refuse("DSP pipe state is invalid");
        }
        dsp_pipe_output_[pipe].assign(pipes[pipe].get_binary().begin(), pipes[pipe].get_binary().end());
    }

    hid_shared_memory_ = member("hid_shared_memory");
    const json& hid_events = document.at("hid_events");
    if (!hid_events.is_array() || hid_events.size() != hid_events_.size()) {
        Refuse("HID event count is invalid");
    }
    for (size_t i = 0; i < hid_events_.size(); ++i) {
        hid_events_[i] = reference(hid_events[i], "hid_events");
    }

    const json& profile_document = document.at("hid_runtime_profile");
    NativeA32HidRuntimeProfile& profile = hid_sampler_.profile;
    profile.shared_memory_mapped = ReadBool(profile_document, "shared_memory_mapped");
    profile.samples_written = ReadU64(profile_document, "samples_written");
    profile.event_batches_signaled = ReadU64(profile_document, "event_batches_signaled");
    if (profile_document.contains("accelerometer_samples_written")) {
        profile.accelerometer_samples_written = ReadU64(profile_document, "accelerometer_samples_written");
    }
    if (profile_document.contains("gyroscope_samples_written")) {
        profile.gyroscope_samples_written = ReadU64(profile_document, "gyroscope_samples_written");
    }
    profile.last_sample_tick = ReadU64(profile_document, "last_sample_tick");
    profile.last_buttons = ReadU32(profile_document, "last_buttons");
    profile.last_additions = ReadU32(profile_document, "last_additions");
    profile.last_removals = ReadU32(profile_document, "last_removals");
    profile.last_circle_pad_x = ReadI16(profile_document.at("last_circle_pad_x"), "last_circle_pad_x");
    profile.last_circle_pad_y = ReadI16(profile_document.at("last_circle_pad_y"), "last_circle_pad_y");
    for (const auto& [key, target] : {std::pair{"last_accelerometer", &profile.last_accelerometer},
                                      std::pair{"last_gyroscope", &profile.last_gyroscope}}) {
        if (profile_document.contains(key)) {
            const json& values = ArrayOfAtLeast(profile_document, key, 3);
            for (size_t i = 0; i < 3; ++i) {
                (*target)[i] = ReadI16(values[i], key);
            }
        }
    }
    profile.next_pad_index = ReadU32(profile_document, "next_pad_index");
    if (profile_document.contains("next_accelerometer_index")) {
        profile.next_accelerometer_index = ReadU32(profile_document, "next_accelerometer_index");
    }
    if (profile_document.contains("next_gyroscope_index")) {
        profile.next_gyroscope_index = ReadU32(profile_document, "next_gyroscope_index");
    }

    hid_sampler_.next_pad_tick = ReadU64(document, "next_hid_pad_tick");
    if (document.contains("next_hid_accelerometer_tick")) {
        hid_sampler_.next_accelerometer_tick = ReadU64(document, "next_hid_accelerometer_tick");
    }
    if (document.contains("next_hid_gyroscope_tick")) {
        hid_sampler_.next_gyroscope_tick = ReadU64(document, "next_hid_gyroscope_tick");
    }
    hid_sampler_.next_pad_index = ReadRingIndex(document, "next_hid_pad_index", kHidPadRingEntries);
    hid_sampler_.next_touch_index = ReadRingIndex(document, "next_hid_touch_index", kHidTouchRingEntries);
    if (document.contains("next_hid_accelerometer_index")) {
        hid_sampler_.next_accelerometer_index =
            ReadRingIndex(document, "next_hid_accelerometer_index", kHidAccelerometerRingEntries);
    }
    if (document.contains("next_hid_gyroscope_index")) {
        hid_sampler_.next_gyroscope_index =
            ReadRingIndex(document, "next_hid_gyroscope_index", kHidGyroscopeRingEntries);
    }
    hid_sampler_.pad_schedule_initialized = ReadBool(document, "hid_schedule_initialized");
    if (document.contains("hid_accelerometer_schedule_initialized")) {
        hid_sampler_.accelerometer_schedule_initialized = ReadBool(document, "hid_accelerometer_schedule_initialized");
    }
    if (document.contains("hid_gyroscope_schedule_initialized")) {
        hid_sampler_.gyroscope_schedule_initialized = ReadBool(document, "hid_gyroscope_schedule_initialized");
    }
    hid_sampler_.accelerometer_enable_count = ReadU32(document, "hid_accelerometer_enable_count");
    hid_sampler_.gyroscope_enable_count = ReadU32(document, "hid_gyroscope_enable_count");
    ndm_scheduler_suspended_ = ReadBool(document, "ndm_scheduler_suspended");
    ndm_scheduler_runs_in_background_ = ReadBool(document, "ndm_scheduler_runs_in_background");
}

}  // namespace WexorNativeGame
