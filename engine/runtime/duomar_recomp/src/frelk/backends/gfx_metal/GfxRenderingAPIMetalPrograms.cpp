// Combiner programs: a library compiled from the Metal template's text, one render pipeline per supported
// sample count, pooled by the pair of combiner ids.

#include <spdlog/spdlog.h>

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"
#include "frelk/backends/gfx_metal_shader/MetalShaderGeneration.h"
#include "frelk/interpreter/ColorCombiner.h"

namespace Frelk {

namespace {

// Builds, finds and retires the shader programs that the interpreter holds as opaque ShaderProgram
// pointers. Such a pointer is really the address of an entry in shader_program_pool, so it is good
// only until that entry is erased. A caller asks LookupShader first and, on null, calls
// CreateAndLoadNewShader, which compiles the entry and makes it current. ClearShaderCache just
// marks entries stale; the next lookup of the same ids does the actual release.
ShaderProgramMetal* Program(ShaderProgram* program) {
    return reinterpret_cast<ShaderProgramMetal*>(program);
}

ShaderProgram* Opaque(ShaderProgramMetal* program) {
    return reinterpret_cast<ShaderProgram*>(program);
}

}  // namespace

// Nothing is freed here: a program's pipelines go away when a stale entry is looked up or its ids
// are built again.
void GfxRenderingAPIMetal::UnloadShader(ShaderProgram*) {}

void GfxRenderingAPIMetal::LoadShader(ShaderProgram* program) {
    current_shader_program = Program(program);
}

// Marking instead of erasing keeps current_shader_program and the framebuffers'
// last_shader_program pointing at live entries until LookupShader can clear them.
void GfxRenderingAPIMetal::ClearShaderCache() {
    for (auto& [ids, program] : shader_program_pool) {
        program.stale = true;
    }
}

// Null means "build it", both for ids never seen and for a stale entry, which is dropped on the
// way. The pipelines are released and the pointers cleared before the erase, because `erased`
// dangles afterwards.
ShaderProgram* GfxRenderingAPIMetal::LookupShader(unsigned long long shader_id0, unsigned long long shader_id1) {
    const auto found = shader_program_pool.find({shader_id0, shader_id1});
    if (found == shader_program_pool.end()) {
        return nullptr;
    }
    if (found->second.stale) {
        ShaderProgramMetal* erased = &found->second;
        for (MetalRenderPipeline pipeline : erased->pipeline_states) {
            if (pipeline) {
                device->Release(pipeline);
            }
        }
        // A later program may be allocated where this one was: no cache may still name it.
        for (FramebufferMetal& fb : framebuffers) {
            if (fb.last_shader_program == erased) {
                fb.last_shader_program = nullptr;
            }
        }
        if (current_shader_program == erased) {
            current_shader_program = nullptr;
        }
        shader_program_pool.erase(found);
        return nullptr;
    }
    return Opaque(&found->second);
}

void GfxRenderingAPIMetal::ShaderGetInfo(ShaderProgram* program, unsigned char* num_inputs, bool* used_textures) {
    const ShaderProgramMetal* metal = Program(program);
    *num_inputs = metal->input_count;
    used_textures[0] = metal->used_textures[0];
    used_textures[1] = metal->used_textures[1];
}

ShaderProgram* GfxRenderingAPIMetal::CreateAndLoadNewShader(unsigned long long shader_id0,
                                                            unsigned long long shader_id1) {
    CCFeatures features;
    gfx_cc_get_features(shader_id0, shader_id1, &features);
    const MetalAutoreleasePool pool = device->PushAutoreleasePool();

    std::string text;
    std::size_t float_count = 0;
    // The three-point choice is baked into the generated text, so a program keeps the filter it
    // was built with until it is marked stale and rebuilt.
    const MetalVertexLayout layout =
        gfx_metal_build_shader(text, float_count, features, texture_filter == FilteringMode::ThreePoint);

    // A failed compile does not stop the build. The entry is still pooled with empty pipelines, so
    // later lookups find it and the same broken text is not compiled and logged again on each use.
    const MetalResult<MetalLibrary> library = device->NewLibrary(text);
    if (!library.error.empty() || !library.object) {
        spdlog::error("Failed to compile shader library, error {}", library.error);
    }
    MetalRenderPipelineDescriptor descriptor;
    if (library.object) {
        descriptor.vertex_function = device->NewFunction(library.object, "vertexShader");
        descriptor.fragment_function = device->NewFunction(library.object, "fragmentShader");
    }
    descriptor.vertex_layout = layout;
    // The pipeline's colour format has to equal that of the attachment it draws into; srgb_mode is
    // read at build time, so existing programs are not affected by a later change.
    descriptor.color_format = srgb_mode ? MetalPixelFormat::BGRA8Unorm_sRGB : MetalPixelFormat::BGRA8Unorm;
    descriptor.depth_format = MetalPixelFormat::Depth32Float;
    descriptor.blending = features.opt_alpha;
    // Colour is mixed by source alpha while the target's alpha is left as it was: source red 1.0
    // with alpha 0.25 over red 0.0 gives 0.25, and a stored alpha of 1.0 stays 1.0.
    if (features.opt_alpha) {
        descriptor.rgb_source = MetalBlendFactor::SourceAlpha;
        descriptor.rgb_destination = MetalBlendFactor::OneMinusSourceAlpha;
        descriptor.rgb_operation = MetalBlendOperation::Add;
        descriptor.alpha_source = MetalBlendFactor::Zero;
        descriptor.alpha_destination = MetalBlendFactor::One;
        descriptor.alpha_operation = MetalBlendOperation::Add;
    }
    descriptor.write_mask = kMetalColorWriteMaskAll;

    // Creates the entry or reuses one already under these ids. A reused entry may still own
    // pipelines, so they are released before the slots are filled again.
    ShaderProgramMetal& program = shader_program_pool[{shader_id0, shader_id1}];
    for (MetalRenderPipeline& pipeline : program.pipeline_states) {
        if (pipeline) {
            device->Release(pipeline);
        }
        pipeline = {};
    }
    program.shader_id0 = shader_id0;
    program.shader_id1 = shader_id1;
    program.input_count = static_cast<std::uint8_t>(features.num_inputs);
    program.float_count = static_cast<std::uint8_t>(float_count);
    for (int i = 0; i < 2; ++i) {
        program.used_textures[i] = features.used_textures[i];
        program.used_masks[i] = features.used_masks[i];
        program.used_blend[i] = features.used_blend[i];
    }
    program.stale = false;
    program.skipped_draw_logged = false;
    // The slot index is the sample count itself, so slot 0 is unused. If 1, 2 and 4 are supported,
    // slots 1, 2 and 4 are filled and slot 3 stays empty.
    for (std::uint32_t n = 1; n <= kMetalMaxSampleCount; ++n) {
        if (!msaa_supported[n]) {
            continue;
        }
        descriptor.sample_count = n;
        // Metal refuses a descriptor without both functions; the failed compile was logged above.
        const MetalResult<MetalRenderPipeline> pipeline =
            descriptor.vertex_function && descriptor.fragment_function
                ? device->NewRenderPipeline(descriptor)
                : MetalResult<MetalRenderPipeline>{{}, "the library has no vertexShader or fragmentShader"};
        if (!pipeline.object || !pipeline.error.empty()) {
            spdlog::error("Failed to create pipeline state, error {}", pipeline.error);
        }
        program.pipeline_states[n] = pipeline.object;
    }
    current_shader_program = &program;

    // A finished pipeline no longer needs the functions or the library it was made from, so these
    // references are given up here and only the pipelines stay owned by the entry.
    if (descriptor.vertex_function) {
        device->Release(descriptor.vertex_function);
    }
    if (descriptor.fragment_function) {
        device->Release(descriptor.fragment_function);
    }
    if (library.object) {
        device->Release(library.object);
    }
    device->PopAutoreleasePool(pool);
    return Opaque(&program);
}

}  // namespace Frelk
