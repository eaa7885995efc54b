/*
 * Runs queued guest functions from hook points in the game's code, one per entry, and prepares the
 * item pages' state around them. A Sequence holds the registers saved at the hook, the queue of
 * calls and the memory words changed for the current call. Begin fills in the saved state, the
 * Append methods queue work, and Step undoes the last call's writes, prepares the next call and
 * redirects the guest to it. Once the queue is used up, Step resumes the game from the saved
 * registers. Guest memory is reached through checked helpers that throw, and Step rolls its
 * sequence back before passing an exception on.
 */
#include "game/topscreen/items/TopScreenWideItemsRuntime.h"

#include <bit>
#include <stdexcept>

#include "game/topscreen/pause/TopScreenWidePageState.h"
#include "game/topscreen/runtimes/TopScreenGuestCall.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegPc;
using wexor::recomp::a32::kRegSp;

namespace {

constexpr const char* kReadFailure = "SingleScreen Items cannot read native draw state";
constexpr const char* kWriteFailure = "SingleScreen Items cannot write native shortcut state";

// Guest address sums are taken in 64 bits: one past the top of the address space reaches nothing.
bool Offset(std::uint32_t base, std::uint64_t offset, std::uint32_t* out) {
    // 0xFFFFFFFC + 8 gives 0x100000004 here and is refused; in 32 bits it would wrap to address 4.
    // On refusal *out is left alone.
    const std::uint64_t sum = static_cast<std::uint64_t>(base) + offset;
    if (sum > 0xFFFFFFFFu) {
        return false;
    }
    *out = static_cast<std::uint32_t>(sum);
    return true;
}

// The throwing form of Offset, for addresses the caller cannot do without; the caller supplies the
// message.
std::uint32_t At(std::uint32_t base, std::uint64_t offset, const char* failure) {
    std::uint32_t address = 0;
    if (!Offset(base, offset, &address)) {
        throw std::runtime_error(failure);
    }
    return address;
}

bool Aligned(std::uint32_t pointer) {
    return (pointer & 3) == 0;
}

}  // namespace

// Follows object to model to mesh to vertex pointer. False means guest memory could not be read;
// true with *out at 0 means the chain was readable but led to no usable pointer. Callers have to
// test both.
bool ResolveStream(NativeA32Memory& memory, std::uint32_t object, std::uint32_t offset, std::uint32_t* out) {
    *out = 0;
    std::uint32_t address = 0;
    std::uint32_t pointer = 0;
    if (!Offset(object, offset, &address) || !memory.Read32(address, &pointer)) {
        return false;
    }
    // A null or misaligned pointer counts as nothing there, not as a failure, and is not followed.
    if (pointer == 0 || !Aligned(pointer)) {
        return true;
    }
    std::uint32_t mesh = 0;
    if (!Offset(pointer, 4, &address) || !memory.Read32(address, &mesh)) {
        return false;
    }
    if (mesh == 0 || !Aligned(mesh)) {
        return true;
    }
    std::uint32_t stream = 0;
    if (!Offset(mesh, 292, &address) || !memory.Read32(address, &stream)) {
        return false;
    }
    // The stream number selects one of four words starting at mesh + 416, so stream 1 reads mesh +
    // 420. A larger number would index beyond them.
    if (stream > 3) {
        return true;
    }
    std::uint32_t vertices = 0;
    if (!Offset(mesh, 416 + 4ull * stream, &address) || !memory.Read32(address, &vertices)) {
        return false;
    }
    if (Aligned(vertices)) {
        *out = vertices;
    }
    return true;
}

std::uint32_t TopScreenWideItemsRuntime::Read32(std::uint32_t address, const char* failure) const {
    std::uint32_t value = 0;
    if (!mMemory->Read32(address, &value)) {
        throw std::runtime_error(failure);
    }
    return value;
}

// The value is widened without sign: 0xFFFF comes back as 65535, not -1.
std::uint32_t TopScreenWideItemsRuntime::Read16(std::uint32_t address, const char* failure) const {
    std::uint16_t value = 0;
    if (!mMemory->Read16(address, &value)) {
        throw std::runtime_error(failure);
    }
    return value;
}

