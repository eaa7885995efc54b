#pragma once
// The pipeline bridge's interop over a scripted core table: availability and reason set by the test,
// pipeline wrappers counted, binds recorded. Wrappers are objects of the scripted core, so a wrapper the
// bridge never destroys shows as a live object.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/NriPicaInterop.h"
#include "tests/frelk/support/nri/ScriptedNriCore.h"

namespace wexor::test {

class FakeNriPicaInterop final : public Frelk::RendererDuomar::NriPicaInterop {
public:
    explicit FakeNriPicaInterop(ScriptedNriCore& core) : core_(core) {}

    bool available = true;
    std::string reason;
    bool coreTable = true;
    bool wrapFails = false;
    std::uint64_t wraps = 0;
    std::uint64_t wrapperDestroys = 0;
    std::vector<std::pair<std::uint32_t, nri::Pipeline*>> binds;
    // Owned draws: the slot's command buffer (null: none), and the wraps of buffers and textures. Views and
    // wrapped buffers are tokens made from the Vulkan handle; nothing behind them is read.
    nri::CommandBuffer* commandBuffer = nullptr;
    bool bufferWrapFails = false;
    bool textureWrapFails = false;
    std::vector<VkBuffer> bufferWraps;
    std::vector<VkImage> textureWraps;
    // The view generation the bridge reads (0: none kept, so every draw writes its own set). A test that
    // lets the bridge bind written sets again advances it where a real interop would destroy a view.
    std::uint64_t textureViewGeneration = 0;
    // The buffer generation the bridge reads (0: none kept, so no set is taken to hold what an earlier
    // serial wrote). A test that lets the bridge keep sets from serial to serial advances it where a real
    // interop would forget a wrapped buffer.
    std::uint64_t bufferGeneration = 0;
    // Advanced where a real interop would have forgotten its wrappers and wrapped the buffers anew: every
    // wrapper token changes with it (0: the tokens of the buffer alone).
    std::uintptr_t bufferEpoch = 0;
    // Advanced where a real interop would have destroyed its views and made new ones: every view token
    // changes with it (0: the tokens of the image alone).
    std::uintptr_t viewEpoch = 0;

    bool Available() const override { return available; }
    const std::string& UnavailableReason() const override { return reason; }
    bool WrapBuffer(VkBuffer buffer, std::uint64_t, void*) override {
        bufferWraps.push_back(buffer);
        return !bufferWrapFails;
    }
    bool WrapTexture(VkImage image, VkFormat, VkImageType, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t) override {
        textureWraps.push_back(image);
        return !textureWrapFails;
    }
    nri::Device* Device() override { return core_.Device(); }
    const nri::CoreInterface* Core() override { return coreTable ? &core_.Table() : nullptr; }
    nri::CommandBuffer* CommandBuffer(std::uint32_t) override { return commandBuffer; }
    nri::Descriptor* TextureView(VkImage image, bool storage) override {
        return reinterpret_cast<nri::Descriptor*>(reinterpret_cast<std::uintptr_t>(image) * 2 + (storage ? 1 : 0) +
                                                  (viewEpoch << 40));
    }
    nri::Buffer* Buffer(VkBuffer buffer) override {
        return reinterpret_cast<nri::Buffer*>(reinterpret_cast<std::uintptr_t>(buffer) + (bufferEpoch << 40));
    }
    std::uint64_t TextureViewGeneration() override { return textureViewGeneration; }
    std::uint64_t BufferGeneration() override { return bufferGeneration; }
    nri::Pipeline* WrapGraphicsPipeline(VkPipeline) override {
        ++wraps;
        if (wrapFails) {
            return nullptr;
        }
        return core_.MakeWrapper();
    }
    void DestroyPipelineWrapper(nri::Pipeline* pipeline) override {
        ++wrapperDestroys;
        core_.DestroyWrapper(pipeline);
    }
    bool CmdSetPipeline(std::uint32_t frameSlot, nri::Pipeline* pipeline) override {
        binds.emplace_back(frameSlot, pipeline);
        return true;
    }

private:
    ScriptedNriCore& core_;
};

}  // namespace wexor::test
