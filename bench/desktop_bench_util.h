// Shared by the desktop benchmarks: a scratch HOME for the programs they run (settings, caches
// and runtime files go into a new temporary folder, removed at the end), the toolkit drawing
// offscreen unless a display is given (DISPLAY set, under Xvfb for instance), and the machine's
// load average, printed beside every figure.
#pragma once

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

inline long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct ScratchHome {
    std::string path;
    ScratchHome()
    {
        char pattern[] = "/tmp/jxbench-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path = pattern;
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // A preview, if any, plays into GStreamer's fake sink.
        setenv("PHONON_GST_AUDIOSINK", "fake", 0);
    }
    ~ScratchHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    // The toolkit's platform the programs run on.
    static std::string platform()
    {
        if (const char* p = std::getenv("QT_QPA_PLATFORM")) return p;
        const char* display = std::getenv("DISPLAY");
        return std::string("xcb on display ") + (display ? display : "?");
    }
};

// The first three fields of /proc/loadavg.
inline std::string loadAverage()
{
    char a[16] = "?", b[16] = "?", c[16] = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%15s %15s %15s", a, b, c) != 3) a[0] = '?';
        std::fclose(f);
    }
    return std::string(a) + " " + b + " " + c;
}

}  // namespace bench
