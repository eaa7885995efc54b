// Generated fragment shaders run on lavapipe: for a table of combiner programs over the primary colour,
// the stage constants, the buffer colour and three 1x1 textures, all on the k/255 grid, the specialised
// shader, the parametric shader and the CPU evaluation give the same RGBA8 bytes; each alpha function
// discards exactly when its comparison fails (the pixel keeps the clear colour); fog 5 mixes the fog
// colour in at a known depth, flipped or not; the shadow-map output writes (depth24 << 8) | penumbra.
// The uniform record is packed into the block as the renderer packs it: the three depth members
// inserted after "alpha_reference".

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/shaders/PicaTevProgram.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/pica/shaders/TevRandomPrograms.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;

constexpr std::uint32_t kTextureTexels[3] = {0xFF20A040u, 0x80C01060u, 0x4000FFB0u};  // RGBA8, red low

float Byte(std::uint32_t word, int channel) {
    return static_cast<float>((word >> (8 * channel)) & 0xFFu) / 255.0f;
}

// A byte as the GPU sees it: the shaders round the primary colour to a byte and scale it by the float
// nearest 1/255, and lavapipe converts RGBA8 texels the same way; that is not always the quotient Byte
// gives (192 / 255 is one ulp below 192 * (1 / 255)). The CPU evaluation takes its inputs unchanged, and
// add signed lands halfway between two bytes, so the comparison must start from the same bits: with the
// quotients, about one random program in 200 differs by one step of its scale.
float ShaderRoundedByte(std::uint32_t word, int channel) {
    return static_cast<float>((word >> (8 * channel)) & 0xFFu) * (1.0f / 255.0f);
}

// A full-screen triangle whose outputs are constants: the primary colour, texture coordinates at the
// texel centre, w = 1 and a unit normal quaternion and view. Without `primary` the colour is the vertex
// attribute at location 0, and each three vertices from the first make a triangle; a program that reads no
// primary colour still consumes the attribute (as the point size, which triangles ignore), since the
// pipeline's vertex input is shared and an attribute nobody reads raises a validation warning.
std::vector<std::uint32_t> VertexShader(const std::vector<std::uint32_t>& fragment, const float* primary) {
    static constexpr const char* kOutputs[] = {"vec4", "vec2", "vec2", "vec2", "float", "vec4", "vec3"};
    static constexpr const char* kValues[] = {
        "", "vec2(0.5)", "vec2(0.5)", "vec2(0.5)", "1.0", "vec4(0.0, 0.0, 0.0, 1.0)", "vec3(0.0, 0.0, 1.0)"};
    std::string text = "#version 450\n";
    std::string body;
    const std::vector<std::uint32_t> locations = vulkan::SpirvInputLocations(fragment);
    if (primary == nullptr && std::find(locations.begin(), locations.end(), 0u) == locations.end()) {
        body += "    gl_PointSize = a_primary.x;\n";
    }
    // The fragment inputs that survived compilation: an output nobody reads raises a validation warning.
    for (std::uint32_t location : locations) {
        const std::string name = "v" + std::to_string(location);
        text += "layout(location=" + std::to_string(location) + ") out " + kOutputs[location] + " " + name + ";\n";
        std::string value = kValues[location];
        if (location == 0) {
            value = primary == nullptr
                        ? "a_primary"
                        : "vec4(" + std::to_string(primary[0]) + ", " + std::to_string(primary[1]) + ", " +
                              std::to_string(primary[2]) + ", " + std::to_string(primary[3]) + ")";
        }
        body += "    " + name + " = " + value + ";\n";
    }
    if (primary == nullptr) {
        text += "layout(location=0) in vec4 a_primary;\n";
    }
    text +=
        "void main() {\n    int corner_index = gl_VertexIndex % 3;\n"
        "    vec2 corner = vec2((corner_index << 1) & 2, corner_index & 2);\n"
        "    gl_Position = vec4(corner * 2.0 - 1.0, 0.5, 1.0);\n" +
        body + "}\n";
    std::vector<std::uint32_t> words;
    EXPECT_TRUE(CompilesToValidSpirv(text, ShaderStage::Vertex, "fragment_feed.vert", &words));
    return words;
}

struct GpuResult {
    bool ok = false;
    std::uint8_t rgba[4] = {};
    std::uint32_t shadow_texel = 0;
};

