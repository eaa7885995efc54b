// The water side path of the renderer, without a device (nothing of it records GPU work): which draws it
// measures and which it leaves before touching the geometry registry, the bodies a draw reaches and
// matches, catalog water with its flags, derived body and triangles cached by instance key (or keyed by
// the bounds when that key is 0), the cache emptied beyond 1,024 sets, a fan or an unpreparable geometry
// declining only the measurement, the catalog read once per renderer, and the ripple rings advanced once
// per frame serial from the latest interactors. The world instances are built from the draws' own
// vertices: a quad of two triangles placed by a program whose view rows hold the camera.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "frelk/wexor/shadows/PicaGiInstance.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::GfxRenderingAPIVulkan;
using Frelk::NativePicaWaterSurface;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaSceneWaterBodies;
using Frelk::RendererDuomar::PicaSceneWaterBody;
using Frelk::RendererDuomar::PicaTextureView;

// The catalog texts below spell these two numbers in hex as abc123 and f00d, so a value changed
// here must change in those texts too.
constexpr std::uint64_t kWaterHash = 0xabc123;
constexpr std::uint64_t kFoamHash = 0xf00d;

// Only std::runtime_error is turned into text. Another exception type leaves the helper and fails
// the calling test, and a call that returns normally yields "no error", which then shows up in the
// failed comparison.
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// Draw() hands out views of the fixture's own members, so these must outlive the draw. A later
// SetFlatMesh() changes the vertices an existing draw sees, but not the content version that draw
// copied.
class NativePicaWaterSurfaceTest : public testing::Test {
protected:
    void SetUp() override {
        SetFlatMesh(0, 0, 10, 10, 10);
        uniforms_.assign(Frelk::RendererDuomar::kPicaVertexUniformBlockBytes, 0);
        // Registers are 16 bytes each and start at byte 80 of the block, so register 3 lies at 80
        // + 3 * 16 = 128. The row (0, 0, -1, 0) makes w the negated view z, which is what marks
        // the projection as perspective.
        const float c3[4] = {0.0f, 0.0f, -1.0f, 0.0f};  // a perspective projection
        std::memcpy(uniforms_.data() + 80 + 3 * 16, c3, sizeof(c3));
        // The view rows (registers 4 to 6) hold the draw's camera, the model rows (7 to 9) the identity: the
        // quad's vertices are its world positions.
        for (std::uint32_t row = 0; row < 3; ++row) {
            // kCamera is stored by columns and the program wants rows, so this transposes. Row 2
            // picks elements 2, 6, 10 and 14 and becomes (0, 0, 1, -5).
            const float view[4] = {kCamera[row], kCamera[4 + row], kCamera[8 + row], kCamera[12 + row]};
            float model[4] = {0, 0, 0, 0};
            model[row] = 1;
            std::memcpy(uniforms_.data() + 80 + (4 + row) * 16, view, sizeof(view));
            std::memcpy(uniforms_.data() + 80 + (7 + row) * 16, model, sizeof(model));
        }
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a path left behind would give the next
        // test in it a catalog it did not ask for.
        unsetenv("KESTROWE_WATER_TEXTURE_CATALOG");
        // Set only by WriteCatalog(). A catalog named from outside the test leaves it empty, and
        // that file is not deleted.
        if (!catalogPath_.empty()) {
            std::filesystem::remove(catalogPath_);
        }
    }

    // The draw's vertices: a square from (x0, y, z0) to (x1, top, z1), as two triangles. Each change is a
    // new content version, so the geometry registry and the instance cache see new geometry.
    void SetFlatMesh(float x0, float z0, float x1, float z1, float y, float top = -1) {
        // A negative top, the default, means a level quad. With y 10 and top 14 the edge at z0
        // stays at 10 and the edge at z1 rises to 14, which gives a slope 4 tall.
        const float y1 = top < 0 ? y : top;
        const std::vector<std::array<float, 4>> vertices = {{x0, y, z0, 1}, {x1, y, z0, 1},  {x1, y1, z1, 1},
                                                            {x0, y, z0, 1}, {x1, y1, z1, 1}, {x0, y1, z1, 1}};
        vertexBytes_.resize(vertices.size() * 16);
        std::memcpy(vertexBytes_.data(), vertices.data(), vertexBytes_.size());
        // Taken after the resize, because the binding refers to the bytes and does not copy them;
        // growing the vector could move its storage.
        binding_ = {0, 16, false, vertexBytes_};
        ++contentVersion_;
    }

