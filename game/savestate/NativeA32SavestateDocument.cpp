/*
 * Translates between the runtime record and the document's own JSON blocks. On a save the runtime
 * block is encoded first, then framebuffer descriptors, settings and overlays are put into the
 * document that already holds the captured process, and the hash covers whatever is in it at that
 * moment. On a load the compatibility check and the runtime decoder read the same keys back, so a
 * key or rule changed on one side must change on the other. A value that breaks a rule is refused
 * with false and a message, while a malformed member can also throw.
 */
#include "game/savestate/NativeA32SavestateDocument.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/savestate/NativeA32Savestate.h"
#include "game/savestate/sections/ColorTargetSection.h"
#include "game/savestate/sections/GuestFramebufferSection.h"
#include "game/savestate/sections/PresentationSection.h"
#include "game/savestate/sections/SectionFields.h"
#include "game/savestate/sections/TextureCacheSection.h"
#include "game/savestate/sections/TopScreenTemporalSection.h"

namespace WexorNativeGame {

namespace {

using nlohmann::json;
using namespace savestate_sections;

// The standard 64-bit FNV-1a parameters; changing either one changes the hash of every state.
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Hashes the MessagePack bytes as the library writes them, so that guest memory is not serialised into a
// second buffer just to be hashed.
class HashingOutput final : public nlohmann::detail::output_adapter_protocol<std::uint8_t> {
public:
    // FNV-1a needs the XOR before the multiplication, and the product wraps modulo 2^64 as part of
    // the algorithm.
    void write_character(std::uint8_t c) override { hash_ = (hash_ ^ c) * kFnvPrime; }
    void write_characters(const std::uint8_t* s, std::size_t length) override {
        // Going byte by byte makes the result independent of how the library splits its output
        // into calls.
        for (std::size_t i = 0; i < length; ++i) {
            hash_ = (hash_ ^ s[i]) * kFnvPrime;
        }
    }
    std::uint64_t Hash() const { return hash_; }

private:
    std::uint64_t hash_ = kFnvOffsetBasis;
};

// A missing key counts as the empty string; a member of another type throws.
std::string StringOrEmpty(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? std::string() : found->get<std::string>();
}

// The fallback stands in for a missing key alone: a null or a string throws, while an integer is
// accepted and converted.
double OptionalDouble(const json& object, const char* key, double fallback) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return fallback;
    }
    if (!found->is_number()) {
        throw std::invalid_argument(std::string(key) + " is not a number");
    }
    return found->get<double>();
}

