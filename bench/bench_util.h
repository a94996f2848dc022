// Helpers of the benchmarks that set this system beside the ffmpeg command-line tool: both sides
// run as child processes and are timed the same way (wall clock, and the child's own CPU time
// from wait4), run by run in turn (A B A B ...), and reported as median, minimum and maximum of
// each side and of the paired ratios. Volume jobs are also judged by their signal-to-distortion
// ratio against the source decoded and scaled.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "jxaudiomeasure.h"

extern char** environ;

namespace bench {

struct Cost {
    double wall = 0, cpu = 0;  // seconds
    bool ok = false;           // the process ended with status 0
};

inline double seconds(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

// Runs args as a child process, its output thrown away.
inline Cost timeProcess(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    Cost cost;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return cost;
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0) {
    }
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cost.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

// This program's own path, to run one job of it as a child.
inline std::string selfPath()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread spread(std::vector<double> v)
{
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.min = v.front();
    s.max = v.back();
    return s;
}

// "median (min-max)" with the given precision.
inline std::string show(const Spread& s, int decimals)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.*f (%.*f-%.*f)", decimals, s.median, decimals, s.min,
                  decimals, s.max);
    return buf;
}

// The two sides of one row, run in turn.
struct Pair {
    std::vector<Cost> a, b;
    bool ok = true;
    std::vector<double> cpuA() const { return pick(a, &Cost::cpu); }
    std::vector<double> cpuB() const { return pick(b, &Cost::cpu); }
    std::vector<double> wallA() const { return pick(a, &Cost::wall); }
    std::vector<double> wallB() const { return pick(b, &Cost::wall); }
    // a / b of each pair of runs, after taking off what each side costs for nothing.
    std::vector<double> ratios(double Cost::*field, double offA = 0, double offB = 0) const
    {
        std::vector<double> r;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (b[i].*field - offB > 0) r.push_back((a[i].*field - offA) / (b[i].*field - offB));
        return r;
    }

private:
    static std::vector<double> pick(const std::vector<Cost>& v, double Cost::*field)
    {
        std::vector<double> out;
        for (const Cost& c : v) out.push_back(c.*field);
        return out;
    }
};

inline Pair alternate(int repeats, const std::function<Cost()>& a, const std::function<Cost()>& b)
{
    Pair p;
    for (int i = 0; i < repeats; ++i) {
        p.a.push_back(a());
        p.b.push_back(b());
        p.ok = p.ok && p.a.back().ok && p.b.back().ok;
    }
    return p;
}

// The CPU time of starting each side and doing nothing (medians): part of every figure.
struct StartUp {
    double ours = 0, tool = 0;
};

inline StartUp measureStartUp(const std::vector<std::string>& ours, int repeats)
{
    Pair p = alternate(std::max(repeats, 5), [&] { return timeProcess(ours); }, [] {
        return timeProcess({"ffmpeg", "-hide_banner", "-loglevel", "error", "-version"});
    });
    Spread a = spread(p.cpuA()), b = spread(p.cpuB());
    std::printf("process start-up, CPU s: ours %s, tool %s; included in every figure below, and "
                "taken off both sides in the net ratio\n",
                show(a, 3).c_str(), show(b, 3).c_str());
    return StartUp{a.median, b.median};
}

// The columns of one row: CPU of both sides, their paired ratio, the ratio net of start-up and
// the wall ratio.
inline void printCosts(const Pair& p, const StartUp& up, const char* ours)
{
    std::printf(" | %s %s | tool %s | ratio %s | net %.2f | wall ratio %.2f", ours,
                show(spread(p.cpuA()), 2).c_str(), show(spread(p.cpuB()), 2).c_str(),
                show(spread(p.ratios(&Cost::cpu)), 2).c_str(),
                spread(p.ratios(&Cost::cpu, up.ours, up.tool)).median,
                spread(p.ratios(&Cost::wall)).median);
}

// A music-like source (jxmeasure::musicGraph) written by the tool with the encoder arguments.
inline bool makeMusic(const std::string& path, double seconds, const std::vector<std::string>& codec)
{
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-filter_complex",
                                     jxmeasure::musicGraph(seconds)};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    return timeProcess(args).ok;
}

// The file's audio decoded by the tool to interleaved 16-bit frames at rate and channels, after
// the tool's arguments `before` the input (a clip: "-ss", "-t") and `filter` ("-af" ...).
inline std::vector<int16_t> decodeS16(const std::string& path, int rate, int channels,
                                      const std::string& scratch,
                                      const std::vector<std::string>& before = {},
                                      const std::vector<std::string>& filter = {})
{
    std::string raw = scratch + "/decoded.raw";
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-v", "error"};
    args.insert(args.end(), before.begin(), before.end());
    args.insert(args.end(), {"-i", path, "-map", "0:a:0"});
    args.insert(args.end(), filter.begin(), filter.end());
    args.insert(args.end(), {"-ac", std::to_string(channels), "-ar", std::to_string(rate), "-f",
                             "s16le", "-acodec", "pcm_s16le", raw});
    std::vector<int16_t> samples;
    if (!timeProcess(args).ok) return samples;
    FILE* f = std::fopen(raw.c_str(), "rb");
    if (!f) return samples;
    std::fseek(f, 0, SEEK_END);
    long bytes = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    samples.resize(static_cast<size_t>(std::max(0L, bytes)) / 2);
    size_t got = std::fread(samples.data(), 2, samples.size(), f);
    samples.resize(got);
    std::fclose(f);
    std::remove(raw.c_str());
    return samples;
}

// The signal-to-distortion ratio of both sides' outputs against the source (with the clip's
// arguments) decoded and scaled by the volume.
inline void printDistortion(const std::string& source, const std::vector<std::string>& clip,
                            const std::string& volume, const std::string& oursOut,
                            const std::string& toolOut, int rate, int channels,
                            const std::string& scratch, const char* ours)
{
    std::vector<int16_t> ref =
        decodeS16(source, rate, channels, scratch, clip, {"-af", "volume=" + volume});
    double a = jxmeasure::distortionDb(ref, decodeS16(oursOut, rate, channels, scratch), channels, rate);
    double b = jxmeasure::distortionDb(ref, decodeS16(toolOut, rate, channels, scratch), channels, rate);
    std::printf(" | SDR %s %.1f, tool %.1f", ours, a, b);
}

}  // namespace bench
