// The probe's guest block entries (the lights an owner accepted and their assignment to drawn objects),
// the bindings it hands out per draw, the camera transform, its reset and the room shadow shell switch.
#include "game/environment/probe/NativeA32LightingProbe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "game/environment/probe/NativeLightGuestReads.h"

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::PicaNativeLightBinding;
using Frelk::RendererDuomar::PicaNativeLightSlot;
using probe::GuestOffset;

// The entry points the probe reacts to.
constexpr std::uint32_t kAcceptPointLightPc = 0x213DFC;
constexpr std::uint32_t kAcceptDirectionalLightPc = 0x253A74;
constexpr std::uint32_t kClearLightListPc = 0x2CF63C;
constexpr std::uint32_t kCopyBindingPc = 0x310F7C;
constexpr std::uint32_t kAssignLightPc = 0x33D14C;
constexpr std::uint32_t kClearAssignedSlotPc = 0x33D174;
constexpr std::uint32_t kDropBindingPc = 0x340F44;
constexpr std::uint32_t kDropBindingOtherPc = 0x35BBE0;
constexpr std::uint32_t kReleaseLightListPc = 0x35BFB4;
// Only an assignment returning here copies an accepted light into the object.
constexpr std::uint32_t kAssignmentReturnPc = 0x35BEE8;

constexpr std::uint32_t kSlotStride = 16;
constexpr std::uint32_t kSlotCount = 7;

constexpr std::uint32_t kViewMatrixA = 0x5B5018;
constexpr std::uint32_t kViewMatrixB = 0x5B5058;

