// The renderer host's legacy rendering API and the title side of the Vulkan backend. The draw path is
// not built yet: state calls are accepted and dropped, nothing is drawn, read-backs leave their
// buffers untouched, and title operations that need a frame refuse with a message.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {
namespace {

constexpr int kMaxTextureSize = 8192;

// Fills in the message if the caller passed a place for it, and returns false so that an operation
// can refuse with a single return statement.
bool NotBuiltYet(std::string* error) {
    if (error != nullptr) {
        *error = "not part of this build yet";
    }
    return false;
}

}  // namespace

const char* GfxRenderingAPIVulkan::GetName() {
    return "Vulkan";
}
int GfxRenderingAPIVulkan::GetMaxTextureSize() {
    return kMaxTextureSize;
}
GfxClipParameters GfxRenderingAPIVulkan::GetClipParameters() {
    return {true, false};
}
void GfxRenderingAPIVulkan::UnloadShader(ShaderProgram*) {}
void GfxRenderingAPIVulkan::LoadShader(ShaderProgram*) {}
void GfxRenderingAPIVulkan::ClearShaderCache() {}
// Both creation and lookup return null, so a caller cannot count on having a program after asking
// for a new one.
ShaderProgram* GfxRenderingAPIVulkan::CreateAndLoadNewShader(unsigned long long, unsigned long long) {
    return nullptr;
}
ShaderProgram* GfxRenderingAPIVulkan::LookupShader(unsigned long long, unsigned long long) {
    return nullptr;
}
// Does not touch the program, so the null from the lookup above can be passed in. Both output
// pointers must be valid, and used_textures needs room for two entries.
void GfxRenderingAPIVulkan::ShaderGetInfo(ShaderProgram*, unsigned char* num_inputs, bool* used_textures) {
    *num_inputs = 0;
    used_textures[0] = used_textures[1] = false;
}
// Each call returns the same id 0, so ids do not tell textures apart. That does no harm while
// selection, upload and deletion ignore them.
unsigned int GfxRenderingAPIVulkan::NewTexture() {
    return 0;
}
void GfxRenderingAPIVulkan::SelectTexture(int, unsigned int) {}
void GfxRenderingAPIVulkan::UploadTexture(const unsigned char*, unsigned int, unsigned int) {}
void GfxRenderingAPIVulkan::SetSamplerParameters(int, bool, unsigned int, unsigned int) {}
void GfxRenderingAPIVulkan::SetDepthTestAndMask(bool, bool) {}
void GfxRenderingAPIVulkan::SetZmodeDecal(bool) {}
void GfxRenderingAPIVulkan::SetViewport(int, int, int, int) {}
void GfxRenderingAPIVulkan::SetScissor(int, int, int, int) {}
void GfxRenderingAPIVulkan::SetUseAlpha(bool) {}
void GfxRenderingAPIVulkan::DrawTriangles(float*, unsigned long, unsigned long) {}
// As with textures, each framebuffer gets id 0, and the calls that take an id ignore it.
int GfxRenderingAPIVulkan::CreateFramebuffer() {
    return 0;
}
void GfxRenderingAPIVulkan::UpdateFramebufferParameters(int, unsigned int, unsigned int, unsigned int, bool, bool, bool,
                                                        bool) {}
void GfxRenderingAPIVulkan::StartDrawToFramebuffer(int, float) {}
void GfxRenderingAPIVulkan::CopyFramebuffer(int, int, int, int, int, int, int, int, int, int) {}
void GfxRenderingAPIVulkan::ClearFramebuffer(bool, bool) {}
void GfxRenderingAPIVulkan::ReadFramebufferToCPU(int, unsigned int, unsigned int, unsigned short*) {}
void GfxRenderingAPIVulkan::ResolveMSAAColorBuffer(int, int) {}
// The map is empty even for the coordinates asked about, so a caller has to handle a missing
// entry.
GfxPixelDepthMap GfxRenderingAPIVulkan::GetPixelDepth(int, const std::set<std::pair<float, float>>&) {
    return {};
}
void* GfxRenderingAPIVulkan::GetFramebufferTextureId(int) {
    return nullptr;
}
void GfxRenderingAPIVulkan::SelectTextureFb(int) {}
void GfxRenderingAPIVulkan::DeleteTexture(unsigned int) {}
// Unlike the other setters here, this one keeps its value, so GetTextureFilter returns what was
// last set.
void GfxRenderingAPIVulkan::SetTextureFilter(FilteringMode mode) {
    textureFilter_ = mode;
}
FilteringMode GfxRenderingAPIVulkan::GetTextureFilter() {
    return textureFilter_;
}
void GfxRenderingAPIVulkan::SetSrgbMode() {}
void* GfxRenderingAPIVulkan::GetTextureById(int) {
    return nullptr;
}
void GfxRenderingAPIVulkan::SetCurrentPrimDepth(float) {}

// Refuses in both cases, but tests for an active frame first, so a call outside StartFrame and
// EndFrame gets the message about order rather than the one about the build.
bool GfxRenderingAPIVulkan::PrepareOverlay(std::string* error) {
    if (!frameState_.frameActive) {
        if (error != nullptr) {
            *error = "native PICA overlay requested outside an active frame";
        }
        return false;
    }
    return NotBuiltYet(error);
}

// Ignores the submission and reports that it was not taken; there is no error text to go with it.
bool GfxRenderingAPIVulkan::PublishSceneView(const Wexor::TitleSceneViewSubmission&) {
    return false;
}
// Reports success without changing anything, and leaves the error string as it was.
bool GfxRenderingAPIVulkan::ResetTitleState(std::string*) {
    return true;
}

}  // namespace Frelk
