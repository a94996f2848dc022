// Start-up of the application to its main window drawn, beside a minimal toolkit program showing
// one window of the same fixed size. Both run as child processes, in turn (A B A B ...), with
// settings in a scratch HOME; each child reports the milliseconds from just before its start to
// its window's first paint and to the end of that paint pass (shown_probe.cpp), and its peak
// resident memory comes from its rusage (ru_maxrss). Prints median, minimum and maximum of each
// side and of the paired ratios. A first run of each side, which makes the settings, is shown
// apart and not counted.
//
//   startup_bench [repeats]      (default 11; offscreen unless DISPLAY is set)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "desktop_bench_util.h"

namespace {

struct Shown {
    double paint = 0, drawn = 0;  // ms from just before the start
    double peak = 0;              // MiB
    bool ok = false;
};

// Runs exe with the start moment in its environment and reads the line it prints.
Shown runChild(const std::string& exe)
{
    Shown shown;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return shown;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    setenv("JX_BENCH_SPAWN_NS", std::to_string(bench::monotonicNs()).c_str(), 1);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n > 0) out.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    close(fds[0]);
    if (rc != 0) return shown;
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0) {
    }
    shown.peak = ru.ru_maxrss / 1024.0;
    shown.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
               std::sscanf(out.c_str(), "%lf %lf", &shown.paint, &shown.drawn) == 2;
    return shown;
}

std::vector<double> pick(const std::vector<Shown>& runs, double Shown::*field)
{
    std::vector<double> v;
    for (const Shown& s : runs) v.push_back(s.*field);
    return v;
}

std::vector<double> ratios(const std::vector<Shown>& a, const std::vector<Shown>& b,
                           double Shown::*field)
{
    std::vector<double> v;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i].*field > 0) v.push_back(a[i].*field / b[i].*field);
    return v;
}

void printRow(const char* name, const std::vector<double>& paint, const std::vector<double>& drawn,
              const std::vector<double>& peak, int decimals)
{
    std::printf("%-22s %-24s %-24s %s\n", name, bench::show(bench::spread(paint), decimals).c_str(),
                bench::show(bench::spread(drawn), decimals).c_str(),
                bench::show(bench::spread(peak), decimals == 1 ? 1 : 2).c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    bench::ScratchHome home;
    const std::string self = bench::selfPath();
    const std::string dir = self.substr(0, self.rfind('/') + 1);
    const std::string ours = dir + "startup_bench_app", reference = dir + "startup_bench_qt";

    std::printf("start-up to the window drawn: the application beside a minimal toolkit window of "
                "778 x 489; platform %s; %d runs each, alternated; load average %s\n",
                bench::ScratchHome::platform().c_str(), repeats, bench::loadAverage().c_str());
    const Shown firstA = runChild(ours), firstB = runChild(reference);
    if (!firstA.ok || !firstB.ok) {
        std::fprintf(stderr, "a child failed to show its window (%s: %s, %s: %s)\n", ours.c_str(),
                     firstA.ok ? "ok" : "failed", reference.c_str(), firstB.ok ? "ok" : "failed");
        return 1;
    }
    std::printf("first run (settings made), not counted: application %.1f ms, %.1f MiB; "
                "minimal window %.1f ms, %.1f MiB\n",
                firstA.drawn, firstA.peak, firstB.drawn, firstB.peak);

    std::vector<Shown> a, b;
    for (int i = 0; i < repeats; ++i) {
        a.push_back(runChild(ours));
        b.push_back(runChild(reference));
        if (!a.back().ok || !b.back().ok) {
            std::fprintf(stderr, "run %d: a child failed to show its window\n", i + 1);
            return 1;
        }
    }
    std::printf("%-22s %-24s %-24s %s\n", "median (min-max)", "first paint, ms", "drawn, ms",
                "peak memory, MiB");
    printRow("application", pick(a, &Shown::paint), pick(a, &Shown::drawn), pick(a, &Shown::peak), 1);
    printRow("minimal window", pick(b, &Shown::paint), pick(b, &Shown::drawn), pick(b, &Shown::peak), 1);
    printRow("paired ratio", ratios(a, b, &Shown::paint), ratios(a, b, &Shown::drawn),
             ratios(a, b, &Shown::peak), 2);
    std::printf("load average at the end %s\n", bench::loadAverage().c_str());
    return 0;
}
