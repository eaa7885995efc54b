// The frame preparation of the interactive grass pass: the gates, the placement requests of the frame's
// grass surfaces and their resolution, the per-surface shading records, the native surface lighting, the
// static anchor tables and the motion history.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/VisualClock.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuProfiler.h"
#include "frelk/diagnostics/SlowStepTrace.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPassImpl.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"
#include "frelk/wexor/grass/textures/GrassPlacementRuleVersion.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/grass/textures/GrassTwinRules.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"

namespace Frelk::Wexor {
namespace {

using Clock = std::chrono::steady_clock;
using RendererDuomar::PicaSurfaceLightingRequest;

// These are the offset basis and prime of 64-bit FNV. FnvAppend folds values into a running hash
// that starts from the basis, and both the placement world key and the motion history key are made
// that way.
constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
// PlacementVersion adds this constant while mixing, so that an input of zero still gives a
// non-zero contribution.
constexpr std::uint64_t kFrameKeyConstant = 0x9E3779B97F4A7C15ull;
// The wind clock's step when no visual clock is published: 1/60 s, as double and as float.
constexpr double kFallbackStepSeconds = 0.01666666753590107;
constexpr float kFallbackStep = 0.016666668f;

// Declaring these constexpr resolves the stage names while compiling, so Prepare starts its timers
// from constants and not from strings.
constexpr GrassStage kPrepareStage = GrassStageIndex("prepare");
constexpr GrassStage kInteractionStage = GrassStageIndex("interaction");
constexpr GrassStage kRequestsStage = GrassStageIndex("requests");
constexpr GrassStage kPlacementStage = GrassStageIndex("placement");
constexpr GrassStage kLightingStage = GrassStageIndex("lighting");

// Only the presence of the variable counts, so setting it to "0" also turns the diagnostics on.
// The static is initialised on the first call, and a later change of the environment has no effect
// in the running process.
bool GrassDiagnosticsEnabled() {
    static const bool on = std::getenv("WEXOR_GRASS_DIAGNOSTICS") != nullptr;
    return on;
}

// Only the exact text "0" disables the disk cache; an unset variable or any other text leaves it
// enabled. The answer is taken once, on the first call, and kept for the life of the process.
bool GrassDiskCacheDisabled() {
    static const bool off = [] {
        const char* value = std::getenv("KESTROWE_GRASS_DISK_CACHE");
        return value != nullptr && std::string_view(value) == "0";
    }();
    return off;
}

// Each byte is XORed in before the multiplication, which is the FNV-1a order. The hash covers the
// value's bytes as they lie in memory, so the type's width and the order of successive calls both
// change the result, and a type with padding would bring the padding bytes into the key.
template <class T>
void FnvAppend(std::uint64_t& hash, const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= kFnvPrime;
    }
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A vector that is not finite, or is no longer than 1e-6, comes back as zero instead of being
// divided by a length near zero. Callers therefore get either a unit vector or exactly zero, never
// NaN from this division.
std::array<float, 3> Normalize(const std::array<float, 3>& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!std::isfinite(length) || length <= 1e-6f) {
        return {0.0f, 0.0f, 0.0f};
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

std::array<float, 3> Cross(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct CameraBasis {
    std::array<float, 3> forward{};
    std::array<float, 3> side{};
    std::array<float, 3> up{};
};

// Side is forward crossed with world up, and up is side crossed with forward. Looking along (0, 0,
// -1) gives side (1, 0, 0) and up (0, 1, 0). Up needs no normalising because side and forward are
// perpendicular unit vectors. When the view is exactly vertical the first cross product is zero,
// and both side and up are then zero vectors.
CameraBasis BuildCameraBasis(const PicaPerspectiveCameraState& camera) {
    CameraBasis basis;
    basis.forward = Normalize(
        {camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1], camera.target[2] - camera.eye[2]});
    basis.side = Normalize(Cross(basis.forward, {0.0f, 1.0f, 0.0f}));
    basis.up = Cross(basis.side, basis.forward);
    return basis;
}

// The surface draw's own projection of world positions: its object-to-clip matrix after the inverse of its
// (row-major, affine) model matrix. False when the mesh has none or the model cannot be inverted.
bool SurfacePositionToClip(const GrassSceneMesh& mesh, std::array<float, 16>& out) {
    // Both early returns come before the first write to out, so on false the caller's array is
    // untouched and Prepare can fill it with the camera matrix instead.
    if (!mesh.clip_matrix_valid || mesh.world_space) {
        return false;
    }
    const auto& m = mesh.model_matrix;
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[4], e = m[5], f = m[6];
    const double g = m[8], h = m[9], i = m[10];
    // The arithmetic is in double because the inverse is divided by this determinant and then
    // multiplied into the clip matrix; the rounding to float happens once, at the very end. A
    // determinant below 1e-12 in size is treated as a collapsed model that has no usable inverse.
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!std::isfinite(det) || std::abs(det) < 1e-12) {
        return false;
    }
    // This is the adjugate divided by the determinant, written out by rows. Together with the
    // translation below it undoes the model matrix.
    const double inv[3][3] = {
        {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
        {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
        {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det},
    };
    const double t[3] = {m[3], m[7], m[11]};
    double affine[4][4] = {};  // [row][column]
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            affine[r][col] = inv[r][col];
        }
        // The inverse of p' = M p + t is p = inv(M) p' - inv(M) t, so the translation goes through
        // the inverse before it is negated. With an identity rotation and t = (10, 0, 0) the last
        // column is (-10, 0, 0), and world x = 10 maps back to object x = 0.
        affine[r][3] = -(inv[r][0] * t[0] + inv[r][1] * t[1] + inv[r][2] * t[2]);
    }
    affine[3][3] = 1.0;
    const auto& clip = mesh.clip_matrix;  // column-major
    for (int col = 0; col < 4; ++col) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                // The two factors are stored differently: element (r, k) of the column-major clip
                // matrix is clip[k * 4 + r], while affine is indexed by row and then column. The
                // product is written column-major again, the same layout as camera.worldToClip,
                // which takes its place when this function fails.
                sum += static_cast<double>(clip[k * 4 + r]) * affine[k][col];
            }
            out[col * 4 + r] = static_cast<float>(sum);
        }
    }
    return true;
}

