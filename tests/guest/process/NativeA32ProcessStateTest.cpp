// Guest process state documents: round trips, fingerprints, boundary values and refused documents.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/guest/process/support/ProcessFixture.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace {

using namespace WexorNativeGame;
using namespace process_fixture;
using json = nlohmann::json;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::FallbackReason;
using wexor::recomp::a32::GuestState;

// Captures a NativeA32Process as a JSON document, restores it into another process and checks what
// carries over. BusyProcess builds the source, CaptureState turns it into the document, and a test
// may change entries before RestoreState reads it. A restore either takes over the document as a
// whole or refuses it with a message and leaves the target as it was. StateFingerprint serves as
// the short test for equal state, backed by checks of single fields.
constexpr std::uint8_t kWaiting = static_cast<std::uint8_t>(NativeA32ThreadStatus::Waiting);

// A process with the primary thread, two secondary threads, distinctive register values and a pending
// host action.
std::unique_ptr<NativeA32Process> BusyProcess() {
    auto process = MakeProcess();
    std::string error;
    EXPECT_TRUE(process->CreatePrimaryThread(PrimaryConfig(), &error)) << error;
    // Thread IDs follow the order of creation: the primary thread is 0, and these two become 1 and
    // 2 with priorities 0x20 and 0x38. Later tests rely on both.
    EXPECT_TRUE(process->CreateThread(ThreadConfig(0x20), &error).has_value()) << error;
    EXPECT_TRUE(process->CreateThread(ThreadConfig(0x38), &error).has_value()) << error;
    GuestState& primary = process->PrimaryThreadState();
    for (std::uint32_t i = 0; i < 16; ++i) {
        // Gives r0 0x01010101 and r15 0x10101010, so a lost, repeated or swapped register can be
        // told from the right one.
        primary.r[i] = 0x01010101u * (i + 1);
    }
    for (std::uint32_t i = 0; i < 32; ++i) {
        primary.vfp[i] = 0xF0000000u | i;
    }
    primary.exclusive_address = kDataBase + 0x80;
    // Needs more than 53 bits, so passing it through a floating-point JSON number would lose its
    // low bits.
    primary.exclusive_token = 0x1122334455667788ull;
    primary.exclusive_size = 4;
    primary.exclusive_valid = true;
    process->ThreadState(2)->r[3] = 0xCAFEF00D;
    EXPECT_TRUE(process->Memory().Write32(kDataBase + 0x20, 0x5EED5EED));

    NativeA32PendingFallback& pending = process->PendingFallback();
    pending.active = true;
    pending.result = NativeA32HostResult::Wait(kCodeBase + 0x10);
    pending.result.detail = 77;
    // The quotes check that text with special characters comes back unaltered.
    pending.result.error = "waiting on \"event\"";
    pending.exit = ExecutionResult::Make(ExecutionResultKind::Fallback, kCodeBase + 0xC, 0xE320F003,
                                         FallbackReason::CoreInstruction);
    return process;
}

// Checks single fields besides the fingerprints, because a field missing from both the document
// and the fingerprint would otherwise go unnoticed.
TEST(NativeA32ProcessState, RoundTripIntoAFreshProcessKeepsEveryField) {
    auto source = BusyProcess();
    // The detour through MessagePack shows that the document survives being stored as bytes.
    const json document = json::from_msgpack(json::to_msgpack(source->CaptureState()));
    EXPECT_EQ(document["format"], "wexor_native_a32_process_state_v1");
    EXPECT_EQ(document["secondary_threads"].size(), 2u);
    // Thread 0 has entries of its own in the document, so index 1 of this array is thread 2.
    EXPECT_EQ(document["secondary_threads"][1]["id"], 2);
    EXPECT_EQ(document["primary_thread_state"]["r"].size(), 16u);
    EXPECT_EQ(document["primary_thread_state"]["vfp"].size(), 32u);

    auto target = MakeProcess();
    // The switch belongs to the target, not to the document: it must still be on after the
    // restore, with the run counter at zero.
    target->SetTimingEnabled(true);
    std::string error;
    ASSERT_TRUE(target->RestoreState(document, &error)) << error;
    EXPECT_EQ(target->StateFingerprint(), source->StateFingerprint());
    EXPECT_EQ(target->Memory().StateFingerprint(), source->Memory().StateFingerprint());
    EXPECT_EQ(target->ThreadCount(), 3u);
    EXPECT_EQ(target->ThreadPriority(2), 0x38u);
    EXPECT_EQ(target->ThreadState(2)->r[3], 0xCAFEF00Du);
    EXPECT_EQ(std::memcmp(&target->PrimaryThreadState(), &source->PrimaryThreadState(), sizeof(GuestState)), 0);
    EXPECT_EQ(target->PendingFallback().result.resume_pc, kCodeBase + 0x10);
    EXPECT_EQ(target->PendingFallback().result.error, "waiting on \"event\"");
    EXPECT_EQ(target->PendingFallback().exit.reason, FallbackReason::CoreInstruction);
    EXPECT_EQ(target->TimingStats().runs, 0u);
    EXPECT_TRUE(target->TimingEnabled());

    // The restored TLS bookkeeping goes on where the source left off.
    const auto id = target->CreateThread(ThreadConfig(0x10), &error);
    ASSERT_TRUE(id.has_value()) << error;
    EXPECT_EQ(*id, 3u);
    // Each thread takes 512 bytes, so threads 0 to 2 fill offsets 0 to 1535 and the new one starts
    // at 1536. Without the restored offset it could be given a block that another thread already
    // uses.
    EXPECT_EQ(target->ThreadState(3)->thread_pointer, kTlsBase + 3 * 512);
}

