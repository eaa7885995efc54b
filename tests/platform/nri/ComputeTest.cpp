// Real dispatches through the stand-in on lavapipe: root constants, barrier calls longer than the stack
// arrays, storage views of a mip and layer range, and buffer views, each result read back and compared
// texel by texel; and buffer views made after view records changed threads.
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/nri/support/NriTestDevice.h"

namespace wexor::test::nri {
namespace {

using namespace ::nri;
// Runs small compute shaders whose output encodes the position of each element, so that a wrong
// binding, offset, mip, layer or barrier changes a number that is read back. The texture tests
// share one path: create texture and view, describe the range in a layout, fill a set from a pool,
// move the texture to the storage state, dispatch, move it to the copy state and read it. The
// buffer path is a method of the fixture because two tests run it, once on its own and once after
// views have moved between threads.
class NriLavapipeCompute : public NriLavapipeTest {
protected:
    void ReadAndWriteThroughBufferViews();
};

std::vector<std::uint32_t> AsWords(const std::vector<std::uint8_t>& bytes) {
    // Bytes beyond the last whole word are dropped, so ten bytes give two words; the tests check
    // the word count before they index.
    std::vector<std::uint32_t> words(bytes.size() / 4);
    // Copying avoids reading a byte array through a pointer to a wider type.
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The set sits at register space 1 with nothing at 0, so the set number must come from the register space.
TEST_F(NriLavapipeCompute, RootConstantsDrawAPatternIntoACommittedStorageTexture) {
    // The push constant block is eight words, three of them used, which matches the 32 bytes
    // declared in the layout and the array passed at record time.
    const char* shader = R"(#version 450
layout(local_size_x = 4, local_size_y = 4) in;
layout(set = 1, binding = 2, r32ui) uniform writeonly uimage2D target;
layout(push_constant) uniform Pattern { uint base; uint stepX; uint stepY; uint unused[5]; } pattern;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    imageStore(target, p, uvec4(pattern.base + uint(p.x) * pattern.stepX + uint(p.y) * pattern.stepY));
}
)";
    auto texture =
        MakeTexture({TextureType::TEXTURE_2D, TextureUsage::SHADER_RESOURCE_STORAGE, Format::R32_UINT, 8, 8});
    auto view = MakeView({texture.get(), Texture2DViewType::SHADER_RESOURCE_STORAGE_2D});
    // The first number is the shader's binding, 2, so it has to change together with the GLSL
    // above.
    const DescriptorRangeDesc range{2, 1, DescriptorType::STORAGE_TEXTURE, Stage::COMPUTE_SHADER};
    const DescriptorSetDesc setDesc{1, &range, 1};
    const RootConstantDesc constants{0, 32, Stage::COMPUTE_SHADER};
    auto layout = MakeLayout({&constants, 1, &setDesc, 1, Stage::COMPUTE_SHADER, true});
    auto pool = MakePool({.descriptorSetMaxNum = 1, .storageTextureMaxNum = 1});
    DescriptorSet* set = nullptr;
    ASSERT_EQ(Core().AllocateDescriptorSets(*pool, *layout, 0, &set, 1), Result::SUCCESS);
    const Descriptor* descriptors[] = {view.get()};
    const DescriptorRangeUpdateDesc update{descriptors, 1, 0};
    Core().UpdateDescriptorRanges(*set, 0, 1, &update);
    // Owned keeps the destroy function beside the pointer, so the pipeline is also released when
    // an assertion leaves the test early.
    Owned<Pipeline> pipeline{nri->CreateComputePipeline(*layout, shader, "pattern.comp"), Core().DestroyPipeline};
    ASSERT_NE(pipeline, nullptr);

