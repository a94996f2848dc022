// Shared helpers for the tests: where the generated media are, scratch folders, running the
// ffmpeg tools and reading what ffprobe says of a file.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace jxtest {

// Path of a generated test medium (folder from JX_TEST_MEDIA, else the build's media folder).
std::string media(const std::string& name);
// Folder of the built executables and the shipped data beside them (JX_BIN_DIR).
std::string binDir();

// A new empty folder, removed with everything in it when the object ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A file system of about `bytes` bytes (a tmpfs) mounted on a new folder and unmounted when the
// object ends; mounted() is false where the process may not mount one.
class SmallDisk {
public:
    explicit SmallDisk(long long bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
    bool mounted_ = false;
};

// Quotes a text for /bin/sh.
std::string shellQuote(const std::string& text);
// Runs a shell command; returns its exit status and, when out is given, its standard output.
int run(const std::string& command, std::string* out = nullptr);

// Runs body in a child process (output streams flushed first): its exit code, or 1000 + the
// number of the signal that ended it, so that a crash fails one case instead of the test run.
int inChild(const std::function<int()>& body);

bool fileExists(const std::string& path);
long long fileSize(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// Names in a folder, "." and ".." left out, sorted.
std::vector<std::string> listDir(const std::string& path);
// Number of open file descriptors of this process.
int openFdCount();

// What became of a child process.
struct ChildOutcome {
    bool exited = false;  // ended by exit: code is its status
    int code = -1;
    int signal = 0;       // ended by this signal (SIGALRM: the time limit)
    long long grownMegabytes = 0;  // the child's largest resident set beyond what it began with
    bool timedOut() const { return signal == SIGALRM; }
};
// Runs body in a child process whose exit status is body's result (0 to 255), with at most
// seconds of wall-clock time (then it is ended by SIGALRM) and megabytes of address space
// more than it had when it began (an allocation beyond fails).
ChildOutcome inLimitedChild(const std::function<int()>& body, unsigned seconds, long long megabytes);

struct ProbeStream {
    int index = -1;
    std::string codecType;  // "audio", "video", ...
    std::string codecName;
    int sampleRate = 0;
    int channels = 0;
    std::string id;         // the container's stream id, as ffprobe prints it
    double duration = 0;
    std::map<std::string, std::string> tags;
};

struct Probe {
    bool ok = false;  // ffprobe read the file
    std::string formatName;
    double duration = 0;  // seconds
    std::map<std::string, std::string> tags;  // container tags, keys in lower case
    std::vector<ProbeStream> streams;
    const ProbeStream* firstAudio() const;
};

// What ffprobe reports of a file.
Probe ffprobe(const std::string& path);

// The file's first audio stream decoded by ffmpeg to interleaved signed 16-bit samples.
std::vector<int16_t> decodeS16(const std::string& path, int* channels = nullptr, int* sampleRate = nullptr);

}  // namespace jxtest
