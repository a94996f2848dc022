// Runs of the transcoder driver with the option sequences a client sends, for the stream tests.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ffmpeg.h"
#include "jxtest.h"

namespace streams {

using Options = std::vector<std::pair<std::string, std::string>>;

struct DriverRun {
    Options options;       // given during JXEN_CB_OPTIONS, in order
    Options late;          // given during JXEN_CB_LATE_OPTIONS
    std::vector<std::string> errors;  // JXEN_CB_ERROR texts
    int done = 0;          // JXEN_CB_DONE calls
    long stop_at = -1;     // asks the run to stop once the progress reaches this percentage
};

inline DriverRun *&current() {
    static DriverRun *run = nullptr;
    return run;
}

inline long callback(int kind, long arg) {
    DriverRun *run = current();
    if (kind == JXEN_CB_OPTIONS)
        for (auto &o : run->options) jx_encorder_opt_I(o.first.c_str(), o.second.c_str());
    else if (kind == JXEN_CB_LATE_OPTIONS)
        for (auto &o : run->late) jx_encorder_opt_I(o.first.c_str(), o.second.c_str());
    else if (kind == JXEN_CB_ERROR)
        run->errors.push_back(reinterpret_cast<const char *>(arg));
    else if (kind == JXEN_CB_DONE)
        run->done++;
    else if (kind == JXEN_CB_PROGRESS && run->stop_at >= 0 && arg >= run->stop_at)
        jx_encorder_stop();
    return 0;
}

// Runs the driver into out; the result of jx_encodrder_start.
inline int drive(DriverRun &run, const std::string &out) {
    jx_encorder_init();
    current() = &run;
    int result = jx_encodrder_start(callback, out.c_str());
    current() = nullptr;
    return result;
}

// The options a conversion pass sends for one source: clip, input, no video, volume, encoder
// options, channels and rate; "map" 0:stream afterwards.
struct Pass {
    std::string source;
    double start = 0, duration = 0;  // seconds; 0 = not sent
    int volume = 256;                // sent unless 256
    Options encoder;                 // "acodec" / "f" / "ab" ...
    int channels = 2, rate = 44100;
    int stream = 0;
};

inline DriverRun passRun(const Pass &p) {
    DriverRun run;
    char text[64];
    if (p.start > 0) {
        std::snprintf(text, sizeof text, "%.3f", p.start);
        run.options.push_back({"ss", text});
    }
    if (p.duration > 0) {
        std::snprintf(text, sizeof text, "%.3f", p.duration);
        run.options.push_back({"t", text});
    }
    run.options.push_back({"i", p.source});
    run.options.push_back({"vn", "1"});
    if (p.volume != 256) run.options.push_back({"vol", std::to_string(p.volume)});
    for (auto &o : p.encoder) run.options.push_back(o);
    run.options.push_back({"ac", std::to_string(p.channels)});
    run.options.push_back({"ar", std::to_string(p.rate)});
    run.late.push_back({"map", "0:" + std::to_string(p.stream)});
    return run;
}

// Root mean square of one channel of interleaved samples, over [from, to) frames.
inline double rms(const std::vector<int16_t> &s, int channels, int channel, size_t from, size_t to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i * channels + channel < s.size(); ++i, ++n) {
        double v = s[i * channels + channel];
        sum += v * v;
    }
    return n ? std::sqrt(sum / n) : 0;
}

// Estimated frequency (Hz) of one channel over [from, to) frames, by its rising zero crossings
// (a crossing counts only after the signal went below -200, so coding noise near zero is not
// taken for a tone).
inline double pitch(const std::vector<int16_t> &s, int channels, int channel, int rate, size_t from,
                    size_t to) {
    int crossings = 0;
    bool low = false;
    size_t first = 0, last = 0;
    for (size_t i = from; i < to && i * channels + channel < s.size(); ++i) {
        int v = s[i * channels + channel];
        if (v < -200) {
            low = true;
        } else if (low && v >= 0) {
            low = false;
            if (!crossings) first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / (last - first) : 0;
}

// Writes interleaved 16-bit samples as a WAV file.
inline void writeWav(const std::string &path, const std::vector<int16_t> &samples, int channels,
                     int rate) {
    auto le = [](std::string &b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    std::string b = "RIFF";
    le(b, 36 + data, 4);
    b += "WAVEfmt ";
    le(b, 16, 4);
    le(b, 1, 2);
    le(b, channels, 2);
    le(b, rate, 4);
    le(b, rate * channels * 2, 4);
    le(b, channels * 2, 2);
    le(b, 16, 2);
    b += "data";
    le(b, data, 4);
    for (int16_t v : samples) le(b, static_cast<uint16_t>(v), 2);
    jxtest::writeFile(path, b);
}

// Collects what is written to the standard error stream while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const std::string &path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(2);
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { text(); }
    std::string text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        return jxtest::readFile(path_);
    }

private:
    std::string path_;
    int saved_ = -1;
};

}  // namespace streams
