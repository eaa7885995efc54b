/*
 * Builds one pipeline request and one result from fixed values, and gives tests the helpers to
 * write a recording, read it back and compare it. The request's vertex source and its hook layout
 * come from the same constant text, and the text offsets are searched for in it, so the two stay
 * in step when the text changes. ExpectSameRecordedFields then compares a decoded request with the
 * original. Files are opened in binary mode so their bytes come back unchanged, and the checker
 * runs through a shell with both output streams joined.
 */
#pragma once
// Draws for the variant request records' tests: a request whose every recorded field holds a value of its
// own, with a usable temporal vertex view over its canonical vertex text, a resolution result, and the
// Python checker of written recordings (tests/fixtures/variant_requests/check_recording.py).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace Frelk::Testing {

// The text is 78 bytes long. VariantRequest finds "void program" at 29, "void main" at 47, the
// indented call at 61 and the closing brace of main at 76. Every piece it searches for must stay
// in the text, or find gives npos and the offset becomes a huge number.
inline constexpr std::string_view kVariantVertexText =
    "#version 450\n// declarations\nvoid program() {}\nvoid main() {\n    program();\n}\n";
inline constexpr std::string_view kVariantFragmentText =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(1.0); }\n";
inline constexpr std::string_view kPreviousProgram = "void previous_program() {}\n";
inline constexpr std::string_view kPreviousMain = "previous_program();\n";

// A request with distinct values in every recorded field and a usable temporal vertex view; its
// surface and transform layouts are available.
inline Wexor::PicaShaderPipelineRequest VariantRequest() {
    Wexor::PicaShaderPipelineRequest r;
    r.vertex_source = kVariantVertexText;
    r.fragment_source = kVariantFragmentText;
    r.vertex_key = 0x1122334455667788ull;
    r.fragment_key = 0xF0E0D0C0B0A09080ull;
    r.framebuffer_width = 400;
    r.framebuffer_height = 65535;
    r.fragment_mode = 3;
    r.depth_test = 1;
    r.depth_write = 0;
    r.blend = {1, {2, 5}, {1, 7, 9, 14}, {0x3F800000u, 0, 0xFFFFFFFFu, 7}};
    r.color_mask = 0x0F;
    r.perspective = 1;
    r.directional_shadow_receiver = 1;
    r.domain = 1;
    r.depth_compare = 6;
    r.layer = 2;
    r.point_shadow_receiver = 0;
    r.isolated_lighting = 1;
    r.temporal_motion = 1;
    // Both values are exact in binary floating point, so the plain equality checks on them need no
    // tolerance.
    r.reflection = {0.75f, 0.125f};
    r.reflection_present = 1;
    r.native_fidelity = 0;
    r.surface_lighting = 1;
    r.pbr = {2, 1, 0, 1};
    r.relief = 255;

    RendererDuomar::PicaVertexShaderHookLayout& layout = r.vertex_hooks.hook_layout;
    const auto at = [](std::string_view what, std::size_t from = 0) {
        return static_cast<std::uint64_t>(kVariantVertexText.find(what, from));
    };
    layout.tag = RendererDuomar::kPicaVertexHookLayoutTag;
    layout.source_size = kVariantVertexText.size();
    layout.declarations_end = at("void program");
    // The program starts where the declarations end, both at offset 29, with no gap between the
    // two ranges.
    layout.program_begin = layout.declarations_end;
    layout.program_end = at("void main");
    layout.main_begin = at("    program();");
    // The search starts at main_begin because the empty program body also ends in a brace and a
    // newline. From the start of the text it would stop at 45 instead of 76.
    layout.main_end = at("}\n", layout.main_begin);
    layout.flags = RendererDuomar::kPicaVertexHookAlways;
    layout.transform = {1, 20, 4, 24, 3, 27, 3, 0, 1};
    RendererDuomar::PicaVertexSurfaceLayout& surface = layout.surface;
    surface.normal_temporary = 4;
    surface.tint_boolean_uniform = 2;
    surface.tint_first_uniform = 40;
    surface.tint_second_uniform = 41;
    surface.inner_boolean_uniform = 3;
    surface.inner_input = 2;
    surface.inner_scale = {42, 0};
    surface.light_selector = {43, 1};
    surface.light_rows = {44, 47, 50};
    r.vertex_hooks.previous_program_source = kPreviousProgram;
    r.vertex_hooks.previous_main_source = kPreviousMain;
    return r;
}

