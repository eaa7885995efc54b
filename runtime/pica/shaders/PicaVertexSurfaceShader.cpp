/*
 * Builds the GLSL text that computes a vertex's lighting normal and tint from recognised uniform
 * registers. Small helpers each return one expression, and the builder joins them into a block of
 * statements, so the C++ does no vertex arithmetic itself. In the emitted code the normal goes
 * through the model matrix, is replaced by a weighted sum over bones when skinning is switched on,
 * and then goes through the view matrix and is normalised. The fragments share local names such as
 * pica_source_normal and pica_bone_offset, so a rename must reach all of them.
 */
#include "runtime/pica/shaders/PicaVertexSurfaceShader.h"

#include <string_view>

namespace Frelk::RendererDuomar {

namespace {

// The cofactor matrix divided by the determinant is the inverse transpose. For a scale of (2, 1,
// 1) the cofactors are (1, 2, 2) and the determinant is 2, giving (0.5, 1, 1). Keeping the
// division preserves the sign for mirrored matrices and the relative lengths that the bone sum
// depends on. A nearly singular matrix is applied directly instead, which avoids dividing by about
// zero.
constexpr std::string_view kDeclarations =
    "layout(location=9) out vec3 pica_surface_normal;\n"
    "layout(location=10) out vec4 pica_surface_tint;\n"
    "vec3 pica_surface_transform_normal(mat3 linear, vec3 normal) {\n"
    "    mat3 cofactor = mat3(cross(linear[1], linear[2]), cross(linear[2], linear[0]), cross(linear[0], linear[1]));\n"
    "    float determinant = dot(linear[0], cofactor[0]);\n"
    "    return abs(determinant) > 1.0e-20 ? cofactor * normal / determinant : linear * normal;\n"
    "}\n";

constexpr char kLanes[] = {'x', 'y', 'z', 'w'};

// A relative row relies on a pica_bone_offset variable being in scope where the text lands.
std::string Row(std::uint8_t first, int k, bool relative) {
    const std::string index = std::to_string(first + k);
    return relative ? "get_offset_register(" + index + ", pica_bone_offset).xyz" : "uniforms.f[" + index + "].xyz";
}

// The registers hold rows but GLSL's mat3 takes columns, hence the transpose.
std::string Matrix(std::uint8_t first, bool relative) {
    return "transpose(mat3(" + Row(first, 0, relative) + ", " + Row(first, 1, relative) + ", " +
           Row(first, 2, relative) + "))";
}

// Bit 3 gives a test against 8u; a bit of 16 or more becomes the constant false, so the guarded
// branch is never taken.
std::string Enabled(std::uint8_t bit) {
    return bit < 16 ? "((uniforms.b & " + std::to_string(1u << bit) + "u) != 0u)" : "false";
}

// The component indexes kLanes unchecked and must be 0 to 3.
std::string Scalar(const PicaVertexUniformComponent& c) {
    return "uniforms.f[" + std::to_string(c.uniform) + "]." + kLanes[c.component];
}

std::string Input(std::uint8_t input) {
    return "pica_input" + std::to_string(input);
}

// When the emitted test fails, the model-matrix normal computed beforehand stays in place. The
// scale is applied inside the branch, so it touches the skinned path only.
std::string SkinnedNormal(const PicaVertexSkeletonLayout& skeleton, const PicaVertexSurfaceLayout& surface) {
    std::string text;
    text += "        if (" + Enabled(skeleton.enable_boolean_uniform) + ") {\n";
    text += "            pica_source_normal *= " + Scalar(surface.normal_scale) + ";\n";
    text += "            pica_corrected_normal = vec3(0.0);\n";
    text += "            bool pica_multiple_bones = " + Enabled(skeleton.multiple_influence_boolean_uniform) + ";\n";
    // These serve the third and fourth bones, so maximum_influences must not exceed 4 or the index
    // i - 2 runs past the end.
    const PicaVertexUniformComponent thresholds[] = {surface.bone_comparison_x, surface.bone_comparison_y};
    for (int i = 0; i < skeleton.maximum_influences; ++i) {
        std::string condition = "true";
        if (i == 1) {
            condition = "pica_multiple_bones";
        } else if (i >= 2) {
            condition = "pica_multiple_bones && " + Scalar(thresholds[i - 2]) + " <= " + Scalar(surface.bone_count);
        }
        const std::string lane(1, kLanes[i]);
        text += "            if (" + condition + ") {\n";
        text += "                int pica_bone_offset = int(" + Scalar(surface.bone_index_scale) + " * " +
                Input(skeleton.bone_index_input) + "." + lane + ");\n";
        // With a single bone the weight input is ignored and the bone counts fully.
        text += "                float pica_bone_weight = pica_multiple_bones ? " + Scalar(surface.bone_weight_scale) +
                " * " + Input(skeleton.bone_weight_input) + "." + lane + " : 1.0;\n";
        text += "                pica_corrected_normal += pica_surface_transform_normal(" +
                Matrix(skeleton.palette_first_uniform, true) + ", pica_source_normal) * pica_bone_weight;\n";
        text += "            }\n";
    }
    text += "        }\n";
    return text;
}

}  // namespace

PicaVertexSurfaceShader BuildPicaVertexSurfaceShader(const PicaVertexShaderHookLayout& layout) {
    const PicaVertexSurfaceLayout& surface = layout.surface;
    const PicaVertexTransformLayout& transform = layout.transform;
    if (!surface.Available() || !transform.Available()) {
        return {};
    }
    const bool skinned = layout.skeleton.Available();
    // A skinned model without the needed components is refused outright rather than lit with
    // unskinned normals.
    if (skinned && !surface.SkinnedNormalsAvailable()) {
        return {};
    }
    // The braces keep the temporaries out of the scope of the surrounding main.
    std::string body = "    {\n";
    body += "        vec3 pica_source_normal = " + Input(transform.normal_input) + ".xyz;\n";
    body += "        vec3 pica_corrected_normal = pica_surface_transform_normal(" +
            Matrix(transform.model_first_uniform, false) + ", pica_source_normal);\n";
    if (skinned) {
        body += SkinnedNormal(layout.skeleton, surface);
    }
    body += "        pica_corrected_normal = pica_surface_transform_normal(" +
            Matrix(transform.view_first_uniform, false) + ", pica_corrected_normal);\n";
    // The length test keeps inversesqrt away from zero; a vanishing normal is written as zero.
    body += "        float pica_normal_length_squared = dot(pica_corrected_normal, pica_corrected_normal);\n";
    body +=
        "        pica_surface_normal = pica_normal_length_squared > 1.0e-20 ? pica_corrected_normal * "
        "inversesqrt(pica_normal_length_squared) : vec3(0.0);\n";
    body += "        pica_surface_tint = " + Enabled(surface.inner_boolean_uniform) + " ? " +
            Input(surface.inner_input) + " * " + Scalar(surface.inner_scale) + " : vec4(1.0);\n";
    body += "    }\n";
    return {std::string(kDeclarations), body, true};
}

}  // namespace Frelk::RendererDuomar
