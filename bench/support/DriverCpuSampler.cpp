/*
 * Estimates the Vulkan driver's share of a thread's CPU time by sampling its call stack. The
 * constructor records the address ranges of the loaded driver libraries' code, then installs a
 * SIGPROF handler and creates a timer on the thread's CPU clock, which stays idle until Start arms
 * it. At each signal the handler unwinds the stack, looks for an address in those ranges and adds
 * to global counters, which Taken reads. The ranges must be complete before the timer runs, since
 * the handler reads them without a lock.
 */
#include "bench/support/DriverCpuSampler.h"

#include <link.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <unwind.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wexor::bench {
namespace {

struct CodeRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// Deep enough for the renderer's call chains; a stack deeper than this counts as ours unless a driver frame
// was seen before.
constexpr int kMaxFrames = 160;

// What the handler reads and writes: plain globals, since a signal handler can reach nothing else. Only one
// sampler exists at a time.
std::array<CodeRange, 64> gDriverCode{};
// Changes only during construction, before that sampler's timer exists.
int gDriverCodeCount = 0;
std::atomic<bool> gSamplerExists{false};
std::atomic<std::uint64_t> gSamples{0};
std::atomic<std::uint64_t> gDriverSamples{0};
std::atomic<std::uint64_t> gHandlerNanoseconds{0};

// Only the file name counts: "/usr/lib/libvulkan.so.1" is matched as "libvulkan.so.1", and a
// directory name cannot match. A path without a slash is matched whole.
bool IsDriverLibrary(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The loader (libvulkan.so.1), an ICD (libvulkan_lvp.so, ...) or a layer (libVkLayer_*).
    return name.starts_with("libvulkan") || name.starts_with("libVkLayer");
}

// Returns 0 in every case, because any other value would end dl_iterate_phdr before the remaining
// libraries are seen.
int CollectDriverCode(dl_phdr_info* info, std::size_t, void*) {
    if (info->dlpi_name == nullptr || !IsDriverLibrary(info->dlpi_name)) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        // Only loaded, executable segments can hold a return address of interest. Once the table's
        // 64 entries are used, further segments are left out.
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0 ||
            gDriverCodeCount == static_cast<int>(gDriverCode.size())) {
            continue;
        }
        // p_vaddr is relative to where the library was loaded: base 0x7f0000000000 with p_vaddr
        // 0x1000 and size 0x2000 gives 0x7f0000001000 up to, but not including, 0x7f0000003000.
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        gDriverCode[static_cast<std::size_t>(gDriverCodeCount++)] = {begin, begin + segment.p_memsz};
    }
    return 0;
}

bool InDriverCode(std::uintptr_t address) {
    for (int i = 0; i < gDriverCodeCount; ++i) {
        if (address >= gDriverCode[static_cast<std::size_t>(i)].begin &&
            address < gDriverCode[static_cast<std::size_t>(i)].end) {
            return true;
        }
    }
    return false;
}

struct Walk {
    int frames = 0;
    bool driver = false;
};

// Called for each frame from the innermost outwards. One driver frame settles the sample, so the
// walk ends there; otherwise it ends at the 160th frame. The handler's own frames count towards
// that limit.
_Unwind_Reason_Code VisitFrame(_Unwind_Context* context, void* argument) {
    Walk& walk = *static_cast<Walk*>(argument);
    if (InDriverCode(static_cast<std::uintptr_t>(_Unwind_GetIP(context)))) {
        walk.driver = true;
        return _URC_END_OF_STACK;
    }
    return ++walk.frames >= kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

std::uint64_t ThreadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

void OnSample(int, siginfo_t*, void*) {
    // The signal can land between a failed call and the interrupted code's look at errno, so the
    // value is put back at the end.
    const int savedErrno = errno;
    const std::uint64_t start = ThreadCpuNanoseconds();
    Walk walk;
    _Unwind_Backtrace(&VisitFrame, &walk);
    gSamples.fetch_add(1, std::memory_order_relaxed);
    if (walk.driver) {
        gDriverSamples.fetch_add(1, std::memory_order_relaxed);
    }
    gHandlerNanoseconds.fetch_add(ThreadCpuNanoseconds() - start, std::memory_order_relaxed);
    errno = savedErrno;
}

timer_t AsTimer(void* timer) {
    return static_cast<timer_t>(timer);
}

}  // namespace

DriverCpuSampler::DriverCpuSampler(std::chrono::microseconds interval) : interval_(interval) {
    // The exchange tests and claims in one step, so two constructors cannot both pass.
    if (gSamplerExists.exchange(true)) {
        throw std::runtime_error("DriverCpuSampler: another sampler exists");
    }
    gDriverCodeCount = 0;
    dl_iterate_phdr(&CollectDriverCode, nullptr);
    gSamples = 0;
    gDriverSamples = 0;
    gHandlerNanoseconds = 0;
    if (gDriverCodeCount == 0) {
        // The destructor does not run when a constructor throws, so each failure after the claim
        // has to release it here.
        gSamplerExists = false;
        throw std::runtime_error("DriverCpuSampler: no Vulkan driver library is loaded");
    }
    // The unwinder finds its way into libgcc's tables on first use; take that cost outside the handler.
    Walk warm;
    _Unwind_Backtrace(&VisitFrame, &warm);

    struct sigaction action {};
    action.sa_sigaction = &OnSample;
    // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR in the
    // measured code.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGPROF;
    // Both this id and the timer's clock belong to the constructing thread, so that thread is the
    // one timed and interrupted.
    event._sigev_un._tid = static_cast<pid_t>(gettid());
    timer_t timer{};
    // The handler goes in before the timer, as an unhandled SIGPROF ends the process.
    if (sigaction(SIGPROF, &action, nullptr) != 0 || timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer) != 0) {
        gSamplerExists = false;
        throw std::runtime_error(std::string("DriverCpuSampler: ") + std::strerror(errno));
    }
    timer_ = timer;
}

// The timer goes before the handler, since SIGPROF's default action would end the process. The
// claim is released last, because a new sampler resets the shared globals.
DriverCpuSampler::~DriverCpuSampler() {
    Stop();
    timer_delete(AsTimer(timer_));
    signal(SIGPROF, SIG_DFL);
    gSamplerExists = false;
}

void DriverCpuSampler::Start() {
    const auto micros = interval_.count();
    itimerspec every{};
    every.it_interval.tv_sec = static_cast<time_t>(micros / 1'000'000);
    // tv_nsec must stay below one second: 2,500,000 us becomes 2 s and 500,000,000 ns.
    every.it_interval.tv_nsec = static_cast<long>(micros % 1'000'000) * 1000;
    every.it_value = every.it_interval;
    timer_settime(AsTimer(timer_), 0, &every, nullptr);
}

void DriverCpuSampler::Stop() {
    // A zero it_value disarms the timer but keeps it, so Start can arm it again.
    const itimerspec never{};
    timer_settime(AsTimer(timer_), 0, &never, nullptr);
}

// The three loads are separate, so a sample may land between them while the timer runs; call Stop
// first for figures that belong together.
DriverCpuSampler::Counts DriverCpuSampler::Taken() const {
    return {gSamples.load(), gDriverSamples.load(), static_cast<double>(gHandlerNanoseconds.load()) * 1e-9};
}

}  // namespace wexor::bench
