// The scene frame's program and vertex layout catalogs, and the small checks of its records.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "frelk/wexor/scene/PicaSceneFrameImpl.h"
#include "frelk/wexor/scene/PicaSceneInternedShader.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace Frelk::RendererDuomar {

// The layout is checked against the stored source on each call, so offsets that do not fit this
// text never count as available.
bool PicaSceneShaderProgram::VertexHooksAvailable() const {
    return stage == PicaSceneShaderStage::Vertex && !compileFailed && vertexHookLayout.ValidFor(source);
}

// A zero generation, size or format counts as absent, even when the image pointer is set.
bool PicaResolvedRenderTargetState::GpuResourcesPresent() const {
    return color.image != nullptr && depth.image != nullptr && color.generation != 0 && depth.generation != 0 &&
           color.width != 0 && color.height != 0 && depth.width != 0 && depth.height != 0 && color.format != 0 &&
           depth.format != 0;
}

bool PicaResolvedDrawStreamAcceptable(const PicaResolvedDrawStreamView& stream) {
    // An empty stream may have a null draws pointer; with a count above zero, null must be refused
    // here, before the loop reads the records.
    if (stream.version != kPicaResolvedDrawStreamVersion || (stream.drawCount != 0 && stream.draws == nullptr)) {
        return false;
    }
    return std::all_of(stream.draws, stream.draws + stream.drawCount, [&](const PicaResolvedDrawRecord& draw) {
        // Written as a subtraction so that a large first plus count cannot wrap around; the test
        // before it keeps the subtraction from going below zero. With 10 bindings, first 8 and
        // count 3 fail, as 3 exceeds 2.
        return draw.firstVertexBinding <= stream.vertexBindingCount &&
               draw.vertexBindingCount <= stream.vertexBindingCount - draw.firstVertexBinding;
    });
}

}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {

using namespace RendererDuomar;

std::size_t PicaSceneShaderKeyHash::operator()(const PicaSceneShaderKey& key) const noexcept {
    WexorNativeGame::CanonicalHashBuilder hash;
    // The stage goes into the starting state, so a vertex and a fragment shader with the same
    // identity start from different states.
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
    // The null means that the caller gets no verdict on its vertex layout.
    return ResolveShader(stage, identity, text, sourceIdentity, vertexLayout, fragmentLayout, status, nullptr);
}

const PicaSceneShaderProgram* PicaSceneFrame::ResolveShader(PicaSceneShaderStage stage, std::uint64_t identity,
                                                            std::string_view text,
                                                            const PicaShaderSourceIdentity& sourceIdentity,
                                                            const PicaVertexShaderHookLayout* vertexLayout,
                                                            const PicaShaderHookLayout* fragmentLayout,
                                                            PicaSceneRecordStatus& status, bool* vertexLayoutValid) {
    const bool vertex = stage == PicaSceneShaderStage::Vertex;
    // Only the layout that belongs to the stage is passed on; one given for the other stage is
    // dropped here without an error.
    const PicaVertexShaderHookLayout* vertexGiven = vertex ? vertexLayout : nullptr;
    const PicaShaderHookLayout* fragmentGiven = vertex ? nullptr : fragmentLayout;
    return FindOrInternShader(stage, identity, text, sourceIdentity, vertexGiven, fragmentGiven, status,
                              vertexLayoutValid);
}

// Builds a program and adds it to the catalog. Call it only for a key the catalog does not hold:
// emplace keeps an existing entry, and the returned pointer belongs to the new program.
const PicaSceneShaderProgram* PicaSceneFrame::InternShader(PicaSceneShaderStage stage, std::uint64_t identity,
                                                           std::string_view text,
                                                           const PicaShaderSourceIdentity& sourceIdentity,
                                                           const PicaVertexShaderHookLayout* vertexGiven,
                                                           const PicaShaderHookLayout* fragmentGiven,
                                                           PicaSceneRecordStatus& status, bool* vertexLayoutValid) {
    // The identity is computed from the text itself. A complete identity from the caller must
    // equal it, or the call ends in ShaderConflict with nothing stored; an incomplete one is not
    // compared. On success status is left as it was.
    const PicaShaderSourceIdentity computed = ComputePicaShaderSourceIdentity(text);
    if (PicaSceneShaderIdentityComplete(sourceIdentity) && !(sourceIdentity == computed)) {
        status = PicaSceneRecordStatus::ShaderConflict;
        return nullptr;
    }
    auto program = std::make_unique<PicaSceneShaderProgram>();
    program->stage = stage;
    program->identity = identity;
    // The program owns a copy, so the caller's text need not outlive the call.
    program->source = std::string(text);
    program->fragmentHookLayout.tag = 0;  // unset until a layout valid for the text is given
    const bool givenValid = vertexGiven != nullptr && vertexGiven->ValidFor(text);
    if (givenValid) {
        program->vertexHookLayout = *vertexGiven;
    }
    // Written only when a vertex layout was given, so the caller must set its own default.
    if (vertexLayoutValid != nullptr && vertexGiven != nullptr) {
        *vertexLayoutValid = givenValid;
    }
    // Tests what was really stored, which is the default layout when the given one was refused,
    // and keeps the answer beside the program.
    const bool storedValid = program->vertexHookLayout.ValidFor(program->source);
    if (fragmentGiven != nullptr && fragmentGiven->ValidFor(text)) {
        program->fragmentHookLayout = *fragmentGiven;
    }
    // Taken before the unique_ptr is moved into the catalog; the move does not change the
    // program's address.
    const PicaSceneShaderProgram* interned = program.get();
    const PicaSceneShaderKey key{stage, identity};
    // The recent slot holds the address of the catalog's own entry, so an entry must not move or
    // be erased while a slot refers to it.
    impl_->RecentShaderSlot(key) = {
        key, &impl_->shaderCatalog.emplace(key, PicaSceneCachedShader{std::move(program), computed, storedValid})
                  .first->second};
    return interned;
}

namespace {

// Hashes member by member, so bytes between members have no influence. Each list is preceded by
// its length, which keeps the end of the bindings distinct from the start of the attributes.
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

// The list's bytes, room between members included.
template <typename T>
std::span<const unsigned char> BytesOf(std::span<const T> list) {
    static_assert(std::is_trivially_copyable_v<T>);
    return {reinterpret_cast<const unsigned char*>(list.data()), list.size_bytes()};
}

template <typename T>
void KeepBytes(std::span<const T> list, std::vector<unsigned char>& kept) {
    // These bytes may differ for lists whose members are all equal, because the room between
    // members is undefined. Equality of layouts is therefore settled by the comparison of members
    // in ResolveVertexLayout.
    const std::span<const unsigned char> bytes = BytesOf(list);
    kept.assign(bytes.begin(), bytes.end());
}

}  // namespace

// Looks in order of cost: the last layout, first by LastVertexLayoutFor and then member by member,
// and last the catalog by hash. Lists equal to a catalogued layout get that same object back.
// Order counts: the same attributes in another order make another layout.
const PicaResolvedVertexLayout* PicaSceneFrame::ResolveVertexLayout(
    std::span<const PicaNriPackedVertexBinding> bindings, std::span<const PicaNriPackedVertexAttribute> attributes) {
    Impl& frame = *impl_;
    if (const PicaResolvedVertexLayout* last = frame.LastVertexLayoutFor(bindings, attributes)) {
        return last;
    }
    // Every later exit goes through here, so that the last layout and the bytes of the lists that
    // led to it change together.
    const auto found = [&](const PicaResolvedVertexLayout* layout) {
        frame.lastVertexLayout = layout;
        KeepBytes(bindings, frame.lastVertexBindingBytes);
        KeepBytes(attributes, frame.lastVertexAttributeBytes);
        return layout;
    };
    const auto same = [&](const PicaResolvedVertexLayout& layout) {
        // Passing both ends makes std::equal return false for lists of different length instead of
        // reading past the shorter one.
        return std::equal(layout.bindings.begin(), layout.bindings.end(), bindings.begin(), bindings.end()) &&
               std::equal(layout.attributes.begin(), layout.attributes.end(), attributes.begin(), attributes.end());
    };
    if (frame.lastVertexLayout != nullptr && same(*frame.lastVertexLayout)) {
        return found(frame.lastVertexLayout);
    }
    const std::uint64_t identity = HashVertexLayout(bindings, attributes);
    // Different layouts can share a hash, so each hash has a list, compared in full. An unknown
    // hash creates an empty list, which the new layout then joins.
    auto& collisions = frame.vertexLayoutCatalog[identity];
    for (const auto& layout : collisions) {
        if (same(*layout)) {
            return found(layout.get());
        }
    }
    auto layout = std::make_unique<PicaResolvedVertexLayout>();
    layout->identity = identity;
    layout->bindings.assign(bindings.begin(), bindings.end());
    layout->attributes.assign(attributes.begin(), attributes.end());
    collisions.push_back(std::move(layout));
    ++frame.vertexLayoutsCreated;
    // The local pointer is empty after the move, so the address is taken from the list. Growing
    // the list moves the owning pointers, not the layouts, and addresses handed out earlier stay
    // valid.
    return found(collisions.back().get());
}

}  // namespace Frelk::Wexor
