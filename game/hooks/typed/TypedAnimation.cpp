/*
 * Replaces guest animation functions by native handlers picked by PC. The dispatcher gives the
 * handler a working copy of the registers; the handler takes its arguments from there and from
 * guest memory, writes the record fields that change and sets the PC where the guest goes on. The
 * copy is stored back only on Done, so a handler may alter registers before it refuses, but guest
 * memory is written directly and is not rolled back. The longer update and change functions live
 * in TypedAnimationFrames.cpp, and the play entries only prepare arguments and continue at one of
 * them.
 */
#include "game/hooks/typed/TypedAnimation.h"

#include <bit>
#include <cmath>

#include "game/gameplay/AnimationFrameQueries.h"
#include "game/gameplay/SkelAnimePlayback.h"
#include "game/hooks/typed/QanmArchive.h"
#include "game/hooks/typed/TypedAnimationFrames.h"
#include "game/hooks/typed/TypedGuestFields.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"

namespace WexorNativeGame {

namespace {

using typed::AnimationOutcome;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
namespace gameplay = wexor::gameplay;

// Byte offsets in the animation record, whose address arrives in R0, or in R4 at the two entries
// inside the pose blend. TypedAnimationFrames.cpp repeats several of them, and the values must
// agree.
constexpr std::uint32_t kArchive = 0x04;
constexpr std::uint32_t kMorphWeight = 0x34;
constexpr std::uint32_t kMorphRate = 0x38;
constexpr std::uint32_t kCurrentFrame = 0x3C;
constexpr std::uint32_t kPlaySpeed = 0x40;
constexpr std::uint32_t kLength = 0x4C;
constexpr std::uint32_t kMode = 0x70;
constexpr std::uint32_t kUpdateKind = 0x71;
constexpr std::uint32_t kTavikChangeEntry = 0x360190;

// Turns an outcome into the handled flag and updates the statistics. Every refusal counts as a
// fallback; only failed reads and writes have a counter of their own, so a Decline shows up in the
// fallback total alone.
bool Count(AnimationOutcome outcome) {
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    if (outcome == AnimationOutcome::Done) {
        ++stats.calls;
        ++stats.animation_calls;
        return true;
    }
    ++stats.retained_aot_fallbacks;
    if (outcome == AnimationOutcome::ReadFailure) {
        ++stats.read_failures;
    } else if (outcome == AnimationOutcome::WriteFailure) {
        ++stats.write_failures;
    }
    return false;
}

// The register's bits are reinterpreted, not converted: 0x3F800000 reads as 1.0.
float S(const GuestState& g, int index) {
    return std::bit_cast<float>(g.vfp[index]);
}

void SetS(GuestState& g, int index, float value) {
    g.vfp[index] = std::bit_cast<std::uint32_t>(value);
}

// One replacement's step: the registers it leaves and where the guest continues.
struct Step {
    // Refers to the dispatcher's working copy, whereas the memory below is the real guest memory.
    GuestState& g;
    NativeA32Memory& memory;
    float rate;
    // Each handler has to set this before it returns Done, either through Return or with a PC of
    // its own, because the dispatcher passes it on as it stands.
    std::uint32_t exit = 0;

