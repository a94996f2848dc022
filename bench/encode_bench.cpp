// Converts the same jobs through Jx_Ea_EncodeAudio and through the ffmpeg command-line tool:
// each output format, a 30 s clip and a whole 5-minute file, volume 100 and 150 (the tool's one
// pass gets -af volume). Both sides run as child processes, in turn (engine, tool, engine, tool,
// ...), timed alike; each row gives the median, minimum and maximum CPU time of both sides and of
// the paired ratios (engine / tool), the median wall ratio, and for a volume job the
// signal-to-distortion ratio of both outputs against the source decoded and scaled.
//
//   encode_bench [source.wav|-] [repeats] [formats]
//
// Without a source (or with "-") a 5-minute music-like stereo 44100 Hz WAV is made first (chords
// over noise). repeats (default 5) is the number of runs of each side; formats (such as
// "MP3,AMR") limits the rows. Outputs go to a scratch folder, removed afterwards.
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cwchar>

#include "bench_util.h"
#include "ffmpeg.h"
#include "jxencode_audio.h"

namespace {

std::wstring wide(const std::string& text)
{
    std::wstring out(text.size() + 1, L'\0');
    size_t n = mbstowcs(&out[0], text.c_str(), out.size());
    out.resize(n == static_cast<size_t>(-1) ? 0 : n);
    return out;
}

struct Format {
    const char* name;
    int code;
    const wchar_t* bitrate;
    int rate, channels;
    std::vector<std::string> toolArgs;  // encoder and container of the tool's command
};

const std::vector<Format> kFormats = {
    {"MP3", AF_MP3, L"128", 44100, 2, {"-c:a", "libmp3lame", "-b:a", "128k"}},
    {"M4A", AF_M4A, L"128", 44100, 2, {"-c:a", "aac", "-b:a", "128k"}},
    {"M4R", AF_M4R, L"128", 44100, 2, {"-c:a", "aac", "-b:a", "128k", "-f", "mp4"}},
    {"OGG", AF_OGG, L"128", 44100, 2, {"-c:a", "libvorbis", "-b:a", "128k"}},
    {"WAV", AF_WAV, L"", 44100, 2, {"-c:a", "pcm_s16le", "-f", "wav"}},
    {"AMR", AF_AMR, L"12.20", 8000, 1, {"-c:a", "libopencore_amrnb", "-b:a", "12.20k"}},
};

struct Clip {
    const char* name;
    double start, length;  // seconds; length 0: to the end
};

// The engine's passes for a job of this format and volume (stereo sources).
int passes(int code, int volume)
{
    if (volume == 100) return 1;
    return code == AF_AMR ? 3 : 2;
}

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One engine job, in a child process: --job source folder format start length volume.
int runJob(char** argv)
{
    const std::string source = argv[0], folder = argv[1];
    const Format* f = nullptr;
    for (const Format& g : kFormats)
        if (g.name == std::string(argv[2])) f = &g;
    double start = std::atof(argv[3]), length = std::atof(argv[4]);
    int volume = std::atoi(argv[5]);
    if (!f) return 2;
    jx_encorder_init();
    Jx_Ea_SetSetOutFolder(wide(folder).c_str());
    int job = Jx_Ea_AddMediaFile(wide(source).c_str(), 0);
    if (job < 0) return 3;
    double duration = 0, s = 0, e = 0;
    Jx_Ea_GetRange(job, &duration, &s, &e);
    Jx_Ea_SetRange(job, -1, start * 1e7, length > 0 ? (start + length) * 1e7 : duration);
    Jx_Ea_SetVolume(job, volume);
    Jx_Ea_SetFormat(job, f->code, L"", f->bitrate, f->rate, f->channels);
    Jx_Ea_SetOutFileName(job, L"engine");
    return Jx_Ea_EncodeAudio(job, nullptr) == 1 ? 0 : 1;
}

std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

}  // namespace

int main(int argc, char** argv)
{
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "C");
    if (argc >= 8 && std::string(argv[1]) == "--job") return runJob(argv + 2);
    if (argc >= 2 && std::string(argv[1]) == "--noop") return 0;

    char tmpl[] = "/tmp/encode_bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string scratch = tmpl;
    bool makeSource = argc <= 1 || !*argv[1] || std::string(argv[1]) == "-";
    std::string source = makeSource ? scratch + "/source.wav" : argv[1];
    if (makeSource) {
        std::printf("making a 5-minute music-like source...\n");
        if (!bench::makeMusic(source, 300, {"-c:a", "pcm_s16le"})) {
            std::fprintf(stderr, "cannot make the source with ffmpeg\n");
            return 1;
        }
    }
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string only = argc > 3 ? std::string(",") + argv[3] + "," : "";
    std::string outDir = scratch + "/out";
    mkdir(outDir.c_str(), 0755);
    const std::string self = bench::selfPath();

    std::printf("source: %s; %d runs of each side, in turn; one thread each\n", source.c_str(),
                repeats);
    const bench::StartUp startUp = bench::measureStartUp({self, "--noop"}, repeats);
    std::printf("CPU seconds and ratios as median (min-max); SDR in dB against the source scaled\n");
    const Clip clips[] = {{"30 s clip", 60, 30}, {"whole 5 min", 0, 0}};
    bool failed = false;
    for (const Clip& c : clips) {
        for (const Format& f : kFormats) {
            if (!only.empty() && only.find(std::string(",") + f.name + ",") == std::string::npos)
                continue;
            for (int volume : {100, 150}) {
                std::string ext = lower(f.name);
                std::string engineOut = outDir + "/engine." + ext, toolOut = outDir + "/tool." + ext;
                std::vector<std::string> clipArgs;
                if (c.start > 0) clipArgs.insert(clipArgs.end(), {"-ss", number(c.start)});
                if (c.length > 0) clipArgs.insert(clipArgs.end(), {"-t", number(c.length)});
                std::vector<std::string> tool = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error",
                                                 "-threads", "1"};
                tool.insert(tool.end(), clipArgs.begin(), clipArgs.end());
                tool.insert(tool.end(), {"-i", source, "-vn"});
                if (volume != 100) tool.insert(tool.end(), {"-af", "volume=" + number(volume / 100.0)});
                tool.insert(tool.end(), f.toolArgs.begin(), f.toolArgs.end());
                tool.insert(tool.end(), {"-ac", std::to_string(f.channels), "-ar",
                                         std::to_string(f.rate), "-threads", "1", toolOut});
                std::vector<std::string> engine = {self, "--job", source, outDir, f.name,
                                                   number(c.start), number(c.length),
                                                   std::to_string(volume)};

                bench::Pair p = bench::alternate(repeats, [&] { return bench::timeProcess(engine); },
                                                 [&] { return bench::timeProcess(tool); });
                failed = failed || !p.ok;
                std::printf("%-4s %-11s vol %3d, %d pass%s", f.name, c.name, volume,
                            passes(f.code, volume), passes(f.code, volume) > 1 ? "es" : "  ");
                bench::printCosts(p, startUp, "engine");
                if (volume != 100 && p.ok)
                    bench::printDistortion(source, clipArgs, number(volume / 100.0), engineOut,
                                           toolOut, f.rate, f.channels, scratch, "engine");
                std::printf("%s\n", p.ok ? "" : " | FAILED");
                std::fflush(stdout);
            }
        }
    }
    if (failed) std::printf("some conversions failed\n");
    bench::timeProcess({"rm", "-rf", scratch});
    return failed ? 1 : 0;
}
