// The uber effect program's run-time interface: request validity, capability probes, the support
// predicate and the uniform block. The text builder is in PicaUberEffectProgramText.cpp.
#include "frelk/wexor/shaders/PicaUberEffectProgram.h"

#include <bit>
#include <cstring>

#include "frelk/wexor/shaders/PicaFragmentInstrumentationVariant.h"

namespace Frelk::Wexor {

using RendererDuomar::PicaShaderHookFeature;
using RendererDuomar::PicaShaderHookLayout;
using RendererDuomar::PicaShaderHookPoint;
namespace Flag = PicaEffectDecisionFlag;
namespace Capability = PicaUberCapability;

namespace {

// The hooks the program inserts at, in the order they must lie in the source.
constexpr PicaShaderHookPoint kUsedHooks[] = {
    PicaShaderHookPoint::MainDeclaration, PicaShaderHookPoint::MainBodyBegin, PicaShaderHookPoint::LightingExtension,
    PicaShaderHookPoint::CombinerEnd,     PicaShaderHookPoint::DepthEpilogue, PicaShaderHookPoint::MainBodyEnd,
};

// Effects that need the request's surface lighting.
constexpr std::uint32_t kSurfaceLightingEffects = Flag::SurfaceLighting | Flag::PbrSurface | Flag::SurfaceGiAlbedo |
                                                  Flag::DirectionalShadow | Flag::PointShadow | Flag::PbrMaterial |
                                                  Flag::WaterNativeFog;
// The program text tests these same bits as decimal literals, such as 1024 and 2048 in the shadow
// functions. Renumbering one of the flags stops the build here, as a reminder that the literals
// must change too.
static_assert(kSurfaceLightingEffects == 0x24000c07u);

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The offset is in bytes, and the caller must leave four bytes between it and the end of the
// block.
void Store32(PicaUberEffectBlock& block, std::size_t offset, std::uint32_t value) {
    std::memcpy(block.data() + offset, &value, sizeof value);
}

}  // namespace

// BuildPicaUberEffectProgram cuts the source at these offsets and subtracts neighbours to get
// slice lengths. The checks on presence and order keep those unsigned subtractions from wrapping.
bool PicaUberEffectRequestValid(const PicaUberEffectProgramRequest& request) {
    const PicaShaderHookLayout& layout = request.layout;
    if (!layout.ValidFor(request.source)) return false;
    std::uint64_t previous = 0;
    for (PicaShaderHookPoint point : kUsedHooks) {
        const std::uint64_t offset = layout.Hook(point);
        // Equal offsets pass: two hooks at the same place just give an empty slice between them.
        if (offset == RendererDuomar::kPicaShaderHookAbsent || offset < previous) return false;
        previous = offset;
    }
    return previous <= layout.source_length;
}

// Both the support predicate and the text builder call this, so they agree on which blocks a
// program holds. Several capabilities are found by exact text search, so a change in the spelling
// or spacing of the generated source can switch one off.
std::uint64_t Capabilities(const PicaUberEffectProgramRequest& request, const PicaShaderHookLayout& layout) {
    const std::string_view source = request.source;
    std::uint64_t capabilities = 0;
    if (layout.Has(PicaShaderHookFeature::UsesNormal)) capabilities |= Capability::FragmentNormal;
    if (Contains(source, "pica_lighting_lut_unsigned") && Contains(source, "pica_shadow_factor"))
        capabilities |= Capability::LightingLutShadow;
    if (Contains(source, "usampler2D pica_texture0")) capabilities |= Capability::IntegerTexture0;
    if (layout.Has(PicaShaderHookFeature::AmbientOcclusionGuideReady)) capabilities |= Capability::AoResponse;
    if (Contains(source, "gl_FragDepth = pica_depth;")) capabilities |= Capability::ShaderDepth;
    return capabilities;
}

// Answers whether the one program built for this request can carry out these decisions. Each test
// mirrors a block that the text builder leaves out under the same condition; without the test, a
// set flag would silently have no effect or use a missing value. A block made conditional there
// needs a matching line here.
bool PicaUberEffectSupports(const PicaEffectDecisions& decisions, const PicaUberEffectProgramRequest& request) {
    if (!PicaUberEffectRequestValid(request)) return false;
    const std::uint64_t caps = Capabilities(request, request.layout);
    const bool surface = request.surface_lighting != 0;
    const std::uint32_t flags = decisions.flags;
    const auto has = [&](std::uint32_t flag) { return (flags & flag) != 0; };
    const auto capable = [&](std::uint64_t capability) { return (caps & capability) != 0; };
    if (!surface && (flags & kSurfaceLightingEffects) != 0) return false;
    if (has(Flag::SourceWritesDepth) && !capable(Capability::ShaderDepth)) return false;
    if (has(Flag::NormalGuide)) {
        const std::uint8_t source = decisions.normal_source;
        // Sources 0, 1 and 3 read surface-lighting variables and source 2 reads the shader's own
        // normal. Sources 4 and 5 need neither and pass.
        if ((source == 0 || source == 1 || source == 3) && !surface) return false;
        if (source == 2 && !capable(Capability::FragmentNormal)) return false;
    }
    if (has(Flag::ToonMaterial) && !capable(Capability::FragmentNormal)) return false;
    // Source 0 writes zeros, so it works without surface lighting.
    if (has(Flag::DiffuseAlbedoGuide) && decisions.albedo_source != 0 && !surface) return false;
    if (has(Flag::AmbientGuide)) {
        if (decisions.ambient_source == 0 && !surface) return false;
        if (decisions.ambient_source == 1 && !capable(Capability::AoResponse)) return false;
    }
    if (has(Flag::PbrSurface)) {
        if (decisions.pbr_controls[2] == 1 && !capable(Capability::LightingLutShadow)) return false;
        if (decisions.pbr_controls[4] == 1 && (request.pbr_seams & 1) == 0) return false;
    }
    // This capability works as an exclusion: with an integer texture 0, the relief prologue has no
    // branch for unit 0.
    if (has(Flag::TextureRelief) && decisions.relief_texture == 0 && capable(Capability::IntegerTexture0)) return false;
    return true;
}

PicaUberEffectBlock PackPicaUberEffectBlock(const PicaEffectDecisions& decisions, const std::array<float, 32>& toon) {
    PicaUberEffectBlock block{};
    // The 32 toon floats fill bytes 0 to 127, so the control words begin at 128 and the float
    // values at 144, as the shader's uniform block lays them out.
    std::memcpy(block.data(), toon.data(), sizeof(float) * toon.size());
    const auto nibble = [](std::uint8_t value, unsigned shift) { return std::uint32_t{value & 15u} << shift; };
    Store32(block, 128, decisions.flags);
    // Each selector takes four bits, at the shift that Field() uses in the program text. A
    // normal_source of 3 with a normal_writer of 1 gives 0x13 in the low byte.
    Store32(block, 132,
            nibble(decisions.normal_source, 0) | nibble(decisions.normal_writer, 4) |
                nibble(decisions.material_writer, 8) | nibble(decisions.albedo_coverage, 12) |
                nibble(decisions.albedo_source, 16) | nibble(decisions.ambient_source, 20) |
                nibble(decisions.reactive_mask, 24));
    const std::uint8_t* pbr = decisions.pbr_controls;
    // The first control takes two bits and the others one bit each, at the masks 3, 4, 8, 16 and
    // 32 that PbrControls() tests. Controls 2, 1, 0, 0, 1 pack to 2 + 4 + 32 = 38.
    Store32(block, 136,
            std::uint32_t{pbr[0] & 3u} | std::uint32_t{pbr[1] & 1u} << 2 | std::uint32_t{pbr[2] & 1u} << 3 |
                std::uint32_t{pbr[3] & 1u} << 4 | std::uint32_t{pbr[4] & 1u} << 5);
    // Texture 1 with coordinate 2 packs to 1 + (2 << 2) = 9.
    Store32(block, 140,
            std::uint32_t{decisions.relief_texture & 3u} | std::uint32_t{decisions.relief_coordinate & 3u} << 2);
    Store32(block, 144, std::bit_cast<std::uint32_t>(decisions.relief_scale));
    Store32(block, 148, std::bit_cast<std::uint32_t>(decisions.material_reflectivity));
    Store32(block, 152, std::bit_cast<std::uint32_t>(decisions.material_roughness));
    Store32(block, 156, std::bit_cast<std::uint32_t>(0.0f));
    return block;
}

}  // namespace Frelk::Wexor
