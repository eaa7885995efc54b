#pragma once
// The nine compute kernels of the diffuse GI pass, in dispatch-table order, with the file names the
// compiler and messages know them by.
#include <cstdint>
#include <string>
#include <vector>

namespace Frelk::Renderer::DiffuseGi {

enum class PassKernel : std::uint8_t {
    Normal = 0,
    HierarchyLevel0 = 1,
    HierarchyReduce = 2,
    Gather = 3,
    Pack = 4,
    Temporal = 5,
    Filter = 6,
    Output = 7,
    Upsample = 8,
};

inline constexpr std::uint32_t kPassKernelCount = 9;

struct PassKernelSource {
    PassKernel kernel = PassKernel::Normal;
    const char* fileName = "";
    std::string source;
};

// Every switchable builder is called with the shading variant on: the pass turns the behaviour on and
// off through its parameter blocks' flag bits, so one set of pipelines serves every setting.
std::vector<PassKernelSource> BuildDiffuseGiPassKernels();

}  // namespace Frelk::Renderer::DiffuseGi
