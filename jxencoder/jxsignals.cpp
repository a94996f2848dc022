#include "jxsignals.h"

#include <atomic>
#include <cstring>

namespace {

const int kHandled[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int kCount = sizeof kHandled / sizeof kHandled[0];

// The innermost living scope; read by the handler.
std::atomic<JxSignalScope*> g_top{nullptr};
static_assert(std::atomic<JxSignalScope*>::is_always_lock_free, "read inside a signal handler");

int indexOf(int sig) {
    for (int i = 0; i < kCount; ++i)
        if (kHandled[i] == sig) return i;
    return -1;
}

bool isDefault(const struct sigaction& a) {
    return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_DFL;
}

bool isIgnored(const struct sigaction& a) {
    return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN;
}

}  // namespace

JxSignalScope::JxSignalScope(void (*onSignal)(int)) : onSignal_(onSignal), outer_(g_top.load()) {
    static_assert(kCount == kSignals, "one earlier action per signal");
    for (int i = 0; i < kSignals; ++i) {
        std::memset(&previous_[i], 0, sizeof previous_[i]);
        installed_[i] = false;
        // An action that cannot be read is left alone, as is an ignored signal.
        if (sigaction(kHandled[i], nullptr, &previous_[i]) != 0) previous_[i].sa_handler = SIG_IGN;
    }
    // The scope is visible to the handler before the handler is installed, so that no signal
    // caught by it is lost.
    g_top = this;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocking call returns, and the loop sees the flag
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kSignals; ++i)
        if (!isIgnored(previous_[i])) installed_[i] = sigaction(kHandled[i], &sa, nullptr) == 0;
}

JxSignalScope::~JxSignalScope() {
    for (int i = 0; i < kSignals; ++i)
        if (installed_[i]) sigaction(kHandled[i], &previous_[i], nullptr);
    g_top = outer_;
    const int sig = received_;
    const int i = indexOf(sig);
    if (i >= 0 && installed_[i] && isDefault(previous_[i])) raise(sig);
}

int JxSignalScope::interrupted() {
    JxSignalScope* top = g_top.load();
    return top ? top->received_ : 0;
}

void JxSignalScope::handler(int sig, siginfo_t* info, void* context) {
    const int i = indexOf(sig);
    if (i < 0) return;
    // Every scope from the innermost out learns of the signal, up to the one whose earlier action
    // is not a scope's: that action is the process's own, called as it would have been.
    for (JxSignalScope* s = g_top.load(); s; s = s->outer_) {
        s->received_ = sig;
        if (s->onSignal_) s->onSignal_(sig);
        const struct sigaction& prev = s->previous_[i];
        if (prev.sa_flags & SA_SIGINFO) {
            if (prev.sa_sigaction == handler) continue;
            if (prev.sa_sigaction) prev.sa_sigaction(sig, info, context);
        } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
            prev.sa_handler(sig);
        }
        return;
    }
}
