/*
 * Performs twelve small guest functions natively: angle lookups, actor movement and state changes,
 * and the submission of a mesh command packet. FamilyOf decides whether a PC belongs here and
 * which counter it feeds, and Run sends it to its handler. Handlers work on a copy of the
 * registers that replaces the guest's only on Done, while their memory writes go directly to the
 * guest, so they do their reads and checks ahead of the writes. FamilyOf and Run must agree on the
 * PCs, because Run passes whatever it does not name to Kinematics.
 */
#include "game/hooks/typed/TypedActorMotion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#include "game/gameplay/ActorKinematics.h"
#include "game/hooks/typed/TypedGuestFields.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using namespace wexor::gameplay;

using Counter = std::uint64_t WexorTypedGameplayStats::*;

enum class Outcome { Done, Decline, ReadFailure, WriteFailure };

// The fields taken from the image end at 0xB0, yet all 420 bytes have to be readable for a
// movement function to run.
constexpr std::uint32_t kActorImageSize = 420;
constexpr std::uint32_t kPosition = 0x28;
constexpr std::uint32_t kVelocity = 0x60;
constexpr std::uint32_t kCommandCursor = 0x54CC4C;

// Turns an outcome into the handled flag. Done counts the call and its family; the other outcomes
// count as a fallback, and a Decline adds to neither failure counter.
bool Count(Outcome outcome, Counter family) {
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    if (outcome == Outcome::Done) {
        ++stats.calls;
        ++(stats.*family);
        return true;
    }
    ++stats.retained_aot_fallbacks;
    if (outcome == Outcome::ReadFailure) {
        ++stats.read_failures;
    } else if (outcome == Outcome::WriteFailure) {
        ++stats.write_failures;
    }
    return false;
}

// The 420 bytes of a guest actor, read in one piece.
struct ActorImage {
    std::array<std::uint8_t, kActorImageSize> bytes{};

    template <typename T>
    T At(std::uint32_t offset) const {
        // Copied out by bytes, so the offset needs no alignment. The caller keeps offset plus size
        // within the 420 bytes.
        T value{};
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }
    Vec3f VecAt(std::uint32_t offset) const {
        return {At<float>(offset), At<float>(offset + 4), At<float>(offset + 8)};
    }

    ActorKinematics Kinematics() const {
        ActorKinematics k;
        k.position = VecAt(kPosition);
        // The word at 0x34 spans the pitch at 0x34 and the yaw at 0x36, which Kinematics reads
        // from the image separately as 16-bit angles.
        k.rotation_word = At<std::uint32_t>(0x34);
        k.rotation_half = At<std::uint16_t>(0x38);
        k.velocity = VecAt(kVelocity);
        k.horizontal_speed = At<float>(0x6C);
        k.gravity = At<float>(0x70);
        k.minimum_vertical_velocity = At<float>(0x74);
        k.displacement = VecAt(0xA4);
        return k;
    }
};

bool ReadActorImage(const NativeA32Memory& memory, std::uint32_t actor, ActorImage* image) {
    return actor != 0 && typed::AddressFits(actor, 0, kActorImageSize) && memory.ReadBytes(actor, image->bytes);
}

// Sine and cosine come from separate lookups, each with its own table pointer and scale; both must
// succeed.
bool ReadAngle(const NativeA32Memory& memory, std::uint16_t angle, AngleSample* sample) {
    return ReadAngleComponent(memory, angle, false, &sample->sine) &&
           ReadAngleComponent(memory, angle, true, &sample->cosine);
}

// Tests the 12 bytes, then writes x, y, z; false at the first failure.
bool WriteVec(NativeA32Memory& memory, std::uint32_t actor, std::uint32_t offset, const Vec3f& v) {
    return typed::FieldWritable(memory, actor, offset, 12) && typed::WriteField(memory, actor, offset, v.x) &&
           typed::WriteField(memory, actor, offset + 4, v.y) && typed::WriteField(memory, actor, offset + 8, v.z);
}

