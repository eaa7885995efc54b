#include "frelk/wexor/shadows/PicaSurfaceEmission.h"

#include <algorithm>
#include <utility>

namespace Frelk::RendererDuomar {

namespace {

std::function<std::optional<PicaUnitSurfaceEmissionResult>(const PicaDrawView&)>& Evaluation() {
    static std::function<std::optional<PicaUnitSurfaceEmissionResult>(const PicaDrawView&)> evaluation;
    return evaluation;
}

}  // namespace

PicaSurfaceEmissionRegistry& PicaSurfaceEmissionRegistry::Instance() {
    static PicaSurfaceEmissionRegistry registry;
    return registry;
}

bool PicaSurfaceEmissionRegistry::Follows(std::uint64_t hash) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return followed_.contains(hash);
}

void PicaSurfaceEmissionRegistry::Observe(std::uint64_t hash, float strength) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!followed_.contains(hash)) {
        return;
    }
    const auto [entry, inserted] = strengths_.try_emplace(hash, strength);
    if (!inserted) {
        entry->second = std::max(entry->second, strength);
    }
}

std::optional<float> PicaSurfaceEmissionRegistry::Strength(std::uint64_t hash) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = strengths_.find(hash);
    return found == strengths_.end() ? std::nullopt : std::optional<float>(found->second);
}

void PicaSurfaceEmissionRegistry::FollowForTesting(std::unordered_set<std::uint64_t> hashes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    followed_ = std::move(hashes);
    strengths_.clear();
}

std::optional<PicaUnitSurfaceEmissionResult> PicaUnitSurfaceEmission(const PicaDrawView& draw) {
    if (const auto& evaluation = Evaluation()) {
        return evaluation(draw);
    }
    return std::nullopt;
}

void SetPicaUnitSurfaceEmissionForTesting(
    std::function<std::optional<PicaUnitSurfaceEmissionResult>(const PicaDrawView&)> evaluation) {
    Evaluation() = std::move(evaluation);
}

}  // namespace Frelk::RendererDuomar
