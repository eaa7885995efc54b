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
    // The first program not before the identity is it exactly when the two are equal: equality answers
    // with one pass over the members, where find's last test would order the equal keys once more.
    Table& table = TableOf(domain);
    const auto found = table.lower_bound(identity);
    return found == table.end() || !(found->first == identity) ? nullptr : &found->second;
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
}

}  // namespace Frelk