    AnimationOutcome Return() {
        exit = g.r[kRegLr];
        return AnimationOutcome::Done;
    }
};

// Derives the update kind from the mode byte and stores it in the byte after it. The write is
// skipped when the kind is already right, and R0 is left alone.
AnimationOutcome SetUpdate(Step& step) {
    const std::uint32_t record = step.g.r[0];
    std::uint8_t mode = 0;
    std::uint8_t kind = 0;
    if (!typed::ReadField(step.memory, record, kMode, &mode) ||
        !typed::ReadField(step.memory, record, kUpdateKind, &kind)) {
        return AnimationOutcome::ReadFailure;
    }
    const std::uint8_t next = gameplay::ResolveSkelAnimeUpdateMode(mode);
    if (next != kind && !typed::WriteField(step.memory, record, kUpdateKind, next)) {
        return AnimationOutcome::WriteFailure;
    }
    return step.Return();
}

// Serves two entries. Without frameCount, R0 is the archive itself and the result is the entry
// found for the index in R1. With it, R0 is a record whose archive pointer is fetched first, and
// the result is that entry's frame count.
AnimationOutcome QarLookup(Step& step, bool frameCount) {
    std::uint32_t archive = step.g.r[0];
    if (frameCount && !typed::ReadField(step.memory, step.g.r[0], kArchive, &archive)) {
        return AnimationOutcome::ReadFailure;
    }
    std::uint32_t entry = 0;
    if (!ReadQanmByIndex(step.memory, archive, step.g.r[1], &entry)) {
        return AnimationOutcome::ReadFailure;
    }
    std::int32_t count = 0;
    if (frameCount && !ReadQanmFrameCount(step.memory, entry, &count)) {
        return AnimationOutcome::ReadFailure;
    }
    step.g.r[0] = frameCount ? static_cast<std::uint32_t>(count) : entry;
    return step.Return();
}

// The on-frame test (0x36B1E0) and the two frame-crossing tests.
AnimationOutcome FrameQuery(Step& step, std::uint32_t pc) {
    const std::uint32_t record = step.g.r[0];
    float current = 0.0f;
    float speed = 0.0f;
    float length = 0.0f;
    if (!typed::ReadFloatField(step.memory, record, kCurrentFrame, &current) ||
        !typed::ReadFloatField(step.memory, record, kPlaySpeed, &speed) ||
        !typed::ReadFloatField(step.memory, record, kLength, &length)) {
        return AnimationOutcome::ReadFailure;
    }
    bool hit = false;
    // The tests differ in their inputs: the on-frame test takes one frame in S0 and the update
    // rate, while the crossing tests take S0 and S1 and no rate. The two crossing entries share
    // all code except the address of their zero literal.
    if (pc == 0x36B1E0) {
        gameplay::AnimationOnFrameConstants k;
        if (!typed::ReadFiniteLiteral(step.memory, 0x36B2C4, &k.k0) ||
            !typed::ReadFiniteLiteral(step.memory, 0x36B2C8, &k.zero) ||
            !typed::ReadFiniteLiteral(step.memory, 0x36B2CC, &k.quantization) ||
            !typed::ReadFiniteLiteral(step.memory, 0x36B2D0, &k.unit)) {
            return AnimationOutcome::ReadFailure;
        }
        hit = gameplay::IsAnimationOnFrame(current, speed, length, S(step.g, 0), step.rate, k);
    } else {
        gameplay::AnimationFrameCrossingConstants k;
        if (!typed::ReadFiniteLiteral(step.memory, pc == 0x36E5E0 ? 0x36E66Cu : 0x373788u, &k.zero)) {
            return AnimationOutcome::ReadFailure;
        }
        hit = gameplay::IsAnimationFrameCrossed(current, speed, length, S(step.g, 0), S(step.g, 1), k);
    }
    step.g.r[0] = hit ? 1 : 0;
    return step.Return();
}

// The morph weight's boundary inside the pose blend (two mid-function entries, r4 = the record).
AnimationOutcome MorphBoundary(Step& step, std::uint32_t pc) {
    const bool first = pc == 0x2BB29C;
    const std::uint32_t record = step.g.r[4];
    // These PCs lie inside a function, so the registers have to prove that the expected state is
    // present. At the first entry R5 must also be record + 48, four bytes before the morph weight
    // at 52.
    if (record == 0 || (first && step.g.r[5] != record + 48)) {
        return AnimationOutcome::Decline;
    }
    float weight = 0.0f;
    float rate = 0.0f;
    float factor = 0.0f;
    float target = 0.0f;
    if (!typed::ReadFloatField(step.memory, record, kMorphWeight, &weight) ||
        !typed::ReadFloatField(step.memory, record, kMorphRate, &rate) ||
        !typed::ReadFiniteLiteral(step.memory, first ? 0x2BB348u : 0x2BB438u, &factor) ||
        !typed::ReadFiniteLiteral(step.memory, first ? 0x2BB338u : 0x2BB430u, &target)) {
        return AnimationOutcome::ReadFailure;
    }
    // The weight is advanced in place, so the write and S0 below carry the stepped value.
    const gameplay::SkelAnimeMorphStep morph =
        gameplay::AdvanceSkelAnimeMorphWeight(weight, rate, step.rate, factor, target);
    if (!morph.valid) {
        return AnimationOutcome::Decline;
    }
    if (morph.stepped && !typed::WriteField(step.memory, record, kMorphWeight, weight)) {
        return AnimationOutcome::WriteFailure;
    }
    // Both entries have one exit for a weight not above the target and one for a weight above it.
    // Only the first entry's upper exit also expects the weight in S0.
    if (!morph.above_target) {
        step.exit = first ? 0x2BB2E8 : 0x2BB404;
    } else if (first) {
        SetS(step.g, 0, weight);
        step.exit = 0x2BB2F4;
    } else {
        step.exit = 0x2BB40C;
    }
    return AnimationOutcome::Done;
}

// The player's four play entries: mode, speed and range for the player's animation change at 0x360190.
AnimationOutcome TavikPlay(Step& step, std::uint32_t pc) {
    // `zero` and `speed` are guest addresses of float literals, and `mode` is the value handed on
    // in R3.
    struct Entry {
        std::uint32_t pc;
        std::uint32_t zero;
        std::uint32_t speed;  // 0: the speed is s0
        std::uint8_t mode;
    };
    static constexpr Entry kEntries[] = {{0x3404A8, 0x340518, 0, 0},
                                         {0x358DFC, 0x358E6C, 0, 2},
                                         {0x359AA0, 0x359B04, 0x359B08, 0},
                                         {0x3604F0, 0x360554, 0x360558, 2}};
    const Entry* entry = &kEntries[0];
    // The search has no end test. It relies on IsAnimationEntry having admitted the PC and on Run
    // having taken the other entries, so a PC newly listed there needs a case in Run or a row in
    // this table.
    while (entry->pc != pc) {
        ++entry;
    }
    float zero = 0.0f;
    float speed = S(step.g, 0);
    if (!typed::ReadFiniteLiteral(step.memory, entry->zero, &zero) ||
        (entry->speed != 0 && !typed::ReadFloatField(step.memory, entry->speed, 0, &speed))) {
        return AnimationOutcome::ReadFailure;
    }
    // The zero literal is passed on as the start frame and the morph length, so any other value
    // would change what is played. Such a value, or a speed that is not finite, is left to the
    // guest function.
    if (zero != 0.0f || !std::isfinite(speed)) {
        return AnimationOutcome::Decline;
    }
    std::uint32_t archive = 0;
    std::uint32_t animation = 0;
    std::int32_t count = 0;
    if (!typed::ReadField(step.memory, step.g.r[0], kArchive, &archive) ||
        !typed::ReadTavikAnimationEntry(step.memory, archive, step.g.r[2], &animation) ||
        !ReadQanmFrameCount(step.memory, animation, &count)) {
        return AnimationOutcome::ReadFailure;
    }
    // R0 to R2 go on unchanged as record, player and id. S0 to S3 follow the order that
    // RequestFrom reads: speed, start, end, morph frames. A 20-frame animation gives speed, 0, 20,
    // 0.
    step.g.r[3] = entry->mode;
    SetS(step.g, 0, speed);
    SetS(step.g, 1, zero);
    SetS(step.g, 2, static_cast<float>(count));
    SetS(step.g, 3, zero);
    step.exit = kTavikChangeEntry;
    return AnimationOutcome::Done;
}

// The default branch serves the four play entries and must not see any other PC.
AnimationOutcome Run(std::uint32_t pc, Step& step) {
    switch (pc) {
        case 0x320D28:
            return SetUpdate(step);
        case 0x34807C:
            return QarLookup(step, false);
        case 0x3FE340:
            return QarLookup(step, true);
        case 0x36B1E0:
        case 0x36E5E0:
        case 0x3736FC:
            return FrameQuery(step, pc);
        case 0x2BB29C:
        case 0x2BB3B4:
            return MorphBoundary(step, pc);
        case 0x36B4EC:
            return typed::RunSkelAnimeUpdate(step.g, step.memory, step.rate, &step.exit);
        case 0x35302C:
            return typed::RunAnimationChange(step.g, step.memory, &step.exit);
        case kTavikChangeEntry:
            return typed::RunTavikAnimationChange(step.g, step.memory, &step.exit);
        default:
            return TavikPlay(step, pc);
    }
}

// This list has to match the cases of Run plus the rows of the play table, since the dispatcher
// lets nothing else through.
bool IsAnimationEntry(std::uint32_t pc) {
    switch (pc) {
        case 0x2BB29C:
        case 0x2BB3B4:
        case 0x320D28:
        case 0x3404A8:
        case 0x34807C:
        case 0x35302C:
        case 0x358DFC:
        case 0x359AA0:
        case 0x360190:
        case 0x3604F0:
        case 0x36B1E0:
        case 0x36B4EC:
        case 0x36E5E0:
        case 0x3736FC:
        case 0x3FE340:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The return value says whether the PC belongs here, and *handled says whether the replacement
// took effect. True with *handled false is a refusal.
bool ExecuteWexorTypedAnimationEntry(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                     ExecutionResult* result, const WexorTypedGameplayContext& context,
                                     std::uint32_t* blocks, bool* handled) {
    if (!IsAnimationEntry(pc)) {
        return false;
    }
    *handled = false;
    if (result == nullptr) {
        return true;
    }
    // A copy of the registers taken on entry: every refusal leaves the guest's registers as they were.
    GuestState registers = guest;
    Step step{registers, memory, context.update_rate};
    AnimationOutcome outcome = AnimationOutcome::Decline;
    try {
        outcome = Run(pc, step);
    } catch (...) {
        // The on-frame and crossing tests refuse parameters they cannot use; the guest function then runs.
        outcome = AnimationOutcome::Decline;
    }
    // The copy is stored before the step is finished, so FinishTypedStep works on the new
    // registers.
    if (outcome == AnimationOutcome::Done) {
        guest = registers;
        typed::FinishTypedStep(guest, result, blocks, step.exit, pc);
    }
    *handled = Count(outcome);
    return true;
}

}  // namespace WexorNativeGame
