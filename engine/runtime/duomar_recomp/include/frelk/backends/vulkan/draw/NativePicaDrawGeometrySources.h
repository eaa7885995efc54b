#pragma once
// A draw's vertex bindings and attributes in the forms the geometry registry and the NRI vertex layout
// builder take. The draw path, the sequence's caster preparation and the water side path all describe the
// same draw to the registry, so they describe it through this one record.
#include <array>
#include <cstddef>
#include <span>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/scene/PicaGeometryRegistry.h"

namespace Frelk {

struct NativePicaDrawGeometrySources {
    std::array<RendererDuomar::PicaNriSourceVertexBinding, RendererDuomar::kPicaDrawMaxVertexBindings> bindings{};
    std::array<RendererDuomar::PicaNriSourceVertexAttribute, RendererDuomar::kPicaDrawMaxVertexAttributes> attributes{};
    std::array<Wexor::PicaGeometrySourceStream, RendererDuomar::kPicaDrawMaxVertexBindings> streams{};
    std::size_t bindingCount = 0;
    std::size_t attributeCount = 0;
    // The draw's attributes that the used attribute entries were written from.
    std::array<RendererDuomar::PicaVertexAttributeView, RendererDuomar::kPicaDrawMaxVertexAttributes>
        describedAttributes{};

    std::span<const RendererDuomar::PicaNriSourceVertexBinding> Bindings() const {
        return std::span(bindings.data(), bindingCount);
    }
    std::span<const RendererDuomar::PicaNriSourceVertexAttribute> Attributes() const {
        return std::span(attributes.data(), attributeCount);
    }
};

// False (and the record left empty) when the draw carries more bindings or attributes than a draw may.
// A record that only this function has written since it was made or emptied keeps every entry past its
// counts default, and its used attribute entries the translation of its described attributes: the function
// resets only the entries up to the record's former counts, and leaves attribute entries written from
// attributes equal to the draw's as they are.
bool DescribeNativePicaDrawGeometrySources(const RendererDuomar::PicaDrawView& draw,
                                           NativePicaDrawGeometrySources& sources);

}  // namespace Frelk
