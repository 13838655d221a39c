// SPDX-License-Identifier: MIT
#include "tools/kohost/base/interruption.h"

#include <csignal>

#ifdef _WIN32
#include <io.h>
#define writeError(text, size) _write(2, text, size)
#else
#include <signal.h>
#include <unistd.h>
#define writeError(text, size) write(2, text, size)
#endif

#include "fileutil/atomic_file.h"
#include "fileutil/file_lock.h"

namespace kohost {
namespace {

std::atomic<bool>* batchStop = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int interruptions[] = {SIGINT, SIGTERM};

// Only async-signal-safe work: the temporaries and the lock files in hand go, then the
// signal's own ending, so that the caller sees the process end by that signal.
[[noreturn]] void endNow(int signal) {
    fileutil::removeTemporariesInHand();
    fileutil::removeLocksInHand();
#ifndef _WIN32
    std::signal(signal, SIG_DFL);
    // The signal is blocked while its handler runs; let it through to end the process.
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal);
    pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
    std::raise(signal);
#endif
    // Windows' own ending of SIGINT is status 3; a shell's 128 + signal is what kohost
    // gives on both.
    _exit(128 + signal);
}

// A signal ignored when kohost started (a command run with '&' from a script) stays
// ignored, as the shell meant.
bool ignoredOnEntry(int signal) {
#ifdef _WIN32
    const auto previous = std::signal(signal, SIG_IGN);
    std::signal(signal, previous);
    return previous == SIG_IGN;
#else
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
#endif
}

void install(void (*handler)(int)) {
    for (int signal : interruptions) {
        if (!ignoredOnEntry(signal)) std::signal(signal, handler);
    }
}

extern "C" void onInterruptEnd(int signal) { endNow(signal); }

extern "C" void onInterruptStop(int signal) {
    if (batchStop->exchange(true)) {
        constexpr char message[] = "\nkohost batch: stopped at once\n";
        [[maybe_unused]] const auto written = writeError(message, sizeof message - 1);
        endNow(signal);
    }
#ifdef _WIN32
    std::signal(signal, onInterruptStop);  // the runtime resets a handler once it has run
#endif
}

}  // namespace

void endOnInterrupt() { install(onInterruptEnd); }

void stopOnInterrupt(std::atomic<bool>& stop) {
    batchStop = &stop;
    install(onInterruptStop);
}

}  // namespace kohost