// Reads the actor, the angles and the function's literals first, computes on host values and
// writes last, so a read failure leaves guest memory untouched.
Outcome Kinematics(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, float rate) {
    const std::uint32_t actor = guest.r[0];
    ActorImage image;
    if (!ReadActorImage(memory, actor, &image)) {
        return Outcome::ReadFailure;
    }
    ActorKinematics k = image.Kinematics();
    AngleSample pitch;
    AngleSample yaw;
    // Only the functions that use an angle look it up, so an unreadable angle table cannot fail
    // 0x36B96C, which uses neither.
    const bool needsPitch = pc == 0x33BD9C || pc == 0x365860;
    const bool needsYaw = pc != 0x36B96C;
    if ((needsPitch && !ReadAngle(memory, image.At<std::uint16_t>(0x34), &pitch)) ||
        (needsYaw && !ReadAngle(memory, image.At<std::uint16_t>(0x36), &yaw))) {
        return Outcome::ReadFailure;
    }
    float literals[2] = {};
    // Both vectors are written unless a case turns one off: 0x35FB14 and 0x365860 change only the
    // velocity, 0x36B96C only the position.
    bool writeVelocity = true;
    bool writePosition = true;
    switch (pc) {
        case 0x33BD9C:
            if (!typed::ReadFiniteLiteral(memory, 0x33BE5C, &literals[0])) {
                return Outcome::ReadFailure;
            }
            ActorUpdatePositionWithVelocityFromRotation(k, rate, literals[0], pitch, yaw);
            break;
        case 0x35FB14:
            if (!typed::ReadFiniteLiteral(memory, 0x35FB90, &literals[0])) {
                return Outcome::ReadFailure;
            }
            ActorUpdateVelocityXZGravity(k, rate, literals[0], yaw);
            writePosition = false;
            break;
        case 0x365860:
            ActorUpdateVelocityXYZ(k, pitch, yaw);
            writePosition = false;
            break;
        case 0x36B96C:
            if (!typed::ReadFiniteLiteral(memory, 0x36B9DC, &literals[0])) {
                return Outcome::ReadFailure;
            }
            ActorUpdatePosition(k, rate, literals[0]);
            writeVelocity = false;
            break;
        // Catches every remaining PC, so a new movement function needs a case of its own above.
        default:  // 0x376864
            if (!typed::ReadFiniteLiteral(memory, 0x376934, &literals[0]) ||
                !typed::ReadFiniteLiteral(memory, 0x376938, &literals[1])) {
                return Outcome::ReadFailure;
            }
            ActorMoveForward(k, rate, {literals[0], literals[1]}, yaw);
            break;
    }
    if ((writeVelocity && !WriteVec(memory, actor, kVelocity, k.velocity)) ||
        (writePosition && !WriteVec(memory, actor, kPosition, k.position))) {
        return Outcome::WriteFailure;
    }
    return Outcome::Done;
}

// Three kinds of function share this: setting the scale, killing the actor, and the two parent
// tests, which write no guest memory and answer in R0.
Outcome Lifecycle(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory) {
    const std::uint32_t actor = guest.r[0];
    if (pc == 0x37572C) {
        Vec3f scale;
        // The scale arrives as raw bits in s0 and is copied to all three axes.
        ActorSetUniformScale(scale, std::bit_cast<float>(guest.vfp[0]));
        // The 12 bytes are tested as a whole before the stores, which run downward from z to x.
        if (!typed::FieldWritable(memory, actor, 0x54, 12) || !typed::WriteField(memory, actor, 0x5C, scale.z) ||
            !typed::WriteField(memory, actor, 0x58, scale.y) || !typed::WriteField(memory, actor, 0x54, scale.x)) {
            return Outcome::WriteFailure;
        }
        return Outcome::Done;
    }
    // ActorKill works on the flags word alone; the words at 0x140 and 0x13C are zeroed here. The
    // latter is the update routine field that the actor lifecycle steps call through. The flags
    // are stored last.
    if (pc == 0x374428) {
        ActorLifecycleState state;
        if (!typed::ReadField(memory, actor, 4, &state.flags)) {
            return Outcome::ReadFailure;
        }
        ActorKill(state);
        if (!typed::WriteField(memory, actor, 0x140, std::uint32_t{0}) ||
            !typed::WriteField(memory, actor, 0x13C, std::uint32_t{0}) ||
            !typed::WriteField(memory, actor, 4, state.flags)) {
            return Outcome::WriteFailure;
        }
        return Outcome::Done;
    }
    std::uint32_t parent = 0;
    if (!typed::ReadField(memory, actor, 0x124, &parent)) {
        return Outcome::ReadFailure;
    }
    ActorLifecycleState state;
    // Only whether the pointer is zero matters; the parent itself is not read.
    state.has_parent = parent != 0;
    guest.r[0] = (pc == 0x36C940 ? ActorHasNoParent(state) : ActorHasParent(state)) ? 1 : 0;
    return Outcome::Done;
}

