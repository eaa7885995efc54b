// The GI adapter kernel on lavapipe against its CPU form: random guides (depth 1.0 and NaN, zero alphas,
// zero normal codes among them) for work factors 1, 2 and 4 with phases and both flags; every work texel
// of buffers 0-4, 7, 8 and 9, which a configured diffuse GI pass owns, is compared with
// DiffuseGiAdapterTexelF32.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/gi/plan/PassSettings.h"
#include "frelk/wexor/passes/DiffuseGiAdapter.h"
#include "frelk/wexor/passes/DiffuseGiAdapterKernel.h"
#include "frelk/wexor/passes/DiffuseGiAdapterShader.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test {
namespace {

using namespace Frelk::Wexor;
using Frelk::Renderer::DiffuseGi::DiffuseGiKernels;
using Frelk::Renderer::DiffuseGi::DiffuseGiPass;
using Frelk::Renderer::DiffuseGi::PassExtent;
using Frelk::Renderer::DiffuseGi::PassKernelSpirv;
using Frelk::Renderer::DiffuseGi::PassResourceId;

// Neither 13 nor 11 is a multiple of 2 or 4, so the work grids end in partial cells and the
// rounding of their size is tested too.
constexpr std::uint32_t kWidth = 13;
constexpr std::uint32_t kHeight = 11;

// A host-visible buffer the kernel writes and the test reads.
struct HostBuffer {
    // A plain bundle of handles that may be copied freely. The fixture's list frees them, and the
    // mapping lasts until the memory is freed.
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
};

// Holds what a run on the device needs and keeps all of it until TearDown, since recorded commands
// refer to these objects until they have finished. A test uploads guides, creates the kernel,
// configures the pass, records the adapter and the copies, submits, and only then reads the mapped
// memory.
class PassLavapipeDiffuseGiAdapter : public PassLavapipeTest {
protected:
    HostBuffer MakeBuffer(VkDeviceSize size) {
        HostBuffer out;
        VkBufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = size;
        info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        EXPECT_EQ(vkCreateBuffer(Device(), &info, nullptr, &out.buffer), VK_SUCCESS);
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(Device(), out.buffer, &requirements);
        VkPhysicalDeviceMemoryProperties properties{};
        vkGetPhysicalDeviceMemoryProperties(PhysicalDevice(), &properties);
        // Coherent memory lets the test read the results through the mapping without invalidating
        // it first.
        const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        VkMemoryAllocateInfo allocation{};
        allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocation.allocationSize = requirements.size;
        // Takes the first memory type that the buffer allows and that has both properties. Bit i
        // of memoryTypeBits stands for type i, so 0b0110 allows types 1 and 2. Vulkan guarantees a
        // match for an ordinary buffer like this one.
        for (std::uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
            if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
                (properties.memoryTypes[i].propertyFlags & wanted) == wanted) {
                allocation.memoryTypeIndex = i;
                break;
            }
        }
        EXPECT_EQ(vkAllocateMemory(Device(), &allocation, nullptr, &out.memory), VK_SUCCESS);
        EXPECT_EQ(vkBindBufferMemory(Device(), out.buffer, out.memory, 0), VK_SUCCESS);
        EXPECT_EQ(vkMapMemory(Device(), out.memory, 0, VK_WHOLE_SIZE, 0, &out.mapped), VK_SUCCESS);
        // Gives the memory defined contents, so a copy that never ran reads as zeros and not as
        // leftovers.
        std::memset(out.mapped, 0, size);
        // The list entry owns the buffer; the returned copy is for use only.
        buffers.push_back(out);
        return out;
    }

    void TearDown() override {
        // With nri null there is nothing to release here, and only the base class's teardown runs.
        if (nri != nullptr) {
            // Nothing below may be destroyed while the device still uses it.
            vkDeviceWaitIdle(Device());
            // The pass goes before the kernels it was initialized with.
            giPass.Shutdown();
            giKernels.reset();
            for (const HostBuffer& buffer : buffers) {
                vkDestroyBuffer(Device(), buffer.buffer, nullptr);
                vkFreeMemory(Device(), buffer.memory, nullptr);
            }
            if (pool != VK_NULL_HANDLE) {
                // Destroying the pool frees its descriptor sets too, so none of them is freed one
                // by one.
                vkDestroyDescriptorPool(Device(), pool, nullptr);
            }
            kernel.Destroy();
            for (VkImage image : images) {
                context.DestroyOwnedTexture(image);
            }
        }
        // Comes last because everything above still needs the base class's device and context.
        PassLavapipeTest::TearDown();
    }