class FragmentRun {
public:
    FragmentRun() : runner_(MakeRunner()) {}

    // Draws one pixel with `shader`; the primary colour is given as bytes.
    GpuResult Draw(const WexorPicaGeneratedFragmentShader& shader, const WexorPicaFragmentUniformState& record,
                   const float primary[4], float depth, std::uint32_t shadow_texel = 0) {
        GpuResult result;
        if (runner_ == nullptr) return result;
        vulkan::OffscreenDraw draw;
        // Each text is compiled once: the parametric one serves every case.
        std::vector<std::uint32_t>& spirv = compiled_[shader.source_identity.source_id];
        if (spirv.empty() && !CompilesToValidSpirv(shader.source, ShaderStage::Fragment, "fragment_run.frag", &spirv)) {
            ADD_FAILURE() << "fragment shader does not compile";
            return result;
        }
        draw.fragment_spirv = spirv;
        draw.vertex_spirv = VertexShader(draw.fragment_spirv, primary);
        draw.uniform_binding = 4;
        draw.storage_binding = 6;
        draw.uniform_data = PackFragmentUniformBlock(record, 0.0f, depth);  // pica_depth = depth everywhere
        for (std::uint32_t unit = 0; unit < 3; ++unit)
            draw.rgba8_images.push_back({unit + 1, 1, 1, {kTextureTexels[unit]}});
        if (shader.source.find("pica_shadow_buffer") != std::string::npos) {
            draw.storage_image = vulkan::OffscreenUintImage{5, 1, 1, {shadow_texel}};
        }
        vulkan::OffscreenImage image;
        std::string error;
        if (!runner_->Draw(draw, image, &error)) {
            ADD_FAILURE() << error;
            return result;
        }
        for (int c = 0; c < 4; ++c)
            result.rgba[c] = image.Byte(0, 0, c);
        if (!image.storage_image_texels.empty()) result.shadow_texel = image.storage_image_texels[0];
        result.ok = true;
        return result;
    }

    // One pixel of a pass: the shader, its uniform record and the primary colour as a vertex attribute.
    struct Part {
        const WexorPicaGeneratedFragmentShader* shader = nullptr;
        const WexorPicaFragmentUniformState* record = nullptr;
        std::array<float, 4> primary{};
    };

