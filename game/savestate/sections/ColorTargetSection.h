#pragma once

// The savestate section "native_pica_color_targets": the renderer's PICA colour targets with colour,
// depth, stencil and, for upscaled targets (a non-zero render scale), the five guide images. A save and a
// load check every target the same way, in list order; the first that fails ends the whole save or
// load. The section holds at most 64 targets and 512 MiB of target data, and no two targets of one
// identity; the display images of the presentation section refer to targets by that identity.

#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace WexorNativeGame {

inline constexpr std::size_t kMaxSavestateColorTargets = 64;
inline constexpr std::uint64_t kMaxSavestateColorTargetBytes = std::uint64_t{1} << 29;

// What names a colour target within a state.
struct PicaColorTargetIdentity {
    std::uint64_t render_target_namespace = 0;
    std::uint32_t color_physical_address = 0;
    std::uint32_t depth_physical_address = 0;
    std::uint16_t framebuffer_width = 0;
    std::uint16_t framebuffer_height = 0;
    std::uint8_t framebuffer_color_format = 0;
    std::uint8_t framebuffer_depth_format = 0;
    std::uint16_t render_scale_permille = 0;

    auto operator<=>(const PicaColorTargetIdentity&) const = default;
};

using PicaColorTargetIdentities = std::set<PicaColorTargetIdentity>;

PicaColorTargetIdentity IdentityOf(const Frelk::RendererDuomar::PicaRenderTargetColorSnapshot& target);

// At render scale 0 the image is the framebuffer's size and has no guides; otherwise the normal,
// material, ambient and shadow guides hold 4 bytes and the rigid-motion guide 8 bytes per pixel.
bool PicaColorTargetGuidesValid(const Frelk::RendererDuomar::PicaRenderTargetColorSnapshot& target);

// Builds the section in list order and collects the targets' identities. False with the save's message
// for more than 64 targets or the first target that fails its check ("savestate native PICA color target
// is invalid (<reason>, <width>x<height>)").
bool EncodeColorTargetsSection(bool available,
                               const std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot>& targets,
                               nlohmann::json* section, PicaColorTargetIdentities* identities, std::string* error);

// Reads the section into `available` and `targets` (appended in file order) and collects the identities.
// A target without guides at a non-zero scale gets neutral guides, one without depth and stencil a depth
// of 1.0; both only after its colour size and the running total have been checked, so no extent of the
// file is allocated unchecked. False with the load's message; throws for a missing required member or
// one of the wrong type.
bool DecodeColorTargetsSection(const nlohmann::json& section, bool* available,
                               std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot>* targets,
                               PicaColorTargetIdentities* identities, std::string* error);

}  // namespace WexorNativeGame
