/*
 * Runs code written against the NRI core table without a driver: the table's functions record
 * their arguments, return scripted results and hand out small dummy objects. The table holds plain
 * function pointers with no user data, so they reach the instance through the file-level
 * `current`, which the constructor sets and the destructor clears. A creation call takes its
 * result from Next and makes an object only on success; Make enters it in live_ and Destroy takes
 * it out, so leaks and double destroys show. One mutex guards the recorded state. Next, Make and
 * IdentityOf expect it to be held already, while Command and Destroy take it themselves.
 */
#include "tests/frelk/support/nri/ScriptedNriCore.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace wexor::test {
namespace {

// The instance behind the table, null while there is none. It is read and written without the
// mutex, so a core must be built before, and destroyed after, any thread calls through its table.
ScriptedNriCore* current = nullptr;

// What a scripted object points at; its address is its identity.
struct FakeObject {
    std::uint64_t tag = 0x5eed;
};

}  // namespace

ScriptedNriCore::ScriptedNriCore() {
    // The check comes before `current` is touched. A constructor that throws gets no destructor
    // call, so the first core stays in place and goes on working.
    if (current != nullptr) {
        throw std::logic_error("one scripted NRI core at a time");
    }
    current = this;
    // The entries set here and in FillRecordingCalls are the ones the script answers. Code under
    // test that starts to use another NRI function needs an entry here first.
    table_.CreatePipelineLayout = CreatePipelineLayout;
    table_.DestroyPipelineLayout = DestroyPipelineLayout;
    table_.CreateDescriptorPool = CreateDescriptorPool;
    table_.DestroyDescriptorPool = DestroyDescriptorPool;
    table_.AllocateDescriptorSets = AllocateDescriptorSets;
    table_.CreatePipelineCache = CreatePipelineCache;
    table_.GetPipelineCacheData = GetPipelineCacheData;
    table_.DestroyPipelineCache = DestroyPipelineCache;
    table_.CreateGraphicsPipeline = CreateGraphicsPipeline;
    table_.DestroyPipeline = DestroyPipeline;
    table_.CreateCommittedBuffer = CreateCommittedBuffer;
    table_.MapBuffer = MapBuffer;
    table_.UnmapBuffer = UnmapBuffer;
    table_.DestroyBuffer = DestroyBuffer;
    table_.CreateBufferView = CreateBufferView;
    table_.CreateSampler = CreateSampler;
    table_.DestroyDescriptor = DestroyDescriptor;
    table_.UpdateDescriptorRanges = UpdateDescriptorRanges;
    FillRecordingCalls();
}

// Takes the mutex itself, so the caller must not hold it. Code that does hold it, such as
// UpdateDescriptorRanges, appends to commands_ directly.
void ScriptedNriCore::Command(const char* name) {
    std::lock_guard lock(mutex_);
    commands_.emplace_back(name);
}

