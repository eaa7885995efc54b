// The plan's attribute list against a std::vector of the same records: the same operations on both must
// leave the same records in the same order, on either side of the 16 records kept in place, and a list of
// at most 16 records must keep them inside itself.

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/plan/WexorPicaVertexAttributeList.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using Attribute = WexorPicaVulkanVertexAttribute;
using Plain = std::vector<Attribute>;
using List = WexorPicaVertexAttributeList;

// Spreads the four bytes of the seed over the first four members and takes the offset from bits 16
// to 31 of a wrapping product. Seed 1 gives 1, 0, 0, 0 and the offset 0x9E37, so even small
// neighbouring seeds differ in more than one member.
Attribute Make(std::uint32_t seed) {
    return Attribute{static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(seed >> 8),
                     static_cast<std::uint8_t>(seed >> 16), static_cast<std::uint8_t>(seed >> 24),
                     static_cast<std::uint16_t>(seed * 2654435761u >> 16)};
}

// The size check is an ASSERT because the loop indexes both sides by the plain size. It leaves
// only this helper, so a caller that must stop has to look at HasFailure itself.
void ExpectSame(const Plain& plain, const List& list) {
    ASSERT_EQ(plain.size(), list.size());
    EXPECT_EQ(plain.empty(), list.empty());
    EXPECT_EQ(static_cast<std::size_t>(list.end() - list.begin()), list.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plain[i].location, list[i].location);
        EXPECT_EQ(plain[i].binding, list[i].binding);
        EXPECT_EQ(plain[i].format, list[i].format);
        EXPECT_EQ(plain[i].componentCount, list[i].componentCount);
        EXPECT_EQ(plain[i].offset, list[i].offset);
        // Indexing and data() have to agree on one contiguous block, whether the records lie in
        // place or outside.
        EXPECT_EQ(&list[i], list.data() + i);
    }
}

// Compares byte addresses: the records must start no earlier than the list object and end no later
// than it. For an empty list this checks the data pointer alone.
bool Inside(const List& list) {
    const auto* first = reinterpret_cast<const char*>(&list);
    const auto* records = reinterpret_cast<const char*>(list.data());
    return records >= first && records + list.size() * sizeof(Attribute) <= first + sizeof(List);
}