    CommandBuffer& commandBuffer = nri->CommandBuffer();
    // Starting from the undefined state allows the old content to be dropped, which is fine
    // because the dispatch writes every texel.
    const TextureBarrierDesc toStorage = Transition(*texture, kUndefined, kComputeStorage);
    Core().CmdBarrier(commandBuffer, {nullptr, 0, &toStorage, 1});
    Core().CmdSetDescriptorPool(commandBuffer, *pool);
    Core().CmdSetPipelineLayout(commandBuffer, BindPoint::COMPUTE, *layout);
    Core().CmdSetPipeline(commandBuffer, *pipeline);
    // The 0 is the position of the set in the layout's array, not the shader's set number, which
    // is 1 here.
    Core().CmdSetDescriptorSet(commandBuffer, 0, *set);
    const std::uint32_t pattern[8] = {1000, 1, 100, 0, 0, 0, 0, 0};
    Core().CmdSetRootConstants(commandBuffer, 0, pattern, sizeof(pattern));
    // Two by two groups of 4 x 4 invocations cover the 8 x 8 texels exactly.
    Core().CmdDispatch(commandBuffer, {2, 2, 1});
    // The shader's writes have to be finished and the layout changed before the copy that reads
    // the texture back.
    const TextureBarrierDesc toCopy = Transition(*texture, kComputeStorage, kCopySource);
    Core().CmdBarrier(commandBuffer, {nullptr, 0, &toCopy, 1});
    const std::vector<std::uint32_t> texels = AsWords(nri->ReadTexture(*texture, 0, 8, 8, 1, 4));

    ASSERT_EQ(texels.size(), 64u);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            // With base 1000 and steps 1 and 100, texel (3, 2) holds 1203. As x stays below 100,
            // no two texels share a value, so swapped axes or a wrong row pitch show.
            EXPECT_EQ(texels[y * 8 + x], 1000 + x + 100 * y) << "texel " << x << "," << y;
        }
    }
}

// Barrier calls of more barriers than the few converted on the stack: the pattern's texture is the last
// of twelve textures in both of its calls, beside ten global barriers, so a barrier lost or misplaced past
// the stack shows as a validation message or in the readback.
TEST_F(NriLavapipeCompute, LongBarrierCallsTransitionTheirLastTexture) {
    const char* shader = R"(#version 450
layout(local_size_x = 4, local_size_y = 4) in;
layout(set = 0, binding = 0, r32ui) uniform writeonly uimage2D target;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    imageStore(target, p, uvec4(7u + uint(p.x) + 10u * uint(p.y)));
}
)";
    constexpr std::uint32_t kTextures = 12;
    std::vector<Owned<Texture>> textures;
    for (std::uint32_t i = 0; i < kTextures; ++i) {
        textures.push_back(
            MakeTexture({TextureType::TEXTURE_2D, TextureUsage::SHADER_RESOURCE_STORAGE, Format::R32_UINT, 4, 4}));
    }
    // The shader writes the last texture, so its barrier is the twelfth in each call, the one
    // furthest from the start of the list.
    const Texture& target = *textures.back();
    auto view = MakeView({&target, Texture2DViewType::SHADER_RESOURCE_STORAGE_2D});
    const DescriptorRangeDesc range{0, 1, DescriptorType::STORAGE_TEXTURE, Stage::COMPUTE_SHADER};
    const DescriptorSetDesc setDesc{0, &range, 1};
    auto layout = MakeLayout({nullptr, 0, &setDesc, 1, Stage::COMPUTE_SHADER, true});
    auto pool = MakePool({.descriptorSetMaxNum = 1, .storageTextureMaxNum = 1});
    DescriptorSet* set = nullptr;
    ASSERT_EQ(Core().AllocateDescriptorSets(*pool, *layout, 0, &set, 1), Result::SUCCESS);
    const Descriptor* descriptors[] = {view.get()};
    const DescriptorRangeUpdateDesc update{descriptors, 1, 0};
    Core().UpdateDescriptorRanges(*set, 0, 1, &update);
    Owned<Pipeline> pipeline{nri->CreateComputePipeline(*layout, shader, "long_barriers.comp"), Core().DestroyPipeline};
    ASSERT_NE(pipeline, nullptr);

    // The state before and after is the same, so these barriers change no layout; they lengthen
    // the list of global barriers.
    const std::vector<GlobalBarrierDesc> globals(10, {{Access::SHADER_RESOURCE_STORAGE, Stage::COMPUTE_SHADER},
                                                      {Access::SHADER_RESOURCE_STORAGE, Stage::COMPUTE_SHADER}});
    // Both calls go through this lambda, so the textures keep the same order and the target stays
    // last in each.
    const auto transitionAll = [&](AccessLayoutStage before, AccessLayoutStage after) {
        std::vector<TextureBarrierDesc> barriers;
        // All twelve textures are moved, though eleven are never bound, because the second call
        // names the storage state as their state before and that must be true.
        for (const Owned<Texture>& texture : textures) {
            barriers.push_back(Transition(*texture, before, after));
        }
        Core().CmdBarrier(nri->CommandBuffer(), {globals.data(), static_cast<std::uint32_t>(globals.size()),
                                                 barriers.data(), static_cast<std::uint32_t>(barriers.size())});
    };
    CommandBuffer& commandBuffer = nri->CommandBuffer();
    transitionAll(kUndefined, kComputeStorage);
    Core().CmdSetDescriptorPool(commandBuffer, *pool);
    Core().CmdSetPipelineLayout(commandBuffer, BindPoint::COMPUTE, *layout);
    Core().CmdSetPipeline(commandBuffer, *pipeline);
    Core().CmdSetDescriptorSet(commandBuffer, 0, *set);
    // A single 4 x 4 group covers the whole texture.
    Core().CmdDispatch(commandBuffer, {1, 1, 1});
    transitionAll(kComputeStorage, kCopySource);
    const std::vector<std::uint32_t> texels = AsWords(nri->ReadTexture(target, 0, 4, 4, 1, 4));

    ASSERT_EQ(texels.size(), 16u);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Texel (2, 3) holds 7 + 2 + 30 = 39. The offset of 7 keeps texel (0, 0) from being
            // zero, so memory that was never written does not pass for a result there.
            EXPECT_EQ(texels[y * 4 + x], 7 + x + 10 * y) << "texel " << x << "," << y;
        }
    }
}