// 1 << the sum of the six 2-bit scale fields of a TEV passthrough word.
std::uint32_t PicaSurfacePassthroughScale(std::uint32_t word) {
    // For the word 6 the lowest field is 2 and the next is 1, so the sum is 3 and the result 8.
    // Six fields of at most 3 sum to 18 at most, which keeps the shift inside 32 bits.
    std::uint32_t sum = 0;
    for (std::uint32_t field = 0; field < 6; ++field) {
        sum += (word >> (field * 2)) & 3u;
    }
    return 1u << sum;
}

// Values shared by all surfaces of one Prepare call. The first four members are references to
// Prepare's arguments and locals, so an instance must not outlive that call.
struct FrameInputs {
    const InteractiveGrassSettings& settings;
    const ToonSurfaceParameters& toon;
    const PicaPerspectiveCameraState& camera;
    const CameraBasis& basis;
    std::array<float, 2> jitterNdc{};
    float windTime = 0.0f;
    bool shadowWish = false;
    std::uint64_t frameId = 0;
};

// Builds the whole shading record of one surface from the settings, the mesh's own shading state
// and the frame inputs. It reads depth_state and selection_camera from the prepared placement, so
// both must be set before the call. The record is reset first, and whatever is not written here
// stays at its default until Prepare adds the native lighting and motion fields.
void FillEnvironment(GrassEnvironmentRecord& record, const GrassSceneMesh& mesh, const GrassPreparedPlacement& prepared,
                     const std::optional<std::array<float, 3>>& averageColor, const FrameInputs& frame) {
    const InteractiveGrassSettings& s = frame.settings;
    const GrassShadingEnvironment& shading = mesh.shading;
    record = GrassEnvironmentRecord{};
    // depth_state[3] is 1 only when the mesh has a valid depth state and its own projection was
    // used, so fog is left out for surfaces projected with the camera matrix. The fourth component
    // is 1 for a normal table and 2 for a reversed one.
    if (s.Appearance.ReceiveFog && prepared.depth_state[3] > 0.5f && shading.fog.enabled) {
        record.color_and_mode = {shading.fog.color[0], shading.fog.color[1], shading.fog.color[2],
                                 shading.fog.reversed ? 2.0f : 1.0f};
        record.lut = shading.fog.table;
    }
    // The direction is passed as a cosine and sine pair, so 0 degrees gives (1, 0) and 90 degrees
    // gives about (0, 1).
    const float direction = s.Wind.DirectionDegrees * 3.1415927f / 180.0f;
    record.wind_direction_time = {std::cos(direction), std::sin(direction), frame.windTime, s.Wind.Strength};
    record.wind_primary = {s.Wind.Speed, s.Wind.SpatialScale, s.Wind.GustStrength, s.Wind.GustFrequency};
    const float maximumBend = s.TavikInteraction.MaximumBend;
    // The last component is a switch: it is 1 only if both the maximum bend and the wind strength
    // are above zero.
    record.wind_detail = {s.Wind.Turbulence, s.Wind.Randomness, maximumBend,
                          maximumBend > 0.0f && s.Wind.Strength > 0.0f ? 1.0f : 0.0f};
    record.camera_position = {prepared.selection_camera[0], prepared.selection_camera[1], prepared.selection_camera[2],
                              0.0f};
    const auto& root = s.Appearance.RootColor;
    const auto& tip = s.Appearance.TipColor;
    record.appearance_root = {root[0], root[1], root[2], 0.0f};
    record.appearance_tip = {tip[0], tip[1], tip[2], 0.0f};
    // Without a known average colour the texture colour and its influence both keep their
    // defaults, so the influence setting is not applied to a colour that does not exist.
    if (averageColor) {
        record.texture_color = {(*averageColor)[0], (*averageColor)[1], (*averageColor)[2],
                                s.Appearance.TextureColorInfluence};
    }
    // The clamp keeps the loop below within three lights, and the clamped number is also the one
    // stored in the record, so the count never exceeds the entries filled.
    const std::uint32_t lightCount = std::min<std::uint32_t>(shading.lightCount, 3);
    record.texture_brightness_flags = {s.Appearance.TextureRootBrightness, s.Appearance.TextureTipBrightness,
                                       s.Appearance.ReceiveLighting ? 1.0f : 0.0f, static_cast<float>(lightCount)};
    for (std::uint32_t i = 0; i < lightCount; ++i) {
        const GrassShadingLight& light = shading.lights[i];
        record.light_directions[i] = {light.direction[0], light.direction[1], light.direction[2],
                                      light.enabled ? 1.0f : 0.0f};
        record.light_diffuse[i] = {light.diffuse[0], light.diffuse[1], light.diffuse[2], 0.0f};
        record.light_ambient[i] = {light.ambient[0], light.ambient[1], light.ambient[2], 0.0f};
    }
    const CameraBasis& basis = frame.basis;
    record.view_forward = {basis.forward[0], basis.forward[1], basis.forward[2], 0.0f};
    record.view_side = {basis.side[0], basis.side[1], basis.side[2], 0.0f};
    record.view_up = {basis.up[0], basis.up[1], basis.up[2], 0.0f};
    record.blade_shape = {s.Appearance.BladeCurvature, s.Appearance.BladeDroop, s.Appearance.ShapeVariation,
                          s.Appearance.BladeTwistDegrees * 3.1415927f / 180.0f};
    const GrassPerformanceSettings& p = s.Performance;
    // A reference distance of zero or less means that the draw distance is used in its place.
    record.tuft_lod = {p.LodEndFraction, p.LodReferenceDistance > 0.0f ? p.LodReferenceDistance : s.Budget.DrawDistance,
                       static_cast<float>(p.FarTuftBladeCount), p.TuftTransitionFraction};
    record.distance_lod = {s.Budget.DrawDistance, p.LodStartFraction, p.FarDensity, p.DensityFadeFraction};
    // The last component enables far tufts only while midrange clusters are off, so the two ways
    // of thinning distant grass are not switched on together through this record.
    record.tuft_style = {p.FarTuftSpread, p.FarTuftDensity, p.DrawFadeFraction,
                         p.FarTuftsEnabled && !p.MidrangeClustersEnabled ? 1.0f : 0.0f};
    record.toon = frame.toon;
    // This must follow the copy of the shared toon block, which would overwrite it. The flag is
    // per surface: it depends on this mesh's light count, and Prepare later sets it to 1 for
    // surfaces whose native lighting was rendered.
    record.toon.values[13] = s.Appearance.ReceiveLighting && lightCount > 0 ? 1.0f : 0.0f;  // flags.y
    record.rim_distance = {s.Appearance.ToonRimFadeStart, s.Appearance.ToonRimFadeEnd,
                           s.Appearance.ToonRimEnabled ? 1.0f : 0.0f, 0.0f};
}

