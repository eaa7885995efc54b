// The room model reader over models written by the fixtures' own room writer: world-space corners against
// an Eigen chain of the bones in double precision, the structural limits and single-field corruptions.

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/environment/rooms/NativeRoomShadowQmd.h"

namespace {

using WexorNativeGame::NativeRoomShadowMesh;
using WexorNativeGame::ParseNativeRoomShadowQmd;

// A model file and its JSON description, which holds the expected triangles, the bones and the
// chunk offsets used to corrupt single fields.
struct ModelCase {
    std::vector<std::uint8_t> bytes;
    nlohmann::json description;
};

// Reads <name>.qmd and <name>.json. A missing file is recorded as a failure, and parsing the empty
// description then throws.
ModelCase LoadModel(const std::string& name) {
    const std::filesystem::path folder(WEXOR_ROOM_DATA_DIR);
    std::ifstream model(folder / (name + ".qmd"), std::ios::binary);
    std::ifstream description(folder / (name + ".json"));
    EXPECT_TRUE(model && description) << name;
    ModelCase out;
    out.bytes.assign(std::istreambuf_iterator<char>(model), std::istreambuf_iterator<char>());
    out.description = nlohmann::json::parse(description);
    return out;
}

// Takes the first three elements, which must exist and be numbers.
Eigen::Vector3d Vector(const nlohmann::json& v) {
    return {v[0].get<double>(), v[1].get<double>(), v[2].get<double>()};
}

// Computes each bone's transform to world space, independently of the reader under test, so that
// both can be compared. The result is indexed like the bones.
std::vector<Eigen::Affine3d> BoneWorlds(const nlohmann::json& bones) {
    std::vector<Eigen::Affine3d> world;
    for (const nlohmann::json& bone : bones) {
        const Eigen::Vector3d r = Vector(bone["rotation"]);
        // Applied right to left: scale, rotate about x, y and z in radians, then translate. With
        // scale 2, a z rotation of pi/2 and translation (1,0,0), the point (1,0,0) becomes
        // (2,0,0), then (0,2,0), then (1,2,0).
        Eigen::Affine3d local =
            Eigen::Translation3d(Vector(bone["translation"])) * Eigen::AngleAxisd(r.z(), Eigen::Vector3d::UnitZ()) *
            Eigen::AngleAxisd(r.y(), Eigen::Vector3d::UnitY()) * Eigen::AngleAxisd(r.x(), Eigen::Vector3d::UnitX()) *
            Eigen::Scaling(Vector(bone["scale"]));
        const int parent = bone["parent"].get<int>();
        // A negative parent marks a root. A parent listed after its child would make at() throw,
        // as its transform isn't in the list yet.
        world.push_back(parent < 0 ? local : world.at(parent) * local);  // the fixtures list parents first
    }
    return world;
}

// The description gives each triangle's corners in the space of its bone, while the reader returns
// them in world space. The test moves the expected corners through BoneWorlds and compares them in
// file order.
TEST(NativeRoomShadowQmd, CornersFollowTheBoneChainForEveryLayout) {
    const ModelCase model = LoadModel("qmd_mixed");
    const std::optional<NativeRoomShadowMesh> mesh = ParseNativeRoomShadowQmd(model.bytes);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->complete);
    const nlohmann::json& expected = model.description["triangles"];
    // Must stop the test on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(mesh->triangles.size(), expected.size());
    const std::vector<Eigen::Affine3d> world = BoneWorlds(model.description["bones"]);
    for (std::size_t t = 0; t < expected.size(); ++t) {
        const auto& triangle = mesh->triangles[t];
        EXPECT_EQ(triangle.material_flag, expected[t]["flag"].get<int>() != 0) << t;
        EXPECT_FALSE(triangle.excluded) << t;
        EXPECT_EQ(triangle.kind, 1) << t;
        for (int k = 0; k < 3; ++k) {
            const Eigen::Vector3d corner = world.at(expected[t]["bone"].get<int>()) * Vector(expected[t]["corners"][k]);
            for (int c = 0; c < 3; ++c) {
                // The tolerance grows with the coordinate, because floating-point rounding does
                // too: about 0.002 at 100 and 0.011 at 1000.
                EXPECT_NEAR(triangle.vertices[k][c], corner[c], 1e-3 + 1e-5 * std::abs(corner[c]))
                    << "triangle " << t << " corner " << k << " coordinate " << c;
            }
        }
    }
}

// Separates three outcomes: no mesh at all, a mesh marked incomplete, and a complete mesh.
TEST(NativeRoomShadowQmd, StructuralLimits) {
    struct Case {
        const char* model;
        std::optional<std::size_t> triangles;  // nothing: no mesh
        bool complete;
    };
    // An unsupported set costs only its own triangles and the complete flag, while an empty set
    // leaves the flag alone. A model of 500000 triangles is taken; with one more it is refused
    // outright, not cut down. Rows without a mesh never have their complete value compared.
    const Case cases[] = {
        {"qmd_bone_cycle", std::nullopt, false}, {"qmd_bone_parent_out_of_range", std::nullopt, false},
        {"qmd_unsupported_set", 2, false},       {"qmd_empty_set", 1, true},
        {"qmd_500000_triangles", 500000, true},  {"qmd_500001_triangles", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The model's bytes are gone after this statement, so the mesh read below must hold its
        // own data.
        const std::optional<NativeRoomShadowMesh> mesh = ParseNativeRoomShadowQmd(LoadModel(c.model).bytes);
        // Once this holds, a mesh implies an expected count, so reading *c.triangles below is
        // valid.
        ASSERT_EQ(mesh.has_value(), c.triangles.has_value()) << c.model;
        if (mesh) {
            EXPECT_EQ(mesh->triangles.size(), *c.triangles) << c.model;
            EXPECT_EQ(mesh->complete, c.complete) << c.model;
        }
    }
}

// Writes in host byte order without a range check; the offset must leave room for four bytes.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}
void Put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    std::memcpy(bytes.data() + offset, &value, 2);
}

