// A plan's geometry contract against the plain computation: the layout identity is FNV-1a from the
// canonical basis over the draw's scalars, every binding's header and data length, every attribute and the
// index buffer's address and length, appended one by one; the content version is the same hash over the
// indexed flag and the content identities. Plans of every size are checked, on both sides of the 16
// bindings and 16 attributes a plan usually has at most, in orders that repeat, change and bring back
// layouts draw after draw.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/plan/WexorPicaGeometryContract.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

// What a plan's contract should come to, held apart from the plan so that the code under test
// cannot touch it. The member order matters, because PlainContract returns the three values as a
// braced list.
struct Contract {
    std::uint64_t identity = 0;
    std::uint64_t version = 0;
    bool available = false;
};

// The reference the tests compare against: one append per field, with nothing kept between calls.
// Field order and width are part of the result, so swapping two appends or widening one gives
// another hash. It reads none of the three geometry fields that the tests compare, so a plan can
// be finalized again and still be checked.
Contract PlainContract(const WexorPicaVulkanDrawPlan& plan) {
    CanonicalHashBuilder layout;
    layout.AppendBool(plan.indexed);
    layout.AppendBool(plan.indicesAre16Bit);
    // The cast keeps the bit pattern, so a base vertex of -1 goes in as 0xFFFFFFFF.
    layout.Append32(static_cast<std::uint32_t>(plan.baseVertex));
    layout.Append32(plan.vertexCount);
    layout.Append8(plan.drawState.topology);
    // Each binding adds 16 bytes: 1 + 2 + 1 + 4 for the header and 8 for the length. The number of
    // bindings is not appended, and the data counts only through its length, so other bytes of the
    // same length leave the identity as it was.
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        layout.Append8(binding.binding);
        layout.Append16(binding.stride);
        layout.Append8(binding.inputRate);
        layout.Append32(binding.physicalAddress);
        layout.Append64(binding.Bytes().size());
    }
    for (const WexorPicaVulkanVertexAttribute& attribute : plan.vertexAttributes) {
        layout.Append8(attribute.location);
        layout.Append8(attribute.binding);
        layout.Append8(attribute.format);
        layout.Append8(attribute.componentCount);
        layout.Append16(attribute.offset);
    }
    // The index address and length count only for an indexed draw, while the index width above
    // goes in either way. Two draws that are not indexed and differ only in index address
    // therefore have the same identity.
    if (plan.indexed) {
        layout.Append32(plan.indexPhysicalAddress);
        layout.Append64(plan.IndexBytes().size());
    }
    CanonicalHashBuilder content;
    content.Append8(plan.indexed ? 1 : 0);
    bool available = true;
    // Identities go in by binding order, so the same ones in another order give another version. A
    // binding without a valid identity adds nothing to the hash but makes the whole contract
    // unavailable; the version is still computed and still compared.
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        if (binding.contentIdentityValid) {
            content.Append64(binding.contentIdentity);
        } else {
            available = false;
        }
    }
    // A missing index identity matters only to an indexed draw. With no bindings and no indices
    // the contract is available, and its version is the hash of the single zero byte appended
    // above.
    if (plan.indexed) {
        if (plan.indexContentIdentityValid) {
            content.Append64(plan.indexContentIdentity);
        } else {
            available = false;
        }
    }
    return {layout.Finish(), content.Finish(), available};
}

// Checks the finalize call that takes no kept record. The expected values are taken first, from
// the plan as the caller left it, since the call writes its results into that same plan.
void ExpectPlainContract(WexorPicaVulkanDrawPlan& plan) {
    const Contract expected = PlainContract(plan);
    FinalizeWexorPicaGeometryContract(plan);
    EXPECT_EQ(plan.geometryIdentity, expected.identity);
    EXPECT_EQ(plan.geometryContentVersion, expected.version);
    EXPECT_EQ(plan.geometryIdentityAvailable, expected.available);
}

// Values that are often zero or all ones, as the hash treats zero words apart.
std::uint64_t Value(std::mt19937_64& random) {
    // Zero and all ones each come up a quarter of the time. Callers narrow the result, and both
    // survive that: all ones becomes 0xFF in a byte field, 0xFFFF in a 16-bit one and -1 as a base
    // vertex.
    switch (random() % 4) {
        case 0:
            return 0;
        case 1:
            return ~std::uint64_t{0};
        default:
            return random();
    }
}

