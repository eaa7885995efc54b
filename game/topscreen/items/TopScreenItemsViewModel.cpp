// The wide items runtime's item view model: opened with X on the gear page (or Y in the D-pad picker), it
// turns the previewed item's model with the circle pad, zooms with X and Y, pans with the D-pad and closes
// on B; at the game's model draw it writes the model's matrix from that state.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "game/topscreen/runtimes/TopScreenGuestCall.h"
#include "game/topscreen/runtimes/TopScreenNativeSine.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegPc;

namespace {

constexpr const char* kReadFailure = "SingleScreen Items cannot read native draw state";
constexpr const char* kWriteFailure = "SingleScreen Items cannot write native shortcut state";
constexpr const char* kModelFailure = "SingleScreen View Model cannot read the item model";

constexpr std::uint32_t kPadHeld = 0x0050AF10;
constexpr std::uint32_t kGearPageMode = 0x00504484;
constexpr std::uint32_t kViewModelObject = 0x004FC67C;
constexpr std::uint32_t kPreviewedItem = 0x004FC6AC;
constexpr std::uint32_t kPreviewTable = 0x004D2EC0;
constexpr std::uint32_t kCirclePadX = 0x005655AC;
constexpr std::uint32_t kCirclePadY = 0x005655AE;

constexpr std::uint32_t kPreviewItemFunction = 0x002E9B00;
constexpr std::uint32_t kSetModelItemFunction = 0x002E112C;
constexpr std::uint32_t kUiSoundOpen = 0x01000497;
// Stands for "no preview" both as the previewed item and as a byte of the preview table.
constexpr std::uint32_t kNoPreview = 138;

// Where the transform hook sends the game: its matrix-multiply call, returning past the replaced block.
constexpr std::uint32_t kTransformCallPc = 0x003721E0;
constexpr std::uint32_t kTransformReturnPc = 0x00425884;

// Angles here use 65536 for a full turn, so this is 78.75 degrees. With the tilt added at draw
// time the largest pitch is 16156, still under the quarter turn of 16384.
constexpr std::int32_t kPitchLimit = 14336;
constexpr std::int32_t kPitchTilt = 1820;  // ten degrees
// Readings up to 12 either way are ignored. The zone is not subtracted, so 13 already turns at its
// full value.
constexpr std::int32_t kStickDeadZone = 12;
// Applied once per step while the button is held: from 1.0, about 24 steps reach the 2.5 limit and
// 18 reach 0.5.
constexpr float kZoomStep = 1.04f;
// From the centre, about 30 steps reach the sideways limit of 12.
constexpr float kPanStep = 0.4f;

bool Aligned(std::uint32_t pointer) {
    return (pointer & 3) == 0;
}

// Adds in 64 bits so that an offset running past the 32-bit address space throws instead of
// wrapping round to a low address.
std::uint32_t At(std::uint32_t base, std::uint64_t offset, const char* failure) {
    const std::uint64_t sum = static_cast<std::uint64_t>(base) + offset;
    if (sum > 0xFFFFFFFFu) {
        throw std::runtime_error(failure);
    }
    return static_cast<std::uint32_t>(sum);
}

}  // namespace

// Mode 2 is the viewer opened from the gear page and is stepped here. A viewer in another mode
// only has its button history kept up to date by this method.
void TopScreenWideItemsRuntime::UpdateViewModel(Sequence& sequence) {
    const std::uint32_t held = ReadWord(kPadHeld);
    const std::uint32_t newly = held & ~viewModelPreviousButtons;
    // Stored before any return, so a button held across opening or closing is not seen as new on a
    // later pass.
    viewModelPreviousButtons = held;
    const std::uint32_t gearMode = ReadWord(kGearPageMode);
    if (viewModelActive) {
        if (viewModelMode != 2) {
            return;  // the picker steps its own viewer
        }
        if (gearMode == 2) {
            StepViewModel(sequence, held, newly);
        } else {
            // The gear page went to another mode under the viewer, so it is closed without waiting
            // for B.
            CloseViewModel(sequence);
        }
        ConsumePickerInput();
        return;
    }
    // While the picker is running X belongs to it, where holding it clears the slots.
    if (picker.phase != kTopScreenPickerIdle || (newly & kTopScreenPadX) == 0 || gearMode != 2) {
        return;
    }
    const auto item = static_cast<std::int32_t>(ReadWord(kPreviewedItem));
    if (item >= 0 && item != static_cast<std::int32_t>(kNoPreview)) {
        // An item of -1 keeps the preview as it is. EnterViewModel may decline without opening,
        // and the input is consumed either way.
        EnterViewModel(sequence, 2, -1);
        ConsumePickerInput();
    }
}

