#pragma once
// A PICA draw view for tests, built by named setters of its fixed-function bytes and its vertex input
// instead of member by member. The view's vertex spans point into the builder, which must outlive it.
// Setters take raw bytes so that tests can pass codes outside the enums, as a guest can.
#include <cstdint>
#include <vector>

#include "frelk/interfaces/GfxRenderingTypes.h"
#include "frelk/interfaces/PicaDrawView.h"

namespace wexor::test {

class PicaDrawViewBuilder {
public:
    PicaDrawViewBuilder& Topology(std::uint8_t code);
    PicaDrawViewBuilder& CullMode(std::uint8_t mode);
    PicaDrawViewBuilder& FramebufferFlipped(bool flipped);
    PicaDrawViewBuilder& ColorWriteMask(std::uint8_t mask);
    PicaDrawViewBuilder& FragmentOperationMode(std::uint8_t mode);
    PicaDrawViewBuilder& LogicOperation(std::uint8_t code);
    PicaDrawViewBuilder& Blend(const Frelk::RendererDuomar::NativeBlendState& blend);
    PicaDrawViewBuilder& AlphaTest(bool enabled);
    PicaDrawViewBuilder& DepthTest(bool enabled, std::uint8_t compare);
    PicaDrawViewBuilder& DepthWrite(bool enabled);
    PicaDrawViewBuilder& StencilTest(bool enabled);
    PicaDrawViewBuilder& StencilCompare(std::uint8_t compare, std::uint8_t reference, std::uint8_t compareMask);
    PicaDrawViewBuilder& StencilActions(std::uint8_t fail, std::uint8_t depthFail, std::uint8_t pass);
    PicaDrawViewBuilder& StencilWriteMask(std::uint8_t mask);
    PicaDrawViewBuilder& Binding(std::uint8_t binding, std::uint16_t stride, bool perInstance = false);
    PicaDrawViewBuilder& Attribute(std::uint8_t location, std::uint8_t binding, std::uint8_t format,
                                   std::uint8_t componentCount, std::uint16_t offset);

    // The view as set so far, its vertex spans pointing into this builder.
    Frelk::RendererDuomar::PicaDrawView View() const;

private:
    Frelk::RendererDuomar::PicaDrawView view_;
    std::vector<Frelk::RendererDuomar::PicaVertexBindingView> bindings_;
    std::vector<Frelk::RendererDuomar::PicaVertexAttributeView> attributes_;
};

}  // namespace wexor::test
