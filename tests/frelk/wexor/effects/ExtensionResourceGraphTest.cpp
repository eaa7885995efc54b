// The portable extension resource graph: every fault its compiler reports, the lifetimes and barriers it
// derives, and the binding table view that checks a pass's reads against what a renderer bound.
#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/extension/ExtensionResourceBinding.h"

namespace wexor::test {
namespace {

using namespace Frelk::Renderer;
using Access = ExtensionResourceAccess;

constexpr std::uint64_t kTag = 0x5445535452455321ull;

ExtensionResourceIdentity Id(std::uint64_t value) {
    return {kTag, value, 1};
}

// Resource 1 is imported with an initial barrier, 2 imported without, 3 and 4 graph-produced.
ExtensionResourceGraphInput BaseInput() {
    ExtensionResourceGraphInput input;
    input.resources = {{Id(1), false, true}, {Id(2), false, false}, {Id(3), true, false}, {Id(4), true, false}};
    return input;
}

ExtensionResourcePassDeclaration Pass(std::uint64_t id, std::vector<std::uint64_t> dependencies,
                                      std::vector<ExtensionResourceUse> uses) {
    return {id, "P" + std::to_string(id), std::move(dependencies), std::move(uses)};
}

TEST(ExtensionResourceGraphTest, ReportsEachDeclarationFault) {
    struct Row {
        const char* message;
        void (*edit)(ExtensionResourceGraphInput&);
    };
    const Row rows[] = {
        {"extension resource declaration has an invalid identity",
         [](auto& in) {
             in.resources.push_back({{kTag, 9, 0}, true, false});
         }},
        {"duplicate extension resource declaration",
         [](auto& in) {
             in.resources.push_back({Id(2), true, false});
         }},
        {"graph-produced resource requests an external initial barrier",
         [](auto& in) {
             in.resources.push_back({Id(9), true, true});
         }},
        {"extension resource graph has an invalid or duplicate pass id",
         [](auto& in) {
             in.passes = {Pass(1, {}, {}), Pass(1, {}, {})};
         }},
        {"extension resource graph has an invalid or duplicate pass id",
         [](auto& in) { in.passes = {Pass(0, {}, {})}; }},
        {"extension pass uses an undeclared resource: P1",
         [](auto& in) {
             in.passes = {Pass(1, {}, {{Id(9), Access::Read}})};
         }},
        {"duplicate resource use in extension pass: P1",
         [](auto& in) {
             in.passes = {Pass(1, {}, {{Id(1), Access::Read}, {Id(1), Access::Write}})};
         }},
        {"extension pass has a missing, repeated or unordered dependency: P1",
         [](auto& in) { in.passes = {Pass(1, {7}, {})}; }},
        {"extension pass has a missing, repeated or unordered dependency: P2",
         [](auto& in) {
             in.passes = {Pass(1, {}, {}), Pass(2, {1, 1}, {})};
         }},
        {"extension pass has a missing, repeated or unordered dependency: P1",
         [](auto& in) {
             in.passes = {Pass(1, {2}, {}), Pass(2, {}, {})};
         }},
        {"extension pass has a missing, repeated or unordered dependency: P1",
         [](auto& in) { in.passes = {Pass(1, {1}, {})}; }},
        {"extension pass reads a graph resource without a producer dependency: P2",
         [](auto& in) {
             in.passes = {Pass(1, {}, {{Id(3), Access::Write}}), Pass(2, {}, {{Id(3), Access::Read}})};
         }},
        {"extension pass reads a graph resource without a producer dependency: P1",
         [](auto& in) {
             in.passes = {Pass(1, {}, {{Id(3), Access::ReadWrite}})};
         }},
        {"extension resource has unordered writers: P2",
         [](auto& in) {
             in.passes = {Pass(1, {}, {{Id(2), Access::Write}}), Pass(2, {}, {{Id(2), Access::Write}})};
         }},
        {"extension graph has an invalid or duplicate export",
         [](auto& in) {
             in.passes = {Pass(1, {}, {{Id(3), Access::Write}})};
             in.exports = {Id(3), Id(3)};
         }},
        {"extension graph has an invalid or duplicate export", [](auto& in) { in.exports = {Id(9)}; }},
        {"extension graph has an invalid or duplicate export", [](auto& in) { in.exports = {{}}; }},
        {"extension graph exports a resource without a producer",
         [](auto& in) {
             in.passes = {Pass(1, {}, {{Id(2), Access::Read}})};
             in.exports = {Id(2)};
         }},
        {"extension graph export has no declared lifetime", [](auto& in) { in.exports = {Id(4)}; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        ExtensionResourceGraphInput input = BaseInput();
        row.edit(input);
        const CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
        EXPECT_EQ(graph.message, row.message);
    }
    EXPECT_EQ(CompileExtensionResourceGraph(BaseInput()).message, "");
}

TEST(ExtensionResourceGraphTest, ProducersAndWritersMayBeOrderedThroughOtherPasses) {
    ExtensionResourceGraphInput input = BaseInput();
    input.passes = {Pass(1, {}, {{Id(3), Access::Write}}), Pass(2, {1}, {}),
                    Pass(3, {2}, {{Id(3), Access::ReadWrite}})};
    input.exports = {Id(3)};
    const CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
    EXPECT_EQ(graph.message, "");
    EXPECT_EQ(graph.exports, std::vector<ExtensionResourceIdentity>{Id(3)});
}

TEST(ExtensionResourceGraphTest, DerivesLifetimesAndBarriersOfImportedProducedAndExportedResources) {
    ExtensionResourceGraphInput input = BaseInput();
    // P1 reads both imported resources and writes 3; P2 reads 3, reads 1 again and writes 4; P3 reads 3 and
    // read-writes 4, which is exported.
    input.passes = {
        Pass(11, {}, {{Id(1), Access::Read}, {Id(2), Access::Read}, {Id(3), Access::Write}}),
        Pass(12, {11}, {{Id(3), Access::Read}, {Id(1), Access::Read}, {Id(4), Access::Write}}),
        Pass(13, {11, 12}, {{Id(3), Access::Read}, {Id(4), Access::ReadWrite}}),
    };
    input.exports = {Id(4)};
    CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
    ASSERT_EQ(graph.message, "");
    EXPECT_EQ(graph.passCount, 3u);
    EXPECT_EQ(graph.lifetimes, (std::vector<ExtensionResourceLifetime>{
                                   {Id(1), 0, 1, 2, 0},
                                   {Id(2), 0, 0, 1, 0},
                                   {Id(3), 0, 2, 2, 1},
                                   {Id(4), 1, 2, 1, 2},
                               }));
    EXPECT_EQ(graph.barriers, (std::vector<ExtensionResourceBarrier>{
                                  // The initial barrier of resource 1; resource 2 asks for none.
                                  {Id(1), 0, false, 0, Access::Write, Access::Read},
                                  {Id(3), 0, true, 1, Access::Write, Access::Read},
                                  // P3's read of 3 follows a read: no barrier.
                                  {Id(4), 1, true, 2, Access::Write, Access::ReadWrite},
                              }));
    EXPECT_EQ(graph.exports, std::vector<ExtensionResourceIdentity>{Id(4)});

    CompiledExtensionResourceGraph kept;
    kept = std::move(graph);
    EXPECT_EQ(kept.lifetimes.size(), 4u);
    EXPECT_EQ(kept.barriers.size(), 3u);
}

TEST(ExtensionResourceGraphTest, AFaultLeavesNoDerivedLists) {
    ExtensionResourceGraphInput input = BaseInput();
    input.passes = {Pass(1, {}, {{Id(3), Access::Write}})};
    input.exports = {Id(4)};
    const CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
    EXPECT_EQ(graph.message, "extension graph export has no declared lifetime");
    EXPECT_TRUE(graph.lifetimes.empty());
    EXPECT_TRUE(graph.barriers.empty());
    EXPECT_TRUE(graph.exports.empty());
}

ExtensionResourceBinding Image(std::uint64_t value) {
    return {Id(value), kExtensionBindingImage, 0x494d47, 0x1000 + value, 1, 5, 37, 64, 32, 1};
}
ExtensionResourceBinding Semantic(std::uint64_t value) {
    return {Id(value), kExtensionBindingSemantic, 0x53454d, 0x2000 + value, 1, 5, 0, 0, 0, 0};
}

TEST(ExtensionResourceBindingTest, FindsOnlyWhollyBoundEntries) {
    struct Row {
        const char* name;
        ExtensionResourceBinding binding;
        bool bound;
    };
    const auto with = [](ExtensionResourceBinding binding, auto change) {
        change(binding);
        return binding;
    };
    const Row rows[] = {
        {"image", Image(1), true},
        {"semantic", Semantic(1), true},
        {"zero validity of the identity", with(Image(1), [](auto& b) { b.identity.validity = 0; }), false},
        {"no namespace", with(Image(1), [](auto& b) { b.namespaceTag = 0; }), false},
        {"no handle", with(Image(1), [](auto& b) { b.handle = 0; }), false},
        {"zero word", with(Image(1), [](auto& b) { b.validity = 0; }), false},
        {"image without width", with(Image(1), [](auto& b) { b.width = 0; }), false},
        {"image without final byte", with(Image(1), [](auto& b) { b.image = 0; }), false},
        {"semantic with a format", with(Semantic(1), [](auto& b) { b.format = 37; }), false},
        {"unknown kind", with(Image(1), [](auto& b) { b.kind = 3; }), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ExtensionResourceBindingTableView view(std::span<const ExtensionResourceBinding>(&row.binding, 1));
        EXPECT_EQ(row.binding.Bound(), row.bound);
        EXPECT_EQ(view.Find(Id(1)) != nullptr, row.bound);
        EXPECT_EQ(view.BoundCount(), row.bound ? 1u : 0u);
        EXPECT_EQ(view.Valid(), row.bound) << "a half-filled entry makes the table invalid";
    }
}

TEST(ExtensionResourceBindingTest, TableValidatesReadsAndRefusesDuplicates) {
    std::vector<ExtensionResourceBinding> bindings = {Image(1), {}, Semantic(2), {}};
    ExtensionResourceBindingTableView view(bindings);
    EXPECT_TRUE(view.Valid());
    EXPECT_EQ(view.BoundCount(), 2u);
    EXPECT_EQ(view.Find(ExtensionResourceIdentity{}), nullptr);
    EXPECT_EQ(view.Find(Id(2)), &bindings[2]);
    const std::vector<ExtensionResourceUse> uses = {
        {Id(1), Access::Read}, {Id(3), Access::ReadWrite}, {Id(2), Access::Write}, {Id(2), Access::Read}};
    EXPECT_EQ(view.ValidateReads(uses), (ExtensionResourceReadValidation{3, 2, 1}));
    bindings[3] = Image(2);
    EXPECT_FALSE(ExtensionResourceBindingTableView(bindings).Valid()) << "identity 2 bound twice";
}

}  // namespace
}  // namespace wexor::test