// Every command the owned draws record: its name, and what the tests read of it.
void ScriptedNriCore::FillRecordingCalls() {
    // A lambda converts to a function pointer only when it captures nothing, so these use
    // Current() instead of `this`.
    table_.CmdSetDescriptorPool = [](nri::CommandBuffer&, const nri::DescriptorPool&) {
        Current().Command("SetDescriptorPool");
    };
    table_.CmdSetPipelineLayout = [](nri::CommandBuffer&, nri::BindPoint, const nri::PipelineLayout&) {
        Current().Command("SetPipelineLayout");
    };
    table_.CmdSetPipeline = [](nri::CommandBuffer&, const nri::Pipeline&) { Current().Command("SetPipeline"); };
    table_.CmdSetDescriptorSet = [](nri::CommandBuffer&, std::uint32_t, const nri::DescriptorSet& set) {
        ScriptedNriCore& core = Current();
        // Command has released the mutex before the next line takes it again. Name and detail are
        // thus two separate steps, and the lists line up entry for entry when one thread records.
        core.Command("SetDescriptorSet");
        std::lock_guard lock(core.mutex_);
        // Keeps the set's address, not its contents. SetDescriptors on it answers with the latest
        // write, which may have come after this bind.
        core.boundSets_.push_back(&set);
    };
    // Notes just that the call happened; the constants' bytes are not copied, so a test cannot
    // compare their values.
    table_.CmdSetRootConstants = [](nri::CommandBuffer&, std::uint32_t, const void*, std::uint32_t) {
        Current().Command("SetRootConstants");
    };
    table_.CmdSetVertexBuffers = [](nri::CommandBuffer&, std::uint32_t baseSlot, const nri::VertexBufferDesc* buffers,
                                    std::uint32_t count) {
        ScriptedNriCore& core = Current();
        core.Command("SetVertexBuffers");
        std::lock_guard lock(core.mutex_);
        for (std::uint32_t i = 0; i < count; ++i) {
            // One entry per slot: a base slot of 2 with three buffers records slots 2, 3 and 4.
            core.bufferBinds_.push_back({baseSlot + i, buffers[i].buffer, buffers[i].offset});
        }
    };
    table_.CmdSetIndexBuffer = [](nri::CommandBuffer&, const nri::Buffer& buffer, std::uint64_t offset,
                                  nri::IndexType) {
        ScriptedNriCore& core = Current();
        core.Command("SetIndexBuffer");
        std::lock_guard lock(core.mutex_);
        // Index buffers go into the same list as vertex buffers, marked by kIndexSlot, which keeps
        // the order of both kinds of bind relative to each other.
        core.bufferBinds_.push_back({BufferBind::kIndexSlot, &buffer, offset});
    };
    table_.CmdSetViewports = [](nri::CommandBuffer&, const nri::Viewport* viewports, std::uint32_t count) {
        ScriptedNriCore& core = Current();
        core.Command("SetViewports");
        std::lock_guard lock(core.mutex_);
        // Copied, as the caller's array need not outlive the call, and appended: two calls with
        // one viewport each leave two entries, not the latest one.
        core.viewports_.insert(core.viewports_.end(), viewports, viewports + count);
    };
    table_.CmdSetScissors = [](nri::CommandBuffer&, const nri::Rect* rects, std::uint32_t count) {
        ScriptedNriCore& core = Current();
        core.Command("SetScissors");
        std::lock_guard lock(core.mutex_);
        core.scissors_.insert(core.scissors_.end(), rects, rects + count);
    };
    table_.CmdSetBlendConstants = [](nri::CommandBuffer&, const nri::Color& color) {
        ScriptedNriCore& core = Current();
        core.Command("SetBlendConstants");
        std::lock_guard lock(core.mutex_);
        core.blendConstants_.push_back(color);
    };
    table_.CmdSetStencilReference = [](nri::CommandBuffer&, std::uint8_t, std::uint8_t) {
        Current().Command("SetStencilReference");
    };
    table_.CmdDraw = [](nri::CommandBuffer&, const nri::DrawDesc& draw) {
        ScriptedNriCore& core = Current();
        core.Command("Draw");
        std::lock_guard lock(core.mutex_);
        core.draws_.push_back(draw);
    };
    table_.CmdDrawIndexed = [](nri::CommandBuffer&, const nri::DrawIndexedDesc& draw) {
        ScriptedNriCore& core = Current();
        core.Command("DrawIndexed");
        std::lock_guard lock(core.mutex_);
        core.indexedDraws_.push_back(draw);
    };
}

// Frees what the code under test left alive, so a leak has to be found through LiveObjects before
// the core goes.
ScriptedNriCore::~ScriptedNriCore() {
    for (const auto& [object, kind] : live_) {
        delete static_cast<const FakeObject*>(object);
    }
    // Parked views have left live_ but their memory is still held. An address is in one container
    // or the other, as reuse takes it out of here before it goes back into live_, so nothing is
    // deleted twice.
    for (const auto& [identity, views] : destroyedViews_) {
        for (const void* view : views) {
            delete static_cast<const FakeObject*>(view);
        }
    }
    // Lets the next test build its own core; the constructor throws while this is set.
    current = nullptr;
}

// Dereferences without a check, so table functions may be called only while a core exists.
ScriptedNriCore& ScriptedNriCore::Current() {
    return *current;
}

// Adds to the end of that call's queue, so scripting twice lengthens the sequence instead of
// replacing it. Each kind of call has a queue of its own.
void ScriptedNriCore::Script(Call call, std::initializer_list<nri::Result> results) {
    std::lock_guard lock(mutex_);
    script_[call].insert(script_[call].end(), results.begin(), results.end());
}