// A size of 0 gives a pointer to an empty vector, not a null pointer, so a plan can have shared
// bytes of length zero. That is a different case from having no shared bytes.
std::shared_ptr<const std::vector<std::uint8_t>> SharedBytes(std::size_t size) {
    return std::make_shared<const std::vector<std::uint8_t>>(size, std::uint8_t{7});
}

// Fills every input the contract reads, with exactly the asked number of bindings and attributes.
// The values need not make a drawable plan; they only have to be hashed. The order of the draws
// from the generator decides which plans a seed gives, so a draw added here changes all that
// follow.
WexorPicaVulkanDrawPlan RandomPlan(std::mt19937_64& random, std::size_t bindings, std::size_t attributes) {
    WexorPicaVulkanDrawPlan plan;
    plan.indexed = random() % 2 == 0;
    plan.indicesAre16Bit = random() % 2 == 0;
    plan.baseVertex = static_cast<std::int32_t>(Value(random));
    plan.vertexCount = static_cast<std::uint32_t>(Value(random));
    plan.drawState.topology = static_cast<std::uint8_t>(Value(random));
    for (std::size_t i = 0; i < bindings; ++i) {
        WexorPicaVulkanVertexBinding& binding = plan.vertexBindings.emplace_back();
        binding.binding = static_cast<std::uint8_t>(Value(random));
        binding.stride = static_cast<std::uint16_t>(Value(random));
        binding.inputRate = static_cast<std::uint8_t>(Value(random));
        binding.physicalAddress = static_cast<std::uint32_t>(Value(random));
        // At least a third of the bindings have no data; the others reach 299 bytes at most.
        const std::size_t size = random() % 3 == 0 ? 0 : random() % 300;
        if (random() % 2 == 0) {
            binding.sharedBytes = SharedBytes(size);
            binding.bytes.assign(random() % 5, 1);  // not read while shared bytes are there
        } else {
            binding.bytes.assign(size, 3);
        }
        // The identity is a free number, not a hash of the bytes above, because the contract takes
        // it as given. One in eight is marked invalid, so a plan with 16 bindings has all of them
        // valid only about 12 times in 100, and available contracts come mostly from the smaller
        // plans.
        binding.contentIdentity = Value(random);
        binding.contentIdentityValid = random() % 8 != 0;
    }
    for (std::size_t i = 0; i < attributes; ++i) {
        // A braced list evaluates its items from left to right, so the same seed gives the same
        // attribute with every compiler. Function arguments in parentheses would not promise that.
        plan.vertexAttributes.push_back(WexorPicaVulkanVertexAttribute{
            static_cast<std::uint8_t>(Value(random)), static_cast<std::uint8_t>(Value(random)),
            static_cast<std::uint8_t>(Value(random)), static_cast<std::uint8_t>(Value(random)),
            static_cast<std::uint16_t>(Value(random))});
    }
    // The index fields are filled even when the plan is not indexed, so a computation that hashes
    // them without looking at the flag gives a different identity and fails.
    plan.indexPhysicalAddress = static_cast<std::uint32_t>(Value(random));
    const std::size_t indexSize = random() % 3 == 0 ? 0 : random() % 500;
    if (random() % 2 == 0) {
        plan.sharedIndexBytes = SharedBytes(indexSize);
    } else {
        plan.indexBytes.assign(indexSize, 5);
    }
    plan.indexContentIdentity = Value(random);
    plan.indexContentIdentityValid = random() % 8 != 0;
    return plan;
}

TEST(WexorPicaGeometryContract, EqualsThePlainHashForPlansOfEverySize) {
    struct Case {
        const char* name;
        std::size_t bindings;
        std::size_t attributes;
    };
    const Case cases[] = {
        {"empty", 0, 0},           {"the usual constant binding and table", 1, 16},
        {"a few loaders", 3, 16},  {"most bindings and attributes", 16, 16},
        {"more bindings", 17, 16}, {"more attributes", 2, 17},
        {"many of both", 40, 40},  {"no attributes", 5, 0},
    };
    // One generator runs through all the cases, so adding or moving a case changes the plans of
    // those after it. The traces name the case and the round of a failure.
    std::mt19937_64 random(0x6c617974u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(round);
            WexorPicaVulkanDrawPlan plan = RandomPlan(random, c.bindings, c.attributes);
            ExpectPlainContract(plan);
        }
    }
}

