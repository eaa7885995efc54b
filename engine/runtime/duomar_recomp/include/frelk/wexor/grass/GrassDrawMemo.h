#pragma once
// The per-draw memo of grass surface outcomes: unchanged draws are served from it with a refresh of their
// per-frame parts instead of a new resolution, and remembered rejections cost one lookup. The memo itself
// is whole (least recently used at 4,096 entries, the last 8 camera inverses); the key and the refresh
// belong to the grass pass, which is not built yet: their least forms give no key and fail (test hooks
// script them). Used by the frame-recording thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/grass/scene/GrassSceneMesh.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

struct GrassDrawMemoKey {
    std::array<std::uint64_t, 4> words{};
    bool operator==(const GrassDrawMemoKey&) const = default;
};

struct GrassDrawMemoKeyHash {
    std::size_t operator()(const GrassDrawMemoKey& key) const;
};

class GrassDrawMemo {
public:
    static constexpr std::size_t kCapacity = 4096;
    static constexpr std::size_t kCameraCapacity = 8;

    struct Entry {
        std::optional<GrassSceneMesh> mesh;  // none: a remembered rejection
        std::uint64_t lastFrame = 0;
    };

    // The entry, marked used in `frame`; null when none is stored.
    Entry* Find(const GrassDrawMemoKey& key, std::uint64_t frame);
    // Stores an outcome, evicting the least recently used entry first when the memo is full.
    void Store(const GrassDrawMemoKey& key, std::optional<GrassSceneMesh> mesh, std::uint64_t frame);
    // The inverse (column-major) of the draw's world-to-view matrix from the last 8 seen; null when the
    // draw has none or it is singular.
    const std::array<float, 16>* CameraInverse(const RendererDuomar::PicaDrawView& view);
    std::size_t Size() const { return entries_.size(); }
    void Clear();

    // The grass rules' version and the frame serial it was computed for.
    std::uint64_t rulesVersion = 0;
    std::optional<std::uint64_t> rulesFrame;

private:
    using Order = std::list<GrassDrawMemoKey>;
    struct Slot {
        Entry entry;
        Order::iterator position;
    };
    struct Camera {
        std::array<float, 16> worldToView{};
        std::array<float, 16> inverse{};
        bool invertible = false;
    };

    Order order_;  // most recently used first
    std::unordered_map<GrassDrawMemoKey, Slot, GrassDrawMemoKeyHash> entries_;
    std::list<Camera> cameras_;  // most recently used first
};

// FNV-1a-64 over the settings' identity (quality, budget switches), the rule counts and each placement and
// mask rule's id, target, channel, mode and levels.
std::uint64_t GrassDrawRulesVersion(const InteractiveGrassSettings& settings);

// The memo key of a draw; least form: none (the draw is not memoised) unless a test hook answers.
std::optional<GrassDrawMemoKey> BuildGrassDrawMemoKey(const RendererDuomar::PicaDrawView& view,
                                                      std::uint64_t rulesVersion, std::uint64_t cacheGeneration,
                                                      bool world, bool sample0, bool perspective, bool mask);

// Brings a memoised mesh up to date for the current draw; least form: fails unless a test hook answers.
bool RefreshGrassMemoDraw(GrassSceneMesh& mesh, const RendererDuomar::PicaDrawView& view,
                          const std::array<float, 16>* cameraInverse);

}  // namespace Frelk::Wexor
