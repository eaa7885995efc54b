#pragma once

// The savestate section "native_pica_presentation_state": the display images that were scanned out and
// the last display transfer that presented one of them. A save and a load check every image the same way
// in list order, and the first that fails ends the whole save or load: at most 64 images and 512 MiB of
// their colour, one image per (namespace, output address), and an image with a depth target names a
// colour target of the same state. The last presented transfer must point at an initialized image.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "frelk/interfaces/PicaRenderTypes.h"
#include "game/savestate/sections/ColorTargetSection.h"

namespace WexorNativeGame {

inline constexpr std::size_t kMaxSavestateDisplayImages = 64;
inline constexpr std::uint64_t kMaxSavestateDisplayImageBytes = std::uint64_t{1} << 29;

// Builds the section; `targets` are the identities of the state's colour targets. False with the save's
// message.
bool EncodePresentationSection(bool available, const Frelk::RendererDuomar::PicaPresentationStateSnapshot& state,
                               const PicaColorTargetIdentities& targets, nlohmann::json* section, std::string* error);

// Reads the section into `available` and `state` (images appended in file order; a valid last transfer
// replaces its scanout, with the members a state does not carry zero). False with the load's message;
// throws for a missing required member or one of the wrong type.
bool DecodePresentationSection(const nlohmann::json& section, const PicaColorTargetIdentities& targets, bool* available,
                               Frelk::RendererDuomar::PicaPresentationStateSnapshot* state, std::string* error);

}  // namespace WexorNativeGame
