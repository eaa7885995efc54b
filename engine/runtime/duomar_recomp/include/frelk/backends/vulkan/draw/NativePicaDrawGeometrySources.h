#pragma once
// A draw's vertex bindings and attributes in the forms the geometry registry and the NRI vertex layout
// builder take. The draw path, the sequence's caster preparation and the water side path all describe the
// same draw to the registry, so they describe it through this one record.
#include <array>
#include <cstddef>
#include <cstdint>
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
    // Whether the last description left every member of the layout the registry compares as the one
    // before it had: the counts, each binding's number, stride, per-instance flag and byte count, and the
    // attribute entries.
    bool layoutHeld = false;
    // The registry's layout serial a request made from this record carries (PicaGeometryRequest): the
    // describer's caller sets it when it vouches for the layout, and nothing here reads or changes it.
    std::uint64_t layoutSerial = 0;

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
// attributes equal to the draw's as they are. It tells in `layoutHeld` whether the layout stayed (false for
// a record left empty).
bool DescribeNativePicaDrawGeometrySources(const RendererDuomar::PicaDrawView& draw,
                                           NativePicaDrawGeometrySources& sources);

// The registry request for the draw over its described sources, carrying their layout serial; the caller adds
// what is its own (the frame's stamp).
Wexor::PicaGeometryRequest NativePicaDrawGeometryRequest(const RendererDuomar::PicaDrawView& draw,
                                                         const NativePicaDrawGeometrySources& sources,
                                                         bool repackForNri);

}  // namespace Frelk
