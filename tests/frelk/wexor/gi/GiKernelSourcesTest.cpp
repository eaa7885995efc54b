// The GI kernel texts: every source compiles and validates with and without the shading define, the pass's
// kernel list, the bindings of the kernels with their own layouts against the layout tables, and the
// parameter blocks' offsets against the C++ records, all with glslangValidator's reflection as the oracle.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiKernelLayouts.h"
#include "frelk/wexor/gi/DiffuseGiNormalCodecGlsl.h"
#include "frelk/wexor/gi/kernels/DiffuseGiGatherShaders.h"
#include "frelk/wexor/gi/kernels/DiffuseGiHierarchyShaders.h"
#include "frelk/wexor/gi/kernels/M4ShaderParams.h"
#include "frelk/wexor/gi/kernels/DiffuseGiKernelPieces.h"
#include "frelk/wexor/gi/kernels/DiffuseGiOutputShader.h"
#include "frelk/wexor/gi/kernels/DiffuseGiPassKernels.h"
#include "frelk/wexor/gi/kernels/DiffuseGiTemporalFilterShaders.h"
#include "frelk/wexor/gi/kernels/DiffuseGiUpsampleShader.h"
#include "frelk/wexor/gi/kernels/GatherShaderParams.h"
#include "frelk/wexor/gi/temporal/FilterParams.h"
#include "frelk/wexor/gi/temporal/TemporalParams.h"
#include "tests/frelk/wexor/gi/support/GlslReflection.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::ReflectCompute;
using wexor::test::gi::ReflectedKind;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;
using wexor::test::vulkan::TargetEnvironment;

// Treats kernel sources as plain strings that the tests search, compare, compile and reflect; no
// kernel is dispatched. EverySource collects the texts for the compile test, while the order and
// binding tests index the list from BuildDiffuseGiPassKernels by position. For bindings,
// ReflectCompute's result is compared through KindOf with a descriptor type table; for parameter
// blocks, the reflected byte offsets are compared with offsetof. The tests keep no shared mutable
// state of their own. This constant is the exact define line, newline included, by which the order
// test recognises a shaded text.
constexpr const char* kDefine = "#define DGI_SHADING 1\n";

// The name serves both as the trace label and as the name passed to the compiler, so a failure
// points at one variant, such as pack.shading.
struct NamedSource {
    std::string name;
    std::string text;
};

// Yields 25 texts: eight switchable sources in two variants each make 16, and nine more follow the
// loop. A new builder has to be added here by hand to be covered by the compile test.
std::vector<NamedSource> EverySource() {
    std::vector<NamedSource> out;
    for (const bool shading : {false, true}) {
        const std::string suffix = shading ? ".shading" : ".plain";
        out.push_back({"normal" + suffix, BuildDiffuseGiNormalShader(shading)});
        out.push_back({"level0" + suffix, BuildDiffuseGiHierarchyLevel0Shader(shading)});
        out.push_back({"reduce" + suffix, BuildDiffuseGiHierarchyReduceShader(shading)});
        out.push_back({"gather_m4" + suffix, BuildDiffuseGiGatherM4Shader(shading)});
        out.push_back({"pack" + suffix, BuildDiffuseGiPackShader(shading)});
        out.push_back({"temporal" + suffix, BuildDiffuseGiTemporalShader(shading)});
        out.push_back({"filter" + suffix, BuildDiffuseGiFilterShader(shading)});
        // The library alone has no main: a stub entry makes it a module the validator accepts.
        out.push_back({"gather_functions" + suffix, DiffuseGiGatherFunctionsGlsl(shading) + "\nvoid main() {\n}\n"});
    }
    // This builder takes no switch and is listed in one form, without a shading counterpart.
    out.push_back({"guide_update", BuildDiffuseGiGuideUpdateShader()});
    out.push_back({"plain_gather", BuildDiffuseGiGatherShader()});
    // The plain gather, unit, output and upsample builders have no shading parameter, so their
    // second variant is made by inserting the define into the finished text.
    out.push_back({"plain_gather.shading", WithShadingDefine(BuildDiffuseGiGatherShader())});
    out.push_back({"unit", BuildDiffuseGiUnitShader()});
    out.push_back({"unit.shading", WithShadingDefine(BuildDiffuseGiUnitShader())});
    out.push_back({"output", BuildDiffuseGiOutputShader()});
    out.push_back({"output.shading", WithShadingDefine(BuildDiffuseGiOutputShader())});
    out.push_back({"upsample", BuildDiffuseGiUpsampleShader()});
    out.push_back({"upsample.shading", WithShadingDefine(BuildDiffuseGiUpsampleShader())});
    return out;
}

