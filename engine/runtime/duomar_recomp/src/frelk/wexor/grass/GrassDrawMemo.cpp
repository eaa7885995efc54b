/*
 * Remembers results per draw in a bounded store that evicts the least recently used, and keeps a
 * short list of inverted camera matrices beside it. entries_ maps a key to its slot, order_ lists
 * the keys with the latest use first, and each slot holds its iterator into order_, so both
 * containers must change together. Building keys and refreshing meshes is left to hooks; with no
 * hook set there is no key and no refresh.
 */
#include "frelk/wexor/grass/GrassDrawMemo.h"

#include <cmath>
#include <utility>

#include "frelk/wexor/grass/GrassFnv.h"
#include "frelk/wexor/grass/GrassLeastFormHooks.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"

namespace Frelk::Wexor {

namespace {

// The order of the Add calls is part of the result, so moving one changes every version. Floats
// count by bit pattern, which makes 0.0 and -0.0 different rules.
void AddPlacementRule(GrassFnv& fnv, const GrassPlacementRule& rule) {
    fnv.Add(rule.RuleId);
    fnv.Add(rule.Target.Rgba8Hash);
    fnv.Add(rule.Target.Width);
    fnv.Add(rule.Target.Height);
    fnv.Add(rule.Target.MapperSlotMask);
    fnv.Add(rule.Channel);
    fnv.Add(rule.Wrap);
    fnv.Add(static_cast<std::uint8_t>(rule.Invert));
    for (const float value : {rule.InputBlack, rule.InputWhite, rule.ResponseExponent, rule.OutputBlack,
                              rule.OutputWhite, rule.MaximumSlopeDegrees, rule.NormalOffset}) {
        fnv.Add(value);
    }
    // The count goes in ahead of the rectangles, so the end of one rule's list cannot be mistaken
    // for the start of the next rule.
    fnv.Add(static_cast<std::uint64_t>(rule.ActiveRects.size()));
    for (const GrassMaskRect& rect : rule.ActiveRects) {
        for (const float bound : {rect.uMin, rect.vMin, rect.uMax, rect.vMax}) {
            fnv.Add(bound);
        }
    }
}

}  // namespace

std::size_t GrassDrawMemoKeyHash::operator()(const GrassDrawMemoKey& key) const {
    std::uint64_t hash = key.words[0];
    for (std::size_t i = 1; i < key.words.size(); ++i) {
        // The shifts of the running hash make a word's position matter, so swapping two words
        // normally gives another result.
        hash ^= key.words[i] + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    }
    return static_cast<std::size_t>(hash);
}

// A hit counts as a use and updates lastFrame. The entry may hold an empty mesh, which is a
// remembered result and differs from the null returned for an unknown key. The pointer must not be
// kept past the entry's eviction or Clear.
GrassDrawMemo::Entry* GrassDrawMemo::Find(const GrassDrawMemoKey& key, std::uint64_t frame) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return nullptr;
    }
    // Splicing relinks the list node without invalidating iterators, so the slot's position stays
    // correct.
    order_.splice(order_.begin(), order_, found->second.position);
    found->second.entry.lastFrame = frame;
    return &found->second.entry;
}

void GrassDrawMemo::Store(const GrassDrawMemoKey& key, std::optional<GrassSceneMesh> mesh, std::uint64_t frame) {
    if (const auto found = entries_.find(key); found != entries_.end()) {
        found->second.entry = Entry{std::move(mesh), frame};
        order_.splice(order_.begin(), order_, found->second.position);
        return;
    }
    if (entries_.size() >= kCapacity) {
        // The map entry goes first because its key is read from order_.back(), which pop_back
        // destroys. Evicting before the insertion keeps the store within kCapacity.
        entries_.erase(order_.back());
        order_.pop_back();
    }
    order_.push_front(key);
    // The slot records the node that push_front has just made; the later splices rely on it.
    entries_.emplace(key, Slot{Entry{std::move(mesh), frame}, order_.begin()});
}

// Returns null when the view has no matrix or the matrix cannot be inverted. Failures are stored
// too, so a singular matrix is not inverted again while it stays in the list. The pointer refers
// to a list node and holds until that camera is dropped.
const std::array<float, 16>* GrassDrawMemo::CameraInverse(const RendererDuomar::PicaDrawView& view) {
    if (!view.lightBinding.hasWorldToView) {
        return nullptr;
    }
    const std::array<float, 16>& matrix = view.lightBinding.worldToView;
    auto found = cameras_.begin();
    while (found != cameras_.end() && found->worldToView != matrix) {
        ++found;
    }
    if (found == cameras_.end()) {
        Camera camera;
        camera.worldToView = matrix;
        camera.invertible = InvertDirectionalShadowMatrix(matrix, camera.inverse);
        cameras_.push_front(camera);
        // The new camera is at the front, so the one dropped is the least recently used.
        if (cameras_.size() > kCameraCapacity) {
            cameras_.pop_back();
        }
        found = cameras_.begin();
    } else {
        cameras_.splice(cameras_.begin(), cameras_, found);
    }
    return found->invertible ? &found->inverse : nullptr;
}

void GrassDrawMemo::Clear() {
    entries_.clear();
    order_.clear();
    cameras_.clear();
    rulesFrame.reset();
}

// Hashes the settings that shape placement into one number, so equal settings give equal versions.
// Both list sizes come first, which separates a source rule from a mask rule at the same place.
std::uint64_t GrassDrawRulesVersion(const InteractiveGrassSettings& settings) {
    GrassFnv fnv;
    fnv.Add(settings.Quality);
    fnv.Add(settings.Budget.MaxInstancesPerRoom);
    fnv.Add(static_cast<std::uint64_t>(settings.Sources.size()));
    fnv.Add(static_cast<std::uint64_t>(settings.Masks.size()));
    for (const GrassPlacementRule& rule : settings.Sources) {
        AddPlacementRule(fnv, rule);
    }
    for (const GrassMaskRule& mask : settings.Masks) {
        fnv.Add(mask.Mode);
        fnv.Add(mask.Strength);
        AddPlacementRule(fnv, mask.Rule);
    }
    return fnv.Value();
}

std::optional<GrassDrawMemoKey> BuildGrassDrawMemoKey(const RendererDuomar::PicaDrawView& view,
                                                      std::uint64_t rulesVersion, std::uint64_t cacheGeneration,
                                                      bool world, bool sample0, bool perspective, bool mask) {
    const GrassLeastFormHooks& hooks = GrassLeastFormTestHooks();
    if (!hooks.memoKey) {
        return std::nullopt;
    }
    return hooks.memoKey(view, rulesVersion, cacheGeneration, world, sample0, perspective, mask);
}

// Returns false both when no hook is set and when the hook declines, so a caller cannot tell the
// two apart.
bool RefreshGrassMemoDraw(GrassSceneMesh& mesh, const RendererDuomar::PicaDrawView& view,
                          const std::array<float, 16>* cameraInverse) {
    const GrassLeastFormHooks& hooks = GrassLeastFormTestHooks();
    return hooks.refresh && hooks.refresh(mesh, view, cameraInverse);
}

}  // namespace Frelk::Wexor
