// The CPU record of the surface lighting block against glslangValidator's std140 reflection of the
// fragment declaration, member by member (every array element and structure field), and the block size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"

namespace {

using namespace Frelk::RendererDuomar;
using Block = PicaSurfaceLightingUniforms;

// Compiles a fragment shader holding the lighting block with glslangValidator, parses the member
// offsets and block size it prints, and compares them with offsetof and sizeof on the CPU record.
// Reflect fills a Reflection from the tool's text, and CpuOffsets builds a map under the same
// names, so the check comes down to one map comparison and one size comparison. The names join the
// two sides: a member spelled differently on one of them fails just as a moved one does. A
// blockSize still at -1 means that no line for the block itself was found.
struct Reflection {
    std::map<std::string, int> offsets;
    int blockSize = -1;
};

// Gives false when the pipe does not open or the tool ends with a nonzero status. The tool's text,
// errors included, is in output before the status is tested, so the caller can print it on
// failure.
bool Reflect(const std::string& source, Reflection& reflection, std::string& output) {
    // The process id keeps test processes that run at the same time from overwriting each other's
    // shader.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wexor_surface_block_" + std::to_string(getpid()) + ".frag");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the validator opens it.
    std::ofstream(path) << source;
    // The test shader reads a single member of the block; --reflect-all-block-variables makes the
    // tool list the unread ones too. The path is quoted in case the temporary directory contains
    // spaces.
    const std::string command = std::string(WEXOR_GLSLANG_VALIDATOR_PATH) +
                                " -V --target-env vulkan1.1 -q --reflect-all-block-variables -S frag \"" +
                                path.string() + "\" -o /dev/null 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof(buffer), pipe)) {
        output.append(buffer, read);
    }
    // pclose waits for the tool to end, so the shader can be removed right after it. The removal
    // stands before the status test so that a failed compile leaves no file behind.
    const int status = pclose(pipe);
    std::filesystem::remove(path);
    if (status != 0) {
        return false;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        const std::size_t offset = line.find("offset ");
        // Headings and other lines that lack a colon or an offset carry no layout and are skipped.
        if (colon == std::string::npos || offset == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(0, colon);
        // Members are keyed without the block prefix: a line starting "PicaSurfaceLighting.rim:
        // offset 64," would store 64 under "rim". std::stoi stops at the comma, so the rest of the
        // line needs no parsing.
        if (name.starts_with("PicaSurfaceLighting.")) {
            reflection.offsets[name.substr(std::string("PicaSurfaceLighting.").size())] =
                std::stoi(line.substr(offset + 7));
        } else if (name == "PicaSurfaceLighting") {
            reflection.blockSize = std::stoi(line.substr(line.find("size ") + 5));
        }
    }
    return true;
}

// The CPU offsets under the names the reflection uses: arrays of vec4 by their first element, arrays of
// structures element by element and field by field.
std::map<std::string, int> CpuOffsets() {
    std::map<std::string, int> offsets;
    // Array members get one key without an index, holding the offset of element 0.
    const auto vec4 = [&](const char* name, std::size_t offset) { offsets[name] = static_cast<int>(offset); };
    vec4("material_diffuse", offsetof(Block, material_diffuse));
    vec4("material_ambient", offsetof(Block, material_ambient));
    vec4("resolved_ambient", offsetof(Block, resolved_ambient));
    vec4("control", offsetof(Block, control));
    vec4("view_to_world_linear", offsetof(Block, view_to_world_linear));
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string light = "lights[" + std::to_string(i) + "].";
        // Stepping by sizeof tests the structure's size against the std140 array stride as well as
        // its field offsets. With a 48-byte structure, lights[1].diffuse at field offset 16 would
        // lie 64 bytes past the start of the array.
        const std::size_t base = offsetof(Block, lights) + i * sizeof(PicaSurfaceLight);
        offsets[light + "direction_enabled"] = int(base + offsetof(PicaSurfaceLight, direction_enabled));
        offsets[light + "diffuse"] = int(base + offsetof(PicaSurfaceLight, diffuse));
        offsets[light + "position_radius"] = int(base + offsetof(PicaSurfaceLight, position_radius));
    }
    vec4("environment_parameters", offsetof(Block, environment_parameters));
    vec4("environment_ambient", offsetof(Block, environment_ambient));
    vec4("environment_directions", offsetof(Block, environment_directions));
    vec4("environment_colors", offsetof(Block, environment_colors));
    vec4("scene_directions", offsetof(Block, scene_directions));
    vec4("scene_directional_colors", offsetof(Block, scene_directional_colors));
    // The loop bound is part of the check: a shader array of another length gives the reflection
    // more or fewer keys than this map has.
    for (std::size_t i = 0; i < kPicaSurfaceScenePointLimit; ++i) {
        const std::string point = "scene_points[" + std::to_string(i) + "].";
        const std::size_t base = offsetof(Block, scene_points) + i * sizeof(PicaSurfaceScenePointLight);
        offsets[point + "position_radius"] = int(base + offsetof(PicaSurfaceScenePointLight, position_radius));
        offsets[point + "color"] = int(base + offsetof(PicaSurfaceScenePointLight, color));
    }
    vec4("gi_sources", offsetof(Block, gi_sources));
    vec4("point_shadow", offsetof(Block, point_shadow));
    vec4("point_shadow_atlas", offsetof(Block, point_shadow_atlas));
    for (std::size_t i = 0; i < kPicaPlacedLightLimit; ++i) {
        const std::string placed = "placed_lights[" + std::to_string(i) + "].";
        const std::size_t base = offsetof(Block, placed_lights) + i * sizeof(PicaSurfacePlacedLight);
        offsets[placed + "position_reach"] = int(base + offsetof(PicaSurfacePlacedLight, position_reach));
        offsets[placed + "color"] = int(base + offsetof(PicaSurfacePlacedLight, color));
        offsets[placed + "axis_kind"] = int(base + offsetof(PicaSurfacePlacedLight, axis_kind));
        offsets[placed + "tangent_shape"] = int(base + offsetof(PicaSurfacePlacedLight, tangent_shape));
    }
    vec4("water_view_translation", offsetof(Block, water_view_translation));
    vec4("water_footprints", offsetof(Block, water_footprints));
    vec4("water_heights", offsetof(Block, water_heights));
    vec4("water_optics", offsetof(Block, water_optics));
    vec4("water_ripples", offsetof(Block, water_ripples));
    vec4("water_flow", offsetof(Block, water_flow));
    vec4("water_rings", offsetof(Block, water_rings));
    vec4("rim", offsetof(Block, rim));
    vec4("rim_color", offsetof(Block, rim_color));
    vec4("rim_direction", offsetof(Block, rim_direction));
    vec4("baked_reference_up", offsetof(Block, baked_reference_up));
    vec4("baked_reference_key", offsetof(Block, baked_reference_key));
    return offsets;
}

// The two shadow functions are stubs returning full light; they need the right signatures for the
// shader to compile, while their results play no part in the layout.
TEST(PicaSurfaceLightingUniformsLayoutTest, TheCpuRecordMatchesTheDeclarationsStd140Layout) {
    // The host declares the view vector before the library and defines the two shadow functions after it.
    const std::string source = "#version 450\nlayout(location=6) in vec3 pica_view;\n" +
                               std::string(PicaSurfaceLightingDeclarations()) +
                               "vec3 pica_surface_shadow(int slot) { return vec3(1.0); }\n"
                               "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { "
                               "return 1.0; }\n"
                               "layout(location=0) out vec4 pica_output;\n"
                               "void main() { pica_output = pica_surface.material_diffuse; }\n";
    Reflection reflection;
    std::string output;
    ASSERT_TRUE(Reflect(source, reflection, output)) << output;
    EXPECT_EQ(reflection.blockSize, static_cast<int>(sizeof(Block))) << output;
    // Map equality works both ways, so a member present on one side alone fails too, and the
    // tool's text is printed for comparison.
    EXPECT_EQ(reflection.offsets, CpuOffsets()) << output;
}

}  // namespace