    // Draws every part and reads each back at its index. Lavapipe compiles a pipeline's code when it first
    // draws, on its device's one queue thread, so the shader texts are dealt out to several devices whose
    // passes run at the same time; each pass draws its parts in one render pass with one readback, part k
    // of a pass into pixel (k % 8, k / 8) of an 8-pixel-wide image with its own window of the uniform buffer
    // and its own vertices. Parts of one shader text share its pipeline, so a text is compiled and built once
    // however many parts draw it.
    std::vector<GpuResult> DrawParts(const std::vector<Part>& parts) {
        std::vector<GpuResult> results(parts.size());
        if (runner_ == nullptr || parts.empty()) return results;
        // Passes by shader text. The text most parts draw (the parametric one, the longest compile) has a
        // pass of its own when it is shared; the others are dealt out in the order they first appear.
        std::map<std::uint64_t, std::size_t> parts_of_text;
        for (const Part& part : parts)
            ++parts_of_text[part.shader->source_identity.source_id];
        const auto shared = std::max_element(parts_of_text.begin(), parts_of_text.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
        std::map<std::uint64_t, std::size_t> pass_of_text;
        std::size_t first_dealt = 0;
        if (shared->second > 1) {
            pass_of_text[shared->first] = 0;
            first_dealt = 1;
        }
        std::size_t dealt = 0;
        std::vector<std::vector<std::size_t>> passes(kDevices);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const std::uint64_t text = parts[k].shader->source_identity.source_id;
            auto [at, added] = pass_of_text.emplace(text, 0);
            if (added) at->second = first_dealt + dealt++ % (kDevices - first_dealt);
            passes[at->second].push_back(k);
        }
        // The texts are compiled here, once each; only the passes run on the devices' threads.
        std::vector<vulkan::OffscreenDraw> draws(kDevices);
        for (std::size_t pass = 0; pass < kDevices; ++pass) {
            if (!passes[pass].empty() && !BuildPass(parts, passes[pass], draws[pass])) return results;
        }
        // Pass 0 draws on the single draws' device.
        runners_.resize(kDevices - 1);
        for (std::size_t pass = 1; pass < kDevices; ++pass) {
            if (passes[pass].empty() || runners_[pass - 1] != nullptr) continue;
            runners_[pass - 1] = MakeRunner();
            if (runners_[pass - 1] == nullptr) return results;
        }
        std::vector<vulkan::OffscreenImage> images(kDevices);
        std::vector<std::string> errors(kDevices);
        std::vector<std::thread> threads;
        for (std::size_t pass = 0; pass < kDevices; ++pass) {
            if (passes[pass].empty()) continue;
            vulkan::OffscreenVulkanRunner* runner = pass == 0 ? runner_.get() : runners_[pass - 1].get();
            threads.emplace_back([&, pass, runner] { runner->Draw(draws[pass], images[pass], &errors[pass]); });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (std::size_t pass = 0; pass < kDevices; ++pass) {
            if (!errors[pass].empty()) {
                ADD_FAILURE() << "pass " << pass << ": " << errors[pass];
                continue;
            }
            for (std::size_t i = 0; i < passes[pass].size(); ++i) {
                GpuResult& result = results[passes[pass][i]];
                for (int c = 0; c < 4; ++c)
                    result.rgba[c] =
                        images[pass].Byte(static_cast<std::uint32_t>(i % 8), static_cast<std::uint32_t>(i / 8), c);
                result.ok = true;
            }
        }
        return results;
    }

private:
    // Devices that draw the passes of DrawParts at the same time.
    static constexpr std::size_t kDevices = 8;

    // A pass of many pipelines on a loaded machine can take minutes: the runner says so every half minute
    // and fails, naming the test and the wait, only when it has not finished in ten.
    static std::unique_ptr<vulkan::OffscreenVulkanRunner> MakeRunner() {
        std::string error;
        std::unique_ptr<vulkan::OffscreenVulkanRunner> runner = vulkan::OffscreenVulkanRunner::Create(&error);
        if (runner == nullptr) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        runner->SetDeviceWait(std::chrono::minutes(10), std::chrono::seconds(30));
        return runner;
    }

    // The draw of one pass: the parts at `indexes`, in order.
    bool BuildPass(const std::vector<Part>& parts, const std::vector<std::size_t>& indexes,
                   vulkan::OffscreenDraw& draw) {
        draw.width = 8;
        draw.height = static_cast<std::uint32_t>((indexes.size() + 7) / 8);
        draw.uniform_binding = 4;
        draw.storage_binding = 6;
        for (std::uint32_t unit = 0; unit < 3; ++unit)
            draw.rgba8_images.push_back({unit + 1, 1, 1, {kTextureTexels[unit]}});
        draw.vertex_stride = 16;
        draw.vertex_attributes = {{0, 4, 0}};
        std::map<std::uint64_t, std::uint32_t> pipelines;  // source id -> the part's `shaders` value
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            const Part& source = parts[indexes[i]];
            const WexorPicaGeneratedFragmentShader& shader = *source.shader;
            const auto [pipeline, added] =
                pipelines.emplace(shader.source_identity.source_id, static_cast<std::uint32_t>(pipelines.size()));
            if (added) {
                const std::vector<std::uint32_t>* fragment = Compiled(shader);
                if (fragment == nullptr) return false;
                vulkan::OffscreenShaderPair pair{FeedFor(*fragment), *fragment};
                if (pipeline->second == 0) {
                    draw.vertex_spirv = std::move(pair.vertex_spirv);
                    draw.fragment_spirv = std::move(pair.fragment_spirv);
                } else {
                    draw.part_shaders.push_back(std::move(pair));
                }
            }
            for (int corner = 0; corner < 3; ++corner) {
                const auto* bytes = reinterpret_cast<const std::byte*>(source.primary.data());
                draw.vertex_data.insert(draw.vertex_data.end(), bytes, bytes + 16);
            }
            vulkan::OffscreenDrawPart part;
            part.uniform_data = PackFragmentUniformBlock(*source.record, 0.0f, 0.5f);
            part.shaders = pipeline->second;
            part.first_vertex = static_cast<std::uint32_t>(3 * i);
            part.x = static_cast<std::uint32_t>(i % 8);
            part.y = static_cast<std::uint32_t>(i / 8);
            draw.parts.push_back(std::move(part));
        }
        return true;
    }