// Each change is made to a newly built process, so a fingerprint that stays the same points to the
// very field it leaves out.
TEST(NativeA32ProcessState, FingerprintCoversThreadsAndThePendingAction) {
    auto process = BusyProcess();
    const std::uint64_t base = process->StateFingerprint();
    // vfp[31] is the last register, which would reveal a loop that ends too early. The others
    // cover a flag, an optional value becoming empty, a text and a single byte of guest memory.
    const std::vector<std::function<void(NativeA32Process&)>> changes = {
        [](NativeA32Process& p) { p.ThreadState(1)->vfp[31] ^= 1; },
        [](NativeA32Process& p) { p.PrimaryThreadState().exclusive_valid = false; },
        [](NativeA32Process& p) { p.PendingFallback().result.resume_pc.reset(); },
        [](NativeA32Process& p) { p.PendingFallback().result.error += "!"; },
        [](NativeA32Process& p) { EXPECT_TRUE(p.Memory().Write8(kDataBase, 1)); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        auto changed = BusyProcess();
        changes[i](*changed);
        EXPECT_NE(changed->StateFingerprint(), base) << "change " << i;
    }
    // Two processes built alike must match, or the differences found above would prove nothing.
    EXPECT_EQ(BusyProcess()->StateFingerprint(), base);
}

// These values lie on the accepted edge of the checks. Some refused neighbours stand in the next
// test: current thread 2 passes here and 3 fails there.
TEST(NativeA32ProcessState, RestoreAcceptsTheBoundaryValues) {
    auto source = BusyProcess();
    const json good = source->CaptureState();
    const std::vector<std::pair<const char*, std::function<void(json&)>>> cases = {
        {"current thread is the last one", [](json& d) { d["current_thread_id"] = 2; }},
        {"no TLS anywhere",
         [](json& d) {
             // An empty TLS range is accepted even at the highest 32-bit base, as it has no byte
             // that would need to be mapped. The next offset has to drop to 0 along with the size,
             // because it may not exceed it.
             d["tls_size"] = 0;
             d["next_tls_offset"] = 0;
             d["tls_base_address"] = 0xFFFFFFFFu;
         }},
        {"TLS exactly full", [](json& d) { d["next_tls_offset"] = kTlsSize; }},
        {"no resume PC", [](json& d) { d["pending_fallback"]["resume_pc"] = nullptr; }},
        {"largest kinds",
         [](json& d) {
             // The highest accepted number for each of these four fields. One more is refused:
             // exit kind 9, exit reason 5, action 4 and status 6.
             d["pending_fallback"]["exit_kind"] = 8;
             d["pending_fallback"]["exit_reason"] = 4;
             d["pending_fallback"]["action"] = 3;
             d["primary_thread_status"] = 5;
         }},
        {"no secondary threads",
         [](json& d) {
             d["secondary_threads"] = json::array();
             // Belongs to the line above: the current thread ID must be below the thread count,
             // which is now 1.
             d["current_thread_id"] = 0;
         }},
    };
    for (const auto& [name, mutate] : cases) {
        SCOPED_TRACE(name);
        // Each case changes its own copy, so the changes do not add up.
        json document = good;
        mutate(document);
        auto target = MakeProcess();
        std::string error;
        EXPECT_TRUE(target->RestoreState(document, &error)) << error;
    }
    json no_resume = good;
    no_resume["pending_fallback"]["resume_pc"] = nullptr;
    auto target = MakeProcess();
    // A null resume PC must come back as no value, not as address 0, which would be a place to
    // resume at. The restore also works without an error pointer.
    ASSERT_TRUE(target->RestoreState(no_resume, nullptr));
    EXPECT_FALSE(target->PendingFallback().result.resume_pc.has_value());
}

// Refusals must come before the target is touched, which is why one target can serve every case.
TEST(NativeA32ProcessState, RejectedDocumentsLeaveTheProcessUnchanged) {
    // Starts the message for entries that cannot be read into their field. What follows the prefix
    // is not compared.
    const std::string decode = "native A32 process state decode failed: ";
    const std::string tls = "native A32 TLS state is invalid";
    const std::string record = "native A32 secondary thread record is invalid";
    const std::string exit = "native A32 pending exit state is invalid";
    struct Case {
        const char* name;
        std::function<void(json&)> mutate;
        std::string message;  // exact, or a prefix when it ends with ": "
    };
    // A value that cannot be read into its field is a decode error, while one that fits but breaks
    // a rule gets a message of its own: exclusive size 300 does not fit, 16 fits and is refused.
    // Thread IDs are checked at full width. Cut to 32 bits, 0x100000001 would become 1, the right
    // ID for the first entry, and pass.
    const std::vector<Case> cases = {
        {"other version", [](json& d) { d["format"] = "wexor_native_a32_process_state_v2"; },
         "native A32 process state format is invalid"},
        {"format missing", [](json& d) { d.erase("format"); }, "native A32 process state format is invalid"},
        {"format is a number", [](json& d) { d["format"] = 1; }, decode},
        {"not an object", [](json& d) { d = "text"; }, "native A32 process state format is invalid"},
        {"memory format", [](json& d) { d["memory"]["format"] = "x"; }, "native A32 memory state format is invalid"},
        {"memory missing", [](json& d) { d.erase("memory"); }, decode},
        {"exclusive size 16", [](json& d) { d["primary_thread_state"]["exclusive_size"] = 16; },
         "native A32 primary thread state is invalid"},
        {"exclusive size 300", [](json& d) { d["primary_thread_state"]["exclusive_size"] = 300; }, decode},
        {"exclusive valid as number", [](json& d) { d["primary_thread_state"]["exclusive_valid"] = 1; }, decode},
        {"fifteen registers", [](json& d) { d["primary_thread_state"]["r"].erase(15); }, decode},
        {"register above 32 bits", [](json& d) { d["primary_thread_state"]["r"][0] = 0x100000000ull; }, decode},
        {"primary state not object", [](json& d) { d["primary_thread_state"] = json::array(); },
         "native A32 primary thread state is invalid"},
        {"primary status 6", [](json& d) { d["primary_thread_status"] = 6; },
         "native A32 primary thread status is invalid"},
        {"primary status huge", [](json& d) { d["primary_thread_status"] = 0x100000006ull; },
         "native A32 primary thread status is invalid"},
        {"threads not array", [](json& d) { d["secondary_threads"] = json::object(); },
         "native A32 secondary thread state is invalid"},
        {"ids 1, 3", [](json& d) { d["secondary_threads"][1]["id"] = 3; }, record},
        {"ids start at 0", [](json& d) { d["secondary_threads"][0]["id"] = 0; }, record},
        {"id beyond 32 bits", [](json& d) { d["secondary_threads"][0]["id"] = 0x100000001ull; }, record},
        {"thread status 6", [](json& d) { d["secondary_threads"][0]["status"] = 6; }, record},
        {"thread exclusive size 9", [](json& d) { d["secondary_threads"][1]["state"]["exclusive_size"] = 9; }, record},
        {"thread priority negative", [](json& d) { d["secondary_threads"][1]["priority"] = -1; }, decode},
        {"current thread past the end", [](json& d) { d["current_thread_id"] = 3; },
         "native A32 current thread ID is invalid"},
        {"next offset past size",
         [](json& d) {
             // The offset lies 512 bytes past the end of the area. An offset equal to the size is
             // still accepted, as the previous test shows.
             d["tls_size"] = 512;
             d["next_tls_offset"] = 1024;
         },
         tls},
        {"TLS past the address space",
         [](json& d) {
             // 0xFFFFFF00 + 512 is 0x100000100. A sum kept in 32 bits would wrap to 0x100 and hide
             // that the area runs past the end.
             d["tls_base_address"] = 0xFFFFFF00u;
             d["tls_size"] = 512;
         },
         tls},
        {"TLS base above 32 bits", [](json& d) { d["tls_base_address"] = 0x100000000ull; }, tls},
        {"TLS over read-only code", [](json& d) { d["tls_base_address"] = kCodeBase; }, tls},
        {"TLS running off its region", [](json& d) { d["tls_size"] = kTlsSize + 1; }, tls},
        {"action 4", [](json& d) { d["pending_fallback"]["action"] = 4; }, "native A32 pending host action is invalid"},
        {"active as number", [](json& d) { d["pending_fallback"]["active"] = 1; }, decode},
        {"resume pc as text", [](json& d) { d["pending_fallback"]["resume_pc"] = "0"; }, decode},
        {"exit kind 9", [](json& d) { d["pending_fallback"]["exit_kind"] = 9; }, exit},
        {"exit reason 5", [](json& d) { d["pending_fallback"]["exit_reason"] = 5; }, exit},
        {"error as number", [](json& d) { d["pending_fallback"]["error"] = 5; }, decode},
        {"priority missing", [](json& d) { d.erase("primary_thread_priority"); }, decode},
        {"argument missing", [](json& d) { d.erase("primary_thread_argument"); }, decode},
    };

    const json good = BusyProcess()->CaptureState();
    auto target = MakeProcess();
    std::string error;
    ASSERT_TRUE(target->CreatePrimaryThread(PrimaryConfig(), &error)) << error;
    // The target has two threads and the document three, so a document applied only in part would
    // show in the thread count or the fingerprint.
    ASSERT_TRUE(target->CreateThread(ThreadConfig(0x11), &error).has_value()) << error;
    // Taken once before the loop, so a change made by one case also fails the cases after it.
    const std::uint64_t fingerprint = target->StateFingerprint();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json document = good;
        c.mutate(document);
        // Otherwise the message of the previous case could pass for one that was not set.
        error.clear();
        EXPECT_FALSE(target->RestoreState(document, &error));
        if (c.message.ends_with(": ")) {
            EXPECT_TRUE(error.starts_with(c.message)) << error;
        } else {
            EXPECT_EQ(error, c.message);
        }
        EXPECT_EQ(target->StateFingerprint(), fingerprint);
        EXPECT_EQ(target->ThreadCount(), 2u);
    }
}

