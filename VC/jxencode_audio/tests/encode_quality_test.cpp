// The sound of a volume job through the real driver: its output, decoded, against the source
// decoded and scaled, beside the ffmpeg tool's one pass with the same encoder and "-af volume".
// A volume job encodes once, so it loses no more than that one pass.
#include "encode_real_util.h"

namespace {

using enc::wide;
using realenc::EncodeReal;
using realenc::Format;

std::string ffmpegCommand() { return "ffmpeg -nostdin -v error -y "; }

// 4 s of something like music: a chord that changes every second, stereo, over pink noise,
// peaks below 0.6 so that a volume of 150 does not clip.
std::string makeMusic(const std::string& path)
{
    std::string chords =
        "aevalsrc=exprs='0.12*sin(2*PI*(220+27*mod(floor(t),2))*t)+0.09*sin(2*PI*(277+34*mod(floor(t),2))*t)"
        "+0.08*sin(2*PI*(330+41*mod(floor(t),2))*t)+0.04*sin(2*PI*880*t)|"
        "0.12*sin(2*PI*(165+20*mod(floor(t),2))*t)+0.09*sin(2*PI*(440+55*mod(floor(t),2))*t)"
        "+0.06*sin(2*PI*1320*t)':s=44100:d=4";
    std::string noise = "anoisesrc=d=4:c=pink:r=44100:a=0.01:seed=7";
    jxtest::run(ffmpegCommand() + "-filter_complex \"" + chords + "[a];" + noise +
                "[n];[n]aformat=channel_layouts=stereo[s];[a][s]amix=inputs=2:normalize=0\" -c:a "
                "pcm_s16le " + jxtest::shellQuote(path));
    return path;
}

// The files decoded to signed 16-bit at the rate and channel count given, by one run of the tool;
// the first with the volume of 150 applied.
std::vector<std::vector<int16_t>> decoded(const std::vector<std::string>& paths, int rate,
                                          int channels, const jxtest::TempDir& dir)
{
    std::string command = "ffmpeg -nostdin -v error -y";
    for (const std::string& path : paths) command += " -i " + jxtest::shellQuote(path);
    for (size_t i = 0; i < paths.size(); ++i)
        command += " -map " + std::to_string(i) + ":a" + (i == 0 ? " -af volume=1.5" : "") +
                   " -ac " + std::to_string(channels) + " -ar " + std::to_string(rate) +
                   " -f s16le -acodec pcm_s16le " +
                   jxtest::shellQuote(dir.file(std::to_string(i) + ".raw"));
    std::vector<std::vector<int16_t>> out;
    if (jxtest::run(command) != 0) return out;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string raw = jxtest::readFile(dir.file(std::to_string(i) + ".raw"));
        out.emplace_back(raw.size() / 2);
        std::memcpy(out.back().data(), raw.data(), out.back().size() * 2);
    }
    return out;
}

// Signal-to-distortion ratio, dB, of out against ref (interleaved frames of `channels`), with out
// moved by the lag (within maxLag frames) at which the two agree best: decoders differ in the
// encoder delay they take off. 0.1 s at each end is left out.
double distortion(const std::vector<int16_t>& ref, const std::vector<int16_t>& out, int channels,
                  int rate)
{
    const long frames = static_cast<long>(std::min(ref.size(), out.size()) / channels);
    const long edge = rate / 10, maxLag = 600L * rate / 44100;
    if (frames < 4 * edge + 2 * maxLag) return -100;
    auto mono = [channels](const std::vector<int16_t>& s, long frame) {
        double v = 0;
        for (int c = 0; c < channels; ++c) v += s[frame * channels + c];
        return v;
    };
    // The lag that leaves the least difference over a window in the middle.
    long from = frames / 2 - rate / 20, to = frames / 2 + rate / 20, bestLag = 0;
    double best = 1e300;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double diff = 0;
        for (long i = from; i < to && diff < best; ++i) {
            double d = mono(ref, i) - mono(out, i + lag);
            diff += d * d;
        }
        if (diff < best) best = diff, bestLag = lag;
    }
    double signal = 0, noise = 0;
    for (long i = edge + maxLag; i < frames - edge - maxLag; ++i) {
        for (int c = 0; c < channels; ++c) {
            double r = ref[i * channels + c], d = r - out[(i + bestLag) * channels + c];
            signal += r * r;
            noise += d * d;
        }
    }
    return noise > 0 ? 10 * std::log10(signal / noise) : 200;
}

TEST_F(EncodeReal, AVolumeJobLosesNoMoreThanTheToolsOnePass)
{
    jxtest::TempDir src;
    const std::string music = makeMusic(src.file("music.wav"));
    struct Case {
        Format format;
        const char* ext;
        const char* toolEncoder;
    } cases[] = {
        {{AF_MP3, L"128", 44100, 2}, "mp3", "-c:a libmp3lame -b:a 128k"},
        {{AF_M4A, L"128", 44100, 2}, "m4a", "-c:a aac -b:a 128k"},
        {{AF_OGG, L"128", 44100, 2}, "ogg", "-c:a libvorbis -b:a 128k"},
        {{AF_AMR, L"12.20", 8000, 1}, "amr", "-c:a libopencore_amrnb -b:a 12.2k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        Jx_Ea_ClearMediaFile();
        clearOut();
        ASSERT_EQ(0, addJob(music, c.format, 150));
        ASSERT_EQ(1, Jx_Ea_EncodeAudio(0, nullptr));
        std::string tool = src.file(std::string("tool.") + c.ext);
        ASSERT_EQ(0, jxtest::run(ffmpegCommand() + "-i " + jxtest::shellQuote(music) +
                                 " -vn -af volume=1.5 " + c.toolEncoder + " -ac " +
                                 std::to_string(c.format.channels) + " -ar " +
                                 std::to_string(c.format.sampleRate) + " " + jxtest::shellQuote(tool)));
        const int rate = c.format.sampleRate, channels = c.format.channels;
        // The source scaled, the job's output, the tool's.
        auto pcm = decoded({music, out.file(std::string("out.") + c.ext), tool}, rate, channels, src);
        ASSERT_EQ(3u, pcm.size());
        double ours = distortion(pcm[0], pcm[1], channels, rate);
        double theirs = distortion(pcm[0], pcm[2], channels, rate);
        std::printf("%s: job %.1f dB, tool %.1f dB\n", c.ext, ours, theirs);
        EXPECT_GT(theirs, 1.0);  // the measure itself works
        EXPECT_GE(ours, theirs - 1.5);
    }
}

}  // namespace
