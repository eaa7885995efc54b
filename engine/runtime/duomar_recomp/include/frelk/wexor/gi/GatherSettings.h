#pragma once
// The settings of a diffuse GI gather with their defaults, the per-pixel rotation sequence they carry, and
// the event counters every gather reports.
#include <cstdint>

namespace Frelk::Renderer::DiffuseGi {

enum class RadialSchedule : std::uint8_t {
    EveryTexel = 0,  // every texel the line crosses (the reference)
    Radial = 1,      // screen distances shaped by a power law
    M4Radial = 2,    // metric distances shaped by a power law, projected to the screen
};

enum class MaskMode : std::uint8_t {
    CentreRule = 0,           // sector bit masks
    ContinuousIntervals = 1,  // exact angular intervals (the reference)
};

enum class CacheMode : std::uint8_t {
    Off = 0,   // the texel's radiance
    Mean = 1,  // the hierarchy cell's mean
    Sh = 2,    // the cell's spherical-harmonic radiance
};

enum class RotationKind : std::uint8_t {
    Fixed = 0,       // every pixel uses the settings' rotation and radial jitter
    Stratified = 1,  // from the tile and cycle lattice
    BlueNoise = 2,   // from the ranks of a noise mask
};

struct RotationSequence {
    RotationKind Kind = RotationKind::Fixed;
    std::uint32_t TileLog2 = 2;  // tiles of 2^L x 2^L pixels, L = min(TileLog2, 3)
    std::uint32_t Cycle = 7;     // frames of a cycle; 0 reads as 1, above 64 as 64
    std::uint64_t Frame = 0;
};

struct GatherSettings {
    double Radius = 1.0;
    double Thickness = 0.5;
    std::uint32_t Sections = 8;
    std::uint32_t Sectors = 64;
    double Rotation = 0.5;  // section s of S lies at pi (s + rotation) / S
    RadialSchedule Schedule = RadialSchedule::EveryTexel;
    std::uint32_t Candidates = 16;
    double RadialExponent = 2.0;
    double RadialJitter = 0.5;
    MaskMode Mask = MaskMode::CentreRule;
    bool HorizonTest = true;
    double SelfToleranceAngular = 0.002;
    double SelfToleranceDepth = 0.00001;
    bool InterleaveSides = true;
    double ChordEpsilon = 0.001;
    std::uint32_t Threads = 1;  // 0 means 1, at most 16
    RotationSequence Sequence;
    bool SequenceJitter = false;
    bool HierarchyFootprint = false;
    CacheMode Cache = CacheMode::Off;
    std::uint32_t FootprintLevel = 4;
    double SpacingScale = 1.0;
    bool Guiding = false;
    bool GuidedVisibility = false;
    bool ShadingNormals = false;
    double OwnSurfaceCosine = 0.9;
    double HardEdgeRatio = 0.5;
};

struct GatherCounters {
    std::uint64_t Scheduled = 0;
    std::uint64_t Valid = 0;
    std::uint64_t Sky = 0;
    std::uint64_t Hidden = 0;
    std::uint64_t OutsideRadius = 0;
    std::uint64_t NearReceiver = 0;
    std::uint64_t BackFacing = 0;
    std::uint64_t MissingNormal = 0;
    std::uint64_t Duplicates = 0;
    std::uint64_t Covering = 0;
    std::uint64_t Coarse = 0;
    std::uint64_t Refinements = 0;
    std::uint64_t ContactClamped = 0;

    GatherCounters& operator+=(const GatherCounters& other);
};

// Empty when the settings are usable, else the first failing test's message. Never throws.
const char* ValidateGatherSettings(const GatherSettings& settings);

}  // namespace Frelk::Renderer::DiffuseGi
