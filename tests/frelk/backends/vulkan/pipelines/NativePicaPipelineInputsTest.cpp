// The inputs a draw's pipeline record is looked up by, against the description and identity the record is
// found by: over random draws, programs and frames, each changed in one thing at a time (every field the
// description or identity reads, and fields they do not), equal inputs always come with the same identity
// and the same failure, and the fields neither reads are no inputs. Draws with more vertex input than the
// record holds are not captured, and only the written vertex input is compared. The program's memo
// answers only for equal inputs in its own generation and keeps the last two.
#include "frelk/backends/vulkan/pipelines/NativePicaPipelineInputs.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NriPicaGraphicsPipelineDesc.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelineView.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelines.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"
#include "frelk/interfaces/PicaDrawView.h"

namespace wexor::test {
namespace {

using Frelk::NativePicaPipelineInputs;
using Frelk::NativePicaShaderProgram;
using Frelk::RendererDuomar::PicaDevicePipelineRecord;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaShaderSourceIdentity;
using Frelk::RendererDuomar::PicaVertexAttributeView;
using Frelk::RendererDuomar::PicaVertexBindingView;

// One look-up: the draw with the storage its vertex input points into, the program and the frame.
struct LookUp {
    // Its two vertex spans point into the vectors below, so a look-up must not be copied member by
    // member; the copy goes through the assignment, which ends in Point().
    PicaDrawView view;
    std::vector<PicaVertexBindingView> bindings;
    std::vector<PicaVertexAttributeView> attributes;
    // Shared by all bindings of the look-up. The "vertexBytes" row writes one of these 16 bytes,
    // which the look-up must not notice.
    std::array<std::uint8_t, 16> vertices{};
    NativePicaShaderProgram program;
    // From here to the depth format, the frame's part goes into the description only; the identity
    // sees it through what the description holds.
    std::uint8_t attachments = 0;
    bool writesReactiveMask = false;
    bool outlineOcclusionOnly = false;
    std::uint32_t sampleCount = 1;
    // Neither of the two formats the "depthFormat" row picks, so the first use of that row on a
    // look-up certainly changes it.
    VkFormat depthFormat = VK_FORMAT_D24_UNORM_S8_UINT;
    // The one frame value that the description is not given: PlainKey hands it to the identity
    // alone.
    bool dynamicRendering = false;