// The caller must hold the mutex. The call is counted before its result is known, so failed calls
// count too.
nri::Result ScriptedNriCore::Next(Call call) {
    ++calls_[call];
    std::deque<nri::Result>& results = script_[call];
    // An empty queue means success, so a test scripts no further than the failure it wants.
    // Success, success, error makes the third call fail and the fourth succeed again.
    if (results.empty()) {
        return nri::Result::SUCCESS;
    }
    const nri::Result result = results.front();
    results.pop_front();
    return result;
}

// The caller must hold the mutex. The result is really a FakeObject, so the pointer serves as an
// identity and must not be read as an Object.
template <typename Object>
Object* ScriptedNriCore::Make() {
    auto* object = new FakeObject;
    // The value is the same for each kind, so live_ acts as a set of addresses and LiveObjects
    // counts all kinds together.
    live_[object] = 1;
    return reinterpret_cast<Object*>(object);
}

// Takes the mutex itself, so callers must have released it. Null is ignored, which lets teardown
// code pass handles that were never created.
void ScriptedNriCore::Destroy(const void* object) {
    if (object == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    const auto found = live_.find(object);
    // Checked before anything is freed, so an unknown address leads to an exception and not to a
    // bad delete.
    if (found == live_.end()) {
        throw std::logic_error("a scripted NRI object was destroyed twice or never made");
    }
    live_.erase(found);
    const auto identity = descriptorIdentities_.find(object);
    // With address reuse on, a destroyed view is parked under its identity instead of freed, and
    // CreateBufferView gives the same address to the next equal view. The prefix keeps samplers
    // out, as their identities start with "sampler".
    if (reuseViewAddresses_ && identity != descriptorIdentities_.end() && identity->second.starts_with("view ")) {
        // Has to come before the erase, which destroys the identity string used as the key here.
        destroyedViews_[identity->second].push_back(object);
        descriptorIdentities_.erase(identity);
        return;
    }
    // The heap may hand this address out again, and a leftover entry would then name the new
    // object after the old one.
    if (identity != descriptorIdentities_.end()) {
        descriptorIdentities_.erase(identity);
    }
    delete static_cast<const FakeObject*>(object);
}

// Uses no scripted result and adds to no call count, but the wrapper is in live_ and so shows in
// LiveObjects until it is destroyed.
nri::Pipeline* ScriptedNriCore::MakeWrapper() {
    std::lock_guard lock(mutex_);
    return Make<nri::Pipeline>();
}

std::uint64_t ScriptedNriCore::Calls(Call call) const {
    std::lock_guard lock(mutex_);
    // Looks up with find, since operator[] would insert and cannot be used in a const method. A
    // call that was never made gives 0.
    const auto found = calls_.find(call);
    return found == calls_.end() ? 0 : found->second;
}

// Descriptor sets and parked views are not included. The count is signed, so the difference of two
// readings can go below zero without wrapping.
std::int64_t ScriptedNriCore::LiveObjects() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(live_.size());
}

// Returns a copy made under the mutex, as do the other list getters, so the result does not change
// while the code under test runs on. It holds the ranges of the latest layout only.
std::vector<nri::DescriptorRangeDesc> ScriptedNriCore::LayoutRanges() const {
    std::lock_guard lock(mutex_);
    return ranges_;
}

std::vector<nri::RootConstantDesc> ScriptedNriCore::LayoutRootConstants() const {
    std::lock_guard lock(mutex_);
    return rootConstants_;
}

std::vector<nri::DescriptorPoolDesc> ScriptedNriCore::Pools() const {
    std::lock_guard lock(mutex_);
    return pools_;
}

std::vector<std::size_t> ScriptedNriCore::CacheRequests() const {
    std::lock_guard lock(mutex_);
    return cacheRequests_;
}

std::vector<ScriptedNriCore::PipelineCall> ScriptedNriCore::Pipelines() const {
    std::lock_guard lock(mutex_);
    return pipelines_;
}

std::vector<ScriptedNriCore::BufferCall> ScriptedNriCore::Buffers() const {
    std::lock_guard lock(mutex_);
    return buffers_;
}

std::vector<ScriptedNriCore::MapCall> ScriptedNriCore::Maps() const {
    std::lock_guard lock(mutex_);
    return maps_;
}

std::uint64_t ScriptedNriCore::Unmaps() const {
    std::lock_guard lock(mutex_);
    return unmaps_;
}

