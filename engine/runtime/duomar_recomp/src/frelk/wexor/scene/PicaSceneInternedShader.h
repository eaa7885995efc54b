#pragma once
// The checks of a shader against the program its catalog entry already holds. Nearly every draw names
// programs that are interned, so these run inline where a record resolves its programs; only a key the
// catalog does not hold yet leaves for the out-of-line path that interns it.
#include <string_view>

#include "frelk/wexor/scene/PicaSceneFrameImpl.h"
#include "frelk/wexor/scene/PicaSceneLayoutEquality.h"

namespace Frelk::Wexor {

// A layout given with a program that is already interned: adopted when the program has none, else it must
// be the one the program has. A given layout equal to the stored one changes nothing whether it is valid or
// not, so the common case (the draw gives the layout its program holds) needs no validity check at all.
[[gnu::always_inline]] inline bool MergePicaSceneFragmentLayout(RendererDuomar::PicaShaderHookLayout& stored,
                                                                const RendererDuomar::PicaShaderHookLayout* given,
                                                                std::string_view text) {
    if (given == nullptr || SamePicaFragmentHookLayout(stored, *given) || !given->ValidFor(text)) {
        return true;
    }
    if (!stored.ValidFor(text)) {
        stored = *given;
        return true;
    }
    return false;
}

// The same merge for the program's vertex layout, whose validity for its text the entry keeps; a layout
// given for a text of the program's length is valid for the draw's text exactly when it is for the
// program's (validity reads the text's length only). `givenValid` is set when a layout is given.
[[gnu::always_inline]] inline bool MergePicaSceneVertexLayout(PicaSceneCachedShader& cached,
                                                              const RendererDuomar::PicaVertexShaderHookLayout* given,
                                                              bool& givenValid) {
    if (given == nullptr) {
        return true;
    }
    RendererDuomar::PicaVertexShaderHookLayout& stored = cached.program->vertexHookLayout;
    if (SamePicaVertexHookLayout(stored, *given)) {
        givenValid = cached.vertexLayoutValid;
        return true;
    }
    givenValid = given->ValidFor(cached.program->source);
    if (!givenValid) {
        return true;
    }
    if (!cached.vertexLayoutValid) {
        stored = *given;
        cached.vertexLayoutValid = true;
        return true;
    }
    return false;
}

// `ResolveShader` for a stage whose key found `cached`: its program, after the text and the given layouts
// (at most one, of the stage's kind) were checked against it; null with `status` ShaderConflict when they
// contradict it. `*vertexLayoutValid` is set as `ResolveShader` sets it.
[[gnu::always_inline]] inline const RendererDuomar::PicaSceneShaderProgram* ResolveInternedPicaSceneShader(
    PicaSceneCachedShader& cached, std::string_view text,
    const RendererDuomar::PicaShaderSourceIdentity& sourceIdentity,
    const RendererDuomar::PicaVertexShaderHookLayout* vertexGiven,
    const RendererDuomar::PicaShaderHookLayout* fragmentGiven, PicaSceneRecordStatus& status, bool* vertexLayoutValid) {
    // The same text has the program's length: the entry's identity was computed from the program's text.
    const bool sameText = PicaSceneShaderIdentityComplete(sourceIdentity)
                              ? sourceIdentity == cached.sourceIdentity && sourceIdentity.source_size == text.size()
                              : text == cached.program->source;
    bool givenValid = false;
    const bool layouts =
        sameText && MergePicaSceneVertexLayout(cached, vertexGiven, givenValid) &&
        MergePicaSceneFragmentLayout(cached.program->fragmentHookLayout, fragmentGiven, cached.program->source);
    if (!layouts) {
        status = PicaSceneRecordStatus::ShaderConflict;
        return nullptr;
    }
    if (vertexLayoutValid != nullptr && vertexGiven != nullptr) {
        *vertexLayoutValid = givenValid;
    }
    return cached.program.get();
}

inline const RendererDuomar::PicaSceneShaderProgram* PicaSceneFrame::FindOrInternShader(
    RendererDuomar::PicaSceneShaderStage stage, std::uint64_t identity, std::string_view text,
    const RendererDuomar::PicaShaderSourceIdentity& sourceIdentity,
    const RendererDuomar::PicaVertexShaderHookLayout* vertexGiven,
    const RendererDuomar::PicaShaderHookLayout* fragmentGiven, PicaSceneRecordStatus& status, bool* vertexLayoutValid) {
    if (PicaSceneCachedShader* entry = impl_->FindShader({stage, identity}); entry != nullptr) {
        return ResolveInternedPicaSceneShader(*entry, text, sourceIdentity, vertexGiven, fragmentGiven, status,
                                              vertexLayoutValid);
    }
    return InternShader(stage, identity, text, sourceIdentity, vertexGiven, fragmentGiven, status, vertexLayoutValid);
}

}  // namespace Frelk::Wexor
