#pragma once

// The console's operating system as the guest process sees it: supervisor calls, kernel objects and the
// handle table that names them, the queues of blocked threads, and the system services reached through
// SendSyncRequest. Each system service answers in a file of its own (<service>/<Name>Service.cpp) through a
// handler of the ServiceRequestHandler shape, dispatched by session type in HandleSendSyncRequest; the
// handler reads the request header and hands each command to a function of its own (ServiceRequest.h).
// Everything runs on the thread that runs the guest.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/process/NativeA32HostServices.h"
#include "runtime/services/dsp/DspServiceState.h"
#include "runtime/services/gsp/GspServiceState.h"
#include "runtime/services/hid/HidSharedMemory.h"
#include "runtime/services/hid/HidState.h"
#include "runtime/services/kernel/HandleTable.h"
#include "runtime/services/kernel/NativeA32DmrHostConfig.h"
#include "runtime/services/kernel/NativeA32DmrSvcEvent.h"
#include "runtime/services/kernel/NativeA32DmrSvcEventHistory.h"
#include "runtime/services/hid/Y2rConversion.h"

namespace WexorNativeGame {

class FsSaveArchive;
class FsSaveFile;
class NativeA32DmrFile;
class NativeA32Memory;
class NativeA32Process;
struct WexorGspCommandPacket;
enum class WexorPicaInterruptId : std::uint8_t;

class NativeA32DmrHostServices : public NativeA32HostServices {
public:
    class RomFsBackingFile;

    struct KernelObject {
        std::string type;                              // kind and purpose, e.g. "event:guest"
        std::optional<std::uint32_t> thread_id;        // "thread" objects
        std::optional<std::uint32_t> owner_thread_id;  // mutexes; empty while free
        std::uint32_t recursion_count = 0;
        std::int64_t available_count = 0;  // events 1/0, semaphores their count, mutexes 1 when free
        std::uint32_t reset_type = 0;      // events: 0 one-shot, 1 sticky, 2 pulse (as sticky)
        std::filesystem::path file_path;
        std::uint64_t file_offset = 0;
        std::uint64_t file_size = 0;  // file window size; shared memory block size
        std::uint32_t file_open_mode = 0;
        bool file_closed = false;
        std::shared_ptr<NativeA32DmrFile> backing_file;
        std::shared_ptr<RomFsBackingFile> romfs_backing_file;
        std::shared_ptr<FsSaveFile> save_file;        // save files without a backend, once a request needed it
        std::optional<std::uint32_t> mapped_address;  // shared memory once mapped
    };

    struct HandleRecord {
        std::uint32_t handle = 0;
        std::shared_ptr<KernelObject> object;
    };

    struct SynchronizationWaiter {
        std::vector<std::shared_ptr<KernelObject>> objects;  // in the order the guest listed them
        NativeA32Process* process = nullptr;
        std::uint32_t thread_id = 0;
        bool wait_all = false;
    };

    struct ArbiterWaiter {
        std::shared_ptr<KernelObject> arbiter;
        NativeA32Process* process = nullptr;
        std::uint32_t thread_id = 0;
        std::uint32_t address = 0;
    };

    struct SleepWaiter {
        NativeA32Process* process = nullptr;
        std::uint32_t thread_id = 0;
        std::uint64_t wake_tick = 0;
    };

    struct RuntimeProfileCounters {
        std::uint64_t gsp_trigger_command_queue_calls = 0;
        std::uint64_t gsp_trigger_command_queue_nanoseconds = 0;
        std::uint64_t gsp_command_packets = 0;
        std::uint64_t gsp_command_list_bytes = 0;
        std::uint64_t gsp_command_list_read_nanoseconds = 0;
        std::uint64_t gsp_pica_frontend_submit_nanoseconds = 0;
        std::uint64_t fs_unserved_requests = 0;
        std::uint64_t romfs_stream_open_calls = 0;
        std::uint64_t romfs_read_calls = 0;
        std::uint64_t romfs_read_bytes = 0;
        std::uint64_t romfs_read_nanoseconds = 0;
    };

    static constexpr std::uint32_t kCurrentThreadHandle = 0xFFFF8000u;
    static constexpr std::uint32_t kCurrentProcessHandle = 0xFFFF8001u;
    static constexpr std::uint32_t kCommandBufferOffset = 0x80;  // from the thread pointer
    static constexpr std::uint32_t kCommandBufferWords = 64;
    // The console's answer when the handle table has no room for a handle a call would hand out.
    static constexpr std::uint32_t kOutOfHandlesResult = 0xD8600413;

