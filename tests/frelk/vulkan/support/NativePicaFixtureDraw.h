#pragma once
// A draw of two shader texts into the colour buffer at 0x18000000 (depth 1 MiB above it), keyed by the
// texts' identities, with one vertex binding and one attribute: the draw view the native program tests
// resolve and prepare. The view refers to the texts, the binding and the attribute, which the caller keeps.
#include <cstdint>
#include <span>
#include <string>

#include "frelk/interfaces/PicaDrawView.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace wexor::test::vulkan {

inline Frelk::RendererDuomar::PicaDrawView NativePicaFixtureDraw(
    const std::string& vertex, const std::string& fragment, const Frelk::RendererDuomar::PicaVertexBindingView& binding,
    const Frelk::RendererDuomar::PicaVertexAttributeView& attribute, std::uint16_t width = 64) {
    Frelk::RendererDuomar::PicaDrawView view;
    view.namespaceId = 1;
    view.colorPhysicalAddress = 0x18000000;
    view.depthPhysicalAddress = 0x18100000;
    view.framebufferWidth = width;
    view.framebufferHeight = 64;
    view.colorFormat = 0;
    view.depthFormat = 3;
    view.vertexShaderSource = vertex;
    view.fragmentShaderSource = fragment;
    view.vertexSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(vertex);
    view.fragmentSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(fragment);
    view.vertexShaderKey = view.vertexSourceIdentity.source_id;
    view.fragmentShaderKey = view.fragmentSourceIdentity.source_id;
    view.canonicalIdentity.schema_version = 3;
    view.canonicalIdentity.pipeline = 0x77;
    view.vertexCount = 3;
    view.colorWriteMask = 0xf;
    view.depthTestEnabled = true;
    view.depthWriteEnabled = true;
    view.vertexBindings = std::span(&binding, 1);
    view.vertexAttributes = std::span(&attribute, 1);
    return view;
}

}  // namespace wexor::test::vulkan
