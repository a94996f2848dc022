// Helpers of the conversion tests that run the real driver: jobs added from the test media, the
// level of decoded audio, and a conversion run in a child process.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "encode_test_util.h"
#include "jxtest.h"

namespace realenc {

using enc::kSecond;
using enc::wide;

// RMS level of a file's audio decoded to signed 16-bit samples, skipping the first samples.
inline double decodedRms(const std::string& path)
{
    std::string raw;
    jxtest::run("ffmpeg -nostdin -v error -i " + jxtest::shellQuote(path) +
                    " -f s16le -acodec pcm_s16le - 2>/dev/null",
                &raw);
    size_t n = raw.size() / 2;
    double sum = 0;
    size_t used = 0;
    for (size_t i = 4096; i < n; ++i, ++used) {
        int16_t v;
        std::memcpy(&v, raw.data() + 2 * i, 2);
        sum += double(v) * v;
    }
    return used ? std::sqrt(sum / used) : 0;
}

// The level of a test medium, decoded once.
inline double sourceRms(const std::string& name)
{
    static std::map<std::string, double> levels;
    auto it = levels.find(name);
    if (it == levels.end()) it = levels.emplace(name, decodedRms(jxtest::media(name))).first;
    return it->second;
}

struct Format {
    int format;
    const wchar_t* bitrate;
    int sampleRate, channels;
};

class EncodeReal : public ::testing::Test {
protected:
    static void SetUpTestSuite() { jx_encorder_init(); }
    void SetUp() override
    {
        JxSetDriverCalls(nullptr);
        enc::g_progress = enc::Progress();
        Jx_Ea_ClearMediaFile();
        Jx_Ea_SetSetOutFolder(wide(out.path()).c_str());
    }
    void TearDown() override { Jx_Ea_ClearMediaFile(); }

    // Adds the source as a job with the given clip (seconds; a negative end keeps the whole
    // file), volume and output format, and names its output "out".
    int addJob(const std::string& source, const Format& f, int volume = 100, double start = 0,
               double end = -1, int loadTags = 0)
    {
        int job = Jx_Ea_AddMediaFile(wide(source).c_str(), loadTags);
        if (job < 0) return job;
        double duration = 0, s = 0, e = 0;
        Jx_Ea_GetRange(job, &duration, &s, &e);
        Jx_Ea_SetRange(job, -1, start * kSecond, end < 0 ? duration : end * kSecond);
        Jx_Ea_SetVolume(job, volume);
        Jx_Ea_SetFormat(job, f.format, L"", f.bitrate, f.sampleRate, f.channels);
        Jx_Ea_SetOutFileName(job, L"out");
        return job;
    }
    std::vector<std::string> outFiles() const { return jxtest::listDir(out.path()); }
    void clearOut() const
    {
        for (const std::string& name : outFiles()) std::remove(out.file(name).c_str());
    }

    jxtest::TempDir out;
};

// Runs the job in a child process, after prepare(); gives the job's result, or -100.
inline int encodeInChild(const std::function<void()>& prepare)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        prepare();
        int result = Jx_Ea_EncodeAudio(0, nullptr);
        _exit(result + 100);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -100;
    return WEXITSTATUS(status) - 100;
}

}  // namespace realenc
