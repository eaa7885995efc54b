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

    bool Available() const override { return available; }
    const std::string& UnavailableReason() const override { return reason; }
    bool WrapBuffer(VkBuffer, std::uint64_t, void*) override { return true; }
    bool WrapTexture(VkImage, VkFormat, VkImageType, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t) override {
        return true;
    }
    nri::Device* Device() override { return core_.Device(); }
    const nri::CoreInterface* Core() override { return coreTable ? &core_.Table() : nullptr; }
    nri::CommandBuffer* CommandBuffer(std::uint32_t) override { return nullptr; }
    nri::Descriptor* TextureView(VkImage, bool) override { return nullptr; }
    nri::Buffer* Buffer(VkBuffer) override { return nullptr; }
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
