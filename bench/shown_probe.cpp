// Linked into a GUI program, this ends the program as soon as its first window is drawn. It prints
// on one line the milliseconds from the moment given in JX_BENCH_SPAWN_NS (CLOCK_MONOTONIC
// nanoseconds, taken by the parent just before it started this process) to the window's first
// paint event and to the end of that paint pass, then quits the event loop. A program that draws
// nothing within 60 s is ended by SIGALRM.
#include <unistd.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include "paint_watch.h"

namespace {

void reportFirstWindow()
{
    alarm(60);
    auto* watch = new bench::PaintWatch(nullptr, QCoreApplication::instance());
    watch->onDrawn = [watch] {
        const char* stamp = std::getenv("JX_BENCH_SPAWN_NS");
        const long long spawned = stamp ? std::atoll(stamp) : 0;
        std::printf("%.3f %.3f\n", (watch->firstPaint - spawned) / 1e6, (watch->drawn - spawned) / 1e6);
        std::fflush(stdout);
        QCoreApplication::quit();
    };
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(reportFirstWindow)
