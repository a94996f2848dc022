// Signals that end a conversion (SIGHUP, SIGINT, SIGQUIT, SIGTERM) while a driver run or an
// engine job lasts: closing the terminal ends it as an interrupt does.
//
// While a JxSignalScope lives, these signals are caught: the last one's number is kept
// (interrupted()), the scope's hook runs with it (the driver restores the terminal there), and a
// handler that the process had installed before is called too, with the signal's own siginfo and
// context. A signal that was ignored before stays ignored and ends nothing. When the scope ends,
// the earlier actions are put back, and a signal received whose earlier action was the default
// is raised again, so that the process ends as it would have without the scope, once whatever
// the scope guarded has been cleaned up. Scopes nest (the engine's job around the driver's runs):
// an inner scope passes its signals on to the outer one, and only the outermost raises again.
// Scopes are created and ended on one thread, in nested order.
#pragma once

#include <csignal>

class JxSignalScope {
public:
    // onSignal runs inside the signal handler, with the signal's number: async-signal-safe calls
    // only.
    explicit JxSignalScope(void (*onSignal)(int sig) = nullptr);
    ~JxSignalScope();
    JxSignalScope(const JxSignalScope&) = delete;
    JxSignalScope& operator=(const JxSignalScope&) = delete;

    // The number of the last signal that the innermost living scope received; 0 for none, and when
    // no scope lives.
    static int interrupted();
    // interrupted() in the form of the media libraries' AVIOInterruptCB callback, so that a
    // blocking read or write ends too.
    static int interruptCallback(void*) { return interrupted(); }

private:
    static void handler(int sig, siginfo_t* info, void* context);

    static constexpr int kSignals = 4;  // SIGHUP, SIGINT, SIGQUIT, SIGTERM
    struct sigaction previous_[kSignals];
    bool installed_[kSignals];
    volatile sig_atomic_t received_ = 0;
    void (*onSignal_)(int sig);
    JxSignalScope* outer_;
};
