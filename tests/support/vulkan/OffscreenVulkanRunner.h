#pragma once

// Test harness, run half: draws once into an offscreen colour image on Mesa's lavapipe and reads the
// pixels back. No window and no swapchain. The instance runs with VK_LAYER_KHRONOS_validation and a
// debug messenger that receives every warning and error message (general, validation and performance) of
// the loader and the layers; by default each such message fails the running test with its text.
// Informational messages are the loader's search log and are not taken.
//
// Lavapipe is chosen through VK_ICD_FILENAMES: tests that use the runner run in a CTest entry of their own
// (wexor_add_lavapipe_test) and call WEXOR_REQUIRE_LAVAPIPE first, so an ordinary run of their binary
// skips them. The runner refuses any device but a CPU device, so results never depend on a GPU.
//
// One draw: descriptor set 0 holds a uniform buffer (binding 0 unless the draw moves it), a storage
// buffer (binding 1 unless moved) and any further uniform buffers the draw gives, all visible to the vertex
// and fragment stages (a shader may declare any of them or none), and, when the draw gives them, sampled images (an
// unsigned-integer R32_UINT one, a usampler2D, and RGBA8 ones, sampler2D; nearest sampling, clamped to the edge) and an
// R32_UINT storage image (r32ui uimage2D, read back after the draw), each at a binding of its choice, visible to the
// fragment stage; the colour image
// (RGBA8 unorm or RGBA32F) is cleared to zero and is the output at location 0, with further cleared
// outputs after it when the draw gives their formats. Without a vertex
// shader the runner draws a full-screen triangle with no outputs (fragment shaders locate themselves with
// gl_FragCoord; an output nobody reads would itself raise a warning). A draw may give float vertex
// attributes (or unsigned integer ones) from one vertex buffer and push constants for both stages.
//
// One compute dispatch: descriptor set 0 holds an input storage buffer at binding 0 and an output storage
// buffer at binding 1 (zeroed first), both visible to the compute stage; the output is read back. Vulkan's
// headers stay out of this header.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {

enum class ColorFormat { Rgba8, Rgba32F, Rgba32Ui };

// Bytes of one texel of a colour format.
inline std::size_t ColorFormatTexelSize(ColorFormat format) {
    return format == ColorFormat::Rgba8 ? 4 : 16;
}

// An image for the fragment stage: `width` x `height` texels of 32 bits, rows top to bottom (texel (x, y) is
// texels[y * width + x]); an RGBA8 texel holds red in bits 0-7 up to alpha in bits 24-31. The binding may
// be anything above 1 that the draw's buffers do not take.
struct OffscreenUintImage {
    std::uint32_t binding = 2;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> texels;
};

// One vertex input of the draw: `component_count` 32-bit floats (or unsigned integers, for a uint/uvecN
// input) at `offset` within each vertex of the vertex buffer.
struct OffscreenVertexAttribute {
    std::uint32_t location = 0;
    std::uint32_t component_count = 4;  // 1..4
    std::uint32_t offset = 0;
    bool unsigned_integer = false;
};

// A uniform buffer beside the draw's own, visible to the vertex and fragment stages.
struct OffscreenUniformBuffer {
    std::uint32_t binding = 2;
    std::vector<std::byte> data;
};

// A vertex and fragment shader of one more pipeline of the pass (empty vertex words: the built-in
// full-screen triangle).
struct OffscreenShaderPair {
    std::vector<std::uint32_t> vertex_spirv;
    std::vector<std::uint32_t> fragment_spirv;
};

