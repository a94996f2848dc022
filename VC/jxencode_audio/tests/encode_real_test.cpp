// Conversions through the real driver, judged with ffprobe and by decoding the outputs: every
// case of the pass plan, failing formats and stopping.
#include <clocale>

#include "encode_real_util.h"
#include "jxcommalocale.h"

namespace {

using enc::kSecond;
using enc::wide;
using realenc::Format;
using realenc::decodedRms;
using realenc::sourceRms;

// One conversion of the pass plan and what ffprobe and the decoded output must show of it.
struct PlanCase {
    const char* name;
    std::string source;
    Format format;
    int volume;
    double start, end;
    const char* codec;      // as ffprobe names it
    const char* extension;
    double gain;            // output level over the tone's, 0: not measured
};

class EncodeReal : public realenc::EncodeReal {
protected:
    void convertAndJudge(const PlanCase& c)
    {
        SCOPED_TRACE(c.name);
        Jx_Ea_ClearMediaFile();
        clearOut();
        int job = addJob(jxtest::media(c.source), c.format, c.volume, c.start, c.end);
        ASSERT_EQ(0, job);
        std::string path = enc::narrow(Jx_Ea_GetOutFileName(job));
        ASSERT_EQ(1, Jx_Ea_EncodeAudio(job, enc::record));
        EXPECT_EQ(std::vector<std::string>{std::string("out.") + c.extension}, outFiles());
        EXPECT_EQ(100, enc::g_progress.percents.back());

        jxtest::Probe probe = jxtest::ffprobe(path);
        ASSERT_TRUE(probe.ok);
        const jxtest::ProbeStream* a = probe.firstAudio();
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(1u, probe.streams.size());
        EXPECT_EQ(c.codec, a->codecName);
        EXPECT_EQ(c.format.sampleRate, a->sampleRate);
        EXPECT_EQ(c.format.channels, a->channels);
        double length = c.end < 0 ? 10 : c.end - c.start;
        // ffprobe estimates an AMR file's duration from its size.
        EXPECT_NEAR(length, probe.duration, c.format.format == AF_AMR ? 0.25 : 0.1);
        if (c.format.format == AF_AMR) {
            // 50 frames a second of the mode's frame size: 32 bytes at 12.2 kbit/s, 20 at 7.4.
            double frameBytes = std::wstring(c.format.bitrate) == L"12.20" ? 32 : 20;
            EXPECT_NEAR(50 * frameBytes, jxtest::fileSize(path) / length, 2.5 * frameBytes);
        }

        if (c.gain > 0) {
            // Decoded, the clip has the source's level scaled by the volume.
            double lossy = c.format.format == AF_OGG ? 0.05 : 0.02;
            EXPECT_NEAR(c.gain, decodedRms(path) / sourceRms(c.source), lossy * c.gain);
        }
    }
};

TEST_F(EncodeReal, EveryPassPlanMakesItsFile)
{
    const PlanCase cases[] = {
        {"mp3 one pass", "tone.wav", {AF_MP3, L"128", 44100, 2}, 100, 10, 40, "mp3", "mp3", 0},
        {"ogg volume 150", "tone.mp3", {AF_OGG, L"128", 44100, 2}, 150, 0, 8, "vorbis", "ogg", 1.5},
        {"au volume 50", "tone.wav", {AF_AU, L"", 22050, 2}, 50, 2, 6, "pcm_s16be", "au", 0.5},
        {"amr volume 80", "tone.m4a", {AF_AMR, L"12.20", 8000, 1}, 80, 1, 7, "amr_nb", "amr", 0},
        {"dts to mono", "surround51.dts", {AF_MP3, L"64", 22050, 1}, 100, 0, -1, "mp3", "mp3", 0},
        {"dts to mono amr", "surround51.dts", {AF_AMR, L"7.40", 8000, 1}, 100, 0, 4, "amr_nb",
         "amr", 0},
        {"m4a", "tone.ogg", {AF_M4A, L"96", 44100, 2}, 100, 0, 5, "aac", "m4a", 0},
        {"m4r", "video.mp4", {AF_M4R, L"96", 44100, 2}, 100, 0, 5, "aac", "m4r", 0},
        {"wav", "mono22050.wav", {AF_WAV, L"", 48000, 2}, 100, 0, 4, "pcm_s16le", "wav", 0},
        {"wav volume 120", "tone.wav", {AF_WAV, L"", 44100, 2}, 120, 3, 5, "pcm_s16le", "wav", 1.2},
    };
    for (const PlanCase& c : cases) convertAndJudge(c);
}

TEST_F(EncodeReal, AmrJobIsAsBeforeAndLeavesNoTemporaryFile)
{
    int job = addJob(jxtest::media("tone.wav"), {AF_AMR, L"12.20", 8000, 1}, 80, 0, 3);
    ASSERT_EQ(1, Jx_Ea_EncodeAudio(job, enc::record));
    EXPECT_EQ(std::vector<std::string>{"out.amr"}, outFiles());
    int format = 0, rate = 0, channels = 0;
    wchar_t codec[JX_EA_FORMAT_CHARS], bitrate[JX_EA_FORMAT_CHARS];
    ASSERT_EQ(1, Jx_Ea_GetFormat(job, &format, codec, bitrate, &rate, &channels));
    EXPECT_EQ(AF_AMR, format);
    EXPECT_EQ(std::wstring(L"12.20"), bitrate);
    EXPECT_EQ(std::wstring(L""), codec);
    EXPECT_EQ(8000, rate);
    EXPECT_EQ(1, channels);
    EXPECT_EQ(wide(jxtest::media("tone.wav")), g_Media.items[job].srcPath);
    // Progress rose through the three thirds and ended at 100 once.
    const std::vector<long>& p = enc::g_progress.percents;
    ASSERT_GE(p.size(), 4u);
    EXPECT_GE(p.front(), 0);
    for (size_t i = 1; i < p.size(); ++i) EXPECT_LE(p[i - 1], p[i]);
    EXPECT_EQ(99, p[p.size() - 2]);
    EXPECT_EQ(100, p.back());
}

TEST_F(EncodeReal, JobsConvertUnderADecimalCommaLocale)
{
    jxtest::CommaLocale comma;
    if (!comma.ok()) GTEST_SKIP() << comma.why();
    // Bitrates and clip times with decimals, in one, two and three passes.
    const PlanCase cases[] = {
        {"amr 12.20 volume 80", "tone.m4a", {AF_AMR, L"12.20", 8000, 1}, 80, 1.5, 4.25, "amr_nb",
         "amr", 0},
        {"amr 7.40", "tone.wav", {AF_AMR, L"7.40", 8000, 1}, 100, 0.25, 3, "amr_nb", "amr", 0},
        {"ogg volume 150", "tone.wav", {AF_OGG, L"128", 44100, 2}, 150, 0.5, 2.75, "vorbis", "ogg",
         1.5},
        {"mp3", "tone.wav", {AF_MP3, L"128", 44100, 2}, 100, 0.5, 1.75, "mp3", "mp3", 0},
    };
    for (const PlanCase& c : cases) convertAndJudge(c);
    // The engine left the process locale as it found it.
    EXPECT_STREQ(",", localeconv()->decimal_point);
}

TEST_F(EncodeReal, FormatsThatCannotBeWrittenFail)
{
    // APE: no muxer takes the name; a codec name that the libraries do not have.
    ASSERT_EQ(0, addJob(jxtest::media("tone.wav"), {AF_APE, L"", 44100, 2}, 100, 0, 2));
    EXPECT_EQ(-1, Jx_Ea_EncodeAudio(0, enc::record));
    ASSERT_EQ(1, Jx_Ea_SetFormat(0, AF_WAV, L"nosuchcodec", L"", 44100, 2));
    EXPECT_EQ(-1, Jx_Ea_EncodeAudio(0, enc::record));
    ASSERT_EQ(1, Jx_Ea_SetFormat(0, AF_WAV, L"mp3", L"128", 44100, 2));
    ASSERT_EQ(1, Jx_Ea_EncodeAudio(0, enc::record));
    EXPECT_EQ("mp3", jxtest::ffprobe(out.file("out.wav")).firstAudio()->codecName);
    EXPECT_EQ(std::vector<std::string>{"out.wav"}, outFiles());
    EXPECT_EQ(0, std::count(enc::g_progress.percents.begin(), enc::g_progress.percents.end(), -1000L));
}

TEST_F(EncodeReal, StopDuringTheFirstPassLeavesNothing)
{
    ASSERT_EQ(0, addJob(jxtest::media("tone.wav"), {AF_OGG, L"128", 44100, 2}, 150));
    enc::g_progress.stopAtCall = 20;
    EXPECT_EQ(-11, Jx_Ea_EncodeAudio(0, enc::record));
    EXPECT_EQ(21u, enc::g_progress.percents.size());
    EXPECT_LT(enc::g_progress.percents.back(), 50);
    EXPECT_TRUE(outFiles().empty());
    // The next job runs normally.
    enc::g_progress = enc::Progress();
    Jx_Ea_SetRange(0, -1, 0, 2 * kSecond);
    EXPECT_EQ(1, Jx_Ea_EncodeAudio(0, enc::record));
    EXPECT_EQ(std::vector<std::string>{"out.ogg"}, outFiles());
}

}  // namespace