std::uint32_t TopScreenWideItemsRuntime::Read8(std::uint32_t address, const char* failure) const {
    std::uint8_t value = 0;
    if (!mMemory->Read8(address, &value)) {
        throw std::runtime_error(failure);
    }
    return value;
}

void TopScreenWideItemsRuntime::Write32(std::uint32_t address, std::uint32_t value, const char* failure) {
    // Writability of the whole word is tested first, so no write is attempted when the test fails.
    if (!mMemory->IsWritable(address, 4) || !mMemory->Write32(address, value)) {
        throw std::runtime_error(failure);
    }
}

void TopScreenWideItemsRuntime::Write8(std::uint32_t address, std::uint8_t value, const char* failure) {
    if (!mMemory->IsWritable(address, 1) || !mMemory->Write8(address, value)) {
        throw std::runtime_error(failure);
    }
}

void TopScreenWideItemsRuntime::Write16(std::uint32_t address, std::uint16_t value, const char* failure) {
    if (!mMemory->IsWritable(address, 2) || !mMemory->Write16(address, value)) {
        throw std::runtime_error(failure);
    }
}

std::uint32_t TopScreenWideItemsRuntime::ReadWord(std::uint32_t address) const {
    return Read32(address, kReadFailure);
}

float TopScreenWideItemsRuntime::ReadScalar(std::uint32_t address) const {
    // Reinterprets the bits instead of converting the number: 0x3F800000 becomes 1.0.
    return std::bit_cast<float>(ReadWord(address));
}

void TopScreenWideItemsRuntime::WriteWord(std::uint32_t address, std::uint32_t value) {
    Write32(address, value, kWriteFailure);
}

bool TopScreenWideItemsRuntime::Busy() const {
    return !itemsDraw.Idle() || !gearModel.Idle() || !itemsUpdate.Idle() || !shortcutCursor.Idle();
}

// Starts a sequence with an empty queue, so it has to run before anything is appended. It also
// drops the records of temporary writes, which must therefore have been restored already.
void TopScreenWideItemsRuntime::Begin(Sequence& sequence, std::uint32_t hookPc, const GuestState& guest,
                                      std::uint32_t stackReserve) {
    // Checked before the sequence is touched, so a throw here leaves it as it was. RunCall later
    // lowers sp by this same reserve.
    if (!TopScreenCallerStackValid(*mMemory, guest, stackReserve)) {
        throw std::runtime_error("SingleScreen Items has no valid caller stack");
    }
    sequence = Sequence{};
    sequence.hookPc = hookPc;
    sequence.stackReserve = stackReserve;
    sequence.saved = guest;
}

// Undoes the temporary writes, newest first, so a word written twice ends at its oldest value: 5
// overwritten by 7 and then 9 has the records 5 and 7, put back as 7, then 5. A failed write does
// not stop the rest; it only makes the result false. With no records it returns true.
bool TopScreenWideItemsRuntime::Restore(Sequence& sequence) {
    bool restored = true;
    while (sequence.writeCount > 0) {
        const TemporaryWrite& write = sequence.writes[--sequence.writeCount];
        restored = mMemory->Write32(write.address, write.oldValue) && restored;
    }
    return restored;
}

void TopScreenWideItemsRuntime::SaveWrite(Sequence& sequence, std::uint32_t address, std::uint32_t value) {
    // A ranged model call needs up to eight records, two for the indices and six for the matrix,
    // so the limit must not fall below that.
    if (sequence.writeCount >= kMaxTemporaryWrites) {
        throw std::runtime_error("SingleScreen Items exhausted temporary draw state");
    }
    const std::uint32_t old = ReadWord(address);
    sequence.writes[sequence.writeCount] = {address, old};
    if (!mMemory->IsWritable(address, 4) || !mMemory->Write32(address, value)) {
        throw std::runtime_error("SingleScreen Items cannot write temporary draw state");
    }
    // Counted only after the write succeeded, so Restore does not touch a word that was not
    // changed.
    ++sequence.writeCount;
}