// One of several draws in the pass: its own data for the uniform buffer at the draw's `uniform_binding`,
// its vertices, and the pixel rectangle it is drawn into (viewport and scissor). Parts share the draw's
// pipeline, or with `shaders` k above 0 the pipeline of the draw's `part_shaders[k - 1]`.
struct OffscreenDrawPart {
    std::vector<std::byte> uniform_data;
    std::uint32_t shaders = 0;
    std::uint32_t first_vertex = 0;
    std::uint32_t vertex_count = 3;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

struct OffscreenDraw {
    std::vector<std::uint32_t> vertex_spirv;  // empty: the built-in full-screen triangle
    std::vector<std::uint32_t> fragment_spirv;
    std::uint32_t vertex_count = 3;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    ColorFormat format = ColorFormat::Rgba8;
    std::vector<std::byte> uniform_data;  // binding 0; a 16-byte zero buffer when empty
    std::vector<std::byte> storage_data;  // binding 1; a 16-byte zero buffer when empty
    std::uint32_t uniform_binding = 0;
    std::uint32_t storage_binding = 1;
    std::optional<OffscreenUintImage> uint_image;     // sampled, R32_UINT
    std::vector<OffscreenUintImage> rgba8_images;     // sampled, RGBA8 unorm
    std::vector<OffscreenUintImage> r32f_images;      // sampled, R32 float, sampler2D (texels: the floats' bits)
    std::optional<OffscreenUintImage> storage_image;  // storage, R32_UINT
    // Vertex input: one binding, a vertex every `vertex_stride` bytes of `vertex_data`. Without data the
    // pipeline has no vertex input.
    std::vector<std::byte> vertex_data;
    std::uint32_t vertex_stride = 0;
    std::vector<OffscreenVertexAttribute> vertex_attributes;
    std::vector<OffscreenUniformBuffer> extra_uniforms;
    // Further colour outputs at locations 1, 2, ... in this order (at most seven), each cleared to zero and
    // read back into OffscreenImage::guides; no blending.
    std::vector<ColorFormat> guide_formats;
    // Push constants for the vertex and fragment stages, from offset 0 (a multiple of 4 bytes); none when empty.
    std::vector<std::byte> push_constants;
    // Not empty: these draws, in order, instead of the one draw of `uniform_data` and `vertex_count`.
    std::vector<OffscreenDrawPart> parts;
    // Further pipelines for the parts, each over the same descriptor set, vertex input and render pass, so
    // that draws of different shaders still share one pass and one readback.
    std::vector<OffscreenShaderPair> part_shaders;
};

struct OffscreenImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ColorFormat format = ColorFormat::Rgba8;
    std::vector<std::byte> pixels;                    // rows top to bottom, tightly packed
    std::vector<std::byte> storage_data;              // the storage buffer after the draw
    std::vector<std::uint32_t> storage_image_texels;  // the storage image after the draw, when it has one
    std::vector<std::vector<std::byte>> guides;       // the further colour outputs, as `pixels`

    std::size_t PixelSize() const { return format == ColorFormat::Rgba8 ? 4 : 16; }
    // Channel c (0 red .. 3 alpha) of the RGBA8 pixel (x, y).
    std::uint8_t Byte(std::uint32_t x, std::uint32_t y, int c) const {
        return static_cast<std::uint8_t>(pixels[(std::size_t{y} * width + x) * 4 + c]);
    }
    // Channel c of the RGBA32F pixel (x, y).
    float Float(std::uint32_t x, std::uint32_t y, int c) const {
        float value;
        std::memcpy(&value, &pixels[(std::size_t{y} * width + x) * 16 + 4 * c], sizeof(value));
        return value;
    }
};

struct ComputeDispatch {
    std::vector<std::uint32_t> compute_spirv;
    std::uint32_t group_count = 1;      // work groups along x
    std::vector<std::byte> input_data;  // binding 0; a 16-byte zero buffer when empty
    std::size_t output_size = 0;        // bytes of binding 1 read back (the buffer holds at least 16)
};

class OffscreenVulkanRunner {
public:
    // With `fail_on_message` every validation or loader message also fails the running test. With
    // `relaxed_interface_matching` the device enables VK_KHR_maintenance4, under which a vertex output the
    // fragment stage does not read is no longer reported (the stages must still agree on what is read).
    static std::unique_ptr<OffscreenVulkanRunner> Create(std::string* error, bool fail_on_message = true,
                                                         bool relaxed_interface_matching = false);
    ~OffscreenVulkanRunner();
    OffscreenVulkanRunner(const OffscreenVulkanRunner&) = delete;
    OffscreenVulkanRunner& operator=(const OffscreenVulkanRunner&) = delete;

    // Draws and reads back; false with the reason in `error` when a Vulkan call fails.
    bool Draw(const OffscreenDraw& draw, OffscreenImage& image, std::string* error);

    // Runs the compute shader and reads the output buffer back; false with the reason in `error` when a
    // Vulkan call fails.
    bool Dispatch(const ComputeDispatch& dispatch, std::vector<std::byte>& output, std::string* error);

    // How long Draw and Dispatch wait for the device before they fail, naming the running test and the
    // wait: `limit` in all (kLongGpuWait unless set), with a line on standard error naming both after every
    // `progress` that passes (a minute unless set; none when 0).
    void SetDeviceWait(std::chrono::nanoseconds limit, std::chrono::nanoseconds progress);

    // Every message the debug messenger received so far.
    std::vector<std::string> Messages() const;

    // Sends a message through the messenger, for tests of the harness itself.
    void EmitTestMessage(const char* text);

    std::string DeviceName() const;

    struct State;

private:
    explicit OffscreenVulkanRunner(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace wexor::test::vulkan

// Skips the test outside its lavapipe CTest entry (see wexor_add_lavapipe_test).
#define WEXOR_REQUIRE_LAVAPIPE(entry_name) WEXOR_REQUIRE_ISOLATED(entry_name)
