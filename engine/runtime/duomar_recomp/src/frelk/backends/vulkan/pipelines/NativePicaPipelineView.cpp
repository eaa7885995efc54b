// The pipeline view of a native PICA draw, made whole from the draw's view and the result it took only
// when a reader asks for all of it.
#include "frelk/backends/vulkan/pipelines/NativePicaPipelineView.h"

#include <memory>
#include <utility>

#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace Frelk {

namespace {

const RendererDuomar::PicaDrawView& DefaultPipelineDrawView() {
    static const RendererDuomar::PicaDrawView view;
    return view;
}

}  // namespace

NativePicaPipelineView::NativePicaPipelineView() : draw_(&DefaultPipelineDrawView()) {}

NativePicaPipelineView& NativePicaPipelineView::operator=(const NativePicaPipelineView& other) {
    if (this != &other) {
        draw_ = other.draw_;
        result_ = other.result_;
        uberFragment_ = other.uberFragment_;
        made_.reset();
    }
    return *this;
}

const RendererDuomar::PicaDrawView& NativePicaPipelineView::Make() const {
    // The plain computation: a copy of the draw's view with each step the selection took written into it.
    auto view = std::make_unique<RendererDuomar::PicaDrawView>(*draw_);
    if (result_ != nullptr) {
        view->vertexShaderSource = result_->vertex_source;
        view->vertexShaderKey = result_->vertex_key;
        view->vertexSourceIdentity = result_->vertex_identity;
        view->fragmentShaderSource = result_->fragment_source;
        view->fragmentShaderKey = result_->fragment_key;
        view->fragmentSourceIdentity = result_->fragment_identity;
    }
    if (uberFragment_) {
        view->fragmentShaderKey = draw_->uberFragmentKey;
        view->fragmentShaderSource = draw_->uberFragmentSource;
        view->fragmentSourceIdentity = draw_->uberFragmentSourceIdentity;
        view->fragmentHookLayout = draw_->uberFragmentHookLayout;
    }
    view->topology = Topology();
    made_ = std::move(view);
    return *made_;
}

}  // namespace Frelk