// The reference outlives the lock, so do not use it while another thread maps or destroys buffers.
// It is the same storage MapBuffer hands out and ends with DestroyBuffer; an unknown buffer throws
// std::out_of_range.
std::vector<std::uint8_t>& ScriptedNriCore::BufferBytes(const nri::Buffer* buffer) {
    std::lock_guard lock(mutex_);
    return bufferBytes_.at(buffer);
}

std::vector<nri::BufferViewDesc> ScriptedNriCore::BufferViews() const {
    std::lock_guard lock(mutex_);
    return bufferViews_;
}

std::vector<nri::SamplerDesc> ScriptedNriCore::Samplers() const {
    std::lock_guard lock(mutex_);
    return samplers_;
}

std::vector<std::string> ScriptedNriCore::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<nri::Viewport> ScriptedNriCore::Viewports() const {
    std::lock_guard lock(mutex_);
    return viewports_;
}

std::vector<nri::Rect> ScriptedNriCore::Scissors() const {
    std::lock_guard lock(mutex_);
    return scissors_;
}

std::vector<nri::Color> ScriptedNriCore::BlendConstants() const {
    std::lock_guard lock(mutex_);
    return blendConstants_;
}

std::vector<nri::DrawDesc> ScriptedNriCore::Draws() const {
    std::lock_guard lock(mutex_);
    return draws_;
}

std::vector<nri::DrawIndexedDesc> ScriptedNriCore::IndexedDraws() const {
    std::lock_guard lock(mutex_);
    return indexedDraws_;
}

std::vector<ScriptedNriCore::BufferBind> ScriptedNriCore::BufferBinds() const {
    std::lock_guard lock(mutex_);
    return bufferBinds_;
}

std::vector<const nri::Descriptor*> ScriptedNriCore::LastSetDescriptors() const {
    std::lock_guard lock(mutex_);
    return lastSet_;
}

std::vector<const nri::DescriptorSet*> ScriptedNriCore::BoundSets() const {
    std::lock_guard lock(mutex_);
    return boundSets_;
}

std::vector<const nri::Descriptor*> ScriptedNriCore::SetDescriptors(const nri::DescriptorSet* set) const {
    std::lock_guard lock(mutex_);
    const auto found = setContents_.find(set);
    return found != setContents_.end() ? found->second : std::vector<const nri::Descriptor*>{};
}

std::string ScriptedNriCore::DescriptorIdentity(const nri::Descriptor* descriptor) const {
    std::lock_guard lock(mutex_);
    return IdentityOf(descriptor);
}

// The caller must hold the mutex. A descriptor this core did not make is named by its address:
// FakeNriPicaInterop's view of image handle 256 gives "token 512", or "token 513" for storage,
// while its viewEpoch is 0.
std::string ScriptedNriCore::IdentityOf(const nri::Descriptor* descriptor) const {
    const auto found = descriptorIdentities_.find(descriptor);
    return found != descriptorIdentities_.end()
               ? found->second
               : "token " + std::to_string(reinterpret_cast<std::uintptr_t>(descriptor));
}

// Returns the names as they were when the set was written, so they still tell what was bound after
// a descriptor is destroyed or its address is used again.
std::vector<std::string> ScriptedNriCore::SetIdentities(const nri::DescriptorSet* set) const {
    std::lock_guard lock(mutex_);
    const auto found = setIdentities_.find(set);
    return found != setIdentities_.end() ? found->second : std::vector<std::string>{};
}

// Drops the command record but keeps set contents, call counts, scripts and live objects. A set
// written before the clear can still be looked up when it is bound after it.
void ScriptedNriCore::ClearCommands() {
    std::lock_guard lock(mutex_);
    boundSets_.clear();
    commands_.clear();
    viewports_.clear();
    scissors_.clear();
    blendConstants_.clear();
    draws_.clear();
    indexedDraws_.clear();
    bufferBinds_.clear();
}