TEST(GiKernelSources, EverySourceCompilesAndValidatesWithAndWithoutTheShadingDefine) {
    for (const NamedSource& source : EverySource()) {
        SCOPED_TRACE(source.name);
        // rfind with start position 0 can match only at the front, so this is a prefix test. GLSL
        // lets nothing but white space and comments precede the version directive, and
        // WithShadingDefine relies on that line ending at the first newline.
        EXPECT_EQ(source.text.rfind("#version 450\n", 0), 0u);
        // An EXPECT keeps the loop going after a failure, so one run reports all the variants that
        // fail to compile.
        EXPECT_TRUE(CompilesToValidSpirv(source.text, ShaderStage::Compute, source.name, nullptr,
                                         TargetEnvironment::Vulkan1_2));
    }
}

TEST(GiKernelSources, PassKernelsAreTheNineInOrderWithTheShadingVariants) {
    const std::vector<PassKernelSource> kernels = BuildDiffuseGiPassKernels();
    // Position matters here: entry i has to be the file name of the kernel whose enumerator has
    // the value i.
    const char* names[] = {"diffuse_gi_normal.comp",
                           "diffuse_gi_hierarchy_level0.comp",
                           "diffuse_gi_hierarchy_reduce.comp",
                           "diffuse_gi_gather.comp",
                           "diffuse_gi_pack.comp",
                           "diffuse_gi_temporal.comp",
                           "diffuse_gi_filter.comp",
                           "diffuse_gi_output.comp",
                           "diffuse_gi_upsample.comp"};
    // This has to be an ASSERT, because the loop below indexes names with positions taken from the
    // kernel list.
    ASSERT_EQ(kernels.size(), kPassKernelCount);
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // The enumerator's numeric value equals its place in the list. Reordering the enum or the
        // list alone breaks this, and with it the fixed positions used further down and in the
        // binding test.
        EXPECT_EQ(static_cast<std::size_t>(kernels[i].kernel), i);
        EXPECT_STREQ(kernels[i].fileName, names[i]);
        // Kernels 0 to 6 are the switchable builders called with the switch on; 7 and 8 have no switch.
        const bool shaded = kernels[i].source.find(kDefine) != std::string::npos;
        EXPECT_EQ(shaded, i < 7);
        if (shaded) {
            // The version line is 13 characters long, so the define must start at offset 13,
            // directly after the newline. A define placed later could come after code that already
            // tests it.
            EXPECT_EQ(kernels[i].source.find(kDefine), std::string("#version 450\n").size());
        }
    }
    // Comparing whole texts ties a position to its builder; the file name check above would not
    // notice two sources being swapped.
    EXPECT_EQ(kernels[0].source, BuildDiffuseGiNormalShader(true));
    EXPECT_EQ(kernels[4].source, BuildDiffuseGiPackShader(true));
    EXPECT_EQ(kernels[3].source, BuildDiffuseGiGatherM4Shader(true));
    // Entry 3 carries the general name diffuse_gi_gather.comp, yet its text is the M4 gather. This
    // line makes sure that the plain gather with the define added is not what the pass gets.
    EXPECT_NE(kernels[3].source, WithShadingDefine(BuildDiffuseGiGatherShader()));
    EXPECT_EQ(kernels[5].source, BuildDiffuseGiTemporalShader(true));
    EXPECT_EQ(kernels[6].source, BuildDiffuseGiFilterShader(true));
}