    void WriteCatalog(const std::string& text) {
        // The process id keeps test processes running side by side off each other's file. Within
        // one process the name stays the same, so a second call overwrites the first catalog.
        catalogPath_ =
            (std::filesystem::temp_directory_path() / ("water-catalog-" + std::to_string(getpid()) + ".txt")).string();
        // The stream is a temporary that ends with this statement, so the text is flushed and the
        // file closed before the variable names it.
        std::ofstream(catalogPath_, std::ios::binary) << text;
        setenv("KESTROWE_WATER_TEXTURE_CATALOG", catalogPath_.c_str(), 1);
    }

    // The view carries no bytes: the identity marked valid stands in for their hash. The size
    // counts too, since a catalog line such as "abc123 64 32 1" lists a texture by hash, width and
    // height.
    PicaTextureView Texture(std::uint64_t hash, std::uint8_t unit = 0, std::uint8_t type = 0) const {
        PicaTextureView texture;
        texture.unit = unit;
        texture.type = type;
        texture.width = 64;
        texture.height = 32;
        texture.baseLevelIdentity = hash;
        texture.baseLevelIdentityValid = true;
        return texture;
    }

    // A lit scene draw of one triangle with a persistent geometry and an invertible camera.
    PicaDrawView Draw() const {
        PicaDrawView view;
        view.domain = 1;
        view.layer = 1;
        view.fragmentFeatures.lightingEnabled = true;
        view.geometryIdentity = 0x5150;
        // Copied when the draw is built. After a later SetFlatMesh() the caller must copy
        // contentVersion_ again, or the draw offers new vertices under the old version.
        view.geometryContentVersion = contentVersion_;
        view.geometryIdentityAvailable = true;
        // The shader key is XORed into the instance key, which the test of the zero key uses to
        // steer that key.
        view.vertexShaderKey = 77;
        view.temporalVertexProgram.hook_layout.transform = {1, 0, 4, 4, 3, 7, 3, 0, 1};
        view.vertexBindings = std::span(&binding_, 1);
        view.vertexAttributes = std::span(&attribute_, 1);
        view.vertexCount = 6;
        view.vertexUniformBytes = uniforms_;
        view.lightBinding.hasWorldToView = true;
        view.lightBinding.worldToView = kCamera;
        // Fill textures_ before calling Draw(), since the draw takes the list as it stands at this
        // moment.
        view.textures = textures_;
        return view;
    }

    // Without a count, the record counts the bodies listed. An explicit count overrides that, so a
    // record can hold a body and still claim to have none.
    static std::shared_ptr<const PicaSceneWaterBodies> Bodies(std::initializer_list<PicaSceneWaterBody> list,
                                                              std::optional<std::uint32_t> count = std::nullopt) {
        auto bodies = std::make_shared<PicaSceneWaterBodies>();
        for (const PicaSceneWaterBody& body : list) {
            bodies->bodies[bodies->count++] = body;
        }
        bodies->count = count.value_or(bodies->count);
        return bodies;
    }

    // Stored by columns: a translation by -5 along z and no rotation. SetUp() writes the same
    // matrix into the view rows, and Draw() passes it as worldToView, so both follow a change made
    // here.
    static constexpr std::array<float, 16> kCamera = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};

    std::uint64_t contentVersion_ = 2;
    std::vector<std::uint8_t> vertexBytes_;
    std::vector<std::uint8_t> uniforms_;
    Frelk::RendererDuomar::PicaVertexBindingView binding_;
    Frelk::RendererDuomar::PicaVertexAttributeView attribute_{0, 0, 3, 4, 0};
    std::vector<PicaTextureView> textures_;
    std::string catalogPath_;
};