nri::Result ScriptedNriCore::CreateBufferView(const nri::BufferViewDesc& desc, nri::Descriptor*& view) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    // Recorded before the result is drawn, so refused views are in BufferViews too.
    core.bufferViews_.push_back(desc);
    const nri::Result result = core.Next(Call::BufferView);
    if (result != nri::Result::SUCCESS) {
        view = nullptr;
        return result;
    }
    // Five numbers make the identity, so views equal in all of them share one name. A buffer at
    // address 4096 with view type 1, offset 256, size 64 and stride 16 becomes "view 4096 1 256 64
    // 16"; the spaces keep 1 and 23 apart from 12 and 3.
    std::string identity = "view " + std::to_string(reinterpret_cast<std::uintptr_t>(desc.buffer)) + " " +
                           std::to_string(static_cast<int>(desc.viewType)) + " " + std::to_string(desc.offset) + " " +
                           std::to_string(desc.size) + " " + std::to_string(desc.structureStride);
    const auto reusable = core.destroyedViews_.find(identity);
    // A queue stays in the map after its last address is taken, so finding the key is not enough.
    if (reusable != core.destroyedViews_.end() && !reusable->second.empty()) {
        // The address parked first is used first: if A and then B were destroyed, the next equal
        // view gets A.
        view = static_cast<nri::Descriptor*>(const_cast<void*>(reusable->second.front()));
        reusable->second.pop_front();
        // The address left live_ when it was parked. Without this, its next Destroy would throw.
        core.live_[view] = 1;
    } else {
        view = core.Make<nri::Descriptor>();
    }
    core.descriptorIdentities_[view] = std::move(identity);
    return result;
}

nri::Result ScriptedNriCore::CreateSampler(nri::Device&, const nri::SamplerDesc& desc, nri::Descriptor*& sampler) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    core.samplers_.push_back(desc);
    const nri::Result result = core.Next(Call::Sampler);
    sampler = result == nri::Result::SUCCESS ? core.Make<nri::Descriptor>() : nullptr;
    if (sampler != nullptr) {
        std::string identity = "sampler";
        // The fields go in a fixed order, nine integers and then three floats, so samplers with
        // equal settings get equal names even though each has its own address.
        for (const int field : {static_cast<int>(desc.minification), static_cast<int>(desc.magnification),
                                static_cast<int>(desc.mip), static_cast<int>(desc.u), static_cast<int>(desc.v),
                                static_cast<int>(desc.w), static_cast<int>(desc.compareFunc),
                                static_cast<int>(desc.borderColor), static_cast<int>(desc.isInteger)}) {
            identity += " " + std::to_string(field);
        }
        for (const float field : {desc.mipBias, desc.mipMin, desc.mipMax}) {
            identity += " " + std::to_string(field);
        }
        core.descriptorIdentities_[sampler] = identity;
    }
    return result;
}

void ScriptedNriCore::DestroyDescriptor(nri::Descriptor* descriptor) {
    Current().Destroy(descriptor);
}

void ScriptedNriCore::UpdateDescriptorRanges(nri::DescriptorSet& set, std::uint32_t, std::uint32_t rangeNum,
                                             const nri::DescriptorRangeUpdateDesc* updates) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    // The set's record is replaced, not merged: ranges of 2 and 3 descriptors leave 5 entries in
    // order, and whatever an earlier call wrote to this set is gone from it.
    core.lastSet_.clear();
    for (std::uint32_t i = 0; i < rangeNum; ++i) {
        core.lastSet_.insert(core.lastSet_.end(), updates[i].descriptors,
                             updates[i].descriptors + updates[i].descriptorNum);
    }
    core.setContents_[&set] = core.lastSet_;
    std::vector<std::string>& identities = core.setIdentities_[&set];
    identities.clear();
    for (const nri::Descriptor* descriptor : core.lastSet_) {
        // Resolved now and not when a test asks, because the descriptor may be destroyed later and
        // its address given to another.
        identities.push_back(core.IdentityOf(descriptor));
    }
    core.commands_.emplace_back("UpdateDescriptorRanges");
}

nri::Result ScriptedNriCore::CreateCommittedBuffer(nri::Device&, nri::MemoryLocation location,
                                                   const nri::BufferDesc& desc, nri::Buffer*& buffer) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    const nri::Result result = core.Next(Call::Buffer);
    buffer = result == nri::Result::SUCCESS ? core.Make<nri::Buffer>() : nullptr;
    if (buffer != nullptr) {
        // Gives the buffer real storage of the requested size, all zero, so mapped writes have
        // somewhere to go and untouched bytes read as 0.
        core.bufferBytes_[buffer].assign(desc.size, 0);
    }
    // Added after the result is known because the entry carries the buffer pointer, which is null
    // for a failed creation.
    core.buffers_.push_back({location, desc, buffer});
    return result;
}