// The version changes with the mesh source, the rule, the generation settings or the culling
// cluster size. The cluster size enters as its raw four bytes, whatever its arithmetic type, and
// the shifts and the constant spread it over the 64-bit value; the sums wrap by design.
// BuildRequest hashes the result into the world key as well, so a changed version also gives a new
// world.
std::uint64_t PlacementVersion(const GrassSceneMesh& mesh, const GrassPlacementRule& rule,
                               const InteractiveGrassSettings& settings) {
    const std::uint64_t x = mesh.source_version ^ GrassPlacementRuleVersion(rule, settings.Generation);
    std::uint32_t k = 0;
    std::memcpy(&k, &settings.Performance.CullingClusterSize, sizeof(k));
    return x ^ ((x << 6) + k + (x >> 2) + kFrameKeyConstant);
}

// Gathers everything the placement builder needs for one mesh under one rule. The same mesh
// matched by two rules gives two requests, whose world keys differ because the rule id is part of
// the hash.
GrassAsyncPlacementRequest BuildRequest(const GrassSceneMesh& mesh, const GrassPlacementRule& rule,
                                        const InteractiveGrassSettings& settings, std::uint64_t frameId,
                                        bool shadowWish) {
    GrassAsyncPlacementRequest request;
    request.geometry = mesh.geometry;
    request.placement_version = PlacementVersion(mesh, rule, settings);
    request.texture = mesh.texture;
    request.surface_texture = mesh.texture;
    request.rule_id = rule.RuleId;
    request.source_version = mesh.source_version;
    // The world key hashes the anchor, geometry, version, texture, rule and texture slot in this
    // fixed order. A mesh without an anchor key falls back to its surface key. The frame number is
    // left out, so an unchanged surface asks for the same world every frame.
    std::uint64_t world = kFnvBasis;
    FnvAppend(world, mesh.anchor_key != 0 ? mesh.anchor_key : mesh.surface_key);
    FnvAppend(world, mesh.geometry);
    FnvAppend(world, request.placement_version);
    FnvAppend(world, mesh.texture);
    FnvAppend(world, rule.RuleId);
    FnvAppend(world, mesh.texture_slot);
    // A hash of zero is replaced by 1, so a request's world is never zero.
    request.world = world == 0 ? 1 : world;
    request.surface_key = mesh.surface_key;
    request.frame = frameId;
    request.budget = settings.Budget.MaxInstancesPerRoom;
    request.texture_slot = mesh.texture_slot;
    request.wrap_u = mesh.wrap_u;
    request.wrap_v = mesh.wrap_v;
    request.model_matrix = mesh.model_matrix;
    request.world_space = mesh.world_space ? 1 : 0;
    request.vertices = mesh.vertices;
    request.indices = mesh.indices;
    request.mask_texture = rule.Target.Rgba8Hash;
    request.color_texture = mesh.observed_texture;
    request.rule = rule;
    request.generation = settings.Generation;
    const GrassPerformanceSettings& p = settings.Performance;
    request.cluster_size = p.CullingClusterSize;
    request.normal_offset = rule.NormalOffset;
    request.height_scale = settings.Appearance.HeightScale;
    // An extent of zero says that midrange clusters are off. The adaptive flag also depends on the
    // cluster switch, so it cannot be set alone.
    request.midrange_cell_extent = p.MidrangeClustersEnabled ? p.MidrangeClusterCellExtent : 0.0f;
    request.midrange_adaptive = p.MidrangeClustersEnabled && p.MidrangeAdaptiveEnabled ? 1 : 0;
    request.midrange_adaptive_capacity = p.MidrangeAdaptiveCapacity;
    request.shadow = shadowWish ? 1 : 0;
    request.overlays = GrassSceneBridge::Instance().OverlaysFor(mesh);
    return request;
}

// The snapshot must carry its atlas, view and sampler, have at least one level and a positive
// strength, and come from this frame or an earlier one. A frame id of zero is rejected, as is one
// later than the current frame.
bool ShadowHistoryUsable(const NriDirectionalShadowHistorySnapshot& shadows, std::uint64_t frameId) {
    return shadows.atlas != VK_NULL_HANDLE && shadows.atlasView != VK_NULL_HANDLE &&
           shadows.receiverSampler != VK_NULL_HANDLE && shadows.frameId != 0 && shadows.frameId <= frameId &&
           shadows.layout.levelCount != 0 && shadows.strength > 0.0f;
}

// Everything a way out of Prepare publishes: the frame's counts, the builder's statistics across the
// preparation, the time taken, the status.
struct FrameFinish {
    GrassRenderTelemetrySnapshot telemetry;
    GrassAsyncPlacementStats entry;
    Clock::time_point start;
    bool profiling = false;

    // Ready hits, misses, builds and failures are published as differences from the statistics
    // taken on entry: with 120 misses on entry and 123 now, the frame reports 3. Pending, entries
    // and the build time are the builder's present values, not differences. The disk counters go
    // only to the stage profile, and only when profiling is on.
    void Finish(const GrassAsyncPlacementBuilder& builder, GrassRenderStatus status, bool drawing) {
        const GrassAsyncPlacementStats now = builder.Stats();
        telemetry.builder_ready_hits = now.ready_hits - entry.ready_hits;
        telemetry.builder_misses = now.misses - entry.misses;
        telemetry.builder_builds = now.builds - entry.builds;
        telemetry.builder_failures = now.failures - entry.failures;
        telemetry.builder_pending = now.pending;
        telemetry.builder_entries = now.entries;
        telemetry.build_ms = now.build_milliseconds;
        telemetry.cpu_ms = MillisecondsSince(start);
        telemetry.status = status;
        telemetry.prepared = drawing;
        if (profiling) {
            // The modulo makes the stage frames a ring, so old records are reused. The counters
            // are added, not assigned, so several preparations within one profiled frame
            // accumulate.
            GrassStageFrame& record = GrassStageFrames[GrassStageCurrentFrame % GrassStageFrames.size()];
            record.counters.placementHit += telemetry.builder_ready_hits;
            record.counters.placementMiss += telemetry.builder_misses;
            record.counters.diskHit += now.disk_hits - entry.disk_hits;
            record.counters.diskMiss += now.disk_misses - entry.disk_misses;
            record.counters.diskReject += now.disk_rejects - entry.disk_rejects;
            record.counters.diskWrite += now.disk_stores - entry.disk_stores;
        }
        GrassRenderTelemetry::Instance().Publish(telemetry);
    }
};

}  // namespace

