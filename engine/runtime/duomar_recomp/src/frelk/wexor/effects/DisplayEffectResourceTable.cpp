/*
 * Keeps, per effect resource, what is currently bound to it, and answers whether the reads a pass
 * declares can be met. Each bind writes two parallel arrays at the same index: entries_ with the
 * full native binding and portable_ with the form the renderer's extension view understands.
 * Validation counts and masks come from portable_, while the pointers handed to callers come from
 * entries_, so both must change together. ResolveReads joins the two into a read set, through
 * which a pass sees only what it declared.
 */
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"

#include <vector>

namespace Frelk::Wexor {

namespace {

// Most uses sent to the portable view at once: 40 countable uses flush once at 39, and the final
// flush sends the remaining one.
constexpr std::size_t kValidationBatch = 39;

// Must hold before a resource is used as an array index or passed to Bit.
bool InTable(EffectResource resource) {
    return static_cast<std::size_t>(resource) < kEffectResourceCount;
}

bool ReadsAccess(EffectResourceAccess access) {
    return access == EffectResourceAccess::Read || access == EffectResourceAccess::ReadWrite;
}

// The 64-bit one matters: resource 38 needs bit 38, which a 32-bit shift could not reach.
std::uint64_t Bit(EffectResource resource) {
    return std::uint64_t{1} << static_cast<std::uint32_t>(resource);
}

}  // namespace

// An image needs all five of its fields non-zero, while a semantic binding needs only a handle.
// Any other kind, including that of a cleared entry, counts as unbound.
bool EffectResourceBinding::Bound() const {
    if (kind == EffectResourceBindingKind::Image) {
        return image != 0 && view != 0 && format != 0 && width != 0 && height != 0;
    }
    return kind == EffectResourceBindingKind::Semantic && handle != 0;
}

// BindImage uses this list to decide whether an encoding is required, so a resource added here
// must from then on be bound as Linear or Srgb.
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

// The range test comes first because Bit would shift by an arbitrary amount otherwise.
bool EffectResourceReadSet::Declares(EffectResource resource) const {
    return InTable(resource) && (validation.declaredMask & Bit(resource)) != 0;
}

// An undeclared resource gives null even when the table has it bound; a declared one gives null
// when it was unbound at resolve time.
const EffectResourceBinding* EffectResourceReadSet::Find(EffectResource resource) const {
    return Declares(resource) ? bindings[static_cast<std::size_t>(resource)] : nullptr;
}

// The search stops at the first colour read in the order of uses. If that one is unbound the
// result is null, and later colour reads are not tried as a fallback.
const EffectResourceBinding* EffectResourceReadSet::FindFirstColorRead(std::span<const EffectResourceUse> uses) const {
    for (const EffectResourceUse& use : uses) {
        if (ReadsAccess(use.access) && EffectResourceIsColor(use.resource)) {
            return Find(use.resource);
        }
    }
    return nullptr;
}

bool DisplayEffectResourceTable::BindImage(EffectResource resource, std::uint64_t image, std::uint64_t view,
                                           std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                           std::uint64_t frameSerial, SceneColorEncoding encoding) {
    const bool colorEncoding = encoding == SceneColorEncoding::Linear || encoding == SceneColorEncoding::Srgb;
    // The encoding must agree with the resource: a colour resource needs Linear or Srgb, and any
    // other resource must have neither, so Srgb on a non-colour resource is refused. A refusal
    // happens before any write, leaving the earlier binding in place.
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
    const auto index = static_cast<std::size_t>(resource);
    // The whole entry is replaced, so an object pointer left by an earlier semantic bind does not
    // survive.
    entries_[index] = binding;
    portable_[index] = {BuildWexorEffectResourceIdentity(resource),
                        Renderer::ExtensionResourceBindingKind::Image,
                        {kWexorImageBindingTag, image, 1},
                        frameSerial,
                        format,
                        width,
                        height,
                        1};
    return true;
}

// Zero is refused because Bound reads a zero handle as nothing bound.
bool DisplayEffectResourceTable::BindSemantic(EffectResource resource, std::uint64_t value, std::uint64_t serial) {
    if (!InTable(resource) || value == 0) {
        return false;
    }
    EffectResourceBinding binding;
    binding.resource = resource;
    binding.kind = EffectResourceBindingKind::Semantic;
    binding.handle = value;
    binding.serial = serial;
    const auto index = static_cast<std::size_t>(resource);
    entries_[index] = binding;
    portable_[index] = {BuildWexorEffectResourceIdentity(resource),
                        Renderer::ExtensionResourceBindingKind::SemanticObject,
                        {kWexorSemanticBindingTag, value, 1},
                        serial,
                        0,
                        0,
                        0,
                        0};
    return true;
}

bool DisplayEffectResourceTable::BindSemanticObject(EffectResource resource, const void* object, std::uint32_t size,
                                                    std::uint64_t serial) {
    // The null and size tests run before BindSemantic, so a bad object leaves the old binding
    // alone. The address itself becomes the handle, and only the pointer is kept, so the object
    // must stay alive while the binding is in use.
    if (object == nullptr || size == 0 || !BindSemantic(resource, reinterpret_cast<std::uint64_t>(object), serial)) {
        return false;
    }
    EffectResourceBinding& binding = entries_[static_cast<std::size_t>(resource)];
    binding.object = object;
    binding.objectSize = size;
    return true;
}

void DisplayEffectResourceTable::Unbind(EffectResource resource) {
    if (InTable(resource)) {
        // Both arrays are reset; clearing one alone would let validation report a read as resolved
        // while Find returns null, or the reverse.
        entries_[static_cast<std::size_t>(resource)] = {};
        portable_[static_cast<std::size_t>(resource)] = {};
    }
}

void DisplayEffectResourceTable::Clear() {
    entries_.fill({});
    portable_.fill({});
}

const EffectResourceBinding* DisplayEffectResourceTable::Find(EffectResource resource) const {
    if (!InTable(resource)) {
        return nullptr;
    }
    // The pointer refers to the table's own slot, so a later bind or unbind of this resource
    // changes what the holder sees.
    const EffectResourceBinding& entry = entries_[static_cast<std::size_t>(resource)];
    return entry.Bound() ? &entry : nullptr;
}

Renderer::ExtensionResourceBindingTableView DisplayEffectResourceTable::PortableBindings() const {
    return Renderer::ExtensionResourceBindingTableView(portable_);
}

std::size_t DisplayEffectResourceTable::BoundCount() const {
    return PortableBindings().BoundCount();
}

EffectResourceBindingValidation DisplayEffectResourceTable::ValidateReads(
    std::span<const EffectResourceUse> uses) const {
    EffectResourceBindingValidation validation;
    const Renderer::ExtensionResourceBindingTableView view = PortableBindings();
    std::vector<Renderer::ExtensionResourceUse> batch;
    batch.reserve(kValidationBatch);
    // Adds one batch's counts to the totals and empties the batch, keeping its capacity for the
    // next round.
    const auto flush = [&] {
        const Renderer::ExtensionResourceReadValidation counts = view.ValidateReads(batch);
        validation.declaredReadCount += counts.readCount;
        validation.resolvedReadCount += counts.boundCount;
        validation.missingReadCount += counts.missingCount;
        batch.clear();
    };
    for (const EffectResourceUse& use : uses) {
        // Pure writes need nothing bound beforehand, and None names no resource; ReadWrite counts
        // as a read.
        if (use.access == EffectResourceAccess::Write || use.resource == EffectResource::None) {
            continue;
        }
        const Renderer::ExtensionResourceIdentity identity = BuildWexorEffectResourceIdentity(use.resource);
        batch.push_back({identity, static_cast<Renderer::ExtensionResourceAccess>(use.access)});
        if (batch.size() == kValidationBatch) {
            flush();
        }
        // Resources above 38 have no table entry and no bit: the portable view still counts them missing.
        if (InTable(use.resource)) {
            // Masks hold one bit per resource, so a repeated use changes nothing here although it
            // still enters the batch. Resource 5 sets bit 5 (value 32) in declaredMask and in
            // exactly one of the other two masks.
            validation.declaredMask |= Bit(use.resource);
            (view.Find(identity) != nullptr ? validation.resolvedMask : validation.missingMask) |= Bit(use.resource);
        }
    }
    // Sends the last partial batch, whose counts would otherwise be lost.
    flush();
    return validation;
}

EffectResourceReadSet DisplayEffectResourceTable::ResolveReads(std::span<const EffectResourceUse> uses) const {
    EffectResourceReadSet set;
    set.validation = ValidateReads(uses);
    for (const EffectResourceUse& use : uses) {
        if (ReadsAccess(use.access) && InTable(use.resource)) {
            // Repeated uses store the same pointer again. The pointers lead into this table, so
            // the set must not outlive it, and a later rebind shows through them while the masks
            // keep their earlier values.
            set.bindings[static_cast<std::size_t>(use.resource)] = Find(use.resource);
        }
    }
    return set;
}

}  // namespace Frelk::Wexor
