#pragma once
// The renderer's native PICA shader programs, one table per shader domain (canonical shaders and
// instrumented variants), keyed by the program's module identity. Draws and the pipeline prewarm look
// programs up here, so a program made by either serves both. A stored program keeps its address until
// the tables are cleared; clearing hands every program's shader modules to the renderer's release list.
// Render thread only.
#include <array>
#include <cstddef>
#include <map>

#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"
#include "frelk/wexor/shaders/PicaGraphicsPipelineManifestEntry.h"
#include "runtime/pica/shaders/PicaShaderModuleIdentity.h"

namespace Frelk {

class NativePicaProgramTables {
public:
    using ModuleIdentity = RendererDuomar::PicaShaderModuleIdentity<Wexor::PicaFragmentInstrumentationOutputLayout>;

    // Null when the domain's table holds no program of that identity. A domain other than 0 or 1 throws
    // std::invalid_argument.
    NativePicaShaderProgram* Find(Wexor::PicaShaderDomain domain, const ModuleIdentity& identity);
    // Stores the program unless one of that identity exists; answers the stored one.
    NativePicaShaderProgram& Insert(Wexor::PicaShaderDomain domain, const ModuleIdentity& identity,
                                    NativePicaShaderProgram program);
    std::size_t Count(Wexor::PicaShaderDomain domain) const;
    void Clear();

private:
    using Table = std::map<ModuleIdentity, NativePicaShaderProgram>;
    Table& TableOf(Wexor::PicaShaderDomain domain);

    // The programs found last in each table, by a few bits of their identities: a frame's draws come
    // back to a few programs over and over, and this spares them the walk down the map. A stored program
    // keeps its address until Clear, which empties these too.
    struct RecentProgram {
        ModuleIdentity identity{};
        NativePicaShaderProgram* program = nullptr;
    };
    static constexpr unsigned kRecentSlotBits = 6;
    static constexpr std::size_t kRecentPrograms = std::size_t{1} << kRecentSlotBits;
    using RecentPrograms = std::array<RecentProgram, kRecentPrograms>;

    std::array<Table, 2> tables_;
    std::array<RecentPrograms, 2> recent_{};
};

}  // namespace Frelk
