// The end of a clip through the real driver. Every source holds a quiet tone up to exactly 4.200 s
// and a loud tone of another pitch from there on; a clip from 3.250 s to 4.200 s, converted in
// one, two and three passes, must decode to the clip's length (a WAV to the sample, a lossy
// output as the ffmpeg tool's own cut of the same clip with the same encoder, within the
// encoder's frame) and hold no more of the loud tone than the tool's cut. Among the sources are
// some whose packets are long (TTA: 1.045 s, WavPack) and some whose decoder has its own delay.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "encode_real_util.h"

namespace {

using realenc::EncodeReal;
using realenc::Format;

constexpr double kStart = 3.25, kEnd = 4.2;
// The quiet tone's harmonics lie 250 Hz away from the loud tone on either side.
constexpr double kQuietHz = 500, kLoudHz = 2750;
constexpr double kQuietLevel = 0.3, kLoudLevel = 0.9;

std::string tool() { return "ffmpeg -nostdin -v error -y "; }

struct Source {
    const char* file;
    const char* encoder;  // the tool's encoder options
    int input;            // 0: made at 44100 Hz in stereo, 1: at 22050 Hz in mono
    int rate;
};

struct Output {
    const char* name;
    Format format;
    int volume;
    const char* ext;
    const char* toolEncoder;  // the same encoder in the tool
    bool lossless;            // judged by its sample count, else against the tool's cut
    int frame;                // the encoder's frame, samples
};

// The tool's lavfi source of 6 s: the quiet tone, and from the sample at 4.200 s on the loud one.
std::string toneInput(int rate, int channels)
{
    char expr[160];
    std::snprintf(expr, sizeof expr, "if(lt(t\\,%.3f)\\,%.1f*sin(2*PI*%.0f*t)\\,%.1f*sin(2*PI*%.0f*t))",
                  kEnd, kQuietLevel, kQuietHz, kLoudLevel, kLoudHz);
    std::string exprs = expr;
    for (int c = 1; c < channels; ++c) exprs += std::string("|") + expr;
    return "-f lavfi -i \"aevalsrc=exprs='" + exprs + "':s=" + std::to_string(rate) + ":d=6\" ";
}

// Files decoded by one run of the tool into signed 16-bit samples of their own rate and channels,
// the channels of each averaged (full scale 1). Empty when the run failed.
std::vector<std::vector<double>> decodedMono(const std::vector<std::string>& paths,
                                             const std::vector<int>& channels,
                                             const jxtest::TempDir& dir)
{
    std::string command = tool();
    for (const std::string& path : paths) command += "-i " + jxtest::shellQuote(path) + " ";
    for (size_t i = 0; i < paths.size(); ++i)
        command += "-map " + std::to_string(i) + ":a:0 -f s16le -c:a pcm_s16le " +
                   jxtest::shellQuote(dir.file(std::to_string(i) + ".raw")) + " ";
    std::vector<std::vector<double>> out;
    if (jxtest::run(command) != 0) return out;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string raw = jxtest::readFile(dir.file(std::to_string(i) + ".raw"));
        const size_t frames = raw.size() / 2 / channels[i];
        out.emplace_back(frames);
        for (size_t f = 0; f < frames; ++f) {
            double sum = 0;
            for (int c = 0; c < channels[i]; ++c) {
                int16_t v;
                std::memcpy(&v, raw.data() + 2 * (f * channels[i] + c), 2);
                sum += v;
            }
            out.back()[f] = sum / channels[i] / 32768.0;
        }
    }
    return out;
}

// Level (amplitude, full scale 1) of one frequency in the Hann-windowed samples from `from` on;
// samples before 0 and past the end count as silence.
double levelAt(const std::vector<double>& mono, long from, long n, double hz, int rate)
{
    double re = 0, im = 0, weights = 0;
    for (long i = 0; i < n; ++i) {
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n - 1));
        weights += w;
        long at = from + i;
        if (at < 0 || at >= long(mono.size())) continue;
        double phase = 2 * M_PI * hz * double(i) / rate;
        re += w * mono[at] * std::cos(phase);
        im += w * mono[at] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / weights;
}

// The highest level of the loud tone in any 20 ms, windows reaching half their length beyond
// either end so that a few samples at the end weigh fully.
double loudToneLevel(const std::vector<double>& mono, int rate)
{
    const long window = rate / 50, hop = window / 4;
    double most = 0;
    for (long from = -window / 2; from < long(mono.size()) - window / 2; from += hop)
        most = std::max(most, levelAt(mono, from, window, kLoudHz, rate));
    return most;
}

