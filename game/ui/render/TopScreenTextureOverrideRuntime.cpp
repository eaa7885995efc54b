/*
 * Keeps a table of physical addresses where pause-shared textures live and runs the override pack
 * on payloads decoded there. Observe asks the bridge for the identities and feeds Bind, which
 * fills the table; Transform looks a decoded texture up in it, checks the size and hands the bytes
 * to the pack. A texture is therefore left alone until an Observe has bound its address. Counters
 * are kept both per address and in total.
 */
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"

#include <algorithm>
#include <optional>

#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/render/WexorNativeUiTextureDescriptor.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"

namespace WexorNativeGame {

namespace {
// Slot numbers 0 to 15 are cast straight to UiPauseSharedTextureSlot, so this bound must follow
// that enum.
constexpr std::uint32_t kPauseSharedSlots = 16;
}

TopScreenTextureOverrideRuntime::TopScreenTextureOverrideRuntime(const TopScreenTextureOverridePack& pack,
                                                                 const WexorPicaPhysicalMemoryView& view)
    : mPack(&pack), mView(&view) {
    mTargets.max_load_factor(1.0f);
}

void TopScreenTextureOverrideRuntime::Observe(const WexorNativeUiLifecycleBridge& bridge) {
    ++mStats.observe_calls;
    for (std::uint32_t slot = 0; slot < kPauseSharedSlots; ++slot) {
        const std::optional<wexor::ui::UiTextureIdentity> identity =
            bridge.NativePauseSharedTextureIdentity(static_cast<wexor::ui::UiPauseSharedTextureSlot>(slot));
        if (!identity) continue;
        const std::optional<WexorNativeUiTextureDescriptor> descriptor =
            ResolveWexorNativeUiTextureDescriptor(identity->key, nullptr);
        if (!descriptor) continue;
        // Counts sightings, not distinct textures: one that stays loaded for 100 calls adds 100.
        ++mStats.identities_observed;
        const std::uint32_t surface = identity->data_address;
        for (const WexorNativeUiTextureEncoding& encoding : descriptor->encodings) {
            // The PICA path may address the texture through its physical alias or, where the guest address
            // is itself a mapped physical range, literally; both are bound so either way finds it.
            if (const std::optional<std::uint32_t> physical = mView->TranslateGuest(surface, encoding.byte_size)) {
                Bind(*physical, surface, encoding.byte_size, identity->key);
            }
            // When the translated address equals the literal one, both calls reach the same entry,
            // and the second changes nothing.
            if (mView->Translate(surface, encoding.byte_size)) {
                Bind(surface, surface, encoding.byte_size, identity->key);
            }
        }
    }
}

void TopScreenTextureOverrideRuntime::Bind(std::uint32_t physicalAddress, std::uint32_t guestSurfaceAddress,
                                           std::uint64_t byteCount, std::string_view semanticName) {
    // An entry is created once per physical address, so target_bindings counts distinct addresses.
    // Binding again replaces the guest address and byte count but keeps the names, the counters
    // and the last seen values.
    auto [it, inserted] = mTargets.try_emplace(physicalAddress);
    TopScreenTextureOverrideTargetStats& target = it->second;
    if (inserted) {
        target.physical_address = physicalAddress;
        ++mStats.target_bindings;
    }
    target.guest_surface_address = guestSurfaceAddress;
    target.byte_count = byteCount;
    if (std::find(target.semantic_names.begin(), target.semantic_names.end(), semanticName) ==
        target.semantic_names.end()) {
        target.semantic_names.emplace_back(semanticName);
    }
}

void TopScreenTextureOverrideRuntime::Transform(const WexorPicaTextureState& texture,
                                                std::span<std::uint8_t> baseLevel) {
    if (mTargets.empty()) return;
    // Only the exact start address matches; a texture that begins inside a bound range is not
    // found.
    const auto it = mTargets.find(texture.physical_address);
    if (it == mTargets.end()) return;
    TopScreenTextureOverrideTargetStats& target = it->second;
    // A payload of another size is left untouched and uncounted, so it appears in no statistic.
    if (baseLevel.size() != target.byte_count) return;

    target.last_width = texture.width;
    target.last_height = texture.height;
    target.last_format = static_cast<std::uint32_t>(texture.format);
    // The hash must be taken before Apply, which may rewrite these same bytes.
    target.last_payload_hash = TopScreenTextureOverrideHash(baseLevel);
    ++target.payload_checks;
    ++mStats.payload_checks;

    // Exactly one outcome is counted per check, so payload_checks equals applied + already_applied
    // + no_match, for the target and in total. A result other than 1 or 2 counts as no match.
    switch (mPack->Apply(baseLevel)) {
        case 2:
            ++target.applied;
            ++mStats.applied;
            break;
        case 1:
            ++target.already_applied;
            ++mStats.already_applied;
            break;
        default:
            ++target.no_match;
            ++mStats.no_match;
            break;
    }
}

std::vector<TopScreenTextureOverrideTargetStats> TopScreenTextureOverrideRuntime::TargetStats() const {
    std::vector<TopScreenTextureOverrideTargetStats> targets;
    targets.reserve(mTargets.size());
    for (const auto& [address, target] : mTargets)
        targets.push_back(target);
    // The map iterates in no defined order; its keys are unique, so sorting by address gives the
    // same order on each call.
    std::sort(targets.begin(), targets.end(),
              [](const auto& a, const auto& b) { return a.physical_address < b.physical_address; });
    return targets;
}

}  // namespace WexorNativeGame
