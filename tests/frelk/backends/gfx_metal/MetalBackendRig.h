#pragma once
// The Metal backend over the recording Metal device, bound to a stand-in SDL renderer and started, with the
// built template archive for its programs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"
#include "tests/frelk/backends/gfx_opengl/support/ShaderArchiveEnvironment.h"
#include "tests/frelk/support/metal/RecordingMetalDevice.h"

namespace wexor::test::metal {

using Switches = FrelkTest::RecordingMetalDevice::Switches;

// Never dereferenced: the recording device answers for the renderer.
inline SDL_Renderer* StandInRenderer() {
    static char renderer;
    return reinterpret_cast<SDL_Renderer*>(&renderer);
}

class MetalBackendRig {
public:
    explicit MetalBackendRig(Switches switches = {}) {
        auto recording = std::make_unique<FrelkTest::RecordingMetalDevice>(std::move(switches));
        device = recording.get();
        api = std::make_unique<Frelk::GfxRenderingAPIMetal>(std::move(recording));
        started = api->MetalInit(StandInRenderer());
        api->Init();
    }

    // An off-screen render target of w×h with a depth buffer.
    int Framebuffer(unsigned width, unsigned height, unsigned msaa = 1, bool depth = true) {
        const int id = api->CreateFramebuffer();
        api->UpdateFramebufferParameters(id, width, height, msaa, false, true, depth, true);
        return id;
    }

    // BGRA texels of the framebuffer's colour texture (the drawable's for framebuffer 0).
    std::vector<std::uint8_t>& Texels(int fb) {
        return device->Bytes(api->Textures()[api->Framebuffers()[fb].texture_id].texture);
    }

    void ExpectNoFaults() const {
        for (const std::string& fault : device->Faults()) {
            ADD_FAILURE() << fault;
        }
    }

    combiner::ShaderArchiveEnvironment archive;
    FrelkTest::RecordingMetalDevice* device = nullptr;
    std::unique_ptr<Frelk::GfxRenderingAPIMetal> api;
    bool started = false;
};

}  // namespace wexor::test::metal
