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

NativePicaShaderProgram* NativePicaProgramTables::Find(Wexor::PicaShaderDomain domain, const ModuleIdentity& identity) {
    Table& table = TableOf(domain);
    RecentProgram& recent = recent_[static_cast<std::size_t>(domain)][RendererDuomar::PicaShaderPairSlot(
        identity.vertex.source_id, identity.fragment.source_id, kRecentSlotBits)];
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