    LookUp() = default;
    // Declaring a copy means there is no implicit move, so a look-up returned by value is either
    // built in place or copied here. Both leave its spans in its own storage.
    LookUp(const LookUp& other) { *this = other; }
    LookUp& operator=(const LookUp& other) {
        view = other.view;
        bindings = other.bindings;
        attributes = other.attributes;
        vertices = other.vertices;
        // The program is copied field by field, and what is not listed keeps this look-up's value.
        // A program field that a new row of Changes() writes has to be listed here too, or `after
        // = before` loses it.
        program.vertexIdentity = other.program.vertexIdentity;
        program.fragmentIdentity = other.program.fragmentIdentity;
        program.nriFragmentIdentity = other.program.nriFragmentIdentity;
        program.nriFragmentReady = other.program.nriFragmentReady;
        program.outputLayout = other.program.outputLayout;
        program.fragmentOutputs = other.program.fragmentOutputs;
        program.uber = other.program.uber;
        attachments = other.attachments;
        writesReactiveMask = other.writesReactiveMask;
        outlineOcclusionOnly = other.outlineOcclusionOnly;
        sampleCount = other.sampleCount;
        depthFormat = other.depthFormat;
        dynamicRendering = other.dynamicRendering;
        // Must come last: until here the view copied above still spans the other look-up's
        // vectors, and a change to this one would not be seen through its view.
        Point();
        return *this;
    }
    // The view's spans into this look-up's own storage.
    void Point() {
        // A span holds an address and a count, so this has to run again after anything that adds,
        // removes or reassigns elements. Changing a field of an element in place needs no new
        // call.
        for (PicaVertexBindingView& binding : bindings) {
            binding.bytes = vertices;
        }
        view.vertexBindings = bindings;
        view.vertexAttributes = attributes;
    }
};

// What the plain look-up finds the record by: the identity bytes, or the failure's text.
std::string PlainKey(const LookUp& l) {
    // Either call below may throw for an invalid code. The text then takes the identity's place,
    // so two draws refused for the same reason count as equal.
    try {
        Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc desc;
        Frelk::DescribeNativePicaDrawPipeline(l.view, l.program, l.attachments, l.writesReactiveMask,
                                              l.outlineOcclusionOnly, l.sampleCount, l.depthFormat, desc);
        // The identity may lie in this buffer, so its bytes are copied into the returned string
        // before the buffer goes.
        std::vector<std::uint8_t> bytes;
        const std::span<const std::uint8_t> identity =
            Frelk::BuildNativePicaDrawIdentityInto(l.view, l.program, desc, l.dynamicRendering, bytes);
        // Built from a range, so zero bytes are kept and the length counts. The prefix keeps
        // identity bytes from ever equalling a failure's text.
        return "identity:" + std::string(identity.begin(), identity.end());
    } catch (const std::exception& failure) {
        return std::string("failure:") + failure.what();
    }
}

// Made with every byte set, so that the bytes past what a capture writes can be read.
NativePicaPipelineInputs Inputs(const LookUp& l) {
    NativePicaPipelineInputs inputs{};
    // Has to succeed for every look-up made here: a random one has at most 2 bindings and 2
    // attributes, one more change makes 3, and the record takes 16 of each.
    EXPECT_TRUE(Frelk::CaptureNativePicaPipelineInputs(Frelk::NativePicaPipelineView(l.view), l.program, l.attachments,
                                                       l.writesReactiveMask, l.outlineOcclusionOnly, l.sampleCount,
                                                       l.depthFormat, l.dynamicRendering, inputs));
    return inputs;
}

class Random {
public:
    // The seed fixes the engine's sequence, so a failing round comes back on the next run with the
    // same standard library.
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // 0 .. bound - 1
    std::uint32_t Below(std::uint32_t bound) {
        // The distribution includes both ends, hence the minus one. The bound must be at least 1,
        // as 0 would wrap to the full 32-bit range; callers that pass a size rely on a vector that
        // is not empty.
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine_);
    }
    bool Flip() { return Below(2) == 1; }
    // A code that is valid but now and then one past the valid ones.
    std::uint8_t Code(std::uint32_t count) { return static_cast<std::uint8_t>(Below(16) == 0 ? count : Below(count)); }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Below(256)); }
    // Three parts of 1 to 3 each give 27 identities, few enough that a change sometimes draws the
    // one already there, and none has a zero part. Braces evaluate from left to right, so the
    // draws keep their order.
    PicaShaderSourceIdentity Identity() { return {1 + Below(3), 1 + Below(3), 1 + Below(3)}; }

private:
    std::mt19937 engine_;
};

// One thing of a look-up changed at random; `identity` tells whether the identity can change with it.
struct Change {
    // Names the row in the messages of a failed check.
    const char* name;
    bool identity;
    // May write back the value that was there, so one call need not change anything. It must leave
    // at least one binding and one attribute, and call Point() when it changes how many there are.
    std::function<void(LookUp&, Random&)> apply;
};

