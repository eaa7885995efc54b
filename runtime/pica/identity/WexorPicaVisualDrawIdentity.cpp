// The three identities of a draw plan that draw matching groups draws by: FNV-1a 64 over chosen plan
// fields, little-endian, the raw result kept (no value is reserved).

#include "runtime/pica/identity/WexorPicaVisualDrawIdentity.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <utility>

#include "runtime/pica/memory/WexorPicaPrefetch.h"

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
    void Byte(std::uint8_t byte) { hash_ = (hash_ ^ byte) * kFnvPrime; }

private:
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

// The visual identity hashes one plan, or several side by side: FNV-1a is one multiplication
// per byte, each waiting for the last, so a lone hash leaves the multiplier mostly idle; independent chains
// interleaved byte by byte take little more than the time of one. Each lane's bytes, and so its value, are
// those of the lone hash: a value that is zero in every lane takes the zero-run shortcut in all of them.
template <std::size_t N>
class PlanLanes {
public:
    explicit PlanLanes(std::array<const WexorPicaVulkanDrawPlan*, N> plans) : plans_(plans) {}

    template <typename Field>
    void Add(Field field, std::size_t bytes) {
        std::array<std::uint64_t, N> bits{};
        std::uint64_t any = 0;
        for (std::size_t lane = 0; lane < N; ++lane) {
            bits[lane] = static_cast<std::uint64_t>(field(*plans_[lane]));
            any |= bits[lane];
        }
        if (any == 0) {
            for (IdentityHash& h : hashes_) {
                h.Zeros(bytes);
            }
            return;
        }
        for (std::size_t i = 0; i < bytes; ++i) {
            for (std::size_t lane = 0; lane < N; ++lane) {
                hashes_[lane].Byte(static_cast<std::uint8_t>(bits[lane] >> (8 * i)));
            }
        }
    }
    // Offset (4), stride, component count and the twelve component codes: 18 bytes.
    void AddLoaderLayout(std::size_t index) {
        bool zero = true;
        for (const WexorPicaVulkanDrawPlan* plan : plans_) {
            zero = zero && LoaderLayoutIsZero(plan->drawState.loaders[index]);
        }
        if (zero) {
            for (IdentityHash& h : hashes_) {
                h.Zeros(18);
            }
            return;
        }
        Add([index](const WexorPicaVulkanDrawPlan& p) { return p.drawState.loaders[index].offset; }, 4);
        Add([index](const WexorPicaVulkanDrawPlan& p) { return p.drawState.loaders[index].stride; }, 1);
        Add([index](const WexorPicaVulkanDrawPlan& p) { return p.drawState.loaders[index].component_count; }, 1);
        for (std::size_t c = 0; c < 12; ++c) {
            Add([index, c](const WexorPicaVulkanDrawPlan& p) { return p.drawState.loaders[index].components[c]; }, 1);
        }
    }
    IdentityHash& Lane(std::size_t lane) { return hashes_[lane]; }

private:
    std::array<const WexorPicaVulkanDrawPlan*, N> plans_;
    std::array<IdentityHash, N> hashes_{};
};

