// Helpers of the conversion tests: jobs built in the job list, a recording stand-in for the
// transcoder driver, and a progress callback that records what it is told.
#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ffmpeg.h"
#include "jxencode_audio.h"
#include "jxencode_audio_funcs.h"
#include "jxmediaitem.h"
#include "jobs_test_util.h"

namespace enc {

constexpr double kSecond = 10000000.0;  // 100-ns units

using jobs::wide;

inline std::string narrow(const std::wstring& text)
{
    std::string out(text.size() * 4 + 1, '\0');
    size_t n = std::wcstombs(&out[0], text.c_str(), out.size());
    if (n == static_cast<size_t>(-1)) return std::string();
    out.resize(n);
    return out;
}

// A job as probing would make it: one audio stream at index 0 with the given decoder.
inline JxMediaItem makeJob(const std::string& source, int format, const std::wstring& bitrate,
                           int sampleRate, int channels, int volume = 100,
                           const std::wstring& decoder = L"mp3", double seconds = 60)
{
    JxMediaItem job;
    job.srcPath = wide(source);
    job.audioStream = 0;
    job.duration = seconds * kSecond;
    job.clipEnd = job.duration;
    job.volume = volume;
    JxAudioItem audio;
    audio.decoderName = decoder;
    job.audios[0] = audio;
    job.outName = L"out";
    job.format = format;
    job.bitrate = bitrate;
    job.sampleRate = sampleRate;
    job.channels = channels;
    return job;
}

// Replaces the job list with these jobs, writing into folder.
inline void setJobs(const std::string& folder, std::vector<JxMediaItem> jobs)
{
    g_Media.items = std::move(jobs);
    Jx_Ea_SetSetOutFolder(wide(folder).c_str());
}

inline std::string outPath(int index) { return narrow(Jx_Ea_GetOutFileName(index)); }

// ---- progress callback ----

struct Progress {
    std::vector<long> percents;
    std::vector<std::wstring> sources;
    long stopAtCall = -1;  // sets the stop flag at this call (0 = the first)
    std::function<void()> onCall;
};
inline Progress g_progress;

inline long record(long kind, long percent, long* stop, long source)
{
    if (kind != 0 || !stop || *stop != 0) g_progress.percents.push_back(-1000);  // bad call
    g_progress.percents.push_back(percent);
    g_progress.sources.push_back(reinterpret_cast<const wchar_t*>(source));
    if (g_progress.onCall) g_progress.onCall();
    if (static_cast<long>(g_progress.percents.size()) - 1 == g_progress.stopAtCall) *stop = 1;
    return 0;
}

// ---- recording stand-in for the driver ----

using Options = std::vector<std::pair<std::string, std::string>>;

struct Run {
    std::string output;
    Options options;  // given during JXEN_CB_OPTIONS
    Options late;     // given during JXEN_CB_LATE_OPTIONS
    std::string value(const std::string& name) const
    {
        for (const auto& o : options)
            if (o.first == name) return o.second;
        return std::string();
    }
};

struct Script {
    std::vector<long> progress{0, 50, 100};
    int failRun = -1;    // this run writes part of its output and returns -1
    int emptyRun = -1;   // this run leaves an empty output
    int silentRun = -1;  // this run writes a WAV header and no sample
    int throwRun = -1;  // this run throws after the client gave its options
    std::function<void(int run)> afterWrite;
};

struct Recorder {
    std::vector<Run> runs;
    Script script;
    int phase = 0;
    bool stopRequested = false;
    int stopCalls = 0;
    int64_t samples = 0;  // samples the last run wrote
};
inline Recorder g_fake;

// The header of a 16-bit stereo 44100 Hz WAV holding `bytes` bytes of samples, its format tag
// naming PCM (1) or another codec (0x55 MP3).
inline std::string wavHeader(unsigned long bytes, unsigned formatTag = 1)
{
    std::string h;
    auto put = [&h](unsigned long v, int n) {
        for (int i = 0; i < n; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    h += "RIFF";
    put(36 + bytes, 4);
    h += "WAVEfmt ";
    put(16, 4);      // format chunk size
    put(formatTag, 2);
    put(2, 2);       // channels
    put(44100, 4);   // rate
    put(176400, 4);  // bytes per second
    put(4, 2);       // bytes per sample frame
    put(16, 2);      // bits
    h += "data";
    put(bytes, 4);
    return h;
}

inline int fakeStart(jxen_callback_t callback, const char* output)
{
    int n = static_cast<int>(g_fake.runs.size());
    g_fake.runs.push_back(Run{output, {}, {}});
    g_fake.stopRequested = false;
    g_fake.samples = 0;
    g_fake.phase = 0;
    callback(JXEN_CB_OPTIONS, 0);
    g_fake.phase = 1;
    std::string input = g_fake.runs[n].value("i");
    if (input.empty() || access(input.c_str(), R_OK) != 0) {
        callback(JXEN_CB_ERROR, reinterpret_cast<long>("no source file!\r\n"));
        return -1;
    }
    FILE* out = std::fopen(output, "wb");
    if (!out) {
        callback(JXEN_CB_ERROR, reinterpret_cast<long>("Failed Open Target file!\r\n"));
        return -1;
    }
    callback(JXEN_CB_LATE_OPTIONS, 0);
    g_fake.phase = 2;
    callback(JXEN_CB_WANT_VIDEO, 0);
    if (n == g_fake.script.throwRun) {
        std::fclose(out);
        throw std::bad_alloc();
    }
    // Each progress step writes one sample, unless the run is to leave an empty file or a
    // header alone.
    unsigned long samples = 0;
    bool header = false;
    for (long p : g_fake.script.progress) {
        if (g_fake.stopRequested) break;
        callback(JXEN_CB_PROGRESS, p);
        if (n == g_fake.script.emptyRun) continue;
        if (!header) std::fwrite(wavHeader(0).data(), 1, 44, out);
        header = true;
        if (n == g_fake.script.silentRun) continue;
        std::fwrite("\x10\x00\x20\x00", 1, 4, out);
        ++samples;
    }
    g_fake.samples = samples;
    if (samples > 0) {
        std::fseek(out, 0, SEEK_SET);
        std::fwrite(wavHeader(4 * samples).data(), 1, 44, out);
    }
    std::fclose(out);
    if (g_fake.script.afterWrite) g_fake.script.afterWrite(n);
    callback(JXEN_CB_STATUS, reinterpret_cast<long>("size=       1kB time=1.00"));
    callback(JXEN_CB_DONE, 0);
    return n == g_fake.script.failRun ? -1 : 0;
}

inline int fakeOpt(const char* name, const char* value)
{
    Run& run = g_fake.runs.back();
    (g_fake.phase == 0 ? run.options : run.late).emplace_back(name, value ? value : "");
    return 0;
}

inline void fakeStop()
{
    g_fake.stopRequested = true;
    ++g_fake.stopCalls;
}

inline int64_t fakeAudioSamples() { return g_fake.samples; }

inline int fakeWriteError() { return 0; }  // its writes do not fail

inline void useFakeDriver()
{
    g_fake = Recorder();
    g_progress = Progress();
    static const JxDriverCalls calls = {fakeStart, fakeOpt, fakeStop, fakeAudioSamples, fakeWriteError};
    JxSetDriverCalls(&calls);
}

}  // namespace enc