// A storage 2D-array view of mip 1 over all six layers of a cube texture; the barriers cover "mip 1 and
// the rest" only. Mip 0 is never written, so a view or barrier of the wrong mip shows in the readback
// or as a validation message.
TEST_F(NriLavapipeCompute, StorageArrayViewOfMipOneCoversTheSixLayersOfACube) {
    // The z of the invocation selects the array layer. The local size in z is left at 1, so it
    // takes one group per layer.
    const char* shader = R"(#version 450
layout(local_size_x = 4, local_size_y = 4) in;
layout(set = 0, binding = 3, r32ui) uniform writeonly uimage2DArray faces;
void main() {
    ivec3 p = ivec3(gl_GlobalInvocationID);
    imageStore(faces, p, uvec4(uint(p.z) * 100u + uint(p.y) * 4u + uint(p.x)));
}
)";
    // The trailing numbers give depth 1, two mips and six layers, so mip 1 is the last mip and
    // measures 4 x 4.
    auto cube =
        MakeTexture({TextureType::TEXTURE_2D, TextureUsage::SHADER_RESOURCE | TextureUsage::SHADER_RESOURCE_STORAGE,
                     Format::R32_UINT, 8, 8, 1, 2, 6});
    auto cubeView = MakeView({cube.get(), Texture2DViewType::SHADER_RESOURCE_CUBE});
    // The cube view is created and checked for a native handle but not bound; the shader writes
    // through the array view of the same texture.
    EXPECT_NE(Core().GetDescriptorNativeObject(cubeView.get()), 0u);
    // The view starts at mip 1 and holds one mip. No layer range is given, and the readback
    // expects that to mean all six layers.
    auto mipOne = MakeView({cube.get(), Texture2DViewType::SHADER_RESOURCE_STORAGE_2D_ARRAY, Format::UNKNOWN, 1, 1});
    const DescriptorRangeDesc range{3, 1, DescriptorType::STORAGE_TEXTURE, Stage::COMPUTE_SHADER};
    const DescriptorSetDesc setDesc{0, &range, 1};
    auto layout = MakeLayout({nullptr, 0, &setDesc, 1});
    auto pool = MakePool({.descriptorSetMaxNum = 1, .storageTextureMaxNum = 1});
    DescriptorSet* set = nullptr;
    ASSERT_EQ(Core().AllocateDescriptorSets(*pool, *layout, 0, &set, 1), Result::SUCCESS);
    const Descriptor* descriptors[] = {mipOne.get()};
    const DescriptorRangeUpdateDesc update{descriptors, 1, 0};
    Core().UpdateDescriptorRanges(*set, 0, 1, &update);
    Owned<Pipeline> pipeline{nri->CreateComputePipeline(*layout, shader, "faces.comp"), Core().DestroyPipeline};
    ASSERT_NE(pipeline, nullptr);

    CommandBuffer& commandBuffer = nri->CommandBuffer();
    TextureBarrierDesc toStorage = Transition(*cube, kUndefined, kComputeStorage);
    toStorage.mipOffset = 1;  // mip count 0: the rest
    Core().CmdBarrier(commandBuffer, {nullptr, 0, &toStorage, 1});
    Core().CmdSetPipelineLayout(commandBuffer, BindPoint::COMPUTE, *layout);
    Core().CmdSetPipeline(commandBuffer, *pipeline);
    Core().CmdSetDescriptorSet(commandBuffer, 0, *set);
    // One group fills a 4 x 4 face, and six groups in z reach the six layers.
    Core().CmdDispatch(commandBuffer, {1, 1, 6});
    TextureBarrierDesc toCopy = Transition(*cube, kComputeStorage, kCopySource);
    // The offset has to match the first barrier: mip 0 was never moved to the storage state, so a
    // barrier claiming that state for it would be wrong.
    toCopy.mipOffset = 1;
    Core().CmdBarrier(commandBuffer, {nullptr, 0, &toCopy, 1});
    const std::vector<std::uint32_t> texels = AsWords(nri->ReadTexture(*cube, 1, 4, 4, 6, 4));

    // Six layers of 4 x 4 texels with one word each make 96 words.
    ASSERT_EQ(texels.size(), 96u);
    for (std::uint32_t layer = 0; layer < 6; ++layer) {
        for (std::uint32_t i = 0; i < 16; ++i) {
            // Within a layer i is y * 4 + x, as in the shader, so layer 2, texel (3, 1) holds 207.
            // As i stays below 100, the ranges of two layers do not overlap.
            EXPECT_EQ(texels[layer * 16 + i], layer * 100 + i) << "layer " << layer << " texel " << i;
        }
    }
}