// Opens the viewer, first switching the preview when `item` is 0 or more. The checks that can
// decline come before any viewer field is set or call appended, so declining leaves everything as
// it was.
void TopScreenWideItemsRuntime::EnterViewModel(Sequence& sequence, std::uint32_t mode, std::int32_t item) {
    const std::uint32_t model = ReadWord(kViewModelObject);
    // The pointer is tested for null and alignment before the byte behind it is read; a zero byte
    // there keeps the viewer shut.
    if (model == 0 || !Aligned(model) || Read8(At(model, 285, kModelFailure), kModelFailure) == 0) {
        return;
    }
    // Read before the call that switches the preview is appended, since ExitViewModel needs the
    // old item to go back to.
    const auto previous = static_cast<std::int32_t>(ReadWord(kPreviewedItem));
    if (item >= 0) {
        constexpr const char* kTableFailure = "SingleScreen View Model cannot read the item preview table";
        if (Read8(At(kPreviewTable, static_cast<std::uint32_t>(item), kTableFailure), kTableFailure) == kNoPreview) {
            return;
        }
        AppendCall(sequence, kPreviewItemFunction, {static_cast<std::uint32_t>(item), 0, 0, 0});
    }
    constexpr const char* kAngleFailure = "SingleScreen View Model cannot read the model angle";
    const auto degrees = static_cast<std::int16_t>(Read16(At(model, 280, kAngleFailure), kAngleFailure));
    // The narrowing cast drops whole turns and wraps negatives: 90 degrees gives 16384, -90 gives
    // 49152 and 450 gives 16384 again.
    viewModelYaw = static_cast<std::uint16_t>(static_cast<std::int64_t>(degrees) * 65536 / 360);
    viewModelPitch = 0;
    // The press that opened the viewer is still down and must not zoom; StepViewModel sets this
    // once the button is up.
    viewModelOpenReleased = false;
    viewModelZoom = 1.0f;
    viewModelPanX = 0.0f;
    viewModelPanY = 0.0f;
    viewModelMode = mode;
    // Must match the button that opens each mode, because the zoom lock watches this one bit.
    viewModelOpenButton = mode == 2 ? kTopScreenPadX : kTopScreenPadY;
    viewModelPreviousItem = previous;
    viewModelActive = true;
    AppendUiSound(sequence, kUiSoundOpen);
}