TEST_F(NativePicaWaterSurfaceTest, DrawsWithoutWaterOrWithoutAUsableCameraOrBlockAreLeftEmpty) {
    GfxRenderingAPIVulkan vulkan(nullptr);
    PicaDrawView draw = Draw();
    EXPECT_TRUE(Probe::ResolveWater(vulkan, draw).Empty()) << "no bodies, no catalog";
    // The listed body lies exactly on the quad, so only the count of 0 can be what leaves the draw
    // empty.
    draw.lightBinding.waterBodies = Bodies({{0, 0, 10, 10, 10, 0}}, 0);
    EXPECT_TRUE(Probe::ResolveWater(vulkan, draw).Empty()) << "bodies with count 0";
    EXPECT_EQ(vulkan.GeometryRegistry().Stats().entryCount, 0u) << "the registry was not touched";

    draw.lightBinding.waterBodies = Bodies({{0, 0, 10, 10, 10, 0}});
    struct Case {
        const char* label;
        std::function<void(PicaDrawView&)> change;
    };
    // One byte below the 80 the side path asks for. It is a named vector because the case only
    // points the draw at it, and it must live until the loop has run.
    std::vector<std::uint8_t> short79(uniforms_.begin(), uniforms_.begin() + 79);
    // Each case spoils one condition of a draw that has a body right on its quad, so an empty
    // result comes from that one change. Clearing worldToView[0] zeroes the whole first column,
    // and the determinant with it.
    const Case cases[] = {
        {"no view matrix", [](PicaDrawView& d) { d.lightBinding.hasWorldToView = false; }},
        {"a singular view matrix", [](PicaDrawView& d) { d.lightBinding.worldToView[0] = 0; }},
        {"a 79-byte block", [&](PicaDrawView& d) { d.vertexUniformBytes = short79; }},
        {"no geometry identity", [](PicaDrawView& d) { d.geometryIdentityAvailable = false; }},
        {"no vertices", [](PicaDrawView& d) { d.vertexCount = 0; }},
        {"no attributes", [](PicaDrawView& d) { d.vertexAttributes = {}; }},
    };
    for (const Case& c : cases) {
        PicaDrawView changed = draw;
        c.change(changed);
        EXPECT_TRUE(Probe::ResolveWater(vulkan, changed).Empty()) << c.label;
    }
    EXPECT_EQ(vulkan.GeometryRegistry().Stats().entryCount, 0u);

    // 80 bytes pass the side path's own check, but the instance needs the view and model rows behind them.
    std::vector<std::uint8_t> block80(uniforms_.begin(), uniforms_.begin() + 80);
    draw.vertexUniformBytes = block80;
    EXPECT_TRUE(Probe::ResolveWater(vulkan, draw).Empty()) << "80 bytes hold no rows";
    EXPECT_EQ(vulkan.GeometryRegistry().Stats().entryCount, 1u) << "the registry was asked";
    // Ten registers, 0 to 9, behind the first 80 bytes: 240 in all, ending with the last model
    // row. Identity and content version are those of the 80-byte attempt, so this also shows that
    // its failure is not remembered for the geometry.
    std::vector<std::uint8_t> throughModel(uniforms_.begin(), uniforms_.begin() + 80 + 10 * 16);
    draw.vertexUniformBytes = throughModel;
    EXPECT_TRUE(Probe::ResolveWater(vulkan, draw).boundsValid) << "the block ends after the model rows";

    // Corners 0, 0, 1 make a degenerate triangle, which the instance leaves out.
    const std::uint8_t degenerate[6] = {0, 0, 0, 0, 1, 0};
    PicaDrawView indexed = Draw();
    indexed.lightBinding.waterBodies = draw.lightBinding.waterBodies;
    // The identity is still 0x5150, so the version has to move for the indexed form to count as
    // new geometry.
    indexed.geometryContentVersion = ++contentVersion_;
    indexed.indexed = true;
    indexed.indicesAre16Bit = true;
    indexed.indexBytes = degenerate;
    indexed.vertexCount = 3;
    EXPECT_TRUE(Probe::ResolveWater(vulkan, indexed).Empty()) << "an instance without triangles";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Byte 4 is the y of the first vertex. Writing past SetFlatMesh() leaves the version alone,
    // which is why it is raised by hand below.
    std::memcpy(vertexBytes_.data() + 4, &nan, sizeof(nan));
    PicaDrawView unreadable = Draw();
    unreadable.lightBinding.waterBodies = draw.lightBinding.waterBodies;
    unreadable.geometryContentVersion = ++contentVersion_;
    EXPECT_TRUE(Probe::ResolveWater(vulkan, unreadable).Empty()) << "a vertex that is not finite: no instance";
}