    // The SPIR-V of the shader's text, compiled and validated once per text; null when it does not compile.
    const std::vector<std::uint32_t>* Compiled(const WexorPicaGeneratedFragmentShader& shader) {
        std::vector<std::uint32_t>& spirv = compiled_[shader.source_identity.source_id];
        if (spirv.empty() &&
            !CompilesToValidSpirv(shader.source, ShaderStage::Fragment, "fragment_parts.frag", &spirv)) {
            ADD_FAILURE() << "fragment shader does not compile";
            return nullptr;
        }
        return &spirv;
    }

    // The vertex shader feeding the primary colour attribute to the fragment inputs the shader reads, one
    // per set of inputs: most specialised programs read the same few.
    const std::vector<std::uint32_t>& FeedFor(const std::vector<std::uint32_t>& fragment) {
        std::vector<std::uint32_t>& feed = feeds_[vulkan::SpirvInputLocations(fragment)];
        if (feed.empty()) feed = VertexShader(fragment, nullptr);
        return feed;
    }

    std::map<std::vector<std::uint32_t>, std::vector<std::uint32_t>> feeds_;
    std::unique_ptr<vulkan::OffscreenVulkanRunner> runner_;                // the single draws'
    std::vector<std::unique_ptr<vulkan::OffscreenVulkanRunner>> runners_;  // DrawParts' other devices
    std::map<std::uint64_t, std::vector<std::uint32_t>> compiled_;
};

struct BothModes {
    FragmentShaderBuild specialised;
    FragmentShaderBuild parametric;
};

BothModes GenerateBoth(const WexorPicaDrawPacket& packet) {
    BothModes both{
        FragmentShaderDraw::GenerateFrom(packet, WexorPicaTevMode::Specialized, WexorPicaShaderBuildPurpose::Draw),
        FragmentShaderDraw::GenerateFrom(packet, WexorPicaTevMode::Parametric, WexorPicaShaderBuildPurpose::Draw)};
    EXPECT_TRUE(both.specialised.ok) << both.specialised.error;
    EXPECT_TRUE(both.parametric.ok) << both.parametric.error;
    return both;
}

FragmentShaderDraw TexturedDraw() {
    FragmentShaderDraw draw;
    draw.Texture(0, true).Texture(1, true).Texture(2, true);
    return draw;
}

