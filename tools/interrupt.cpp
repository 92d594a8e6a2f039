#include "interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "failures.h"

namespace tarvex_tool {

namespace {

// On Windows the handler runs on a thread of its own: a lock-free atomic is
// safe both there and in a POSIX signal handler.
std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr char kDeadlineMessage[] =
    "\ntarvex: a call did not return within a second of the interrupt; ending now\n";

#if defined(_WIN32)

// The console runs the handler on a thread of its own, which can wait out
// the second while the program winds down; when the program ends first,
// this thread ends with it.
void onInterrupt(int signal) {
    interruptFlag.store(true);
    std::signal(signal, SIG_DFL);
    Sleep(1000);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kDeadlineMessage, sizeof kDeadlineMessage - 1, &written,
              nullptr);
    std::_Exit(kExitInterrupted);
}

#else

volatile std::sig_atomic_t firstSignal = 0;

// The second has passed and the program still runs: it ends as the signal
// would have ended it (the handler of that signal is the default by now).
void onDeadline(int) {
    ssize_t written = write(STDERR_FILENO, kDeadlineMessage, sizeof kDeadlineMessage - 1);
    static_cast<void>(written);
    std::raise(firstSignal);
    std::_Exit(kExitInterrupted);  // in case the signal was blocked after all
}

void onInterrupt(int signal) {
    interruptFlag.store(true);
    std::signal(signal, SIG_DFL);  // a second one ends the program at once
    if (firstSignal == 0) {
        firstSignal = signal;
        std::signal(SIGALRM, onDeadline);
        alarm(1);
    }
}

#endif

}  // namespace

void installInterruptHandler() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
#if defined(SIGBREAK)
    std::signal(SIGBREAK, onInterrupt);  // Ctrl-Break on Windows
#endif
}

bool interrupted() {
    return interruptFlag.load();
}
void requestInterrupt() {
    interruptFlag.store(true);
}
void clearInterrupt() {
    interruptFlag.store(false);
}

}  // namespace tarvex_tool