TEST_F(NativePicaWaterSurfaceTest, SceneBodiesAreReachedAndMatchedAndTheLaterOfEqualSharesWins) {
    GfxRenderingAPIVulkan vulkan(nullptr);
    PicaDrawView draw = Draw();
    // The quad spans 0 to 10 in x and z. The first body starts at x 5 and the second ends there,
    // so each covers 50 of its 100 square units. Both levels are 12, 2 above the quad, and still
    // in reach. The third body lies far off.
    draw.lightBinding.waterBodies = Bodies({{5, -5, 20, 15, 12, 0}, {-10, -5, 5, 15, 12, 0}, {50, 50, 60, 60, 10, 0}});
    const NativePicaWaterSurface water = Probe::ResolveWater(vulkan, draw);
    EXPECT_TRUE(water.boundsValid);
    EXPECT_EQ(water.boundsMin, (std::array<float, 3>{0, 10, 0}));
    EXPECT_EQ(water.boundsMax, (std::array<float, 3>{10, 10, 10}));
    EXPECT_TRUE(water.reachesBody);
    EXPECT_EQ(water.matchedBody, std::optional<std::uint32_t>(1)) << "two shares of 0.5: the later body";
    EXPECT_FALSE(water.catalogWater);
    EXPECT_FALSE(water.triangles) << "triangles only for catalog water";
    EXPECT_FALSE(water.derivedBody);
    EXPECT_EQ(vulkan.GeometryRegistry().Stats().entryCount, 1u) << "resolved through the identity-keyed cache";

    // With only the distant body left the bounds are still measured: water in the scene is enough
    // to start the measurement, and the reach is decided from its result.
    draw.lightBinding.waterBodies = Bodies({{50, 50, 60, 60, 10, 0}});
    const NativePicaWaterSurface apart = Probe::ResolveWater(vulkan, draw);
    EXPECT_TRUE(apart.boundsValid);
    EXPECT_FALSE(apart.reachesBody);
    EXPECT_FALSE(apart.matchedBody);
}