TEST(GiKernelSources, TemporalAndFilterShareOnePrefixAndOnlyTheTemporalKernelCarriesTheCodec) {
    const std::string temporal = BuildDiffuseGiTemporalShader(false);
    const std::string filter = BuildDiffuseGiFilterShader(false);
    // The plain texts have no shading tests and no codec.
    EXPECT_EQ(temporal.find("bool smooth_normals("), std::string::npos);
    // The helper is looked for by the start of its definition, so a plain text fails as soon as
    // the shading code leaks out of its guard.
    EXPECT_EQ(filter.find("bool smooth_normals("), std::string::npos);
    EXPECT_EQ(temporal.find(DiffuseGiNormalCodecGlsl()), std::string::npos);
    const std::size_t shared = std::string("#version 450\n").size();
    // The first function that is not part of the common prefix marks where that prefix ends.
    // Without the ASSERT below, a renamed function would give npos and substr would compare the
    // two complete texts.
    const std::size_t end = temporal.find("bool compatible(");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(temporal.substr(0, end), filter.substr(0, end));
    // Guards the comparison above against being trivial: two texts that agree in nothing but their
    // version line would otherwise pass.
    EXPECT_GT(end, shared);
    const std::string shadedTemporal = BuildDiffuseGiTemporalShader(true);
    const std::string shadedFilter = BuildDiffuseGiFilterShader(true);
    // These two lines fix the order crease helper, codec, parameter block. npos is the largest
    // size_t, so a missing codec would pass the first comparison but fail the second.
    EXPECT_LT(shadedTemporal.find("bool smooth_crease("), shadedTemporal.find(DiffuseGiNormalCodecGlsl()));
    EXPECT_LT(shadedTemporal.find(DiffuseGiNormalCodecGlsl()), shadedTemporal.find("uniform TemporalParams"));
    EXPECT_NE(shadedFilter.find("bool smooth_crease("), std::string::npos);
    // The shaded filter takes the crease helper but not the codec, which is the difference between
    // the two kernels that this test pins.
    EXPECT_EQ(shadedFilter.find(DiffuseGiNormalCodecGlsl()), std::string::npos);
}

TEST(GiKernelSources, ShadingDefineGoesAfterTheFirstNewlineOrAtTheStart) {
    // The cases cover a normal source, a text without a newline, an empty text and a newline at
    // index 0. For the last, the insertion point is index 1, so the define lands between the
    // newline and rest; with no newline at all it goes to the front.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"#version 450\nvoid main() {}\n", "#version 450\n#define DGI_SHADING 1\nvoid main() {}\n"},
        {"no newline", "#define DGI_SHADING 1\nno newline"},
        {"", "#define DGI_SHADING 1\n"},
        {"\nrest", "\n#define DGI_SHADING 1\nrest"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithShadingDefine(c.text), c.expected) << c.text;
        // Both functions must give the same result for all four inputs, so callers can use either
        // one.
        EXPECT_EQ(WithShading(c.text), c.expected) << c.text;
    }
}

TEST(GiKernelSources, PlainGatherAndUnitKernelNeverCarryTheDefine) {
    // The searched string leaves out the value, so a define with a number other than 1 would also
    // be caught.
    EXPECT_EQ(BuildDiffuseGiGatherShader().find("#define DGI_SHADING"), std::string::npos);
    EXPECT_EQ(BuildDiffuseGiUnitShader().find("#define DGI_SHADING"), std::string::npos);
    // The library the accelerated gather starts from is the plain gather without its main.
    EXPECT_EQ(BuildDiffuseGiGatherShader().rfind(DiffuseGiGatherFunctionsGlsl(false), 0), 0u);
}

TEST(GiKernelSources, UpsampleSourceIsHeaderThenCodecThenBody) {
    const std::string text = BuildDiffuseGiUpsampleShader();
    // The codec is searched for as one whole block of text, so this also proves that it was
    // inserted unchanged.
    const std::size_t codec = text.find(DiffuseGiNormalCodecGlsl());
    ASSERT_NE(codec, std::string::npos);
    // The parameter block must be present as well as early: if it were missing, find would return
    // npos, which is not less than codec.
    EXPECT_LT(text.find("uniform UpsampleParams"), codec);
    EXPECT_GT(text.find("void main()"), codec);
}

// Folds Vulkan descriptor types into the kinds that reflection can tell apart. A dynamic uniform
// buffer looks the same as a plain one in GLSL, because the offset is supplied when the set is
// bound, so both map to UniformBuffer. Whatever is not listed counts as a storage buffer, so a
// table that gains another sort of descriptor needs its own case here.
ReflectedKind KindOf(VkDescriptorType type) {
    switch (type) {
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
            return ReflectedKind::UniformBuffer;
        case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
            return ReflectedKind::StorageImage;
        default:
            return ReflectedKind::StorageBuffer;
    }
}