    // Makes the pool on the first call and takes one set from it on each call. The kernel has to
    // exist by then, because its layout shapes the set. The pool holds 8 sets; the larger test
    // takes four, one per case.
    VkDescriptorSet AllocateSet() {
        // Room for 8 sets with 5 sampled images and 8 storage buffers each, so 40 and 64
        // descriptors.
        const std::array<VkDescriptorPoolSize, 2> sizes = {
            {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 5 * 8}, {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8 * 8}}};
        if (pool == VK_NULL_HANDLE) {
            VkDescriptorPoolCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
            info.maxSets = 8;
            info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
            info.pPoolSizes = sizes.data();
            EXPECT_EQ(vkCreateDescriptorPool(Device(), &info, nullptr, &pool), VK_SUCCESS);
        }
        VkDescriptorSetAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        info.descriptorPool = pool;
        info.descriptorSetCount = 1;
        // The allocation info stores a pointer, so the layout needs a named variable that lives
        // until the call.
        const VkDescriptorSetLayout layout = kernel.SetLayout();
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        EXPECT_EQ(vkAllocateDescriptorSets(Device(), &info, &set), VK_SUCCESS);
        return set;
    }

    // Makes a guide image, notes it for teardown and uploads the texels. The texel size must match
    // the format, such as 16 bytes for four 32-bit words. The tests submit once after their last
    // guide, before any dispatch reads them.
    VkImageView Guide(VkFormat format, const void* texels, std::uint32_t texelBytes) {
        const auto texture = Image(kWidth, kHeight, format);
        images.push_back(texture.image);
        Fill(texture.image, texels, kWidth, kHeight, texelBytes);
        return texture.shaderResourceView;
    }

    void CreateKernel() {
        const std::vector<std::uint32_t> spirv =
            nri->Compile(BuildDiffuseGiAdapterShader(), vulkan::ShaderStage::Compute, kDiffuseGiAdapterShaderName);
        // A fatal assertion in a helper leaves only the helper, so the calling test carries on
        // even when the kernel wasn't made. The same holds for ConfigurePass.
        ASSERT_TRUE(kernel.Create(Device(), spirv));
    }

    // The diffuse GI pass configured for the extent, which owns the buffers the adapter writes: buffers 8 and 9
    // exist with the shading normals, 7 and 9 at a work scale. Its kernels are compiled once per process.
    void ConfigurePass(const PassExtent& extent, bool shading) {
        static const PassKernelSpirv spirv = [] {
            std::string error;
            PassKernelSpirv words = DiffuseGiKernels::Resolve(
                [](const Frelk::Renderer::DiffuseGi::PassKernelSource& source) {
                    const auto compiled = vulkan::CompileGlsl(source.source, vulkan::ShaderStage::Compute,
                                                              source.fileName, vulkan::TargetEnvironment::Vulkan1_2);
                    return compiled.words;
                },
                error);
            // Resolve reports trouble through the string, so empty means that it worked. The check
            // can't be a fatal assertion, which needs a function returning void, while this lambda
            // returns the words.
            EXPECT_EQ(error, "");
            return words;
        }();
        // The first call in a test creates the kernels and initializes the pass; later calls find
        // the pointer set and only configure the pass again for the next extent.
        if (giKernels == nullptr) {
            auto kernels = std::make_shared<DiffuseGiKernels>();
            ASSERT_TRUE(kernels->Create({PhysicalDevice(), Device(), VK_NULL_HANDLE}, spirv)) << kernels->error;
            giKernels = std::move(kernels);
            ASSERT_TRUE(giPass.Initialize({PhysicalDevice(), Device(), VK_NULL_HANDLE}, giKernels))
                << giPass.UnavailableReason();
        }
        // The pass needs an illumination image of its full output size, even though the adapter
        // doesn't write to it. Each call makes a new one, and the older ones stay alive until
        // TearDown.
        const auto output = Frelk::Renderer::DiffuseGi::PassOutputExtent(extent);
        const auto j = Image(output.width, output.height, VK_FORMAT_R16G16B16A16_SFLOAT);
        images.push_back(j.image);
        Frelk::Renderer::DiffuseGi::PassOutputs outputs;
        outputs.illuminationImage = j.image;
        outputs.illuminationView = j.storageView;
        outputs.illuminationFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
        outputs.illuminationWidth = output.width;
        outputs.illuminationHeight = output.height;
        Frelk::Renderer::DiffuseGi::PassSettings settings = Frelk::Renderer::DiffuseGi::DefaultPassSettings();
        Frelk::Renderer::DiffuseGi::SetPassShadingNormals(settings, shading);
        ASSERT_TRUE(giPass.Configure(extent, settings, {}, outputs)) << giPass.UnavailableReason();
    }

    // Copies the pass's buffer into a host buffer after the adapter wrote it.
    HostBuffer CopyOut(VkCommandBuffer commandBuffer, PassResourceId id) {
        const Frelk::Renderer::DiffuseGi::DiffuseGiBuffer source = giPass.Buffer(id);
        EXPECT_NE(source.buffer, VK_NULL_HANDLE) << static_cast<int>(id);
        // The failed expectation doesn't stop the function, so this return keeps a null handle out
        // of the copy command.
        if (source.buffer == VK_NULL_HANDLE) {
            return MakeBuffer(16);
        }
        const HostBuffer out = MakeBuffer(source.size);
        // Makes the adapter's shader writes visible to the copy. Without the barrier the two could
        // overlap, and the copy could read old contents.
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                             &barrier, 0, nullptr, 0, nullptr);
        const VkBufferCopy region{0, 0, source.size};
        vkCmdCopyBuffer(commandBuffer, source.buffer, out.buffer, 1, &region);
        return out;
    }

    std::vector<HostBuffer> buffers;
    std::vector<VkImage> images;
    // Null until the first ConfigurePass, which uses that to tell whether the pass still has to be
    // initialized.
    std::shared_ptr<const DiffuseGiKernels> giKernels;
    DiffuseGiPass giPass;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    DiffuseGiAdapterKernel kernel;
};