TEST_F(NativePicaWaterSurfaceTest, CatalogWaterGetsItsFlagsTrianglesAndADerivedBodyWhenFlat) {
    WriteCatalog("kestrowe-water-textures 1\nabc123 64 32 1\nf00d 64 32 132\n");
    GfxRenderingAPIVulkan vulkan(nullptr);
    // Unit 0 gives flag 1 and unit 2 gives 132, together 133. The others are a listed hash on unit
    // 3, an unlisted hash on unit 1 and a listed hash on a cube texture.
    textures_ = {Texture(kWaterHash), Texture(kFoamHash, 2), Texture(kWaterHash, 3), Texture(0x1, 1)};
    PicaTextureView cube = Texture(kFoamHash);
    cube.type = 1;
    textures_.push_back(cube);
    PicaDrawView draw = Draw();
    // The draw exists already and sees these vertices through its binding, though it keeps the
    // earlier version number. That does no harm here, as this renderer has not met the geometry
    // yet.
    SetFlatMesh(0, 0, 10, 10, 10, 14);  // exactly 4 tall: still flat
    const NativePicaWaterSurface water = Probe::ResolveWater(vulkan, draw);
    EXPECT_TRUE(water.catalogWater);
    EXPECT_EQ(water.catalogFlags, 1 | 132) << "both listed 2D textures on units 0 to 2";
    ASSERT_TRUE(water.triangles);
    // Triangles are split over two lists. The check takes the sum, so it does not depend on which
    // list a slope of 4 over 10 falls into.
    EXPECT_EQ(water.triangles->surfaceTriangles.size() + water.triangles->steepTriangles.size(), 2u);
    EXPECT_NE(water.trianglesKey, 0u) << "keyed by the instance key";
    // The derived body takes the x and z bounds of the draw, and its level is the middle of the
    // height: (10 + 14) / 2 = 12.
    EXPECT_EQ(water.derivedBody, (PicaSceneWaterBody{0, 0, 10, 10, 12, 0}));
    EXPECT_FALSE(water.reachesBody);

    const NativePicaWaterSurface again = Probe::ResolveWater(vulkan, draw);
    // Compares shared pointers, so it holds only for the very same set, not for one rebuilt with
    // equal contents.
    EXPECT_EQ(again.triangles, water.triangles) << "shared from the cache";

    SetFlatMesh(0, 0, 10, 10, 10, 14.01f);
    // The identity stays the same, so without the new version the caches could answer with the
    // geometry 4 tall.
    draw.geometryContentVersion = contentVersion_;
    EXPECT_FALSE(Probe::ResolveWater(vulkan, draw).derivedBody) << "any amount taller";
    SetFlatMesh(0, 0, 10, 10, 10);
    draw.geometryContentVersion = contentVersion_;
    draw.lightBinding.waterBodies = Bodies({{0, 0, 10, 10, 10, 0}});
    const NativePicaWaterSurface reached = Probe::ResolveWater(vulkan, draw);
    EXPECT_TRUE(reached.reachesBody);
    EXPECT_EQ(reached.matchedBody, std::optional<std::uint32_t>(0));
    EXPECT_FALSE(reached.derivedBody) << "a scene body reaches it";
}

TEST_F(NativePicaWaterSurfaceTest, AKeyZeroDrawIsKeyedByItsBoundsAndTheCacheIsEmptiedBeyond1024Sets) {
    WriteCatalog("kestrowe-water-textures 1\nabc123 64 32 1\n");
    GfxRenderingAPIVulkan vulkan(nullptr);
    textures_ = {Texture(kWaterHash)};
    SetFlatMesh(-2.5f, 0, 10, 7.25f, 10);
    PicaDrawView draw = Draw();
    // XOR with 0 changes nothing, so the key read next is the instance key without any shader
    // part. Using that value as the shader key then gives x ^ x = 0.
    draw.vertexShaderKey = 0;
    const std::uint64_t instanceKey = Probe::ResolveWater(vulkan, draw).trianglesKey;
    ASSERT_NE(instanceKey, 0u);
    draw.vertexShaderKey = instanceKey;  // the key is XORed with the shader key: this makes it 0
    auto& cache = Probe::WaterTriangleCache(vulkan);
    const std::size_t cached = cache.size();
    const NativePicaWaterSurface water = Probe::ResolveWater(vulkan, draw);
    ASSERT_TRUE(water.triangles);
    std::uint32_t minX = 0;
    std::uint32_t maxZ = 0;
    const float minXValue = -2.5f;
    const float maxZValue = 7.25f;
    // The fallback key is built from the bit patterns of the floats, not from their values: -2.5
    // is 0xC0200000 and 7.25 is 0x40E80000. The multiplication wraps at 64 bits.
    std::memcpy(&minX, &minXValue, 4);
    std::memcpy(&maxZ, &maxZValue, 4);
    EXPECT_EQ(water.trianglesKey, std::uint64_t{minX} * 0x9E3779B97F4A7C15ull ^ maxZ);
    EXPECT_EQ(cache.size(), cached) << "not cached";

    // Back to a shader key that gives a nonzero instance key, since a set under key 0 would not
    // enter the cache.
    draw.vertexShaderKey = 77;
    cache.clear();
    // Fills the cache to exactly 1,024 sets. The size is checked before a set is added, so the
    // next lookup keeps them all and adds its own as number 1,025; the lookup after that finds too
    // many, clears and rebuilds one.
    for (std::uint64_t key = 1; cache.size() < 1024; ++key) {
        cache[key * 1000003] = std::make_shared<const Frelk::RendererDuomar::PicaWaterTriangles>();
    }
    Probe::ResolveWater(vulkan, draw);
    EXPECT_EQ(cache.size(), 1025u) << "1,024 sets are kept";
    const NativePicaWaterSurface next = Probe::ResolveWater(vulkan, draw);
    EXPECT_EQ(cache.size(), 1u) << "1,025 cached sets are cleared before the next lookup, even of a set it held";
    EXPECT_TRUE(next.triangles);
}

