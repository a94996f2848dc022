// The transcoder driver beside the ffmpeg command-line tool, doing the same conversions: the same
// source, clip, encoder, bitrate, sample rate and channel count, one thread each. Prints wall and
// CPU time of both and their ratio (driver / tool).
//
// Usage: driver_bench [work-folder] [repeats] [formats]
// The folder (default: a new folder under /tmp) receives a 5-minute MP3 source made with the tool
// and the outputs; each case runs `repeats` times (default 3) and the fastest run counts. formats
// (such as "MP3,M4A") limits the run to those rows.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ffmpeg.h"

extern char** environ;

namespace {

struct Case {
    const char* label;
    const char* ext;
    const char* encoder;
    const char* bitrate;  // kbit/s, as the profiles give it
    int rate;
    int channels;
};

const Case kCases[] = {
    {"MP3", "mp3", "libmp3lame", "128", 44100, 2},
    {"M4A", "m4a", "aac", "128", 44100, 2},
    {"OGG", "ogg", "libvorbis", "128", 44100, 2},
    {"AMR", "amr", "libopencore_amrnb", "12.20", 8000, 1},
    {"WAV", "wav", "pcm_s16le", nullptr, 44100, 2},
};

struct Times {
    double wall = 0;
    double cpu = 0;
};

double seconds(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

double cpuOf(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

// What the driver's callback hands over during the run.
struct Job {
    std::string source;
    const Case* c = nullptr;
    double start = 0;     // seconds; 0 for the whole file
    double duration = 0;  // seconds; 0 for the whole file
} g_job;

long benchCallback(int kind, long) {
    char text[64];
    if (kind == JXEN_CB_OPTIONS) {
        if (g_job.start > 0) {
            std::snprintf(text, sizeof text, "%.3f", g_job.start);
            jx_encorder_opt_I("ss", text);
        }
        if (g_job.duration > 0) {
            std::snprintf(text, sizeof text, "%.3f", g_job.duration);
            jx_encorder_opt_I("t", text);
        }
        jx_encorder_opt_I("i", g_job.source.c_str());
        jx_encorder_opt_I("vn", "1");
        jx_encorder_opt_I("acodec", g_job.c->encoder);
        if (g_job.c->bitrate) {
            std::snprintf(text, sizeof text, "%sk", g_job.c->bitrate);
            jx_encorder_opt_I("ab", text);
        }
        std::snprintf(text, sizeof text, "%d", g_job.c->channels);
        jx_encorder_opt_I("ac", text);
        std::snprintf(text, sizeof text, "%d", g_job.c->rate);
        jx_encorder_opt_I("ar", text);
    } else if (kind == JXEN_CB_LATE_OPTIONS) {
        jx_encorder_opt_I("map", "0:0");
    }
    return 0;
}

// Runs argv, its output thrown away; false when it did not end with status 0.
bool spawnWait(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long long sizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

Times timeDriver(const std::string& out) {
    std::remove(out.c_str());
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpuOf(RUSAGE_SELF);
    int result = jx_encodrder_start(benchCallback, out.c_str());
    Times t{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
            cpuOf(RUSAGE_SELF) - c0};
    if (result != 0 || sizeOf(out) <= 0) {
        std::fprintf(stderr, "driver run failed (%d) for %s\n", result, out.c_str());
        std::exit(1);
    }
    return t;
}

Times timeTool(const std::string& out) {
    const Case& c = *g_job.c;
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                     "-y", "-threads", "1", "-filter_threads", "1"};
    char text[64];
    if (g_job.start > 0) {
        std::snprintf(text, sizeof text, "%.3f", g_job.start);
        args.insert(args.end(), {"-ss", text});
    }
    if (g_job.duration > 0) {
        std::snprintf(text, sizeof text, "%.3f", g_job.duration);
        args.insert(args.end(), {"-t", text});
    }
    args.insert(args.end(), {"-i", g_job.source, "-vn", "-threads", "1", "-acodec", c.encoder});
    if (c.bitrate) args.insert(args.end(), {"-ab", std::string(c.bitrate) + "k"});
    args.insert(args.end(), {"-ac", std::to_string(c.channels), "-ar", std::to_string(c.rate), out});
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpuOf(RUSAGE_CHILDREN);
    bool ok = spawnWait(args);
    Times t{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
            cpuOf(RUSAGE_CHILDREN) - c0};
    if (!ok || sizeOf(out) <= 0) {
        std::fprintf(stderr, "ffmpeg failed for %s\n", out.c_str());
        std::exit(1);
    }
    return t;
}

Times best(Times (*run)(const std::string&), const std::string& out, int repeats) {
    Times b{1e9, 1e9};
    for (int i = 0; i < repeats; ++i) {
        Times t = run(out);
        b.wall = std::min(b.wall, t.wall);
        b.cpu = std::min(b.cpu, t.cpu);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    if (argc > 1) {
        dir = argv[1];
        mkdir(dir.c_str(), 0755);
    } else {
        char tmpl[] = "/tmp/driver-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        dir = tmpl;
    }
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::string only = argc > 3 ? std::string(",") + argv[3] + "," : "";

    g_job.source = dir + "/source-5min.mp3";
    if (sizeOf(g_job.source) <= 0 &&
        !spawnWait({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                    "-i",
                    "aevalsrc=exprs='0.5*sin(2*PI*(220+3*t)*t)|0.4*sin(2*PI*(330+2*t)*t)':s=44100:d=300",
                    "-acodec", "libmp3lame", "-ab", "192k", g_job.source})) {
        std::fprintf(stderr, "could not make the source\n");
        return 1;
    }

    jx_encorder_init();
    std::printf("source: %s (5 min, stereo 44100 Hz MP3 192k); best of %d runs; one thread\n",
                g_job.source.c_str(), repeats);
    std::printf("%-4s %-10s %10s %10s %10s %10s %8s %8s\n", "fmt", "range", "drv wall", "drv cpu",
                "tool wall", "tool cpu", "wall x", "cpu x");
    struct Range {
        const char* label;
        double start, duration;
    } ranges[] = {{"full 300s", 0, 0}, {"clip 30s", 60, 30}};
    for (const Range& r : ranges) {
        for (const Case& c : kCases) {
            if (!only.empty() && only.find(std::string(",") + c.label + ",") == std::string::npos)
                continue;
            g_job.c = &c;
            g_job.start = r.start;
            g_job.duration = r.duration;
            std::string base = dir + "/out-" + c.ext + (r.duration > 0 ? "-clip." : "-full.");
            Times d = best(timeDriver, base + "driver." + c.ext, repeats);
            Times t = best(timeTool, base + "tool." + c.ext, repeats);
            std::printf("%-4s %-10s %9.3fs %9.3fs %9.3fs %9.3fs %8.2f %8.2f\n", c.label, r.label,
                        d.wall, d.cpu, t.wall, t.cpu, d.wall / t.wall, d.cpu / t.cpu);
            std::fflush(stdout);
        }
    }
    return 0;
}
