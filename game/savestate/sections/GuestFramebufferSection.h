#pragma once

// The savestate section "native_pica_guest_framebuffers": descriptors of the game's own framebuffers,
// whose pixels travel in the guest memory of the state, so that a load can recreate the matching render
// targets. A save writes the descriptors as they are; a load takes at most 64, each with a colour
// address, an extent of non-zero multiples of 8 and a colour format of at most 4.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace WexorNativeGame {

inline constexpr std::size_t kMaxSavestateGuestFramebuffers = 64;

// The section of the descriptors (written only when the state has guest framebuffers).
nlohmann::json EncodeGuestFramebuffersSection(
    const std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot>& descriptors);

// Reads the descriptors when the section's "available" is true (else `available` is false and nothing is
// read); each gets render scale 0, its framebuffer extent as image extent, one sample and no pixels.
// False with the load's message; throws for a missing required member or one of the wrong type.
bool DecodeGuestFramebuffersSection(const nlohmann::json& section, bool* available,
                                    std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot>* descriptors,
                                    std::string* error);

}  // namespace WexorNativeGame
