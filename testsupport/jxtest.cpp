/*
 * Test helpers over the POSIX and Linux process interface. Paths come from environment variables,
 * with built-in defaults. Scratch folders and a tmpfs last as long as their objects, and run()
 * collects a shell command's output through a pipe. The child runners fork, so a crash, hang or
 * runaway allocation ends only the child. ffprobe() and decodeS16() call the ffmpeg tools through
 * run() and shellQuote(), and parse ffprobe's flat output into a Probe.
 */
#include "jxtest.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace jxtest {

std::string media(const std::string& name) {
    const char* dir = std::getenv("JX_TEST_MEDIA");
    return std::string(dir && *dir ? dir : JX_DEFAULT_MEDIA_DIR) + "/" + name;
}

std::string binDir() {
    const char* dir = std::getenv("JX_BIN_DIR");
    return dir && *dir ? dir : JX_DEFAULT_BIN_DIR;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/jxtest-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable, NUL-ended copy; when it fails
    // the constructor throws and there is no folder to remove.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // Make read-only folders writable again so that everything can go.
    run("chmod -R u+rwx " + shellQuote(path_) + " 2>/dev/null; rm -rf " + shellQuote(path_));
}

SmallDisk::SmallDisk(long long bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    // Mounting needs privilege; when it fails, dir_ stays an ordinary empty folder and mounted()
    // is false. dir_ is built before this body runs and destroyed after the destructor's body, so
    // the folder exists the whole time the tmpfs is mounted.
    mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // A detached unmount goes ahead even while files on the tmpfs are still open; the TempDir
    // member then removes the folder.
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

std::string shellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        // Each quote ends the quoted text, adds an escaped quote and opens a new quoted text: it's
        // becomes 'it'\''s'.
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

int run(const std::string& command, std::string* out) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    // The pipe is read to its end even when out is null, so the command never blocks on a full
    // pipe while pclose waits for it.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        if (out) out->append(buf, n);
    int status = pclose(p);
    // A command ended by a signal gives -1, the same as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Anonymous resident memory of this process in megabytes: what a child forked now starts with
// (the pages of mapped files it touches come on top).
static long long anonymousMegabytes() {
    long long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "RssAnon: %lld", &kb) == 1) break;
        std::fclose(f);
    }
    return kb / 1024;
}

ChildOutcome inLimitedChild(const std::function<int()>& body, unsigned seconds, long long megabytes) {
    // Buffered output is flushed before the fork so that the child does not write it a second
    // time.
    std::fflush(nullptr);
    const long long resident = anonymousMegabytes();
    pid_t pid = fork();
    if (pid == 0) {
        // The address space the child has now (under AddressSanitizer mostly reserved shadow
        // memory), plus what it may take.
        long long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%lld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max =
            static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + megabytes * 1024 * 1024);
        setrlimit(RLIMIT_AS, &limit);
        // SIGALRM's default action ends the child, and timedOut() reads this from the signal.
        alarm(seconds);
        // An exception thrown out of body leaves 255 as the exit status.
        int code = 255;
        try {
            code = body();
        } catch (...) {
        }
        std::fflush(nullptr);
        // _exit skips the atexit handlers and static destructors of the child's copy of the test
        // program.
        _exit(code);
    }
    ChildOutcome out;
    int status = 0;
    struct rusage usage {};
    // When fork or wait4 fails, the outcome keeps its defaults: not exited, code -1, signal 0.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return out;
    // ru_maxrss is in kilobytes on Linux. The parent's anonymous size measured before the fork is
    // subtracted, and a negative result counts as 0.
    out.grownMegabytes = std::max(0LL, static_cast<long long>(usage.ru_maxrss) / 1024 - resident);
    out.exited = WIFEXITED(status);
    out.code = out.exited ? WEXITSTATUS(status) : -1;
    out.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return out;
}

int inChild(const std::function<int()>& body)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    // A child killed by SIGSEGV (11) gives 1011, which is outside the exit range 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