TEST_F(NativePicaWaterSurfaceTest, AFanOrAnUnpreparableGeometryDeclinesOnlyTheWaterMeasurement) {
    GfxRenderingAPIVulkan vulkan(nullptr);
    Frelk::Wexor::EffectsSettings effects;
    effects.SurfaceLighting = Frelk::Wexor::SurfaceLightingMode::PerPixel;
    Probe::SetEffects(vulkan, effects);
    PicaDrawView draw = Draw();
    draw.lightBinding.waterBodies = Bodies({{0, 0, 10, 10, 10, 0}});
    draw.topology = 2;
    // Called directly, the side path throws; turning that into an empty record is left to the
    // classification phase further down.
    EXPECT_EQ(ErrorOf([&] { Probe::ResolveWater(vulkan, draw); }), "native PICA triangle fan requires index expansion");
    EXPECT_EQ(vulkan.GeometryRegistry().Stats().entryCount, 0u) << "refused before the registry";
    draw.topology = 9;
    EXPECT_EQ(ErrorOf([&] { Probe::ResolveWater(vulkan, draw); }), "invalid native PICA topology");

    draw.topology = 0;
    // Three bytes are one and a half 16-bit indices. Unlike the two topologies above, this draw
    // gets past the topology check and fails in the preparation itself.
    const std::uint8_t oddIndices[3] = {0, 1, 2};
    draw.indexed = true;
    draw.indicesAre16Bit = true;
    draw.indexBytes = oddIndices;
    EXPECT_EQ(ErrorOf([&] { Probe::ResolveWater(vulkan, draw); }), "native PICA geometry preparation failed");

    // Through the classification phase the draw goes on with an empty water record, counted.
    for (const std::uint8_t topology : {std::uint8_t{2}, std::uint8_t{0}}) {
        draw.topology = topology;
        // Pairs each topology with its own failure: the fan goes without indices, the list keeps
        // the odd index bytes.
        draw.indexed = topology == 0;
        Frelk::NativePicaDrawContext context(draw);
        Probe::ClassifyDraw(vulkan, context);
        // The wish for water stays set although the measurement was declined, so the two fields
        // have to be read apart.
        EXPECT_TRUE(context.classification.waterWanted);
        EXPECT_TRUE(context.classification.water.Empty());
    }
    // Only the two classified draws count. The three direct calls above threw as well and left the
    // counter alone.
    EXPECT_EQ(vulkan.DeclinedWaterMeasurements(), 2u);
    // The loop ended on topology 0, so dropping the indices makes the draw valid again, and the
    // counter must then stay where it is.
    draw.indexed = false;
    Frelk::NativePicaDrawContext context(draw);
    Probe::ClassifyDraw(vulkan, context);
    EXPECT_EQ(context.classification.water.matchedBody, std::optional<std::uint32_t>(0));
    EXPECT_TRUE(context.classification.nativeSurfacePath) << "a matched body takes the native surface path";
    EXPECT_EQ(vulkan.DeclinedWaterMeasurements(), 2u);
}

