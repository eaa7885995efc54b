#pragma once
// The always-available uber programs of native PICA draws: the program a draw is drawn with while its
// specialised program is still being prepared. A program pairs a built-in vertex program of the draw's
// vertex source with a built-in NRI fragment program, either of the draw's own fragment shader or, when
// the draw asks for instrumentation, of its uber effect program. Nothing is compiled here: a draw without
// both built-in programs gets no uber program and a reason, and falls back to its canonical path.
//
// Every request is answered from the map after its first resolution, failures included, so a draw that
// cannot use an uber program costs one lookup afterwards; uber effect variants are likewise built once per
// key. Render thread only: nothing here takes a lock. Returned pointers stay valid until Clear.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"
#include "frelk/wexor/shaders/PicaUberEffectProgram.h"
#include "runtime/pica/shaders/PicaShaderModuleIdentity.h"

namespace Frelk {

// The uber effect program generator the resolution asks; the shipped one unless replaced.
struct NativePicaUberEffectGenerator {
    std::function<bool(const Wexor::PicaEffectDecisions&, const Wexor::PicaUberEffectProgramRequest&)> supports =
        Wexor::PicaUberEffectSupports;
    std::function<std::string(const Wexor::PicaUberEffectProgramRequest&)> build = Wexor::BuildPicaUberEffectProgram;
};

// One uber effect fragment variant: its built-in words (empty when none), the identity of its NRI source
// and whether that source could be built.
struct UberSupersetArtifact {
    std::span<const std::uint32_t> spirv;
    RendererDuomar::PicaShaderSourceIdentity variantIdentity;
    bool variantBuilt = false;
};

class NativePicaUberPrograms {
public:
    using ModuleIdentity = RendererDuomar::PicaShaderModuleIdentity<Wexor::PicaFragmentInstrumentationOutputLayout>;
    using UberEffectKey = std::array<std::uint64_t, 3>;

    explicit NativePicaUberPrograms(NativePicaUberEffectGenerator generator = {});

    // The draw's uber program, or null with `reason` set. Throws std::invalid_argument when a field of the
    // result's effective source identities is 0. `geometryShaders`: the device has the geometry-shader
    // feature the PBR seams need for primitive ids.
    NativePicaShaderProgram* Resolve(const Wexor::PicaShaderPipelineResult& result,
                                     const RendererDuomar::PicaDrawView& view, bool geometryShaders,
                                     NativePicaUberUnavailable& reason);

    std::size_t ProgramCount() const { return programs_.size(); }
    std::size_t SupersetCount() const { return supersets_.size(); }
    std::uint64_t SuccessfulBuilds() const { return successfulBuilds_; }
    void Clear();

private:
    using ProgramKey = std::pair<ModuleIdentity, UberEffectKey>;
    using SupersetKey = std::pair<UberEffectKey, std::uint8_t>;

    NativePicaShaderProgram Build(const Wexor::PicaShaderPipelineResult& result,
                                  const RendererDuomar::PicaDrawView& view, bool geometryShaders);
    const UberSupersetArtifact& Superset(const UberEffectKey& key, std::uint8_t flags,
                                         const Wexor::PicaUberEffectProgramRequest& request);

    NativePicaUberEffectGenerator generator_;
    std::map<ProgramKey, NativePicaShaderProgram> programs_;
    std::map<SupersetKey, UberSupersetArtifact> supersets_;
    std::uint64_t successfulBuilds_ = 0;
};

}  // namespace Frelk
