#include "frelk/backends/vulkan/shaders/NativePicaProgramTables.h"

#include <stdexcept>
#include <utility>

namespace Frelk {

NativePicaProgramTables::Table& NativePicaProgramTables::TableOf(Wexor::PicaShaderDomain domain) {
    const auto index = static_cast<std::size_t>(domain);
    if (index >= tables_.size()) {
        throw std::invalid_argument("native PICA shader domain out of range");
    }
    return tables_[index];
}

namespace {

// The top bits of both sources' ids mixed by one multiplication each: their low bits can agree between
// programs, so they are not taken alone.
std::size_t RecentSlot(const NativePicaProgramTables::ModuleIdentity& identity) {
    constexpr std::uint64_t kMix = 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(((identity.vertex.source_id * kMix) ^ identity.fragment.source_id) * kMix >> 58);
}

}  // namespace

NativePicaShaderProgram* NativePicaProgramTables::Find(Wexor::PicaShaderDomain domain, const ModuleIdentity& identity) {
    Table& table = TableOf(domain);
    RecentProgram& recent = recent_[static_cast<std::size_t>(domain)][RecentSlot(identity)];
    if (recent.program != nullptr && recent.identity == identity) {
        return recent.program;
    }
    // The first program not before the identity is it exactly when the two are equal: equality answers
    // with one pass over the members, where find's last test would order the equal keys once more.
    const auto found = table.lower_bound(identity);
    if (found == table.end() || !(found->first == identity)) {
        return nullptr;
    }
    recent = {identity, &found->second};
    return &found->second;
}

NativePicaShaderProgram& NativePicaProgramTables::Insert(Wexor::PicaShaderDomain domain, const ModuleIdentity& identity,
                                                         NativePicaShaderProgram program) {
    return TableOf(domain).try_emplace(identity, std::move(program)).first->second;
}

std::size_t NativePicaProgramTables::Count(Wexor::PicaShaderDomain domain) const {
    const auto index = static_cast<std::size_t>(domain);
    return index < tables_.size() ? tables_[index].size() : 0;
}

void NativePicaProgramTables::Clear() {
    for (Table& table : tables_) {
        table.clear();
    }
    recent_ = {};
}

}  // namespace Frelk