// Each row damages one thing in a copy of a good model, and the reader must then return nothing,
// not a partial mesh.
TEST(NativeRoomShadowQmd, ASingleCorruptFieldGivesNoMesh) {
    const ModelCase model = LoadModel("qmd_mixed");
    const nlohmann::json& at = model.description["offsets"];
    const std::size_t skl = at["skl"], mats = at["mats"], vatr = at["vatr"], mshs = at["mshs"];
    // Index 0 picks the first shape, and the further zeros its first set and that set's first
    // primitive.
    const std::size_t sepd = at["sepd"][0], prms = at["prms"][0][0], prm = at["prm"][0][0];
    const std::uint32_t size = static_cast<std::uint32_t>(model.bytes.size());
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> corrupt;
    };
    // Some rows differ only in which check they reach. "Size past the input" raises the size field
    // and keeps the bytes, while "input cut short" drops the last byte and keeps the field.
    // Infinity tests the scale itself, while 1e9 is a finite scale that fails only through the
    // corners it produces.
    const Case cases[] = {
        {"magic", [](auto& b) { b[0] = 'Q'; }},
        {"version 5", [](auto& b) { Put32(b, 8, 5); }},
        {"size 67", [](auto& b) { Put32(b, 4, 67); }},
        {"size past the input", [size](auto& b) { Put32(b, 4, size + 4); }},
        {"input cut short", [](auto& b) { b.pop_back(); }},
        {"header only", [](auto& b) { b.resize(8); }},
        {"skeleton magic", [skl](auto& b) { b[skl] = 'x'; }},
        {"4097 bones", [skl](auto& b) { Put32(b, skl + 8, 4097); }},
        {"257 materials", [mats](auto& b) { Put32(b, mats + 8, 257); }},
        {"shape index past the shapes", [mshs](auto& b) { Put16(b, mshs + 16, 60000); }},
        {"shape magic", [sepd](auto& b) { b[sepd + 3] = 'x'; }},
        {"component type 0x1407", [sepd](auto& b) { Put16(b, sepd + 0x2C, 0x1407); }},
        {"non-finite scale",
         [sepd](auto& b) {
             // Put32 takes an integer, so bit_cast passes the float's bit pattern; a plain
             // conversion would change the value.
             Put32(b, sepd + 0x28, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity()));
         }},
        {"scale pushing a corner past 1e8",
         [sepd](auto& b) { Put32(b, sepd + 0x28, std::bit_cast<std::uint32_t>(1e9f)); }},
        {"positions start past their data", [sepd](auto& b) { Put32(b, sepd + 0x24, 0x100000); }},
        {"set bone past the bones", [prms](auto& b) { Put16(b, prms + 24, 3); }},
        {"index type 0x1402", [prm](auto& b) { Put16(b, prm + 16, 0x1402); }},
        {"index count not a multiple of 3", [prm](auto& b) { Put16(b, prm + 20, 4); }},
        {"first index past the block", [prm](auto& b) { Put16(b, prm + 22, 0xFFFF); }},
        {"position data past the model", [vatr, size](auto& b) { Put32(b, vatr + 12, size); }},
    };
    // The undamaged model must parse, or each refusal below would prove nothing.
    ASSERT_TRUE(ParseNativeRoomShadowQmd(model.bytes));
    for (const Case& c : cases) {
        // A new copy for each row keeps the damage to a single field.
        std::vector<std::uint8_t> bytes = model.bytes;
        c.corrupt(bytes);
        EXPECT_FALSE(ParseNativeRoomShadowQmd(bytes)) << c.what;
    }
}

// Two inputs that must still give a mesh: one with extra bytes at the end, and one with a set the
// reader has to leave out.
TEST(NativeRoomShadowQmd, BytesPastTheModelAreIgnoredAndAnUnsupportedSetClearsComplete) {
    const ModelCase model = LoadModel("qmd_mixed");
    const std::optional<NativeRoomShadowMesh> reference = ParseNativeRoomShadowQmd(model.bytes);
    ASSERT_TRUE(reference);

    // The size field in the header stays as it was, so the 64 added bytes lie outside the model it
    // describes.
    std::vector<std::uint8_t> padded = model.bytes;
    padded.insert(padded.end(), 64, 0xEE);
    const std::optional<NativeRoomShadowMesh> mesh = ParseNativeRoomShadowQmd(padded);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->triangles.size(), reference->triangles.size());
    for (std::size_t t = 0; t < mesh->triangles.size(); ++t) {
        // Compared exactly, without a tolerance: both runs read the same model bytes, so the
        // results must be identical.
        EXPECT_EQ(mesh->triangles[t].vertices, reference->triangles[t].vertices) << t;
        EXPECT_EQ(mesh->triangles[t].material_flag, reference->triangles[t].material_flag) << t;
    }

    // The first shape's only set (two triangles) in a layout the reader does not take.
    std::vector<std::uint8_t> unsupported = model.bytes;
    Put16(unsupported, model.description["offsets"]["prms"][0][0].get<std::size_t>() + 12, 1);
    const std::optional<NativeRoomShadowMesh> partial = ParseNativeRoomShadowQmd(unsupported);
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->complete);
    // The set is left out as a whole, taking its two triangles with it, and the other sets are
    // still read.
    EXPECT_EQ(partial->triangles.size(), reference->triangles.size() - 2);
}

}  // namespace