// Copies through a bounded buffer so that a guest size never sizes a host allocation.
bool CopyGuestRange(NativeA32Memory& memory, std::uint32_t source, std::uint32_t destination, std::uint32_t size) {
    std::array<std::uint8_t, 256> buffer{};
    // Moves upward in pieces of at most 256 bytes: 600 bytes go as 256, 256 and 88. The caller has
    // already checked both ranges, and a size of zero copies nothing.
    for (std::uint32_t done = 0; done < size;) {
        const std::uint32_t chunk = std::min<std::uint32_t>(size - done, buffer.size());
        const std::span<std::uint8_t> part(buffer.data(), chunk);
        if (!memory.ReadBytes(source + done, part) || !memory.WriteBytes(destination + done, part)) {
            return false;
        }
        done += chunk;
    }
    return true;
}

// Appends a packet's command bytes at the shared command cursor and advances the cursor. The
// packet holds the size at +16, an index at +20 and source addresses from +8, of which the index
// picks one.
Outcome MeshCommandPacketSubmit(GuestState& guest, NativeA32Memory& memory) {
    const std::uint32_t packet = guest.r[0];
    std::uint32_t size = 0;
    std::uint32_t index = 0;
    std::uint32_t cursor = 0;
    if (!typed::ReadField(memory, packet, 16, &size) || !typed::ReadField(memory, packet, 20, &index) ||
        !typed::ReadGuest(memory, kCommandCursor, &cursor)) {
        return Outcome::ReadFailure;
    }
    // Tested before anything is copied, so commands are not written when the cursor could not be
    // moved past them.
    if (!typed::GuestWritable(memory, kCommandCursor, 4)) {
        return Outcome::WriteFailure;
    }
    std::uint32_t source = 0;
    // Computed in 64 bits because the index is a guest value: 0xFFFFFFFF gives 0x400000004 and is
    // refused, where 32 bits would wrap to 4.
    const std::uint64_t sourceField = 8 + std::uint64_t{index} * 4;
    if (sourceField > 0xFFFFFFFFu ||
        !typed::ReadField(memory, packet, static_cast<std::uint32_t>(sourceField), &source)) {
        return Outcome::ReadFailure;
    }
    if (size > 0) {
        // Only whole 8-byte units are copied: a size of 24 goes ahead, a size of 20 is declined.
        if (size % 8 != 0) {
            return Outcome::Decline;
        }
        if (!typed::AddressFits(source, 0, size) || !memory.IsMapped(source, size)) {
            return Outcome::ReadFailure;
        }
        if (!typed::GuestWritable(memory, cursor, size)) {
            return Outcome::WriteFailure;
        }
        if (!CopyGuestRange(memory, source, cursor, size)) {
            return Outcome::WriteFailure;
        }
    }
    // The cursor moves after the copy, so it does not cover bytes that were not written. An empty
    // packet stores the same cursor again and still sets the result registers.
    if (!memory.WriteFast(kCommandCursor, cursor + size)) {
        return Outcome::WriteFailure;
    }
    // With the cursor at 0x1000 and a size of 24, R0 becomes 0x1018 and R2 keeps 0x1000.
    guest.r[0] = cursor + size;
    guest.r[1] = kCommandCursor;
    guest.r[2] = cursor;
    return Outcome::Done;
}

