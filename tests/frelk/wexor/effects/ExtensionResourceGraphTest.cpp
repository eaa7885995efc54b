// The portable extension resource graph: every fault its compiler reports, the lifetimes and barriers it
// derives, and the binding table view that checks a pass's reads against what a renderer bound.
#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/extension/ExtensionResourceBinding.h"

namespace wexor::test {
namespace {

using namespace Frelk::Renderer;
using Access = ExtensionResourceAccess;

// The tag only has to be nonzero, so that a fault in an identity comes from the field a test
// changes.
constexpr std::uint64_t kTag = 0x5445535452455321ull;

ExtensionResourceIdentity Id(std::uint64_t value) {
    return {kTag, value, 1};
}

// Resource 1 is imported with an initial barrier, 2 imported without, 3 and 4 graph-produced.
ExtensionResourceGraphInput BaseInput() {
    // There are no passes and no exports, and this input compiles without error, so a message in
    // the fault table comes from the row's edit. Value 9 is left undeclared for the rows that need
    // an unknown resource.
    ExtensionResourceGraphInput input;
    input.declarations = {{Id(1), false, 1}, {Id(2), false, 0}, {Id(3), true, 0}, {Id(4), true, 0}};
    return input;
}

// The name is built from the id, so the expected messages end in P1 or P2 and show which pass was
// blamed.
ExtensionResourcePassDeclaration Pass(std::uint64_t id, std::vector<std::uint64_t> dependencies,
                                      std::vector<ExtensionResourceUse> uses) {
    return {id, "P" + std::to_string(id), std::move(dependencies), std::move(uses)};
}

TEST(ExtensionResourceGraphTest, ReportsEachDeclarationFault) {
    struct Row {
        const char* message;
        // A plain function pointer accepts only lambdas without captures, so each edit must work
        // from its argument and the names at namespace scope.
        void (*edit)(ExtensionResourceGraphInput&);
    };
    const Row rows[] = {
        {"extension resource declaration has an invalid identity",
         [](auto& in) {
             in.declarations.push_back({{kTag, 9, 0}, true, 0});
         }},
        {"duplicate extension resource declaration",
         [](auto& in) {
             // The production flag differs from that of the existing entry for 2, which shows that
             // the identity alone makes a duplicate.
             in.declarations.push_back({Id(2), true, 0});
         }},
        {"graph-produced resource requests an external initial barrier",
         [](auto& in) {
             in.declarations.push_back({Id(9), true, 1});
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
             // The two accesses differ, yet a pass may list a resource only once; reading and
             // writing it in one pass takes a single ReadWrite use.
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
             // The writer comes first in the list, but the second pass doesn't depend on it.
             // Position alone does not establish a producer.
             in.passes = {Pass(1, {}, {{Id(3), Access::Write}}), Pass(2, {}, {{Id(3), Access::Read}})};
         }},
        {"extension pass reads a graph resource without a producer dependency: P1",
         [](auto& in) {
             // The pass's own write doesn't provide the content it reads, so a first ReadWrite of
             // a graph-produced resource is refused.
             in.passes = {Pass(1, {}, {{Id(3), Access::ReadWrite}})};
         }},
        {"extension resource has unordered writers: P2",
         [](auto& in) {
             // Resource 2 is imported, so reading it needs no producer, but two writes to it must
             // still be ordered by a dependency.
             in.passes = {Pass(1, {}, {{Id(2), Access::Write}}), Pass(2, {}, {{Id(2), Access::Write}})};
         }},
        {"extension graph has an invalid or duplicate export",
         [](auto& in) {
             // The pass writes resource 3 so that the first export is accepted and the repeat is
             // the only fault.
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
        {"extension graph exports a resource without a producer", [](auto& in) { in.exports = {Id(4)}; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        ExtensionResourceGraphInput input = BaseInput();
        // Each row edits a new copy of the base input, so faults don't build up from row to row.
        row.edit(input);
        const CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
        EXPECT_EQ(graph.error, row.message);
    }
    // The unedited input is the control: if it failed by itself, rows expecting that same message
    // would prove nothing.
    EXPECT_EQ(CompileExtensionResourceGraph(BaseInput()).error, "");
}

TEST(ExtensionResourceGraphTest, ProducersAndWritersMayBeOrderedThroughOtherPasses) {
    ExtensionResourceGraphInput input = BaseInput();
    // P3 names only P2, which doesn't touch resource 3. Its ReadWrite needs P1 both as producer
    // and as earlier writer, so the one use exercises both checks through the indirect dependency.
    input.passes = {Pass(1, {}, {{Id(3), Access::Write}}), Pass(2, {1}, {}),
                    Pass(3, {2}, {{Id(3), Access::ReadWrite}})};
    input.exports = {Id(3)};
    const CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
    EXPECT_EQ(graph.error, "");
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
    // The graph is not const because it is moved from at the end of the test.
    CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
    ASSERT_EQ(graph.error, "");
    // The ids 11 to 13 differ from the indexes 0 to 2, so a table filled with ids would not match.
    // Resource 4 has one read by a pass and one from the export, two writes, and a last pass
    // raised from 2 to 3.
    EXPECT_EQ(graph.passCount, 3u);
    // Resource 4 is exported: its lifetime ends at the pass count and the export counts as a read.
    EXPECT_EQ(graph.lifetimes, (std::vector<ExtensionResourceLifetime>{
                                   {Id(1), 0, 1, 2, 0},
                                   {Id(2), 0, 0, 1, 0},
                                   {Id(3), 0, 2, 2, 1},
                                   {Id(4), 1, 3, 2, 2},
                               }));
    // Barriers follow the pass order and, within a pass, the order of uses. The second read of
    // resource 1, in the middle pass, follows a read and so adds nothing after the initial
    // barrier.
    EXPECT_EQ(graph.barriers, (std::vector<ExtensionResourceBarrier>{
                                  // The initial barrier of resource 1; resource 2 asks for none.
                                  {Id(1), std::nullopt, 0, Access::Write, Access::Read},
                                  {Id(3), 0, 1, Access::Write, Access::Read},
                                  // P3's read of 3 follows a read: no barrier.
                                  {Id(4), 1, 2, Access::Write, Access::ReadWrite},
                              }));
    EXPECT_EQ(graph.exports, std::vector<ExtensionResourceIdentity>{Id(4)});

    CompiledExtensionResourceGraph kept;
    // The tables must survive a move assignment. Only the destination is examined afterwards,
    // since the source is left in an unspecified state.
    kept = std::move(graph);
    EXPECT_EQ(kept.lifetimes.size(), 4u);
    EXPECT_EQ(kept.barriers.size(), 3u);
}

TEST(ExtensionResourceGraphTest, AnUnusedExportHasNoProducerAndIsNotAccepted) {
    ExtensionResourceGraphInput input = BaseInput();
    input.passes = {Pass(1, {}, {{Id(3), Access::Write}})};
    // The order matters: 3 is accepted before 4 fails. Resource 4 is declared but used by no pass.
    input.exports = {Id(3), Id(4)};
    const CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
    EXPECT_EQ(graph.error, "extension graph exports a resource without a producer");
    // A failed compilation can leave accepted exports behind, so a filled export list does not
    // mean success; the error has to be tested.
    EXPECT_EQ(graph.exports, std::vector<ExtensionResourceIdentity>{Id(3)}) << "only the exports before the fault";
}

using Kind = ExtensionResourceBindingKind;

// This is a wholly bound image entry from which the tests take single fields away. The handle
// varies with the value, so entries for different resources refer to different objects.
ExtensionResourceBinding Image(std::uint64_t value) {
    return {Id(value), Kind::Image, {0x494d47, 0x1000 + value, 1}, 5, 37, 64, 32, 1};
}
// A semantic object has no format or dimensions, so these fields stay zero. A nonzero format is
// enough to make the entry count as unbound.
ExtensionResourceBinding Semantic(std::uint64_t value) {
    return {Id(value), Kind::SemanticObject, {0x53454d, 0x2000 + value, 1}, 5, 0, 0, 0, 0};
}

TEST(ExtensionResourceBindingTest, FindsOnlyWhollyBoundEntries) {
    struct Row {
        const char* name;
        ExtensionResourceBinding binding;
        bool bound;
    };
    // The binding is taken by value, so each row changes its own copy and differs from a whole
    // entry in just the named field.
    const auto with = [](ExtensionResourceBinding binding, auto change) {
        change(binding);
        return binding;
    };
    // For a semantic object only bit 0 of the image flag matters: 3 has it set and is refused, 2
    // does not and is bound. An image is bound even with the flag at zero. An unknown kind is not
    // treated as empty, so it makes the table invalid.
    const Row rows[] = {
        {"image", Image(1), true},
        {"semantic", Semantic(1), true},
        {"zero version of the resource", with(Image(1), [](auto& b) { b.resource.version = 0; }), false},
        {"no object namespace", with(Image(1), [](auto& b) { b.object.namespaceTag = 0; }), false},
        {"no handle", with(Image(1), [](auto& b) { b.object.handle = 0; }), false},
        {"zero object version", with(Image(1), [](auto& b) { b.object.version = 0; }), false},
        {"image without width", with(Image(1), [](auto& b) { b.width = 0; }), false},
        {"image without its image flag", with(Image(1), [](auto& b) { b.imageFlag = 0; }), true},
        {"semantic with a format", with(Semantic(1), [](auto& b) { b.format = 37; }), false},
        {"semantic with bit 0 of the image flag", with(Semantic(1), [](auto& b) { b.imageFlag = 3; }), false},
        {"semantic with other image flag bits", with(Semantic(1), [](auto& b) { b.imageFlag = 2; }), true},
        {"unknown kind", with(Image(1), [](auto& b) { b.kind = static_cast<Kind>(3); }), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The span covers the row's own binding without copying it, so the view must not outlive
        // the row.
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
    // The table holds default entries whose identities equal this one. They must not be found, or
    // an incomplete identity would seem to be bound.
    EXPECT_EQ(view.Find(ExtensionResourceIdentity{}), nullptr);
    EXPECT_EQ(view.Find(Id(2)), &bindings[2]);
    const std::vector<ExtensionResourceUse> uses = {
        {Id(1), Access::Read}, {Id(3), Access::ReadWrite}, {Id(2), Access::Write}, {Id(2), Access::Read}};
    // The three numbers are reads, bound and unbound. Uses 1, 3 and 2 count as reads, with
    // ReadWrite included; 3 has no entry, which leaves two bound and one missing. The plain write
    // of 2 is not counted.
    EXPECT_EQ(view.ValidateReads(uses), (ExtensionResourceReadValidation{3, 2, 1}));
    bindings[3] = Image(2);
    EXPECT_FALSE(ExtensionResourceBindingTableView(bindings).Valid()) << "identity 2 bound twice";
    // With identity 2 at indexes 2 and 3, the earlier entry is returned.
    EXPECT_EQ(ExtensionResourceBindingTableView(bindings).Find(Id(2)), &bindings[2])
        << "Find does not depend on the table being valid";
}

TEST(ExtensionResourceBindingTest, EmptyEntriesAreIgnoredWhateverTheyHold) {
    ExtensionResourceBinding garbage = Image(1);
    // Only the kind changes; the identity, object and sizes stay filled in. The entry must still
    // be skipped, unlike an unknown kind or a half-filled image, which would make the table
    // invalid.
    garbage.kind = Kind::Empty;
    const std::vector<ExtensionResourceBinding> bindings = {garbage, Semantic(2)};
    const ExtensionResourceBindingTableView view(bindings);
    EXPECT_TRUE(view.Valid());
    EXPECT_EQ(view.BoundCount(), 1u);
    EXPECT_EQ(view.Find(Id(1)), nullptr);
    // Two reads, one bound and one not; the write is not examined.
    const std::vector<ExtensionResourceUse> uses = {
        {Id(2), Access::Read}, {Id(1), Access::Read}, {Id(2), Access::Write}, {Id(2), static_cast<Access>(7)}};
    // The access value 7 is neither a read nor a read-write, so it is passed over like the write.
    // Of the two remaining uses, 2 is bound and 1 is not, because its only entry is marked empty.
    EXPECT_EQ(view.ValidateReads(uses), (ExtensionResourceReadValidation{2, 1, 1}));
    EXPECT_EQ(view.ValidateReads({}), (ExtensionResourceReadValidation{}));
}

}  // namespace
}  // namespace wexor::test
