#pragma once
// The draw view a native PICA draw's pipelines are made from: the draw's own view with the shader pipeline
// result's texts, keys and identities, the draw's uber fragment shader in place of the result's fragment
// shader while the selection tries the uber program, and a triangle fan drawn as the list its geometry was
// expanded into.
//
// It names the draw's view and the result rather than copying the view: a selection is made twice a frame
// for every draw, and a memo hit of the pipeline look-up reads only the draw's fixed-function codes and
// vertex input (which the pipeline view shares with the draw) and its topology. The whole view is made on
// first use only, for the look-ups that describe a pipeline and for the readers that take a draw view. So
// a pipeline view is valid while the draw's view and the result it names are: for the rest of the draw.
#include <cstdint>
#include <memory>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/interfaces/PicaFixedFunctionCodes.h"

namespace Frelk {

namespace Wexor {
struct PicaShaderPipelineResult;
}

class NativePicaPipelineView {
public:
    // A default draw view's, the one a selection without a draw holds.
    NativePicaPipelineView();
    // The draw's view as it is: no result taken, no uber fragment shader.
    explicit NativePicaPipelineView(const RendererDuomar::PicaDrawView& draw) : draw_(&draw) {}
    // A copy names the same draw and result; the whole view is made again when the copy is asked for it.
    NativePicaPipelineView(const NativePicaPipelineView& other)
        : draw_(other.draw_), result_(other.result_), uberFragment_(other.uberFragment_) {}
    NativePicaPipelineView& operator=(const NativePicaPipelineView& other);

    // Takes the result's vertex and fragment shaders (and with them the list topology of a fan).
    void TakeShaders(const Wexor::PicaShaderPipelineResult& result) {
        result_ = &result;
        made_.reset();
    }
    // Takes the draw's uber fragment shader over the fragment shader it has, or gives it back.
    void TakeUberFragment(bool taken) {
        uberFragment_ = taken;
        made_.reset();
    }

    // The draw's view: every member but the shader members and the topology is the pipeline view's.
    const RendererDuomar::PicaDrawView& Draw() const { return *draw_; }
    // The pipeline view's topology: the geometry of a fan was expanded into a list, so a pipeline with the
    // result's shaders draws a list.
    std::uint8_t Topology() const {
        constexpr auto kFan = static_cast<std::uint8_t>(RendererDuomar::PicaTopology::TriangleFan);
        constexpr auto kList = static_cast<std::uint8_t>(RendererDuomar::PicaTopology::Triangles);
        return result_ != nullptr && draw_->topology == kFan ? kList : draw_->topology;
    }
    // The whole pipeline view; the draw's own view while it takes nothing. Valid until the next change.
    const RendererDuomar::PicaDrawView& View() const {
        if (result_ == nullptr && !uberFragment_) {
            return *draw_;
        }
        return made_ != nullptr ? *made_ : Make();
    }
    // For the readers that take a draw view.
    operator const RendererDuomar::PicaDrawView&() const { return View(); }

private:
    const RendererDuomar::PicaDrawView& Make() const;

    const RendererDuomar::PicaDrawView* draw_;
    const Wexor::PicaShaderPipelineResult* result_ = nullptr;
    bool uberFragment_ = false;
    // The whole view once made, dropped by every change.
    mutable std::unique_ptr<RendererDuomar::PicaDrawView> made_;
};

}  // namespace Frelk