void* ScriptedNriCore::MapBuffer(nri::Buffer& buffer, std::uint64_t offset, std::uint64_t size) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    // Noted before the scripted result and the range check, so failed and rejected maps show in
    // Maps as well.
    core.maps_.push_back({&buffer, offset, size});
    if (core.Next(Call::Map) != nri::Result::SUCCESS) {
        return nullptr;
    }
    std::vector<std::uint8_t>& bytes = core.bufferBytes_.at(&buffer);
    // Subtracting avoids the overflow that offset + size could have, and the first test keeps the
    // subtraction from going below zero. In a buffer of 100 bytes, offset 96 with size 8 throws as
    // 8 is more than the 4 left, while size 4 passes.
    if (offset > bytes.size() || size > bytes.size() - offset) {
        throw std::logic_error("a scripted NRI buffer was mapped outside its size");
    }
    return bytes.data() + offset;
}

// Just counts. The mapped pointer leads straight into the buffer's bytes, so writes are visible in
// BufferBytes before the unmap.
void ScriptedNriCore::UnmapBuffer(nri::Buffer&) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    ++core.unmaps_;
}

void ScriptedNriCore::DestroyBuffer(nri::Buffer* buffer) {
    ScriptedNriCore& core = Current();
    {
        // This lock must end with the inner block, because Destroy below takes the same mutex. A
        // null buffer matches no entry here and is ignored there.
        std::lock_guard lock(core.mutex_);
        core.bufferBytes_.erase(buffer);
    }
    core.Destroy(buffer);
}

nri::Result ScriptedNriCore::CreatePipelineLayout(nri::Device&, const nri::PipelineLayoutDesc& desc,
                                                  nri::PipelineLayout*& layout) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    core.ranges_.clear();
    // Copied because the description's arrays belong to the caller. Like the ranges, this keeps
    // the latest layout only, even when its creation then fails.
    core.rootConstants_.assign(desc.rootConstants, desc.rootConstants + desc.rootConstantNum);
    for (std::uint32_t set = 0; set < desc.descriptorSetNum; ++set) {
        const nri::DescriptorSetDesc& setDesc = desc.descriptorSets[set];
        // The ranges of all sets go into one flat list: sets with 2 and 3 ranges give 5 entries,
        // with no mark where one set ends.
        core.ranges_.insert(core.ranges_.end(), setDesc.ranges, setDesc.ranges + setDesc.rangeNum);
    }
    const nri::Result result = core.Next(Call::PipelineLayout);
    layout = result == nri::Result::SUCCESS ? core.Make<nri::PipelineLayout>() : nullptr;
    return result;
}

void ScriptedNriCore::DestroyPipelineLayout(nri::PipelineLayout* layout) {
    Current().Destroy(layout);
}

nri::Result ScriptedNriCore::CreateDescriptorPool(nri::Device&, const nri::DescriptorPoolDesc& desc,
                                                  nri::DescriptorPool*& pool) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    core.pools_.push_back(desc);
    const nri::Result result = core.Next(Call::DescriptorPool);
    pool = result == nri::Result::SUCCESS ? core.Make<nri::DescriptorPool>() : nullptr;
    return result;
}

void ScriptedNriCore::DestroyDescriptorPool(nri::DescriptorPool* pool) {
    Current().Destroy(pool);
}

nri::Result ScriptedNriCore::AllocateDescriptorSets(nri::DescriptorPool&, const nri::PipelineLayout&, std::uint32_t,
                                                    nri::DescriptorSet** sets, std::uint32_t count) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    // One scripted result covers the whole call, however many sets it asks for: either each slot
    // gets a set or each is null.
    const nri::Result result = core.Next(Call::DescriptorSets);
    // Sets belong to their pool and go with it, so they are not counted as objects; each is its own
    // address, kept until the core goes.
    for (std::uint32_t i = 0; i < count; ++i) {
        // The element's address becomes the handle, so setObjects_ must be a container that leaves
        // its elements in place as it grows.
        sets[i] = result == nri::Result::SUCCESS
                      ? reinterpret_cast<nri::DescriptorSet*>(&core.setObjects_.emplace_back())
                      : nullptr;
    }
    return result;
}