// A structured view starting one alignment step into the buffer: the shader sees the view's elements
// only (its length too), and writes through a storage view of a readback buffer.
void NriLavapipeCompute::ReadAndWriteThroughBufferViews() {
    const char* shader = R"(#version 450
layout(local_size_x = 16) in;
layout(set = 0, binding = 0) readonly buffer Input { uint values[]; } src;
layout(set = 0, binding = 1) writeonly buffer Output { uint values[]; } dst;
void main() {
    uint i = gl_GlobalInvocationID.x;
    dst.values[i] = src.values[i] * 2u + 1u + uint(src.values.length()) * 1000u;
}
)";
    // The minimum of 16 keeps the offset above zero even on a device with a smaller alignment, as
    // a view at 0 could not show whether the offset is applied. Alignments are powers of two, so
    // the larger value satisfies both and divides into whole words.
    const std::uint32_t offset = std::max(16u, Core().GetDeviceDesc(nri->Device()).storageBufferOffsetAlignment);
    auto input = MakeBuffer(MemoryLocation::HOST_UPLOAD, {offset + 256, 4, BufferUsage::SHADER_RESOURCE});
    auto output = MakeBuffer(MemoryLocation::HOST_READBACK, {64, 4, BufferUsage::SHADER_RESOURCE_STORAGE});
    auto* words = static_cast<std::uint32_t*>(Core().MapBuffer(*input, 0, 0));
    ASSERT_NE(words, nullptr);
    // Everything outside the view keeps this filler, so a read from a wrong offset gives a value
    // that none of the expected results has.
    std::fill(words, words + (offset + 256) / 4, 0xFFFFFFFFu);
    for (std::uint32_t i = 0; i < 16; ++i) {
        words[offset / 4 + i] = i * 3;
    }
    Core().UnmapBuffer(*input);
    // 64 bytes at a stride of 4 make 16 elements, though 256 bytes follow the offset. A view
    // running to the end of the buffer would report a length of 64.
    auto inputView = MakeBufferView({input.get(), BufferViewType::SHADER_RESOURCE, offset, 64, 4});
    // Offset and size are both 0 here, and the view must still span the whole 64-byte buffer, as
    // all 16 elements are checked.
    auto outputView = MakeBufferView({output.get(), BufferViewType::SHADER_RESOURCE_STORAGE, 0, 0, 4});
    const DescriptorRangeDesc ranges[] = {{0, 1, DescriptorType::STRUCTURED_BUFFER, Stage::COMPUTE_SHADER},
                                          {1, 1, DescriptorType::STORAGE_STRUCTURED_BUFFER, Stage::COMPUTE_SHADER}};
    const DescriptorSetDesc setDesc{0, ranges, 2};
    auto layout = MakeLayout({nullptr, 0, &setDesc, 1});
    auto pool = MakePool({.descriptorSetMaxNum = 1, .bufferMaxNum = 2});
    DescriptorSet* set = nullptr;
    ASSERT_EQ(Core().AllocateDescriptorSets(*pool, *layout, 0, &set, 1), Result::SUCCESS);
    const Descriptor* inputs[] = {inputView.get()};
    const Descriptor* outputs[] = {outputView.get()};
    // One entry for each range, in the order of the layout: the input goes to binding 0 and the
    // output to binding 1.
    const DescriptorRangeUpdateDesc updates[] = {{inputs, 1, 0}, {outputs, 1, 0}};
    Core().UpdateDescriptorRanges(*set, 0, 2, updates);
    Owned<Pipeline> pipeline{nri->CreateComputePipeline(*layout, shader, "buffers.comp"), Core().DestroyPipeline};
    ASSERT_NE(pipeline, nullptr);

    DispatchForHost(*layout, *pipeline, *set);

    const auto* results = static_cast<const std::uint32_t*>(Core().MapBuffer(*output, 0, 64));
    ASSERT_NE(results, nullptr);
    for (std::uint32_t i = 0; i < 16; ++i) {
        // Element 5 reads 15 and becomes 15 * 2 + 1 + 16 * 1000 = 16031. The thousands carry the
        // length the shader saw and the rest carries the element, so the two kinds of error can be
        // told apart.
        EXPECT_EQ(results[i], i * 6 + 1 + 16000) << "element " << i;
    }
    Core().UnmapBuffer(*output);
}

