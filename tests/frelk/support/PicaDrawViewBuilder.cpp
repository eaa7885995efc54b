// The named setters of the test draw view.
#include "tests/frelk/support/PicaDrawViewBuilder.h"

namespace wexor::test {

using Builder = PicaDrawViewBuilder;

// Like the other setters, it returns the builder so that calls can be chained, and stores the code
// unchecked. A repeated call overwrites the earlier value.
Builder& Builder::Topology(std::uint8_t code) {
    view_.topology = code;
    return *this;
}

Builder& Builder::CullMode(std::uint8_t mode) {
    view_.cullMode = mode;
    return *this;
}

Builder& Builder::FramebufferFlipped(bool flipped) {
    view_.flipped = flipped;
    return *this;
}

Builder& Builder::ColorWriteMask(std::uint8_t mask) {
    view_.colorWriteMask = mask;
    return *this;
}

Builder& Builder::FragmentOperationMode(std::uint8_t mode) {
    view_.fragmentOperationMode = mode;
    return *this;
}

Builder& Builder::LogicOperation(std::uint8_t code) {
    view_.logicOperation = code;
    return *this;
}

// Turns the numeric enabled field into a bool, any nonzero value counting as on. Equations and
// factors are copied even when blending is off, so a test can see that they're ignored.
Builder& Builder::Blend(const Frelk::RendererDuomar::NativeBlendState& blend) {
    view_.blendEnabled = blend.enabled != 0;
    view_.blendColorEquation = blend.equation_rgb;
    view_.blendAlphaEquation = blend.equation_alpha;
    view_.blendSourceColor = blend.source_rgb;
    view_.blendDestinationColor = blend.dest_rgb;
    view_.blendSourceAlpha = blend.source_alpha;
    view_.blendDestinationAlpha = blend.dest_alpha;
    return *this;
}

Builder& Builder::AlphaTest(bool enabled) {
    view_.alphaTestEnabled = enabled;
    return *this;
}

// The compare code is stored even with the test disabled. Depth writes are a separate switch, set
// by DepthWrite.
Builder& Builder::DepthTest(bool enabled, std::uint8_t compare) {
    view_.depthTestEnabled = enabled;
    view_.depthCompare = compare;
    return *this;
}

Builder& Builder::DepthWrite(bool enabled) {
    view_.depthWriteEnabled = enabled;
    return *this;
}

// Sets only the switch; the compare, action and write mask values keep what their own setters gave
// them, in whatever order they're called.
Builder& Builder::StencilTest(bool enabled) {
    view_.stencilEnabled = enabled;
    return *this;
}

Builder& Builder::StencilCompare(std::uint8_t compare, std::uint8_t reference, std::uint8_t compareMask) {
    view_.stencilFunction = compare;
    view_.stencilReference = reference;
    view_.stencilInputMask = compareMask;
    return *this;
}

// All three parameters have the same type, so a swapped argument compiles silently: stencil
// failure comes first, then depth failure, then pass.
Builder& Builder::StencilActions(std::uint8_t fail, std::uint8_t depthFail, std::uint8_t pass) {
    view_.stencilFailOperation = fail;
    view_.stencilDepthFailOperation = depthFail;
    view_.stencilPassOperation = pass;
    return *this;
}

Builder& Builder::StencilWriteMask(std::uint8_t mask) {
    view_.stencilWriteMask = mask;
    return *this;
}

// Appends, unlike the setters above: calling it twice with the same binding number leaves two
// entries.
Builder& Builder::Binding(std::uint8_t binding, std::uint16_t stride, bool perInstance) {
    bindings_.push_back({binding, stride, perInstance, {}});
    return *this;
}

// Refers to its binding by number, not by position in the list, and nothing checks that such a
// binding was added.
Builder& Builder::Attribute(std::uint8_t location, std::uint8_t binding, std::uint8_t format,
                            std::uint8_t componentCount, std::uint16_t offset) {
    attributes_.push_back({location, binding, format, componentCount, offset});
    return *this;
}

// Starts from a copy of the scalar state and attaches both lists here, since view_ itself never
// receives them. The builder isn't changed, so a test can take a view, call more setters and take
// another.
Frelk::RendererDuomar::PicaDrawView Builder::View() const {
    Frelk::RendererDuomar::PicaDrawView view = view_;
    view.vertexBindings = bindings_;
    view.vertexAttributes = attributes_;
    return view;
}

}  // namespace wexor::test
