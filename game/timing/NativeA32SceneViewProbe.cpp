/*
 * Remembers what the guest passes at observed calls and turns it into snapshots on request. The
 * scene view probe keeps the latest valid frustum and a PlayState address, and its Capture joins
 * the frustum with the camera read from guest memory at that moment. The player probe keeps the
 * two addresses from the update entry and reads the player's fields afresh at each Capture.
 * Observation therefore has to come before capture; a refused capture returns nothing and leaves
 * its reason in last_error.
 */
#include "game/timing/NativeA32SceneViewProbe.h"

#include <bit>
#include <cmath>
#include <limits>

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::MemoryBus;

// PlayState fields of the game's camera.
constexpr std::uint32_t kCameraIdOffset = 0x104;
// Three consecutive floats; the 12 bytes end at 0x1C4, where the target begins.
constexpr std::uint32_t kEyeOffset = 0x1B8;
constexpr std::uint32_t kAtOffset = 0x1C4;
// Eye and target closer than this give the game's look-at no direction.
constexpr float kMinimumEyeTargetDistanceSquared = 1e-8f;

// A fixed guest address that holds a pointer, so reaching the update rate takes two reads.
constexpr std::uint32_t kTimeStatePointerAddress = 0x51B2F4;
constexpr std::uint32_t kTimeStateUpdateRateOffset = 0x110;
constexpr std::uint8_t kPlayerCategory = 2;

bool ReadFloat(MemoryBus& bus, std::uint32_t address, float* value) {
    std::uint32_t word = 0;
    if (!bus.Read32(address, &word)) {
        return false;
    }
    *value = std::bit_cast<float>(word);
    return true;
}

// Reads one field after another and remembers whether every read succeeded; a failed read leaves the
// field as it was and skips nothing, since the capture is dropped as a whole.
class FieldReader {
public:
    // Keeps a reference to the bus, which must outlive the reader.
    FieldReader(MemoryBus& bus, std::uint32_t base) : bus_(bus), base_(base) {}

    // The size of the destination type picks the width of the guest read, so changing a snapshot
    // member's type also changes how many bytes are read. Signed types keep the bit pattern: a
    // halfword of 0xFFFF becomes -1.
    template <typename T>
    void Integer(std::uint32_t offset, T* value) {
        if constexpr (sizeof(T) == 1) {
            std::uint8_t raw = 0;
            // The read stands to the left of the && so that it still runs after an earlier
            // failure.
            ok_ = bus_.Read8(base_ + offset, &raw) && ok_;
            *value = static_cast<T>(raw);
        } else if constexpr (sizeof(T) == 2) {
            std::uint16_t raw = 0;
            ok_ = bus_.Read16(base_ + offset, &raw) && ok_;
            *value = static_cast<T>(raw);
        } else {
            std::uint32_t raw = 0;
            ok_ = bus_.Read32(base_ + offset, &raw) && ok_;
            *value = static_cast<T>(raw);
        }
    }
    void Float(std::uint32_t offset, float* value) { ok_ = ReadFloat(bus_, base_ + offset, value) && ok_; }
    void Floats(std::uint32_t offset, std::array<float, 3>* values) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            Float(offset + i * 4u, &(*values)[i]);
        }
    }
    bool Ok() const { return ok_; }
    // Lets a caller reject values that were readable but unusable through the same final check.
    void Fail() { ok_ = false; }

private:
    MemoryBus& bus_;
    std::uint32_t base_;
    bool ok_ = true;
};

// Finiteness is tested first because a NaN differs from everything and would pass the inequality
// tests. Left may exceed right, and bottom may exceed top; only a zero extent is refused.
bool FrustumIsValid(float left, float right, float bottom, float top, float near_plane, float far_plane) {
    for (const float value : {left, right, bottom, top, near_plane, far_plane}) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return left != right && bottom != top && near_plane > 0.0f && far_plane > near_plane;
}

}  // namespace

// A zero address is ignored, so the last known PlayState stays in use until Reset.
void NativeA32SceneViewProbe::ObservePlayState(std::uint32_t address) {
    if (address != 0) {
        play_state_address = address;
    }
}

