#pragma once
// Where every parameter block of a diffuse GI frame sits in the pass's one uniform buffer: the gather block,
// one hierarchy block per level, the temporal block, one filter block per level, the output blocks in final
// and neutral mode and the upsample block, each starting on the uniform offset alignment.
#include <cstdint>

namespace Frelk::Renderer::DiffuseGi {

inline constexpr std::uint32_t kPassHierarchyBlocks = 8;
inline constexpr std::uint32_t kPassFilterBlocks = 8;

struct PassParameterLayout {
    std::uint32_t alignment = 16;
    std::uint32_t gather = 0;
    std::uint32_t hierarchy[kPassHierarchyBlocks] = {};
    std::uint32_t temporal = 0;
    std::uint32_t filter[kPassFilterBlocks] = {};
    std::uint32_t output = 0;
    std::uint32_t outputClear = 0;
    std::uint32_t upsample = 0;
    std::uint32_t bytes = 0;  // the end of the upsample block, rounded up to the alignment

    friend bool operator==(const PassParameterLayout&, const PassParameterLayout&) = default;
};

// The alignment is the larger of the requested one and 16 (the std140 row), so 0 asks for the least.
PassParameterLayout MakePassParameterLayout(std::uint32_t requestedAlignment);

}  // namespace Frelk::Renderer::DiffuseGi