    explicit NativeA32DmrHostServices(NativeA32DmrHostConfig config);
    ~NativeA32DmrHostServices() override;
    NativeA32DmrHostServices(const NativeA32DmrHostServices&) = delete;
    NativeA32DmrHostServices& operator=(const NativeA32DmrHostServices&) = delete;
    // Member-wise: the target releases what it holds and takes everything of the source.
    NativeA32DmrHostServices& operator=(NativeA32DmrHostServices&&) noexcept;

    NativeA32HostResult HandleSvc(std::uint32_t svc, wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                  NativeA32HostContext& context) override;

    // Handles and kernel objects. CreateHandle answers 0 when the table is full (see HandleRoom).
    std::uint32_t CreateHandle(const std::string& type, std::optional<std::uint32_t> thread_id = std::nullopt);
    std::uint32_t CreateHandle(std::shared_ptr<KernelObject> object);
    std::size_t HandleRoom() const { return handles_.Room(); }
    HandleRecord* LookupHandle(std::uint32_t handle);
    const HandleRecord* LookupHandle(std::uint32_t handle) const;
    bool IsHandleType(std::uint32_t handle, std::string_view type) const;
    std::optional<std::string> LookupHandleType(std::uint32_t handle) const;
    bool CloseHandle(std::uint32_t handle);
    bool IsKernelObjectReady(const KernelObject& object, std::uint32_t thread_id,
                             const NativeA32Process* process) const;
    void AcquireKernelObject(KernelObject& object, std::uint32_t thread_id);
    // The synchronization wake pass: run after anything signals an object.
    void WakeSynchronizationWaiters();

    // Emulated time and the other wait queues (NativeA32DmrWaits.cpp). Time moves only through
    // AdvanceSystemTicks; it wakes the sleepers that fall due and counts due DSP audio frames.
    void AdvanceSystemTicks(std::uint64_t delta);
    void WakeSleepWaiters();
    // The earliest wake tick of the sleep queue (the first such sleeper on ties); empty when nobody sleeps.
    std::optional<std::uint64_t> NextSleepWakeTick() const;
    std::size_t PendingSleepCount() const { return sleep_waiters_.size(); }
    const std::vector<SleepWaiter>& SleepWaiters() const { return sleep_waiters_; }
    const std::vector<SynchronizationWaiter>& SynchronizationWaiters() const { return synchronization_waiters_; }
    const std::vector<ArbiterWaiter>& ArbiterWaiters() const { return arbiter_waiters_; }
    // Completes a finite SleepThread inside a synchronous guest-function call by jumping time to its wake tick.
    bool CompleteSynchronousWait(std::uint32_t svc, const NativeA32HostResult& result,
                                 wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                 NativeA32HostContext& context, std::string* error) override;
    // Records the fallback and faults: nothing in this runtime executes an instruction no tier has.
    NativeA32HostResult HandleFallback(wexor::recomp::a32::FallbackReason reason, std::uint32_t pc,
                                       const wexor::recomp::a32::PackedOp& op, wexor::recomp::a32::GuestState& state,
                                       NativeA32Memory& memory) override;

    static bool IsMutexType(std::string_view type) { return type.starts_with("mutex:"); }
    static bool IsSemaphoreType(std::string_view type) { return type.starts_with("semaphore:"); }
    static bool IsEventType(std::string_view type) { return type.starts_with("event:"); }
    static bool IsSharedMemoryType(std::string_view type) { return type.starts_with("shared_memory:"); }
    static bool IsSessionType(std::string_view type) { return type.starts_with("client_session:"); }

    // Read-only accessors.
    const NativeA32DmrHostConfig& Config() const { return config_; }
    std::uint64_t SystemTicks() const { return system_ticks_; }
    std::uint32_t FallbackPc() const { return fallback_pc_; }
    wexor::recomp::a32::FallbackReason FallbackReason() const { return fallback_reason_; }
    std::uint32_t FallbackRawOperation() const { return fallback_raw_operation_; }
    RuntimeProfileCounters RuntimeProfile() const { return runtime_profile_; }
    const std::vector<NativeA32DmrSvcEvent>& SvcEvents() const { return history_.Events(); }
    const std::map<std::string, std::uint64_t>& IpcNameCounts() const { return history_.IpcNameCounts(); }
    std::uint64_t SvcEventCount() const { return history_.TotalEventCount(); }
    const std::vector<HandleRecord>& Handles() const { return handles_.Records(); }