nri::Result ScriptedNriCore::CreatePipelineCache(nri::Device&, const nri::PipelineCacheDesc& desc,
                                                 nri::PipelineCache*& cache) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    // Keeps the size of the initial data, not its bytes, and does so for failed creations too.
    core.cacheRequests_.push_back(desc.size);
    const nri::Result result = core.Next(Call::PipelineCache);
    cache = result == nri::Result::SUCCESS ? core.Make<nri::PipelineCache>() : nullptr;
    return result;
}

// Works in two steps: a null `data` asks for the size, a second call fetches the bytes. Each step
// takes one scripted result, so success followed by an error fails the fetch. On failure `size`
// and `data` are left as they were.
nri::Result ScriptedNriCore::GetPipelineCacheData(const nri::PipelineCache&, std::size_t& size, void* data) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    const nri::Result result = core.Next(Call::CacheData);
    if (result != nri::Result::SUCCESS) {
        return result;
    }
    if (data == nullptr) {
        // The largest size_t value means no override, and the true size is reported. Any other
        // value lets a test announce a size that differs from the data, 0 included.
        size =
            core.reportedCacheSize_ != static_cast<std::size_t>(-1) ? core.reportedCacheSize_ : core.cacheData_.size();
        return result;
    }
    // Copies no more than the caller has room for, but then reports the full size. With room for
    // 10 bytes and 16 stored, 10 are copied and `size` becomes 16, which shows the caller that the
    // data was cut.
    const std::size_t copied = std::min(size, core.cacheData_.size());
    std::memcpy(data, core.cacheData_.data(), copied);
    size = core.cacheData_.size();
    return result;
}

void ScriptedNriCore::DestroyPipelineCache(nri::PipelineCache* cache) {
    Current().Destroy(cache);
}

nri::Result ScriptedNriCore::CreateGraphicsPipeline(nri::Device&, const nri::GraphicsPipelineDesc& desc,
                                                    nri::Pipeline*& pipeline) {
    ScriptedNriCore& core = Current();
    std::lock_guard lock(core.mutex_);
    // The description points to arrays and structs of the caller, so what tests need is copied by
    // value before the call returns.
    PipelineCall call;
    call.libraryMode = desc.libraryMode;
    call.logicFunc = desc.outputMerger.logicFunc;
    call.depth = desc.outputMerger.depth;
    call.stencil = desc.outputMerger.stencil;
    // Every slot of the bridge's attachment array, so that masks beyond the attachment count show too.
    if (desc.outputMerger.colors != nullptr) {
        // Reads MAX_COLOR_ATTACHMENTS entries whatever the attachment count says, so the caller's
        // array must have at least that many.
        call.colors.assign(desc.outputMerger.colors, desc.outputMerger.colors + nri::MAX_COLOR_ATTACHMENTS);
    }
    // Without a vertex input the stream and attribute lists stay empty.
    if (desc.vertexInput != nullptr) {
        call.streams.assign(desc.vertexInput->streams, desc.vertexInput->streams + desc.vertexInput->streamNum);
        call.attributes.assign(desc.vertexInput->attributes,
                               desc.vertexInput->attributes + desc.vertexInput->attributeNum);
    }
    call.topology = desc.inputAssembly.topology;
    call.cullMode = desc.rasterization.cullMode;
    call.frontCounterClockwise = desc.rasterization.frontCounterClockwise;
    call.depthStencilFormat = desc.outputMerger.depthStencilFormat;
    // A missing multisample description counts as one sample per pixel.
    call.sampleNum = desc.multisample != nullptr ? desc.multisample->sampleNum : 1;
    call.cacheSet = desc.pipelineCache != nullptr;
    // Takes the first shader's size, so the caller must put the vertex shader first for the name
    // to hold; 0 means there were no shaders.
    call.vertexBytes = desc.shaderNum > 0 ? desc.shaders[0].size : 0;
    // Stored before the result is drawn, so a pipeline that fails to build can still be examined.
    core.pipelines_.push_back(std::move(call));
    const nri::Result result = core.Next(Call::GraphicsPipeline);
    pipeline = result == nri::Result::SUCCESS ? core.Make<nri::Pipeline>() : nullptr;
    return result;
}

// Wrappers from MakeWrapper are entered in live_ like any pipeline, so this call accepts them too.
void ScriptedNriCore::DestroyPipeline(nri::Pipeline* pipeline) {
    Current().Destroy(pipeline);
}

}  // namespace wexor::test
