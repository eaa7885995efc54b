// The binding table view runs every frame, so it must not allocate: this binary's global allocation
// functions count the allocations made while a test has counting switched on, and the view's operations over
// a table of the display graph's size are run under the count.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/extension/ExtensionResourceBinding.h"

namespace {

thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* Allocate(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
// The non-throwing forms too, so that nothing this binary allocates is freed by another allocator.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace wexor::test {
namespace {

using namespace Frelk::Renderer;

TEST(ExtensionResourceBindingAllocationTest, TheTableViewAllocatesNothing) {
    constexpr std::uint64_t kTag = 0x414c4c4f43415445ull;
    std::vector<ExtensionResourceBinding> bindings(39);
    std::vector<ExtensionResourceUse> uses;
    for (std::uint64_t value = 1; value <= 39; value += 2) {
        bindings[value - 1] = {{kTag, value, 1}, ExtensionResourceBindingKind::Image, {1, value, 1}, 3, 37, 64, 32, 1};
        uses.push_back({{kTag, value, 1}, ExtensionResourceAccess::Read});
        uses.push_back({{kTag, value + 1, 1}, ExtensionResourceAccess::ReadWrite});
    }
    counting = true;
    allocations = 0;
    const ExtensionResourceBindingTableView view(bindings);
    const bool valid = view.Valid();
    const std::size_t bound = view.BoundCount();
    const ExtensionResourceBinding* found = view.Find({kTag, 39, 1});
    const ExtensionResourceReadValidation reads = view.ValidateReads(uses);
    counting = false;
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(valid);
    EXPECT_EQ(bound, 20u);
    EXPECT_EQ(found, &bindings[38]);
    EXPECT_EQ(reads, (ExtensionResourceReadValidation{40, 20, 20}));

    // The counter itself counts: a vector's growth under the switch is seen.
    counting = true;
    allocations = 0;
    std::vector<int> grown(4);
    counting = false;
    EXPECT_EQ(allocations, 1u);
}

}  // namespace
}  // namespace wexor::test