// A restore replaces guest state but keeps what was attached to the target: the block entry
// callback, its PC list, the write observer and the observed range. Write tracing is the exception
// and ends up switched off.
TEST(NativeA32ProcessState, RestoreKeepsCallbacksAndMemoryObservers) {
    auto process = BusyProcess();
    const json document = process->CaptureState();

    auto target = MakeProcess();
    // Static, so the lambda can use it without a capture; a lambda with captures would not convert
    // to a function pointer.
    static int entries = 0;
    const wexor::recomp::a32::BlockEntryCallback callback = [](std::uint32_t, GuestState&,
                                                               wexor::recomp::a32::MemoryBus&, void*) { ++entries; };
    target->SetBlockEntryCallback(callback, &entries, {kCodeBase});
    int observed = 0;
    target->Memory().SetWriteObserver([&observed](std::uint32_t, std::size_t) { ++observed; });
    // This is the word BusyProcess has written, so the restore itself changes observed memory.
    ASSERT_TRUE(target->Memory().ObserveWrites(kDataBase + 0x20, 4));
    target->Memory().EnableWriteTraceFingerprint(true);

    std::string error;
    ASSERT_TRUE(target->RestoreState(document, &error)) << error;
    EXPECT_EQ(target->InstalledBlockEntryCallback(), callback);
    EXPECT_EQ(target->BlockEntryPcs(), std::vector<std::uint32_t>{kCodeBase});
    std::uint32_t word = 0;
    ASSERT_TRUE(target->Memory().Read32(kDataBase + 0x20, &word));
    EXPECT_EQ(word, 0x5EED5EEDu);
    ASSERT_TRUE(target->Memory().Write32(kDataBase + 0x20, 1));
    // Counts just the write above. If loading the restored memory reached the observer, the number
    // would be higher.
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(target->Memory().WriteTraceFingerprint(), NativeA32Memory::kFnvOffsetBasis);  // tracing is off
}

