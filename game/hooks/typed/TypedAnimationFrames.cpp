/*
 * Carries out the animation update and the two animation changes, which run natively up to a point
 * inside guest code. Each function reads its inputs, plans the new state in local copies, checks
 * the stack and the record fields, and only then writes the guest's stack frame and the fields.
 * Finally it loads the registers that the code at the exit PC expects. Registers may already be
 * altered when a late write fails, so the caller must pass a copy and discard it unless the
 * outcome is Done. Pose tables are checked here but filled by the guest code.
 */
#include "game/hooks/typed/TypedAnimationFrames.h"

#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <span>

#include "game/gameplay/AnimationChange.h"
#include "game/gameplay/SkelAnimePlayback.h"
#include "game/hooks/typed/QanmArchive.h"
#include "game/hooks/typed/TypedActorMotion.h"
#include "game/hooks/typed/TypedGuestFields.h"

namespace WexorNativeGame::typed {

namespace {

using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegSp;
using namespace wexor::gameplay;

// Fields of the SkelAnime record.
constexpr std::uint32_t kArchive = 0x04;
// The id, seven floats from 0x34 to 0x4C and the taper byte lie without gaps, which is what lets
// CommitChange write them as one block.
constexpr std::uint32_t kAnimationId = 0x30;
constexpr std::uint32_t kMorphWeight = 0x34;
constexpr std::uint32_t kCurrentFrame = 0x3C;
constexpr std::uint32_t kTaper = 0x50;
constexpr std::uint32_t kMode = 0x70;
constexpr std::uint32_t kUpdateKind = 0x71;
constexpr std::uint32_t kJointCount = 0x74;
constexpr std::uint32_t kPoseTable = 0x78;
constexpr std::uint32_t kMorphTable = 0x7C;
// Bytes per joint in a pose or morph table: 20 joints take 1040 bytes.
constexpr std::uint32_t kPoseEntrySize = 52;
// 4 + 7 * 4 + 1 = 33.
constexpr std::uint32_t kChangeBytes = 33;  // the id, the seven floats and the taper byte

// The record address the continuations receive in a register (+48, the morph weight's neighbourhood).
constexpr std::uint32_t kRecordTail = 48;
// Added to the player's address to form an argument. Nothing is read or written there by this
// code.
constexpr std::uint32_t kPlayerChangeTarget = 0x3410;

// Frame sizes in bytes, with LR in the last word of each: at 36 of 40, 28 of 32, 44 of 48 and 68
// of 72. The last size is the largest and also sets the capacity of GuestFrame.
constexpr std::uint32_t kSkelAnimeTailFrame = 40;
constexpr std::uint32_t kTaperedMorphFrame = 32;
constexpr std::uint32_t kAnimationChangeFrame = 48;
constexpr std::uint32_t kTavikChangeFrame = 72;

float S(const GuestState& g, int index) {
    return std::bit_cast<float>(g.vfp[index]);
}

void SetS(GuestState& g, int index, float value) {
    g.vfp[index] = std::bit_cast<std::uint32_t>(value);
}

// One stack frame as the guest prologue stores it, by offset from its base (the new SP). Words the
// prologue leaves alone are not written.
class GuestFrame {
public:
    // The offset must be a multiple of 4 below kTavikChangeFrame, since it is turned straight into
    // an array index.
    void Put(std::uint32_t offset, std::uint32_t value) {
        words_[offset / 4] = value;
        stored_[offset / 4] = true;
    }
    // `count` consecutive VFP registers from S`first`, or core registers from R`first`.
    void PutS(std::uint32_t offset, const GuestState& g, int first, int count) {
        for (int i = 0; i < count; ++i) {
            Put(offset + 4 * static_cast<std::uint32_t>(i), g.vfp[first + i]);
        }
    }
    void PutR(std::uint32_t offset, const GuestState& g, int first, int count) {
        for (int i = 0; i < count; ++i) {
            Put(offset + 4 * static_cast<std::uint32_t>(i), g.r[first + i]);
        }
    }
    // Stores the marked words in rising address order and stops at the first failure. Unmarked
    // words keep what the guest stack held, such as the lowest two words of the 40-byte frame.
    bool Write(NativeA32Memory& memory, std::uint32_t base) const {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            if (stored_[i] && !memory.WriteFast(base + static_cast<std::uint32_t>(4 * i), words_[i])) {
                return false;
            }
        }
        return true;
    }

private:
    std::array<std::uint32_t, kTavikChangeFrame / 4> words_{};
    std::array<bool, kTavikChangeFrame / 4> stored_{};
};

// Whether `size` bytes below SP can hold frames.
bool StackWritable(const NativeA32Memory& memory, std::uint32_t sp, std::uint32_t size) {
    // The comparison comes first so that sp - size cannot wrap around for a small SP.
    return sp >= size && GuestWritable(memory, sp - size, size);
}

bool ReadFloats(const NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset,
                std::initializer_list<float*> out) {
    // Each float is read four bytes after the one before, so the order of the list is the order in
    // memory. The first failure ends the read with the earlier values already stored.
    for (float* value : out) {
        if (!ReadFloatField(memory, base, offset, value)) {
            return false;
        }
        offset += 4;
    }
    return true;
}

// ---- SkelAnime update ----

bool ReadPlayback(const NativeA32Memory& memory, std::uint32_t record, SkelAnimePlaybackState* s) {
    // The list matches the record from 0x34 on: weight, rate, frame, speed, start, end, length.
    // Swapping two names would exchange their values without any error.
    return ReadFloats(memory, record, kMorphWeight,
                      {&s->morph_weight, &s->morph_rate, &s->current_frame, &s->play_speed, &s->start_frame,
                       &s->end_frame, &s->length}) &&
           ReadField(memory, record, kTaper, &s->taper) && ReadField(memory, record, kMode, &s->mode) &&
           ReadField(memory, record, kUpdateKind, &s->update_kind);
}

// The literals come from two pools and are not in address order, so each constant has to keep its
// own address.
bool ReadUpdateConstants(const NativeA32Memory& memory, SkelAnimeUpdateConstants* k) {
    return ReadFiniteLiteral(memory, 0x36B800, &k->k0) && ReadFiniteLiteral(memory, 0x36B808, &k->k1) &&
           ReadFiniteLiteral(memory, 0x48539C, &k->k2) && ReadFiniteLiteral(memory, 0x4853A4, &k->k3) &&
           ReadFiniteLiteral(memory, 0x4853A8, &k->k4) && ReadFiniteLiteral(memory, 0x4853AC, &k->k5) &&
           ReadFiniteLiteral(memory, 0x36B80C, &k->k6) && ReadFiniteLiteral(memory, 0x36B804, &k->k7);
}

// The tapered morph's ratio from the sines of the two weights' angles, or from K5 − their cosines.
bool ReadTaperedMorphRatio(const NativeA32Memory& memory, std::uint8_t taper, float previous, float next,
                           const SkelAnimeUpdateConstants& k, float* ratio) {
    const auto e = static_cast<std::uint16_t>(ResolveTaperAngle(previous, k.k2));
    const auto f = static_cast<std::uint16_t>(ResolveTaperAngle(next, k.k2));
    // The taper byte's top bit selects the curve: 0xFF takes cosines, 0x01 takes sines.
    const bool cosine = (taper & 0x80) != 0;
    float g = 0.0f;
    float h = 0.0f;
    if (!ReadAngleComponent(memory, e, cosine, &g) || !ReadAngleComponent(memory, f, cosine, &h)) {
        return false;
    }
    // Only the cosine form is subtracted from K5; sines go into the ratio as they are.
    if (cosine) {
        g = k.k5 - g;
        h = k.k5 - h;
    }
    *ratio = ResolveTaperedMorphRatio(g, h, k.k4);
    return true;
}

// Uses the same three conditions as CommitPlan. A field added to one must be added to the other,
// or it would be written without having been checked.
bool PlanFieldsWritable(const NativeA32Memory& memory, std::uint32_t record, const SkelAnimeUpdatePlan& plan) {
    return (!plan.morph_advanced || FieldWritable(memory, record, kMorphWeight, 4)) &&
           (!plan.frame_advanced || FieldWritable(memory, record, kCurrentFrame, 4)) &&
           (!plan.update_kind_changed || FieldWritable(memory, record, kUpdateKind, 1));
}

// Writes only the fields that the plan marks as changed, and stops at the first failure.
bool CommitPlan(NativeA32Memory& memory, std::uint32_t record, const SkelAnimeUpdatePlan& plan,
                const SkelAnimePlaybackState& s) {
    return (!plan.morph_advanced || WriteField(memory, record, kMorphWeight, s.morph_weight)) &&
           (!plan.frame_advanced || WriteField(memory, record, kCurrentFrame, s.current_frame)) &&
           (!plan.update_kind_changed || WriteField(memory, record, kUpdateKind, s.update_kind));
}

// Picks the guest PC that continues each kind of plan. Kind 1 has three exits, and reaching the
// end takes precedence over the test for mode 2. Kind 6, the tapered morph, takes the default;
// kind 0 has already returned to the caller.
std::uint32_t UpdateContinuation(const SkelAnimeUpdatePlan& plan, std::uint8_t mode) {
    switch (plan.kind) {
        case 1:
            if (plan.at_end) {
                return 0x36B5EC;
            }
            return mode == 2 ? 0x36B650 : 0x36B5AC;
        case 2:
            return 0x36B6B0;
        case 3:
            return 0x36B86C;
        case 4:
            return 0x36B7CC;
        case 5:
            return 0x36B8DC;
        default:
            return 0x485350;
    }
}

// ---- Animation changes ----

struct ChangeRecord {
    // The part that a change modifies. The archive, joint count and table addresses next to it are
    // only read.
    AnimationChangeState state;
    std::uint32_t archive = 0;
    std::uint8_t joints = 0;
    std::uint32_t pose_table = 0;
    std::uint32_t morph_table = 0;
};

bool ReadChangeRecord(const NativeA32Memory& memory, std::uint32_t record, ChangeRecord* r) {
    AnimationChangeState& s = r->state;
    return ReadField(memory, record, kArchive, &r->archive) &&
           ReadField(memory, record, kAnimationId, &s.animation_id) &&
           ReadFloats(memory, record, kMorphWeight,
                      {&s.morph_weight, &s.morph_rate, &s.current_frame, &s.play_speed, &s.start_frame, &s.end_frame,
                       &s.length}) &&
           ReadField(memory, record, kTaper, &s.taper) && ReadField(memory, record, kMode, &s.mode) &&
           ReadField(memory, record, kUpdateKind, &s.update_kind) &&
           ReadField(memory, record, kJointCount, &r->joints) &&
           ReadField(memory, record, kPoseTable, &r->pose_table) &&
           ReadField(memory, record, kMorphTable, &r->morph_table);
}

bool ReadChangeConstants(const NativeA32Memory& memory, std::uint32_t zero, std::uint32_t one,
                         AnimationChangeConstants* constants) {
    return ReadFiniteLiteral(memory, zero, &constants->zero) && ReadFiniteLiteral(memory, one, &constants->one);
}

// S0 to S3 are play speed, start frame, end frame and morph frames. The taper keeps its default
// here, and RunAnimationChange sets it afterwards.
AnimationChangeRequest RequestFrom(const GuestState& g, std::uint32_t id, std::uint8_t mode, std::int32_t count) {
    AnimationChangeRequest request;
    request.animation_id = id;
    request.play_speed = S(g, 0);
    request.start_frame = S(g, 1);
    request.end_frame = S(g, 2);
    request.morph_frames = S(g, 3);
    request.frame_count = count;
    request.mode = mode;
    return request;
}

// The pose tables the effect's guest code fills: none without joints; the pose table to load a frame into,
// the morph table to load the morph target into, or (copying) the pose table read and the morph table written.
bool PoseTablesAccessible(const NativeA32Memory& memory, const ChangeRecord& r, AnimationChangePoseEffect effect) {
    if (r.joints == 0) {
        return true;
    }
    // The joint count is a byte, so the size is at most 255 * 52 = 13260 and cannot overflow.
    const std::uint32_t size = std::uint32_t{r.joints} * kPoseEntrySize;
    switch (effect) {
        case AnimationChangePoseEffect::LoadFrame:
            return FieldWritable(memory, r.pose_table, 0, size);
        case AnimationChangePoseEffect::Morph:
            return FieldWritable(memory, r.morph_table, 0, size);
        case AnimationChangePoseEffect::CopyTable:
            break;
    }
    // The source table only has to be mapped for reading, while the destination has to be
    // writable. Hence the two different checks.
    return r.pose_table != 0 && AddressFits(r.pose_table, 0, size) && memory.IsMapped(r.pose_table, size) &&
           FieldWritable(memory, r.morph_table, 0, size);
}

bool ChangeWritable(const NativeA32Memory& memory, std::uint32_t record) {
    // Covers exactly the two ranges CommitChange writes, 0x30 to 0x50 and 0x70 to 0x71. The bytes
    // between them are never touched.
    return FieldWritable(memory, record, kAnimationId, kChangeBytes) && FieldWritable(memory, record, kMode, 2);
}

// The 33 bytes at +0x30 and the mode and update kind at +0x70.
bool CommitChange(NativeA32Memory& memory, std::uint32_t record, const AnimationChangeState& s) {
    // Builds the block in record order so that it goes out in one write. Index 32 is the taper,
    // 0x50 - 0x30, and the floats must stay in the order of their offsets.
    std::array<std::uint8_t, kChangeBytes> bytes{};
    const float floats[] = {s.morph_weight, s.morph_rate, s.current_frame, s.play_speed,
                            s.start_frame,  s.end_frame,  s.length};
    std::memcpy(bytes.data(), &s.animation_id, 4);
    std::memcpy(bytes.data() + 4, floats, sizeof(floats));
    bytes[32] = s.taper;
    const std::array<std::uint8_t, 2> tail{s.mode, s.update_kind};
    return memory.WriteBytes(record + kAnimationId, bytes) && memory.WriteBytes(record + kMode, tail);
}

}  // namespace

