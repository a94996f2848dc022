// The sound of a volume job through the real driver: its output, decoded, against the source
// decoded and scaled, beside the ffmpeg tool's one pass with the same encoder and "-af volume".
// A volume job encodes once, so it loses no more than that one pass.
#include "encode_real_util.h"
#include "jxaudiomeasure.h"

namespace {

using enc::wide;
using realenc::EncodeReal;
using realenc::Format;

std::string ffmpegCommand() { return "ffmpeg -nostdin -v error -y "; }

// The files decoded to signed 16-bit at the rate and channel count given, by one run of the tool;
// the first with the volume of 150 applied.
std::vector<std::vector<int16_t>> decoded(const std::vector<std::string>& paths, int rate,
                                          int channels, const jxtest::TempDir& dir)
{
    std::string command = ffmpegCommand();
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

TEST_F(EncodeReal, AVolumeJobLosesNoMoreThanTheToolsOnePass)
{
    jxtest::TempDir src;
    const std::string music = src.file("music.wav");
    ASSERT_EQ(0, jxtest::run(ffmpegCommand() + "-filter_complex \"" + jxmeasure::musicGraph(4) +
                             "\" -c:a pcm_s16le " + jxtest::shellQuote(music)));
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
        double ours = jxmeasure::distortionDb(pcm[0], pcm[1], channels, rate);
        double theirs = jxmeasure::distortionDb(pcm[0], pcm[2], channels, rate);
        std::printf("%s: job %.1f dB, tool %.1f dB\n", c.ext, ours, theirs);
        EXPECT_GT(theirs, 1.0);  // the measure itself works
        EXPECT_GE(ours, theirs - 1.5);
    }
}

}  // namespace