// The grid needs exactly one reference per instance, plus at least one point and one surface. A
// placement without instances can therefore fail this test, which is why Prepare checks for
// instances before it lets a placement turn the grid off for the frame.
bool GrassPlacementHasShadowGrid(const GrassWorldPlacement& placement) {
    return placement.shadowGridReferences.size() == placement.instances.size() && !placement.shadowGridPoints.empty() &&
           !placement.shadowSurfaces.empty();
}

// The same world drawn in another room or to another colour target gets its own history. Prepare
// passes its namespace id as the room and its colour address as the target; the read and the write
// must use the same arguments to meet in one record.
std::uint64_t GrassMotionHistoryKey(std::uint64_t world, std::uint64_t room, std::uint32_t colorTarget) {
    std::uint64_t hash = kFnvBasis;
    FnvAppend(hash, world);
    FnvAppend(hash, room);
    FnvAppend(hash, colorTarget);
    return hash;
}

// Forgets what links one frame to the next: cached selections, actor interaction, motion history
// and both clocks. The next published clock sample then counts as new even if its frame id was
// seen before, and the fallback wind time starts again at zero.
void InteractiveGrassPass::Impl::ResetTemporalState() {
    selectionCache.Clear();
    selectionWorkers.ClearCandidateCache();
    interaction.Reset();
    if (!motionHistory.empty()) {
        // Swapping with a fresh map also gives up the bucket array, which clear() would normally
        // keep at its grown size.
        std::unordered_map<std::uint64_t, MotionHistoryRecord> empty;
        empty.max_load_factor(1.0f);
        motionHistory.swap(empty);
    }
    compactor.ResetHistory();
    clockSampleId = 0;
    clockSampleValid = false;
    fallbackFrameId = 0;
    fallbackFrameValid = false;
    fallbackSeconds = 0.0;
}

// Empties the lists of the last preparation together with the static anchor tables. Because
// activeSet becomes empty, the next Prepare that reaches the table step finds a different set and
// rebuilds them. History and clocks are left alone; those belong to ResetTemporalState.
void InteractiveGrassPass::Impl::ClearFrameState() {
    environments.clear();
    prepared.clear();
    requests.clear();
    lightingRequests.clear();
    visibleRoots.clear();
    for (auto& bin : bins) {
        bin.clear();
    }
    for (auto& ranges : midrangeRanges) {
        ranges.clear();
    }
    midrangeDraws.clear();
    workerOutputs.clear();
    gpuSources.clear();
    gpuSlots.clear();
    gpuCheck.Clear();
    frame.batches.clear();
    activePlacements.clear();
    firstAnchors.clear();
    anchorSpans.clear();
    totalAnchors = 0;
    shadowPoints.clear();
    shadowReferences.clear();
    shadowSurfaces.clear();
    activeSet.clear();
    activeShadowGrid = false;
    // Zero stands for no built tables. Prepare steps over it when the counter wraps, so a rebuilt
    // table never carries this number.
    staticGeneration = 0;
    frameShadowGrid = false;
    frameSet = VK_NULL_HANDLE;
    frameInvocation = 0;
}

void InteractiveGrassPass::ResetTemporalState() {
    impl_->ResetTemporalState();
}

void InteractiveGrassPass::SetCacheDirectory(std::filesystem::path directory) {
    // When the environment disables the cache, the path is emptied before both uses, so the stored
    // directory and the builder's directory agree.
    if (GrassDiskCacheDisabled()) {
        directory.clear();
    }
    cacheDirectory_ = directory.string();
    impl_->placements.builder.SetCacheDirectory(directory);
}

