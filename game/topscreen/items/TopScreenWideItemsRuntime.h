#pragma once

// The game's item and gear pause pages on the single wide screen. At its hooks the runtime either edits
// guest data and lets the game's block run, or replaces the block with a guest call sequence: calls of
// the game's own functions (a model, a range of a model's quads, a UI sound, ...) run one after the other
// on the guest thread, each with temporary edits of guest memory that are undone when it returns, ending
// with the guest registers restored and the game resumed where the replaced block would have gone on.
// Main (guest) thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/items/TopScreenItemsShortcuts.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Hook PCs of the runtime's entries.
inline constexpr std::uint32_t kTopScreenItemsUpdateHookPc = 0x0041E9A4;
inline constexpr std::uint32_t kTopScreenItemsUpdateResumePc = 0x0042DF3C;
inline constexpr std::uint32_t kTopScreenPageProjectionHookPc = 0x0041EE1C;
inline constexpr std::uint32_t kTopScreenItemsDrawHookPc = 0x0041EE74;
inline constexpr std::uint32_t kTopScreenGearModelHookPc = 0x00424C34;
inline constexpr std::uint32_t kTopScreenViewModelTransformHookPc = 0x00425878;
inline constexpr std::uint32_t kTopScreenShortcutCursorHookPc = 0x00434B98;

// The game's UI sound function.
inline constexpr std::uint32_t kTopScreenUiSoundFunction = 0x0037547C;
// Model draw entries lie below this address.
inline constexpr std::uint32_t kTopScreenModelDrawLimit = 0x005C7000;

// ResolveStream: the aligned vertex stream pointer of the mesh behind the model pointer at object+offset,
// or 0 where a pointer is null, unaligned or the stream index is above 3. False only when a read fails.
bool ResolveStream(NativeA32Memory& memory, std::uint32_t object, std::uint32_t offset, std::uint32_t* out);

class TopScreenWideItemsRuntime {
public:
    struct Call {
        std::uint32_t pc = 0;  // for a model call filled in by PrepareCall
        std::array<std::uint32_t, 4> r{};
        std::uint32_t model = 0;  // 0: a plain call
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        float dx = 0.0f;  // offset of the model's matrix translation for the call
        float dy = 0.0f;
        bool range = false;  // draw only quads first .. first + count - 1
        bool hasFloatArgs = false;
        float s0 = 0.0f;
        float s1 = 0.0f;
        bool hasStackArgs = false;
        std::uint32_t stack0 = 0;  // stored at [SP] and [SP + 4]
        std::uint32_t stack1 = 0;
    };

    struct TemporaryWrite {
        std::uint32_t address = 0;
        std::uint32_t oldValue = 0;
    };

    static constexpr std::size_t kMaxTemporaryWrites = 8;

    struct Sequence {
        std::vector<Call> calls;
        std::uint64_t next = 0;
        std::uint32_t hookPc = 0;    // 0: idle; every call returns here
        std::uint32_t resumePc = 0;  // 0: hookPc + 4
        std::uint32_t stackReserve = 0;
        wexor::recomp::a32::GuestState saved{};
        std::array<TemporaryWrite, kMaxTemporaryWrites> writes{};
        std::uint64_t writeCount = 0;

        bool Idle() const { return hookPc == 0; }
    };

    struct Statistics {
        std::uint64_t pageProjections = 0;
        std::uint64_t itemPageDraws = 0;
        std::uint64_t cursorProjections = 0;
        std::uint64_t gearModelDraws = 0;
        std::uint64_t insetUpdates = 0;
    };

    explicit TopScreenWideItemsRuntime(NativeA32Memory& memory) : mMemory(&memory) {}

    // Configuration (window session). An order that is not a permutation of 0..3 is stored as 0, 1, 2, 3;
    // a changed order or a changed assignment under an open picker closes the picker.
    void SetShortcutOrder(const std::array<std::uint8_t, 4>& order);
    void SetDpadAssignments(const TopScreenDpadAssignment& child, const TopScreenDpadAssignment& adult);

    // A sequence is running: the guest is inside one of the runtime's calls.
    bool Busy() const;