    // gsp::Gpu (GspService.cpp): interrupts relayed to the guest, framebuffers, PICA pass-throughs.
    bool QueueGspInterrupt(NativeA32Memory& memory, std::uint8_t id);
    bool SetGspFramebuffer(std::uint32_t screen, std::uint32_t active_slot, std::uint32_t left, std::uint32_t right,
                           std::uint32_t stride, std::uint32_t format, std::uint32_t shown_slot);
    bool ApplyGspFramebufferUpdate(NativeA32Memory& memory, std::uint32_t screen);
    bool SignalVBlank(NativeA32Memory& memory);
    bool SignalPicaInterrupt(NativeA32Memory& memory, WexorPicaInterruptId id);
    std::optional<NativeA32DmrGspFramebuffer> Framebuffer(std::uint32_t screen) const;
    std::optional<NativeA32DmrGspFramebuffer> TopFramebuffer() const { return Framebuffer(0); }
    std::optional<NativeA32DmrGspFramebuffer> BottomFramebuffer() const { return Framebuffer(1); }
    bool HasPicaBackend() const { return config_.pica_frontend != nullptr; }
    bool WritePicaHardwareRegisters(std::uint32_t base, const std::vector<std::uint32_t>& words,
                                    const std::vector<std::uint32_t>& masks, std::string* error);
    bool SubmitPicaGspCommand(const WexorGspCommandPacket& packet, const std::vector<std::uint32_t>& command_list,
                              NativeA32DmrPicaSubmissionResult* result, std::string* error);
    bool TakePicaPendingInterrupts(std::vector<std::uint8_t>* interrupts, std::string* error);
    bool LcdForceBlack() const { return lcd_force_black_; }
    std::uint32_t GspPriority() const { return gsp_priority_; }
    std::uint32_t GspPriorityWithRights() const { return gsp_priority_with_rights_; }

    // dsp::DSP (DspService.cpp).
    std::uint32_t TakePendingDspAudioFrames();
    bool SignalDspAudioFrame();
    bool SignalDspInterrupt(std::uint32_t type, std::uint32_t channel);
    // Counts the audio frames due by `system_ticks`; the system-tick advance calls it.
    void AdvanceDspFrameClock(std::uint64_t system_ticks) { dsp_audio_clock_.Advance(system_ticks); }
    const std::vector<std::uint8_t>& DspComponent() const { return dsp_component_; }
    std::uint16_t DspProgramMask() const { return dsp_program_mask_; }
    std::uint16_t DspDataMask() const { return dsp_data_mask_; }
    std::uint16_t DspSemaphoreMask() const { return dsp_semaphore_mask_; }
    std::uint16_t DspSemaphoreValue() const { return dsp_semaphore_value_; }

    // ndm:u (NdmService.cpp).
    bool NdmSchedulerSuspended() const { return ndm_scheduler_suspended_; }
    bool NdmSchedulerRunsInBackground() const { return ndm_scheduler_runs_in_background_; }

    // hid:USER and ir:rst (HidService.cpp, IrRstService.cpp): samples written once per guest refresh.
    NativeA32HidAdvanceResult AdvanceHidToCurrentTick(NativeA32Memory& memory,
                                                      const DuomarRecomp::Input::HidState& state);
    bool WriteHidSample(NativeA32Memory& memory, const DuomarRecomp::Input::HidState& state, std::uint64_t tick);
    bool WriteHidAccelerometerSample(NativeA32Memory& memory, const DuomarRecomp::Input::HidState& state,
                                     std::uint64_t tick);
    bool WriteHidGyroscopeSample(NativeA32Memory& memory, const DuomarRecomp::Input::HidState& state,
                                 std::uint64_t tick);
    bool WriteIrstSample(NativeA32Memory& memory, std::int16_t c_stick_x, std::int16_t c_stick_y,
                         std::uint32_t buttons);
    bool HidAccelerometerEnabled() const { return hid_sampler_.accelerometer_enable_count != 0; }
    bool HidGyroscopeEnabled() const { return hid_sampler_.gyroscope_enable_count != 0; }
    NativeA32HidRuntimeProfile HidRuntimeProfile() const { return hid_sampler_.profile; }

    // y2r:u (Y2rService.cpp).
    const DmrServices::Y2rState& Y2rState() const { return y2r_state_; }

    // fs:USER and its file sessions (FsService.cpp, FsFileSession.cpp).
    struct ArchiveRecord {
        std::uint64_t handle = 0;
        std::uint32_t archive_id = 0;
        std::filesystem::path root;
    };
    // "KESTROWE_FS_REQUEST_SUMMARY unserved=<n>" on standard error, for the run summary.
    void WriteFsRequestSummary() const;
    // Makes every pending save change durable (the destructor does it too, at an orderly exit); false
    // when any save could not be written.
    bool CommitSaveData();