// Runs the gates first, then everything that can throw inside one try block. Apart from the hook,
// each return goes through FrameFinish, so telemetry with a status is published even for a frame
// without grass. Without a hook, true is returned only when SelectAndUpload reports Drawing.
bool InteractiveGrassPass::Prepare(VkCommandBuffer commandBuffer, std::uint32_t width, std::uint32_t height,
                                   const PicaPerspectiveCameraState& camera, const InteractiveGrassSettings& settings,
                                   const ToonSurfaceParameters& toon,
                                   RendererDuomar::PicaResolvedDrawStreamView drawStream, std::uint64_t frameSerial,
                                   std::uint64_t namespaceId, std::uint32_t colorAddress, std::uint32_t frameSlot,
                                   const EffectGeometryProviderPlan& plan,
                                   const NriDirectionalShadowHistorySnapshot& shadows,
                                   const std::array<float, 2>& jitter, bool jitterEnabled, bool temporalHistoryWanted,
                                   WexorVulkanGpuProfiler* profiler) {
    Impl& impl = *impl_;
    // An installed hook replaces the whole preparation: no gate is tested and no telemetry is
    // published here. The request holds pointers to this call's arguments, so the hook may use
    // them only until it returns. Its answer is kept in hookPrepared_, which the ordinary path
    // resets to false.
    if (prepareHook_) {
        impl.frame.prepared = false;
        const InteractiveGrassPrepareRequest request{
            commandBuffer, width,        height,    &camera, &settings, &toon,  &drawStream,   frameSerial,
            namespaceId,   colorAddress, frameSlot, &plan,   &shadows,  jitter, jitterEnabled, temporalHistoryWanted,
            profiler};
        hookPrepared_ = prepareHook_(request);
        return hookPrepared_;
    }

    // 1. Start of the frame.
    const std::uint64_t frameId = frameSerial;
    FrameFinish finish;
    finish.start = Clock::now();
    finish.profiling = GrassStageProfileEnabled();
    GrassStageTimer prepareStage(kPrepareStage);
    // The results of the previous frame are withdrawn before the gates, so an early return cannot
    // leave old buffers or blade counts looking like this frame's.
    impl.frame.prepared = false;
    impl.frame.instances = VK_NULL_HANDLE;
    impl.frame.indirect = VK_NULL_HANDLE;
    hookPrepared_ = false;
    lastBlades_ = 0;
    lastMotionBlades_ = 0;
    RendererDuomar::SlowStepTrace trace("grass_prepare");
    GrassAsyncPlacementBuilder& builder = impl.placements.builder;

    // 2. What the frame starts from.
    GrassRenderTelemetrySnapshot& telemetry = finish.telemetry;
    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    telemetry.frame = frameId;
    telemetry.meshes = bridge.Size();
    telemetry.textures = bridge.AvailableTextures().size();
    telemetry.rules = settings.Sources.size();
    // This has to be taken before the placements are resolved, since Finish subtracts it to find
    // what this frame added.
    finish.entry = builder.Stats();
    // Always returns false, so a failing step can publish its status and leave Prepare in one
    // statement.
    const auto stop = [&](GrassRenderStatus status) {
        finish.Finish(builder, status, false);
        return false;
    };

    // 3. Gates, in order.
    if (!plan.Valid() || plan.Stage() != kEffectGeometryProviderStage || !plan.ProducesExtensionGeometry() ||
        !plan.ExportsExtensionGeometry()) {
        return stop(GrassRenderStatus::GeometryProviderUnavailable);
    }
    if (settings.Quality == GrassQuality::Off) {
        return stop(GrassRenderStatus::Disabled);
    }
    // The first pipeline of each of the two rows must exist; one of them alone is not enough.
    if (impl.pipelines[0][0] == VK_NULL_HANDLE || impl.pipelines[1][0] == VK_NULL_HANDLE) {
        return stop(GrassRenderStatus::PipelineUnavailable);
    }
    if (!camera.cameraValid) {
        return stop(GrassRenderStatus::CameraUnavailable);
    }
    if (settings.Sources.empty()) {
        return stop(GrassRenderStatus::NoTextureRules);
    }
    if (settings.Budget.MaxInstancesPerRoom == 0) {
        return stop(GrassRenderStatus::ZeroBladeBudget);
    }

    try {
        // The invocation of this target within the frame, for the descriptors the draw will read.
        impl.frameSet = impl.AcquireDescriptorSet(frameSlot, frameId);
        impl.frameInvocation = impl.lastInvocation;

        // 4. The shadow grid is wished for only when the graph hands over every shadow input it reads.
        const bool shadowWish =
            settings.Appearance.ReceiveLighting && plan.Requires(EffectResource::DirectionalShadowMapHistory) &&
            ShadowHistoryUsable(shadows, frameId) && GrassShadowGridReceiverInputsDeclared(plan, shadows, frameId);

        // 5. The actors bending the grass.
        const std::vector<GrassInteractor> actors = GrassInteractionBridge::Instance().LatestActors();
        // The test hook runs inside the try block, so a std::exception it throws takes the same
        // route as a real failure.
        if (impl.prepareFaultForTesting) {
            impl.prepareFaultForTesting();
        }

        // 6. Wind time and step.
        float windTime = 0.0f;
        float step = 0.0f;
        const VisualClockSnapshot clock = VisualClock::Instance().Snapshot();
        if (clock.published) {
            windTime = static_cast<float>(clock.totalSeconds);
            // Prepare may run more than once for one clock frame, for instance for several colour
            // targets. Only the first run gets the step; later ones get zero, so the interaction
            // field does not advance twice.
            if (impl.clockSampleValid && clock.lastFrameId == impl.clockSampleId) {
                step = 0.0f;
            } else {
                step = clock.lastStep;
                impl.clockSampleId = clock.lastFrameId;
                impl.clockSampleValid = true;
            }
        } else if (impl.fallbackFrameValid && impl.fallbackFrameId == frameId) {
            // A repeated call in the same frame reuses the accumulated time and leaves the step at
            // zero. Starting from zero, the first frame has a wind time of about 0.0167 and the
            // second about 0.0333, however often each is prepared.
            windTime = static_cast<float>(impl.fallbackSeconds);
        } else {
            impl.fallbackSeconds += kFallbackStepSeconds;
            impl.fallbackFrameId = frameId;
            impl.fallbackFrameValid = true;
            windTime = static_cast<float>(impl.fallbackSeconds);
            step = kFallbackStep;
        }

        // 7. The interaction field.
        {
            GrassStageTimer interactionStage(kInteractionStage);
            impl.interaction.UpdateActors(step, settings.TavikInteraction, actors);
        }

        // 8. The frame's lists.
        const std::size_t sources = settings.Sources.size();
        // Requests, prepared placements and lighting requests are filled in step, so index i means
        // the same surface in all three. They must be cleared together and grow together. The
        // reservations are only size hints.
        impl.environments.clear();
        impl.prepared.clear();
        impl.lightingRequests.clear();
        impl.requests.clear();
        impl.frame.batches.reserve(sources * 4);
        impl.environments.reserve(sources);
        impl.prepared.reserve(sources * 2);
        impl.visibleRoots.reserve(settings.Budget.MaxInstancesPerRoom);

        // 9. and 10. Jitter in NDC and the camera basis.
        std::array<float, 2> jitterNdc{};
        // NDC spans two units across the target, hence the factor of 2: a jitter of 0.5 at a width
        // of 1000 becomes 0.001. A zero width or height leaves the jitter at zero and avoids the
        // division.
        if (jitterEnabled && width != 0 && height != 0) {
            jitterNdc = {2.0f * jitter[0] / static_cast<float>(width), 2.0f * jitter[1] / static_cast<float>(height)};
        }
        const CameraBasis basis = BuildCameraBasis(camera);
        const FrameInputs inputs{settings, toon, camera, basis, jitterNdc, windTime, shadowWish, frameId};

        // 11. and 12. The requests of every matched surface, rule by rule.
        {
            GrassStageTimer requestsStage(kRequestsStage);
            std::vector<GrassPlacementRule> inherited = GrassTwinRules::Instance().AllInherited(settings.Sources);
            std::vector<GrassPlacementRule> combined;
            if (!inherited.empty()) {
                combined.reserve(sources + inherited.size());
                combined.insert(combined.end(), settings.Sources.begin(), settings.Sources.end());
                combined.insert(combined.end(), std::make_move_iterator(inherited.begin()),
                                std::make_move_iterator(inherited.end()));
            }
            // Testing inherited is still right after the move above: the move iterators empty the
            // rules, not the vector, which keeps its size. Without inherited rules the list in the
            // settings is used directly.
            const std::vector<GrassPlacementRule>& rules = inherited.empty() ? settings.Sources : combined;
            const GrassSceneScope scope{frameId, namespaceId, colorAddress};
            GrassTextureSourceCache& textures = GrassTextureSourceCache::Instance();
            for (const GrassPlacementRule& rule : rules) {
                const std::uint64_t ruleTexture = rule.Target.Rgba8Hash;
                // Rules whose texture is not in the source cache are passed over before the mask
                // count rises. A count still at zero afterwards is what later yields
                // TextureMasksUnavailable.
                if (!textures.Contains(ruleTexture)) {
                    continue;
                }
                ++telemetry.masks;
                const std::optional<std::array<float, 3>> average = textures.AcquireAverageColor(ruleTexture);
                GrassSceneMatch match = bridge.Match(rule.Target, &scope);
                // The total and the number of meshes returned for this scope are counted apart, so
                // that an empty frame can tell a texture found nowhere from one found only outside
                // this render target's scope.
                telemetry.matches += match.total;
                telemetry.scoped += match.meshes.size();
                for (const GrassSceneMesh& mesh : match.meshes) {
                    // Skipping happens before any of the three parallel lists grows, so a mesh
                    // without geometry cannot shift their indices.
                    if (!mesh.vertices || !mesh.indices) {
                        continue;
                    }
                    impl.requests.push_back(BuildRequest(mesh, rule, settings, frameId, shadowWish));

                    GrassPreparedPlacement& prepared = impl.prepared.emplace_back();
                    // The surface's own matrix is preferred so that the grass lands where the
                    // surface draw put it. The projection flag records which matrix was used; it
                    // gates the depth state below, and the motion history is accepted only if it
                    // has not changed.
                    if (SurfacePositionToClip(mesh, prepared.position_to_clip)) {
                        prepared.projection = 1;
                    } else {
                        prepared.position_to_clip = camera.worldToClip;
                        prepared.projection = 0;
                    }
                    prepared.jitter_ndc = {jitterNdc[0], jitterNdc[1], 0.0f, 0.0f};
                    const GrassPicaDepthState& depth = mesh.shading.depth;
                    // The depth scale and offset belong to the surface's own projection, so they
                    // are marked valid only when that projection is in use. FillEnvironment reads
                    // this mark to decide on fog.
                    prepared.depth_state = {depth.scale, depth.offset, depth.wBuffer ? 1.0f : 0.0f,
                                            depth.valid && prepared.projection == 1 ? 1.0f : 0.0f};
                    prepared.frustum_radius_scale = BuildGrassFrustumRadiusScale(prepared.position_to_clip);
                    // The eye is recovered from the matrix actually used, which need not be the
                    // frame camera's. The camera position serves when the matrix yields none.
                    const std::optional<GrassPoint> eye = GrassCameraFromProjection(prepared.position_to_clip);
                    prepared.selection_camera = eye ? *eye : camera.eye;
                    FillEnvironment(prepared.environment, mesh, prepared, average, inputs);

                    // An entry is added even when lighting is off, with a vertex count of zero, to
                    // keep the list aligned with the prepared placements.
                    PicaSurfaceLightingRequest& lighting = impl.lightingRequests.emplace_back();
                    lighting.drawKey = mesh.submission;
                    lighting.vertexCount =
                        settings.Appearance.ReceiveLighting ? static_cast<std::uint32_t>(mesh.vertices->size()) : 0u;
                    lighting.drawSerial = frameId;
                }
            }
        }

        // 13. Resolve the placements.
        trace.Mark("before_placements");
        const Clock::time_point placementStart = Clock::now();
        std::vector<GrassAsyncPlacementResult> results;
        {
            GrassStageTimer placementStage(kPlacementStage);
            // Results are matched to requests by index from here on, so the resolver has to keep
            // the request order.
            results = impl.placements.Resolve(impl.requests);
        }

        // 14. Native surface lighting.
        {
            GrassStageTimer lightingStage(kLightingStage);
            if (profiler != nullptr) {
                profiler->BeginScope(frameSlot, GpuProfileScope::GrassLighting, commandBuffer);
            }
            trace.Mark("placements");
            // The grid is all or nothing, because one lighting pass serves every surface of the
            // frame. A single non-empty placement without grid data turns it off for all; missing
            // or empty placements have no say, as nothing of them is drawn.
            bool shadowGrid = shadowWish;
            for (const GrassAsyncPlacementResult& result : results) {
                if (result.placement && !result.placement->instances.empty() &&
                    !GrassPlacementHasShadowGrid(*result.placement)) {
                    shadowGrid = false;
                }
            }
            impl.frameShadowGrid = shadowGrid;
            // There is one pass with the shadow grid and one without. Each is initialised when a
            // frame first needs it, and an existing sampler shows that this has already happened.
            RendererDuomar::PicaSurfaceLightingPass& lighting = impl.lighting[shadowGrid ? 1 : 0];
            bool lit =
                lighting.Sampler() != VK_NULL_HANDLE ||
                lighting.Initialize(impl.physicalDevice, impl.device, impl.compiler, shadowGrid, impl.pipelineCache);
            // The short circuit keeps an uninitialised pass from being prepared. The fields read
            // below, such as rendered and atlasOffset, come back in the same request entries.
            lit = lit && lighting.Prepare(commandBuffer, frameSlot, frameId, drawStream, impl.lightingRequests,
                                          shadows.lightDirection);
            if (!lit) {
                if (profiler != nullptr) {
                    // This exit leaves before the normal end of the scope, so it has to close the
                    // profiler scope itself.
                    profiler->EndScope(frameSlot, GpuProfileScope::GrassLighting, commandBuffer);
                }
                return stop(GrassRenderStatus::PipelineUnavailable);
            }
            trace.Mark("surface_lighting");
            if (profiler != nullptr) {
                profiler->EndScope(frameSlot, GpuProfileScope::GrassLighting, commandBuffer);
            }
            std::size_t available = 0;
            if (settings.Appearance.ReceiveLighting) {
                // Pairing by index works only while no prepared placement has been removed, so
                // this loop must stay ahead of the erase below.
                for (std::size_t i = 0; i < impl.prepared.size(); ++i) {
                    const PicaSurfaceLightingRequest& request = impl.lightingRequests[i];
                    if (!request.rendered) {
                        continue;
                    }
                    GrassEnvironmentRecord& record = impl.prepared[i].environment;
                    // The second value is 3 with the shadow grid and 1 without it. An entry that
                    // was not rendered is skipped and keeps the default native lighting from
                    // FillEnvironment.
                    record.native_lighting = {request.atlasOffset, shadowGrid ? 3u : 1u,
                                              PicaSurfacePassthroughScale(request.packedScales),
                                              request.available ? 1u : 0u};
                    record.toon.values[13] = 1.0f;
                    ++available;
                }
            }
            if (GrassDiagnosticsEnabled() && frameId % 30 == 0) {
                std::fprintf(stderr, "Grass native surface lighting: frame=%llu available=%zu requested=%zu\n",
                             static_cast<unsigned long long>(frameId), available, impl.prepared.size());
            }
            telemetry.placement_ms += MillisecondsSince(placementStart);
        }

        // 15. The placements that can be drawn, in request order.
        for (std::size_t i = 0; i < results.size(); ++i) {
            const GrassAsyncPlacementResult& result = results[i];
            // A queued result is counted as pending but not skipped: if it carries a placement,
            // that placement can still be drawn. With several pending surfaces, the miss fields
            // describe the last one.
            if (result.queued) {
                ++telemetry.pending_placements;
                telemetry.miss_geometry = impl.requests[i].geometry;
                telemetry.miss_content = impl.requests[i].source_version;
            } else if (result.status == GrassAsyncPlacementResult::kReady) {
                ++telemetry.ready_placements;
            }
            const GrassWorldPlacement* placement = result.placement.get();
            // Each instance needs its own culling anchor, so a placement whose two lists differ in
            // length is left out, like an empty one.
            if (placement == nullptr || placement->instances.empty() ||
                placement->cullingAnchors.size() != placement->instances.size()) {
                continue;
            }
            ++telemetry.placements;
            telemetry.anchors += placement->instances.size();
            telemetry.clusters += placement->clusters.size();
            const GrassMidrangeClusters& midrange = placement->midrange;
            telemetry.prepared_draw_clusters += static_cast<std::uint32_t>(midrange.clusters.size());
            telemetry.large_draw_clusters += midrange.oversizedClusters;
            telemetry.capacity_limited_ranges += midrange.interiorOverflows;
            telemetry.maximum_cluster_members = std::max(telemetry.maximum_cluster_members, midrange.largestCluster);
            impl.prepared[i].placement = result.placement;
        }
        // From here on the prepared list no longer lines up with the requests, the lighting
        // requests or the results, and must not be indexed together with them.
        std::erase_if(impl.prepared, [](const GrassPreparedPlacement& prepared) { return !prepared.placement; });

        // 16. Why nothing can be drawn.
        if (impl.prepared.empty()) {
            // The tests go from the earliest cause to the latest: no mask, no matching surface, no
            // surface in this scope, then builds still pending. Only when none of these holds are
            // the anchors reported as rejected.
            if (telemetry.masks == 0) {
                return stop(GrassRenderStatus::TextureMasksUnavailable);
            }
            if (telemetry.matches == 0) {
                return stop(GrassRenderStatus::TextureNotOnEligibleSurface);
            }
            if (telemetry.scoped == 0) {
                return stop(GrassRenderStatus::SurfacesOfOtherRenderTarget);
            }
            if (builder.Stats().pending != 0) {
                return stop(GrassRenderStatus::PlacementBuilding);
            }
            return stop(GrassRenderStatus::AnchorsRejected);
        }

        // 17. The static anchor tables, rebuilt only when the active set changes.
        std::vector<Impl::ActivePlacement> active;
        active.reserve(impl.prepared.size());
        std::uint64_t total = 0;
        for (GrassPreparedPlacement& prepared : impl.prepared) {
            const GrassWorldPlacement& placement = *prepared.placement;
            const std::uint64_t count = placement.instances.size();
            // The sum is checked in 64 bits before it is narrowed. Placements of 100 and 50
            // instances get first anchors 0 and 100, and the total becomes 150.
            if (total + count > std::numeric_limits<std::uint32_t>::max()) {
                throw std::runtime_error("interactive grass static anchor index overflow");
            }
            prepared.first_anchor = static_cast<std::uint32_t>(total);
            total += count;
            active.push_back({placement.world, placement.version, count});
        }
        // The comparison is by bytes and in order, so the same placements in another order count
        // as a new set. Because the instance counts are compared too, an equal set has the same
        // first anchors. A field added to ActivePlacement must leave no padding, since memcmp
        // would compare those bytes as well.
        const bool sameSet = impl.activeShadowGrid == impl.frameShadowGrid && impl.activeSet.size() == active.size() &&
                             (active.empty() || std::memcmp(impl.activeSet.data(), active.data(),
                                                            active.size() * sizeof(Impl::ActivePlacement)) == 0);
        if (!sameSet) {
            const Clock::time_point rebuildStart = Clock::now();
            // The set is emptied first and stored again only after all tables are complete. If one
            // of the checks below throws, the next frame finds a different set and rebuilds
            // instead of using half-filled tables.
            impl.activeSet.clear();
            impl.activePlacements.clear();
            impl.firstAnchors.clear();
            impl.anchorSpans.clear();
            impl.shadowPoints.clear();
            impl.shadowReferences.clear();
            impl.shadowSurfaces.clear();
            impl.totalAnchors = total;
            if (impl.frameShadowGrid) {
                // The sizes are summed first so that each shared table is allocated once before it
                // is filled.
                std::size_t points = 0, references = 0, surfaces = 0;
                for (const GrassPreparedPlacement& prepared : impl.prepared) {
                    points += prepared.placement->shadowGridPoints.size();
                    references += prepared.placement->shadowGridReferences.size();
                    surfaces += prepared.placement->shadowSurfaces.size();
                }
                impl.shadowPoints.reserve(points);
                impl.shadowReferences.reserve(references);
                impl.shadowSurfaces.reserve(surfaces);
                constexpr std::uint64_t kAddressLimit = std::numeric_limits<std::uint32_t>::max();
                for (const GrassPreparedPlacement& prepared : impl.prepared) {
                    const GrassWorldPlacement& placement = *prepared.placement;
                    if (!GrassPlacementHasShadowGrid(placement)) {
                        throw std::runtime_error("grass shadow grid does not cover the immutable placement");
                    }
                    // Both bases are the table sizes before this placement is appended, since its
                    // indices start at zero and have to be shifted past the entries already there.
                    const std::uint64_t pointBase = impl.shadowPoints.size();
                    if (pointBase + placement.shadowGridPoints.size() > kAddressLimit) {
                        throw std::runtime_error("grass shadow grid address overflow");
                    }
                    const std::uint64_t surfaceBase = impl.shadowSurfaces.size();
                    if (surfaceBase + placement.shadowSurfaces.size() > kAddressLimit) {
                        throw std::runtime_error("grass shadow surface address overflow");
                    }
                    // A point's surface index already counts within the frame's surfaces, as the grid
                    // program reads them.
                    for (GrassShadowGridPoint point : placement.shadowGridPoints) {
                        // The loop works on a copy, as the placement itself must not change. If
                        // earlier placements contributed 4 surfaces, a point with surface 1 is
                        // stored with surface 5.
                        point.surface += static_cast<std::uint32_t>(surfaceBase);
                        impl.shadowPoints.push_back(point);
                    }
                    impl.shadowSurfaces.insert(impl.shadowSurfaces.end(), placement.shadowSurfaces.begin(),
                                               placement.shadowSurfaces.end());
                    const auto base = static_cast<std::uint32_t>(pointBase);
                    for (GrassShadowGridReference reference : placement.shadowGridReferences) {
                        // Both point indices of a reference move by the same base: with 200 points
                        // already in the table, the pair 3 and 7 becomes 203 and 207.
                        reference.pointA += base;
                        reference.pointB += base;
                        impl.shadowReferences.push_back(reference);
                    }
                }
            }
            // The three lists grow together, so one index names the same placement in each of
            // them.
            for (const GrassPreparedPlacement& prepared : impl.prepared) {
                impl.activePlacements.push_back(prepared.placement);
                impl.firstAnchors.push_back(prepared.first_anchor);
                impl.anchorSpans.emplace_back(prepared.placement->instances);
            }
            impl.activeSet = std::move(active);
            impl.activeShadowGrid = impl.frameShadowGrid;
            // The generation changes with each rebuild, and zero is skipped because
            // ClearFrameState uses it for the state without tables.
            if (++impl.staticGeneration == 0) {
                impl.staticGeneration = 1;
            }
            if (GrassDiagnosticsEnabled()) {
                std::fprintf(stderr,
                             "[grass-entry] frame=%llu static_rebuild_ms=%.3f sources=%zu anchors=%zu "
                             "shadow_points=%zu\n",
                             static_cast<unsigned long long>(frameId), MillisecondsSince(rebuildStart),
                             impl.activePlacements.size(), static_cast<std::size_t>(impl.totalAnchors),
                             impl.shadowPoints.size());
            }
        }

        // 18. The previous frame's view of each surface, for motion vectors.
        if (temporalHistoryWanted) {
            // All surfaces read their old record before the second loop overwrites any. In a
            // single loop, two surfaces sharing a key would clash: the second would find this
            // frame's record and lose its history.
            for (GrassPreparedPlacement& prepared : impl.prepared) {
                const std::uint64_t key = GrassMotionHistoryKey(prepared.placement->world, namespaceId, colorAddress);
                const auto found = impl.motionHistory.find(key);
                if (found == impl.motionHistory.end()) {
                    continue;
                }
                const Impl::MotionHistoryRecord& record = found->second;
                // Only a record from exactly the previous frame is used: at frame 100 it must
                // carry 99. A change between the surface's own projection and the camera's also
                // rejects it, since the two matrices do not describe the same view.
                if (record.frameId + 1 != frameId || record.projection != prepared.projection) {
                    continue;
                }
                GrassEnvironmentRecord& environment = prepared.environment;
                environment.previous_position_to_clip = record.positionToClip;
                environment.previous_camera_time = {record.camera[0], record.camera[1], record.camera[2],
                                                    record.windTime};
                // The third component marks the history as valid. Surfaces that were skipped above
                // keep the default written by FillEnvironment.
                environment.motion_state = {record.jitter[0], record.jitter[1], 1.0f, 0.0f};
            }
            for (const GrassPreparedPlacement& prepared : impl.prepared) {
                // The record stores the unjittered matrix and the jitter separately, along with
                // the eye and the wind time, so the next frame can rebuild this frame's blade
                // positions.
                Impl::MotionHistoryRecord& record =
                    impl.motionHistory[GrassMotionHistoryKey(prepared.placement->world, namespaceId, colorAddress)];
                record.frameId = frameId;
                record.positionToClip = prepared.position_to_clip;
                record.jitter = {prepared.jitter_ndc[0], prepared.jitter_ndc[1]};
                record.camera = prepared.selection_camera;
                record.windTime = windTime;
                record.projection = prepared.projection;
            }
            // At frame 100 this drops records of frame 98 and older. Those of 99 must stay,
            // because another room or colour target prepared later in this frame may still need
            // them.
            std::erase_if(impl.motionHistory,
                          [frameId](const auto& entry) { return entry.second.frameId + 1 < frameId; });
        } else if (!impl.motionHistory.empty()) {
            impl.motionHistory.clear();
        }
        // The copies are made only now, after the erase and after the lighting and motion fields
        // are written. Environment i therefore belongs to prepared placement i, and later changes
        // to a prepared record would not reach it.
        impl.environments.reserve(impl.prepared.size());
        for (const GrassPreparedPlacement& prepared : impl.prepared) {
            impl.environments.push_back(prepared.environment);
        }

        // 19. Selection, instances, shadow grid, uploads and descriptors.
        const Impl::SelectionOutcome outcome =
            impl.SelectAndUpload({commandBuffer, settings, actors, drawStream, namespaceId, colorAddress, frameSlot,
                                  frameId, plan, shadows, temporalHistoryWanted, profiler},
                                 telemetry);
        // The blade counts are stored before the status is tested, so they reflect the selection
        // even when it ends without drawing.
        lastBlades_ = outcome.blades;
        lastMotionBlades_ = outcome.motionBlades;
        if (outcome.status != GrassRenderStatus::Drawing) {
            return stop(outcome.status);
        }
        finish.Finish(builder, GrassRenderStatus::Drawing, true);
        return true;
    } catch (const std::exception& error) {
        impl.selectionCache.Clear();
        impl.selectionWorkers.ClearCandidateCache();
        impl.reason = error.what();
        return stop(GrassRenderStatus::RendererError);
    }
}

}  // namespace Frelk::Wexor