// A null counter means the PC is not one of these functions, which the entry point reports by
// returning false.
Counter FamilyOf(std::uint32_t pc) {
    switch (pc) {
        case 0x2CFCA0:
        case 0x338F60:
            return &WexorTypedGameplayStats::angle_calls;
        case 0x466E2C:
            return &WexorTypedGameplayStats::renderer_calls;
        case 0x33BD9C:
        case 0x35FB14:
        case 0x365860:
        case 0x36B96C:
        case 0x376864:
        case 0x36C940:
        case 0x371E40:
        case 0x374428:
        case 0x37572C:
            return &WexorTypedGameplayStats::actor_calls;
        default:
            return nullptr;
    }
}

Outcome Run(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, float rate) {
    switch (pc) {
        case 0x2CFCA0:
        case 0x338F60: {
            float value = 0.0f;
            // Only the low 16 bits of R0 form the angle, so 0x14000 is looked up as 0x4000.
            if (!ReadAngleComponent(memory, static_cast<std::uint16_t>(guest.r[0]), pc == 0x338F60, &value)) {
                return Outcome::ReadFailure;
            }
            guest.vfp[0] = std::bit_cast<std::uint32_t>(value);
            return Outcome::Done;
        }
        case 0x466E2C:
            return MeshCommandPacketSubmit(guest, memory);
        case 0x36C940:
        case 0x371E40:
        case 0x374428:
        case 0x37572C:
            return Lifecycle(pc, guest, memory);
        default:
            return Kinematics(pc, guest, memory, rate);
    }
}

}  // namespace

// Each of the two functions has its own literals for the table address and the scale, so the
// cosine flag selects both together.
bool ReadAngleComponent(const NativeA32Memory& memory, std::uint16_t angle, bool cosine, float* out) {
    std::uint32_t table = 0;
    float scale = 0.0f;
    if (!typed::ReadGuest(memory, cosine ? 0x338F9Cu : 0x2CFCDCu, &table) ||
        !typed::ReadFiniteLiteral(memory, cosine ? 0x338F98u : 0x2CFCD8u, &scale)) {
        return false;
    }
    // The high byte of the angle picks one of 256 rows of 16 bytes: angle 0x4000 uses row 0x40 at
    // offset 0x400.
    const std::uint32_t offset = static_cast<std::uint32_t>(angle >> 8) * 16;
    AngleTableEntry entry;
    if (!typed::AddressFits(table, offset, 16) || !typed::ReadFloatField(memory, table + offset, 0, &entry.sine) ||
        !typed::ReadFloatField(memory, table + offset, 4, &entry.cosine) ||
        !typed::ReadFloatField(memory, table + offset, 8, &entry.sine_delta) ||
        !typed::ReadFloatField(memory, table + offset, 12, &entry.cosine_delta)) {
        return false;
    }
    const float value = cosine ? InterpolateAngleCos(angle, scale, entry) : InterpolateAngleSin(angle, scale, entry);
    // A result that is not finite counts as a failed read, and *out keeps its old value.
    if (!std::isfinite(value)) {
        return false;
    }
    *out = value;
    return true;
}

// The return value says whether the PC belongs here, *handled whether the work was done. For a
// foreign PC *handled is not touched; true with *handled false leaves the call to the caller.
bool ExecuteWexorTypedActorMotionEntry(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                       ExecutionResult* result, const WexorTypedGameplayContext& context,
                                       std::uint32_t* blocks, bool* handled) {
    const Counter family = FamilyOf(pc);
    if (family == nullptr) {
        return false;
    }
    *handled = false;
    // Without a result there is nowhere to report the step, so nothing runs and nothing is
    // counted.
    if (result == nullptr) {
        return true;
    }
    GuestState registers = guest;
    Outcome outcome = Outcome::Decline;
    try {
        // An exception from a handler ends as a Decline, and the register copy is dropped with it.
        outcome = Run(pc, registers, memory, context.update_rate);
    } catch (...) {
        outcome = Outcome::Decline;
    }
    if (outcome == Outcome::Done) {
        guest = registers;
        // The step ends at the address in LR, as a return from the guest function would.
        typed::FinishTypedStep(guest, result, blocks, guest.r[kRegLr], pc);
    }
    *handled = Count(outcome, family);
    return true;
}

}  // namespace WexorNativeGame