// Random combiner programs, each drawn with its specialised shader and with the parametric one, in passes
// that several devices draw at once, and each pixel against the CPU evaluation. The parametric text is the
// same for every program, so its 64 draws share one pipeline and differ only in their uniform windows;
// every specialised text gets one pipeline of its own. The primary colour is a vertex attribute, so one
// vertex shader serves every program that reads the same inputs.
TEST(PicaFragmentShaderLavapipe, SpecialisedParametricAndCpuCombinersAgree) {
    WEXOR_REQUIRE_LAVAPIPE("pica_fragment_shader_lavapipe_combiners");
    constexpr std::size_t kPrograms = 64;
    FragmentRun run;
    TevRandom random(4110);
    struct Program {
        BothModes both;
        std::array<float, 4> primary{};
        std::array<long, 4> expected{};
    };
    std::vector<Program> programs;
    while (programs.size() < kPrograms) {
        auto packet = std::make_unique<WexorPicaDrawPacket>(TexturedDraw().Packet());
        auto& r = packet->registers;
        random.WriteSupportedStages(r);
        r[0x0E0] &= 0xFF00u;  // buffer updates only: no fog
        for (std::uint32_t base : kTevStageBases)
            r[base + 3] = random.Word();
        r[0x0FD] = random.Word();
        Program program{GenerateBoth(*packet)};
        ASSERT_TRUE(program.both.specialised.ok && program.both.parametric.ok);

        Frelk::RendererDuomar::PicaTevProgram tev;
        ASSERT_EQ(Frelk::RendererDuomar::DecodePicaTevProgram(r, tev), 0u);
        const WexorPicaFragmentUniformState& record = program.both.specialised.shader->uniforms;
        Frelk::RendererDuomar::PicaTevInputs inputs;
        const std::uint32_t primary_word = random.Word();
        for (int c = 0; c < 4; ++c) {
            program.primary[c] = Byte(primary_word, c);
            inputs.primary[c] = ShaderRoundedByte(primary_word, c);
            inputs.buffer_color[c] = record.combiner_buffer_color[c];
            for (int unit = 0; unit < 3; ++unit)
                inputs.textures[unit][c] = ShaderRoundedByte(kTextureTexels[unit], c);
            for (int stage = 0; stage < 6; ++stage)
                inputs.constants[stage][c] = record.tev_constants[stage][c];
        }
        const auto expected = Frelk::RendererDuomar::EvaluatePicaTevProgram(tev, inputs);
        for (int c = 0; c < 4; ++c)
            program.expected[c] = std::lround(expected[c] * 255.0f);
        programs.push_back(std::move(program));
    }
    // Specialised draws first, then the parametric ones: pixels 0..63 and 64..127.
    std::vector<FragmentRun::Part> parts;
    for (const Program& program : programs) {
        const FragmentShaderBuild& build = program.both.specialised;
        parts.push_back({build.shader.get(), &build.shader->uniforms.Get(), program.primary});
    }
    for (const Program& program : programs) {
        // One text serves every program, which is what lets them share one pipeline.
        ASSERT_EQ(program.both.parametric.shader->source, programs.front().both.parametric.shader->source);
        const FragmentShaderBuild& build = program.both.parametric;
        parts.push_back({build.shader.get(), &build.shader->uniforms.Get(), program.primary});
    }
    const std::vector<GpuResult> results = run.DrawParts(parts);
    for (std::size_t k = 0; k < kPrograms; ++k) {
        const GpuResult& specialised = results[k];
        const GpuResult& parametric = results[kPrograms + k];
        ASSERT_TRUE(specialised.ok && parametric.ok);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(specialised.rgba[c], programs[k].expected[c]) << "program " << k << " specialised channel " << c;
            EXPECT_EQ(parametric.rgba[c], programs[k].expected[c]) << "program " << k << " parametric channel " << c;
        }
    }
}

TEST(PicaFragmentShaderLavapipe, AlphaFunctionsDiscardWhenTheComparisonFails) {
    WEXOR_REQUIRE_LAVAPIPE("pica_fragment_shader_lavapipe_alpha");
    FragmentRun run;
    const auto passes = [](unsigned function, int alpha, int reference) {
        static constexpr bool (*kCompare[])(int, int) = {
            [](int, int) { return false; },      [](int, int) { return true; },
            [](int a, int b) { return a == b; }, [](int a, int b) { return a != b; },
            [](int a, int b) { return a < b; },  [](int a, int b) { return a <= b; },
            [](int a, int b) { return a > b; },  [](int a, int b) { return a >= b; }};
        return kCompare[function](alpha, reference);
    };
    constexpr int kReference = 0x80;
    for (unsigned function = 0; function < 8; ++function) {
        FragmentShaderDraw draw;
        draw.OnlyStage0({TevSources(0, 0, 0, 0, 0, 0), 0, 0, 0}).AlphaTest(true, function, kReference);
        const auto packet = std::make_unique<WexorPicaDrawPacket>(draw.Packet());
        const BothModes both = GenerateBoth(*packet);
        if (!both.specialised.ok || !both.parametric.ok) continue;
        for (int alpha : {0x40, 0x80, 0xC0}) {
            SCOPED_TRACE(::testing::Message() << "function " << function << " alpha " << alpha);
            const float primary[4] = {1.0f, 1.0f, 1.0f, static_cast<float>(alpha) / 255.0f};
            const std::uint8_t expected_alpha = passes(function, alpha, kReference) ? alpha : 0;
            for (const FragmentShaderBuild* build : {&both.specialised, &both.parametric}) {
                const GpuResult result = run.Draw(*build->shader, build->shader->uniforms, primary, 0.5f);
                ASSERT_TRUE(result.ok);
                EXPECT_EQ(result.rgba[3], expected_alpha);
                EXPECT_EQ(result.rgba[0], expected_alpha ? 255 : 0);
            }
        }
    }
}

