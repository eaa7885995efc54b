#pragma once

// The key of a compiled PICA shader program: the identities of its two sources, the descriptor schema the
// draw was recorded for, whether the program serves the NRI path (or, for uber programs, the uber marker)
// and how its fragment shader writes the guide outputs. Ordered member by member in this order, every
// value compared unsigned, so programs keep one stable order in their maps.

#include <compare>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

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
    // The same order as <=>, which the program maps ask for on every look-up: stopping at the first word
    // that differs, without forming an ordering per member, costs a fraction of the three-way form.
    bool operator<(const PicaShaderModuleIdentity& other) const {
        if (vertex.source_id != other.vertex.source_id) {
            return vertex.source_id < other.vertex.source_id;
        }
        if (vertex.secondary_hash != other.vertex.secondary_hash) {
            return vertex.secondary_hash < other.vertex.secondary_hash;
        }
        if (vertex.source_size != other.vertex.source_size) {
            return vertex.source_size < other.vertex.source_size;
        }
        if (fragment.source_id != other.fragment.source_id) {
            return fragment.source_id < other.fragment.source_id;
        }
        if (fragment.secondary_hash != other.fragment.secondary_hash) {
            return fragment.secondary_hash < other.fragment.secondary_hash;
        }
        if (fragment.source_size != other.fragment.source_size) {
            return fragment.source_size < other.fragment.source_size;
        }
        if (descriptorSchemaVersion != other.descriptorSchemaVersion) {
            return descriptorSchemaVersion < other.descriptorSchemaVersion;
        }
        if (marker != other.marker) {
            return marker < other.marker;
        }
        // A look-up meets the equal identity too: its layout is told equal in one comparison.
        return !SameLayout(outputLayout, other.outputLayout) && outputLayout < other.outputLayout;
    }
    bool operator==(const PicaShaderModuleIdentity& other) const {
        return vertex == other.vertex && fragment == other.fragment &&
               descriptorSchemaVersion == other.descriptorSchemaVersion && marker == other.marker &&
               SameLayout(outputLayout, other.outputLayout);
    }

private:
    // The layout is all flags without padding, so its bytes are its value: equal layouts are equal bytes,
    // which one comparison of the whole run tells instead of one per flag.
    static bool SameLayout(const OutputLayout& a, const OutputLayout& b) {
        static_assert(std::has_unique_object_representations_v<OutputLayout>);
        return std::memcmp(&a, &b, sizeof(OutputLayout)) == 0;
    }
};

}  // namespace Frelk::RendererDuomar