TEST_F(EncodeReal, AClipEndsAtItsEndToTheSampleFromEverySourceInEveryOutput)
{
    const Source sources[] = {
        {"stereo44100.wav", "-c:a pcm_s16le", 0, 44100},
        {"mono22050.wav", "-c:a pcm_s16le", 1, 22050},
        {"tone.flac", "-c:a flac", 0, 44100},
        {"tone.tta", "-c:a tta", 0, 44100},
        {"tone.wv", "-c:a wavpack", 0, 44100},
        {"tone.mp3", "-c:a libmp3lame -b:a 128k", 0, 44100},
        {"tone.ogg", "-c:a libvorbis -b:a 128k", 0, 44100},
    };
    // One pass each, but for the two volume jobs: WAV in two passes (resampled but for the 22050
    // Hz source), AMR in three.
    const Output outputs[] = {
        {"wav", {AF_WAV, L"", 44100, 2}, 100, "wav", "-c:a pcm_s16le", true, 0},
        {"wav volume 150", {AF_WAV, L"", 22050, 1}, 150, "wav", "-c:a pcm_s16le", true, 0},
        {"mp3", {AF_MP3, L"128", 44100, 2}, 100, "mp3", "-c:a libmp3lame -b:a 128k", false, 1152},
        {"m4a", {AF_M4A, L"128", 44100, 2}, 100, "m4a", "-c:a aac -b:a 128k", false, 1024},
        {"ogg", {AF_OGG, L"128", 44100, 2}, 100, "ogg", "-c:a libvorbis -b:a 128k", false, 2048},
        {"amr volume 80", {AF_AMR, L"12.20", 8000, 1}, 80, "amr", "-c:a libopencore_amrnb -b:a 12.2k",
         false, 160},
    };
    const size_t nSources = std::size(sources), nOutputs = std::size(outputs);
    jxtest::TempDir src, refs;

    // The sources, then the tool's cut of every clip into every output, one run each.
    std::string make = tool() + toneInput(44100, 2) + toneInput(22050, 1);
    for (const Source& s : sources)
        make += "-map " + std::to_string(s.input) + " " + s.encoder + " " +
                jxtest::shellQuote(src.file(s.file)) + " ";
    ASSERT_EQ(0, jxtest::run(make));
    char range[64];
    std::snprintf(range, sizeof range, "-ss %.3f -to %.3f ", kStart, kEnd);
    std::string cut = tool();
    for (const Source& s : sources) cut += range + std::string("-i ") + jxtest::shellQuote(src.file(s.file)) + " ";
    std::vector<std::string> files;  // per case: the job's output, then the tool's
    std::vector<int> channels;
    for (size_t i = 0; i < nSources; ++i) {
        for (size_t k = 0; k < nOutputs; ++k) {
            const Output& o = outputs[k];
            const std::string name = std::to_string(i) + "-" + std::to_string(k) + "." + o.ext;
            cut += "-map " + std::to_string(i) + ":a " + o.toolEncoder + " -ac " +
                   std::to_string(o.format.channels) + " -ar " + std::to_string(o.format.sampleRate) +
                   " " + jxtest::shellQuote(refs.file(name)) + " ";
            files.push_back(out.file(name));
            files.push_back(refs.file(name));
            channels.insert(channels.end(), 2, o.format.channels);
        }
    }
    ASSERT_EQ(0, jxtest::run(cut));

    // Every clip through the engine's interface, into a file of its own.
    for (size_t i = 0; i < nSources; ++i) {
        for (size_t k = 0; k < nOutputs; ++k) {
            SCOPED_TRACE(std::string(sources[i].file) + " to " + outputs[k].name);
            Jx_Ea_ClearMediaFile();
            enc::g_progress = enc::Progress();
            ASSERT_EQ(0, addJob(src.file(sources[i].file), outputs[k].format, outputs[k].volume,
                                kStart, kEnd));
            Jx_Ea_SetOutFileName(0, enc::wide(std::to_string(i) + "-" + std::to_string(k)).c_str());
            ASSERT_EQ(1, Jx_Ea_EncodeAudio(0, enc::record));
            EXPECT_EQ(100, enc::g_progress.percents.back());
        }
    }

    jxtest::TempDir raw;
    const std::vector<std::vector<double>> decoded = decodedMono(files, channels, raw);
    ASSERT_EQ(files.size(), decoded.size());
    for (size_t i = 0; i < nSources; ++i) {
        for (size_t k = 0; k < nOutputs; ++k) {
            const Source& s = sources[i];
            const Output& o = outputs[k];
            SCOPED_TRACE(std::string(s.file) + " to " + o.name);
            const std::vector<double>& ours = decoded[2 * (i * nOutputs + k)];
            const std::vector<double>& theirs = decoded[2 * (i * nOutputs + k) + 1];
            const int rate = o.format.sampleRate;
            const double clip = (kEnd - kStart) * rate;  // samples
            const double gain = o.volume / 100.0;
            const double loud = loudToneLevel(ours, rate), toolLoud = gain * loudToneLevel(theirs, rate);
            std::printf("%-16s %-15s %6zu samples %.4f s, tool %6zu; loud tone %.3f, tool %.3f\n",
                        s.file, o.name, ours.size(), double(ours.size()) / rate, theirs.size(), loud,
                        toolLoud);
            if (o.lossless)
                EXPECT_NEAR(std::round(clip), double(ours.size()), rate == s.rate ? 1 : 2);
            else
                EXPECT_NEAR(double(theirs.size()), double(ours.size()), o.frame);
            // Nothing of what follows the end, and the clip's own sound up to shortly before it.
            EXPECT_LT(loud, toolLoud + 0.02 * gain);
            const long ms = rate / 1000;
            EXPECT_GT(levelAt(ours, long(clip) - 30 * ms, 20 * ms, kQuietHz, rate),
                      0.5 * kQuietLevel * gain);
        }
    }
}

}  // namespace