void NativeA32SceneViewProbe::ObservePerspective(std::uint32_t guest_function, std::uint32_t return_address, float left,
                                                 float right, float bottom, float top, float near_plane,
                                                 float far_plane) {
    ++perspective_observations;
    // A bad frustum does not displace the last good one, which Capture goes on using.
    if (!FrustumIsValid(left, right, bottom, top, near_plane, far_plane)) {
        ++invalid_perspective_observations;
        last_error = "native perspective frustum is invalid";
        return;
    }
    NativeA32SceneViewSnapshot snapshot;
    // Serials are spent on accepted observations only; the camera members are filled in later by
    // Capture.
    snapshot.serial = next_serial++;
    snapshot.guest_function = guest_function;
    snapshot.guest_return_address = return_address;
    snapshot.frustum = {left, right, bottom, top, near_plane, far_plane};
    perspective = snapshot;
    last_error.clear();
}

std::optional<NativeA32SceneViewSnapshot> NativeA32SceneViewProbe::Capture(MemoryBus& bus) {
    if (!perspective) {
        last_error = "native perspective has not been observed";
        return std::nullopt;
    }
    // Works on a copy, so camera data from one capture never leaks into the stored perspective.
    NativeA32SceneViewSnapshot snapshot = *perspective;
    // Without a PlayState the frustum alone is a successful capture. Once an address is known, a
    // camera that cannot be read makes the whole capture fail instead.
    if (play_state_address == 0) {
        ++snapshots_captured;
        last_error.clear();
        return snapshot;
    }
    const std::uint32_t play_state = play_state_address;
    // The camera id only qualifies the view: a failed read leaves it unknown.
    std::uint16_t raw_camera_id = 0xFFFF;
    // The id is a signed halfword: 0 to 0x7FFF are accepted, while 0xFFFF reads as -1 and leaves
    // the id unknown.
    if (bus.Read16(play_state + kCameraIdOffset, &raw_camera_id) && static_cast<std::int16_t>(raw_camera_id) >= 0) {
        snapshot.camera_id = static_cast<std::int16_t>(raw_camera_id);
        snapshot.camera_id_valid = true;
    }
    FieldReader reader(bus, play_state);
    std::array<float, 3> eye{};
    std::array<float, 3> at{};
    reader.Floats(kEyeOffset, &eye);
    reader.Floats(kAtOffset, &at);
    float distance_squared = 0.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        // Written as a negated comparison so that NaN, for which every ordering test is false, is
        // refused along with the infinities.
        if (!(std::fabs(eye[i]) <= std::numeric_limits<float>::max()) ||
            !(std::fabs(at[i]) <= std::numeric_limits<float>::max())) {
            reader.Fail();
        }
        const float delta = eye[i] - at[i];
        distance_squared += delta * delta;
    }
    // The limit is on the squared distance, so 1e-8 means eye and target must be more than 0.0001
    // apart. The negation refuses a NaN distance too.
    if (!reader.Ok() || !(distance_squared > kMinimumEyeTargetDistanceSquared)) {
        ++read_failures;
        last_error = "could not read a valid native PlayState View";
        return std::nullopt;
    }
    ++snapshots_captured;
    last_error.clear();
    snapshot.play_state_address = play_state;
    snapshot.eye = eye;
    snapshot.at = at;
    snapshot.camera_available = true;
    return snapshot;
}

// The counters and next_serial run on, so a perspective seen after a reset does not reuse an
// earlier serial.
void NativeA32SceneViewProbe::Reset() {
    play_state_address = 0;
    perspective.reset();
    last_error.clear();
}

// R0 and R1 carry the call's first two arguments. Unlike ObservePlayState this stores zeros as
// well, and Capture then refuses until a later entry supplies both addresses.
void NativeA32PlayerTimingProbe::ObserveUpdateEntry(const wexor::recomp::a32::GuestState& guest) {
    ++update_entries_observed;
    player_address = guest.r[0];
    play_state_address = guest.r[1];
}

