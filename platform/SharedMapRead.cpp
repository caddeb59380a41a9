#include "platform/SharedMapRead.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

thread_local sigjmp_buf t_resume;
thread_local volatile sig_atomic_t t_reading = 0;
struct sigaction g_previous { };

void OnBusError(int sig, siginfo_t* info, void* context)
{
    if (t_reading) {
        t_reading = 0;
        siglongjmp(t_resume, 1);
    }
    // Not one of our reads: what the program had decides.
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) {
        g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (!(g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_handler != SIG_DFL &&
        g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // The default: a fault happens again on return and ends the process; a signal sent by
    // another process is raised again.
    struct sigaction fallback { };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    if (info == nullptr || info->si_code <= 0)
        ::raise(SIGBUS);
}

void InstallOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action { };
        action.sa_sigaction = OnBusError;
        sigemptyset(&action.sa_mask);
        // No deferring: the jump out leaves the handler without returning, and the signal must
        // not stay blocked for the next read.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

}  // namespace

bool CopyFromSharedMap(void* to, const void* from, size_t n)
{
    InstallOnce();
    if (sigsetjmp(t_resume, 0) != 0)
        return false;
    t_reading = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(to, from, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_reading = 0;
    return true;
}

bool LoadFromSharedMap(const int32_t* from, int32_t* value)
{
    InstallOnce();
    if (sigsetjmp(t_resume, 0) != 0)
        return false;
    t_reading = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const int32_t v = __atomic_load_n(from, __ATOMIC_ACQUIRE);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_reading = 0;
    *value = v;
    return true;
}

}  // namespace platform