// Sets up guest memory for a queued call and, for a range, fills in its target and r0. False means
// there is nothing to draw and the call is to be skipped; unreadable state throws instead.
bool TopScreenWideItemsRuntime::PrepareCall(Sequence& sequence, Call& call) {
    // A call without a model needs no memory changes and runs as queued.
    if (call.model == 0) {
        return true;
    }
    const std::uint32_t model = call.model;
    if (call.range) {
        const std::uint32_t mesh = ReadWord(At(model, 4, kReadFailure));
        if (mesh == 0 || call.count == 0) {
            return false;
        }
        const std::uint32_t stream = ReadWord(At(mesh, 292, kReadFailure));
        const std::uint32_t format = ReadWord(At(mesh, 296, kReadFailure));
        const std::uint32_t indexCount = ReadWord(At(model, 372, kReadFailure));
        // Only this layout can be narrowed to a range. With any other, a call whose first is 0
        // goes ahead with the index count unchanged, so its count has no effect.
        if (stream <= 1 && format == 2) {
            // Ranges count groups of six indices: first 3 and count 2 end at index 30. The sum is
            // taken in 64 bits so that large values cannot wrap and pass the test.
            const std::uint64_t end = (static_cast<std::uint64_t>(call.first) + call.count) * 6;
            if (end > indexCount) {
                return false;
            }
            const std::uint32_t indexAddress = At(mesh, 424 + 4ull * stream, kReadFailure);
            const std::uint32_t indices = ReadWord(indexAddress);
            // Shrinks the model to the range for this one call. Six indices take 12 bytes, so
            // first 3 and count 2 give an index count of 12 and move the index pointer by 36
            // bytes.
            SaveWrite(sequence, At(model, 372, kReadFailure), call.count * 6);
            SaveWrite(sequence, indexAddress, indices + call.first * 12);
        } else if (call.first != 0) {
            return false;  // only the whole mesh can be drawn from this stream
        }
        // The model's first word points to a function table, whose fourth entry is the draw
        // function.
        const std::uint32_t table = ReadWord(model);
        const std::uint32_t draw = ReadWord(At(table, 12, kReadFailure));
        // The value becomes the guest's next pc, so it is checked before use. Index writes may
        // already be in place at this point; Step's handler undoes the recorded ones.
        if (draw == 0 || !Aligned(draw) || draw >= kTopScreenModelDrawLimit) {
            throw std::runtime_error("SingleScreen Items model has no native draw entry");
        }
        call.pc = draw;
        call.r[0] = model;
    }
    // The call's offset moves the matrix translation along the model's own axes.
    const float m00 = ReadScalar(At(model, 12, kReadFailure));
    const float m01 = ReadScalar(At(model, 16, kReadFailure));
    const float m03 = ReadScalar(At(model, 24, kReadFailure));
    const float m10 = ReadScalar(At(model, 28, kReadFailure));
    const float m11 = ReadScalar(At(model, 32, kReadFailure));
    const float m13 = ReadScalar(At(model, 40, kReadFailure));
    const auto word = [](float value) { return std::bit_cast<std::uint32_t>(value); };
    // These four words are written back unchanged, which puts them on the restore list: whatever
    // the guest call does to them is undone afterwards.
    SaveWrite(sequence, At(model, 12, kReadFailure), word(m00));
    SaveWrite(sequence, At(model, 16, kReadFailure), word(m01));
    SaveWrite(sequence, At(model, 28, kReadFailure), word(m10));
    SaveWrite(sequence, At(model, 32, kReadFailure), word(m11));
    // The offset is in model units and is scaled by the matrix: with m00 = 2, m01 = 0 and m03 =
    // 10, a dx of 3 moves the translation to 16.
    SaveWrite(sequence, At(model, 24, kReadFailure), word(m03 + call.dx * m00 + call.dy * m01));
    SaveWrite(sequence, At(model, 40, kReadFailure), word(m13 + call.dx * m10 + call.dy * m11));
    return true;
}

void TopScreenWideItemsRuntime::RunCall(Sequence& sequence, const Call& call, GuestState& guest,
                                        ExecutionResult* result, std::uint32_t* blocks) {
    // Every call starts from the registers saved at the hook, so nothing left by the previous call
    // carries over.
    guest = sequence.saved;
    for (std::size_t index = 0; index < call.r.size(); ++index) {
        guest.r[index] = call.r[index];
    }
    guest.r[kRegSp] = sequence.saved.r[kRegSp] - sequence.stackReserve;
    if (call.hasFloatArgs) {
        guest.vfp[0] = std::bit_cast<std::uint32_t>(call.s0);
        guest.vfp[1] = std::bit_cast<std::uint32_t>(call.s1);
    }
    // The fifth and sixth arguments go at sp and sp + 4. They lie in the reserve below the hooked
    // code's own sp, so they are not recorded for restoring, and the reserve must be at least 8
    // bytes.
    if (call.hasStackArgs) {
        const std::uint32_t sp = guest.r[kRegSp];
        WriteWord(sp, call.stack0);
        WriteWord(At(sp, 4, kWriteFailure), call.stack1);
    }
    RedirectTopScreenGuestCall(guest, sequence.hookPc, call.pc, result);
    if (blocks != nullptr) {
        *blocks = 1;
    }
}

