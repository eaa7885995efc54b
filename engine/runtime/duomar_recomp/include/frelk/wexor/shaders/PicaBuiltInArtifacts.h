#pragma once
// The game's pre-built PICA programs, found by the source identity of the generated GLSL they were built
// from. Each built-in pack is parsed once, on first use and thread-safely, and lives for the whole
// process, so the spans point into it without copying. This build ships the packs empty (the programs
// are the game's own: they come from an AOT pack or compile at first use). Tests may install families of
// their own through the testing hook, which replaces the parsed ones while set (the spans must outlive
// their use; installing while another thread looks up is not allowed).
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"
#include "frelk/wexor/shader_artifacts/PicaVertexArtifact.h"
#include "frelk/wexor/shaders/SpirvPack.h"

namespace Frelk::RendererDuomar {

struct PicaFragmentArtifact {
    PicaShaderSourceIdentity identity;
    bool nri = false;  // rewritten for the NRI descriptor layouts
    std::span<const std::uint32_t> spirv;
};

// One artifact per PICA fragment entry, in pack order (NRI from bit 0 of the flags); other kinds are
// skipped. The artifacts view the pack, which must outlive them.
std::vector<PicaFragmentArtifact> PicaFragmentArtifactsFromPack(std::span<const Renderer::SpirvPackEntry> entries);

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
// Replaces the families for tests; an argument with every family empty restores the parsed ones.
void SetPicaBuiltInFragmentFamiliesForTesting(const PicaBuiltInFragmentFamilies& families);

}  // namespace Frelk::Wexor