// The action is stored as a plain number and can hold 9, which RestoreState would refuse. Capture
// writes 3, the value of Fault, in its place, so the document can still be restored.
TEST(NativeA32ProcessState, CaptureNormalisesAnActionOutsideTheEnumeration) {
    auto process = BusyProcess();
    process->PendingFallback().result.action = 9;
    const json document = process->CaptureState();
    EXPECT_EQ(document["pending_fallback"]["action"], 3);
    auto target = MakeProcess();
    std::string error;
    ASSERT_TRUE(target->RestoreState(document, &error)) << error;
    EXPECT_EQ(target->PendingFallback().result.Action(), NativeA32HostAction::Fault);
}

TEST(NativeA32ProcessState, WaitingThreadsStayWaiting) {
    auto process = BusyProcess();
    // No other thread has been selected yet, so the current thread is the primary one.
    process->CurrentThreadStatus() = kWaiting;
    auto target = MakeProcess();
    std::string error;
    ASSERT_TRUE(target->RestoreState(process->CaptureState(), &error)) << error;
    EXPECT_EQ(target->PrimaryThreadStatus(), kWaiting);
    // Thread 0 is passed over because it waits. That leaves thread 1 with priority 0x20 and thread
    // 2 with 0x38, and the lower number is chosen.
    ASSERT_TRUE(target->SelectReadyThread());
    EXPECT_EQ(target->CurrentThreadId(), 1u);  // the more urgent of the two ready secondary threads
}

}  // namespace
