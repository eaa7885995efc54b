#include "frelk/wexor/effects/DisplayEffectResourceTable.h"

namespace Frelk::Wexor {

namespace {

bool InTable(EffectResource resource) {
    return static_cast<std::size_t>(resource) < kEffectResourceCount;
}

}  // namespace

bool EffectResourceBinding::Bound() const {
    if (kind == EffectResourceBindingKind::Image) {
        return image != 0 && view != 0 && format != 0 && width != 0 && height != 0;
    }
    return kind == EffectResourceBindingKind::Semantic && handle != 0;
}

bool EffectResourceIsColor(EffectResource resource) {
    switch (resource) {
        case EffectResource::DisplaySource:
        case EffectResource::Reflections:
        case EffectResource::LinearSceneColor:
        case EffectResource::CompositeColor:
        case EffectResource::TaaColor:
        case EffectResource::UpscaledColor:
        case EffectResource::SmaaColor:
        case EffectResource::UpscalerSource:
            return true;
        default:
            return false;
    }
}

bool DisplayEffectResourceTable::BindImage(EffectResource resource, std::uint64_t image, std::uint64_t view,
                                           std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                           std::uint64_t frameSerial, SceneColorEncoding encoding) {
    const bool colorEncoding = encoding == SceneColorEncoding::HighDynamicRange || encoding == SceneColorEncoding::Srgb;
    if (!InTable(resource) || image == 0 || view == 0 || format == 0 || width == 0 || height == 0 ||
        EffectResourceIsColor(resource) != colorEncoding) {
        return false;
    }
    EffectResourceBinding binding;
    binding.resource = resource;
    binding.kind = EffectResourceBindingKind::Image;
    binding.handle = image;
    binding.serial = frameSerial;
    binding.image = image;
    binding.view = view;
    binding.format = format;
    binding.width = width;
    binding.height = height;
    binding.imageDescribed = 1;
    binding.encoding = encoding;
    entries_[static_cast<std::size_t>(resource)] = binding;
    return true;
}

bool DisplayEffectResourceTable::BindSemanticObject(EffectResource resource, const void* object, std::uint32_t size,
                                                    std::uint64_t serial) {
    if (!InTable(resource) || object == nullptr || size == 0) {
        return false;
    }
    EffectResourceBinding binding;
    binding.resource = resource;
    binding.kind = EffectResourceBindingKind::Semantic;
    binding.handle = reinterpret_cast<std::uint64_t>(object);
    binding.serial = serial;
    binding.object = object;
    binding.objectSize = size;
    entries_[static_cast<std::size_t>(resource)] = binding;
    return true;
}

void DisplayEffectResourceTable::Unbind(EffectResource resource) {
    if (InTable(resource)) {
        entries_[static_cast<std::size_t>(resource)] = {};
    }
}

void DisplayEffectResourceTable::Clear() {
    entries_.fill({});
}

const EffectResourceBinding* DisplayEffectResourceTable::Find(EffectResource resource) const {
    if (!InTable(resource)) {
        return nullptr;
    }
    const EffectResourceBinding& entry = entries_[static_cast<std::size_t>(resource)];
    return entry.Bound() ? &entry : nullptr;
}

DisplayEffectReadResolution DisplayEffectResourceTable::ResolveReads(const std::vector<EffectResourceUse>& uses) const {
    DisplayEffectReadResolution resolution;
    for (const EffectResourceUse& use : uses) {
        if (use.access == EffectResourceAccess::Write) {
            continue;
        }
        ++resolution.declaredReads;
        if (Find(use.resource) != nullptr) {
            ++resolution.resolvedReads;
        } else if (resolution.firstUnresolved == EffectResource::None) {
            resolution.firstUnresolved = use.resource;
        }
    }
    return resolution;
}

}  // namespace Frelk::Wexor