const std::vector<Change>& Changes() {
    // Built once and kept in this order. RandomLookUp draws a coin for each row, so adding or
    // moving a row shifts all random draws after it.
    static const std::vector<Change> changes = {
        {"topology", true, [](LookUp& l, Random& r) { l.view.topology = r.Code(4); }},
        {"cullMode", true, [](LookUp& l, Random& r) { l.view.cullMode = static_cast<std::uint8_t>(r.Below(3)); }},
        {"flipped", true, [](LookUp& l, Random&) { l.view.flipped = !l.view.flipped; }},
        {"colorWriteMask", true, [](LookUp& l, Random& r) { l.view.colorWriteMask = r.Byte(); }},
        {"fragmentOperationMode", true,
         [](LookUp& l, Random& r) { l.view.fragmentOperationMode = static_cast<std::uint8_t>(r.Below(4)); }},
        {"logicOperation", true, [](LookUp& l, Random& r) { l.view.logicOperation = r.Code(16); }},
        {"blendEnabled", true, [](LookUp& l, Random&) { l.view.blendEnabled = !l.view.blendEnabled; }},
        {"blendColorEquation", true, [](LookUp& l, Random& r) { l.view.blendColorEquation = r.Code(5); }},
        {"blendAlphaEquation", true, [](LookUp& l, Random& r) { l.view.blendAlphaEquation = r.Code(5); }},
        {"blendSourceColor", true, [](LookUp& l, Random& r) { l.view.blendSourceColor = r.Code(15); }},
        {"blendDestinationColor", true, [](LookUp& l, Random& r) { l.view.blendDestinationColor = r.Code(15); }},
        {"blendSourceAlpha", true, [](LookUp& l, Random& r) { l.view.blendSourceAlpha = r.Code(15); }},
        {"blendDestinationAlpha", true, [](LookUp& l, Random& r) { l.view.blendDestinationAlpha = r.Code(15); }},
        {"alphaTestEnabled", true, [](LookUp& l, Random&) { l.view.alphaTestEnabled = !l.view.alphaTestEnabled; }},
        {"depthTestEnabled", true, [](LookUp& l, Random&) { l.view.depthTestEnabled = !l.view.depthTestEnabled; }},
        {"depthWriteEnabled", true, [](LookUp& l, Random&) { l.view.depthWriteEnabled = !l.view.depthWriteEnabled; }},
        {"depthCompare", true, [](LookUp& l, Random& r) { l.view.depthCompare = r.Code(8); }},
        {"stencilEnabled", true, [](LookUp& l, Random&) { l.view.stencilEnabled = !l.view.stencilEnabled; }},
        {"stencilFunction", true, [](LookUp& l, Random& r) { l.view.stencilFunction = r.Code(8); }},
        {"stencilReference", true, [](LookUp& l, Random& r) { l.view.stencilReference = r.Byte(); }},
        {"stencilInputMask", true, [](LookUp& l, Random& r) { l.view.stencilInputMask = r.Byte(); }},
        {"stencilWriteMask", true, [](LookUp& l, Random& r) { l.view.stencilWriteMask = r.Byte(); }},
        {"stencilFailOperation", true, [](LookUp& l, Random& r) { l.view.stencilFailOperation = r.Code(8); }},
        {"stencilDepthFailOperation", true, [](LookUp& l, Random& r) { l.view.stencilDepthFailOperation = r.Code(8); }},
        {"stencilPassOperation", true, [](LookUp& l, Random& r) { l.view.stencilPassOperation = r.Code(8); }},
        {"binding", true, [](LookUp& l, Random& r) { l.bindings[r.Below(l.bindings.size())].binding = r.Code(4); }},
        {"stride", true,
         [](LookUp& l, Random& r) {
             // Strides from 4 to 32 in steps of 4.
             l.bindings[r.Below(l.bindings.size())].stride = static_cast<std::uint16_t>(4 + 4 * r.Below(8));
         }},
        {"perInstance", true,
         [](LookUp& l, Random& r) {
             PicaVertexBindingView& binding = l.bindings[r.Below(l.bindings.size())];
             binding.perInstance = !binding.perInstance;
         }},
        {"bindingCount", true,
         [](LookUp& l, Random& r) {
             // The last binding is never removed, since other rows pick one with Below(size). With
             // a single binding no coin is drawn and one is added.
             if (l.bindings.size() > 1 && r.Flip()) {
                 l.bindings.pop_back();
             } else {
                 l.bindings.push_back({r.Code(4), 16, false, {}});
             }
             // The vector may have moved and its count has changed, so the view's span is stale
             // until it is taken again. This also gives a new binding its bytes.
             l.Point();
         }},
        {"attributeLocation", true,
         [](LookUp& l, Random& r) { l.attributes[r.Below(l.attributes.size())].location = r.Code(16); }},
        {"attributeBinding", true,
         [](LookUp& l, Random& r) { l.attributes[r.Below(l.attributes.size())].binding = r.Code(4); }},
        {"attributeFormat", true,
         [](LookUp& l, Random& r) { l.attributes[r.Below(l.attributes.size())].format = r.Code(4); }},
        {"attributeComponents", true,
         [](LookUp& l, Random& r) {
             l.attributes[r.Below(l.attributes.size())].componentCount = static_cast<std::uint8_t>(1 + r.Below(4));
         }},
        {"attributeOffset", true,
         [](LookUp& l, Random& r) {
             l.attributes[r.Below(l.attributes.size())].offset = static_cast<std::uint16_t>(4 * r.Below(4));
         }},
        {"attributeCount", true,
         [](LookUp& l, Random& r) {
             // Keeps one attribute at least, for the same reason as the bindings.
             if (l.attributes.size() > 1 && r.Flip()) {
                 l.attributes.pop_back();
             } else {
                 l.attributes.push_back({r.Code(16), 0, 3, 4, 0});
             }
             l.Point();
         }},
        {"vertexIdentity", true, [](LookUp& l, Random& r) { l.program.vertexIdentity = r.Identity(); }},
        {"fragmentIdentity", true, [](LookUp& l, Random& r) { l.program.fragmentIdentity = r.Identity(); }},
        {"nriFragmentIdentity", true, [](LookUp& l, Random& r) { l.program.nriFragmentIdentity = r.Identity(); }},
        {"nriFragmentReady", true,
         [](LookUp& l, Random&) { l.program.nriFragmentReady = !l.program.nriFragmentReady; }},
        {"outputLayout", true,
         [](LookUp& l, Random& r) {
             auto& layout = l.program.outputLayout;
             // Pointers into this look-up's own layout, so that one draw can pick among members
             // that are not an array.
             std::uint8_t* flags[] = {&layout.scene_domain_blended_overlay,
                                      &layout.scene_domain_normal_overlay,
                                      &layout.scene_domain_ambient_overlay,
                                      &layout.scene_domain_transparent_depth_overlay,
                                      &layout.scene_domain_albedo_overlay,
                                      &layout.writes_ambient_guide,
                                      &layout.writes_fog_guide,
                                      &layout.writes_outline_geometry_guide,
                                      &layout.writes_face_normal_guide,
                                      &layout.writes_diffuse_albedo_guide};
             // The bound must equal the number of pointers above, ten.
             std::uint8_t& flag = *flags[r.Below(10)];
             // Toggles between 0 and 1, so this row changes the layout each time it is applied.
             flag = flag != 0 ? 0 : 1;
         }},
        {"fragmentOutputs", true, [](LookUp& l, Random& r) { l.program.fragmentOutputs = r.Byte(); }},
        {"attachments", true, [](LookUp& l, Random& r) { l.attachments = r.Byte(); }},
        {"writesReactiveMask", true, [](LookUp& l, Random&) { l.writesReactiveMask = !l.writesReactiveMask; }},
        {"outlineOcclusionOnly", true, [](LookUp& l, Random&) { l.outlineOcclusionOnly = !l.outlineOcclusionOnly; }},
        {"sampleCount", true, [](LookUp& l, Random& r) { l.sampleCount = 1u << r.Below(4); }},
        {"depthFormat", true,
         [](LookUp& l, Random& r) { l.depthFormat = r.Flip() ? VK_FORMAT_D32_SFLOAT_S8_UINT : VK_FORMAT_D16_UNORM; }},
        {"dynamicRendering", true, [](LookUp& l, Random&) { l.dynamicRendering = !l.dynamicRendering; }},
        // What neither the description nor the identity reads.
        {"viewport", false, [](LookUp& l, Random& r) { l.view.viewportWidth = static_cast<float>(r.Below(400)); }},
        {"blendConstant", false,
         [](LookUp& l, Random& r) { l.view.blendConstantColor[r.Below(4)] = static_cast<float>(r.Below(9)) / 8; }},
        {"scissor", false, [](LookUp& l, Random& r) { l.view.scissorX2 = static_cast<std::uint16_t>(r.Below(400)); }},
        {"alphaTest", false, [](LookUp& l, Random& r) { l.view.alphaTestReference = r.Byte(); }},
        {"shaderKeys", false, [](LookUp& l, Random& r) { l.view.fragmentShaderKey = r.Below(1000); }},
        {"vertexBytes", false, [](LookUp& l, Random& r) { l.vertices[r.Below(16)] = r.Byte(); }},
        {"uber", false, [](LookUp& l, Random&) { l.program.uber = l.program.uber != 0 ? 0 : 1; }},
    };
    return changes;
}