bool ReadMatrix3x4(wexor::recomp::a32::MemoryBus& bus, std::uint32_t address, std::array<float, 12>& m) {
    for (std::uint32_t i = 0; i < 12; ++i) {
        if (!probe::ReadFloat(bus, std::uint64_t{address} + 4 * i, &m[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::array<float, 16>> CaptureWorldToView(wexor::recomp::a32::MemoryBus& bus) {
    std::array<float, 12> a{};
    std::array<float, 12> b{};
    if (!ReadMatrix3x4(bus, kViewMatrixA, a) || !ReadMatrix3x4(bus, kViewMatrixB, b)) {
        return std::nullopt;
    }
    // B·A with both extended by the row (0, 0, 0, 1); element [column * 4 + row].
    std::array<float, 16> m{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 3; ++row) {
            float sum = column == 3 ? b[row * 4 + 3] : 0.0f;
            for (int k = 0; k < 3; ++k) {
                sum += b[row * 4 + k] * a[k * 4 + column];
            }
            m[column * 4 + row] = sum;
        }
    }
    m[15] = 1.0f;
    return m;
}

void NativeA32LightingProbe::ObserveBlockEntry(std::uint32_t pc, const wexor::recomp::a32::GuestState& state,
                                               wexor::recomp::a32::MemoryBus& bus) {
    // Nearly every hooked entry is foreign: one range test turns them away before the dispatch.
    if (pc < kAcceptPointLightPc || pc > kReleaseLightListPc) {
        return;
    }
    const std::uint32_t r0 = state.r[0];
    const std::uint32_t r1 = state.r[1];
    switch (pc) {
        case kAcceptPointLightPc:
            ObserveAcceptedLight(r0, r1, state.r[2], true, bus);
            return;
        case kAcceptDirectionalLightPc:
            ObserveAcceptedLight(r0, r1, state.r[2], false, bus);
            return;
        case kClearLightListPc:
            if (const auto it = boundLights_.find(r1); it != boundLights_.end()) {
                it->second = {};
            }
            return;
        case kCopyBindingPc:
            if (const auto source = bindings_.find(r1); source != bindings_.end()) {
                // Copied first: inserting r0 may rehash and move the source.
                PicaNativeLightBinding copy = source->second;
                bindings_[r0] = std::move(copy);
            } else if (const auto target = bindings_.find(r0); target != bindings_.end()) {
                target->second = {};
            }
            return;
        case kAssignLightPc:
            ObserveAssignment(state, bus);
            return;
        case kClearAssignedSlotPc:
            if (const auto it = bindings_.find(r0); r1 <= 2 && it != bindings_.end()) {
                it->second.selectedLights[r1] = {};
            }
            return;
        case kDropBindingPc:
        case kDropBindingOtherPc:
            if (const auto it = bindings_.find(r1); it != bindings_.end()) {
                it->second = {};
            }
            return;
        case kReleaseLightListPc: {
            const auto field = GuestOffset(r1, 12);
            std::uint32_t w = 0;
            if (field && probe::ReadU32(bus, *field, &w) && w >= 128) {
                if (const auto it = boundLights_.find(w - 128); it != boundLights_.end()) {
                    it->second = {};
                }
            }
            return;
        }
        default:
            return;
    }
}

void NativeA32LightingProbe::ObserveAcceptedLight(std::uint32_t owner, std::uint32_t light, std::uint32_t slotAddress,
                                                  bool point, wexor::recomp::a32::MemoryBus& bus) {
    const std::uint64_t first = std::uint64_t{owner} + kSlotStride;
    if (slotAddress < first || !GuestOffset(light, 20)) {
        return;
    }
    const std::uint64_t d = slotAddress - first;
    if (d >= kSlotStride * kSlotCount || d % kSlotStride != 0) {
        return;
    }
    const auto index = static_cast<std::uint32_t>(d / kSlotStride);
    BoundLights& bound = boundLights_[owner];
    PicaNativeLightSlot& slot = bound.slots[index];
    slot = {};
    bound.count = static_cast<std::uint8_t>(std::max<std::uint32_t>(bound.count, index + 1));

    std::array<float, 3> colour{};
    if (!probe::ReadColor(bus, std::uint64_t{light} + (point ? 12 : 3), colour)) {
        return;
    }
    slot.values[0] = colour[0];
    slot.values[1] = colour[1];
    slot.values[2] = colour[2];
    if (!point) {
        slot.kind = 1;
        slot.sourceIdentity = light;
        return;
    }
    std::array<float, 3> position{};
    std::int16_t radius = 0;
    if (!probe::ReadPosition(bus, light, position) || !probe::ReadS16(bus, std::uint64_t{light} + 16, &radius)) {
        return;
    }
    slot.positionWorld = position;
    // Taken in int, so -32768 gives 32768.
    slot.radius = static_cast<float>(std::abs(static_cast<int>(radius)));
    if (radius != 0) {
        slot.kind = 2;
        slot.sourceIdentity = light;
    }
}

void NativeA32LightingProbe::ObserveAssignment(const wexor::recomp::a32::GuestState& state,
                                               wexor::recomp::a32::MemoryBus& bus) {
    const std::uint32_t object = state.r[0];
    const std::uint32_t hardwareSlot = state.r[1];
    if (hardwareSlot > 2) {
        return;
    }
    if (const auto it = bindings_.find(object); it != bindings_.end()) {
        it->second.selectedLights[hardwareSlot] = {};
    }
    if (state.r[14] != kAssignmentReturnPc) {
        return;
    }
    const std::uint32_t owner = state.r[6];
    const std::uint32_t entry = state.r[5];
    const auto bound = boundLights_.find(owner);
    const std::uint64_t first = std::uint64_t{owner} + kSlotStride;
    if (bound == boundLights_.end() || entry < first || (entry - first) % kSlotStride != 0) {
        return;
    }
    const std::uint64_t k = (entry - first) / kSlotStride;
    if (k >= bound->second.count) {
        return;
    }
    PicaNativeLightSlot slot = bound->second.slots[k];
    std::array<float, 3> assigned{};
    if (!probe::ReadColor(bus, entry, assigned)) {
        return;
    }
    slot.values[3] = assigned[0];
    slot.values[4] = assigned[1];
    slot.values[5] = assigned[2];
    bindings_[object].selectedLights[hardwareSlot] = slot;
}

PicaNativeLightBinding NativeA32LightingProbe::CaptureRenderer(std::uint32_t object,
                                                               wexor::recomp::a32::MemoryBus& bus) const {
    PicaNativeLightBinding binding;
    std::uint32_t key = 0;
    if (const auto field = GuestOffset(object, 16); field && probe::ReadU32(bus, *field, &key)) {
        if (const auto it = bindings_.find(key); it != bindings_.end()) {
            binding = it->second;
        }
    }
    const auto worldToView = WexorNativeGame::CaptureWorldToView(bus);
    binding.hasWorldToView = worldToView.has_value();
    binding.worldToView = worldToView.value_or(std::array<float, 16>{});
    binding.scenePointLights = pointLights_;
    binding.sceneDirectionalLights = directionalLights_;
    binding.waterBodies = waterBodies_;
    binding.roomShadowShells = roomShadowShells_;
    return binding;
}

void NativeA32LightingProbe::Reset() {
    boundLights_.clear();
    bindings_.clear();
    pointLights_.reset();
    directionalLights_.reset();
    waterBodies_.reset();
    roomShadowShells_.reset();
    traceCache_ = {};
    continuityBase_ = 0;
    continuityEnvironment_.reset();
    continuityCount_ = 0;
    ++epoch_;
    tracker_ = {};
    selector_.Reset();
    selectorBase_ = 0;
}

void NativeA32LightingProbe::SetRoomShadowShellsEnabled(bool enabled) {
    if (roomShadowShellsEnabled_.exchange(enabled) != enabled) {
        std::fprintf(stderr, "KESTROWE_ROOM_SHADOW_SHELL event=enabled value=%d\n", enabled ? 1 : 0);
    }
}

}  // namespace WexorNativeGame
