#pragma once
// The descriptor types of the diffuse GI pass's six set layouts, by binding: they create the layouts and
// type the descriptors when the sets are written. Kernels 0 to 3 share the gather layout; the pack,
// temporal, filter, output and upsample kernels have one each.
#include <vulkan/vulkan.h>

#include <array>

namespace Frelk::Renderer::DiffuseGi {

inline constexpr VkDescriptorType kUniform = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
inline constexpr VkDescriptorType kDynamicUniform = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
inline constexpr VkDescriptorType kStorage = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
inline constexpr VkDescriptorType kImage = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;

inline constexpr std::array<VkDescriptorType, 14> kGatherTypes = {
    kUniform,        kStorage, kStorage, kStorage, kStorage, kStorage, kStorage,
    kDynamicUniform, kStorage, kStorage, kStorage, kStorage, kStorage, kStorage};
inline constexpr std::array<VkDescriptorType, 15> kPackTypes = {kUniform, kStorage, kStorage, kStorage, kStorage,
                                                                kStorage, kStorage, kStorage, kStorage, kStorage,
                                                                kStorage, kStorage, kStorage, kStorage, kStorage};
inline constexpr std::array<VkDescriptorType, 13> kTemporalTypes = {kUniform, kStorage, kStorage, kStorage, kStorage,
                                                                    kStorage, kStorage, kStorage, kStorage, kStorage,
                                                                    kStorage, kStorage, kStorage};
inline constexpr std::array<VkDescriptorType, 7> kFilterTypes = {kDynamicUniform, kStorage, kStorage, kStorage,
                                                                 kStorage,        kStorage, kStorage};
inline constexpr std::array<VkDescriptorType, 5> kOutputTypes = {kDynamicUniform, kStorage, kStorage, kImage, kImage};
inline constexpr std::array<VkDescriptorType, 8> kUpsampleTypes = {kDynamicUniform, kStorage, kStorage, kStorage,
                                                                   kStorage,        kStorage, kImage,   kImage};

}  // namespace Frelk::Renderer::DiffuseGi