TEST(PicaFragmentShaderLavapipe, FogMixesTheFogColourAtAKnownDepth) {
    WEXOR_REQUIRE_LAVAPIPE("pica_fragment_shader_lavapipe");
    FragmentRun run;
    // Depth 0.25 reads entry 32 (even: the xy half of element 16); flipped, 0.75 reads entry 96.
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flipped" : "plain");
        FragmentShaderDraw draw;
        draw.OnlyStage0({TevSources(0, 0, 0, 0, 0, 0), 0, 0, 0}).Fog(5, flip);
        const auto packet = std::make_unique<WexorPicaDrawPacket>(draw.Packet());
        const BothModes both = GenerateBoth(*packet);
        if (!both.specialised.ok || !both.parametric.ok) continue;
        WexorPicaFragmentUniformState record = both.specialised.shader->uniforms;
        record.fog_color = {0.0f, 1.0f, 0.0f, 0.0f};
        record.fog_lut[16] = {0.25f, 0.0f, 1.0f, 0.0f};  // entry 32: factor 0.25; entry 33: 1
        record.fog_lut[48] = {0.75f, 0.0f, 1.0f, 0.0f};  // entry 96: factor 0.75
        const float primary[4] = {1.0f, 0.0f, 0.0f, 0.6f};
        const float factor = flip ? 0.75f : 0.25f;
        // mix(fog, colour, factor): red = factor, green = 1 - factor, alpha untouched.
        const long red = std::lround(factor * 255.0f);
        const long green = std::lround((1.0f - factor) * 255.0f);
        for (const FragmentShaderBuild* build : {&both.specialised, &both.parametric}) {
            WexorPicaFragmentUniformState uniforms = record;
            uniforms.fragment_control = build->shader->uniforms->fragment_control;
            const GpuResult result = run.Draw(*build->shader, uniforms, primary, 0.25f);
            ASSERT_TRUE(result.ok);
            EXPECT_EQ(result.rgba[0], red);
            EXPECT_EQ(result.rgba[1], green);
            EXPECT_EQ(result.rgba[2], 0);
            EXPECT_EQ(result.rgba[3], std::lround(0.6f * 255.0f));
        }
    }
}

TEST(PicaFragmentShaderLavapipe, ShadowOutputWritesDepthAndPenumbraIntoTheImage) {
    WEXOR_REQUIRE_LAVAPIPE("pica_fragment_shader_lavapipe");
    FragmentRun run;
    FragmentShaderDraw draw;
    draw.OnlyStage0({TevSources(0, 0, 0, 0, 0, 0), 0, 0, 0}).ShadowOutput();
    const auto packet = std::make_unique<WexorPicaDrawPacket>(draw.Packet());
    const BothModes both = GenerateBoth(*packet);
    ASSERT_TRUE(both.specialised.ok && both.parametric.ok);
    const std::uint32_t depth24 = static_cast<std::uint32_t>(0.5f * 16777215.0f);
    struct Case {
        std::uint32_t stored;
        int green;  // byte
        std::uint32_t expected;
    };
    const Case cases[] = {
        // No penumbra: a nearer fragment takes the depth and keeps the stored penumbra.
        {0xFFFFFF00u | 0x90u, 0, depth24 << 8 | 0x90u},
        // A penumbra (divisor 1): the depth stays, the penumbra becomes the smaller one.
        {0xFFFFFF00u | 0x90u, 0x40, 0xFFFFFF00u | 0x40u},
        {0xFFFFFF00u | 0x20u, 0x40, 0xFFFFFF00u | 0x20u},
        // A farther fragment changes nothing.
        {0x10u << 8 | 0x90u, 0, 0x10u << 8 | 0x90u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "stored 0x" << c.stored << " green 0x" << c.green);
        const float primary[4] = {0.0f, static_cast<float>(c.green) / 255.0f, 0.0f, 1.0f};
        for (const FragmentShaderBuild* build : {&both.specialised, &both.parametric}) {
            WexorPicaFragmentUniformState uniforms = build->shader->uniforms;
            uniforms.shadow_bias_constant = 1.0f;
            uniforms.shadow_bias_linear = 0.0f;
            const GpuResult result = run.Draw(*build->shader, uniforms, primary, 0.5f, c.stored);
            ASSERT_TRUE(result.ok);
            EXPECT_EQ(result.shadow_texel, c.expected);
            EXPECT_EQ(result.rgba[1], 0);
        }
    }
}

}  // namespace