// Frames of plans, each frame the last with some plans changed in one member of the layout, so that a
// layout equal to the one before, one seen a frame ago and one never seen all occur, of every size.
TEST(WexorPicaGeometryContract, EqualsThePlainHashAcrossRepeatedAndChangedLayouts) {
    std::mt19937_64 random(0x66726d73u);
    std::vector<WexorPicaVulkanDrawPlan> frame;
    for (int i = 0; i < 24; ++i) {
        // One plan in six gets 17 to 19 bindings, the rest 0 to 16. The attribute count is drawn
        // the same way but on its own, so either can pass 16 without the other.
        const std::size_t bindings = random() % 6 == 0 ? 17 + random() % 3 : random() % 17;
        const std::size_t attributes = random() % 6 == 0 ? 17 + random() % 3 : random() % 17;
        frame.push_back(RandomPlan(random, bindings, attributes));
        if (random() % 3 == 0) {
            // The vector may be given a reference to its own element here, even if it has to grow.
            // The copy points at the same shared bytes, but the edits below replace that pointer
            // and never write through it, so changing one twin leaves the other alone.
            frame.push_back(frame.back());  // the same layout twice in a row
        }
    }
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // The whole frame is checked before any plan is edited, so each layout is met with the
        // others of its frame in between, and the first round sees the plans as they were made.
        for (WexorPicaVulkanDrawPlan& plan : frame) {
            ExpectPlainContract(plan);
        }
        for (WexorPicaVulkanDrawPlan& plan : frame) {
            // About three plans in four stay as they are, which is how layouts of the frame before
            // come back.
            if (random() % 4 != 0) {
                continue;
            }
            switch (random() % 7) {
                case 0:
                    plan.vertexCount ^= 1u << (random() % 32);
                    break;
                case 1:
                    plan.indexed = !plan.indexed;
                    break;
                case 2:
                    if (!plan.vertexBindings.empty()) {
                        // Flipping a bit always changes the stride, and flipping the same one
                        // again in a later round brings the old layout back.
                        plan.vertexBindings[random() % plan.vertexBindings.size()].stride ^= 0x100;
                    }
                    break;
                case 3:
                    if (!plan.vertexBindings.empty()) {
                        // The new length is drawn afresh, so now and then it equals the old one
                        // and the layout does not change.
                        plan.vertexBindings.back().sharedBytes = SharedBytes(random() % 64);
                    }
                    break;
                case 4:
                    if (!plan.vertexAttributes.empty()) {
                        plan.vertexAttributes[random() % plan.vertexAttributes.size()].offset ^= 0x8000;
                    }
                    break;
                case 5:
                    // Dropping the shared bytes makes the plan's own bytes the ones that count. A
                    // plan made with shared bytes has none of its own, so 200 shared bytes become
                    // a length of 1, and later edits add one each.
                    plan.indexBytes.push_back(1);
                    plan.sharedIndexBytes.reset();
                    break;
                default:
                    plan.drawState.topology ^= 2;
                    break;
            }
        }
    }
}

// Gives null for a plan without bindings, and the edits then do nothing. The pointer goes straight
// into the vector, so it must not be kept past a change in the number of bindings.
WexorPicaVulkanVertexBinding* AnyBinding(std::mt19937_64& random, WexorPicaVulkanDrawPlan& plan) {
    return plan.vertexBindings.empty() ? nullptr : &plan.vertexBindings[random() % plan.vertexBindings.size()];
}

// The attribute records as the stream has them, to tell whether two plans' are the same.
std::vector<std::uint8_t> AttributeBytes(const WexorPicaVulkanDrawPlan& plan) {
    // Six bytes per attribute, the offset with its low byte first: 0x8004 ends the record as 04
    // 80. Plans with different attribute counts give different lengths and so never compare equal.
    std::vector<std::uint8_t> bytes;
    for (const WexorPicaVulkanVertexAttribute& attribute : plan.vertexAttributes) {
        bytes.insert(bytes.end(),
                     {attribute.location, attribute.binding, attribute.format, attribute.componentCount,
                      static_cast<std::uint8_t>(attribute.offset), static_cast<std::uint8_t>(attribute.offset >> 8)});
    }
    return bytes;
}

