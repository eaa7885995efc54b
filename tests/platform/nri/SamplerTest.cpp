// Samplers made by the stand-in, read by a compute shader on lavapipe: each address mode and the border
// colour decide which texel a coordinate outside [0, 1] returns.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/nri/support/NriTestDevice.h"

namespace wexor::test::nri {
namespace {

using namespace ::nri;
using NriLavapipeSamplers = NriLavapipeTest;

// A texture of two texels in one row is sampled once for each case by a single dispatch. Case i
// uses sampler i, coordinate i and result i throughout.
TEST_F(NriLavapipeSamplers, AddressModesAndBorderColourPickTheExpectedTexel) {
    struct Case {
        const char* name;
        SamplerDesc sampler;
        float u;
        float expected[4];
    };
    // All three axes get the same mode. Filters keep their defaults, which does not blur the
    // inside cases: with two texels the centres lie at 0.25 and 0.75. Repeat turns 1.25 into 0.25,
    // the red centre, and mirroring turns it into 0.75, the green one.
    const auto desc = [](AddressMode mode, BorderColor border) {
        SamplerDesc sampler;
        sampler.u = sampler.v = sampler.w = mode;
        sampler.borderColor = border;
        return sampler;
    };
    // Texel 0 is red, texel 1 green; u = 1.25 is a quarter into the texture again, u = -0.75 left of it.
    const Case cases[] = {
        {"repeat", desc(AddressMode::REPEAT, BorderColor::TRANSPARENT_BLACK), 1.25f, {1, 0, 0, 1}},
        {"mirrored repeat", desc(AddressMode::MIRRORED_REPEAT, BorderColor::TRANSPARENT_BLACK), 1.25f, {0, 1, 0, 1}},
        {"clamp to edge", desc(AddressMode::CLAMP_TO_EDGE, BorderColor::TRANSPARENT_BLACK), -0.75f, {1, 0, 0, 1}},
        {"opaque white border", desc(AddressMode::CLAMP_TO_BORDER, BorderColor::OPAQUE_WHITE), -0.75f, {1, 1, 1, 1}},
        {"opaque black border", desc(AddressMode::CLAMP_TO_BORDER, BorderColor::OPAQUE_BLACK), 1.75f, {0, 0, 0, 1}},
    };
    constexpr std::uint32_t kCases = std::size(cases);
    // The array size 5 and the five Sample lines are written out by hand and must follow kCases
    // when a case is added. The level is given explicitly because a compute shader has no
    // derivatives to choose one from, and 0.5 is the middle of the single row.
    const char* shader = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform texture2D image;
layout(set = 0, binding = 1) uniform sampler samplers[5];
layout(set = 0, binding = 2) readonly buffer Coordinates { float u[]; } coordinates;
layout(set = 0, binding = 3) writeonly buffer Results { vec4 texels[]; } results;
vec4 Sample(int i) { return textureLod(sampler2D(image, samplers[i]), vec2(coordinates.u[i], 0.5), 0.0); }
void main() {
    results.texels[0] = Sample(0);
    results.texels[1] = Sample(1);
    results.texels[2] = Sample(2);
    results.texels[3] = Sample(3);
    results.texels[4] = Sample(4);
}
)";
    auto texture = MakeTexture({TextureType::TEXTURE_2D, TextureUsage::SHADER_RESOURCE, Format::RGBA8_UNORM, 2, 1});
    auto upload = MakeBuffer(MemoryLocation::HOST_UPLOAD, {8});
    const std::uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    std::memcpy(Core().MapBuffer(*upload, 0, 8), texels, sizeof(texels));
    auto coordinates = MakeBuffer(MemoryLocation::HOST_UPLOAD, {kCases * 4, 4, BufferUsage::SHADER_RESOURCE});
    // The loop below fills this mapping, one float for each case, before anything is dispatched.
    auto* u = static_cast<float*>(Core().MapBuffer(*coordinates, 0, 0));
    // Sixteen bytes is the stride of a vec4 in the shader's array, so five results take 80 bytes.
    auto results = MakeBuffer(MemoryLocation::HOST_READBACK, {kCases * 16, 16, BufferUsage::SHADER_RESOURCE_STORAGE});
    std::vector<Owned<Descriptor>> samplers;
    // The update takes a plain array of pointers, so this list mirrors the owning one above, which
    // keeps the samplers alive until the dispatch is done.
    std::vector<const Descriptor*> samplerDescriptors;
    for (std::uint32_t i = 0; i < kCases; ++i) {
        u[i] = cases[i].u;
        Descriptor* sampler = nullptr;
        ASSERT_EQ(Core().CreateSampler(nri->Device(), cases[i].sampler, sampler), Result::SUCCESS) << cases[i].name;
        samplers.emplace_back(sampler, Core().DestroyDescriptor);
        samplerDescriptors.push_back(sampler);
    }
    auto view = MakeView({texture.get(), Texture2DViewType::SHADER_RESOURCE_2D});
    auto coordinateView = MakeBufferView({coordinates.get(), BufferViewType::SHADER_RESOURCE, 0, 0, 4});
    auto resultView = MakeBufferView({results.get(), BufferViewType::SHADER_RESOURCE_STORAGE, 0, 0, 16});
    // The first number of each range is the binding in the shader. All five samplers share binding
    // 1 as one array.
    const DescriptorRangeDesc ranges[] = {{0, 1, DescriptorType::TEXTURE, Stage::COMPUTE_SHADER},
                                          {1, kCases, DescriptorType::SAMPLER, Stage::COMPUTE_SHADER},
                                          {2, 1, DescriptorType::STRUCTURED_BUFFER, Stage::COMPUTE_SHADER},
                                          {3, 1, DescriptorType::STORAGE_STRUCTURED_BUFFER, Stage::COMPUTE_SHADER}};
    const DescriptorSetDesc setDesc{0, ranges, 4};
    auto layout = MakeLayout({nullptr, 0, &setDesc, 1});
    // Exactly what the one set uses: five samplers, one texture and two structured buffers, the
    // coordinates and the results. A new case or binding needs more room here.
    auto pool = MakePool({1, kCases, 0, 1, 0, 2});
    DescriptorSet* set = nullptr;
    ASSERT_EQ(Core().AllocateDescriptorSets(*pool, *layout, 0, &set, 1), Result::SUCCESS);
    const Descriptor* image[] = {view.get()};
    const Descriptor* inputs[] = {coordinateView.get()};
    const Descriptor* outputs[] = {resultView.get()};
    // Update i goes to range i, so the order must match ranges above.
    const DescriptorRangeUpdateDesc updates[] = {
        {image, 1, 0}, {samplerDescriptors.data(), kCases, 0}, {inputs, 1, 0}, {outputs, 1, 0}};
    Core().UpdateDescriptorRanges(*set, 0, 4, updates);
    Owned<Pipeline> pipeline{nri->CreateComputePipeline(*layout, shader, "samplers.comp"), Core().DestroyPipeline};
    ASSERT_NE(pipeline, nullptr);

