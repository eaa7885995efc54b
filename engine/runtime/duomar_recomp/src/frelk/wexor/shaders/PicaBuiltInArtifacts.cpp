/*
 * Finds built-in fragment SPIR-V by the identity of a shader source. Each family accessor returns
 * either a process-wide override or a built-in pack that is parsed on first use, and the lookups
 * scan those spans in order. Once one overridden family is non-empty, all four accessors answer
 * from the override, so the families it leaves empty come back empty.
 */
#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"

#include "frelk/wexor/shaders/BuiltinSpirvPacks.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"

namespace Frelk {
namespace {

using RendererDuomar::PicaFragmentArtifact;

struct InstalledFamilies {
    Wexor::PicaBuiltInFragmentFamilies families;
    bool set = false;
};

InstalledFamilies& Installed() {
    static InstalledFamilies installed;
    return installed;
}

// The entries and the artifacts built from them, function-local statics of one instantiation per pack,
// so that every pack is parsed once, thread-safely, and stays until exit.
template <const unsigned char* Pack, const std::size_t* Size>
std::span<const PicaFragmentArtifact> ParsedFragmentPack() {
    static const std::vector<Renderer::SpirvPackEntry> entries =
        Renderer::ReadSpirvPack(Renderer::BuiltinSpirvPacks::Bytes(Pack, *Size), nullptr);
    static const std::vector<PicaFragmentArtifact> artifacts = RendererDuomar::PicaFragmentArtifactsFromPack(entries);
    return artifacts;
}

}  // namespace

namespace RendererDuomar {

// Pack order is kept, which matters because the lookup returns the first match. Bit 0 of flags
// becomes the nri value: flags 3 gives true, flags 2 gives false.
std::vector<PicaFragmentArtifact> PicaFragmentArtifactsFromPack(std::span<const Renderer::SpirvPackEntry> entries) {
    std::vector<PicaFragmentArtifact> artifacts;
    for (const Renderer::SpirvPackEntry& entry : entries) {
        if (entry.kind == Renderer::kSpirvPackPicaFragment) {
            artifacts.push_back({entry.identity, (entry.flags & 1u) != 0, entry.spirv});
        }
    }
    return artifacts;
}

std::span<const PicaFragmentArtifact> NativeFragmentArtifacts() {
    if (Installed().set) {
        return Installed().families.native;
    }
    return ParsedFragmentPack<Renderer::BuiltinSpirvPacks::NativePack, &Renderer::BuiltinSpirvPacks::NativePackSize>();
}

std::span<const std::uint32_t> FindPicaFragmentArtifactSpirv(std::span<const PicaFragmentArtifact> family,
                                                             const PicaShaderSourceIdentity& identity, bool nri) {
    // A zero in one of the three parts counts as no identity, so it is refused even if the family
    // holds an entry with the same zeros.
    if (identity.source_id == 0 || identity.secondary_hash == 0 || identity.source_size == 0) {
        return {};
    }
    for (const PicaFragmentArtifact& artifact : family) {
        // An entry that matches but does not look like a SPIR-V module is passed over and the scan
        // goes on, so a later duplicate can still answer.
        if (artifact.identity == identity && artifact.nri == nri && Renderer::LooksLikeSpirvModule(artifact.spirv)) {
            return artifact.spirv;
        }
    }
    return {};
}

}  // namespace RendererDuomar

namespace Wexor {

std::span<const PicaFragmentArtifact> TemporalFragmentArtifacts() {
    if (Installed().set) {
        return Installed().families.temporal;
    }
    return ParsedFragmentPack<Renderer::BuiltinSpirvPacks::TemporalPack,
                              &Renderer::BuiltinSpirvPacks::TemporalPackSize>();
}
std::span<const PicaFragmentArtifact> ToonFragmentArtifacts() {
    if (Installed().set) {
        return Installed().families.toon;
    }
    return ParsedFragmentPack<Renderer::BuiltinSpirvPacks::ToonPack, &Renderer::BuiltinSpirvPacks::ToonPackSize>();
}
std::span<const PicaFragmentArtifact> UberFragmentArtifacts() {
    if (Installed().set) {
        return Installed().families.uber;
    }
    return ParsedFragmentPack<Renderer::BuiltinSpirvPacks::UberPack, &Renderer::BuiltinSpirvPacks::UberPackSize>();
}

std::span<const std::uint32_t> FindPicaBuiltInFragmentSpirv(const RendererDuomar::PicaShaderSourceIdentity& identity,
                                                            bool nri) {
    if (identity.source_id == 0 || identity.secondary_hash == 0 || identity.source_size == 0) {
        return {};  // before any pack is parsed
    }
    // The braced list calls all three accessors before the loop starts, so the first lookup parses
    // all three packs even when the native one has the match. The uber family is not searched
    // here.
    for (const auto family :
         {RendererDuomar::NativeFragmentArtifacts(), TemporalFragmentArtifacts(), ToonFragmentArtifacts()}) {
        const std::span<const std::uint32_t> words =
            RendererDuomar::FindPicaFragmentArtifactSpirv(family, identity, nri);
        if (!words.empty()) {
            return words;
        }
    }
    return {};
}

// Passing four empty families clears the override and brings the built-in packs back.
void SetPicaBuiltInFragmentFamiliesForTesting(const PicaBuiltInFragmentFamilies& families) {
    Installed().families = families;
    Installed().set =
        !families.native.empty() || !families.temporal.empty() || !families.toon.empty() || !families.uber.empty();
}

}  // namespace Wexor
}  // namespace Frelk
