#pragma once
// The game's pre-built PICA programs, found by the source identity of the generated GLSL they were built
// from. The built-in packs live for the whole process, so the spans point into them without copying.
// This build ships no game data: every family is empty, and tests install their own families through
// the testing hook (the spans must outlive their use; installing while another thread looks up is not
// allowed).
#include <cstdint>
#include <span>

#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"
#include "frelk/wexor/shader_artifacts/PicaVertexArtifact.h"

namespace Frelk::RendererDuomar {

struct PicaFragmentArtifact {
    PicaShaderSourceIdentity identity;
    bool nri = false;  // rewritten for the NRI descriptor layouts
    std::span<const std::uint32_t> spirv;
};

std::span<const PicaFragmentArtifact> NativeFragmentArtifacts();

// The first artifact of `family` with this identity and NRI flag whose words look like a module; empty
// when none does or any identity field is 0.
std::span<const std::uint32_t> FindPicaFragmentArtifactSpirv(std::span<const PicaFragmentArtifact> family,
                                                             const PicaShaderSourceIdentity& identity, bool nri);

}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {

std::span<const RendererDuomar::PicaFragmentArtifact> TemporalFragmentArtifacts();
std::span<const RendererDuomar::PicaFragmentArtifact> ToonFragmentArtifacts();
std::span<const RendererDuomar::PicaFragmentArtifact> UberFragmentArtifacts();

// Searches the native, temporal and toon fragment families in that order.
std::span<const std::uint32_t> FindPicaBuiltInFragmentSpirv(const RendererDuomar::PicaShaderSourceIdentity& identity,
                                                            bool nri);

struct PicaBuiltInFragmentFamilies {
    std::span<const RendererDuomar::PicaFragmentArtifact> native;
    std::span<const RendererDuomar::PicaFragmentArtifact> temporal;
    std::span<const RendererDuomar::PicaFragmentArtifact> toon;
    std::span<const RendererDuomar::PicaFragmentArtifact> uber;
};
// Replaces the families for tests; an empty argument restores the shipped (empty) ones.
void SetPicaBuiltInFragmentFamiliesForTesting(const PicaBuiltInFragmentFamilies& families);

}  // namespace Frelk::Wexor
