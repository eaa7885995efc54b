#pragma once

// The native part of the 3D rain option. The game draws its rain as streak and splash instances around the
// camera on every update; this runtime decides how many it should emit (scaled by the configured density),
// spreads them wider above 100 %, and drops streaks that would fall through a roof and splashes that would
// land on nothing. It keeps a 24 × 24 cache of ground and roof heights in 40-unit cells around the camera,
// filled a few cells per frame by asking the game's own collision functions (the adapter runs those
// queries), and tests every instance against it.
//
// Pure data work on native records: nothing here touches guest memory, allocates or throws. Invalid inputs
// make a function answer false (not ready, instance dropped) and leave the state alone; a rejected restore
// changes nothing. At most four queries are planned per frame and the candidate list has four entries, so
// only the per-instance tests grow with the density.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace WexorNativeGame {

// The "rain_3d" and "rain_3d_density_percent" options. Valid densities are 25 to 300 in steps of 25.
struct TopScreenRainConfig {
    std::uint8_t enabled = 0;
    std::uint16_t densityPercent = 100;

    friend bool operator==(const TopScreenRainConfig&, const TopScreenRainConfig&) = default;
};

bool IsValidTopScreenRainDensity(std::uint16_t percent);

// What the adapter read from guest memory for one weather update. y is up; the rain grid lies in x-z.
struct TopScreenRainInput {
    std::uint32_t sceneKey = 0;  // the game context address
    std::uint32_t roomKey = 0;
    std::uint32_t frameKey = 0;
    std::uint8_t sourceValid = 0;
    std::uint8_t gameCount = 0;      // the game's own instance count
    std::uint16_t weatherFlags = 0;  // bit 8: no 3D rain
    std::uint8_t blockingFlag = 0;   // non-zero: no 3D rain
    float intensity = 0.0f;
    std::int32_t limitA = 0;
    std::uint8_t limitAPresent = 0;
    std::int32_t limitB = 0;
    std::uint8_t limitBPresent = 0;
    std::array<float, 3> eye{};
    std::array<float, 3> target{};
    std::array<std::int16_t, 3> windAngles{};
    float heroHeight = 0.0f;
    std::uint8_t adult = 0;
};

struct TopScreenRainEvaluation {
    std::uint8_t ok = 0;        // the input allows native rain handling
    std::uint8_t native = 0;    // ok and enabled: roof tests and queries are active
    std::uint8_t override = 0;  // the adapter drives the game's rain call
    std::uint8_t count = 0;     // the instance count the game shall use
    float spread = 1.0f;

    friend bool operator==(const TopScreenRainEvaluation&, const TopScreenRainEvaluation&) = default;
};

enum : std::uint8_t {
    kTopScreenRainCellEmpty = 0,
    kTopScreenRainCellSurface = 1,
    kTopScreenRainCellNoSurface = 2,
};

// One cached cell. The plane height at (x, z) is height + ((x − centre x)·slopeX + (z − centre z)·slopeZ)/64.
struct TopScreenRainCell {
    std::int8_t tileX = 0;  // floor(cx / 24), wrapped to 8 bits
    std::int8_t tileZ = 0;
    std::int16_t height = 0;
    std::int16_t ceiling = 0;  // the batch ceiling the cell was filled under
    std::int8_t slopeX = 0;    // −127..127
    std::int8_t slopeZ = 0;
    std::uint8_t state = kTopScreenRainCellEmpty;
    std::uint8_t generation = 0;

    friend bool operator==(const TopScreenRainCell&, const TopScreenRainCell&) = default;
};

struct TopScreenRainQuery {
    std::int32_t cx = 0;
    std::int32_t cz = 0;
    float startX = 0.0f;  // 40·cx + 20
    float startY = 0.0f;  // the batch ceiling
    float startZ = 0.0f;  // 40·cz + 20

    friend bool operator==(const TopScreenRainQuery&, const TopScreenRainQuery&) = default;
};

// The game's answer to one query.
struct TopScreenRainSurface {
    std::uint8_t groundHit = 0;
    float groundHeight = 0.0f;
    std::array<std::int16_t, 3> groundNormal{};
    std::uint8_t waterHit = 0;
    float waterHeight = 0.0f;
};