// Compares two packed codes by their 16-bit halves, each of which may be off by one step. So
// 0x80007FFF and 0x80018000 are close. Zero is a value of its own: 0 and 0x00010000 differ by one
// step in the upper half and are still refused, because a zero code may only match another zero.
bool CodesClose(std::uint32_t a, std::uint32_t b) {
    // The halves become signed before they are subtracted; an unsigned difference of -1 would wrap
    // to a huge number.
    const auto half = [](std::uint32_t x, int shift) { return static_cast<int>((x >> shift) & 0xFFFFu); };
    if ((a == 0) != (b == 0)) {
        return false;
    }
    return std::abs(half(a, 0) - half(b, 0)) <= 1 && std::abs(half(a, 16) - half(b, 16)) <= 1;
}

// Fills the guides once and runs four configurations over them. In each the adapter writes into
// the pass's buffers, copies bring these to host memory, and the loop works out every texel again
// on the CPU from the same arrays.
TEST_F(PassLavapipeDiffuseGiAdapter, EveryWorkTexelMatchesTheCpuForm) {
    constexpr std::uint32_t count = kWidth * kHeight;
    std::mt19937 random(178);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> depth(count);
    std::vector<std::uint32_t> geometry(count * 4);
    std::vector<std::uint16_t> surface(count * 4);
    std::vector<float> motion(count * 2);
    std::vector<std::uint8_t> normal(count * 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Multiples of 9 get depth 1.0 and other multiples of 13 get NaN; index 117 is both and
        // gets 1.0. The rest stay below 0.999, so they can't reach 1.0 by chance.
        depth[i] = i % 9 == 0 ? 1.0f : i % 13 == 0 ? std::numeric_limits<float>::quiet_NaN() : unit(random) * 0.999f;
        // The special values repeat every 7, 5 and 6 texels here and every 9 and 13 for depth, so
        // over 143 texels they occur both alone and combined. Words 0 and 3 of the geometry stay
        // zero.
        geometry[i * 4 + 1] = i % 7 == 0 ? 0u : static_cast<std::uint32_t>(random());
        geometry[i * 4 + 2] = i % 5 == 0 ? 0u : 1u;
        for (int c = 0; c < 4; ++c) {
            surface[i * 4 + c] = static_cast<std::uint16_t>(random());
            normal[i * 4 + c] = static_cast<std::uint8_t>(random());
        }
        // Runs after the random fill, which would otherwise overwrite the zero alphas. Both guides
        // lose their alpha at the same texels.
        if (i % 6 == 0) {
            surface[i * 4 + 3] = 0;
            normal[i * 4 + 3] = 0;
        }
        // Maps 0..1 to -1..1, so motion takes both signs.
        motion[i * 2] = unit(random) * 2 - 1;
        motion[i * 2 + 1] = unit(random) * 2 - 1;
    }
    DiffuseGiGuideViews views;
    views.depth = Guide(VK_FORMAT_R32_SFLOAT, depth.data(), 4);
    views.geometry = Guide(VK_FORMAT_R32G32B32A32_UINT, geometry.data(), 16);
    views.surface = Guide(VK_FORMAT_R16G16B16A16_UNORM, surface.data(), 8);
    views.motion = Guide(VK_FORMAT_R32G32_SFLOAT, motion.data(), 8);
    // Kept apart from the other views because only the cases with shading bind it.
    const VkImageView normalView = Guide(VK_FORMAT_R8G8B8A8_UNORM, normal.data(), 4);
    // Carries out the uploads before any case reads the guides.
    Submit();
    CreateKernel();

    struct Case {
        std::uint32_t factor;
        std::uint32_t phase;
        bool shading;
        std::uint8_t convention;
    };
    // Covers each factor, a zero and a nonzero phase, shading on and off, and two depth encodings,
    // without running every combination.
    for (const Case& c : {Case{1, 0, true, 3}, Case{2, 1, true, 1}, Case{4, 3, false, 3}, Case{2, 0, false, 1}}) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << " phase " << c.phase << " shading " << c.shading);
        // Counts the pixels phase, phase + factor and so on below the width, rounding up. With
        // factor 4 and phase 3 this is (13 - 3 + 3) / 4 = 3 columns, x = 3, 7 and 11, and (11 - 3
        // + 3) / 4 = 2 rows.
        const std::uint32_t workWidth = (kWidth - c.phase + c.factor - 1) / c.factor;
        const std::uint32_t workHeight = (kHeight - c.phase + c.factor - 1) / c.factor;
        const PassExtent extent{.width = workWidth,
                                .height = workHeight,
                                .viewportWidth = workWidth,
                                .viewportHeight = workHeight,
                                .workScale = c.factor,
                                .workPhase = c.phase,
                                .outputWidth = kWidth,
                                .outputHeight = kHeight};
        Frelk::Renderer::DiffuseGi::DepthCamera camera;
        camera.Encoding = static_cast<Frelk::Renderer::DiffuseGi::DepthEncoding>(c.convention);
        camera.Near = 0.25;
        camera.Far = 300.0;
        const DiffuseGiAdapterParams params = MakeDiffuseGiAdapterParams(extent, camera, c.shading);
        ConfigurePass(extent, c.shading);
        const VkDescriptorSet set = AllocateSet();
        DiffuseGiGuideViews bound = views;
        // Without shading the normal view is null, and the recording has to accept that.
        bound.normal = c.shading ? normalView : VK_NULL_HANDLE;
        const VkCommandBuffer commandBuffer = nri->VulkanCommandBuffer();
        ASSERT_TRUE(RecordDiffuseGiAdapter(Device(), commandBuffer, kernel, set, bound, giPass, params));
        // Indexed by buffer id. Entries that aren't copied keep a null mapping, so the reads below
        // have to sit behind conditions that match the ones here.
        std::array<HostBuffer, 10> out{};
        for (std::uint32_t id : {0u, 1u, 2u, 3u, 4u}) {
            out[id] = CopyOut(commandBuffer, static_cast<PassResourceId>(id));
        }
        if (c.factor > 1) {
            out[7] = CopyOut(commandBuffer, PassResourceId::OutputGuide);
        }
        if (c.shading) {
            out[8] = CopyOut(commandBuffer, PassResourceId::ShadingNormal);
            if (c.factor > 1) {
                out[9] = CopyOut(commandBuffer, PassResourceId::OutputShadingGuide);
            }
        }
        // The mapped results may be read only after this; until then the adapter and the copies
        // are merely recorded.
        Submit();

        // Gives the address of one element; the stride is its size in bytes, 16 for four floats
        // and 8 for two.
        const auto at = [&](std::uint32_t id, std::uint32_t index, std::uint32_t stride) {
            return static_cast<const std::uint8_t*>(out[id].mapped) + index * stride;
        };
        std::uint32_t checked = 0;
        // Visits the same pixels as the work grid, in the same order, starting at the phase and
        // stepping by the factor.
        for (std::uint32_t y = c.phase; y < kHeight; y += c.factor) {
            for (std::uint32_t x = c.phase; x < kWidth; x += c.factor) {
                // g is the pixel's index in the full-size guides, w its index in the work buffers.
                // With factor 4, phase 3 and 3 work columns, pixel (11, 7) has g = 7 * 13 + 11 =
                // 102 and w = 1 * 3 + 2 = 5, the last of six.
                const std::uint32_t g = y * kWidth + x;
                const std::uint32_t w = ((y - c.phase) / c.factor) * extent.width + (x - c.phase) / c.factor;
                // Repeats by hand the UNORM conversion that sampling does: 65535 becomes 1.0 in
                // the 16-bit surface guide, and 255 does in the 8-bit normal guide.
                const std::array<float, 4> surfaceTexel = {surface[g * 4] / 65535.0f, surface[g * 4 + 1] / 65535.0f,
                                                           surface[g * 4 + 2] / 65535.0f,
                                                           surface[g * 4 + 3] / 65535.0f};
                const std::array<float, 4> normalTexel = {normal[g * 4] / 255.0f, normal[g * 4 + 1] / 255.0f,
                                                          normal[g * 4 + 2] / 255.0f, normal[g * 4 + 3] / 255.0f};
                const DiffuseGiAdapterTexel expected = DiffuseGiAdapterTexelF32(
                    params, depth[g], {geometry[g * 4], geometry[g * 4 + 1], geometry[g * 4 + 2], geometry[g * 4 + 3]},
                    surfaceTexel, {motion[g * 2], motion[g * 2 + 1]}, normalTexel);
                SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
                // Compares bits and not values, since a NaN never equals itself and the two zeros
                // would pass as equal.
                std::uint32_t depthBits = 0;
                std::memcpy(&depthBits, at(0, w, 4), 4);
                EXPECT_EQ(depthBits, std::bit_cast<std::uint32_t>(expected.depth));
                std::uint32_t cls = 0;
                std::memcpy(&cls, at(1, w, 4), 4);
                EXPECT_EQ(cls, expected.cls);
                float radiance[4];
                std::memcpy(radiance, at(2, w, 16), 16);
                float normalOut[4];
                std::memcpy(normalOut, at(3, w, 16), 16);
                float motionOut[2];
                std::memcpy(motionOut, at(4, w, 8), 8);
                for (int k = 0; k < 4; ++k) {
                    // The tolerance grows with the radiance: 1e-5 at zero, 1e-4 at 9. The normal's
                    // components get a fixed one.
                    EXPECT_NEAR(radiance[k], expected.radiance[k], 1e-5f * (1.0f + expected.radiance[k]));
                    EXPECT_NEAR(normalOut[k], expected.normal[k], 1e-5f);
                }
                EXPECT_FLOAT_EQ(motionOut[0], expected.motion[0]);
                EXPECT_FLOAT_EQ(motionOut[1], expected.motion[1]);
                // Asks the parameters and not the factor, so the block follows what the shader was
                // told to write. These guides are indexed by g, as they have one entry per output
                // pixel and not per work texel.
                if ((params.scale[3] & kDiffuseGiGuideOutputs) != 0) {
                    std::uint32_t guide[2];
                    std::memcpy(guide, at(7, g, 8), 8);
                    // Perspective depth divides, which Vulkan lets differ by a few ulp.
                    EXPECT_LE(std::abs(static_cast<std::int64_t>(guide[0]) - expected.guide[0]),
                              c.convention == 3 ? 0 : 3);
                    EXPECT_TRUE(CodesClose(guide[1], expected.guide[1])) << guide[1] << " " << expected.guide[1];
                    if (c.shading) {
                        std::uint32_t shadingGuide = 0;
                        std::memcpy(&shadingGuide, at(9, g, 4), 4);
                        EXPECT_TRUE(CodesClose(shadingGuide, expected.shadingGuide));
                    }
                }
                if (c.shading) {
                    float shading[4];
                    std::memcpy(shading, at(8, w, 16), 16);
                    for (int k = 0; k < 4; ++k) {
                        EXPECT_NEAR(shading[k], expected.shading[k], 1e-5f);
                    }
                }
                ++checked;
            }
        }
        // Ties the rounded-up work size to the loops: if the two disagreed, some work texels would
        // have gone unchecked. Factor 4 with phase 3 gives 6.
        EXPECT_EQ(checked, extent.width * extent.height);
        if (c.factor == 1) {
            // At factor 1 the flag must be off, which also means that the guide checks above were
            // skipped for that case.
            EXPECT_EQ(params.scale[3] & kDiffuseGiGuideOutputs, 0u);
        }
    }
}