TEST_F(NativePicaWaterSurfaceTest, TheCatalogIsReadOncePerRendererAndABadFileLeavesNone) {
    {
        WriteCatalog("kestrowe-water-textures 1\n");
        // Has to exist before the first WaterCatalog() call, as that is when the catalog is read
        // and the line logged.
        wexor::test::vulkan::LogCapture log;
        GfxRenderingAPIVulkan vulkan(nullptr);
        const auto* catalog = Probe::WaterCatalog(vulkan);
        ASSERT_NE(catalog, nullptr);
        EXPECT_TRUE(catalog->entries.empty());
        EXPECT_EQ(log.LinesContaining("Water texture catalog"),
                  std::vector<std::string>{"info Water texture catalog: 0 textures"});
        // The next block needs a renderer that finds no variable on its first call.
        unsetenv("KESTROWE_WATER_TEXTURE_CATALOG");
    }
    {
        GfxRenderingAPIVulkan vulkan(nullptr);
        EXPECT_EQ(Probe::WaterCatalog(vulkan), nullptr) << "no variable";
        WriteCatalog("kestrowe-water-textures 1\nabc123 64 32 1\n");
        EXPECT_EQ(Probe::WaterCatalog(vulkan), nullptr) << "read on the first call only";
    }
    {
        // The variable and the file are still those written in the block above; a new renderer
        // reads them, although the previous one no longer would.
        GfxRenderingAPIVulkan vulkan(nullptr);
        const auto* catalog = Probe::WaterCatalog(vulkan);
        ASSERT_NE(catalog, nullptr);
        EXPECT_EQ(catalog->entries.size(), 1u);
        WriteCatalog("broken");
        EXPECT_EQ(Probe::WaterCatalog(vulkan), catalog) << "not read again";
    }
    // The second text has a valid header followed by 16 MiB of newlines, so the 26 bytes of the
    // header take it just over the limit.
    const std::string bad[] = {"broken", std::string("kestrowe-water-textures 1\n") + std::string(16u << 20, '\n')};
    for (const std::string& text : bad) {
        WriteCatalog(text);
        wexor::test::vulkan::LogCapture log;
        GfxRenderingAPIVulkan vulkan(nullptr);
        EXPECT_EQ(Probe::WaterCatalog(vulkan), nullptr) << "malformed or above 16 MiB";
        EXPECT_EQ(log.LinesContaining("Water texture catalog"),
                  std::vector<std::string>{"warning Water texture catalog is unreadable: " + catalogPath_});
    }
    const vuri_test::TempDir dir;
    // setenv copies the text, so the temporary path may end with the statement.
    setenv("KESTROWE_WATER_TEXTURE_CATALOG", dir.Unreachable("water-textures.txt").c_str(), 1);
    GfxRenderingAPIVulkan missing(nullptr);
    EXPECT_EQ(Probe::WaterCatalog(missing), nullptr) << "a file that cannot be opened reads as empty";
    setenv("KESTROWE_WATER_TEXTURE_CATALOG", "", 1);
    GfxRenderingAPIVulkan empty(nullptr);
    EXPECT_EQ(Probe::WaterCatalog(empty), nullptr);
}