// One pass of the open viewer: check the model, handle B, then turn, zoom and pan, and last hand
// the yaw to the game. The matrix itself is written later, in WriteViewModelTransform, from the
// fields set here.
void TopScreenWideItemsRuntime::StepViewModel(Sequence& sequence, std::uint32_t held, std::uint32_t newly) {
    const std::uint32_t model = ReadWord(kViewModelObject);
    // The model can go away while the viewer is open, so it is checked again on each step before
    // any input is used.
    if (model == 0 || !Aligned(model) || Read8(At(model, 285, kModelFailure), kModelFailure) == 0 ||
        (Read8(At(model, 282, kModelFailure), kModelFailure) == 0x8C &&
         Read8(At(model, 283, kModelFailure), kModelFailure) == 0x8C)) {
        CloseViewModel(sequence);
        return;
    }
    if ((newly & kTopScreenPadB) != 0) {
        ExitViewModel(sequence, true);
        return;
    }
    constexpr const char* kPadFailure = "SingleScreen View Model cannot read the circle pad";
    // The cast restores the sign of the raw 16-bit reading.
    const std::int32_t x = static_cast<std::int16_t>(Read16(kCirclePadX, kPadFailure));
    const std::int32_t y = static_cast<std::int16_t>(Read16(kCirclePadY, kPadFailure));
    if (std::abs(x) > kStickDeadZone) {
        // A reading of 105 adds 768, about 4.2 degrees per step. Yaw may wrap freely: 65000 + 768
        // becomes 232.
        viewModelYaw = static_cast<std::uint16_t>(viewModelYaw + x * 768 / 105);
    }
    if (std::abs(y) > kStickDeadZone) {
        // Pitch is clamped, not wrapped, so the model cannot tip over. A steady reading of 105
        // takes 28 steps from level to the limit.
        viewModelPitch =
            static_cast<std::int16_t>(std::clamp(viewModelPitch - y * 512 / 105, -kPitchLimit, kPitchLimit));
    }
    // Stays true until the viewer is opened again, so one release frees the button for good.
    if ((held & viewModelOpenButton) == 0) {
        viewModelOpenReleased = true;
    }
    const bool xHeld = (held & kTopScreenPadX) != 0;
    const bool yHeld = (held & kTopScreenPadY) != 0;
    if (xHeld && viewModelOpenButton == kTopScreenPadX && !viewModelOpenReleased) {
        // X still held from opening the viewer: no zoom in until it was let go once.
        if (yHeld) {
            viewModelZoom = std::max(viewModelZoom / kZoomStep, 0.5f);
        }
    } else {
        if (xHeld) {
            viewModelZoom = std::min(viewModelZoom * kZoomStep, 2.5f);
        }
        // The same lock for a viewer opened with Y: no zoom out until Y was let go once. X and Y
        // held together cancel out away from the limits.
        if (yHeld && (viewModelOpenButton != kTopScreenPadY || viewModelOpenReleased)) {
            viewModelZoom = std::max(viewModelZoom / kZoomStep, 0.5f);
        }
    }
    if ((held & kTopScreenPadRight) != 0) {
        viewModelPanX += kPanStep;
    }
    if ((held & kTopScreenPadLeft) != 0) {
        viewModelPanX -= kPanStep;
    }
    if ((held & kTopScreenPadUp) != 0) {
        viewModelPanY += kPanStep;
    }
    if ((held & kTopScreenPadDown) != 0) {
        viewModelPanY -= kPanStep;
    }
    // Clamped after all four directions are added, so opposite ones cancel and the pan never rests
    // outside its range.
    viewModelPanX = std::clamp(viewModelPanX, -12.0f, 12.0f);
    viewModelPanY = std::clamp(viewModelPanY, -9.0f, 9.0f);
    // The game keeps turning the model from its own angle in degrees: give it the viewer's.
    const auto degrees = static_cast<std::uint16_t>((static_cast<std::uint32_t>(viewModelYaw) * 360) >> 16);
    Write16(At(model, 280, kModelFailure), degrees, "SingleScreen View Model cannot write the model angle");
}

// Closes the viewer and, if asked, puts back the item that was previewed before it opened. The
// sound is appended even when nothing needs restoring.
void TopScreenWideItemsRuntime::ExitViewModel(Sequence& sequence, bool restorePreview) {
    viewModelActive = false;
    viewModelClosed = true;
    if (restorePreview) {
        const std::int32_t previous = viewModelPreviousItem;
        const std::uint32_t model = ReadWord(kViewModelObject);
        const auto previewed = static_cast<std::int32_t>(ReadWord(kPreviewedItem));
        // If the preview never changed there is nothing to undo, and without a model there is
        // nothing to set the item on.
        if (previous != previewed && model != 0) {
            if (previous < 0) {
                // There was no previewed item before, so the preview function gets -1 as its item.
                AppendCall(sequence, kPreviewItemFunction, {0xFFFFFFFF, 0, 0, 0});
            } else {
                // This path sets the model's item directly and does not call the preview function,
                // so the previewed item is written here by hand.
                WriteWord(kPreviewedItem, static_cast<std::uint32_t>(previous));
                AppendCall(sequence, kSetModelItemFunction, {model, static_cast<std::uint32_t>(previous) & 0xFF, 0, 0});
            }
        }
    }
    AppendUiSound(sequence, kTopScreenUiSoundClose);
}