inline Wexor::PicaShaderPipelineResult VariantResult() {
    Wexor::PicaShaderPipelineResult result;
    result.vertex_key = 0xABCDEF0123456789ull;
    result.vertex_identity = {0x1111111111111111ull, 0x2222222222222222ull, 4000};
    result.fragment_key = 0x0000000000000001ull;
    result.fragment_identity = {0x3333333333333333ull, 0x4444444444444444ull, 5000};
    result.requested_instrumentation_features = 0xFFFFFFFFu;
    result.applied_instrumentation_features = 0x00010203u;
    return result;
}

// The request fields a line records, compared one by one.
inline void ExpectSameRecordedFields(const Wexor::PicaShaderPipelineRequest& a,
                                     const Wexor::PicaShaderPipelineRequest& b) {
    // EXPECT rather than ASSERT, so one run reports every field that differs. The source texts and
    // the vertex hooks are not compared here.
    EXPECT_EQ(a.vertex_key, b.vertex_key);
    EXPECT_EQ(a.fragment_key, b.fragment_key);
    EXPECT_EQ(a.framebuffer_width, b.framebuffer_width);
    EXPECT_EQ(a.framebuffer_height, b.framebuffer_height);
    EXPECT_EQ(a.fragment_mode, b.fragment_mode);
    EXPECT_EQ(a.depth_test, b.depth_test);
    EXPECT_EQ(a.depth_write, b.depth_write);
    EXPECT_EQ(a.blend.enabled, b.blend.enabled);
    EXPECT_EQ(a.blend.equation, b.blend.equation);
    EXPECT_EQ(a.blend.factors, b.blend.factors);
    EXPECT_EQ(a.blend.constant, b.blend.constant);
    EXPECT_EQ(a.color_mask, b.color_mask);
    EXPECT_EQ(a.perspective, b.perspective);
    EXPECT_EQ(a.directional_shadow_receiver, b.directional_shadow_receiver);
    EXPECT_EQ(a.domain, b.domain);
    EXPECT_EQ(a.depth_compare, b.depth_compare);
    EXPECT_EQ(a.layer, b.layer);
    EXPECT_EQ(a.point_shadow_receiver, b.point_shadow_receiver);
    EXPECT_EQ(a.isolated_lighting, b.isolated_lighting);
    EXPECT_EQ(a.temporal_motion, b.temporal_motion);
    EXPECT_EQ(a.reflection_present, b.reflection_present);
    EXPECT_EQ(a.reflection.reflectivity, b.reflection.reflectivity);
    EXPECT_EQ(a.reflection.roughness, b.reflection.roughness);
    EXPECT_EQ(a.native_fidelity, b.native_fidelity);
    EXPECT_EQ(a.surface_lighting, b.surface_lighting);
    EXPECT_EQ(a.pbr.texture_slot, b.pbr.texture_slot);
    EXPECT_EQ(a.pbr.native_lighting, b.pbr.native_lighting);
    EXPECT_EQ(a.pbr.native_attenuation, b.pbr.native_attenuation);
    EXPECT_EQ(a.pbr.seams, b.pbr.seams);
    EXPECT_EQ(a.relief, b.relief);
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadVariantText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteVariantText(const std::filesystem::path& path, std::string_view text) {
    // The temporary stream is closed at the end of this statement, so the bytes have left its
    // buffer before the caller opens the file again.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::vector<std::string> VariantLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    // Newlines are dropped and empty lines kept: "a\n\nb" gives three lines and "a\n" gives one.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The checker's exit status and output for its arguments.
struct CheckerRun {
    // Stays -1 when the pipe cannot be opened. Otherwise it is the wait status from pclose: 0 for
    // a clean exit, while another exit code has to be taken out with WEXITSTATUS.
    int status = -1;
    std::string output;
};

inline CheckerRun RunVariantRequestChecker(const std::string& arguments) {
    // The two paths are quoted, but the arguments go to the shell as they are, so the caller
    // quotes any path inside them.
    const std::string command = std::string("\"") + WEXOR_SHADER_RECORD_PYTHON + "\" \"" +
                                WEXOR_VARIANT_REQUEST_CHECKER + "\" " + arguments + " 2>&1";
    CheckerRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    // Output is drained to its end before pclose waits, so the checker cannot block on a full
    // pipe.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        run.output.append(buffer, n);
    }
    run.status = pclose(pipe);
    return run;
}

}  // namespace Frelk::Testing