    // After a savestate load: every sequence's pending temporary writes are written back and the page,
    // shortcut, picker, view-model, legend and hold state return to rest. Order, assignments, callbacks
    // and statistics stay.
    void Reset();

    // Hook entries. True: the guest block was replaced; `result` and r15 name the next PC and `*blocks`
    // is 1. They throw std::runtime_error on a failed guest access, with the sequence undone.
    bool ExecuteItemsUpdate(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                            std::uint32_t* blocks);
    bool ExecutePageProjection(wexor::recomp::a32::GuestState& guest, bool enabled);
    bool ExecuteItemsDraw(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                          std::uint32_t* blocks);
    bool ExecuteGearModelDraw(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                              std::uint32_t* blocks);
    bool ExecuteViewModelTransform(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                                   std::uint32_t* blocks);
    bool ExecuteShortcutCursor(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                               std::uint32_t* blocks);
    bool ExecuteCursorDraw(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                           wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);

    // Guest access; throw std::runtime_error.
    std::uint32_t ReadWord(std::uint32_t address) const;
    float ReadScalar(std::uint32_t address) const;
    void WriteWord(std::uint32_t address, std::uint32_t value);

    // The guest call sequence machinery.
    void Begin(Sequence& sequence, std::uint32_t hookPc, const wexor::recomp::a32::GuestState& guest,
               std::uint32_t stackReserve);
    bool Step(Sequence& sequence, wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
              std::uint32_t* blocks);
    bool PrepareCall(Sequence& sequence, Call& call);
    void SaveWrite(Sequence& sequence, std::uint32_t address, std::uint32_t value);
    bool Restore(Sequence& sequence);
    void AppendRange(Sequence& sequence, std::uint32_t model, std::uint32_t first, std::uint32_t count, float dx,
                     float dy);
    void AppendUiSound(Sequence& sequence, std::uint32_t sound);

    // Shortcut column and D-pad picker.
    void UpdateShortcuts(Sequence& sequence);
    void ConsumePickerInput();
    void ObserveDpadPickerPage();
    void ReadShortcutDrawState();
    void ReadDpadPickerDrawState();
    std::int32_t PickerViewItem() const;
    void AppendShortcutDescription(Sequence& sequence);

    // The wide item page redraw: the game's page drawn under its own projections, the background and the
    // assignment widgets in ranges shifted clear of the shortcut column, and the inset quad rewritten.
    void UpdateItemsInset();
    void WriteProjection(std::uint32_t address, std::uint32_t translation);
    void AppendProjection(Sequence& sequence, std::uint32_t projection, std::uint32_t view);
    void BuildItemsSequence(Sequence& sequence, std::uint32_t scratch);
    void AppendAssignments(Sequence& sequence, std::uint32_t group);
    void AppendCursor(Sequence& sequence, std::uint32_t cursor, bool selection, std::uint32_t projectionL,
                      std::uint32_t projectionA, std::uint32_t view);
    bool ResolveCursorProjection(std::uint32_t cursor, bool selection);
    bool AssignmentGroupVisible();
    void TraceItemsState();

    // Gear legend and gear hold: holding A for 15 updates on a sword, shield, tunic or instrument slot of
    // the gear page opens the D-pad picker for that slot's action; a shorter tap reaches the game as A.
    void UpdateGearLegend();
    void UpdateGearHold(Sequence& sequence);
    // The D-pad action (as int) a gear slot can be placed as, -1 when the slot gives none to this hero.
    int GearSlotAction(int slot) const;
    // Whether the "View Model" legend shows beside the gear cursor this frame: the cursor has rested for
    // more than 90 updates on a gear slot with a previewed item, and no hold ring, picker or view model
    // competes with it. `fade` gets the rested updates beyond 90, `updates` the legend's pulse counter.
    // Never throws: an unreadable guest word answers false.
    bool GearViewModelLegend(std::uint32_t* fade, std::uint32_t* updates) const;