// Checks two refusals on a real device with a working kernel and a valid set, so neither can be
// blamed on a missing pipeline or descriptor set.
TEST_F(PassLavapipeDiffuseGiAdapter, ShadingNeedsTheNormalGuideAndABufferOrItsStandIn) {
    CreateKernel();
    const std::vector<float> depth(kWidth * kHeight, 0.5f);
    DiffuseGiGuideViews views;
    views.depth = Guide(VK_FORMAT_R32_SFLOAT, depth.data(), 4);
    // One view serves all four guides. Both recordings must be refused, so no shader reads the
    // texels and only the views being non-null matters. The normal view is left unset for the last
    // check.
    views.geometry = views.surface = views.motion = views.depth;
    Submit();
    Frelk::Renderer::DiffuseGi::DepthCamera camera;
    // Parameters with shading on, kept for the last call; the first call builds its own with
    // shading off.
    const DiffuseGiAdapterParams shading = MakeDiffuseGiAdapterParams(PassExtent{.width = kWidth,
                                                                                 .height = kHeight,
                                                                                 .workScale = 1,
                                                                                 .workPhase = 0,
                                                                                 .outputWidth = kWidth,
                                                                                 .outputHeight = kHeight},
                                                                      camera, true);
    // Never configured, so it owns no buffers. The fixture's giPass is the one that gets
    // configured further down.
    DiffuseGiPass pass;
    const VkDescriptorSet set = AllocateSet();
    // Nothing at all: no buffer and no stand-in.
    EXPECT_FALSE(RecordDiffuseGiAdapter(Device(), nri->VulkanCommandBuffer(), kernel, set, views, pass,
                                        MakeDiffuseGiAdapterParams(PassExtent{.width = kWidth,
                                                                              .height = kHeight,
                                                                              .workScale = 1,
                                                                              .workPhase = 0,
                                                                              .outputWidth = kWidth,
                                                                              .outputHeight = kHeight},
                                                                   camera, false)));
    // A configured pass has every buffer or the stand-in; shading still needs the normal guide.
    ConfigurePass(PassExtent{.width = kWidth,
                             .height = kHeight,
                             .viewportWidth = kWidth,
                             .viewportHeight = kHeight,
                             .workScale = 1,
                             .workPhase = 0,
                             .outputWidth = kWidth,
                             .outputHeight = kHeight},
                  false);
    // The views, the set and the kernel are the same as before, but the pass now has its buffers.
    // What is still absent is the normal view, which the shading parameters call for.
    EXPECT_FALSE(RecordDiffuseGiAdapter(Device(), nri->VulkanCommandBuffer(), kernel, set, views, giPass, shading));
}

}  // namespace
}  // namespace wexor::test