LookUp RandomLookUp(Random& r) {
    LookUp l;
    // One binding and one attribute to begin with, because the rows that pick an element need one
    // to exist.
    l.bindings = {{0, 16, false, {}}};
    l.attributes = {{0, 0, 3, 4, 0}};
    // Needed even though two rows call it themselves: when both are skipped, nothing else would
    // point the view at these vectors.
    l.Point();
    for (const Change& change : Changes()) {
        // Each row is applied with a chance of one half, in table order, including the rows that
        // are no inputs.
        if (r.Flip()) {
            change.apply(l, r);
        }
    }
    // Most draws pass every check; otherwise most would fail on one invalid code.
    if (r.Below(4) != 0) {
        // In three of four look-ups the codes are overwritten with valid ones. Binding and
        // attribute codes are left alone, so a location of 16 or a binding of 4 can still occur
        // there.
        l.view.topology = static_cast<std::uint8_t>(r.Below(2));
        l.view.logicOperation = static_cast<std::uint8_t>(r.Below(16));
        // One bound serves all eleven codes: 0 to 4 is valid for the blend equations, which have
        // the fewest values with 5, and so also for the 8 compare and stencil codes and the 15
        // blend factors.
        for (std::uint8_t* code :
             {&l.view.blendColorEquation, &l.view.blendAlphaEquation, &l.view.depthCompare, &l.view.stencilFunction,
              &l.view.stencilFailOperation, &l.view.stencilDepthFailOperation, &l.view.stencilPassOperation,
              &l.view.blendSourceColor, &l.view.blendDestinationColor, &l.view.blendSourceAlpha,
              &l.view.blendDestinationAlpha}) {
            *code = static_cast<std::uint8_t>(r.Below(5));
        }
        // Set whether or not its row was applied, so that these look-ups never keep the default
        // identity.
        l.program.nriFragmentIdentity = r.Identity();
    }
    return l;
}

