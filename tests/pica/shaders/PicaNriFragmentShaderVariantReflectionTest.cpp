// The NRI fragment variant over real generated shaders: each rewrite compiles (shaderc and spirv-val) and
// glslangValidator's reflection of it puts every resource the shader uses at a binding of the descriptor
// contract with the contract's kind, every texture beside its own sampler. Generated texts: plain and
// projective texture 0, the shadow-sampled texture 0 (integer form) and fragment lighting with its lookup
// table; and a generated text with the PBR maps and the three extension samplers written in.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/pica/lighting/RandomLightingStates.h"
#include "tests/pica/support/PicaTempFolder.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test {
namespace {

using namespace Frelk::RendererDuomar;
using WexorNativeGame::WexorPicaTevMode;

// One resource of glslangValidator's reflection.
struct ReflectedResource {
    std::string name;
    std::uint32_t glType = 0;  // 0 for a bare sampler
    // Stays -1 for something without a binding; Reflect leaves such entries out.
    int binding = -1;
    char section = 'u';  // 'u' uniform, 'b' uniform block, 's' storage block
};

// The resources of `source` as glslangValidator reflects them (-q), or a failure with its output.
::testing::AssertionResult Reflect(const std::string& source, const std::string& name,
                                   std::vector<ReflectedResource>& resources) {
    const WexorPicaTest::PicaTempFolder folder("nri_variant_reflection");
    const std::filesystem::path path = folder.Path() / (name + ".frag");
    // The temporary stream closes at the end of the statement, so the shader is on disk before the
    // validator starts.
    std::ofstream(path) << source;
    // The separate-buffers option gives storage blocks a section of their own, which the 's'
    // entries depend on. The redirection sends errors through the same pipe, so the failure text
    // below contains them.
    const std::string command = std::string(WEXOR_GLSLANG_VALIDATOR_PATH) +
                                " -V --target-env vulkan1.1 -q --reflect-separate-buffers -S frag \"" + path.string() +
                                "\" -o /dev/null 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return ::testing::AssertionFailure() << "cannot run " << command;
    }
    std::string output;
    char buffer[4096];
    // Reads until fread returns 0. The output is taken completely before pclose waits for the
    // process, which could otherwise block on a full pipe.
    while (const std::size_t read = std::fread(buffer, 1, sizeof(buffer), pipe)) {
        output.append(buffer, read);
    }
    if (pclose(pipe) != 0) {
        return ::testing::AssertionFailure() << "glslangValidator failed:\n" << output;
    }
    std::istringstream lines(output);
    std::string line;
    // 0 stands for a part of the output that is not of interest. Any other "reflection:" heading
    // resets it, so shader inputs and outputs are not mistaken for resources.
    char section = 0;
    while (std::getline(lines, line)) {
        if (line == "Uniform reflection:") {
            section = 'u';
        } else if (line == "Uniform block reflection:") {
            section = 'b';
        } else if (line == "Buffer block reflection:") {
            section = 's';
        } else if (line.find("reflection:") != std::string::npos) {
            section = 0;
        } else if (section != 0 && line.find(": offset") != std::string::npos) {
            // A line such as "s: offset -1, type 0, size 1, index -1, binding 7" gives the name
            // "s", type 0 and binding 7. The type is printed in hexadecimal without a prefix,
            // hence base 16, and the added 5 and 8 step over "type " and "binding ". Both
            // conversions stop at the comma that follows.
            ReflectedResource resource;
            resource.name = line.substr(0, line.find(':'));
            resource.section = section;
            resource.glType = static_cast<std::uint32_t>(std::stoul(line.substr(line.find("type ") + 5), nullptr, 16));
            resource.binding = std::stoi(line.substr(line.find("binding ") + 8));
            // Members of a uniform block are also listed as uniforms, with binding -1, and are
            // dropped here; the block itself is listed in its own section.
            if (resource.binding >= 0) {
                resources.push_back(resource);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

PicaNriDescriptorKind KindOf(const ReflectedResource& resource) {
    constexpr std::uint32_t kFirstImageType = 0x904C;  // GL_IMAGE_1D .. GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY
    constexpr std::uint32_t kLastImageType = 0x906C;
    // The section is tested before the type, because the type only tells plain uniforms apart.
    // Among these, 0 is a bare sampler, the image range is a storage image, and the rest count as
    // textures, whether integer or float.
    if (resource.section == 'b') return PicaNriDescriptorKind::UniformBuffer;
    if (resource.section == 's') return PicaNriDescriptorKind::StructuredBuffer;
    if (resource.glType == 0) return PicaNriDescriptorKind::Sampler;
    if (resource.glType >= kFirstImageType && resource.glType <= kLastImageType)
        return PicaNriDescriptorKind::StorageImage;
    return PicaNriDescriptorKind::Texture;
}

// The sampler binding that goes with each texture binding of the contract.
const std::map<int, int> kSamplerOfTexture = {{1, 7},   {2, 8},   {3, 9},   {10, 11}, {13, 14}, {18, 21},
                                              {19, 22}, {20, 23}, {24, 25}, {27, 28}, {29, 30}};

// Every reflected resource sits at a fragment binding of the contract with its kind, and every texture has
// its sampler; `expected` bindings must all be among them.
void ExpectContract(const std::string& rewritten, const std::string& name, const std::vector<int>& expected) {
    SCOPED_TRACE(name);
    // Validity comes first, since a shader that does not compile has no reflection to compare. The
    // ASSERT leaves only this function, so the calling test goes on with its next shader.
    ASSERT_TRUE(vulkan::CompilesToValidSpirv(rewritten, vulkan::ShaderStage::Fragment, name + ".frag"));
    std::vector<ReflectedResource> resources;
    ASSERT_TRUE(Reflect(rewritten, name, resources));
    std::map<int, PicaNriDescriptorKind> seen;
    for (const ReflectedResource& resource : resources) {
        const PicaNriDescriptorBinding* entry = nullptr;
        for (const PicaNriDescriptorBinding& candidate : kPicaNriDescriptorBindings) {
            if (static_cast<int>(candidate.binding) == resource.binding) entry = &candidate;
        }
        // An ASSERT and not an EXPECT, because the lines below read through the pointer.
        ASSERT_NE(entry, nullptr) << resource.name << " at binding " << resource.binding;
        EXPECT_EQ(entry->stage, PicaNriDescriptorStage::Fragment) << resource.name;
        EXPECT_EQ(KindOf(resource), entry->kind) << resource.name << " at binding " << resource.binding;
        seen[resource.binding] = KindOf(resource);
    }
    // A second pass, because a sampler may be listed after its texture. A texture at 18, for
    // example, needs something at 21, and a texture binding that the pair table does not know is a
    // failure too.
    for (const auto& [binding, kind] : seen) {
        if (kind != PicaNriDescriptorKind::Texture) continue;
        const auto sampler = kSamplerOfTexture.find(binding);
        ASSERT_NE(sampler, kSamplerOfTexture.end()) << "texture at binding " << binding;
        EXPECT_EQ(seen.count(sampler->second), 1u) << "the texture at binding " << binding << " has no sampler";
    }
    // The loops above judge only what was reflected, so a resource that the rewrite lost would go
    // unnoticed without this list.
    for (const int binding : expected) {
        EXPECT_EQ(seen.count(binding), 1u) << "nothing reflected at binding " << binding;
    }
}

// A draw whose first combiner stage reads all three textures and the fragment lighting's primary colour.
FragmentShaderDraw SamplingDraw(PicaRegisterStateBuilder registers, unsigned texture0Type) {
    FragmentShaderDraw draw(std::move(registers));
    draw.OnlyStage0({TevSources(3, 4, 1, 3, 0, 0), 0, TevPair(1, 0), 0});
    draw.Stage(1, {TevSources(15, 5, 0, 15, 0, 0), 0, TevPair(1, 0), 0});
    // All three texture units are on. The type applies to texture 0 alone; in the case table below
    // 0 is the plain form, 3 the projective and 2 the shadow-sampled one.
    draw.Texture(0, true).Texture(1, true).Texture(2, true).Texture0Type(texture0Type);
    return draw;
}

std::string Generated(const FragmentShaderDraw& draw, const char* name) {
    const FragmentShaderBuild build = draw.Generate(WexorPicaTevMode::Specialized);
    EXPECT_TRUE(build.ok) << name << ": " << build.error;
    return build.shader->source;
}

std::string Rewritten(const std::string& source, const char* name) {
    const PicaNriFragmentShaderVariant variant = BuildPicaNriFragmentShaderVariant(source, kPicaNriDrawExtensions);
    // A failed rewrite is recorded but does not stop the test; the returned source still goes
    // through the caller's checks.
    EXPECT_TRUE(variant.success) << name << ": " << variant.error;
    return variant.source;
}

TEST(PicaNriFragmentShaderVariantReflection, GeneratedShadersReflectToTheContract) {
    struct Case {
        const char* name;
        unsigned texture0Type;
        std::vector<int> expected;
    };
    // The lists hold texture and sampler pairs, 1 with 7, 2 with 8 and 3 with 9, and then 4, which
    // is not a texture and has no partner.
    const Case cases[] = {
        {"texture0_2d", 0, {1, 7, 2, 8, 3, 9, 4}},
        {"texture0_projective", 3, {1, 7, 2, 8, 3, 9, 4}},
        {"texture0_shadow", 2, {1, 7, 2, 8, 3, 9, 4}},
    };
    for (const Case& c : cases) {
        const std::string source = Generated(SamplingDraw({}, c.texture0Type), c.name);
        const std::string rewritten = Rewritten(source, c.name);
        if (c.texture0Type == 2) {
            // KindOf gives Texture for integer and float textures alike, so the reflection cannot
            // show that the shadow form kept its integer type. The rewritten text is searched for
            // it.
            EXPECT_NE(rewritten.find("uniform utexture2D pica_texture0_image;"), std::string::npos);
        }
        ExpectContract(rewritten, c.name, c.expected);
    }
}

TEST(PicaNriFragmentShaderVariantReflection, FragmentLightingWithItsLookupTableReflectsToTheContract) {
    int withTables = 0;
    // Tries up to twelve random lighting states and stops after three whose shader has the lookup
    // table. The seed is part of the name and so appears in failure messages.
    for (std::uint32_t seed = 1; seed <= 12 && withTables < 3; ++seed) {
        const std::string name = "lighting_" + std::to_string(seed);
        const std::string source = Generated(SamplingDraw(LightingRandom(seed).Registers(), 0), name.c_str());
        // The semicolon makes the search match the declaration and not a use inside an expression.
        // States without the table are passed over.
        if (source.find("pica_lighting_lut;") == std::string::npos) continue;
        ++withTables;
        ExpectContract(Rewritten(source, name.c_str()), name, {1, 7, 4, 13, 14});
    }
    // Without this count the test would pass even if no state had produced a table and nothing had
    // been compared.
    EXPECT_EQ(withTables, 3);
}

TEST(PicaNriFragmentShaderVariantReflection, PbrMapsAndExtensionSamplersReflectToTheContract) {
    const FragmentShaderBuild build = SamplingDraw({}, 0).Generate(WexorPicaTevMode::Specialized);
    ASSERT_TRUE(build.ok);
    // The factor 0.0 leaves the colour as it was, while the expression still refers to every added
    // resource; one that is declared but unused could be missing from the reflection.
    const std::string use =
        "    pica_color += 0.0 * (wexor_extension_samples() + surface_lighting.scale + vec4(pbr_seams.values[0]));\n";
    // Each combined sampler has one binding here and has to become a texture and a sampler. The
    // height map is declared at 21, which the pair table gives to the sampler of texture 18, so it
    // cannot stay there; the expected list has the pair 24 and 25 in addition.
    const std::string declarations = R"glsl(layout(set=0,binding=18) uniform sampler2D pbr_normal_map;
layout(set=0,binding=19) uniform sampler2D pbr_orm_map;
layout(set=0,binding=20) uniform sampler2D pbr_emissive_map;
layout(set=0,binding=21) uniform sampler2D pbr_height_map;
layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;
layout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;
layout(set=0,binding=29) uniform sampler2D pica_contact_shadow;
layout(set=0,binding=16,std140) uniform PicaSurfaceLighting { vec4 scale; } surface_lighting;
layout(set=0,binding=26,std430) readonly buffer PicaPbrSeams { float values[]; } pbr_seams;
vec4 wexor_extension_samples() {
    vec2 uv = vec2(0.5);
    return texture(pbr_normal_map, uv) + texture(pbr_orm_map, uv) + texture(pbr_emissive_map, uv) +
           texture(pbr_height_map, uv) + texture(pica_vsm_atlas, uv) + texture(pica_point_shadow_atlas, uv) +
           texture(pica_contact_shadow, uv);
}
)glsl";
    std::string source = build.shader->source;
    // The later position is filled first. Inserting the declarations ahead of main first would
    // move everything behind them, and output_end_offset would then point too early by their
    // length.
    source.insert(build.shader->output_end_offset, use);
    source.insert(build.shader->main_declaration_offset, declarations);
    const std::string rewritten = Rewritten(source, "pbr");
    // KindOf would count a combined sampler as a texture as well, so its absence is checked in the
    // text.
    EXPECT_EQ(rewritten.find("uniform sampler2D"), std::string::npos) << "a combined sampler is left";
    ExpectContract(rewritten, "pbr", {1, 7, 10, 11, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30});
}

}  // namespace
}  // namespace wexor::test
