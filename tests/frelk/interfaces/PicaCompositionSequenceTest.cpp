// Which composition sequences a backend may compile, and the message of each refusal.

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace {

using Frelk::RendererDuomar::CheckPicaCompositionSequence;
using Frelk::RendererDuomar::PicaCompositionDrawReference;
using Frelk::RendererDuomar::PicaCompositionPurpose;
using Frelk::RendererDuomar::PicaCompositionSequenceView;

// Builds a draw that passes every check by itself: a non-zero identity, a 400 by 240 target and
// layer 1 in the scene domain. Only the identity varies, so draws that share target, domain and
// layer are shown to be acceptable together.
PicaCompositionDrawReference SceneDraw(std::uint64_t drawId) {
    PicaCompositionDrawReference draw;
    draw.drawId = drawId;
    draw.target = {2, 0x18300000, 0x18400000, 400, 240, 0, 3};
    draw.domain = 1;
    draw.layer = 1;
    draw.provenance = 1;
    return draw;
}

// One deviation from a well-formed sequence. The edit may change the view and the references, but
// not usefully the view's draws pointer, which the loop sets afterwards. The refusal is compared
// as the full text, so rewording a message means changing it here too.
struct SequenceCase {
    const char* name;
    std::function<void(PicaCompositionSequenceView&, std::vector<PicaCompositionDrawReference>&)> edit;
    const char* refusal;  // null: accepted
};

// Each row starts from the same accepted sequence of three draws, so a refusal can only come from
// its edit.
TEST(PicaCompositionSequence, WellFormedSequencesAreAcceptedAndEachContradictionNamed) {
    using Draws = std::vector<PicaCompositionDrawReference>;
    using View = PicaCompositionSequenceView;
    // The layer rows together mark out the rule. The scene, domain 1, takes layers 1 to 3 and
    // refuses 4 and 5; the user interface, domain 2, takes 4 and refuses 2. Layer 0 is accepted
    // even for the unknown domain 7, while layer 3 in domain 0 is not.
    const std::vector<SequenceCase> cases = {
        {"three scene draws", [](View&, Draws&) {}, nullptr},
        {"schema 4", [](View& v, Draws&) { v.schema = 4; }, "native PICA composition sequence schema is unsupported"},
        {"identity 0", [](View& v, Draws&) { v.sequenceId = 0; },
         "native PICA composition sequence identity is missing"},
        {"the largest identity", [](View& v, Draws&) { v.sequenceId = std::numeric_limits<std::uint64_t>::max(); },
         nullptr},
        {"purpose 2", [](View& v, Draws&) { v.purpose = static_cast<PicaCompositionPurpose>(2); },
         "native PICA composition purpose is unsupported"},
        {"an empty presentation", [](View&, Draws& d) { d.clear(); }, "native PICA composition sequence has no draws"},
        {"an empty dependency flush",
         [](View& v, Draws& d) {
             // The same empty list is refused for a presentation; only the purpose makes it
             // acceptable here.
             d.clear();
             v.purpose = PicaCompositionPurpose::DependencyFlush;
         },
         nullptr},
        {"a count without references",
         [](View& v, Draws& d) {
             d.clear();
             v.purpose = PicaCompositionPurpose::DependencyFlush;
             // The count must not be 3, or the loop would replace it with the real size 0 and this
             // row would repeat the empty flush above. With 2 the view claims draws while its
             // pointer is null.
             v.drawCount = 2;
         },
         "native PICA composition sequence has no draws"},
        {"draw identity 0", [](View&, Draws& d) { d[1].drawId = 0; },
         "native PICA composition sequence has an invalid draw identity"},
        {"a repeated draw identity with everything else different",
         [](View&, Draws& d) {
             // The replacement is valid by itself, since layer 4 belongs to domain 2. That leaves
             // the shared identity 7 as the only ground for refusal: a different target, domain or
             // layer does not make a repeat acceptable.
             d[2] = SceneDraw(d[0].drawId);
             d[2].target.colorAddress = 0x18500000;
             d[2].domain = 2;
             d[2].layer = 4;
             d[2].sourcePc = 0x00123456;
         },
         "native PICA composition sequence has an invalid draw identity"},
        {"a repeated draw identity in a dependency flush",
         [](View& v, Draws& d) {
             // Gives the identities 7, 9, 9. The purpose allows an empty sequence but does not
             // relax the identity rule.
             d[1].drawId = d[2].drawId;
             v.purpose = PicaCompositionPurpose::DependencyFlush;
         },
         "native PICA composition sequence has an invalid draw identity"},
        {"width 0", [](View&, Draws& d) { d[2].target.width = 0; },
         "native PICA composition sequence has an invalid target extent"},
        {"height 0", [](View&, Draws& d) { d[0].target.height = 0; },
         "native PICA composition sequence has an invalid target extent"},
        {"layer 4 in the scene", [](View&, Draws& d) { d[1].layer = 4; },
         "native PICA composition layer contradicts its domain"},
        {"layer 2 in the user interface", [](View&, Draws& d) { d[1].domain = 2, d[1].layer = 2; },
         "native PICA composition layer contradicts its domain"},
        {"layer 3 of an unknown domain", [](View&, Draws& d) { d[1].domain = 0, d[1].layer = 3; },
         "native PICA composition layer contradicts its domain"},
        {"layer 5 in the scene", [](View&, Draws& d) { d[1].layer = 5; },
         "native PICA composition layer contradicts its domain"},
        {"layer 0 in the user interface", [](View&, Draws& d) { d[1].domain = 2, d[1].layer = 0; }, nullptr},
        {"layer 0 of domain 7", [](View&, Draws& d) { d[1].domain = 7, d[1].layer = 0; }, nullptr},
        {"layer 4 in the user interface", [](View&, Draws& d) { d[1].domain = 2, d[1].layer = 4; }, nullptr},
        {"layers 2 and 3 in the scene", [](View&, Draws& d) { d[1].layer = 2, d[2].layer = 3; }, nullptr},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PicaCompositionDrawReference> draws = {SceneDraw(7), SceneDraw(8), SceneDraw(9)};
        PicaCompositionSequenceView view;
        view.schema = 5;
        view.sequenceId = 41;
        view.purpose = PicaCompositionPurpose::Presentation;
        view.drawCount = 3;
        c.edit(view, draws);
        // The view follows the edited references, unless the edit set a count of its own.
        view.draws = draws.empty() ? nullptr : draws.data();
        // Three doubles as the mark of an untouched count. A cleared list thus becomes count 0,
        // while a count of 2 set by an edit survives.
        if (view.drawCount == 3) {
            view.drawCount = draws.size();
        }
        // A marker rather than an empty string, so that a message written on success would be
        // noticed.
        std::string error = "untouched";
        const bool accepted = CheckPicaCompositionSequence(view, &error);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(accepted) << error;
            EXPECT_EQ(error, "untouched");
        } else {
            EXPECT_FALSE(accepted);
            EXPECT_EQ(error, c.refusal);
        }
        // The message is optional: a null pointer must change nothing about the verdict. Asking
        // again also shows that the first check left nothing behind that alters the second.
        EXPECT_EQ(CheckPicaCompositionSequence(view, nullptr), accepted);
    }
}

