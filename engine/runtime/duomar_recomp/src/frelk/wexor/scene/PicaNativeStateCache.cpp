// Finding a draw's decoded native states by its uniform hashes, decoding them on a miss.
#include "frelk/wexor/scene/PicaNativeStateCache.h"

namespace Frelk::Wexor {

namespace {

// More distinct uniform sets than a frame draws means the entries are no longer being reused: start over
// rather than grow without bound.
constexpr std::size_t kMaximumEntries = 4096;

// Order matters: swapping two values generally gives another key. Equal arguments make the product
// zero and leave only seed >> 29, so Mix(5, 5) is 0. Such collisions are harmless to the result,
// since DecodeByKey compares the full inputs after finding a key.
std::uint64_t Mix(std::uint64_t seed, std::uint64_t value) {
    return (seed ^ value) * 0x9ddfea08eb382d69ull + (seed >> 29);
}

// The order is fixed by the list beside `present`. Fragment lighting takes two slots, and the
// second is 1 only when it is both present and enabled: vertex lighting, disabled fragment
// lighting, fog and a current transform give {1, 1, 0, 1, 1, 0, 0, 0}.
std::array<std::uint32_t, kPicaNativeStateParts> PartsPresent(const PicaNativeDecodedStates& states) {
    const PicaNativeLightingState& lighting = states.lighting;
    const PicaNativeVertexState& vertex = states.vertex;
    const auto one = [](bool present) { return present ? 1u : 0u; };
    return {one(lighting.vertexLightingPresent),
            one(lighting.fragmentLightingPresent),
            one(lighting.fragmentLightingPresent && lighting.fragmentLightingEnabled),
            one(states.fog.present),
            one(vertex.transformPresent),
            one(vertex.previousTransformPresent),
            one(vertex.skeletonPresent),
            one(vertex.previousSkeletonPresent)};
}

}  // namespace

// Must accept exactly what Matches accepts, or the hint and the table would answer the same draw
// differently. The scalars come first, so the two layout comparisons run only when everything
// cheaper is equal.
bool PicaNativeStateCache::Inputs::operator==(const Inputs& other) const {
    static_assert(sizeof(Inputs) == 424, "compare the new member here and in Matches");
    return vertexHash == other.vertexHash && previousHash == other.previousHash && fragmentHash == other.fragmentHash &&
           vertexSize == other.vertexSize && previousSize == other.previousSize && fragmentSize == other.fragmentSize &&
           hasPrevious == other.hasPrevious && decodeVertexState == other.decodeVertexState && schema == other.schema &&
           lightingEnabled == other.lightingEnabled && fogEnabled == other.fogEnabled &&
           fogDepthFlipped == other.fogDepthFlipped && fogMode == other.fogMode &&
           SamePicaFragmentLightingLayout(lightingLayout, other.lightingLayout) &&
           SamePicaVertexHookLayout(hookLayout, other.hookLayout);
}

// One static object, so the reference outlives the call and Matches builds no layout for each
// record.
const RendererDuomar::PicaVertexShaderHookLayout& PicaNativeStateCache::NoHookLayout() {
    static const RendererDuomar::PicaVertexShaderHookLayout kNoHookLayout{};
    return kNoHookLayout;
}

// The hashes are stored as given, not recomputed from the blocks, so the caller must pass those of
// this description.
PicaNativeStateCache::Inputs PicaNativeStateCache::InputsOf(const PicaSceneDrawRecordDesc& desc,
                                                            std::uint64_t vertexHash, std::uint64_t previousHash,
                                                            std::uint64_t fragmentHash, bool decodeVertexState) {
    const RendererDuomar::PicaFragmentFeatureView& features = desc.resolvedMaterialState.fragmentFeatures;
    Inputs inputs;
    inputs.vertexHash = vertexHash;
    inputs.previousHash = previousHash;
    inputs.fragmentHash = fragmentHash;
    inputs.vertexSize = desc.vertexUniformBytes.size();
    inputs.previousSize = desc.previousVertexUniformBytes.size();
    inputs.fragmentSize = desc.fragmentUniformBytes.size();
    inputs.hasPrevious = desc.hasPreviousVertexUniforms;
    inputs.decodeVertexState = decodeVertexState;
    inputs.schema = features.schema;
    inputs.lightingEnabled = features.lightingEnabled;
    inputs.fogEnabled = features.fogEnabled;
    inputs.fogDepthFlipped = features.fogDepthFlipped;
    inputs.fogMode = features.fogMode;
    inputs.lightingLayout = features.lightingLayout;
    // Without vertex decoding the layout keeps its default, so draws that differ only in their
    // hooks share one entry.
    if (decodeVertexState) {
        inputs.hookLayout = desc.VertexHooks();
    }
    return inputs;
}

const PicaNativeDecodedStates& PicaNativeStateCache::DecodeByKey(
    const PicaSceneDrawRecordDesc& desc, std::uint64_t vertexHash, std::uint64_t previousHash,
    std::uint64_t fragmentHash, bool decodeVertexState, PicaNativeCameraCache& cameras, Hint& hint,
    const RendererDuomar::PicaVertexShaderHookLayout* fixed) {
    const Inputs inputs = InputsOf(desc, vertexHash, previousHash, fragmentHash, decodeVertexState);
    // Programs that share their uniform blocks differ in their hook layouts; the layout's text size and
    // main body offsets keep their entries apart instead of replacing one another draw after draw.
    const RendererDuomar::PicaVertexShaderHookLayout& hooks = inputs.hookLayout;
    // The flags are packed into one word: lighting on, fog mode 5, vertex decoding on and hook
    // flags 2 give 1 | 10 | 16 | 512 = 539.
    const std::uint64_t key =
        Mix(Mix(Mix(Mix(Mix(vertexHash, previousHash), fragmentHash), inputs.lightingEnabled | inputs.fogMode << 1 |
                                                                          std::uint64_t{inputs.decodeVertexState} << 4 |
                                                                          std::uint64_t{hooks.flags} << 8),
                hooks.source_size),
            hooks.main_begin ^ hooks.main_end << 24);
    if (const auto found = entries_.find(key); found != entries_.end() && found->second.inputs == inputs) {
        // The inputs just compared equal, so the fixed layout equals the kept one too. A null
        // leaves any earlier pointer, which still holds because the inputs did not change.
        if (fixed != nullptr) {
            found->second.hookLayoutEqualTo = fixed;
        }
        hint = {&found->second, epoch_};
        return found->second.states;
    }
    // Runs before the insertion: with 4096 entries held, the next miss empties the table and
    // leaves one. The new epoch makes Decode reject old hints before following their pointers;
    // references returned earlier end here as well.
    if (entries_.size() >= kMaximumEntries) {
        entries_.clear();
        ++epoch_;
    }
    ++decoded_;
    // Either a new entry or one whose inputs differ under the same key. The latter is overwritten
    // in place, so every field has to be set again below. Other slots' hints to it still point at
    // a live entry, and growth of the map does not move it.
    Entry& entry = entries_[key];
    entry.inputs = inputs;
    entry.lightingScalesAreNumbers = PicaLightingScalesAreNumbers(inputs.lightingLayout);
    // A null here also drops the pointer that belonged to replaced inputs.
    entry.hookLayoutEqualTo = fixed;  // the kept layout is the description's
    const PicaNativeDrawEnvironment environment = DecodePicaNativeDrawEnvironment(
        desc.vertexUniformBytes, desc.fragmentUniformBytes, desc.resolvedMaterialState.fragmentFeatures);
    entry.states.lighting = environment.lighting;
    entry.states.fog = environment.fog;
    // The default state clears what a reused entry held before.
    entry.states.vertex =
        decodeVertexState ? DecodePicaNativeVertexState(desc.vertexUniformBytes, desc.previousVertexUniformBytes,
                                                        desc.hasPreviousVertexUniforms, desc.VertexHooks(), &cameras)
                          : PicaNativeVertexState{};
    // Incremented first, so decoded states start at version 1 and 0 remains the mark of states
    // never decoded.
    entry.states.version = ++lastVersion_;
    // Reads the lighting, fog and vertex states, so it must follow their assignment.
    entry.states.present = PartsPresent(entry.states);
    hint = {&entry, epoch_};
    return entry.states;
}

}  // namespace Frelk::Wexor
