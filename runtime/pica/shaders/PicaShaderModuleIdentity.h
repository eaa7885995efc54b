#pragma once

// The key of a compiled PICA shader program: the identities of its two sources, the descriptor schema the
// draw was recorded for, whether the program serves the NRI path (or, for uber programs, the uber marker)
// and how its fragment shader writes the guide outputs. Ordered member by member in this order, every
// value compared unsigned, so programs keep one stable order in their maps.

#include <compare>
#include <cstdint>
#include <tuple>

#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace Frelk::RendererDuomar {

template <typename OutputLayout>
struct PicaShaderModuleIdentity {
    PicaShaderSourceIdentity vertex;
    PicaShaderSourceIdentity fragment;
    std::uint32_t descriptorSchemaVersion = 0;
    std::uint8_t marker = 0;
    OutputLayout outputLayout{};

    auto operator<=>(const PicaShaderModuleIdentity& other) const {
        const auto words = [](const PicaShaderModuleIdentity& key) {
            return std::tie(key.vertex.source_id, key.vertex.secondary_hash, key.vertex.source_size,
                            key.fragment.source_id, key.fragment.secondary_hash, key.fragment.source_size,
                            key.descriptorSchemaVersion, key.marker);
        };
        if (const auto order = words(*this) <=> words(other); order != 0) {
            return order;
        }
        return outputLayout <=> other.outputLayout;
    }
    bool operator==(const PicaShaderModuleIdentity&) const = default;
};

}  // namespace Frelk::RendererDuomar