    // State document "wexor_native_a32_dmr_host_state_v1" (NativeA32DmrHostState*.cpp). A restore reads
    // into a fresh object built from this instance's configuration and replaces this one only when the
    // whole document was accepted; its thread ids are checked against `process`.
    nlohmann::json CaptureState() const;
    bool RestoreState(const nlohmann::json& document, NativeA32Process& process, std::string* error = nullptr);

protected:
    // One request being served (ServiceRequest.h) and, behind each handler, its service's commands, one
    // function each in the service's file; nested so that they reach the members below.
    class ServiceRequest;
    class SrvRequest;
    class GspRequest;
    class GspQueuedCommand;
    class DspRequest;
    class HidRequest;
    class IrstRequest;
    class AptRequest;
    class CfgRequest;
    class NdmRequest;
    class FsRequest;
    class FileRequest;
    // The supervisor calls served, one function each (NativeA32DmrSvc.cpp).
    class SupervisorCalls;

    // A service handler completes and records the event and returns what the calling thread does next.
    using ServiceRequestHandler = NativeA32HostResult (NativeA32DmrHostServices::*)(
        wexor::recomp::a32::GuestState& state, NativeA32Memory& memory, NativeA32HostContext& context,
        const std::string& session, std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);

    NativeA32HostResult HandleSvcImpl(std::uint32_t svc, wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                      NativeA32HostContext& context);
    NativeA32HostResult HandleControlMemory(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                            NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleResourceLimitValues(bool current, wexor::recomp::a32::GuestState& state,
                                                  NativeA32Memory& memory, NativeA32DmrSvcEvent& event);
    // The blocking calls (NativeA32DmrWaits.cpp).
    NativeA32HostResult HandleSleepThread(wexor::recomp::a32::GuestState& state, NativeA32HostContext& context,
                                          NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleWaitSynchronizationN(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                                   NativeA32HostContext& context, NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleArbitrateAddress(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                               NativeA32HostContext& context, NativeA32DmrSvcEvent& event);
    // ExitThread's wake pass: the exiting thread already counts as ended, so its waiters wake now.
    void WakeWaitersOfExitingThread(const NativeA32HostContext& context);
    NativeA32HostResult HandleSendSyncRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                              NativeA32HostContext& context, NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleGspRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                         NativeA32HostContext& context, const std::string& session,
                                         std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleDspRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                         NativeA32HostContext& context, const std::string& session,
                                         std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleHidRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                         NativeA32HostContext& context, const std::string& session,
                                         std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleIrstRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                          NativeA32HostContext& context, const std::string& session,
                                          std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleY2rRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                         NativeA32HostContext& context, const std::string& session,
                                         std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleFsRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                        NativeA32HostContext& context, const std::string& session,
                                        std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleFsOpenFileDirectly(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                                 NativeA32HostContext& context, const std::string& session,
                                                 std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    // Both kinds of file session: save files and the RomFS.
    NativeA32HostResult HandleRomFsRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                           NativeA32HostContext& context, const std::string& session,
                                           std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    // The mapped guest address of the HID block; empty before GetIPCHandles or while unmapped.
    std::optional<std::uint32_t> HidSharedMemoryAddress() const;
    // Runs the shared-memory command queue; false with `error` when a command fails.
    bool ProcessGspCommandQueue(NativeA32Memory& memory, std::uint32_t* processed, std::string* trace,
                                std::string* error);
    bool SignalKernelEvent(const std::shared_ptr<KernelObject>& event);
    NativeA32HostResult HandleAptRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                         NativeA32HostContext& context, const std::string& session,
                                         std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleCfgRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                         NativeA32HostContext& context, const std::string& session,
                                         std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleNdmRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                         NativeA32HostContext& context, const std::string& session,
                                         std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    NativeA32HostResult HandleSrvRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                         NativeA32HostContext& context, const std::string& session,
                                         std::uint32_t command_buffer, NativeA32DmrSvcEvent& event);
    // The one failure path of file-system requests and of sessions that cannot take a request.
    NativeA32HostResult FailFsRequest(wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                      std::uint32_t command_buffer, const std::string& session,
                                      NativeA32DmrSvcEvent& event, std::uint32_t result_code, const std::string& reason,
                                      std::uint64_t offset, std::uint64_t length);
    // The save folder's archive (FsService.cpp), made on first use.
    FsSaveArchive& SaveArchive();

    // Record the event once and answer: served calls continue, unserved ones wait (HandleSvc turns an
    // unserved wait into the fault).
    NativeA32HostResult Served(NativeA32DmrSvcEvent& event);
    NativeA32HostResult ServedWait(NativeA32DmrSvcEvent& event);
    NativeA32HostResult Unserved(NativeA32DmrSvcEvent& event);

    // The per-service members of the state document; object references go through the capture's ids
    // and the restore's object list.
    void CaptureServiceSections(nlohmann::json& document,
                                const std::map<const KernelObject*, std::uint64_t>& object_ids) const;
    void RestoreServiceSections(const nlohmann::json& document,
                                const std::vector<std::shared_ptr<KernelObject>>& objects);
    // The handle numbering, fallback record, heap cursor, archive numbering and emulated time.
    void RestoreCounters(const nlohmann::json& document);

    std::uint64_t& CurrentResourceValue(NativeA32ResourceLimitSlot slot) {
        return config_.resource_limit_initial_values[static_cast<std::size_t>(slot)];
    }
    std::uint64_t ResourceLimit(NativeA32ResourceLimitSlot slot) const {
        return config_.resource_limit_values[static_cast<std::size_t>(slot)];
    }

    detail::NativeA32DmrSvcEventHistory history_;
    NativeA32DmrHostConfig config_;  // resource_limit_initial_values is the live table of current values
    RuntimeProfileCounters runtime_profile_;
    HandleTable<HandleRecord> handles_;
    std::vector<ArbiterWaiter> arbiter_waiters_;
    std::vector<SynchronizationWaiter> synchronization_waiters_;
    std::vector<SleepWaiter> sleep_waiters_;
    std::uint16_t next_slot_ = 0;
    std::uint16_t next_generation_ = 1;
    std::uint32_t fallback_pc_ = 0;
    wexor::recomp::a32::FallbackReason fallback_reason_ = wexor::recomp::a32::FallbackReason::None;
    std::uint32_t fallback_raw_operation_ = 0;
    std::uint32_t linear_heap_cursor_ = 0;
    std::uint32_t allocation_index_ = 0;
    std::vector<ArchiveRecord> archives_;          // fs:USER, in opening order
    std::shared_ptr<FsSaveArchive> save_archive_;  // made on first use
    std::uint64_t next_archive_handle_ = 1;
    std::uint64_t system_ticks_ = 0;
    // Set only during ExitThread's wake pass: the thread that is about to end.
    std::optional<std::pair<const NativeA32Process*, std::uint32_t>> exiting_thread_;

    // gsp::Gpu
    std::shared_ptr<KernelObject> gsp_shared_memory_;
    std::shared_ptr<KernelObject> gsp_interrupt_event_;
    std::uint32_t gsp_thread_id_ = 0;
    std::uint32_t gsp_priority_ = 0;
    std::uint32_t gsp_priority_with_rights_ = 0;
    std::shared_ptr<KernelObject> gpu_right_owner_;
    bool lcd_force_black_ = true;
    std::array<NativeA32DmrGspScreen, 2> gsp_screens_{};

    // dsp::DSP
    std::vector<std::uint8_t> dsp_component_;
    std::uint16_t dsp_program_mask_ = 0;
    std::uint16_t dsp_data_mask_ = 0;
    std::uint16_t dsp_semaphore_mask_ = 0;
    std::uint16_t dsp_semaphore_value_ = 0;
    std::array<std::array<std::shared_ptr<KernelObject>, kDspPipeChannelCount>, kDspInterruptTypeCount>
        dsp_interrupt_events_{};
    std::shared_ptr<KernelObject> dsp_semaphore_event_;
    std::array<std::vector<std::uint8_t>, kDspPipeChannelCount> dsp_pipe_output_{};
    DspAudioFrameClock dsp_audio_clock_;

    // hid:USER: shared memory, then the pad/touch 1 and 2, accelerometer, gyroscope and debug-pad events.
    std::shared_ptr<KernelObject> hid_shared_memory_;
    std::array<std::shared_ptr<KernelObject>, 5> hid_events_{};
    NativeA32HidSampler hid_sampler_;

    // y2r:u
    DmrServices::Y2rState y2r_state_;
    std::shared_ptr<KernelObject> y2r_completion_event_;

    // APT:U
    std::shared_ptr<KernelObject> apt_lock_;
    std::shared_ptr<KernelObject> apt_notification_event_;
    std::shared_ptr<KernelObject> apt_parameter_event_;
    std::uint32_t apt_application_id_ = 0;
    bool apt_wakeup_pending_ = false;

    // ndm:u
    bool ndm_scheduler_suspended_ = false;
    bool ndm_scheduler_runs_in_background_ = false;
};

}  // namespace WexorNativeGame