    CommandBuffer& commandBuffer = nri->CommandBuffer();
    // Coming from the undefined state drops the old contents, which costs nothing because the
    // upload writes both texels.
    const TextureBarrierDesc toUpload = Transition(*texture, kUndefined, kCopyDestination);
    Core().CmdBarrier(commandBuffer, {nullptr, 0, &toUpload, 1});
    // Offset 0, then a row and a slice of 8 bytes each: two texels of 4 bytes in a single row.
    Core().CmdUploadBufferToTexture(commandBuffer, *texture, {}, *upload, {0, 8, 8});
    const AccessLayoutStage sampled{Access::SHADER_RESOURCE, Layout::SHADER_RESOURCE, Stage::COMPUTE_SHADER};
    // Makes the shader's read wait for the copy and moves the texture into the layout it is
    // sampled in.
    const TextureBarrierDesc toSample = Transition(*texture, kCopyDestination, sampled);
    Core().CmdBarrier(commandBuffer, {nullptr, 0, &toSample, 1});
    // The results are read straight after this call, so the dispatch has to be finished and its
    // writes visible to the host when it returns.
    DispatchForHost(*layout, *pipeline, *set);

    const auto* read = static_cast<const float*>(Core().MapBuffer(*results, 0, 0));
    ASSERT_NE(read, nullptr);
    for (std::uint32_t i = 0; i < kCases; ++i) {
        for (std::uint32_t c = 0; c < 4; ++c) {
            // Four floats for each case: channel 1 of case 2 is read[9]. The expected values are
            // exact because 0 and 255 convert to precisely 0 and 1.
            EXPECT_FLOAT_EQ(read[i * 4 + c], cases[i].expected[c]) << cases[i].name << " channel " << c;
        }
    }
}

}  // namespace
}  // namespace wexor::test::nri
