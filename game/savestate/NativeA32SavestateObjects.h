#pragma once

// The five live emulation objects a state file holds, behind one seam: the save captures them, the load
// takes rollback copies and restores them in one fixed order. The live adapters forward to the real
// objects; tests drive the save and load orchestration through fakes of the same interface, so that a
// capture that throws or a rollback that fails can be shown without a crafted machine.

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace WexorNativeGame {

class NativeA32DmrHostServices;
class NativeA32DspHle;
class NativeA32Process;
class WexorNativePicaFrontend;
class WexorNativePicaSubmissionQueue;

// In the order of the document's sections, of every capture and of every restore.
enum class NativeA32StateObject : std::uint8_t { Process, DmrHost, PicaFrontend, PicaSubmission, Dsp };

inline constexpr std::array<NativeA32StateObject, 5> kNativeA32StateObjects = {
    NativeA32StateObject::Process, NativeA32StateObject::DmrHost, NativeA32StateObject::PicaFrontend,
    NativeA32StateObject::PicaSubmission, NativeA32StateObject::Dsp};

// The document's key of the object's section: "process", "dmr_host", "pica_frontend", "pica_submission",
// "dsp_hle".
const char* NativeA32StateObjectKey(NativeA32StateObject object);

// What a save reads.
class NativeA32SavestateCapture {
public:
    virtual ~NativeA32SavestateCapture() = default;
    // No queued draws, completions, display transfers or memory fills.
    virtual bool IsQuiescent() const = 0;
    // The object's own state document; may throw.
    virtual nlohmann::json CaptureState(NativeA32StateObject object) const = 0;
};

// What a load also changes.
class NativeA32SavestateObjects : public NativeA32SavestateCapture {
public:
    // False with the object's message; may throw.
    virtual bool RestoreState(NativeA32StateObject object, const nlohmann::json& state, std::string* error) = 0;
};

class LiveNativeA32SavestateCapture final : public NativeA32SavestateCapture {
public:
    LiveNativeA32SavestateCapture(const NativeA32Process& process, const NativeA32DmrHostServices& services,
                                  const WexorNativePicaFrontend& frontend, const WexorNativePicaSubmissionQueue& queue,
                                  const NativeA32DspHle& dsp);
    bool IsQuiescent() const override;
    nlohmann::json CaptureState(NativeA32StateObject object) const override;

private:
    const NativeA32Process& process_;
    const NativeA32DmrHostServices& services_;
    const WexorNativePicaFrontend& frontend_;
    const WexorNativePicaSubmissionQueue& queue_;
    const NativeA32DspHle& dsp_;
};

class LiveNativeA32SavestateObjects final : public NativeA32SavestateObjects {
public:
    LiveNativeA32SavestateObjects(NativeA32Process& process, NativeA32DmrHostServices& services,
                                  WexorNativePicaFrontend& frontend, WexorNativePicaSubmissionQueue& queue,
                                  NativeA32DspHle& dsp);
    bool IsQuiescent() const override;
    nlohmann::json CaptureState(NativeA32StateObject object) const override;
    // The host services are restored against the process, as their kernel objects refer to its threads.
    bool RestoreState(NativeA32StateObject object, const nlohmann::json& state, std::string* error) override;

private:
    LiveNativeA32SavestateCapture capture_;
    NativeA32Process& process_;
    NativeA32DmrHostServices& services_;
    WexorNativePicaFrontend& frontend_;
    WexorNativePicaSubmissionQueue& queue_;
    NativeA32DspHle& dsp_;
};

}  // namespace WexorNativeGame
