/*
 * Collects the generated source of each diffuse GI pass into one list, tying a kernel identifier
 * to a file name and its GLSL text. The text is built anew on each call, and the entries stand in
 * the order they are pushed.
 */
#include "frelk/wexor/gi/kernels/DiffuseGiPassKernels.h"

#include "frelk/wexor/gi/kernels/DiffuseGiGatherShaders.h"
#include "frelk/wexor/gi/kernels/DiffuseGiHierarchyShaders.h"
#include "frelk/wexor/gi/kernels/DiffuseGiOutputShader.h"
#include "frelk/wexor/gi/kernels/DiffuseGiTemporalFilterShaders.h"
#include "frelk/wexor/gi/kernels/DiffuseGiUpsampleShader.h"

namespace Frelk::Renderer::DiffuseGi {

std::vector<PassKernelSource> BuildDiffuseGiPassKernels() {
    std::vector<PassKernelSource> kernels;
    kernels.reserve(kPassKernelCount);
    kernels.push_back({PassKernel::Normal, "diffuse_gi_normal.comp", BuildDiffuseGiNormalShader(true)});
    kernels.push_back(
        {PassKernel::HierarchyLevel0, "diffuse_gi_hierarchy_level0.comp", BuildDiffuseGiHierarchyLevel0Shader(true)});
    kernels.push_back(
        {PassKernel::HierarchyReduce, "diffuse_gi_hierarchy_reduce.comp", BuildDiffuseGiHierarchyReduceShader(true)});
    // The accelerated gather runs under the plain gather's file name.
    kernels.push_back({PassKernel::Gather, "diffuse_gi_gather.comp", BuildDiffuseGiGatherM4Shader(true)});
    kernels.push_back({PassKernel::Pack, "diffuse_gi_pack.comp", BuildDiffuseGiPackShader(true)});
    // For the temporal and filter kernels, true selects the variant that also tests shading
    // normals. That variant declares one more storage buffer, yet its parameters can still turn
    // the extra tests off at run time.
    kernels.push_back({PassKernel::Temporal, "diffuse_gi_temporal.comp", BuildDiffuseGiTemporalShader(true)});
    kernels.push_back({PassKernel::Filter, "diffuse_gi_filter.comp", BuildDiffuseGiFilterShader(true)});
    kernels.push_back({PassKernel::Output, "diffuse_gi_output.comp", BuildDiffuseGiOutputShader()});
    kernels.push_back({PassKernel::Upsample, "diffuse_gi_upsample.comp", BuildDiffuseGiUpsampleShader()});
    return kernels;
}

}  // namespace Frelk::Renderer::DiffuseGi
