/*
 * Runs the per-pixel gather over a whole image, on one thread or several, in float or double. The
 * GatherImage and GatherImageF32 entry points prepare the geometry, form a view over it and pass
 * that to GatherImageT, which deals rows out to workers. The prepared data must stay alive until
 * the gather returns, since the view only points into it.
 */
#include <algorithm>
#include <thread>

#include "frelk/wexor/gi/reference/GatherT.h"
#include "frelk/wexor/gi/reference/PixelGather.h"

namespace Frelk::Renderer::DiffuseGi {

// A request for 0 threads gives 1, and one for 40 gives 16.
std::uint32_t GatherWorkerCount(const GatherSettings& settings) {
    return std::clamp(settings.Threads, 1u, 16u);
}

// Deals rows out in turn, so costly areas of the image are spread over the workers: worker 1 of 4
// at height 10 gets rows 1, 5 and 9. The 64-bit counter cannot wrap near the top of the 32-bit
// range.
std::vector<std::uint32_t> GatherWorkerRows(std::uint32_t worker, std::uint32_t workers, std::uint32_t height) {
    std::vector<std::uint32_t> rows;
    for (std::uint64_t row = worker; workers > 0 && row < height; row += workers) {
        rows.push_back(static_cast<std::uint32_t>(row));
    }
    return rows;
}

template <class T>
std::vector<PixelGather> GatherImageT(const View<T>& view, const GatherSettings& settings) {
    const std::uint32_t width = view.Width;
    const std::uint32_t height = view.Height;
    std::vector<PixelGather> result(std::size_t{width} * height);
    const std::uint32_t workers = GatherWorkerCount(settings);
    const std::uint32_t sections = settings.Sections;
    GuideSample* records = nullptr;
    if (view.Acceleration != nullptr && view.Acceleration->Records != nullptr) {
        // Sized before any worker starts, because the workers hold raw pointers into it. Earlier
        // contents are discarded.
        view.Acceleration->Records->assign(result.size() * sections, GuideSample{});
        records = view.Acceleration->Records->data();
    }
    // Each worker writes only the results and records of its own rows; the inputs are shared read-only.
    const auto work = [&](std::uint32_t worker) {
        Scratch<T> scratch;
        for (const std::uint32_t y : GatherWorkerRows(worker, workers, height)) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::size_t dense = std::size_t{y} * width + x;
                // With 4 sections, the pixel at dense index 23 owns records 92 to 95.
                GuideSample* own = records != nullptr ? records + dense * sections : nullptr;
                result[dense] = GatherPixelT<T>(view, x, y, settings, scratch, own);
            }
        }
    };
    if (workers == 1) {
        work(0);
        return result;
    }
    {
        // Declared after the result, so that when a thread cannot be started the ones already running are
        // joined during unwinding, before anything they write to goes away.
        std::vector<std::jthread> threads;
        // Leaving this block joins every thread, so the result is complete before it is returned.
        threads.reserve(workers);
        for (std::uint32_t w = 0; w < workers; ++w) {
            threads.emplace_back(work, w);
        }
    }
    return result;
}

// GatherT.h declares these instances extern, so this is where their code is generated.
template std::vector<PixelGather> GatherImageT<float>(const View<float>&, const GatherSettings&);
template std::vector<PixelGather> GatherImageT<double>(const View<double>&, const GatherSettings&);

std::vector<PixelGather> GatherImage(const GatherInput& input, const GatherSettings& settings) {
    const PreparedGeometry geometry = PrepareGeometry(input);
    return GatherImageT<double>(MakeView(input, geometry), settings);
}

std::vector<PixelGather> GatherImage(const GatherInput& input, const GatherSettings& settings,
                                     const GatherAcceleration& acceleration) {
    const PreparedGeometry geometry = PrepareGeometry(input);
    return GatherImageT<double>(MakeView(input, geometry, &acceleration), settings);
}

std::vector<PixelGather> GatherImageF32(const GatherInput& input, const GatherSettings& settings) {
    View<float> view;
    // Never read by name, yet it must remain a local here: it owns the arrays the view points to.
    const GeometryData<float> data = PrepareT<float>(input, view);
    return GatherImageT<float>(view, settings);
}

std::vector<PixelGather> GatherImageF32(const GatherInput& input, const GatherSettings& settings,
                                        const GatherAcceleration& acceleration) {
    View<float> view;
    const GeometryData<float> data = PrepareT<float>(input, view);
    // Set after PrepareT, which fills in the view.
    view.Acceleration = &acceleration;
    return GatherImageT<float>(view, settings);
}

}  // namespace Frelk::Renderer::DiffuseGi
