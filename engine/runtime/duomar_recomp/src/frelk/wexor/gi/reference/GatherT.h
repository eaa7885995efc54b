#pragma once
// The pixel and image gathers in either precision, over a view of the prepared geometry.
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/reference/CandidateBuilder.h"
#include "frelk/wexor/gi/reference/GeometryView.h"
#include "frelk/wexor/gi/reference/PixelGather.h"

namespace Frelk::Renderer::DiffuseGi {

// records: the pixel's Sections guide records, or null.
template <class T>
PixelGather GatherPixelT(const View<T>& view, std::uint32_t x, std::uint32_t y, const GatherSettings& settings,
                         Scratch<T>& scratch, GuideSample* records);
template <class T>
std::vector<PixelGather> GatherImageT(const View<T>& view, const GatherSettings& settings);

extern template PixelGather GatherPixelT<float>(const View<float>&, std::uint32_t, std::uint32_t, const GatherSettings&,
                                                Scratch<float>&, GuideSample*);
extern template PixelGather GatherPixelT<double>(const View<double>&, std::uint32_t, std::uint32_t,
                                                 const GatherSettings&, Scratch<double>&, GuideSample*);
extern template std::vector<PixelGather> GatherImageT<float>(const View<float>&, const GatherSettings&);
extern template std::vector<PixelGather> GatherImageT<double>(const View<double>&, const GatherSettings&);

}  // namespace Frelk::Renderer::DiffuseGi