// Checks one kernel against a table in which the binding number is the index; N is deduced from
// the table's length. The table may describe more bindings than the kernel uses, which is why the
// live count is passed separately: the reduce kernel is checked against the same kGatherTypes as
// the M4 gather, but with 3 bindings in place of 14.
template <std::size_t N>
void ExpectBindingsOfTable(const std::string& source, const std::string& name,
                           const std::array<VkDescriptorType, N>& table, std::size_t expectedLive) {
    SCOPED_TRACE(name);
    const auto reflection = ReflectCompute(source, name);
    // A failed reflection ends this helper but not the calling test, so the remaining kernels are
    // still checked.
    ASSERT_TRUE(reflection.ok) << reflection.log;
    // The count catches a binding that was dropped or added, which the type loop below cannot see,
    // since it visits just the bindings that were found.
    EXPECT_EQ(reflection.bindings.size(), expectedLive) << reflection.log;
    for (const auto& [binding, kind] : reflection.bindings) {
        // The bound is settled before table[binding] is read. A negative binding would become a
        // huge size_t and fail here too.
        ASSERT_LT(static_cast<std::size_t>(binding), N) << "binding " << binding;
        EXPECT_EQ(kind, KindOf(table[binding])) << "binding " << binding;
    }
}

TEST(GiKernelSources, DeclaredBindingsHaveTheirLayoutTablesTypes) {
    const std::vector<PassKernelSource> kernels = BuildDiffuseGiPassKernels();
    // The normal kernel reads 0, 1, 2, 4 and 13 (not the radiance); the pack kernel 0, 1, 2, 4, 6, 7, 13, 14.
    ExpectBindingsOfTable(kernels[0].source, "normal", kGatherTypes, 5);
    // The pack kernel has its own table, although it shares several binding numbers with the
    // gather layout.
    ExpectBindingsOfTable(kernels[4].source, "pack", kPackTypes, 8);
    // Five are the parameter block, the colour and geometry buffers and the two output images. The
    // upsample kernel below adds the guide and the two shading buffers, which makes eight.
    ExpectBindingsOfTable(kernels[7].source, "output", kOutputTypes, 5);
    ExpectBindingsOfTable(kernels[8].source, "upsample", kUpsampleTypes, 8);
    ExpectBindingsOfTable(BuildDiffuseGiGatherShader(), "plain_gather", kGatherTypes, 7);
    // The level-0 kernel reads 0 to 4 and writes 8 and 9 from 7; the reduce kernel only uses 7 to 9.
    ExpectBindingsOfTable(kernels[1].source, "level0", kGatherTypes, 8);
    // The plain variant has the same count as the shaded one, so the define must not change which
    // bindings this kernel uses.
    ExpectBindingsOfTable(BuildDiffuseGiHierarchyLevel0Shader(false), "level0_plain", kGatherTypes, 8);
    ExpectBindingsOfTable(kernels[2].source, "reduce", kGatherTypes, 3);
    // The accelerated gather uses all fourteen (the guide table, records and noise ranks included); without the
    // shading define it has no binding 13.
    ExpectBindingsOfTable(kernels[3].source, "gather_m4", kGatherTypes, 14);
    ExpectBindingsOfTable(BuildDiffuseGiGatherM4Shader(false), "gather_m4_plain", kGatherTypes, 13);
    // The temporal kernel reads and writes all of its layout, the shading normals only in the shading variant;
    // likewise the filter.
    ExpectBindingsOfTable(kernels[5].source, "temporal", kTemporalTypes, 13);
    ExpectBindingsOfTable(BuildDiffuseGiTemporalShader(false), "temporal_plain", kTemporalTypes, 12);
    ExpectBindingsOfTable(kernels[6].source, "filter", kFilterTypes, 7);
    ExpectBindingsOfTable(BuildDiffuseGiFilterShader(false), "filter_plain", kFilterTypes, 6);
}

