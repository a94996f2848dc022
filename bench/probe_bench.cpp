// Probes N short media files (1,000 unless told otherwise) in this one process, through the
// engine's Jx_Ea_AddMediaFile and through JXGetMediaFileInfo alone, and runs ffprobe once on each
// of the same files; prints files per second of each and their ratios.
//
//   probe_bench [count] [folder]
//
// Without a folder the files are made first (short clips of eleven container kinds, copied to
// count names) in a scratch folder that is removed afterwards.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "jxencode_audio.h"
#include "mediainfo_ffmpeg.h"

// Declared for posix_spawnp, which hands this process's whole environment to ffprobe.
extern char** environ;

namespace {

// Runs args as a command looked up on PATH, with stdout and stderr sent to /dev/null, and waits
// for it. It returns the exit status, or -1 when the command cannot start or ends by a signal.
int runQuiet(const std::vector<std::string>& args) {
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

// Makes one two-second seed clip per kind in dir with ffmpeg, then makes count hard links to the
// seeds in turn, so all files share the eleven seeds' data; any failure ends the program.
std::vector<std::string> makeFiles(const std::string& dir, int count) {
    struct Kind { const char* ext; const char* args; } kinds[] = {
        {"mp3", "-c:a libmp3lame -b:a 64k"},  {"wav", "-c:a pcm_s16le"},
        {"m4a", "-c:a aac -b:a 64k"},         {"ogg", "-c:a libvorbis"},
        {"ac3", "-c:a ac3"},                  {"mkv", "V -c:v mpeg4 -c:a aac"},
        {"mp4", "V -c:v mpeg4 -c:a aac"},     {"avi", "V -c:v mpeg4 -c:a libmp3lame"},
        {"flv", "V -c:v flv1 -c:a libmp3lame -ar 22050"},
        {"mpg", "V -c:v mpeg1video -c:a mp2 -f mpeg"}, {"wmv", "V -c:v wmv2 -c:a wmav2"},
    };
    std::vector<std::string> made;
    for (const Kind& k : kinds) {
        std::string path = dir + "/seed." + k.ext;
        std::string args = k.args;
        std::string cmd = "ffmpeg -nostdin -v error -y ";
        // A leading "V " marks a kind with video: a test-pattern input is added and the marker
        // removed before the codec options are appended.
        if (args.rfind("V ", 0) == 0) {
            cmd += "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 ";
            args = args.substr(2);
        }
        cmd += "-f lavfi -i sine=sample_rate=44100:duration=2 " + args + " '" + path + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "cannot make %s\n", path.c_str());
            std::exit(1);
        }
        made.push_back(path);
    }
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        // Seeds are taken round-robin: with eleven seeds, file 13 uses made[2], the m4a, linked as
        // f13.m4a.
        const std::string& seed = made[i % made.size()];
        std::string path = dir + "/f" + std::to_string(i) + seed.substr(seed.rfind('.'));
        if (link(seed.c_str(), path.c_str()) != 0) {
            std::perror("link");
            std::exit(1);
        }
        files.push_back(path);
    }
    return files;
}

// One wide character per byte plus the terminator always suffices; text the locale cannot decode
// gives an empty string.
std::wstring wide(const std::string& s) {
    std::wstring w(s.size() + 1, L'\0');
    size_t n = std::mbstowcs(&w[0], s.c_str(), w.size());
    w.resize(n == size_t(-1) ? 0 : n);
    return w;
}

// Times the whole loop, failed probes included, and returns files divided by seconds; failed is
// reset first.
template <class F>
double filesPerSecond(const std::vector<std::string>& files, F probe, int* failed) {
    *failed = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& f : files)
        if (!probe(f)) ++*failed;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return files.size() / s;
}

}  // namespace

int main(int argc, char** argv) {
    // Uses the environment's locale, so that wide() decodes paths in its encoding.
    std::setlocale(LC_ALL, "");
    av_log_set_level(AV_LOG_QUIET);
    // A count that is missing, zero, negative or not a number falls back to 1000.
    int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (count <= 0) count = 1000;

    std::string dir;
    bool scratch = argc <= 2;
    std::vector<std::string> files;
    if (scratch) {
        char tmpl[] = "/tmp/probe_bench-XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        dir = tmpl;
        files = makeFiles(dir, count);
    } else {
        // Takes the first count regular files under the folder as find lists them; a folder with
        // fewer gives fewer files.
        std::string list = std::string("find '") + argv[2] + "' -type f | head -n " + std::to_string(count);
        FILE* p = popen(list.c_str(), "r");
        char line[4096];
        while (p && std::fgets(line, sizeof line, p)) {
            std::string f = line;
            if (!f.empty() && f.back() == '\n') f.pop_back();
            files.push_back(f);
        }
        if (p) pclose(p);
    }
    if (files.empty()) return 1;

    std::vector<std::wstring> wfiles;
    for (const auto& f : files) wfiles.push_back(wide(f));
    size_t next = 0;
    int failAdd = 0, failInfo = 0, failProbe = 0;
    // Warm the page cache so that every run reads the same cached bytes.
    filesPerSecond(files, [](const std::string& f) { return JXGetMediaFileInfo(f.c_str(), nullptr, nullptr) >= 0; }, &failInfo);

    // Ignores its argument and takes the next ready wide path; filesPerSecond walks files in
    // order, so next stays in step with it. The clear after each add is timed too.
    double add = filesPerSecond(files, [&](const std::string&) {
        int n = Jx_Ea_AddMediaFile(wfiles[next++].c_str(), 0);
        Jx_Ea_ClearMediaFile();
        return n >= 0;
    }, &failAdd);
    double info = filesPerSecond(files, [](const std::string& f) {
        // The first call, without a header, gives the stream count, and zero or less counts as
        // refused. The second fills a header sized for n streams and must report the same n.
        int n = JXGetMediaFileInfo(f.c_str(), nullptr, nullptr);
        if (n <= 0) return false;
        std::vector<JxStreamInfo> streams(n);
        JxMediaFileInfo hdr{};
        hdr.streams = streams.data();
        hdr.streamCount = n;
        return JXGetMediaFileInfo(f.c_str(), &hdr, nullptr) == n;
    }, &failInfo);
    double ffprobe = filesPerSecond(files, [](const std::string& f) {
        // One ffprobe process per file, so process start-up is part of each probe.
        return runQuiet({"ffprobe", "-v", "error", "-show_format", "-show_streams", f}) == 0;
    }, &failProbe);

    std::printf("files: %zu%s\n", files.size(), scratch ? " (short clips of 11 container kinds)" : "");
    std::printf("Jx_Ea_AddMediaFile        %9.1f files/s  (%d refused)\n", add, failAdd);
    std::printf("JXGetMediaFileInfo x2     %9.1f files/s  (%d refused)\n", info, failInfo);
    std::printf("ffprobe, one per file     %9.1f files/s  (%d failed)\n", ffprobe, failProbe);
    // Each ratio divides one files-per-second figure by another: 4000 against 50 prints 80.0.
    std::printf("ratio AddMediaFile/ffprobe  %.1f\n", add / ffprobe);
    std::printf("ratio FileInfo/ffprobe      %.1f\n", info / ffprobe);

    if (scratch) std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