TEST(NativePicaPipelineInputsTest, EqualInputsFindTheSameIdentityAndEveryChangingFieldChangesThem) {
    // One generator runs through the whole table, so the draws of a row depend on the rows before
    // it.
    Random random(20270102);
    for (const Change& change : Changes()) {
        int identityChanges = 0;
        for (int round = 0; round < 300; ++round) {
            // Constant, so that the change can reach only the copy.
            const LookUp before = RandomLookUp(random);
            LookUp after = before;
            change.apply(after, random);
            const bool sameInputs = Frelk::SameNativePicaPipelineInputs(Inputs(before), Inputs(after));
            // Also compares failures: a change from a valid draw to a refused one, or from one
            // reason to another, counts as a change.
            const bool sameIdentity = PlainKey(before) == PlainKey(after);
            // Checked in this direction only. Equal inputs with different identities would hand a
            // draw the wrong record, whereas different inputs with one identity only miss the
            // short cut.
            if (sameInputs) {
                ASSERT_TRUE(sameIdentity) << change.name << " changed the identity but not the inputs";
            }
            if (!sameIdentity) {
                ++identityChanges;
            }
            // With equal inputs the check above has already required the same identity, so such a
            // row is shown to matter to neither.
            if (!change.identity) {
                EXPECT_TRUE(sameInputs) << change.name << " is no input of the look-up";
            }
        }
        // Without one visible change in 300 rounds the row would pass while testing nothing, for
        // example if its field were lost in the copy.
        if (change.identity) {
            EXPECT_GT(identityChanges, 0) << change.name << ": the table does not show what it is there for";
        }
    }
}

TEST(NativePicaPipelineInputsTest, ADrawWithMoreVertexInputThanTheRecordHoldsIsNotCaptured) {
    struct Case {
        std::size_t bindings;
        std::size_t attributes;
        bool captured;
    };
    // Both counts at the limit of 16, then one past it on each side while the other is small, so
    // that each limit is tested alone, then no vertex input at all, which is captured.
    const std::array<Case, 4> cases = {{{16, 16, true}, {17, 1, false}, {1, 17, false}, {0, 0, true}}};
    for (const Case& c : cases) {
        LookUp l;
        // All elements are alike, with the same binding number and location. The capture is
        // expected to go by the counts and not to refuse duplicates.
        l.bindings.assign(c.bindings, PicaVertexBindingView{0, 16, false, {}});
        l.attributes.assign(c.attributes, PicaVertexAttributeView{0, 0, 3, 4, 0});
        l.Point();
        NativePicaPipelineInputs inputs{};
        // Only the answer is checked. No description is made from these look-ups, so the undefined
        // depth format does no harm.
        EXPECT_EQ(Frelk::CaptureNativePicaPipelineInputs(Frelk::NativePicaPipelineView(l.view), l.program, 0, false,
                                                         false, 1, VK_FORMAT_UNDEFINED, false, inputs),
                  c.captured)
            << c.bindings << " bindings, " << c.attributes << " attributes";
    }
}

