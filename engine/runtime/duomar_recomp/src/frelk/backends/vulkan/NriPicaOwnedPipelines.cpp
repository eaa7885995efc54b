// Owned NRI pipelines of the PICA pipeline bridge: synchronous creation, background requests through the
// preparation queue shared by identity, polls, completions, adoption and dropping.

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"
#include "frelk/backends/vulkan/NriPicaPipelineBridgeImpl.h"

namespace Frelk::RendererDuomar {
namespace {

// Turns pipeline descriptions into NRI pipelines held under renderer ids, where equal descriptions
// share one pipeline. A request looks in the id tables first, then in the pool by identity bytes,
// then among the creations in flight, and only then submits a task. The task writes just its
// creation's result; the tables change when PollOwnedPipeline finds the task done and adopts the
// pipeline for the waiting ids. CompleteOwnedPipeline forces that moment, and CreateOwnedPipeline
// goes through the same pool without the queue. Apart from the statistics, the tables are used
// here without a lock.
bool Eligible(const NriPicaPipelineBridge& bridge, const NriPicaGraphicsPipelineDesc& desc) {
    return bridge.Available() && !desc.vertexSpirv.empty() && !desc.fragmentSpirv.empty() &&
           desc.colorAttachmentCount >= 1 && desc.colorAttachmentCount <= kNriPicaColorAttachmentSlots;
}

// Relies on Vulkan numbering the four constant factors consecutively, 10 to 13.
// VK_BLEND_FACTOR_SRC_ALPHA_SATURATE is 14 and so falls outside.
bool IsConstantFactor(VkBlendFactor factor) {
    return factor >= VK_BLEND_FACTOR_CONSTANT_COLOR && factor <= VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
}

// Every one of the eight blend entries counts, whatever the attachment count.
bool UsesConstantBlend(const NriPicaGraphicsPipelineDesc& desc) {
    // blendEnable is not consulted: an entry with blending off still counts when one of its
    // factors is constant.
    for (const VkPipelineColorBlendAttachmentState& blend : desc.colorBlend) {
        if (IsConstantFactor(blend.srcColorBlendFactor) || IsConstantFactor(blend.dstColorBlendFactor) ||
            IsConstantFactor(blend.srcAlphaBlendFactor) || IsConstantFactor(blend.dstAlphaBlendFactor)) {
            return true;
        }
    }
    return false;
}

// A description that owns copies of everything its spans show.
NriPicaGraphicsPipelineDesc OwningCopy(const NriPicaGraphicsPipelineDesc& desc) {
    // The copied spans still point at the caller's memory here; they are redirected below once the
    // owned vectors are filled. Moving a std::vector leaves its elements in place, so the spans
    // remain valid when the result is moved into a creation.
    NriPicaGraphicsPipelineDesc copy = desc;
    copy.ownedVertexSpirv.assign(desc.vertexSpirv.begin(), desc.vertexSpirv.end());
    copy.ownedFragmentSpirv.assign(desc.fragmentSpirv.begin(), desc.fragmentSpirv.end());
    copy.ownedVertexBindings.assign(desc.vertexBindings.begin(), desc.vertexBindings.end());
    copy.ownedVertexAttributes.assign(desc.vertexAttributes.begin(), desc.vertexAttributes.end());
    copy.vertexSpirv = copy.ownedVertexSpirv;
    copy.fragmentSpirv = copy.ownedFragmentSpirv;
    copy.vertexBindings = copy.ownedVertexBindings;
    copy.vertexAttributes = copy.ownedVertexAttributes;
    return copy;
}

// Inserts (id, value) unless the id is present, in a spare node when there is one.
template <typename Table, typename Value>
void InsertIfAbsent(Table& table, std::vector<typename Table::node_type>& spare, NriPicaPipelineId id, Value&& value) {
    // lower_bound answers two questions with one search: whether the id is present and where it
    // would go. With ids 3 and 9 in the table, id 5 gives the place of 9, which then serves as the
    // insertion hint.
    const auto at = table.lower_bound(id);
    if (at != table.end() && at->first == id) {
        return;
    }
    if (spare.empty()) {
        table.emplace_hint(at, id, std::forward<Value>(value));
        return;
    }
    typename Table::node_type node = std::move(spare.back());
    spare.pop_back();
    // An extracted map node lets its key be changed, so the old allocation can carry a new id.
    // Both key and value must be overwritten, because the node still has those of the id dropped
    // earlier.
    node.key() = id;
    node.mapped() = std::forward<Value>(value);
    table.insert(at, std::move(node));
}

}  // namespace

// The deleter captures the function table pointer rather than the Impl, because a shared pipeline
// can outlive the Impl that made it. The argument should not be null, since the deleter would run
// for it as well.
NriPicaPipelineBridge::Impl::OwnedPipeline NriPicaPipelineBridge::Impl::Own(nri::Pipeline* pipeline) const {
    const nri::CoreInterface* table = core;
    return OwnedPipeline(pipeline, [table](nri::Pipeline* owned) { table->DestroyPipeline(owned); });
}

// Fills both tables together, so an id with a pipeline also has its blend answer. An id that
// already has a pipeline keeps it, and the new reference is simply not stored.
void NriPicaPipelineBridge::Impl::Adopt(NriPicaPipelineId id, const OwnedPipeline& pipeline,
                                        const NriPicaGraphicsPipelineDesc& desc) {
    InsertIfAbsent(owned, spareOwnedNodes, id, pipeline);
    InsertIfAbsent(constantBlend, spareConstantBlendNodes, id, UsesConstantBlend(desc));
}

// Returns true once the id has a pipeline, creating it on the calling thread if needed. A failure
// is not entered in the failed set, so unlike a failed background request it can be tried again at
// once.
bool NriPicaPipelineBridge::CreateOwnedPipeline(NriPicaPipelineId id, const NriPicaGraphicsPipelineDesc& desc,
                                                NriPicaPipelineFactory factory) {
    Impl& impl = *impl_;
    // A creation already in flight for this id is waited for instead of building a second
    // pipeline; the description passed now is then not looked at.
    if (impl.pendingById.count(id) != 0) {
        return CompleteOwnedPipeline(id) == kNriPicaPipelineReady;
    }
    if (id == 0 || !Eligible(*this, desc)) {
        return false;
    }
    impl.interner.BuildInto(desc, impl.lookupIdentity);
    if (const Impl::OwnedPipeline pooled = impl.pool.Find(impl.lookupIdentity)) {
        {
            std::lock_guard lock(impl.statisticsMutex);
            ++impl.statistics.ownedReuses;
        }
        impl.Adopt(id, pooled, desc);
        return true;
    }
    // The pool keeps its own copy: the lookup bytes are rewritten by the next request.
    Impl::Identity identity = impl.lookupIdentity;
    nri::Pipeline* created = CreatePipeline(desc, factory);
    if (created == nullptr) {
        return false;
    }
    const Impl::OwnedPipeline pipeline = impl.Own(created);
    impl.pool.Retain(std::move(identity), pipeline);
    impl.Adopt(id, pipeline, desc);
    return true;
}

// Returns ready, pending or failed without waiting for a worker. Repeated calls with one id are
// cheap: the id tables answer before any identity is built.
std::uint32_t NriPicaPipelineBridge::RequestOwnedPipeline(NriPicaPipelineId id, const NriPicaGraphicsPipelineDesc& desc,
                                                          NriPicaPipelineFactory factory, PicaPreparationQueue& queue) {
    Impl& impl = *impl_;
    if (impl.owned.count(id) != 0) {
        return kNriPicaPipelineReady;
    }
    if (impl.failed.count(id) != 0) {
        return kNriPicaPipelineFailed;
    }
    if (impl.pendingById.count(id) != 0) {
        return PollOwnedPipeline(id);
    }
    if (id == 0 || !Eligible(*this, desc)) {
        // The refusal is remembered, so later requests for the id fail at once until DropOwned or
        // CompleteAllPendingPipelines forgets it.
        impl.failed.insert(id);
        return kNriPicaPipelineFailed;
    }
    impl.interner.BuildInto(desc, impl.lookupIdentity);
    const Impl::Identity& identity = impl.lookupIdentity;
    if (const Impl::OwnedPipeline pooled = impl.pool.Find(identity)) {
        std::lock_guard lock(impl.statisticsMutex);
        ++impl.statistics.ownedReuses;
        impl.Adopt(id, pooled, desc);
        return kNriPicaPipelineReady;
    }
    if (const auto inFlight = impl.pendingByIdentity.find(identity); inFlight != impl.pendingByIdentity.end()) {
        // Another id asked for the same identity first, so this one joins its creation. If ids 4
        // and 7 describe equal pipelines, one task runs and both are adopted when either is polled
        // after it is done.
        inFlight->second->waiting.push_back(id);
        impl.pendingById.emplace(id, inFlight->second);
        return PollOwnedPipeline(id);
    }
    auto creation = std::make_shared<Impl::OwnedCreation>();
    // The task may run after the caller's shader words and vertex arrays are gone, so it needs a
    // description that owns them.
    creation->description = OwningCopy(desc);
    creation->factory = factory;
    creation->identity = identity;
    creation->waiting.push_back(id);
    // The queue is kept by address, so it must outlive the creation: completing the creation later
    // calls back into it.
    creation->queue = &queue;
    {
        std::lock_guard lock(impl.statisticsMutex);
        ++impl.statistics.pipelineTasks;
    }
    // Recorded before the submission: without workers the task runs inside Submit.
    impl.pendingByIdentity.emplace(identity, creation);
    impl.pendingById.emplace(id, creation);
    // The task holds the creation until it has run; the queue then destroys the task's work.
    creation->task =
        queue.Submit([this, creation] { creation->result = CreatePipeline(creation->description, creation->factory); });
    return PollOwnedPipeline(id);
}

// Does not wait. The first poll after the task is done settles the creation for all ids still
// waiting on it, not just the one asked about. An id that is neither owned nor pending reports
// failed, including one never requested.
std::uint32_t NriPicaPipelineBridge::PollOwnedPipeline(NriPicaPipelineId id) {
    Impl& impl = *impl_;
    if (impl.owned.count(id) != 0) {
        return kNriPicaPipelineReady;
    }
    const auto pending = impl.pendingById.find(id);
    if (pending == impl.pendingById.end()) {
        return kNriPicaPipelineFailed;
    }
    // Holds its own reference, because the erasures below remove the tables' references while the
    // identity, waiting list and description are still being read.
    const std::shared_ptr<Impl::OwnedCreation> creation = pending->second;
    // The task pointer stays null until Submit returns, and that state counts as pending.
    if (creation->task == nullptr || !creation->task->Done()) {
        return kNriPicaPipelinePending;
    }
    impl.pendingByIdentity.erase(creation->identity);
    if (creation->result != nullptr) {
        Impl::OwnedPipeline pipeline = impl.Own(creation->result);
        creation->result = nullptr;
        {
            std::lock_guard lock(impl.statisticsMutex);
            ++impl.statistics.pipelinesCreated;
        }
        // A synchronous creation may have pooled the same identity meanwhile: the waiting ids share the
        // pooled pipeline and this one is released, so the pool never sees the identity twice.
        if (Impl::OwnedPipeline pooled = impl.pool.Find(creation->identity)) {
            // Replacing the local pointer drops the last reference to the pipeline just built, so
            // its deleter destroys it here.
            pipeline = std::move(pooled);
        } else {
            impl.pool.Retain(creation->identity, pipeline);
        }
        for (const NriPicaPipelineId waiting : creation->waiting) {
            impl.pendingById.erase(waiting);
            impl.Adopt(waiting, pipeline, creation->description);
        }
    } else {
        for (const NriPicaPipelineId waiting : creation->waiting) {
            impl.pendingById.erase(waiting);
            impl.failed.insert(waiting);
        }
    }
    return impl.owned.count(id) != 0 ? kNriPicaPipelineReady : kNriPicaPipelineFailed;
}

// Waits for the id's creation if it is unfinished, then settles it through the poll. The statistic
// counts only calls that found the task not yet done.
std::uint32_t NriPicaPipelineBridge::CompleteOwnedPipeline(NriPicaPipelineId id) {
    Impl& impl = *impl_;
    const auto pending = impl.pendingById.find(id);
    if (pending != impl.pendingById.end() && pending->second->task != nullptr && !pending->second->task->Done()) {
        {
            std::lock_guard lock(impl.statisticsMutex);
            ++impl.statistics.pipelineCompletions;
        }
        const std::shared_ptr<Impl::OwnedCreation> creation = pending->second;
        creation->queue->Complete(*creation->task);
    }
    return PollOwnedPipeline(id);
}

// Finishes and discards the creations in flight; pipelines already owned are untouched. Ids that
// were waiting are forgotten rather than marked failed, so a new request for them starts afresh.
void NriPicaPipelineBridge::CompleteAllPendingPipelines() {
    Impl& impl = *impl_;
    for (const auto& [identity, creation] : impl.pendingByIdentity) {
        if (creation->task != nullptr) {
            creation->queue->Complete(*creation->task);
        }
        // The poll removes a creation from this table when it takes the result, so a result still
        // present has no other owner and must be destroyed here.
        if (creation->result != nullptr) {
            impl.core->DestroyPipeline(creation->result);
            creation->result = nullptr;
        }
    }
    impl.pendingByIdentity.clear();
    impl.pendingById.clear();
    impl.failed.clear();
}

void NriPicaPipelineBridge::DropOwned(NriPicaPipelineId id) {
    Impl& impl = *impl_;
    impl.failed.erase(id);
    if (const auto pending = impl.pendingById.find(id); pending != impl.pendingById.end()) {
        std::vector<NriPicaPipelineId>& waiting = pending->second->waiting;
        // Without this, the finished creation would adopt a pipeline for an id that has been
        // dropped. The creation itself stays in flight even with nobody waiting, so a later
        // request with the same identity can still join it.
        waiting.erase(std::remove(waiting.begin(), waiting.end(), id), waiting.end());
        impl.pendingById.erase(pending);
    }
    // The front slot holds a plain pointer, so it is emptied before the owning reference goes.
    impl.ForgetOwnedDrawPipeline(id);
    if (auto node = impl.owned.extract(id)) {
        node.mapped().reset();  // the pipeline's reference goes now, so the pool may find it idle
        // At most 16 nodes are kept, the capacity reserved in the Impl constructor; further nodes
        // are freed with the local handle.
        if (impl.spareOwnedNodes.size() < Impl::kSpareNodes) {
            impl.spareOwnedNodes.push_back(std::move(node));
        }
        if (auto blend = impl.constantBlend.extract(id);
            blend && impl.spareConstantBlendNodes.size() < Impl::kSpareNodes) {
            impl.spareConstantBlendNodes.push_back(std::move(blend));
        }
        impl.pool.Trim();
    }
}

bool NriPicaPipelineBridge::OwnedPipelineReady(NriPicaPipelineId id) const {
    // Every draw asks this of its record at least twice, and the front slots of the owned draws mostly
    // hold its id already: a slot names an id with its pipeline only while the table holds the id, so a
    // slot that names it answers without walking the table.
    const Impl& impl = *impl_;
    // There are 64 slots, so ids 6 and 70 share slot 6 and the id must be compared. The null check
    // matters for id 0, which equals the id of an empty slot.
    const Impl::OwnedDrawPipeline& slot = impl.ownedDrawPipelines[id % impl.ownedDrawPipelines.size()];
    if (slot.id == id && slot.pipeline != nullptr) {
        return true;
    }
    return impl.owned.count(id) != 0;
}

// An id without an owned pipeline answers false, the same as one whose blending takes no
// constants.
bool NriPicaPipelineBridge::OwnedPipelineUsesConstantBlend(NriPicaPipelineId id) const {
    const auto found = impl_->constantBlend.find(id);
    return found != impl_->constantBlend.end() && found->second;
}

std::size_t NriPicaPipelineBridge::OwnedPipelineCount() const {
    return impl_->owned.size();
}

// Counts creations, not ids: three ids waiting on one identity count once. A finished creation
// still counts until it is polled.
std::size_t NriPicaPipelineBridge::PendingOwnedPipelineCount() const {
    return impl_->pendingByIdentity.size();
}

}  // namespace Frelk::RendererDuomar
