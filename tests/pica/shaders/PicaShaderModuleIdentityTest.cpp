#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "runtime/pica/shaders/PicaShaderModuleIdentity.h"

namespace {

// Two one-byte flags ordered byte by byte, as the program maps' output layouts are.
struct Layout {
    std::uint8_t first = 0;
    std::uint8_t second = 0;

    auto operator<=>(const Layout&) const = default;
};

using Identity = Frelk::RendererDuomar::PicaShaderModuleIdentity<Layout>;

// Sets member `index` of the identity, in the documented order with the layout's two bytes last.
constexpr std::size_t kMembers = 10;
void SetMember(Identity& identity, std::size_t index, std::uint64_t value) {
    std::uint64_t* const words[] = {&identity.vertex.source_id,        &identity.vertex.secondary_hash,
                                    &identity.vertex.source_size,      &identity.fragment.source_id,
                                    &identity.fragment.secondary_hash, &identity.fragment.source_size};
    if (index < 6) {
        *words[index] = value;
    } else if (index == 6) {
        identity.descriptorSchemaVersion = static_cast<std::uint32_t>(value);
    } else if (index == 7) {
        identity.marker = static_cast<std::uint8_t>(value);
    } else if (index == 8) {
        identity.outputLayout.first = static_cast<std::uint8_t>(value);
    } else {
        identity.outputLayout.second = static_cast<std::uint8_t>(value);
    }
}

Identity WithMember(std::size_t index, std::uint64_t value) {
    Identity identity;
    SetMember(identity, index, value);
    return identity;
}

void ExpectAgreesWithThreeWay(const Identity& a, const Identity& b) {
    EXPECT_EQ(a < b, (a <=> b) < 0);
    EXPECT_EQ(b < a, (b <=> a) < 0);
    EXPECT_EQ(a == b, (a <=> b) == 0);
}

// The maps order programs by operator< and find them by ==, which must give the three-way order exactly: for each
// member, smaller, equal and larger values, the largest values of each width (compared unsigned), and a later member
// that disagrees with the earlier one that decides.
TEST(PicaShaderModuleIdentity, LessThanIsTheThreeWayOrder) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t values[] = {0, 1, 2, 0x80, 0xFF, 0xFFFF'FFFFull, 1ull << 63, kMax};
    for (std::size_t member = 0; member < kMembers; ++member) {
        for (const std::uint64_t x : values) {
            for (const std::uint64_t y : values) {
                SCOPED_TRACE(testing::Message() << "member " << member << ": " << x << " against " << y);
                ExpectAgreesWithThreeWay(WithMember(member, x), WithMember(member, y));
            }
        }
        for (std::size_t later = member + 1; later < kMembers; ++later) {
            SCOPED_TRACE(testing::Message() << "member " << member << " before member " << later);
            Identity smaller = WithMember(member, 0);
            SetMember(smaller, later, kMax);
            const Identity larger = WithMember(member, 1);
            EXPECT_TRUE(smaller < larger);
            ExpectAgreesWithThreeWay(smaller, larger);
        }
    }
}

// Random identities over a few values per member, so that most pairs tie on a run of leading members
// before one decides; a map keyed by them iterates in the three-way order and finds each of them.
TEST(PicaShaderModuleIdentity, RandomIdentitiesOrderAsTheThreeWayFormDoes) {
    std::mt19937_64 random(311);
    const std::uint64_t values[] = {0, 7, std::numeric_limits<std::uint64_t>::max()};
    std::vector<Identity> identities;
    for (int i = 0; i < 400; ++i) {
        Identity identity;
        for (std::size_t member = 0; member < kMembers; ++member) {
            SetMember(identity, member, values[random() % 3]);
        }
        identities.push_back(identity);
    }
    for (const Identity& a : identities) {
        for (const Identity& b : identities) {
            ASSERT_EQ(a < b, (a <=> b) < 0);
            ASSERT_EQ(a == b, (a <=> b) == 0);
        }
    }
    std::map<Identity, std::size_t> table;
    for (std::size_t i = 0; i < identities.size(); ++i) {
        table.emplace(identities[i], i);
    }
    const Identity* previous = nullptr;
    for (const auto& [identity, index] : table) {
        if (previous != nullptr) {
            EXPECT_TRUE((*previous <=> identity) < 0);
        }
        previous = &identity;
    }
    for (const Identity& identity : identities) {
        const auto found = table.find(identity);
        ASSERT_NE(found, table.end());
        EXPECT_EQ(identities[found->second], identity);
    }
}

}  // namespace