// An id that resolves to entry 0 falls back to the animation at index 0. A failed read is reported
// at once and does not trigger the fallback.
bool ReadTavikAnimationEntry(const NativeA32Memory& memory, std::uint32_t archive, std::uint32_t id,
                             std::uint32_t* entry) {
    if (!ReadQanmByIndex(memory, archive, id, entry)) {
        return false;
    }
    return *entry != 0 || ReadQanmByIndex(memory, archive, 0, entry);
}

// Takes the record in R0 and passes the caller's R1 on as R0. The playback state is advanced
// locally, and the plan tells which fields to store and where the guest goes on.
AnimationOutcome RunSkelAnimeUpdate(GuestState& g, NativeA32Memory& memory, float update_rate, std::uint32_t* exitPc) {
    const std::uint32_t record = g.r[0];
    SkelAnimePlaybackState state;
    SkelAnimeUpdateConstants k;
    if (!ReadPlayback(memory, record, &state) || !ReadUpdateConstants(memory, &k)) {
        return AnimationOutcome::ReadFailure;
    }
    const SkelAnimeUpdatePlan plan = AdvanceSkelAnimePlayback(state, update_rate, k);
    if (!plan.valid) {
        return AnimationOutcome::Decline;
    }
    // Kind 0 needs no pose work, so it returns to the caller without a stack frame and without
    // writing memory.
    if (plan.kind == 0) {
        g.r[0] = g.r[1];
        *exitPc = g.r[kRegLr];
        return AnimationOutcome::Done;
    }
    // Everything is read before the first write: the tapered morph's angles too.
    float ratio = 0.0f;
    if (plan.kind == 6 &&
        !ReadTaperedMorphRatio(memory, state.taper, plan.previous_morph_weight, state.morph_weight, k, &ratio)) {
        return AnimationOutcome::ReadFailure;
    }
    const std::uint32_t sp = g.r[kRegSp];
    // A tapered morph stacks a second frame below the first, so 40 + 32 = 72 bytes must be
    // writable; the other kinds need 40.
    const std::uint32_t frames = kSkelAnimeTailFrame + (plan.kind == 6 ? kTaperedMorphFrame : 0);
    if (!StackWritable(memory, sp, frames) || !PlanFieldsWritable(memory, record, plan)) {
        return AnimationOutcome::WriteFailure;
    }
    // The frame has to be filled before R4 to R6 are overwritten below, because it holds the
    // caller's values: S16 to S19, R4 to R6 and LR.
    GuestFrame tail;
    tail.PutS(8, g, 16, 4);
    tail.PutR(24, g, 4, 3);
    tail.Put(36, g.r[kRegLr]);
    bool written = tail.Write(memory, sp - kSkelAnimeTailFrame);
    g.r[kRegSp] = sp - kSkelAnimeTailFrame;
    // R0 must take the old R1 before the next line replaces it.
    g.r[0] = g.r[1];
    g.r[1] = record + kRecordTail;
    g.r[4] = record;
    g.r[5] = 0;
    g.r[6] = 1;
    // The nested frame saves R4 and R5 as just set, the record and 0, and not the caller's values.
    // With SP at 0x1000 the first frame starts at 0xFD8 and this one at 0xFB8.
    if (plan.kind == 6) {
        GuestFrame taper;
        taper.PutS(4, g, 16, 4);
        taper.PutR(20, g, 4, 2);
        taper.Put(28, g.r[kRegLr]);
        g.r[kRegSp] -= kTaperedMorphFrame;
        written = written && taper.Write(memory, g.r[kRegSp]);
        g.r[4] = record;
    }
    // A failed stack write skips the record fields, so playback does not advance when the frame is
    // incomplete.
    if (!written || !CommitPlan(memory, record, plan, state)) {
        return AnimationOutcome::WriteFailure;
    }
    // Each continuation expects its values in particular registers: the weight before the step in
    // S17 or S2, or the taper ratio in S17. Kinds 1, 3 and 4 need no VFP registers set.
    switch (plan.kind) {
        case 2:
            SetS(g, 17, plan.previous_morph_weight);
            SetS(g, 18, k.k7);
            break;
        case 5:
            SetS(g, 2, plan.previous_morph_weight);
            SetS(g, 18, k.k7);
            break;
        case 6:
            SetS(g, 17, ratio);
            SetS(g, 18, k.k5);
            break;
        default:
            break;
    }
    *exitPc = UpdateContinuation(plan, state.mode);
    return AnimationOutcome::Done;
}