// Starts at most one guest call per entry, and is entered again for the next one. It returns true
// both after starting a call and after resuming the game; errors leave as exceptions.
bool TopScreenWideItemsRuntime::Step(Sequence& sequence, GuestState& guest, ExecutionResult* result,
                                     std::uint32_t* blocks) {
    try {
        // The previous guest call has finished by now, so its temporary writes are taken back
        // before the next call reads the same words. On the first entry there are none.
        if (!Restore(sequence)) {
            throw std::runtime_error("SingleScreen Items cannot restore native draw state");
        }
        while (sequence.next < sequence.calls.size()) {
            // Works on a copy, which PrepareCall completes. The position moves on first, so a
            // skipped call is not tried again.
            Call call = sequence.calls[sequence.next++];
            if (!PrepareCall(sequence, call)) {
                if (!Restore(sequence)) {
                    throw std::runtime_error("SingleScreen cannot restore skipped page draw state");
                }
                continue;
            }
            RunCall(sequence, call, guest, result, blocks);
            return true;
        }
    } catch (...) {
        // Memory and registers go back to their state at the hook before the sequence is cleared,
        // since both are stored in it. The result is ignored because the first exception is the
        // one passed on.
        Restore(sequence);
        guest = sequence.saved;
        sequence = Sequence{};
        throw;
    }
    // A resumePc of 0 stands for the A32 instruction after the hook, four bytes on.
    const std::uint32_t resume = sequence.resumePc != 0 ? sequence.resumePc : sequence.hookPc + 4;
    ResumeTopScreenGuestCall(guest, sequence.saved, resume, sequence.hookPc, result);
    if (blocks != nullptr) {
        *blocks = 1;
    }
    // Cleared last, because the resume above still reads the saved registers.
    sequence = Sequence{};
    return true;
}

void TopScreenWideItemsRuntime::AppendCall(Sequence& sequence, std::uint32_t pc, std::array<std::uint32_t, 4> r) {
    Call call;
    call.pc = pc;
    call.r = r;
    sequence.calls.push_back(call);
}

// Queues a part of a model's mesh, shifted by (dx, dy). No target is set: PrepareCall looks it up
// when the call's turn comes, so it sees the model as it is then. A null model or an empty range
// queues nothing.
void TopScreenWideItemsRuntime::AppendRange(Sequence& sequence, std::uint32_t model, std::uint32_t first,
                                            std::uint32_t count, float dx, float dy) {
    if (model == 0 || count == 0) {
        return;
    }
    Call call;
    call.model = model;
    call.first = first;
    call.count = count;
    call.dx = dx;
    call.dy = dy;
    call.range = true;
    sequence.calls.push_back(call);
}

// Sound 0 means no sound. The function gets six arguments, the last two on the stack, so the
// sequence needs a stack reserve that holds them.
void TopScreenWideItemsRuntime::AppendUiSound(Sequence& sequence, std::uint32_t sound) {
    if (sound == 0) {
        return;
    }
    Call call;
    call.pc = kTopScreenUiSoundFunction;
    call.r = {sound, 0, 4, 0x0054AC20};
    call.hasStackArgs = true;
    call.stack0 = 0x0054AC20;
    call.stack1 = 0x0054AC24;
    sequence.calls.push_back(call);
}