TEST_F(NriLavapipeCompute, BufferViewsAreReadAndWrittenByCompute) {
    ReadAndWriteThroughBufferViews();
}

// Destroyed buffer views leave their records to the destroying thread for its next views. Records a worker
// made and this thread destroyed, and records a worker made, destroyed and dropped at its exit, must leave
// the views made next exactly what their descriptions say.
TEST_F(NriLavapipeCompute, BufferViewsMadeAfterRecordsChangedThreadsSeeOnlyTheirOwnRanges) {
    auto scratch = MakeBuffer(MemoryLocation::HOST_UPLOAD, {4096, 4, BufferUsage::SHADER_RESOURCE});
    // The worker fills these slots and this thread empties them, so each of these views is created
    // on one thread and destroyed on another.
    std::vector<Descriptor*> madeElsewhere(64, nullptr);
    // The thread is joined in the same statement, so it has exited before this thread touches the
    // vector or destroys a view; no lock is needed.
    std::thread([&] {
        for (std::size_t i = 0; i < madeElsewhere.size(); ++i) {
            // Each view has its own offset and a size of 48, which differs from the views made
            // later, so anything left over from it would show. The last one ends at 63 * 64 + 48 =
            // 4080, inside the 4096 bytes.
            const BufferViewDesc desc{scratch.get(), BufferViewType::CONSTANT, 64 * i, 48, 0};
            EXPECT_EQ(Core().CreateBufferView(desc, madeElsewhere[i]), Result::SUCCESS);
        }
        // These views are made and destroyed on the worker itself, so what they leave behind
        // belongs to a thread that is about to end.
        for (int i = 0; i < 32; ++i) {
            Descriptor* view = nullptr;
            // A failed assertion in here returns from the lambda only, so the main thread goes on
            // and finds missing views by its own null check.
            ASSERT_EQ(Core().CreateBufferView({scratch.get(), BufferViewType::SHADER_RESOURCE, 0, 16, 16}, view),
                      Result::SUCCESS);
            Core().DestroyDescriptor(view);
        }
    }).join();
    for (Descriptor* view : madeElsewhere) {
        ASSERT_NE(view, nullptr);
        Core().DestroyDescriptor(view);
    }
    // The views made in here are the first after the destruction above. A leftover size of 48
    // would make the length 12 instead of 16, and a leftover offset would read other words, so
    // both would change the expected numbers.
    ReadAndWriteThroughBufferViews();
}

}  // namespace
}  // namespace wexor::test::nri