    // The item view model: a viewer of the previewed item, turned, zoomed and panned by the player, whose
    // matrix the transform hook writes in place of the game's.
    void UpdateViewModel(Sequence& sequence);
    void EnterViewModel(Sequence& sequence, std::uint32_t mode, std::int32_t item);
    void StepViewModel(Sequence& sequence, std::uint32_t held, std::uint32_t newly);
    void ExitViewModel(Sequence& sequence, bool restorePreview);
    void WriteViewModelTransform(std::uint32_t model, std::uint32_t matrix);

    // Page flags of this update.
    bool pageProjected = false;    // the projection was written
    bool itemsPageActive = false;  // the items page flag of the wide page state
    bool pageObserved = false;     // the page hook ran with the feature enabled

    Sequence itemsDraw;
    Sequence gearModel;
    Sequence itemsUpdate;
    Sequence shortcutCursor;

    TopScreenItemsShortcutState shortcuts;
    TopScreenItemsShortcutDrawState shortcutDraw;
    TopScreenDpadPickerState picker;
    TopScreenDpadPickerDrawState pickerDraw;

    TopScreenDpadAssignment dpadChild = TopScreenUiConfig{}.dpad_child;
    TopScreenDpadAssignment dpadAdult = TopScreenUiConfig{}.dpad_adult;
    // (is child, new actions) when the picker changed an assignment.
    std::function<void(bool, const TopScreenDpadAssignment&)> onDpadAssignmentsChanged;
    bool shortcutDescriptionPending = false;
    // The new order after a row swap.
    std::function<void(const std::array<std::uint8_t, 4>&)> onShortcutOrderChanged;

    // The item view model.
    bool viewModelActive = false;
    std::uint32_t viewModelMode = 0;  // 1 opened from the picker, 2 from the gear page
    std::uint32_t viewModelOpenButton = 0;
    std::int32_t viewModelPreviousItem = -1;
    std::uint16_t viewModelYaw = 0;   // 65536 per turn
    std::int16_t viewModelPitch = 0;  // -14336 .. 14336
    bool viewModelOpenReleased = false;
    float viewModelPanX = 0.0f;
    float viewModelPanY = 0.0f;
    float viewModelZoom = 1.0f;  // 0.5 .. 2.5
    std::uint32_t viewModelPreviousButtons = 0;
    bool viewModelClosed = false;  // closed in this update

    // Gear legend and gear hold.
    std::uint32_t legendUpdates = 0;
    std::uint32_t legendStableCount = 0;
    std::int32_t legendSlot = -1;
    std::int32_t gearHoldSlot = -1;
    std::uint32_t gearHoldCount = 0;

    // Assignment groups of the item page redraw.
    std::int32_t lastGroupKey = 0;
    std::int32_t countdownSeen = 0;

    Statistics statistics;

private:
    std::uint32_t Read32(std::uint32_t address, const char* failure) const;
    std::uint32_t Read16(std::uint32_t address, const char* failure) const;
    std::uint32_t Read8(std::uint32_t address, const char* failure) const;
    void Write32(std::uint32_t address, std::uint32_t value, const char* failure);
    void Write8(std::uint32_t address, std::uint8_t value, const char* failure);
    void Write16(std::uint32_t address, std::uint16_t value, const char* failure);
    void AppendCall(Sequence& sequence, std::uint32_t pc, std::array<std::uint32_t, 4> r);
    bool OwnedInSlot(std::uint32_t item, const char* failure) const;
    void ClearPicker();
    void CloseViewModel(Sequence& sequence);
    void OpenPicker(Sequence& sequence, TopScreenDpadAction action, std::uint32_t held);
    void RunPicker(Sequence& sequence, bool pickerPageOpen, std::uint32_t held);
    void ApplyShortcutUpdate(Sequence& sequence, const TopScreenItemsShortcutUpdate& update);
    std::int32_t TouchedShortcutRow();
    void RunCall(Sequence& sequence, const Call& call, wexor::recomp::a32::GuestState& guest,
                 wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);

    NativeA32Memory* mMemory;
};

static_assert(sizeof(TopScreenWideItemsRuntime::Call) == 64);

}  // namespace WexorNativeGame