// Vertex input bytes past the counts are left as they were and compared by nobody; the last written
// byte, an attribute's offset, is.
TEST(NativePicaPipelineInputsTest, OnlyTheWrittenVertexInputIsCompared) {
    Random random(7);
    LookUp l = RandomLookUp(random);
    // Two captures of one look-up, equal before the bytes below are changed, so each result comes
    // from those changes alone.
    NativePicaPipelineInputs left = Inputs(l);
    NativePicaPipelineInputs right = Inputs(l);
    // Size() counts the fixed part and the vertex input that was written; without the fixed part
    // this is the index of the first byte not written.
    const std::size_t written = left.Size() - sizeof(NativePicaPipelineInputs::Fixed);
    // Stops the test here if the record is full, since the next line uses the count as an index.
    ASSERT_LT(written, left.vertexInput.size());
    // One more than the other side's byte, wrapping from 255 to 0, so the two differ whatever was
    // there.
    left.vertexInput[written] = static_cast<std::uint8_t>(right.vertexInput[written] + 1);
    left.vertexInput.back() = static_cast<std::uint8_t>(right.vertexInput.back() + 1);
    EXPECT_TRUE(Frelk::SameNativePicaPipelineInputs(left, right));
    // Flipping one bit always changes the byte, for example 8 to 12. The index is valid because a
    // random look-up has at least one binding and one attribute.
    right.vertexInput[written - 1] ^= 4;
    EXPECT_FALSE(Frelk::SameNativePicaPipelineInputs(left, right));
}

TEST(NativePicaPipelineInputsTest, TheMemoAnswersEqualInputsOfItsGenerationAndKeepsTheLastTwo) {
    Random random(11);
    std::array<NativePicaPipelineInputs, 3> inputs;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        LookUp l = RandomLookUp(random);
        // Attachments are an input, so 0, 1 and 2 make the three captures differ even if the
        // random draws were alike.
        l.attachments = static_cast<std::uint8_t>(i);
        inputs[i] = Inputs(l);
    }
    // Only the addresses matter: the memo has to give back the very record it was handed, so the
    // array must stay in place while the memo is asked.
    std::array<PicaDevicePipelineRecord, 3> records;
    Frelk::NativePicaPipelineMemo memo;
    EXPECT_EQ(memo.Find(inputs[0], 0), nullptr) << "an entry never filled answers nothing";
    // Both are filled in generation 5, which takes up the two entries the memo has.
    memo.Remember(inputs[0], records[0], 5);
    memo.Remember(inputs[1], records[1], 5);
    struct Case {
        std::size_t inputs;
        std::uint64_t generation;
        // Null where the memo is expected to have no answer.
        const PicaDevicePipelineRecord* record;
    };
    // Two hits, then inputs never remembered, then known inputs asked for in generation 6, where a
    // record from generation 5 must not be given.
    const std::array<Case, 4> beforeThird = {{
        {0, 5, &records[0]}, {1, 5, &records[1]}, {2, 5, nullptr}, {0, 6, nullptr},  // the table was cleared since
    }};
    for (const Case& c : beforeThird) {
        EXPECT_EQ(memo.Find(inputs[c.inputs], c.generation), c.record) << c.inputs << " in " << c.generation;
    }
    // A third entry pushes one out. The first was both filled and answered before the second, so
    // it is the one to go.
    memo.Remember(inputs[2], records[2], 5);
    const std::array<Case, 3> afterThird = {{{0, 5, nullptr}, {1, 5, &records[1]}, {2, 5, &records[2]}}};
    for (const Case& c : afterThird) {
        EXPECT_EQ(memo.Find(inputs[c.inputs], c.generation), c.record) << c.inputs << " after the third";
    }
}

TEST(NativePicaPipelineInputsTest, EveryGenerationIsNew) {
    const std::uint64_t first = Frelk::NewNativePicaPipelineGeneration();
    const std::uint64_t second = Frelk::NewNativePicaPipelineGeneration();
    // Zero is never handed out as the first generation, so it can stand for none.
    EXPECT_NE(first, 0u);
    // Asks only for a larger number, not for the next one, so generations taken elsewhere in the
    // process do not disturb the test.
    EXPECT_GT(second, first);
}

}  // namespace
}  // namespace wexor::test
