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
    const auto found = table.find(identity);
    return found == table.end() ? nullptr : &found->second;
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