// Position, then the 3×3 orientation-and-scale matrix by columns.
struct TopScreenRainInstance {
    std::array<float, 3> position{};
    std::array<float, 9> matrix{};
};

struct TopScreenRainRandomState {
    std::uint32_t lcg = 1;                // BuildFrame's numbers
    std::uint32_t xorshift = 0x2545F491;  // splash jitter

    friend bool operator==(const TopScreenRainRandomState&, const TopScreenRainRandomState&) = default;
};

// The runtime state from its version word on, then the caller's random state; little-endian.
struct TopScreenRainSnapshot {
    static constexpr std::size_t kSize = 5872;
    std::array<std::uint8_t, kSize> bytes{};
};

inline constexpr int kTopScreenRainCacheSide = 24;
inline constexpr int kTopScreenRainCellCount = kTopScreenRainCacheSide * kTopScreenRainCacheSide;
inline constexpr int kTopScreenRainMaxQueries = 4;
inline constexpr int kTopScreenRainMaxInstances = 255;

struct TopScreenRainFrame {
    std::uint8_t ready = 0;
    TopScreenRainEvaluation evaluation;
    std::array<TopScreenRainInstance, kTopScreenRainMaxInstances> streaks{};
    std::array<TopScreenRainInstance, kTopScreenRainMaxInstances> splashes{};
    std::uint16_t streakCount = 0;
    std::uint16_t splashCount = 0;
};

TopScreenRainEvaluation EvaluateTopScreenRain(const TopScreenRainConfig& config, const TopScreenRainInput& input);

// 1-12 → 25·v; 25 to 200 in steps of 25 → v; anything else → 100.
std::uint16_t DecodeTopScreenRainDensity(std::uint8_t value);

class TopScreenRainRuntime {
public:
    TopScreenRainRuntime() { Reset(); }

    // A density outside the valid set becomes 100.
    void SetConfig(TopScreenRainConfig config);
    const TopScreenRainConfig& Config() const { return mConfig; }
    void Reset();

    // Plans the queries of a new frame; false: not ready this frame.
    bool PrepareQueries(const TopScreenRainInput& input);
    std::span<const TopScreenRainQuery> PendingQueries() const;
    // Stores the answer of the query at the cursor and advances it.
    bool CompleteQuery(const TopScreenRainSurface& surface);
    bool Ready(const TopScreenRainInput& input) const;
    // The cell when the cache holds that very cell, else null.
    const TopScreenRainCell* FindCell(int cx, int cz) const;

    // False: drop the instance.
    bool TransformStreak(const TopScreenRainInput& input, TopScreenRainInstance& instance) const;
    bool TransformSplash(const TopScreenRainInput& input, TopScreenRainInstance& instance,
                         std::uint32_t& xorshift) const;

    TopScreenRainSnapshot CaptureState(TopScreenRainRandomState random) const;
    bool RestoreState(const TopScreenRainSnapshot& snapshot, TopScreenRainRandomState* out, std::string* error);

    TopScreenRainFrame BuildFrame(const TopScreenRainInput& input, TopScreenRainRandomState& random) const;

    std::uint8_t Generation() const { return mState.generation; }
    std::int16_t Ceiling() const { return mState.ceiling; }

private:
    struct State {
        std::uint32_t version = 1;
        std::uint32_t sceneKey = 0;
        std::uint32_t roomKey = 0;
        std::uint32_t frameKey = 0xFFFFFFFF;
        std::uint8_t generation = 0;
        std::int16_t ceiling = 0;
        std::array<TopScreenRainCell, kTopScreenRainCellCount> cells{};
        std::array<TopScreenRainQuery, kTopScreenRainMaxQueries> queries{};
        std::uint8_t queryCount = 0;
        std::uint8_t queryCursor = 0;
        TopScreenRainRandomState random;
    };

    bool KeysMatch(const TopScreenRainInput& input) const;
    void PlanBatch(const TopScreenRainInput& input, float spread);
    bool SpreadAndCheck(const TopScreenRainInput& input, const TopScreenRainEvaluation& evaluation, float lookDistance,
                        TopScreenRainInstance& instance) const;
    bool IsEdge(const TopScreenRainCell& cell, int cx, int cz, float x, float z, int nx, int nz) const;

    TopScreenRainConfig mConfig;
    State mState;
};

}  // namespace WexorNativeGame