// Arguments are the record in R0, id in R1, mode in R2, taper in R3 and the floats in S0 to S3.
// The new state is committed here, and guest code then loads or copies the pose.
AnimationOutcome RunAnimationChange(GuestState& g, NativeA32Memory& memory, std::uint32_t* exitPc) {
    const std::uint32_t record = g.r[0];
    const std::uint32_t id = g.r[1];
    ChangeRecord r;
    AnimationChangeConstants constants;
    std::uint32_t entry = 0;
    std::int32_t count = 0;
    if (!ReadChangeRecord(memory, record, &r) || !ReadChangeConstants(memory, 0x353188, 0x35318C, &constants) ||
        !ReadQanmByIndex(memory, r.archive, id, &entry) || !ReadQanmFrameCount(memory, entry, &count)) {
        return AnimationOutcome::ReadFailure;
    }
    AnimationChangeRequest request = RequestFrom(g, id, static_cast<std::uint8_t>(g.r[2]), count);
    request.taper = static_cast<std::uint8_t>(g.r[3]);
    // The change works on a copy, so r.state still holds the values from before it.
    AnimationChangeState state = r.state;
    const AnimationChangeResult change = ApplyAnimationChange(state, request, constants);
    if (!change.valid) {
        return AnimationOutcome::Decline;
    }
    const std::uint32_t sp = g.r[kRegSp];
    // Tables, stack and record are all checked before the first write, as the guest code that
    // fills the tables runs only after the record has been changed.
    if (!PoseTablesAccessible(memory, r, change.effect) || !StackWritable(memory, sp, kAnimationChangeFrame) ||
        !ChangeWritable(memory, record)) {
        return AnimationOutcome::WriteFailure;
    }
    GuestFrame frame;
    frame.PutS(0, g, 16, 6);
    frame.PutR(24, g, 4, 5);
    frame.Put(44, g.r[kRegLr]);
    if (!frame.Write(memory, sp - kAnimationChangeFrame) || !CommitChange(memory, record, state)) {
        return AnimationOutcome::WriteFailure;
    }
    g.r[kRegSp] = sp - kAnimationChangeFrame;
    // The guest routine entered below returns to this PC inside the replaced function, with the
    // frame still on the stack. SP and the frame layout must therefore fit the code there.
    g.r[kRegLr] = 0x35317C;
    g.r[0] = record;
    g.r[4] = record + kRecordTail;
    SetS(g, 20, request.play_speed);
    // R1 is the destination and R2 the source: the current pose is copied into the morph table.
    if (change.effect == AnimationChangePoseEffect::CopyTable) {
        g.r[1] = r.morph_table;
        g.r[2] = r.pose_table;
        *exitPc = 0x358338;
        return AnimationOutcome::Done;
    }
    // Loading a frame and loading a morph target share one routine and differ only in the table
    // passed in R3. S0 is the start frame from the change's result, not the one requested.
    g.r[1] = id;
    g.r[2] = r.joints;
    g.r[3] = change.effect == AnimationChangePoseEffect::Morph ? r.morph_table : r.pose_table;
    SetS(g, 0, change.start_frame);
    *exitPc = 0x3204A4;
    return AnimationOutcome::Done;
}

