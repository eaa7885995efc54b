#pragma once
// A pipeline bridge for tests of the start-up preparation: it takes the NRI PICA pipeline description the
// preparation hands over, turns it into a graphics pipeline of the render-interface stand-in on a headless
// lavapipe device, creates it and destroys it at once, as the renderer's bridge does when it prepares.
// The start-up factory builds from graphics pipeline libraries, the monolithic factory never does; there
// is no fallback, so a library failure shows as a failed part.
//
// Only the part of the description the preparation fills is translated. A description asking for more
// (a stencil test, a logic op, a topology other than triangle lists and strips, a format without an NRI
// equivalent, an empty program) is refused with false before the stand-in sees it, so a preparation that
// starts asking for more fails here instead of being built with a part of it dropped.
//
// PreparePipeline may run on several preparation workers at once; the stand-in's messages are collected
// under a lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/NriPicaGraphicsPipelineDesc.h"
#include "platform/nri/GraphicsPipelineLibraries.h"
#include "platform/nri/NRIWrapperVK.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"

namespace wexor::test::vulkan {

class NriPicaLibraryPipelineBridge {
public:
    // The device must offer dynamic rendering and outlive the bridge.
    explicit NriPicaLibraryPipelineBridge(HeadlessLavapipeDevice& device);
    ~NriPicaLibraryPipelineBridge();
    NriPicaLibraryPipelineBridge(const NriPicaLibraryPipelineBridge&) = delete;
    NriPicaLibraryPipelineBridge& operator=(const NriPicaLibraryPipelineBridge&) = delete;

    bool Valid() const { return layout_ != nullptr; }

    bool PreparePipeline(const Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc& desc,
                         Frelk::RendererDuomar::NriPicaPipelineFactory factory);

    // What the libraries of the bridge's pipeline layout made, linked and refused so far.
    kestrowe_nri::GraphicsPipelineLibraries::Statistics LibraryStatistics() const;
    // The messages of the stand-in's own validation, in arrival order.
    std::vector<std::string> Messages() const;

private:
    static void CollectMessage(::nri::Message type, const char* file, std::uint32_t line, const char* text,
                               void* userArg);

    ::nri::Device* device_ = nullptr;
    ::nri::CoreInterface core_{};
    ::nri::PipelineLayout* layout_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

}  // namespace wexor::test::vulkan