bool TopScreenWideItemsRuntime::ExecuteItemsUpdate(GuestState& guest, ExecutionResult* result, std::uint32_t* blocks) {
    // The page state is updated only on the entry that starts the sequence. Later entries, made
    // while calls are still queued, go straight to Step; otherwise each queued call would repeat
    // the update.
    if (itemsUpdate.Idle()) {
        try {
            UpdateItemsInset();
            // Has to come before the updates that are handed the sequence, because it empties the
            // queue they may fill.
            Begin(itemsUpdate, kTopScreenItemsUpdateHookPc, guest, 32);
            viewModelClosed = false;
            UpdateGearLegend();
            UpdateGearHold(itemsUpdate);
            UpdateShortcuts(itemsUpdate);
            UpdateViewModel(itemsUpdate);
        } catch (...) {
            // Drops a half-built queue, so that the next entry starts over instead of running part
            // of it.
            itemsUpdate = Sequence{};
            throw;
        }
        // The block ends as the game's call of 0x0042DF3C with r0 = r4, returning to 0x0041E9AC.
        itemsUpdate.saved.r[0] = guest.r[4];
        // Changed in the saved registers, not in guest, because RunCall overwrites guest from them
        // and the final resume uses them.
        itemsUpdate.saved.r[kRegLr] = 0x0041E9AC;
        itemsUpdate.resumePc = kTopScreenItemsUpdateResumePc;
    }
    return Step(itemsUpdate, guest, result, blocks);
}

bool TopScreenWideItemsRuntime::ExecutePageProjection(GuestState& guest, bool enabled) {
    // Cleared first, so a disabled call or a throw leaves all three flags false. Every return is
    // false; the outcome is read from the flags.
    pageProjected = false;
    itemsPageActive = false;
    pageObserved = false;
    if (!enabled) {
        return false;
    }
    TopScreenWidePageState page;
    if (!ReadTopScreenWidePageState(*mMemory, &page)) {
        throw std::runtime_error("TopScreen cannot read the wide page state");
    }
    if (!page.items_page && !page.map_page && !page.system_page) {
        // The page state was read but is none of the three pages: observed, not projected.
        pageObserved = true;
        return false;
    }
    constexpr const char* kFailure = "TopScreen cannot write the wide page projection";
    const std::uint32_t record = guest.r[1];
    const std::uint32_t near = At(record, 16, kFailure);
    const std::uint32_t scale = At(record, 28, kFailure);
    // Both words are tested before either is written, so a read-only one does not leave the record
    // half changed.
    if (!mMemory->IsWritable(near, 4) || !mMemory->IsWritable(scale, 4) ||
        !mMemory->Write32(near, std::bit_cast<std::uint32_t>(-0.005f)) ||
        !mMemory->Write32(scale, std::bit_cast<std::uint32_t>(0.8f))) {
        throw std::runtime_error(kFailure);
    }
    pageObserved = true;
    pageProjected = true;
    // Map and system pages get the same projection, but only the items page sets this flag.
    itemsPageActive = page.items_page;
    ++statistics.pageProjections;
    return false;
}

bool TopScreenWideItemsRuntime::ExecuteCursorDraw(std::uint32_t, GuestState&, ExecutionResult*, std::uint32_t*) {
    return false;
}

// Abandons all four sequences and returns the page state to its starting values. The statistics
// and the memory pointer are kept, and guest registers are not put back.
void TopScreenWideItemsRuntime::Reset() {
    for (Sequence* sequence : {&itemsDraw, &gearModel, &itemsUpdate, &shortcutCursor}) {
        // Must come before the sequence is cleared, as the old values are stored in it.
        Restore(*sequence);  // failures ignored: nothing else can be done for the abandoned call
        *sequence = Sequence{};
    }
    pageProjected = false;
    itemsPageActive = false;
    pageObserved = false;
    ResetTopScreenItemsShortcuts(shortcuts);
    shortcutDraw = {};
    picker = {};
    pickerDraw = {};
    shortcutDescriptionPending = false;
    viewModelActive = false;
    viewModelMode = 0;
    viewModelOpenButton = 0;
    viewModelPreviousItem = -1;
    viewModelYaw = 0;
    viewModelPitch = 0;
    viewModelOpenReleased = false;
    viewModelPanX = 0.0f;
    viewModelPanY = 0.0f;
    viewModelZoom = 1.0f;
    viewModelPreviousButtons = 0;
    viewModelClosed = false;
    legendUpdates = 0;
    legendStableCount = 0;
    legendSlot = -1;
    gearHoldSlot = -1;
    gearHoldCount = 0;
    lastGroupKey = 0;
    countdownSeen = 0;
}

}  // namespace WexorNativeGame
