#pragma once
// Runs GI compute kernels on lavapipe over one descriptor set that the test lays out binding by binding:
// uniform, dynamic uniform and storage buffers in host-visible memory (uploaded and read back), and
// rgba16f or r32f storage images read back as floats. A run is one or several dispatches of one or
// several kernels sharing that set layout, with a memory barrier between them; synchronisation
// validation is on, and any validation message fails the running test. Runners given one GiComputeDevice
// share its pipelines; a runner made without one has its own device.
#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/frelk/wexor/gi/support/GiComputeDevice.h"

namespace wexor::test::gi {

struct GiDispatch {
    std::uint32_t kernel = 0;  // index into the kernels given to Run
    std::uint32_t groupsX = 1;
    std::uint32_t groupsY = 1;
    std::vector<std::uint32_t> dynamicOffsets;  // one per dynamic uniform binding, in binding order
};

class GiComputeRunner {
public:
    // Runs on `device`, which outlives the runner, or on a device of its own when null.
    explicit GiComputeRunner(GiComputeDevice* device = nullptr);
    ~GiComputeRunner();
    GiComputeRunner(const GiComputeRunner&) = delete;
    GiComputeRunner& operator=(const GiComputeRunner&) = delete;

    bool Valid() const { return device_->Valid(); }
    VkDeviceSize UniformOffsetAlignment() const { return uniformAlignment_; }

    // The next binding: a buffer of `size` bytes (zero-filled), bound over `range` bytes (the whole
    // buffer when 0). Returns the binding number.
    std::uint32_t AddBuffer(VkDescriptorType type, VkDeviceSize size, VkDeviceSize range = 0);
    // The next binding: a storage image of R16G16B16A16_SFLOAT or R32_SFLOAT, filled with `fill` first.
    std::uint32_t AddImage(VkFormat format, std::uint32_t width, std::uint32_t height, float fill = -7.0f);

    void Upload(std::uint32_t binding, const void* data, std::size_t bytes, std::size_t offset = 0);
    template <typename T>
    void Upload(std::uint32_t binding, const std::vector<T>& values) {
        Upload(binding, values.data(), values.size() * sizeof(T));
    }
    template <typename T>
    std::vector<T> Read(std::uint32_t binding) const {
        const std::vector<std::byte> bytes = ReadBytes(binding);
        std::vector<T> out(bytes.size() / sizeof(T));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
        return out;
    }
    std::vector<std::byte> ReadBytes(std::uint32_t binding) const;
    // Four floats per texel for rgba16f, one for r32f, row-major; read after the last Run.
    std::vector<float> ReadImage(std::uint32_t binding) const;

    // Creates the set on the first call; later calls reuse it with new kernels. The device keeps the
    // layouts and pipelines. False (with a test failure) when a Vulkan call fails.
    bool Run(const std::vector<std::vector<std::uint32_t>>& kernels, const std::vector<GiDispatch>& dispatches);

private:
    struct Resource;
    VkDevice Device() const { return device_->Lavapipe().Device(); }
    void Fail(const char* step, VkResult result) const;
    std::uint32_t MemoryType(std::uint32_t allowed, VkMemoryPropertyFlags wanted) const;
    bool CreateSet();

    std::unique_ptr<GiComputeDevice> ownDevice_;  // when given none
    GiComputeDevice* device_;
    VkDeviceSize uniformAlignment_ = 256;
    std::vector<std::unique_ptr<Resource>> resources_;
    std::vector<std::unique_ptr<Resource>> imageMemories_;  // the images' own memory
    std::vector<VkDescriptorType> types_;                   // the set's, binding by binding
    GiComputeDevice::Layout layout_;                        // the device's
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkDescriptorSet set_ = VK_NULL_HANDLE;
    VkCommandPool commandPool_ = VK_NULL_HANDLE;
    bool imagesInitialised_ = false;
};

// The value a float rounds to in half precision, to nearest even.
float RoundToHalf(float value);
// Whether a rgba16f texel holds `value`: Vulkan lets a storage write round to nearest even or toward
// zero (lavapipe does the latter), so either half neighbour of an inexact value is the stored one.
bool StoredAsHalf(float stored, float value);

}  // namespace wexor::test::gi
