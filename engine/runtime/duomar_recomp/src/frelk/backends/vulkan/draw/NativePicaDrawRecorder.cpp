#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"

namespace Frelk {

void NativePicaDrawRecorder::RetireNativePicaGeometry(std::uint64_t identity, std::uint32_t frameSlot) {
    const auto found = nativePicaGeometryCache_.find(identity);
    if (found == nativePicaGeometryCache_.end()) {
        return;
    }
    std::vector<BufferAllocation>& retired = retiredGeometryBuffers_[frameSlot & 1u];
    for (BufferAllocation* buffer : {&found->second.vertexBuffer, &found->second.indexBuffer}) {
        if (buffer->buffer != VK_NULL_HANDLE) {
            retired.push_back(*buffer);
            *buffer = {};
        }
    }
    nativePicaGeometryCache_.erase(found);
}

void NativePicaDrawRecorder::ReleaseRetiredNativePicaGeometryBuffers(std::uint32_t frame) {
    std::vector<BufferAllocation>& retired = retiredGeometryBuffers_[frame & 1u];
    for (BufferAllocation& buffer : retired) {
        DestroyBufferAllocation(releaseQueue_, interop_, buffer);  // drops the NRI wrapper too
    }
    retired.clear();
}

void NativePicaDrawRecorder::DestroyNativePicaGeometryBuffers() {
    for (auto& [identity, entry] : nativePicaGeometryCache_) {
        DestroyBufferAllocation(releaseQueue_, interop_, entry.vertexBuffer);
        DestroyBufferAllocation(releaseQueue_, interop_, entry.indexBuffer);
    }
    nativePicaGeometryCache_.clear();
}

void NativePicaDrawRecorder::DestroyRetiredNativePicaGeometryBuffers() {
    for (std::vector<BufferAllocation>& retired : retiredGeometryBuffers_) {
        for (BufferAllocation& buffer : retired) {
            DestroyBufferAllocation(releaseQueue_, interop_, buffer);
        }
        retired.clear();
    }
}

}  // namespace Frelk