// A repeated draw identity is refused in every order the identities come in, rising or not, and none is
// refused without one: checked against a set over ids drawn from a small range, so repeats are common.
TEST(PicaCompositionSequence, RepeatedDrawIdentitiesAreFoundInAnyOrder) {
    // Comparing neighbours would not be enough: {1, 2, 3, 1} and {2, 9, 4, 6, 8, 10, 9} repeat an
    // identity at a distance. {1, 3, 2, 4} falls once without a repeat and must be accepted.
    const std::vector<std::vector<std::uint64_t>> orders = {
        {7},          {7, 8},       {8, 7},       {7, 7},       {1, 2, 3, 4, 5},        {1, 2, 3, 3, 4},
        {5, 4, 3, 2}, {5, 4, 4, 2}, {1, 3, 2, 4}, {1, 2, 3, 1}, {2, 9, 4, 6, 8, 10, 9}, {3, 4, 5, 1, 2}};
    std::vector<std::vector<std::uint64_t>> cases = orders;
    // The seed is fixed and the raw output is reduced with a remainder, not with a library
    // distribution whose results may differ between implementations. The same 400 lists therefore
    // appear on every run.
    std::mt19937_64 random(20270103);
    for (int i = 0; i < 400; ++i) {
        // The length is 1 to 12, never 0: an empty presentation would be refused for another
        // reason.
        std::vector<std::uint64_t> ids(1 + random() % 12);
        // Identities start at 1 because 0 is refused with the very message expected for a repeat.
        std::uint64_t next = 1 + random() % 4;
        for (std::uint64_t& id : ids) {
            // Mostly rising by one or two, now and then anything in the range.
            id = random() % 5 == 0 ? 1 + random() % 20 : next;
            // From 4 the next value is 5 or 6, so a run without jumps has no repeat. After a jump
            // back the run can climb through values already used, which produces repeats that are
            // not neighbours.
            next = id + 1 + random() % 2;
        }
        cases.push_back(ids);
    }
    for (const std::vector<std::uint64_t>& ids : cases) {
        std::vector<PicaCompositionDrawReference> draws;
        for (const std::uint64_t id : ids) {
            draws.push_back(SceneDraw(id));
        }
        PicaCompositionSequenceView view;
        view.schema = 5;
        view.sequenceId = 41;
        view.purpose = PicaCompositionPurpose::Presentation;
        // Taken only after the last push_back, which may move the elements and leave an earlier
        // pointer dangling.
        view.draws = draws.data();
        view.drawCount = draws.size();
        // The independent answer: a set drops duplicates, so {1, 2, 3, 3, 4} shrinks from five to
        // four and counts as repeated.
        const bool repeated = std::set<std::uint64_t>(ids.begin(), ids.end()).size() != ids.size();
        std::string error;
        EXPECT_EQ(CheckPicaCompositionSequence(view, &error), !repeated) << testing::PrintToString(ids);
        EXPECT_EQ(error, repeated ? "native PICA composition sequence has an invalid draw identity" : "")
            << testing::PrintToString(ids);
    }
}

}  // namespace