// The pointer refers into the document, so it lasts only while that member stays in place. A
// member that holds null is still found and gives a non-null pointer.
const json* FindMember(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// An optional block: null when absent; a block that is not an object is a member of the wrong type, not
// an absent one, so it throws instead of loading as defaults.
const json* FindBlock(const json& object, const char* key) {
    const json* block = FindMember(object, key);
    if (block != nullptr && !block->is_object()) {
        throw std::invalid_argument(std::string(key) + " is not an object");
    }
    return block;
}

// The timing mode is stored as its enumerator's number, so renumbering GameplayTimingMode would
// change the meaning of states already written.
json GameplayClockBlock(const NativeA32SavestateRuntimeState& s) {
    return {{"available", s.gameplay_clock_available},
            {"timing_mode", static_cast<std::uint32_t>(s.timing_mode)},
            {"simulation_tick", s.gameplay_clock.simulation_tick},
            {"previous_logical_frame", s.gameplay_clock.previous_logical_frame},
            {"current_logical_frame", s.gameplay_clock.current_logical_frame}};
}

bool DecodeGameplayClock(const json& block, const NativeA32SavestateCompatibility& compatibility,
                         NativeA32SavestateRuntimeState& s, std::string* error) {
    s.gameplay_clock_available = OptionalBool(block, "available", false);
    const std::uint64_t mode = OptionalUnsigned<std::uint64_t>(block, "timing_mode", 0);
    // The range is checked before the cast, so that s.timing_mode can never hold a number above
    // the last accepted mode.
    if (mode > static_cast<std::uint64_t>(GameplayTimingMode::Enhanced60)) {
        return Refuse(error, "savestate gameplay timing mode is invalid");
    }
    s.timing_mode = static_cast<GameplayTimingMode>(mode);
    // Both sides are reduced to "60 Hz or not" before they are compared. A state whose clock is
    // marked unavailable loads under either timing, as does any state when check_timing_mode is
    // off.
    const bool saved60 = s.timing_mode == GameplayTimingMode::Enhanced60;
    const bool running60 = compatibility.timing_mode == GameplayTimingMode::Enhanced60;
    if (s.gameplay_clock_available && compatibility.check_timing_mode && saved60 != running60) {
        return Refuse(error, saved60 ? "this state was saved with 60 Hz gameplay; start the game with that timing to "
                                       "load it"
                                     : "this state was saved with 30 Hz gameplay; start the game with that timing to "
                                       "load it");
    }
    s.gameplay_clock.simulation_tick = OptionalUnsigned<std::uint64_t>(block, "simulation_tick", 0);
    s.gameplay_clock.previous_logical_frame = OptionalDouble(block, "previous_logical_frame", 0.0);
    s.gameplay_clock.current_logical_frame = OptionalDouble(block, "current_logical_frame", 0.0);
    return true;
}

bool DecodeVisualReplay(const json& block, NativeA32SavestateRuntimeState& s, std::string* error) {
    s.visual_replay_available = OptionalBool(block, "available", false);
    const json* payload = FindMember(block, "payload");
    // Once the block exists its payload must be there as binary, even when "available" is false.
    // The type is tested before get_binary, which throws for any other type.
    if (payload == nullptr || !payload->is_binary() || payload->get_binary().size() > kMaxSavestateVisualReplayBytes) {
        return Refuse(error, "savestate native PICA visual replay payload is invalid");
    }
    // Equal values mean a contradiction: available with 0 bytes gives true == true, and
    // unavailable with 12 bytes gives false == false. Both are refused.
    if (s.visual_replay_available == payload->get_binary().empty()) {
        return Refuse(error, "savestate native PICA visual replay state is incomplete");
    }
    const std::vector<std::uint8_t>& bytes = payload->get_binary();
    s.visual_replay_payload.assign(bytes.begin(), bytes.end());
    return true;
}

// Blocks that were absent hold their defaults, which pass.
bool ClockValid(const NativeA32SavestateRuntimeState& s) {
    const NativeGameplayClockState& clock = s.gameplay_clock;
    // The limits are inclusive: a remainder of 59 passes and 60 fails. The logical frames may be
    // equal but not run backwards, so 10.0 followed by 9.5 fails. The scheduler phases need only
    // be finite and may be negative. The "available" flags are not consulted, so bad numbers are
    // refused even in a part marked unavailable.
    return s.refresh_tick_remainder <= 59 && s.process_run_kind <= 3 && s.pause_route_transition_phase <= 2 &&
           s.aot_pause_route_transition_phase <= 2 && std::isfinite(clock.previous_logical_frame) &&
           clock.previous_logical_frame >= 0.0 && std::isfinite(clock.current_logical_frame) &&
           clock.current_logical_frame >= clock.previous_logical_frame &&
           std::isfinite(s.presentation_scheduler.guest_refresh_phase) &&
           std::isfinite(s.presentation_scheduler.visual_sample_phase);
}

// Steps 13 to 16 of a load: the renderer sections, the display images checked against the colour targets.
bool DecodeRendererSections(const json& runtime, NativeA32SavestateRuntimeState& s, std::string* error) {
    // An absent section is no error: its flag and list keep the values the record already had.
    if (const json* section = FindBlock(runtime, "native_pica_texture_cache")) {
        if (!DecodeTextureCacheSection(*section, &s.texture_cache_available, &s.texture_cache, error)) {
            return false;
        }
    }
    if (const json* section = FindBlock(runtime, "native_pica_guest_framebuffers")) {
        if (!DecodeGuestFramebuffersSection(*section, &s.guest_framebuffers_available, &s.guest_framebuffers, error)) {
            return false;
        }
    }
    // The colour target decoder receives this to fill and the presentation decoder checks against
    // it, so the two must run in this order. Without a colour target section the presentation is
    // checked against an empty set.
    PicaColorTargetIdentities identities;
    if (const json* section = FindBlock(runtime, "native_pica_color_targets")) {
        if (!DecodeColorTargetsSection(*section, &s.color_targets_available, &s.color_targets, &identities, error)) {
            return false;
        }
    }
    if (const json* section = FindBlock(runtime, "native_pica_presentation_state")) {
        if (!DecodePresentationSection(*section, identities, &s.presentation_available, &s.presentation, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

json EncodeCompatibilityBlock(const NativeA32SavestateCompatibility& compatibility) {
    return {{"runtime_state_abi", NativeA32SavestateRuntimeAbi},
            {"code_bin_sha256", compatibility.code_bin_sha256},
            {"process_name", compatibility.process_name},
            {"a32_source_snapshot_id", compatibility.a32_source_snapshot_id}};
}

bool CheckCompatibilityBlock(const json& document, const NativeA32SavestateCompatibility& compatibility,
                             std::string* error) {
    // A missing block throws here, while one of another type is refused below. The ABI is compared
    // first, so a state of another layout gets that message whatever its other strings hold.
    const json& block = document.at("compatibility");
    if (!block.is_object() || StringOrEmpty(block, "runtime_state_abi") != NativeA32SavestateRuntimeAbi) {
        return Refuse(error, "savestate runtime ABI is incompatible");
    }
    if (StringOrEmpty(block, "code_bin_sha256") != compatibility.code_bin_sha256) {
        return Refuse(error, "savestate code.bin identity is incompatible");
    }
    if (StringOrEmpty(block, "process_name") != compatibility.process_name) {
        return Refuse(error, "savestate process identity is incompatible");
    }
    if (StringOrEmpty(block, "a32_source_snapshot_id") != compatibility.a32_source_snapshot_id) {
        return Refuse(error, "savestate A32 source snapshot is incompatible");
    }
    return true;
}

bool EncodeRuntimeBlock(const NativeA32SavestateRuntimeState& s, json* runtime, std::string* error) {
    // The same size and completeness rules as in DecodeVisualReplay, so a payload accepted here is
    // not refused for them on load.
    if (s.visual_replay_payload.size() > kMaxSavestateVisualReplayBytes ||
        s.visual_replay_available == s.visual_replay_payload.empty()) {
        return Refuse(error, "savestate native PICA visual replay state is invalid");
    }
    json textures;
    if (!EncodeTextureCacheSection(s.texture_cache_available, s.texture_cache, &textures, error)) {
        return false;
    }
    json targets;
    // Handed to the colour target encoder first and then to the presentation encoder, which relies
    // on what it holds; swapping the two calls would leave it empty.
    PicaColorTargetIdentities identities;
    if (!EncodeColorTargetsSection(s.color_targets_available, s.color_targets, &targets, &identities, error)) {
        return false;
    }
    json presentation;
    if (!EncodePresentationSection(s.presentation_available, s.presentation, identities, &presentation, error)) {
        return false;
    }
    // The block is built only after every step that can refuse has passed, and it reaches *runtime
    // at the end, so a refusal leaves the caller's JSON untouched.
    json block = json::object();
    block["frame_count"] = s.frame_count;
    block["refresh_tick_remainder"] = s.refresh_tick_remainder;
    block["next_vblank_tick"] = s.next_vblank_tick;
    block["process_run_kind"] = s.process_run_kind;
    block["gameplay_clock"] = GameplayClockBlock(s);
    block["presentation_scheduler"] = {{"available", s.presentation_scheduler_available},
                                       {"guest_refresh_phase", s.presentation_scheduler.guest_refresh_phase},
                                       {"visual_sample_phase", s.presentation_scheduler.visual_sample_phase},
                                       {"started", s.presentation_scheduler.started}};
    block["frame_rate_policy_temporal_state"] = {
        {"available", s.frame_rate_policy_available},
        {"frame_pacing_state_address", s.frame_rate_policy_temporal_state.frame_pacing_state_address},
        {"frame_pacing_decision_pending", s.frame_rate_policy_temporal_state.frame_pacing_decision_pending}};
    block[kTopScreenTemporalSectionKey] = EncodeTopScreenTemporalSection(s);
    // json::binary keeps the payload a byte string. A plain vector would become an array of
    // numbers, which DecodeVisualReplay refuses.
    block["native_pica_visual_replay_state"] = {{"available", s.visual_replay_available},
                                                {"payload", json::binary(s.visual_replay_payload)}};
    block["native_pica_texture_cache"] = std::move(textures);
    block["native_pica_color_targets"] = std::move(targets);
    block["native_pica_presentation_state"] = std::move(presentation);
    *runtime = std::move(block);
    return true;
}

// Must run after the runtime block is in the document, since assigning "runtime" later would drop
// this key. When the flag is off no key is written, and a load then takes the section as absent.
void AddGuestFramebuffers(const NativeA32SavestateRuntimeState& state, json& document) {
    if (state.guest_framebuffers_available) {
        document["runtime"]["native_pica_guest_framebuffers"] =
            EncodeGuestFramebuffersSection(state.guest_framebuffers);
    }
}

bool AddHostSettings(const NativeA32SavestateRuntimeState& state, json& document, std::string* error) {
    if (!state.host_settings_present) {
        return true;
    }
    // The arguments turn off exceptions and comments. Text that does not parse gives a discarded
    // value, which is not an object either, so one test catches both bad syntax and valid JSON
    // such as [1].
    json settings = json::parse(state.host_settings, nullptr, false, false);
    if (!settings.is_object()) {
        return Refuse(error, "savestate host settings are invalid");
    }
    document["host_settings"] = std::move(settings);
    return true;
}

bool MergeGuestMemoryOverlays(const NativeA32SavestateRuntimeState& state, json& document, std::string* error) {
    if (state.guest_memory_overlays.empty()) {
        return true;
    }
    json& regions = document.at("process").at("memory").at("regions");
    for (const NativeA32SavestateRuntimeState::GuestMemoryOverlay& overlay : state.guest_memory_overlays) {
        // The sum is made in 64 bits so that it cannot wrap: 0xFFFFF000 plus 0x2000 bytes ends at
        // 0x100001000, where 32 bits would give 0x1000 and seem to fit a low region.
        const std::uint64_t start = overlay.guest_address;
        const std::uint64_t end = start + overlay.bytes.size();
        json::binary_t* target = nullptr;
        std::uint64_t base = 0;
        for (json& region : regions) {
            base = region.at("base_address").get<std::uint64_t>();
            // A reference into the document, so the copy below changes the captured bytes in
            // place.
            json::binary_t& bytes = region.at("bytes").get_ref<json::binary_t&>();
            // One region must hold the whole overlay. With base 0x1000 and 0x100 bytes, an overlay
            // of 0x20 bytes at 0x10F0 ends at 0x1110, past 0x1100, and does not fit, even if the
            // next region continues there.
            if (base <= start && base + bytes.size() >= end) {
                target = &bytes;
                break;
            }
        }
        // Overlays merged before this one stay in the document, so a false result can leave it
        // partly changed.
        if (target == nullptr) {
            return Refuse(error, "savestate framebuffer lies outside emulated memory");
        }
        // An empty overlay still needs a region around its address, but its data pointer may be
        // null, which memcpy must not be given.
        if (!overlay.bytes.empty()) {
            std::memcpy(target->data() + (start - base), overlay.bytes.data(), overlay.bytes.size());
        }
    }
    return true;
}

std::uint64_t NativeA32StateHash(json& document) {
    json& generation = document.at("process").at("memory").at("write_generation");
    // The counter is swapped in place because a copy of the document would duplicate all captured
    // guest memory. Until the function returns the document really holds 1, so nothing else may
    // read it meanwhile.
    json saved = std::exchange(generation, json(1));
    const auto output = std::make_shared<HashingOutput>();
    // The writer can throw, and the caller's counter must be back in place before the exception
    // leaves.
    try {
        nlohmann::detail::binary_writer<json, std::uint8_t>(output).write_msgpack(document);
    } catch (...) {
        generation = std::move(saved);
        throw;
    }
    generation = std::move(saved);
    return output->Hash();
}

bool DecodeRuntimeBlock(const json& document, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState* state, std::string* error) {
    // Everything is decoded into this local record, which replaces *state only after the last
    // check, so neither a refusal nor an exception leaves the caller's record half filled.
    NativeA32SavestateRuntimeState s;
    const json& runtime = document.at("runtime");
    s.frame_count = RequiredUnsigned<std::uint32_t>(runtime, "frame_count");
    s.refresh_tick_remainder = RequiredUnsigned<std::uint64_t>(runtime, "refresh_tick_remainder");
    s.next_vblank_tick = RequiredUnsigned<std::uint64_t>(runtime, "next_vblank_tick");
    s.process_run_kind = RequiredUnsigned<std::uint32_t>(runtime, "process_run_kind");
    // A member that is present but null is refused, not treated as absent. dump writes compact
    // text, so spacing can differ from the text that was saved, though the values are the same.
    if (const json* settings = FindMember(document, "host_settings")) {
        if (!settings->is_object()) {
            return Refuse(error, "savestate host settings are invalid");
        }
        s.host_settings_present = true;
        s.host_settings = settings->dump();
    }
    if (const json* block = FindBlock(runtime, "gameplay_clock")) {
        if (!DecodeGameplayClock(*block, compatibility, s, error)) {
            return false;
        }
    }
    if (const json* block = FindBlock(runtime, "presentation_scheduler")) {
        s.presentation_scheduler_available = OptionalBool(*block, "available", false);
        s.presentation_scheduler.guest_refresh_phase = OptionalDouble(*block, "guest_refresh_phase", 0.0);
        s.presentation_scheduler.visual_sample_phase = OptionalDouble(*block, "visual_sample_phase", 0.0);
        s.presentation_scheduler.started = OptionalBool(*block, "started", false);
    }
    // A missing pending flag reads as true, the same value a new record starts with, so an absent
    // block and an absent key agree.
    if (const json* block = FindBlock(runtime, "frame_rate_policy_temporal_state")) {
        s.frame_rate_policy_available = OptionalBool(*block, "available", false);
        s.frame_rate_policy_temporal_state.frame_pacing_state_address =
            OptionalUnsigned<std::uint32_t>(*block, "frame_pacing_state_address", 0);
        s.frame_rate_policy_temporal_state.frame_pacing_decision_pending =
            OptionalBool(*block, "frame_pacing_decision_pending", true);
    }
    // The pause transition phases read here get their range check in ClockValid below.
    if (const json* block = FindBlock(runtime, kTopScreenTemporalSectionKey)) {
        DecodeTopScreenTemporalSection(*block, s);
    }
    if (const json* block = FindBlock(runtime, "native_pica_visual_replay_state")) {
        if (!DecodeVisualReplay(*block, s, error)) {
            return false;
        }
    }
    if (!DecodeRendererSections(runtime, s, error)) {
        return false;
    }
    // Comes last because it tests values from several blocks together: the counters, the gameplay
    // clock, the scheduler and the pause phases.
    if (!ClockValid(s)) {
        return Refuse(error, "savestate runtime clock state is invalid");
    }
    *state = std::move(s);
    return true;
}

}  // namespace WexorNativeGame