long long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    // A folder that cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

int openFdCount() { return (int)listDir("/proc/self/fd").size() - 1; }  // less the one listing

const ProbeStream* Probe::firstAudio() const {
    // Returns the first audio entry in the order of the streams vector, which is ffprobe's stream
    // index; null when there is none.
    for (const auto& s : streams)
        if (s.codecType == "audio") return &s;
    return nullptr;
}

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// ffprobe's "flat" writer: key="value" with \" and \\ escapes inside the value.
std::string unquote(const std::string& v) {
    if (v.size() < 2 || v.front() != '"') return v;
    std::string r;
    // The loop stops before the closing quote. A backslash just before that quote is kept as it
    // is. \n becomes a newline, and any other escaped character stands for itself: "a\"b" gives
    // a"b.
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        if (v[i] == '\\' && i + 2 < v.size()) {
            ++i;
            r += v[i] == 'n' ? '\n' : v[i];
        } else {
            r += v[i];
        }
    }
    return r;
}

// A number as ffprobe writes it (with a '.'), whatever locale the test has set: C++ streams read
// by their own locale, the classic one.
double seconds(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    return value;
}

}  // namespace

Probe ffprobe(const std::string& path) {
    Probe p;
    std::string out;
    int rc = run("ffprobe -v error -show_format -show_streams -of flat " + shellQuote(path) + " 2>/dev/null", &out);
    // A failed ffprobe leaves ok false and every field at its default.
    if (rc != 0) return p;
    p.ok = true;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = unquote(line.substr(eq + 1));
        if (key.rfind("format.", 0) == 0) {
            std::string k = key.substr(7);
            if (k == "format_name") p.formatName = value;
            else if (k == "duration") p.duration = seconds(value);
            else if (k.rfind("tags.", 0) == 0) p.tags[lower(k.substr(5))] = value;
        } else if (key.rfind("streams.stream.", 0) == 0) {
            // "streams.stream.1.codec_type" leaves "1.codec_type": stream 1, key codec_type.
            std::string rest = key.substr(15);
            size_t dot = rest.find('.');
            if (dot == std::string::npos) continue;
            size_t idx = std::stoul(rest.substr(0, dot));
            // Streams may arrive in any index order; the vector grows to reach the index, and
            // skipped entries keep their defaults.
            if (p.streams.size() <= idx) p.streams.resize(idx + 1);
            ProbeStream& s = p.streams[idx];
            std::string k = rest.substr(dot + 1);
            if (k == "index") s.index = std::atoi(value.c_str());
            else if (k == "codec_type") s.codecType = value;
            else if (k == "codec_name") s.codecName = value;
            else if (k == "sample_rate") s.sampleRate = std::atoi(value.c_str());
            else if (k == "channels") s.channels = std::atoi(value.c_str());
            else if (k == "id") s.id = value;
            else if (k == "duration") s.duration = seconds(value);
            else if (k.rfind("tags.", 0) == 0) s.tags[lower(k.substr(5))] = value;
        }
    }
    return p;
}

std::vector<int16_t> decodeS16(const std::string& path, int* channels, int* sampleRate) {
    // The probe costs a tool run of its own: only when the caller asks what it tells.
    if (channels || sampleRate) {
        Probe p = ffprobe(path);
        const ProbeStream* a = p.firstAudio();
        if (channels) *channels = a ? a->channels : 0;
        if (sampleRate) *sampleRate = a ? a->sampleRate : 0;
    }
    std::string raw;
    run("ffmpeg -nostdin -v error -i " + shellQuote(path) + " -map 0:a:0 -f s16le -acodec pcm_s16le - 2>/dev/null", &raw);
    // An odd last byte is dropped. The bytes are copied as they are, so the values match the s16le
    // output on a little-endian host. A failed decode yields whatever output came, often none.
    std::vector<int16_t> samples(raw.size() / 2);
    std::copy(raw.data(), raw.data() + samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

}  // namespace jxtest