std::optional<NativeA32PlayerTimingSnapshot> NativeA32PlayerTimingProbe::Capture(MemoryBus& bus) {
    if (player_address == 0 || play_state_address == 0) {
        last_error = "Player_Update has not supplied a player context";
        return std::nullopt;
    }
    NativeA32PlayerTimingSnapshot s;
    s.player_address = player_address;
    s.play_state_address = play_state_address;
    // All offsets below are relative to the player's address. Failures gather in the reader and
    // are checked once, after the last field.
    FieldReader r(bus, player_address);
    r.Integer(0x2, &s.category);
    r.Floats(0x28, &s.world_position);
    r.Floats(0x60, &s.velocity);
    r.Float(0x6C, &s.actor_speed);
    r.Float(0x221C, &s.player_speed);
    r.Float(0x84, &s.floor_height);
    r.Float(0x290, &s.animation_frame);
    r.Float(0x294, &s.animation_play_speed);
    r.Float(0x298, &s.animation_start_frame);
    r.Float(0x29C, &s.animation_end_frame);
    r.Integer(0x284, &s.animation_resource);
    r.Integer(0x1708, &s.action_function);
    r.Integer(0x1710, &s.state_flags_1);
    r.Integer(0x1714, &s.state_flags_2);
    r.Integer(0x1220, &s.random_turn_state);
    r.Integer(0x1222, &s.random_turn_timer);
    r.Integer(0x174F, &s.attention_persistence_counter);
    r.Integer(0x2224, &s.underwater_timer);
    r.Integer(0x2228, &s.melee_weapon_action_timer);
    r.Integer(0x2229, &s.melee_weapon_combo_state);
    r.Integer(0x2248, &s.item_action_state_or_burn_timer);
    // Byte pairs the game keeps side by side, read as one halfword each (low byte first).
    std::uint16_t ledge = 0;
    std::uint16_t textbox = 0;
    r.Integer(0x2278, &ledge);
    r.Integer(0x227A, &textbox);
    // A halfword of 0x0502 gives a climb type of 2 and a delay of 5.
    s.ledge_climb_type = static_cast<std::uint8_t>(ledge & 0xFFu);
    s.ledge_climb_delay_timer = static_cast<std::uint8_t>(ledge >> 8);
    s.textbox_button_cooldown_timer = static_cast<std::uint8_t>(textbox & 0xFFu);
    s.damage_flicker_animation_counter = static_cast<std::uint8_t>(textbox >> 8);
    r.Integer(0x227C, &s.damage_run_timer);
    r.Integer(0x247E, &s.item_action_cooldown_timer);
    r.Integer(0x2482, &s.collision_sfx_cooldown_timer);
    // One word whose bytes 0, 1 and 3 are separate counters; byte 2 is not one of them.
    std::uint32_t floor_word = 0;
    r.Integer(0x2488, &floor_word);
    // The word starts at 0x2488, so byte 1 is 0x2489 and byte 3 is 0x248B, the two floor bytes the
    // temporal bridge works on. A word of 0x03000AFF gives an invincibility timer of -1, a floor
    // timer of 10 and a previous floor type of 3.
    s.invincibility_timer = static_cast<std::int8_t>(floor_word & 0xFFu);
    s.floor_type_timer = static_cast<std::uint8_t>((floor_word >> 8) & 0xFFu);
    s.previous_floor_type = static_cast<std::uint8_t>(floor_word >> 24);
    r.Integer(0x249E, &s.respawn_damage_state);
    r.Integer(0x249F, &s.fairy_revive_grace_timer);
    r.Integer(0x90, &s.background_check_flags);
    r.Integer(0xBE, &s.shape_yaw);
    r.Integer(0x2C5, &s.animation_mode);
    // The chain stops at the first failure, so a null time state pointer is never followed.
    bool ok = r.Ok() && bus.Read32(kTimeStatePointerAddress, &s.time_state_address) && s.time_state_address != 0;
    std::uint16_t rate = 0;
    ok = ok && bus.Read16(s.time_state_address + kTimeStateUpdateRateOffset, &rate);
    s.time_state_update_rate = static_cast<std::int16_t>(rate);
    if (!ok) {
        ++read_failures;
        last_error = "could not read the native Player timing state";
        return std::nullopt;
    }
    // Readable memory is not proof of a player: an actor of another category is refused here, and
    // counted among the read failures.
    if (s.category != kPlayerCategory) {
        ++read_failures;
        last_error = "Player_Update argument does not identify the player category";
        return std::nullopt;
    }
    ++snapshots_captured;
    last_error.clear();
    return s;
}

}  // namespace WexorNativeGame