// Returns false with the guest untouched while the viewer is closed. Otherwise it writes the
// matrix and sets the registers for the game's multiply call, with the matrix as second argument.
bool TopScreenWideItemsRuntime::ExecuteViewModelTransform(GuestState& guest, ExecutionResult* result,
                                                          std::uint32_t* blocks) {
    if (!viewModelActive) {
        return false;
    }
    // Read before any register or matrix word changes, so a failed read leaves the guest as it
    // was.
    const std::uint32_t r0 = ReadWord(At(guest.r[6], 252, kReadFailure));
    const std::uint32_t matrix = guest.r[8];
    const std::uint32_t model = ReadWord(kViewModelObject);
    // Without a model or matrix only the write is skipped; the redirect below still takes place.
    if (model != 0 && matrix != 0) {
        WriteViewModelTransform(model, matrix);
    }
    guest.r[0] = r0;
    guest.r[1] = matrix;
    guest.r[kRegLr] = kTransformReturnPc;
    guest.r[kRegPc] = kTransformCallPc;
    FillTopScreenGuestCallAnswer(result, kTransformCallPc, kTopScreenViewModelTransformHookPc);
    if (blocks != nullptr) {
        *blocks = 1;
    }
    return true;
}

// Builds a matrix of three rows of four floats, rotation and scale in the first three columns and
// position in the fourth. Zoom multiplies the scale alone, so it does not shift the model's
// position.
void TopScreenWideItemsRuntime::WriteViewModelTransform(std::uint32_t model, std::uint32_t matrix) {
    const float scale = ReadScalar(At(model, 20, kReadFailure));
    const float px = ReadScalar(At(model, 8, kReadFailure));
    const float py = ReadScalar(At(model, 12, kReadFailure));
    // Depth is copied as raw bits, since neither zoom nor pan changes it.
    const std::uint32_t pz = ReadWord(At(model, 16, kReadFailure));
    // The second entry of the third row, read before the matrix is overwritten.
    const std::uint32_t left = ReadWord(At(matrix, 36, kReadFailure));
    const float k = scale * viewModelZoom;
    const auto bits = [](float value) { return std::bit_cast<std::uint32_t>(value); };
    std::array<std::uint32_t, 12> rows{};
    // Masking off the sign bit makes -0.0 count as zero too.
    if ((left & 0x7FFFFFFFu) == 0) {
        // The game left no rotation in this matrix: the model is drawn unturned, only zoomed and panned.
        rows = {bits(k), 0, 0, bits(px + viewModelPanX), 0, bits(k), 0, bits(py + viewModelPanY), 0, 0, bits(k), pz};
    } else {
        const TopScreenNativeSine yaw = ReadTopScreenNativeSine(*mMemory, viewModelYaw);
        // The cast wraps a negative sum into the full turn: -14336 + 1820 = -12516 becomes 53020.
        // At pitch 0 the tilt alone remains.
        const TopScreenNativeSine pitch =
            ReadTopScreenNativeSine(*mMemory, static_cast<std::uint16_t>(viewModelPitch + kPitchTilt));
        const float sinY = yaw.sine;
        const float cosY = yaw.cosine;
        const float sinP = pitch.sine;
        const float cosP = pitch.cosine;
        // Yaw is applied first and pitch second, so the model spins about its own upright axis and
        // is then tipped as a whole.
        rows = {bits(k * cosY),         0,
                bits(k * sinY),         bits(px + viewModelPanX),
                bits(k * sinP * sinY),  bits(k * cosP),
                bits(-k * sinP * cosY), bits(py + viewModelPanY),
                bits(-k * cosP * sinY), bits(k * sinP),
                bits(k * cosP * cosY),  pz};
    }
    // The 48 bytes of all twelve words are checked before the first write, so a matrix that is not
    // writable is not left half changed.
    if (!mMemory->IsWritable(matrix, 48)) {
        throw std::runtime_error(kWriteFailure);
    }
    for (std::uint32_t index = 0; index < rows.size(); ++index) {
        WriteWord(matrix + 4 * index, rows[index]);
    }
}

}  // namespace WexorNativeGame
