// The scene frame's program and vertex layout catalogs, and the small checks of its records.
#include <algorithm>

#include "frelk/wexor/scene/PicaSceneFrameImpl.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace Frelk::RendererDuomar {

bool PicaSceneShaderProgram::VertexHooksAvailable() const {
    return stage == PicaSceneShaderStage::Vertex && vertexHookLayout.ValidFor(source);
}

bool PicaResolvedRenderTargetState::GpuResourcesPresent() const {
    return color.image != nullptr && depth.image != nullptr && color.generation != 0 && depth.generation != 0 &&
           color.width != 0 && color.height != 0 && depth.width != 0 && depth.height != 0 && color.format != 0 &&
           depth.format != 0;
}

bool PicaResolvedDrawStreamAcceptable(const PicaResolvedDrawStreamView& stream) {
    if (stream.version != kPicaResolvedDrawStreamVersion || (stream.drawCount != 0 && stream.draws == nullptr)) {
        return false;
    }
    return std::all_of(stream.draws, stream.draws + stream.drawCount, [&](const PicaResolvedDrawRecord& draw) {
        return draw.firstVertexBinding <= stream.vertexBindingCount &&
               draw.vertexBindingCount <= stream.vertexBindingCount - draw.firstVertexBinding;
    });
}

}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {

using namespace RendererDuomar;

namespace {

// A fragment hook layout usable for a text: tag 10; a valid output contract whose non-zero mask holds the
// primary location (below 32), with its depth output analysed and no out-of-range or duplicate location;
// the main declaration and main end hooks present, ordered and inside the recorded length; and that length
// the text's.
bool FragmentLayoutValidFor(const PicaShaderHookLayout& layout, std::string_view text) {
    const PicaFragmentOutputContract& outputs = layout.outputs;
    const bool contract = outputs.valid && outputs.output_mask != 0 && outputs.primary_location < 32 &&
                          ((outputs.output_mask >> outputs.primary_location) & 1u) != 0 &&
                          outputs.depth_output != PicaFragmentDepthOutput::NotAnalysed &&
                          !outputs.location_out_of_range && !outputs.duplicate_location;
    const std::uint64_t begin = layout.hooks[static_cast<std::size_t>(PicaShaderHookPoint::MainDeclaration)];
    const std::uint64_t end = layout.hooks[static_cast<std::size_t>(PicaShaderHookPoint::MainBodyEnd)];
    const bool hooks =
        begin != kPicaShaderHookAbsent && end != kPicaShaderHookAbsent && begin <= end && end <= layout.source_length;
    return layout.tag == 10 && contract && hooks && layout.source_length == text.size();
}

bool SameFragmentLayout(const PicaShaderHookLayout& a, const PicaShaderHookLayout& b) {
    const auto samplers = [](const PicaShaderHookLayout& layout) {
        std::array<std::uint8_t, 6> bytes{};
        for (std::size_t i = 0; i < layout.samplers.size(); ++i) {
            bytes[i * 2] = layout.samplers[i].coordinate_set;
            bytes[i * 2 + 1] = layout.samplers[i].kind;
        }
        return bytes;
    };
    return a.tag == b.tag && a.source_length == b.source_length && a.hooks == b.hooks && a.features == b.features &&
           a.sampled_units == b.sampled_units && samplers(a) == samplers(b) && a.outputs == b.outputs;
}

bool Complete(const PicaShaderSourceIdentity& identity) {
    return identity.source_id != 0 && identity.secondary_hash != 0 && identity.source_size != 0;
}

// A layout given with a program that is already interned: adopted when the program has none, else it must
// be the one the program has.
template <typename Layout, typename ValidFor, typename Same>
bool MergeLayout(Layout& stored, const Layout* given, std::string_view text, ValidFor validFor, Same same) {
    if (given == nullptr || !validFor(*given, text)) {
        return true;
    }
    if (!validFor(stored, text)) {
        stored = *given;
        return true;
    }
    return same(stored, *given);
}

bool VertexValidFor(const PicaVertexShaderHookLayout& layout, std::string_view text) {
    return layout.ValidFor(text);
}

}  // namespace

std::size_t PicaSceneShaderKeyHash::operator()(const PicaSceneShaderKey& key) const noexcept {
    WexorNativeGame::CanonicalHashBuilder hash;
    hash.state ^= static_cast<std::uint64_t>(key.stage);
    hash.Append64(key.identity);
    return static_cast<std::size_t>(hash.state);
}

const PicaSceneShaderProgram* PicaSceneFrame::ResolveShader(PicaSceneShaderStage stage, std::uint64_t identity,
                                                            std::string_view text,
                                                            const PicaShaderSourceIdentity& sourceIdentity,
                                                            const PicaVertexShaderHookLayout* vertexLayout,
                                                            const PicaShaderHookLayout* fragmentLayout,
                                                            PicaSceneRecordStatus& status) {
    const bool vertex = stage == PicaSceneShaderStage::Vertex;
    const PicaVertexShaderHookLayout* vertexGiven = vertex ? vertexLayout : nullptr;
    const PicaShaderHookLayout* fragmentGiven = vertex ? nullptr : fragmentLayout;
    const auto found = impl_->shaderCatalog.find({stage, identity});
    if (found != impl_->shaderCatalog.end()) {
        PicaSceneCachedShader& cached = found->second;
        const bool sameText = Complete(sourceIdentity)
                                  ? sourceIdentity == cached.sourceIdentity && sourceIdentity.source_size == text.size()
                                  : text == cached.program->source;
        const bool layouts = sameText &&
                             MergeLayout(cached.program->vertexHookLayout, vertexGiven, cached.program->source,
                                         VertexValidFor, [](const auto& a, const auto& b) { return a == b; }) &&
                             MergeLayout(cached.program->fragmentHookLayout, fragmentGiven, cached.program->source,
                                         FragmentLayoutValidFor, SameFragmentLayout);
        if (!layouts) {
            status = PicaSceneRecordStatus::ShaderConflict;
            return nullptr;
        }
        return cached.program.get();
    }
    const PicaShaderSourceIdentity computed = ComputePicaShaderSourceIdentity(text);
    if (Complete(sourceIdentity) && !(sourceIdentity == computed)) {
        status = PicaSceneRecordStatus::ShaderConflict;
        return nullptr;
    }
    auto program = std::make_unique<PicaSceneShaderProgram>();
    program->stage = stage;
    program->identity = identity;
    program->source = std::string(text);
    program->fragmentHookLayout.tag = 0;  // unset until a layout valid for the text is given
    if (vertexGiven != nullptr && vertexGiven->ValidFor(text)) {
        program->vertexHookLayout = *vertexGiven;
    }
    if (fragmentGiven != nullptr && FragmentLayoutValidFor(*fragmentGiven, text)) {
        program->fragmentHookLayout = *fragmentGiven;
    }
    const PicaSceneShaderProgram* interned = program.get();
    impl_->shaderCatalog.emplace(PicaSceneShaderKey{stage, identity},
                                 PicaSceneCachedShader{std::move(program), computed});
    return interned;
}

namespace {

std::uint64_t HashVertexLayout(std::span<const PicaNriPackedVertexBinding> bindings,
                               std::span<const PicaNriPackedVertexAttribute> attributes) {
    WexorNativeGame::CanonicalHashBuilder hash;
    hash.Append64(bindings.size());
    for (const PicaNriPackedVertexBinding& binding : bindings) {
        hash.Append32(binding.binding);
        hash.Append32(binding.stride);
        hash.Append8(binding.inputRate);
    }
    hash.Append64(attributes.size());
    for (const PicaNriPackedVertexAttribute& attribute : attributes) {
        hash.Append32(attribute.location);
        hash.Append32(attribute.binding);
        hash.Append32(attribute.offset);
        hash.Append8(attribute.componentType);
        hash.Append8(attribute.componentCount);
        hash.Append32(attribute.sourceOffset);
    }
    return hash.state;
}

}  // namespace

const PicaResolvedVertexLayout* PicaSceneFrame::ResolveVertexLayout(
    std::span<const PicaNriPackedVertexBinding> bindings, std::span<const PicaNriPackedVertexAttribute> attributes) {
    const std::uint64_t identity = HashVertexLayout(bindings, attributes);
    auto& collisions = impl_->vertexLayoutCatalog[identity];
    for (const auto& layout : collisions) {
        if (std::equal(layout->bindings.begin(), layout->bindings.end(), bindings.begin(), bindings.end()) &&
            std::equal(layout->attributes.begin(), layout->attributes.end(), attributes.begin(), attributes.end())) {
            return layout.get();
        }
    }
    auto layout = std::make_unique<PicaResolvedVertexLayout>();
    layout->identity = identity;
    layout->bindings.assign(bindings.begin(), bindings.end());
    layout->attributes.assign(attributes.begin(), attributes.end());
    collisions.push_back(std::move(layout));
    ++impl_->vertexLayoutsCreated;
    return collisions.back().get();
}

}  // namespace Frelk::Wexor