// The contract through one kept record against the plain computation, draw after draw: each step changes
// one input of the last plan (or none, or makes a new plan), so that the record meets equal inputs, each
// input changed alone and plans it cannot hold. The attribute records are said to be the recorded plan's
// only when they are, and sometimes not said when they are.
TEST(WexorPicaGeometryContract, AKeptContractGivesThePlainOne) {
    using Edit = void (*)(std::mt19937_64&, WexorPicaVulkanDrawPlan&);
    // An edit is a plain function pointer, so the lambdas in the table can capture nothing;
    // whatever they need comes in through the generator and the plan.
    struct Case {
        const char* name;
        Edit edit;
    };
    const Case cases[] = {
        {"nothing", [](std::mt19937_64&, WexorPicaVulkanDrawPlan&) {}},
        {"a new plan", [](std::mt19937_64& random,
                          WexorPicaVulkanDrawPlan& plan) { plan = RandomPlan(random, random() % 6, random() % 17); }},
        {"the indexed flag", [](std::mt19937_64&, WexorPicaVulkanDrawPlan& plan) { plan.indexed = !plan.indexed; }},
        {"the index width",
         [](std::mt19937_64&, WexorPicaVulkanDrawPlan& plan) { plan.indicesAre16Bit = !plan.indicesAre16Bit; }},
        {"the base vertex", [](std::mt19937_64&, WexorPicaVulkanDrawPlan& plan) { plan.baseVertex -= 1; }},
        {"the vertex count", [](std::mt19937_64&, WexorPicaVulkanDrawPlan& plan) { plan.vertexCount ^= 1u << 31; }},
        {"the topology", [](std::mt19937_64&, WexorPicaVulkanDrawPlan& plan) { plan.drawState.topology ^= 1; }},
        {"the index address", [](std::mt19937_64&, WexorPicaVulkanDrawPlan& plan) { plan.indexPhysicalAddress += 2; }},
        {"the index length",
         [](std::mt19937_64&, WexorPicaVulkanDrawPlan& plan) {
             // The length must be read before the shared bytes are dropped. 200 shared bytes
             // become 202 of the plan's own; with the two lines swapped, the length would be taken
             // from the plan's own empty bytes and come out as 2.
             plan.indexBytes.assign(plan.IndexBytes().size() + 2, 5);
             plan.sharedIndexBytes.reset();
         }},
        {"the index identity",
         [](std::mt19937_64&, WexorPicaVulkanDrawPlan& plan) { plan.indexContentIdentity ^= 1u << 20; }},
        {"the index identity's presence",
         [](std::mt19937_64&, WexorPicaVulkanDrawPlan& plan) {
             // The identity's value stays; only its presence turns. For an indexed draw this
             // changes the version and can change availability, while the layout identity stays
             // the same.
             plan.indexContentIdentityValid = !plan.indexContentIdentityValid;
         }},
        {"a binding's number",
         [](std::mt19937_64& random, WexorPicaVulkanDrawPlan& plan) {
             if (auto* b = AnyBinding(random, plan)) {
                 b->binding ^= 1;
             }
         }},
        {"a binding's stride",
         [](std::mt19937_64& random, WexorPicaVulkanDrawPlan& plan) {
             if (auto* b = AnyBinding(random, plan)) {
                 b->stride ^= 0x8000;
             }
         }},
        {"a binding's rate",
         [](std::mt19937_64& random, WexorPicaVulkanDrawPlan& plan) {
             if (auto* b = AnyBinding(random, plan)) {
                 b->inputRate ^= 1;
             }
         }},
        {"a binding's address",
         [](std::mt19937_64& random, WexorPicaVulkanDrawPlan& plan) {
             if (auto* b = AnyBinding(random, plan)) {
                 b->physicalAddress += 0x10;
             }
         }},
        {"a binding's length, shared",
         [](std::mt19937_64& random, WexorPicaVulkanDrawPlan& plan) {
             if (auto* b = AnyBinding(random, plan)) {
                 // The length is read through whichever bytes are in use now, so it grows by
                 // exactly one whether they were shared or the binding's own.
                 b->sharedBytes = SharedBytes(b->Bytes().size() + 1);
             }
         }},
        {"a binding's bytes, same length",
         [](std::mt19937_64& random, WexorPicaVulkanDrawPlan& plan) {
             if (auto* b = AnyBinding(random, plan)) {
                 // Neither the length nor the content identity changes here, so all three results
                 // have to stay as they were although the bytes and their place in memory are new.
                 b->bytes.assign(b->Bytes().size(), 9);
                 b->sharedBytes.reset();
             }
         }},
        {"a binding's identity",
         [](std::mt19937_64& random, WexorPicaVulkanDrawPlan& plan) {
             if (auto* b = AnyBinding(random, plan)) {
                 b->contentIdentity += 1;
             }
         }},
        {"a binding's identity's presence",
         [](std::mt19937_64& random, WexorPicaVulkanDrawPlan& plan) {
             if (auto* b = AnyBinding(random, plan)) {
                 b->contentIdentityValid = !b->contentIdentityValid;
             }
         }},
        {"a binding more",
         [](std::mt19937_64& random, WexorPicaVulkanDrawPlan& plan) {
             // The edit runs three times in a round, so a plan that starts within the record's
             // capacity can grow past it while the same record is in use.
             plan.vertexBindings.push_back(RandomPlan(random, 1, 0).vertexBindings.front());
         }},
        {"a binding less",
         [](std::mt19937_64&, WexorPicaVulkanDrawPlan& plan) {
             if (!plan.vertexBindings.empty()) {
                 // The other direction: a plan that starts one binding past the capacity comes
                 // back within it.
                 plan.vertexBindings.pop_back();
             }
         }},
        {"an attribute",
         [](std::mt19937_64& random, WexorPicaVulkanDrawPlan& plan) {
             if (!plan.vertexAttributes.empty()) {
                 plan.vertexAttributes[random() % plan.vertexAttributes.size()].format ^= 1;
             }
         }},
        {"an attribute more",
         [](std::mt19937_64&, WexorPicaVulkanDrawPlan& plan) {
             plan.vertexAttributes.push_back(WexorPicaVulkanVertexAttribute{1, 0, 3, 4, 0});
         }},
    };
    std::mt19937_64 random(0x6b657074u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE(round);
            // A new record for each round, so the first step always meets an empty one.
            WexorPicaKeptGeometry kept;
            // Up to one binding past what the record holds.
            WexorPicaVulkanDrawPlan plan = RandomPlan(random, random() % (WexorPicaKeptGeometry::kBindings + 2), 16);
            std::vector<std::uint8_t> recorded;
            for (int step = 0; step < 6; ++step) {
                SCOPED_TRACE(step);
                // The edit under test on every other step, nothing between, so it is met changed and equal.
                if (step % 2 == 1) {
                    c.edit(random, plan);
                }
                const std::vector<std::uint8_t> attributes = AttributeBytes(plan);
                // The generator is asked only when the records are equal, and then one time in
                // five the answer is still false. Saying false of equal records must not change
                // the result; saying true of different ones is never done here. At step 0 nothing
                // is recorded and the plan has 16 attributes, so the answer is false.
                const bool same = attributes == recorded && random() % 5 != 0;
                const Contract expected = PlainContract(plan);
                FinalizeWexorPicaGeometryContract(plan, kept, same);
                EXPECT_EQ(plan.geometryIdentity, expected.identity);
                EXPECT_EQ(plan.geometryContentVersion, expected.version);
                EXPECT_EQ(plan.geometryIdentityAvailable, expected.available);
                // Updated at every step, even for a plan with too many bindings, so the next
                // comparison is against the plan just before and not against the last one the
                // record could hold.
                recorded = attributes;
            }
        }
    }
    // A plan the record cannot hold, with other attribute records, between two that it can: the third has
    // the second's records and the first's bindings.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        WexorPicaKeptGeometry kept;
        // Exactly as many bindings as the record holds; the copy below goes one past that by
        // repeating its first binding.
        WexorPicaVulkanDrawPlan first = RandomPlan(random, WexorPicaKeptGeometry::kBindings, 16);
        WexorPicaVulkanDrawPlan second = first;
        second.vertexBindings.push_back(second.vertexBindings.front());
        second.vertexAttributes[3].offset ^= 4;
        WexorPicaVulkanDrawPlan third = first;
        third.vertexAttributes = second.vertexAttributes;
        FinalizeWexorPicaGeometryContract(first, kept, false);
        FinalizeWexorPicaGeometryContract(second, kept, true);
        const Contract expected = PlainContract(third);
        // True here speaks of the second plan, whose attribute records the third has. The first
        // plan's differ in one offset, so answering from what was kept of the first, whose
        // bindings do match, would give the wrong identity.
        FinalizeWexorPicaGeometryContract(third, kept, true);
        // Only the layout identity is compared, as the attribute records have no part in the
        // version or in availability.
        EXPECT_EQ(third.geometryIdentity, expected.identity);
    }
}

}  // namespace
}  // namespace wexor::test
