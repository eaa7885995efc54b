// Visual identities kept by draw position and taken over for plans whose hashed fields are byte-equal.

#include "runtime/pica/identity/WexorPicaVisualDrawIdentityMemo.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "runtime/pica/identity/WexorPicaVisualDrawIdentity.h"
#include "runtime/pica/memory/WexorPicaPrefetch.h"

namespace WexorNativeGame {

namespace {

// A loader's offset, address, stride, component count and component codes lie one after the other from
// its start without padding: its hashed members are one run of bytes (the tail padding stays out).
using Loader = WexorPicaVertexLoader;
constexpr std::size_t kLoaderRunBytes = offsetof(Loader, components) + sizeof(Loader::components);
static_assert(offsetof(Loader, offset) == 0 && offsetof(Loader, address) == 4 && offsetof(Loader, stride) == 8 &&
              offsetof(Loader, component_count) == 9 && offsetof(Loader, components) == 10 && kLoaderRunBytes == 22);
static_assert(sizeof(Frelk::RendererDuomar::PicaTemporalIdentity) == 5 * sizeof(std::uint64_t));

constexpr std::size_t kMaxTextures = 3;

// Writes values one after the other, each as its object bytes: equal inputs are equal values member for
// member, with no padding in between to tell equal plans apart.
class InputWriter {
public:
    explicit InputWriter(WexorPicaVisualIdentityInputs& inputs)
        : at_(inputs.data()), end_(inputs.data() + inputs.size()) {}

    template <typename T>
    void Put(const T& value) {
        static_assert(std::has_unique_object_representations_v<T> || std::is_same_v<T, bool> || std::is_enum_v<T>);
        std::memcpy(at_, &value, sizeof(T));
        at_ += sizeof(T);
    }
    void PutRun(const void* bytes, std::size_t count) {
        std::memcpy(at_, bytes, count);
        at_ += count;
    }
    void ZeroRest() { std::memset(at_, 0, static_cast<std::size_t>(end_ - at_)); }

private:
    std::uint8_t* at_;
    std::uint8_t* end_;
};

// The bytes the writer puts down: the head, the loaders, the framebuffer, the texture count and the
// texture units, which must fit in the inputs.
using Plan = WexorPicaVulkanDrawPlan;
using State = WexorPicaDecodedDrawState;
using TextureState = WexorPicaTextureState;
constexpr std::size_t kHeadBytes =
    sizeof(Plan::domain) + sizeof(Plan::layer) + sizeof(Plan::provenance) + sizeof(Plan::sourcePc) +
    sizeof(Plan::nativeValue) + sizeof(Plan::nativeProjectedShadow) + sizeof(Plan::nativeActorGeometry) +
    sizeof(Plan::nativeActorIdentity) + sizeof(Plan::temporalIdentity) + sizeof(Plan::isolatedLighting) +
    sizeof(WexorPicaGeneratedVertexShader::key) + sizeof(WexorPicaGeneratedFragmentShader::state_key) +
    sizeof(Plan::indexed) + sizeof(Plan::indicesAre16Bit) + sizeof(Plan::vertexCount) +
    sizeof(State::attribute_base_address) + sizeof(State::index_address) + sizeof(State::base_vertex);
constexpr std::size_t kFramebufferBytes = sizeof(State::width) + sizeof(State::height) + sizeof(State::color_format) +
                                          sizeof(State::depth_format) + sizeof(State::topology);
constexpr std::size_t kTextureBytes =
    sizeof(WexorPicaVulkanTextureBinding::unit) + sizeof(TextureState::physical_address) + sizeof(TextureState::width) +
    sizeof(TextureState::height) + sizeof(TextureState::format) + sizeof(TextureState::type);
constexpr std::size_t kUsedBytes =
    kHeadBytes + kWexorPicaVertexLoaderCount * kLoaderRunBytes + kFramebufferBytes + 1 + kMaxTextures * kTextureBytes;
static_assert(kUsedBytes <= kWexorPicaVisualIdentityInputBytes);

// The plan fields the memo compares and the memo's own entry, a few draws ahead: plans lie kilobytes
// apart and the entries far from them, beyond what the hardware prefetcher follows. The line counts are
// fixed, so the hints are spelled out.
void PrefetchInputs(const WexorPicaVulkanDrawPlan& plan, const void* entry) {
    PrefetchWexorPicaVisualDrawIdentityFields(plan);
    PrefetchWexorPicaBytes<kWexorPicaVisualIdentityInputBytes>(entry);
}

}  // namespace

bool GatherWexorPicaVisualIdentityInputs(const Plan& plan, WexorPicaVisualIdentityInputs& inputs) {
    if (plan.textures.size() > kMaxTextures) {
        return false;
    }
    InputWriter w(inputs);
    w.Put(plan.domain);
    w.Put(plan.layer);
    w.Put(plan.provenance);
    w.Put(plan.sourcePc);
    w.Put(plan.nativeValue);
    w.Put(plan.nativeProjectedShadow);
    w.Put(plan.nativeActorGeometry);
    w.Put(plan.nativeActorIdentity);
    w.Put(plan.temporalIdentity.owner);
    w.Put(plan.temporalIdentity.instance);
    w.Put(plan.temporalIdentity.part);
    w.Put(plan.temporalIdentity.slot);
    w.Put(plan.temporalIdentity.lifetime);
    w.Put(plan.isolatedLighting);
    w.Put(plan.vertexShader.key);
    w.Put(plan.fragmentShader.state_key);
    w.Put(plan.indexed);
    w.Put(plan.indicesAre16Bit);
    w.Put(plan.vertexCount);
    const WexorPicaDecodedDrawState& state = plan.drawState;
    w.Put(state.attribute_base_address);
    w.Put(state.index_address);
    w.Put(state.base_vertex);
    for (const Loader& loader : state.loaders) {
        w.PutRun(&loader, kLoaderRunBytes);
    }
    w.Put(state.width);
    w.Put(state.height);
    w.Put(state.color_format);
    w.Put(state.depth_format);
    w.Put(state.topology);
    w.Put(static_cast<std::uint8_t>(plan.textures.size()));
    for (const WexorPicaVulkanTextureBinding& texture : plan.textures) {
        w.Put(texture.unit);
        w.Put(texture.state.physical_address);
        w.Put(texture.state.width);
        w.Put(texture.state.height);
        w.Put(texture.state.format);
        w.Put(texture.state.type);
    }
    w.ZeroRest();
    return true;
}

std::vector<std::uint64_t> WexorPicaVisualDrawIdentityMemo::Compute(std::span<const WexorPicaVulkanDrawPlan> plans) {
    constexpr std::size_t kAhead = 2;
    std::vector<std::uint64_t> identities(plans.size());
    entries_.resize(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (i + kAhead < plans.size()) {
            PrefetchInputs(plans[i + kAhead], &entries_[i + kAhead]);
        }
        if (i + 1 < plans.size() && !plans[i + 1].textures.empty()) {
            __builtin_prefetch(plans[i + 1].textures.data());
        }
        const WexorPicaVulkanDrawPlan& plan = plans[i];
        Entry& entry = entries_[i];
        WexorPicaVisualIdentityInputs inputs;
        const bool gathered = GatherWexorPicaVisualIdentityInputs(plan, inputs);
        if (gathered && entry.valid && inputs == entry.inputs) {
            identities[i] = entry.identity;
            continue;
        }
        identities[i] = ComputeWexorPicaVisualDrawIdentity(plan);
        entry.valid = gathered;
        if (gathered) {
            entry.inputs = inputs;
            entry.identity = identities[i];
        }
    }
    return identities;
}

}  // namespace WexorNativeGame