TEST_F(NativePicaWaterSurfaceTest, TheCatalogTheVariableNamesIsTheOneRead) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_water_texture_catalog");
    // The variable comes from the environment the process was started with. An earlier test of
    // this fixture in the same process would have removed it in TearDown().
    const char* path = std::getenv("KESTROWE_WATER_TEXTURE_CATALOG");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::filesystem::path(path).filename(), "water-textures.txt");
    wexor::test::vulkan::LogCapture log;
    GfxRenderingAPIVulkan vulkan(nullptr);
    const auto* catalog = Probe::WaterCatalog(vulkan);
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(log.LinesContaining("Water texture catalog"),
              std::vector<std::string>{"info Water texture catalog: 3 textures"});
    // The second argument packs the size, width in the upper 16 bits and height in the lower: 64 x
    // 32 becomes 64 * 65536 + 32 = 4194336.
    EXPECT_EQ(catalog->Find(0x9e3779b97f4a7c15ull, 128u << 16 | 128), std::optional<std::uint8_t>(1));
    EXPECT_EQ(catalog->Find(0xff, 64u << 16 | 32), std::optional<std::uint8_t>(5));
    EXPECT_EQ(catalog->Find(0x1a2b3c4d, 256u << 16 | 64), std::optional<std::uint8_t>(132));

    // A draw sampling a listed texture is catalog water with the flags of the file.
    PicaTextureView texture = Texture(0xff);
    // This draw has no scene bodies, so the catalog alone makes it water. Texture() gives it the
    // 64 x 32 the entry for 0xff is listed with.
    textures_ = {texture};
    const NativePicaWaterSurface water = Probe::ResolveWater(vulkan, Draw());
    EXPECT_TRUE(water.catalogWater);
    EXPECT_EQ(water.catalogFlags, 5);
}

TEST_F(NativePicaWaterSurfaceTest, RipplesAdvanceOncePerFrameSerialFromTheLatestInteractors) {
    GfxRenderingAPIVulkan vulkan(nullptr);
    auto& bridge = Frelk::Wexor::GrassInteractionBridge::Instance();
    Frelk::Wexor::GrassInteractor actor;
    actor.identity = 9;
    actor.position = {5, 9, 5};
    actor.radius = 1;
    actor.height = 1;  // half the collider: the mover is 2 tall
    // The bridge is one instance for the whole process, so it is reset before use and again at the
    // end; otherwise interactors would carry over between tests.
    bridge.Reset();
    // Each step is a new guest frame shown by a new sample: the bridge ignores a republished frame.
    Frelk::RendererDuomar::PicaFrameTemporalSample sample;
    sample.alpha = 1.0f;  // at the current frame: no blend towards the previous one
    // The actor is captured by reference, so set its position before calling this; the frame
    // published holds whatever the actor is at that moment.
    const auto show = [&](std::uint64_t frame) {
        bridge.PublishFrame(frame, std::span(&actor, 1));
        sample.previousSource = frame - 1;
        sample.currentSource = frame;
        bridge.SelectSample(sample);
    };
    show(1);
    const PicaSceneWaterBodies bodies = *Bodies({{0, 0, 10, 10, 10.5f, 0}});  // 9 + 2 reaches 10.5 - 2

    Probe::SetFrameNumber(vulkan, 4);
    const auto& rings = Probe::AdvanceWaterRipples(vulkan, bodies, 1.0f);
    EXPECT_EQ(rings[0].strength, 0.3f);
    EXPECT_EQ(rings[0].startTime, 1.0f);
    // Beyond the body's edge at z 10, but the serial is still 4, so this sample does not advance
    // the rings.
    actor.position = {5, 9, 20};
    show(2);
    EXPECT_EQ(Probe::AdvanceWaterRipples(vulkan, bodies, 2.0f)[1].strength, 0.0f) << "same serial: unchanged";
    Probe::SetFrameNumber(vulkan, 5);
    // Inside the body's x and z range, but the feet at 13 are above the level of 10.5. This dry
    // step is needed for the next one to count as an entry.
    actor.position = {5, 13, 5};  // above the surface
    show(3);
    EXPECT_EQ(Probe::AdvanceWaterRipples(vulkan, bodies, 2.5f)[1].strength, 0.0f) << "out of the water";
    Probe::SetFrameNumber(vulkan, 6);
    actor.position = {5, 9, 5};
    show(4);
    const auto& stepped = Probe::AdvanceWaterRipples(vulkan, bodies, 2.75f);
    // The ring holds x, z, start time and strength. Crossing from dry to wet gives 1.4, while the
    // actor first seen already standing in the water gave 0.3. It takes slot 1, as the calls in
    // between added no ring.
    EXPECT_EQ(stepped[1], (Frelk::RendererDuomar::PicaWaterRing{5, 5, 2.75f, 1.4f})) << "stepping back in";
    bridge.Reset();
}

}  // namespace
