// The three identities of a draw plan that draw matching groups draws by: FNV-1a 64 over chosen plan
// fields, little-endian, the raw result kept (no value is reserved).

#include "runtime/pica/identity/WexorPicaVisualDrawIdentity.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

namespace WexorNativeGame {

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// kFnvPrime to the power n, modulo 2^64.
constexpr std::uint64_t FnvPrimePower(std::size_t n) {
    std::uint64_t power = 1;
    for (std::size_t i = 0; i < n; ++i) {
        power *= kFnvPrime;
    }
    return power;
}

// FNV-1a 64 over little-endian values. A zero byte only multiplies by the prime, so a run of n zero bytes
// is one multiplication by the prime's n-th power: plans are full of zero fields, and hashing them byte by
// byte would dominate the matching.
class IdentityHash {
public:
    template <typename T>
    void Add(T value, std::size_t bytes) {
        const auto bits = static_cast<std::uint64_t>(value);
        if (bits == 0) {
            Zeros(bytes);
            return;
        }
        for (std::size_t i = 0; i < bytes; ++i) {
            Byte(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    void Zeros(std::size_t bytes) {
        static constexpr std::array<std::uint64_t, 23> kPowers = [] {
            std::array<std::uint64_t, 23> powers{};
            for (std::size_t n = 0; n < powers.size(); ++n) {
                powers[n] = FnvPrimePower(n);
            }
            return powers;
        }();
        for (; bytes >= kPowers.size(); bytes -= kPowers.size() - 1) {
            hash_ *= kPowers.back();
        }
        hash_ *= kPowers[bytes];
    }
    void Bytes(const std::vector<std::uint8_t>& bytes) {
        for (const std::uint8_t byte : bytes) {
            Byte(byte);
        }
    }
    std::uint64_t Value() const { return hash_; }

private:
    void Byte(std::uint8_t byte) { hash_ = (hash_ ^ byte) * kFnvPrime; }
    std::uint64_t hash_ = 0x14650fb0739d0383ULL;
};

template <typename E>
std::uint8_t U8(E value) {
    return static_cast<std::uint8_t>(value);
}

void AddShaderKeys(IdentityHash& h, const WexorPicaVulkanDrawPlan& plan) {
    h.Add(plan.vertexShader.key, 8);
    h.Add(plan.fragmentShader.state_key, 8);
}

void AddVertexAttributes(IdentityHash& h, const WexorPicaVulkanDrawPlan& plan) {
    for (const WexorPicaVulkanVertexAttribute& attribute : plan.vertexAttributes) {
        h.Add(attribute.location, 1);
        h.Add(attribute.binding, 1);
        h.Add(attribute.format, 1);
        h.Add(attribute.componentCount, 1);
        h.Add(attribute.offset, 2);
    }
}

// The twelve component codes as two words, so comparing or zero-testing them is two loads, not a
// byte loop or a library call per loader.
std::pair<std::uint64_t, std::uint32_t> ComponentWords(const WexorPicaVertexLoader& loader) {
    static_assert(sizeof(loader.components) == 12);
    std::uint64_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, loader.components.data(), sizeof(low));
    std::memcpy(&high, loader.components.data() + sizeof(low), sizeof(high));
    return {low, high};
}

bool LoaderLayoutIsZero(const WexorPicaVertexLoader& loader) {
    const auto [low, high] = ComponentWords(loader);
    return (loader.offset | loader.stride | loader.component_count | low | high) == 0;
}

// Offset (4), stride, component count and the twelve component codes: 18 bytes.
void AddLoaderLayout(IdentityHash& h, const WexorPicaVertexLoader& loader) {
    if (LoaderLayoutIsZero(loader)) {
        h.Zeros(18);
        return;
    }
    h.Add(loader.offset, 4);
    h.Add(loader.stride, 1);
    h.Add(loader.component_count, 1);
    for (const std::uint8_t component : loader.components) {
        h.Add(component, 1);
    }
}

void AddFramebuffer(IdentityHash& h, const WexorPicaDecodedDrawState& decoded, bool withFlip) {
    h.Add(decoded.width, 2);
    h.Add(decoded.height, 2);
    h.Add(U8(decoded.color_format), 1);
    h.Add(U8(decoded.depth_format), 1);
    if (withFlip) {
        h.Add(decoded.flipped, 1);
    }
    h.Add(decoded.topology, 1);
}

// Plans lie kilobytes apart, too far apart for the hardware prefetcher to follow, so the fields the
// visual identity reads of the next plan are fetched while the current one is hashed; the
// texture records, which the plan points at, one plan later, once the plan itself has arrived.
void PrefetchIdentityFields(const WexorPicaVulkanDrawPlan& plan) {
    __builtin_prefetch(&plan.domain);
    __builtin_prefetch(&plan.temporalIdentity);
    __builtin_prefetch(&plan.vertexShader.key);
    __builtin_prefetch(&plan.fragmentShader.state_key);
    __builtin_prefetch(&plan.vertexCount);
    __builtin_prefetch(&plan.drawState.attribute_base_address);
    __builtin_prefetch(&plan.drawState.width);
    const auto* loaders = reinterpret_cast<const char*>(plan.drawState.loaders.data());
    for (std::size_t offset = 0; offset < sizeof(plan.drawState.loaders); offset += 64) {
        __builtin_prefetch(loaders + offset);
    }
}

}  // namespace

std::uint64_t ComputeWexorPicaVisualDrawIdentity(const WexorPicaVulkanDrawPlan& plan) {
    IdentityHash h;
    h.Add(plan.domain, 1);
    h.Add(plan.layer, 1);
    h.Add(plan.provenance, 1);
    h.Add(plan.sourcePc, 4);
    h.Add(plan.nativeValue, 4);
    h.Add(plan.nativeProjectedShadow, 1);
    h.Add(plan.nativeActorGeometry, 1);
    h.Add(plan.nativeActorIdentity, 8);
    const Frelk::RendererDuomar::PicaTemporalIdentity& id = plan.temporalIdentity;
    for (const std::uint64_t member : {id.owner, id.instance, id.part, id.slot, id.lifetime}) {
        h.Add(member, 8);
    }
    h.Add(plan.isolatedLighting, 1);
    AddShaderKeys(h, plan);
    h.Add(plan.indexed, 1);
    h.Add(plan.indicesAre16Bit, 1);
    h.Add(plan.vertexCount, 4);
    const WexorPicaDecodedDrawState& decoded = plan.drawState;
    h.Add(decoded.attribute_base_address, 4);
    h.Add(decoded.index_address, 4);
    h.Add(decoded.base_vertex, 4);
    for (const WexorPicaVertexLoader& loader : decoded.loaders) {
        h.Add(loader.address, 4);
        AddLoaderLayout(h, loader);
    }
    for (const WexorPicaVulkanTextureBinding& texture : plan.textures) {
        h.Add(texture.unit, 1);
        h.Add(texture.state.physical_address, 4);
        h.Add(texture.state.width, 2);
        h.Add(texture.state.height, 2);
        h.Add(U8(texture.state.format), 1);
        h.Add(U8(texture.state.type), 1);
    }
    AddFramebuffer(h, decoded, false);
    return h.Value();
}

std::uint64_t ComputeStructuralDrawIdentity(const WexorPicaVulkanDrawPlan& plan) {
    IdentityHash h;
    AddShaderKeys(h, plan);
    h.Add(plan.indexed, 1);
    h.Add(plan.indicesAre16Bit, 1);
    h.Add(static_cast<std::uint32_t>(plan.baseVertex), 4);
    h.Add(plan.vertexCount, 4);
    const WexorPicaDecodedDrawState& decoded = plan.drawState;
    h.Add(decoded.attribute_count, 1);
    h.Add(decoded.base_vertex, 4);
    for (const WexorPicaVertexLoader& loader : decoded.loaders) {
        AddLoaderLayout(h, loader);
    }
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        h.Add(binding.binding, 1);
        h.Add(binding.stride, 2);
        h.Add(binding.inputRate, 1);
        h.Add(static_cast<std::uint64_t>(binding.Bytes().size()), 8);
    }
    AddVertexAttributes(h, plan);
    h.Bytes(plan.IndexBytes());
    for (const WexorPicaVulkanTextureBinding& texture : plan.textures) {
        const WexorPicaTextureState& state = texture.state;
        h.Add(texture.unit, 1);
        h.Add(state.enabled, 1);
        h.Add(state.width, 2);
        h.Add(state.height, 2);
        h.Add(U8(state.format), 1);
        h.Add(U8(state.type), 1);
        h.Add(state.wrap_s, 1);
        h.Add(state.wrap_t, 1);
        h.Add(state.min_linear, 1);
        h.Add(state.mag_linear, 1);
    }
    AddFramebuffer(h, decoded, true);
    return h.Value();
}

std::uint64_t ComputePipelineDrawIdentity(const WexorPicaVulkanDrawPlan& plan) {
    IdentityHash h;
    AddShaderKeys(h, plan);
    h.Add(plan.indexed, 1);
    h.Add(plan.indicesAre16Bit, 1);
    h.Add(plan.vertexCount, 4);
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        h.Add(binding.binding, 1);
        h.Add(binding.stride, 2);
        h.Add(binding.inputRate, 1);
    }
    AddVertexAttributes(h, plan);
    for (const WexorPicaVulkanTextureBinding& texture : plan.textures) {
        h.Add(texture.unit, 1);
    }
    AddFramebuffer(h, plan.drawState, true);
    return h.Value();
}

std::vector<std::uint64_t> ComputeWexorPicaVisualDrawIdentities(std::span<const WexorPicaVulkanDrawPlan> plans) {
    std::vector<std::uint64_t> identities;
    identities.reserve(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (i + 2 < plans.size()) {
            PrefetchIdentityFields(plans[i + 2]);
        }
        if (i + 1 < plans.size() && !plans[i + 1].textures.empty()) {
            __builtin_prefetch(plans[i + 1].textures.data());
        }
        identities.push_back(ComputeWexorPicaVisualDrawIdentity(plans[i]));
    }
    return identities;
}

}  // namespace WexorNativeGame