// Guards the byte copy of a C++ record into a uniform buffer. GLSL aligns block members by its own
// layout rules, so a member added, removed or reordered on one side would shift the later ones
// without a compile error. M4Params is listed for both the gather and the level 0 kernel, so both
// are held to the same record.
TEST(GiKernelSources, ParameterBlockOffsetsMatchTheRecords) {
    const struct {
        std::string source;
        const char* block;
        // The string is the member's name in GLSL and the number its offset in C++. A member left
        // out of this list is not checked, so a new field should be added here as well.
        std::vector<std::pair<const char*, std::size_t>> members;
    } cases[] = {
        {BuildDiffuseGiNormalShader(true),
         "GatherParams",
         {{"buffer_viewport", offsetof(GatherShaderParams, buffer_viewport)},
          {"extent_counts", offsetof(GatherShaderParams, extent_counts)},
          {"modes", offsetof(GatherShaderParams, modes)},
          {"view_x", offsetof(GatherShaderParams, view_x)},
          {"view_y", offsetof(GatherShaderParams, view_y)},
          {"depth", offsetof(GatherShaderParams, depth)},
          {"gather", offsetof(GatherShaderParams, gather)},
          {"radial", offsetof(GatherShaderParams, radial)},
          {"sequence", offsetof(GatherShaderParams, sequence)},
          {"strata", offsetof(GatherShaderParams, strata)},
          {"strata_scale", offsetof(GatherShaderParams, strata_scale)}}},
        {BuildDiffuseGiGatherM4Shader(true),
         "M4Params",
         {{"features", offsetof(M4ShaderParams, features)},
          {"level", offsetof(M4ShaderParams, level)},
          {"hierarchy", offsetof(M4ShaderParams, hierarchy)},
          {"guide", offsetof(M4ShaderParams, guide)},
          {"noise", offsetof(M4ShaderParams, noise)},
          {"noise_scale", offsetof(M4ShaderParams, noise_scale)},
          {"build", offsetof(M4ShaderParams, build)},
          {"guide_rates", offsetof(M4ShaderParams, guide_rates)}}},
        {BuildDiffuseGiHierarchyLevel0Shader(true),
         "M4Params",
         {{"features", offsetof(M4ShaderParams, features)},
          {"level", offsetof(M4ShaderParams, level)},
          {"hierarchy", offsetof(M4ShaderParams, hierarchy)},
          {"guide", offsetof(M4ShaderParams, guide)},
          {"noise", offsetof(M4ShaderParams, noise)},
          {"noise_scale", offsetof(M4ShaderParams, noise_scale)},
          {"build", offsetof(M4ShaderParams, build)},
          {"guide_rates", offsetof(M4ShaderParams, guide_rates)}}},
        {BuildDiffuseGiOutputShader(),
         "OutputParams",
         {{"extent", offsetof(OutputShaderParams, extent)},
          {"viewport", offsetof(OutputShaderParams, viewport)},
          {"limits", offsetof(OutputShaderParams, limits)}}},
        {BuildDiffuseGiUpsampleShader(),
         "UpsampleParams",
         {{"output_extent", offsetof(UpsampleShaderParams, output_extent)},
          {"work", offsetof(UpsampleShaderParams, work)},
          {"output_x", offsetof(UpsampleShaderParams, output_x)},
          {"output_y", offsetof(UpsampleShaderParams, output_y)},
          {"work_x", offsetof(UpsampleShaderParams, work_x)},
          {"work_y", offsetof(UpsampleShaderParams, work_y)},
          {"surface", offsetof(UpsampleShaderParams, surface)}}},
        {BuildDiffuseGiTemporalShader(true),
         "TemporalParams",
         {{"extent", offsetof(TemporalParams, extent)},
          {"modes", offsetof(TemporalParams, modes)},
          {"view_x", offsetof(TemporalParams, view_x)},
          {"view_y", offsetof(TemporalParams, view_y)},
          {"prev_x", offsetof(TemporalParams, prev_x)},
          {"prev_y", offsetof(TemporalParams, prev_y)},
          {"rot0", offsetof(TemporalParams, rot0)},
          {"rot1", offsetof(TemporalParams, rot1)},
          {"rot2", offsetof(TemporalParams, rot2)},
          {"motion", offsetof(TemporalParams, motion)},
          {"accumulate", offsetof(TemporalParams, accumulate)},
          {"change", offsetof(TemporalParams, change)},
          {"geometry", offsetof(TemporalParams, geometry)},
          {"moving", offsetof(TemporalParams, moving)}}},
        {BuildDiffuseGiFilterShader(true),
         "FilterParams",
         {{"extent", offsetof(FilterParams, extent)},
          {"view_x", offsetof(FilterParams, view_x)},
          {"view_y", offsetof(FilterParams, view_y)},
          {"weights", offsetof(FilterParams, weights)},
          {"normals", offsetof(FilterParams, normals)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        // The block name also labels the reflection run, so the log of the two M4Params cases
        // carries the same name.
        const auto reflection = ReflectCompute(c.source, c.block);
        ASSERT_TRUE(reflection.ok) << reflection.log;
        for (const auto& [member, offset] : c.members) {
            // Reflection keys its offsets by block and member, for example GatherParams.view_x.
            const std::string key = std::string(c.block) + "." + member;
            // The presence check comes first because at would throw for an unknown key; this way
            // the failure shows the key and the reflection log.
            ASSERT_TRUE(reflection.offsets.contains(key)) << key << "\n" << reflection.log;
            EXPECT_EQ(static_cast<std::size_t>(reflection.offsets.at(key)), offset) << key;
        }
    }
}

}  // namespace
