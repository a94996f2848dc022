// The transcoder driver beside the ffmpeg command-line tool, doing the same conversions: the same
// source, clip, encoder, bitrate, sample rate and channel count, one thread each, without and
// with a volume of 150 ("vol" 384; the tool gets -af volume). Both sides run as child processes,
// in turn (driver, tool, driver, tool, ...), timed alike; each row gives the median, minimum and
// maximum CPU time of both sides and of the paired ratios (driver / tool), the median wall ratio,
// and for a volume row the signal-to-distortion ratio of both outputs against the source decoded
// and scaled.
//
// Usage: driver_bench [work-folder] [repeats] [formats]
// The folder (default: a new folder under /tmp) receives a 5-minute music-like MP3 source
// (chords over noise) made with the tool, and the outputs; repeats (default 5) is the number of
// runs of each side; formats (such as "MP3,M4A") limits the run to those rows.
#include <clocale>
#include <cstdlib>

#include "bench_util.h"
#include "ffmpeg.h"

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

// What the driver's callback hands over during the run.
struct Job {
    std::string source;
    const Case* c = nullptr;
    std::string start, duration;  // seconds as text; empty: not sent
    std::string volume;           // the driver's scale, 256 unchanged
} g_job;

long benchCallback(int kind, long) {
    char text[64];
    if (kind == JXEN_CB_OPTIONS) {
        if (!g_job.start.empty()) jx_encorder_opt_I("ss", g_job.start.c_str());
        if (!g_job.duration.empty()) jx_encorder_opt_I("t", g_job.duration.c_str());
        jx_encorder_opt_I("i", g_job.source.c_str());
        jx_encorder_opt_I("vn", "1");
        if (g_job.volume != "256") jx_encorder_opt_I("vol", g_job.volume.c_str());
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

// One driver run, in a child process: --run source output case start duration volume.
int runDriver(char** argv) {
    g_job.source = argv[0];
    std::string out = argv[1];
    int index = std::atoi(argv[2]);
    if (index < 0 || index >= static_cast<int>(sizeof kCases / sizeof kCases[0])) return 2;
    g_job.c = &kCases[index];
    g_job.start = argv[3];
    g_job.duration = argv[4];
    g_job.volume = argv[5];
    jx_encorder_init();
    std::remove(out.c_str());
    return jx_encodrder_start(benchCallback, out.c_str()) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    setlocale(LC_ALL, "C");
    if (argc >= 8 && std::string(argv[1]) == "--run") return runDriver(argv + 2);
    if (argc >= 2 && std::string(argv[1]) == "--noop") return 0;

    std::string dir;
    if (argc > 1) {
        dir = argv[1];
        mkdir(dir.c_str(), 0755);
    } else {
        char tmpl[] = "/tmp/driver-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        dir = tmpl;
    }
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string only = argc > 3 ? std::string(",") + argv[3] + "," : "";
    const std::string self = bench::selfPath();

    const std::string source = dir + "/music-5min.mp3";
    struct stat st {};
    if ((stat(source.c_str(), &st) != 0 || st.st_size <= 0) &&
        !bench::makeMusic(source, 300, {"-c:a", "libmp3lame", "-b:a", "192k"})) {
        std::fprintf(stderr, "could not make the source\n");
        return 1;
    }

    std::printf("source: %s (5 min, music-like, stereo 44100 Hz MP3 192k); %d runs of each side, in "
                "turn; one thread each\n",
                source.c_str(), repeats);
    const bench::StartUp startUp = bench::measureStartUp({self, "--noop"}, repeats);
    std::printf("CPU seconds and ratios as median (min-max); SDR in dB against the source scaled\n");
    struct Range {
        const char* label;
        const char* start;
        const char* duration;
    } ranges[] = {{"full 300s", "", ""}, {"clip 30s", "60.000", "30.000"}};
    bool failed = false;
    for (const Range& r : ranges) {
        for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
            const Case& c = kCases[i];
            if (!only.empty() && only.find(std::string(",") + c.label + ",") == std::string::npos)
                continue;
            for (const char* volume : {"256", "384"}) {
                bool scaled = std::string(volume) != "256";
                std::string base = dir + "/out-" + c.ext + (*r.duration ? "-clip-" : "-full-") +
                                   (scaled ? "vol-" : "");
                std::string driverOut = base + "driver." + c.ext, toolOut = base + "tool." + c.ext;
                std::vector<std::string> clip;
                if (*r.start) clip.insert(clip.end(), {"-ss", r.start});
                if (*r.duration) clip.insert(clip.end(), {"-t", r.duration});
                std::vector<std::string> tool = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                                                 "-threads", "1", "-filter_threads", "1"};
                tool.insert(tool.end(), clip.begin(), clip.end());
                tool.insert(tool.end(), {"-i", source, "-vn"});
                if (scaled) tool.insert(tool.end(), {"-af", "volume=1.5"});
                tool.insert(tool.end(), {"-threads", "1", "-acodec", c.encoder});
                if (c.bitrate) tool.insert(tool.end(), {"-ab", std::string(c.bitrate) + "k"});
                tool.insert(tool.end(), {"-ac", std::to_string(c.channels), "-ar",
                                         std::to_string(c.rate), toolOut});
                std::vector<std::string> driver = {self, "--run", source, driverOut,
                                                   std::to_string(i), r.start, r.duration, volume};

                bench::Pair p = bench::alternate(repeats, [&] { return bench::timeProcess(driver); },
                                                 [&] { return bench::timeProcess(tool); });
                failed = failed || !p.ok;
                std::printf("%-4s %-9s %-7s", c.label, r.label, scaled ? "vol 150" : "");
                bench::printCosts(p, startUp, "driver");
                if (scaled && p.ok)
                    bench::printDistortion(source, clip, "1.5", driverOut, toolOut, c.rate,
                                           c.channels, dir, "driver");
                std::printf("%s\n", p.ok ? "" : " | FAILED");
                std::fflush(stdout);
            }
        }
    }
    return failed ? 1 : 0;
}
