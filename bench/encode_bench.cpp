// Converts the same jobs through Jx_Ea_EncodeAudio and through the ffmpeg command-line tool, side
// by side in one run: each output format, a 30 s clip and a whole 5-minute file, volume 100 and
// 150 (the tool's one pass gets -af volume). Prints wall and CPU time of both and the CPU ratio,
// beside the engine's pass count: one-pass jobs should cost no more CPU than the tool, and each
// extra pass no more than one more plain conversion.
//
//   encode_bench [source.wav|-] [repeats]
//
// Without a source a 5-minute stereo 44100 Hz tone is made first. Outputs go to a scratch folder,
// removed afterwards. Each figure is the best of the repeats (default 3).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "ffmpeg.h"
#include "jxencode_audio.h"

extern char** environ;

namespace {

struct Cost {
    double wall = 1e100, cpu = 1e100;
};

double cpuSeconds(int who)
{
    rusage u;
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int runQuiet(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

// Standard error silenced while the engine runs: the driver lists its streams there.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(2))
    {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietStderr()
    {
        dup2(saved_, 2);
        close(saved_);
    }

private:
    int saved_;
};

}  // namespace

int main(int argc, char** argv)
{
    setlocale(LC_ALL, "");
    char tmpl[] = "/tmp/encode_bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string scratch = tmpl;
    bool makeSource = argc <= 1 || !*argv[1] || std::string(argv[1]) == "-";
    std::string source = makeSource ? scratch + "/source.wav" : argv[1];
    if (makeSource) {
        std::printf("making a 5-minute source...\n");
        if (runQuiet({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                      "aevalsrc=exprs='0.5*sin(2*PI*(220+20*mod(floor(t),40))*t)|"
                      "0.4*sin(2*PI*(330+20*mod(floor(t),40))*t)':s=44100:d=300",
                      "-c:a", "pcm_s16le", source}) != 0) {
            std::fprintf(stderr, "cannot make the source with ffmpeg\n");
            return 1;
        }
    }
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::string outDir = scratch + "/out";
    mkdir(outDir.c_str(), 0755);

    const std::vector<Format> formats = {
        {"MP3", AF_MP3, L"128", 44100, 2, {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {"M4A", AF_M4A, L"128", 44100, 2, {"-c:a", "aac", "-b:a", "128k"}},
        {"M4R", AF_M4R, L"128", 44100, 2, {"-c:a", "aac", "-b:a", "128k", "-f", "mp4"}},
        {"OGG", AF_OGG, L"128", 44100, 2, {"-c:a", "libvorbis", "-b:a", "128k"}},
        {"WAV", AF_WAV, L"", 44100, 2, {"-c:a", "pcm_s16le", "-f", "wav"}},
        {"AMR", AF_AMR, L"12.20", 8000, 1, {"-c:a", "libopencore_amrnb", "-b:a", "12.20k"}},
    };
    const Clip clips[] = {{"30 s clip", 60, 30}, {"whole 5 min", 0, 0}};

    jx_encorder_init();
    Jx_Ea_SetSetOutFolder(wide(outDir).c_str());
    int job = Jx_Ea_AddMediaFile(wide(source).c_str(), 0);
    if (job < 0) {
        std::fprintf(stderr, "the engine cannot read %s\n", source.c_str());
        return 1;
    }
    double duration = 0, start = 0, end = 0;
    Jx_Ea_GetRange(job, &duration, &start, &end);

    std::printf("%-4s %-12s %4s %6s | %9s %9s | %9s %9s | %9s %11s\n", "fmt", "job", "vol",
                "passes", "eng wall", "eng cpu", "tool wall", "tool cpu", "cpu ratio",
                "ratio/pass");
    bool failed = false;
    for (const Format& f : formats) {
        for (const Clip& c : clips) {
            for (int volume : {100, 150}) {
                double from = c.start * 1e7;
                double to = c.length > 0 ? from + c.length * 1e7 : duration;
                Jx_Ea_SetRange(job, -1, from, to);
                Jx_Ea_SetVolume(job, volume);
                Jx_Ea_SetFormat(job, f.code, L"", f.bitrate, f.rate, f.channels);
                Jx_Ea_SetOutFileName(job, L"engine");
                std::string ext = f.name;
                std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
                std::string toolOut = outDir + "/tool." + ext;

                std::vector<std::string> tool = {"ffmpeg", "-nostdin", "-y", "-threads", "1"};
                if (c.start > 0) tool.insert(tool.end(), {"-ss", std::to_string(c.start)});
                if (c.length > 0) tool.insert(tool.end(), {"-t", std::to_string(c.length)});
                tool.insert(tool.end(), {"-i", source, "-vn"});
                if (volume != 100) tool.insert(tool.end(), {"-af", "volume=" + std::to_string(volume / 100.0)});
                tool.insert(tool.end(), f.toolArgs.begin(), f.toolArgs.end());
                tool.insert(tool.end(), {"-ac", std::to_string(f.channels), "-ar",
                                         std::to_string(f.rate), "-threads", "1", toolOut});

                Cost engine, byTool;
                for (int r = 0; r < repeats; ++r) {
                    double w0 = now(), c0 = cpuSeconds(RUSAGE_SELF);
                    int result;
                    {
                        QuietStderr quiet;
                        result = Jx_Ea_EncodeAudio(job, nullptr);
                    }
                    engine.wall = std::min(engine.wall, now() - w0);
                    engine.cpu = std::min(engine.cpu, cpuSeconds(RUSAGE_SELF) - c0);
                    if (result != 1) failed = true;

                    w0 = now();
                    c0 = cpuSeconds(RUSAGE_CHILDREN);
                    if (runQuiet(tool) != 0) failed = true;
                    byTool.wall = std::min(byTool.wall, now() - w0);
                    byTool.cpu = std::min(byTool.cpu, cpuSeconds(RUSAGE_CHILDREN) - c0);
                }
                int n = passes(f.code, volume);
                double ratio = engine.cpu / byTool.cpu;
                std::printf("%-4s %-12s %4d %6d | %8.3fs %8.3fs | %8.3fs %8.3fs | %9.2f %11.2f\n",
                            f.name, c.name, volume, n, engine.wall, engine.cpu, byTool.wall,
                            byTool.cpu, ratio, ratio / n);
                std::fflush(stdout);
            }
        }
    }
    if (failed) std::printf("some conversions failed\n");
    runQuiet({"rm", "-rf", scratch});
    return failed ? 1 : 0;
}
