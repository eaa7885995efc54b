#pragma once

// The NRI form of a generated PICA fragment shader. The NRI draw path binds every texture and its sampler
// as separate descriptors of one pipeline layout, so each combined-sampler declaration the generator
// writes is replaced by a texture, a sampler and a macro that rebuilds the combined sampler where the body
// uses it; the body itself is left untouched. Declarations are matched as exact texts: one written any
// other way is not recognised. Failures come back in the result, never as exceptions, and leave the
// source unchanged.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Frelk::RendererDuomar {

enum class PicaNriDescriptorKind : std::uint8_t {
    UniformBuffer = 0,
    Texture = 1,
    StorageImage = 2,
    Sampler = 3,
    StructuredBuffer = 4,
};

enum class PicaNriDescriptorStage : std::uint8_t { Vertex = 0, Fragment = 1 };

struct PicaNriDescriptorBinding {
    std::uint32_t binding = 0;
    PicaNriDescriptorKind kind = PicaNriDescriptorKind::UniformBuffer;
    PicaNriDescriptorStage stage = PicaNriDescriptorStage::Vertex;
};

// Set 0 of every NRI PICA pipeline, one descriptor per binding; the pipeline bridge builds its layout from
// the same table.
extern const std::array<PicaNriDescriptorBinding, 31> kPicaNriDescriptorBindings;

// True when the table names each binding 0..30 exactly once.
bool ValidatePicaNriDescriptorContract();

// Sampler names for the extension bindings 10, 27 and 29, in this order; an empty name is skipped.
struct PicaNriFragmentShaderExtensions {
    std::string_view first;
    std::string_view second;
    std::string_view third;
};

// The samplers the NRI draw path adds to a PICA fragment shader.
inline constexpr PicaNriFragmentShaderExtensions kPicaNriDrawExtensions{"pica_vsm_atlas", "pica_point_shadow_atlas",
                                                                        "pica_contact_shadow"};

struct PicaNriFragmentShaderVariant {
    std::string source;  // the input itself unless `success`
    std::string error;   // empty on success
    bool success = false;
};

PicaNriFragmentShaderVariant BuildPicaNriFragmentShaderVariant(std::string_view glsl,
                                                               const PicaNriFragmentShaderExtensions& extensions);

}  // namespace Frelk::RendererDuomar