// Everything before the textures, whose count differs between plans.
template <std::size_t N>
void AddVisualHead(PlanLanes<N>& h) {
    using Plan = WexorPicaVulkanDrawPlan;
    h.Add([](const Plan& p) { return p.domain; }, 1);
    h.Add([](const Plan& p) { return p.layer; }, 1);
    h.Add([](const Plan& p) { return p.provenance; }, 1);
    h.Add([](const Plan& p) { return p.sourcePc; }, 4);
    h.Add([](const Plan& p) { return p.nativeValue; }, 4);
    h.Add([](const Plan& p) { return p.nativeProjectedShadow; }, 1);
    h.Add([](const Plan& p) { return p.nativeActorGeometry; }, 1);
    h.Add([](const Plan& p) { return p.nativeActorIdentity; }, 8);
    h.Add([](const Plan& p) { return p.temporalIdentity.owner; }, 8);
    h.Add([](const Plan& p) { return p.temporalIdentity.instance; }, 8);
    h.Add([](const Plan& p) { return p.temporalIdentity.part; }, 8);
    h.Add([](const Plan& p) { return p.temporalIdentity.slot; }, 8);
    h.Add([](const Plan& p) { return p.temporalIdentity.lifetime; }, 8);
    h.Add([](const Plan& p) { return p.isolatedLighting; }, 1);
    h.Add([](const Plan& p) { return p.vertexShader.key; }, 8);
    h.Add([](const Plan& p) { return p.fragmentShader.state_key; }, 8);
    h.Add([](const Plan& p) { return p.indexed; }, 1);
    h.Add([](const Plan& p) { return p.indicesAre16Bit; }, 1);
    h.Add([](const Plan& p) { return p.vertexCount; }, 4);
    h.Add([](const Plan& p) { return p.drawState.attribute_base_address; }, 4);
    h.Add([](const Plan& p) { return p.drawState.index_address; }, 4);
    h.Add([](const Plan& p) { return p.drawState.base_vertex; }, 4);
    for (std::size_t l = 0; l < std::tuple_size_v<decltype(WexorPicaDecodedDrawState::loaders)>; ++l) {
        h.Add([l](const Plan& p) { return p.drawState.loaders[l].address; }, 4);
        h.AddLoaderLayout(l);
    }
}

std::uint64_t FinishVisualIdentity(IdentityHash& h, const WexorPicaVulkanDrawPlan& plan) {
    for (const WexorPicaVulkanTextureBinding& texture : plan.textures) {
        h.Add(texture.unit, 1);
        h.Add(texture.state.physical_address, 4);
        h.Add(texture.state.width, 2);
        h.Add(texture.state.height, 2);
        h.Add(U8(texture.state.format), 1);
        h.Add(U8(texture.state.type), 1);
    }
    AddFramebuffer(h, plan.drawState, false);
    return h.Value();
}

}  // namespace

std::uint64_t ComputeWexorPicaVisualDrawIdentity(const WexorPicaVulkanDrawPlan& plan) {
    PlanLanes<1> h({&plan});
    AddVisualHead(h);
    return FinishVisualIdentity(h.Lane(0), plan);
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
    constexpr std::size_t kLanes = 2;  // four measured no faster
    std::vector<std::uint64_t> identities(plans.size());
    std::size_t i = 0;
    for (; i + kLanes <= plans.size(); i += kLanes) {
        // The next plans' fields are fetched while these are hashed; the texture records, which a plan
        // points at, once the plan itself has arrived.
        for (std::size_t ahead = i + kLanes; ahead < std::min(i + 2 * kLanes, plans.size()); ++ahead) {
            PrefetchWexorPicaVisualDrawIdentityFields(plans[ahead]);
        }
        std::array<const WexorPicaVulkanDrawPlan*, kLanes> lanes{};
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            lanes[lane] = &plans[i + lane];
            if (!lanes[lane]->textures.empty()) {
                __builtin_prefetch(lanes[lane]->textures.data());
            }
        }
        PlanLanes<kLanes> h(lanes);
        AddVisualHead(h);
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            identities[i + lane] = FinishVisualIdentity(h.Lane(lane), *lanes[lane]);
        }
    }
    for (; i < plans.size(); ++i) {
        identities[i] = ComputeWexorPicaVisualDrawIdentity(plans[i]);
    }
    return identities;
}

void PrefetchWexorPicaVisualDrawIdentityFields(const WexorPicaVulkanDrawPlan& plan) {
    __builtin_prefetch(&plan.domain);
    __builtin_prefetch(&plan.temporalIdentity);
    __builtin_prefetch(&plan.vertexShader.key);
    __builtin_prefetch(&plan.fragmentShader.state_key);
    __builtin_prefetch(&plan.vertexCount);
    __builtin_prefetch(&plan.drawState.attribute_base_address);
    __builtin_prefetch(&plan.drawState.width);
    PrefetchWexorPicaBytes<sizeof(plan.drawState.loaders)>(plan.drawState.loaders.data());
}

}  // namespace WexorNativeGame