// The player's form of the change: record in R0, player in R1, id in R2 and mode in R3. It has no
// taper argument, so the request keeps its default.
AnimationOutcome RunTavikAnimationChange(GuestState& g, NativeA32Memory& memory, std::uint32_t* exitPc) {
    const std::uint32_t record = g.r[0];
    const std::uint32_t player = g.r[1];
    const std::uint32_t id = g.r[2];
    const auto mode = static_cast<std::uint8_t>(g.r[3]);
    // The offset is added to the player's address further down, so the sum must not pass the end
    // of the address space.
    if (player == 0 || !AddressFits(player, kPlayerChangeTarget, 1)) {
        return AnimationOutcome::Decline;
    }
    ChangeRecord r;
    AnimationChangeConstants constants;
    std::uint32_t entry = 0;
    std::int32_t count = 0;
    // When the lookup falls back to index 0, the frame count comes from that entry, but the
    // request and R9 still carry the id that was asked for.
    if (!ReadChangeRecord(memory, record, &r) || !ReadChangeConstants(memory, 0x3603B8, 0x3603BC, &constants) ||
        !ReadTavikAnimationEntry(memory, r.archive, id, &entry) || !ReadQanmFrameCount(memory, entry, &count)) {
        return AnimationOutcome::ReadFailure;
    }
    const AnimationChangeRequest request = RequestFrom(g, id, mode, count);
    AnimationChangeState state = r.state;
    const AnimationChangeResult change = ApplyTavikAnimationChange(state, request, constants);
    if (!change.valid) {
        return AnimationOutcome::Decline;
    }
    const std::uint32_t sp = g.r[kRegSp];
    if (!PoseTablesAccessible(memory, r, change.effect) || !StackWritable(memory, sp, kTavikChangeFrame) ||
        !ChangeWritable(memory, record)) {
        return AnimationOutcome::WriteFailure;
    }
    // Holds S16 to S21, R4 to R10 and LR. The lowest 16 bytes are left unwritten.
    GuestFrame frame;
    frame.PutS(16, g, 16, 6);
    frame.PutR(40, g, 4, 7);
    frame.Put(68, g.r[kRegLr]);
    if (!frame.Write(memory, sp - kTavikChangeFrame) || !CommitChange(memory, record, state)) {
        return AnimationOutcome::WriteFailure;
    }
    g.r[kRegSp] = sp - kTavikChangeFrame;
    g.r[1] = 1;
    g.r[2] = 2;
    // The id from before the change; the record already holds the new one by now.
    g.r[3] = r.state.animation_id;
    g.r[4] = record;
    g.r[5] = player;
    g.r[6] = mode;
    g.r[8] = entry;
    g.r[9] = id;
    SetS(g, 16, request.morph_frames);
    SetS(g, 17, request.start_frame);
    SetS(g, 18, request.play_speed);
    SetS(g, 19, request.end_frame);
    SetS(g, 20, constants.zero);
    // For the same animation S0 is the frame reached before the change, otherwise it is the play
    // speed. With id 5 at frame 12, asking for id 5 at speed 1 gives 12, and asking for id 6 gives
    // 1.
    SetS(g, 0, id == r.state.animation_id ? r.state.current_frame : request.play_speed);
    // Copying enters the same routine as RunAnimationChange, with a return PC inside this
    // function. The other two effects continue at a PC of their own and leave LR unchanged.
    switch (change.effect) {
        case AnimationChangePoseEffect::CopyTable:
            g.r[0] = record;
            g.r[1] = r.morph_table;
            g.r[2] = r.pose_table;
            g.r[kRegLr] = 0x360378;
            *exitPc = 0x358338;
            break;
        case AnimationChangePoseEffect::Morph:
            g.r[0] = player + kPlayerChangeTarget;
            *exitPc = 0x3602E4;
            break;
        case AnimationChangePoseEffect::LoadFrame:
            g.r[0] = player + kPlayerChangeTarget;
            *exitPc = 0x360330;
            break;
    }
    return AnimationOutcome::Done;
}

}  // namespace WexorNativeGame::typed