TEST(WexorPicaVertexAttributeList, HoldsWhatAVectorHoldsAfterTheSameOperations) {
    struct Step {
        const char* name;
        std::function<void(Plain&, List&, std::uint32_t)> apply;
    };
    // The moduli bound what a random seed can do while still crossing 16: resize gives 0 to 20
    // records, reserve asks for 0 to 39, and append_range adds 0 to 19, so the empty range is
    // covered too.
    const std::vector<Step> steps = {
        {"push_back", [](Plain& p, List& l, std::uint32_t s) { p.push_back(Make(s)), l.push_back(Make(s)); }},
        {"emplace_back", [](Plain& p, List& l, std::uint32_t) { p.emplace_back(), l.emplace_back(); }},
        {"resize", [](Plain& p, List& l, std::uint32_t s) { p.resize(s % 21), l.resize(s % 21); }},
        {"clear", [](Plain& p, List& l, std::uint32_t) { p.clear(), l.clear(); }},
        {"reserve", [](Plain& p, List& l, std::uint32_t s) { p.reserve(s % 40), l.reserve(s % 40); }},
        {"change one",
         [](Plain& p, List& l, std::uint32_t s) {
             // The comma keeps both writes under the one condition, which also keeps the modulo
             // from dividing by zero.
             if (!p.empty()) p[s % p.size()] = Make(s), l[s % l.size()] = Make(s);
         }},
        {"change last",
         [](Plain& p, List& l, std::uint32_t s) {
             if (!p.empty()) p.back() = Make(s), l.back() = Make(s);
         }},
        {"copy",
         [](Plain& p, List& l, std::uint32_t) {
             const List copy(l);
             // Emptied first, so a copy assignment that did nothing would show as lost records.
             // The copy is compared after serving as the source, which must leave it unchanged.
             l = List{};
             l = copy;
             ExpectSame(p, copy);
         }},
        {"move",
         [](Plain& p, List& l, std::uint32_t) {
             // The plain vector is not touched, since the list ends up with its own records again.
             // Both the move constructor and the move assignment must leave their source empty.
             List moved(std::move(l));
             EXPECT_TRUE(l.empty());
             ExpectSame(p, moved);
             l = std::move(moved);
             EXPECT_TRUE(moved.empty());
         }},
        {"append_range",
         [](Plain& p, List& l, std::uint32_t s) {
             Plain range;
             for (std::uint32_t i = 0; i < s % 20; ++i) {
                 range.push_back(Make(s + i));
             }
             p.insert(p.end(), range.begin(), range.end());
             l.append_range(range);
         }},
        {"append_range of 16",
         [](Plain& p, List& l, std::uint32_t s) {
             // Exactly the inline capacity: from an empty list it just fits, from one record or
             // more it has to spill.
             std::array<Attribute, 16> range;
             for (std::uint32_t i = 0; i < range.size(); ++i) {
                 range[i] = Make(s * 31u + i);
             }
             p.insert(p.end(), range.begin(), range.end());
             l.append_range(range);
         }},
        {"initializer list",
         [](Plain& p, List& l, std::uint32_t s) {
             p = {Make(s), Make(s + 1), Make(s + 2)};
             l = {Make(s), Make(s + 1), Make(s + 2)};
         }},
    };
    // Each step alone from every size around the inline capacity, then long random sequences.
    for (std::size_t start = 0; start <= 18; ++start) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.name) + " from " + std::to_string(start));
            Plain plain;
            List list;
            // The multiplier spreads the seeds, so the starting records differ from each other and
            // a wrong order shows.
            for (std::uint32_t i = 0; i < start; ++i) {
                plain.push_back(Make(i * 7919u + 1));
                list.push_back(Make(i * 7919u + 1));
            }
            // The pair is carried through all five seeds, so only the first application begins at
            // start records. With start 3 and seed 17 the resize step gets 20, past the inline
            // capacity.
            for (std::uint32_t seed : {0u, 5u, 16u, 17u, 20u}) {
                step.apply(plain, list, seed + static_cast<std::uint32_t>(start));
                ExpectSame(plain, list);
            }
        }
    }
    // The fixed seed repeats the same sequences on each run, so the run and step in the trace are
    // enough to find a failure again.
    std::mt19937 random(301);
    for (int run = 0; run < 50; ++run) {
        Plain plain;
        List list;
        for (int i = 0; i < 200; ++i) {
            const Step& step = steps[random() % steps.size()];
            SCOPED_TRACE(std::string(step.name) + " run " + std::to_string(run) + " step " + std::to_string(i));
            step.apply(plain, list, static_cast<std::uint32_t>(random()));
            ExpectSame(plain, list);
            // Once the two have diverged, the later steps would only repeat the failure.
            if (HasFailure()) return;
        }
    }
}

TEST(WexorPicaVertexAttributeList, KeepsUpToSixteenRecordsInsideItself) {
    List list;
    for (std::uint32_t i = 0; i < 16; ++i) {
        list.push_back(Make(i));
        EXPECT_TRUE(Inside(list)) << i;
    }
    // The seventeenth record no longer fits in place, so all records have to move out together.
    list.push_back(Make(16));
    EXPECT_FALSE(Inside(list));
    // Shrinking back to 16 must bring the records home; the loop below checks that they survived
    // both moves.
    list.resize(16);
    EXPECT_TRUE(Inside(list));
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(list[i].location, Make(i).location);
        EXPECT_EQ(list[i].offset, Make(i).offset);
    }
    // A copy that took over the source's data pointer would fail here, as its records would lie in
    // the other object.
    const List copy = list;
    EXPECT_TRUE(Inside(copy));
}

}  // namespace
}  // namespace wexor::test
