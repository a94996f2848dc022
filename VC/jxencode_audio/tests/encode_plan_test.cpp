// The pass plan of a conversion against a recording stand-in for the driver: the exact options of
// every pass, the temporary files between passes, progress over all passes, stopping, failing
// passes, and the job record afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "encode_test_util.h"
#include "jxcommalocale.h"
#include "jxtest.h"

using enc::Options;
using enc::g_fake;
using enc::g_progress;
using enc::kSecond;

namespace {

class EncodePlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        enc::useFakeDriver();
        source = src.file("tone.mp3");
        jxtest::writeFile(source, "source bytes");
    }
    void TearDown() override
    {
        JxSetDriverCalls(nullptr);
        g_Media.items.clear();
    }
    // Converts one job into the output folder with the recording callback.
    int convert(const JxMediaItem& job)
    {
        enc::setJobs(out.path(), {job});
        return Jx_Ea_EncodeAudio(0, enc::record);
    }
    std::vector<std::string> outFiles() const { return jxtest::listDir(out.path()); }
    // Whether path names a temporary file of a pass: in the output folder, with the extension,
    // and not the output itself.
    ::testing::AssertionResult isPassFile(const std::string& path, const std::string& ext) const
    {
        std::string folder = out.path() + "/";
        if (path.compare(0, folder.size(), folder) == 0 && path.find('/', folder.size()) == std::string::npos &&
            path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0 &&
            path != folder + "out" + ext)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << path << " is no temporary " << ext << " in " << folder;
    }

    jxtest::TempDir src, out;
    std::string source;
};

TEST_F(EncodePlan, Mp3WithoutVolumeChangeIsOnePass)
{
    ASSERT_EQ(1, convert(enc::makeJob(source, AF_MP3, L"128", 44100, 2)));
    ASSERT_EQ(1u, g_fake.runs.size());
    EXPECT_TRUE(isPassFile(g_fake.runs[0].output, ".mp3"));
    EXPECT_EQ((Options{{"i", source}, {"vn", "1"}, {"ab", "128k"}, {"ac", "2"}, {"ar", "44100"}}),
              g_fake.runs[0].options);
    EXPECT_EQ((Options{{"map", "0:0"}}), g_fake.runs[0].late);
    EXPECT_EQ((std::vector<long>{0, 50, 100, 100}), g_progress.percents);
    for (const auto& s : g_progress.sources) EXPECT_EQ(enc::wide(source), s);
    EXPECT_EQ(std::vector<std::string>{"out.mp3"}, outFiles());
}

TEST_F(EncodePlan, ClipGivesStartAndLength)
{
    struct Case {
        double start, end;
        Options head;  // options before "i"
    } cases[] = {
        {10, 40, {{"ss", "10.000"}, {"t", "30.000"}}},
        {5, 60, {{"ss", "5.000"}}},
        {0, 60, {}},
        {0, 12.3456, {{"t", "12.346"}}},
        {0.0004, 0.5, {{"ss", "0.000"}, {"t", "0.500"}}},
        {2, 2.001, {{"ss", "2.000"}, {"t", "0.001"}}},
    };
    for (const Case& c : cases) {
        enc::useFakeDriver();
        JxMediaItem job = enc::makeJob(source, AF_MP3, L"", 44100, 2);
        job.clipStart = c.start * kSecond;
        job.clipEnd = c.end * kSecond;
        ASSERT_EQ(1, convert(job));
        Options expected = c.head;
        expected.insert(expected.end(), {{"i", source}, {"vn", "1"}, {"ac", "2"}, {"ar", "44100"}});
        EXPECT_EQ(expected, g_fake.runs[0].options) << c.start << " " << c.end;
    }
}

TEST_F(EncodePlan, AClipOfLessThanAMillisecondFailsWithoutARun)
{
    // Its length would be given as 0.000 or less: at the start, inside, at the end, or an end
    // before the start. The probe's duration unknown (0), the whole file is no empty clip.
    const struct Case {
        double duration, start, end;
        int result;
    } cases[] = {
        {60, 0, 0, -1}, {60, 2, 2, -1}, {60, 60, 60, -1}, {60, 2, 2.0004, -1}, {60, 30, 20, -1},
        {0, 0, 0, 1}, {0, 2, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration) + ": " + std::to_string(c.start) + " to " + std::to_string(c.end));
        for (const char* ext : {"wav", "mp3", "amr"}) {
            const int format = std::string(ext) == "wav" ? AF_WAV : std::string(ext) == "mp3" ? AF_MP3 : AF_AMR;
            const std::string output = out.file(std::string("out.") + ext);
            enc::useFakeDriver();
            jxtest::writeFile(output, "earlier");
            JxMediaItem job = enc::makeJob(source, format, L"", 8000, 1, 150);
            job.duration = c.duration * kSecond;
            job.clipStart = c.start * kSecond;
            job.clipEnd = c.end * kSecond;
            EXPECT_EQ(c.result, convert(job)) << ext;
            if (c.result < 0) {
                EXPECT_TRUE(g_fake.runs.empty());
                EXPECT_EQ("earlier", jxtest::readFile(output));
            }
            EXPECT_EQ(1u, outFiles().size());
            for (const std::string& name : outFiles()) std::remove(out.file(name).c_str());
        }
    }
}

TEST_F(EncodePlan, TimesKeepTheirPointUnderAnyLocale)
{
    // A desktop under a locale whose decimal separator is a comma.
    {
        jxtest::CommaLocale comma;
        if (!comma.ok()) GTEST_SKIP() << comma.why();
        JxMediaItem job = enc::makeJob(source, AF_MP3, L"", 44100, 2);
        job.clipStart = 1.5 * kSecond;
        job.clipEnd = 3.25 * kSecond;
        convert(job);
    }
    EXPECT_EQ("1.500", g_fake.runs[0].value("ss"));
    EXPECT_EQ("1.750", g_fake.runs[0].value("t"));
}

TEST_F(EncodePlan, OggWithVolumeIsTwoPassesThroughATemporaryWav)
{
    ASSERT_EQ(1, convert(enc::makeJob(source, AF_OGG, L"128", 44100, 2, 150)));
    ASSERT_EQ(2u, g_fake.runs.size());
    // Pass 1 writes the clip as 16-bit PCM at the job's rate and channels, with no bitrate.
    const std::string pass1 = g_fake.runs[0].output;
    EXPECT_TRUE(isPassFile(pass1, ".wav"));
    EXPECT_EQ((Options{{"i", source}, {"vn", "1"}, {"acodec", "pcm_s16le"}, {"f", "wav"},
                       {"ac", "2"}, {"ar", "44100"}}),
              g_fake.runs[0].options);
    // Pass 2 reads pass 1's file and encodes it beside it, the file that becomes the output.
    EXPECT_EQ((Options{{"i", pass1}, {"vol", "384"}, {"acodec", "libvorbis"}, {"ab", "128k"},
                       {"ac", "2"}, {"ar", "44100"}}),
              g_fake.runs[1].options);
    EXPECT_TRUE(g_fake.runs[1].late.empty());
    EXPECT_TRUE(isPassFile(g_fake.runs[1].output, ".ogg"));
    EXPECT_NE(pass1, g_fake.runs[1].output);
    EXPECT_EQ((std::vector<long>{0, 25, 50, 50, 75, 100, 100}), g_progress.percents);
    EXPECT_EQ(std::vector<std::string>{"out.ogg"}, outFiles());
}

TEST_F(EncodePlan, VolumeGoesIntoTheRightPass)
{
    struct Case {
        int format, volume;
        const char* pass1Vol;  // null: none
        const char* pass2Vol;
    } cases[] = {
        {AF_AU, 50, "128", nullptr},
        {AF_MP3, 50, nullptr, "128"},
        {AF_WAV, 110, nullptr, "281"},
        {AF_M4A, 200, nullptr, "512"},
        {AF_AU, 0, "0", nullptr},
    };
    for (const Case& c : cases) {
        enc::useFakeDriver();
        ASSERT_EQ(1, convert(enc::makeJob(source, c.format, L"", 44100, 2, c.volume)));
        ASSERT_EQ(2u, g_fake.runs.size());
        EXPECT_EQ(c.pass1Vol ? c.pass1Vol : "", g_fake.runs[0].value("vol")) << c.format;
        EXPECT_EQ(c.pass2Vol ? c.pass2Vol : "", g_fake.runs[1].value("vol")) << c.format;
    }
}

TEST_F(EncodePlan, AmrWithVolumeIsThreePassesThroughATemporaryWav)
{
    std::vector<std::string> filesDuringPass3;
    g_fake.script.afterWrite = [&](int run) {
        if (run == 2) filesDuringPass3 = outFiles();
    };
    JxMediaItem job = enc::makeJob(source, AF_AMR, L"12.20", 8000, 1, 80);
    job.clipStart = 2 * kSecond;
    ASSERT_EQ(1, convert(job));
    ASSERT_EQ(3u, g_fake.runs.size());
    const std::string temp = g_fake.runs[0].output;
    EXPECT_TRUE(isPassFile(temp, ".wav"));
    EXPECT_EQ((Options{{"ss", "2.000"}, {"i", source}, {"vn", "1"}, {"acodec", "pcm_s16le"},
                       {"f", "wav"}, {"ac", "2"}, {"ar", "48000"}}),
              g_fake.runs[0].options);
    EXPECT_EQ((Options{{"map", "0:0"}}), g_fake.runs[0].late);
    EXPECT_EQ((Options{{"i", temp}, {"vol", "204"}, {"acodec", "pcm_s16le"}, {"f", "wav"},
                       {"ac", "2"}, {"ar", "48000"}}),
              g_fake.runs[1].options);
    EXPECT_TRUE(isPassFile(g_fake.runs[1].output, ".wav"));
    // Pass 3 reads the temporary WAV (pass 2's file, renamed).
    const std::string wav = g_fake.runs[2].value("i");
    EXPECT_TRUE(isPassFile(wav, ".wav"));
    EXPECT_NE(temp, wav);
    EXPECT_EQ((Options{{"i", wav}, {"acodec", "libopencore_amrnb"}, {"ab", "12.20k"}, {"ac", "1"},
                       {"ar", "8000"}}),
              g_fake.runs[2].options);
    EXPECT_TRUE(isPassFile(g_fake.runs[2].output, ".amr"));
    EXPECT_EQ(2u, filesDuringPass3.size());
    EXPECT_EQ((std::vector<long>{0, 16, 33, 33, 49, 66, 66, 82, 99, 100}), g_progress.percents);
    EXPECT_EQ(std::vector<std::string>{"out.amr"}, outFiles());

    int format = 0, rate = 0, channels = 0;
    wchar_t codec[JX_EA_FORMAT_CHARS], bitrate[JX_EA_FORMAT_CHARS];
    ASSERT_EQ(1, Jx_Ea_GetFormat(0, &format, codec, bitrate, &rate, &channels));
    EXPECT_EQ(AF_AMR, format);
    EXPECT_EQ(std::wstring(L"12.20"), bitrate);
    EXPECT_EQ(8000, rate);
    EXPECT_EQ(1, channels);
    EXPECT_EQ(enc::wide(source), g_Media.items[0].srcPath);
}

TEST_F(EncodePlan, AmrJobWithItsOwnCodecMakesAPlainTemporaryWav)
{
    JxMediaItem job = enc::makeJob(source, AF_AMR, L"12.20", 8000, 1, 80);
    job.codec = L"amr_nb";
    ASSERT_EQ(1, convert(job));
    ASSERT_EQ(3u, g_fake.runs.size());
    EXPECT_EQ("pcm_s16le", g_fake.runs[0].value("acodec"));
    EXPECT_EQ("pcm_s16le", g_fake.runs[1].value("acodec"));
    EXPECT_EQ("libopencore_amrnb", g_fake.runs[2].value("acodec"));
    EXPECT_EQ(L"amr_nb", g_Media.items[0].codec);
}

TEST_F(EncodePlan, DtsToOneChannelTakesTwoPasses)
{
    ASSERT_EQ(1, convert(enc::makeJob(source, AF_MP3, L"128", 44100, 1, 100, L"dca")));
    ASSERT_EQ(2u, g_fake.runs.size());
    EXPECT_EQ((Options{{"i", source}, {"vn", "1"}, {"acodec", "pcm_s16le"}, {"f", "wav"}, {"ac", "2"},
                       {"ar", "44100"}}),
              g_fake.runs[0].options);
    EXPECT_EQ((Options{{"i", g_fake.runs[0].output}, {"vol", "256"}, {"ab", "128k"}, {"ac", "1"},
                       {"ar", "44100"}}),
              g_fake.runs[1].options);
    EXPECT_EQ((std::vector<long>{0, 25, 50, 50, 75, 100, 100}), g_progress.percents);
    EXPECT_EQ(std::vector<std::string>{"out.mp3"}, outFiles());

    // Six channels out of DTS, or one out of another decoder, stay one pass.
    enc::useFakeDriver();
    ASSERT_EQ(1, convert(enc::makeJob(source, AF_MP3, L"128", 44100, 6, 100, L"dca")));
    EXPECT_EQ(1u, g_fake.runs.size());
    EXPECT_EQ("6", g_fake.runs[0].value("ac"));
    enc::useFakeDriver();
    ASSERT_EQ(1, convert(enc::makeJob(source, AF_MP3, L"128", 44100, 1, 100, L"ac3")));
    EXPECT_EQ(1u, g_fake.runs.size());
    EXPECT_EQ("1", g_fake.runs[0].value("ac"));
}

TEST_F(EncodePlan, DtsToMonoAmrGoesThroughAStereoWav)
{
    ASSERT_EQ(1, convert(enc::makeJob(source, AF_AMR, L"12.20", 8000, 1, 100, L"dca")));
    ASSERT_EQ(2u, g_fake.runs.size());
    EXPECT_TRUE(isPassFile(g_fake.runs[0].output, ".wav"));
    EXPECT_EQ((Options{{"i", source}, {"vn", "1"}, {"acodec", "pcm_s16le"}, {"f", "wav"}, {"ac", "2"},
                       {"ar", "48000"}}),
              g_fake.runs[0].options);
    const std::string temp = g_fake.runs[1].value("i");
    EXPECT_TRUE(isPassFile(temp, ".wav"));
    EXPECT_EQ((Options{{"i", temp}, {"vol", "256"}, {"acodec", "libopencore_amrnb"},
                       {"ab", "12.20k"}, {"ac", "1"}, {"ar", "8000"}}),
              g_fake.runs[1].options);
    EXPECT_TRUE(isPassFile(g_fake.runs[1].output, ".amr"));
    EXPECT_EQ((std::vector<long>{0, 25, 50, 50, 75, 100, 100}), g_progress.percents);
    EXPECT_EQ(std::vector<std::string>{"out.amr"}, outFiles());

    // With a volume change as well: the three passes of any AMR job.
    enc::useFakeDriver();
    ASSERT_EQ(1, convert(enc::makeJob(source, AF_AMR, L"12.20", 8000, 1, 120, L"dca")));
    ASSERT_EQ(3u, g_fake.runs.size());
    EXPECT_EQ("2", g_fake.runs[0].value("ac"));
    EXPECT_EQ("307", g_fake.runs[1].value("vol"));
    EXPECT_EQ("1", g_fake.runs[2].value("ac"));
}

TEST_F(EncodePlan, EncoderAndContainerOptionsByFormat)
{
    struct Case {
        int format;
        std::wstring codec;
        Options codecOptions;  // between "vn" and "ab"
    } cases[] = {
        {AF_M4A, L"", {}},
        {AF_M4R, L"", {{"f", "mp4"}}},
        {AF_WAV, L"", {{"acodec", "pcm_s16le"}, {"f", "wav"}}},
        {AF_WAV, L"mp3", {{"acodec", "libmp3lame"}}},
        {AF_AMR, L"", {{"acodec", "libopencore_amrnb"}}},
        {AF_OGG, L"vorbis", {{"acodec", "libvorbis"}}},
        {AF_M4A, L"aac", {}},
        {AF_MP3, L"faac", {{"acodec", "aac"}}},
        {AF_AAC, L"", {}},
        {AF_APE, L"", {{"f", "jxoutape"}}},
        {AF_FLAC, L"flac", {{"acodec", "flac"}}},
    };
    for (const Case& c : cases) {
        enc::useFakeDriver();
        JxMediaItem job = enc::makeJob(source, c.format, L"96", 44100, 2);
        job.codec = c.codec;
        convert(job);
        ASSERT_EQ(1u, g_fake.runs.size());
        Options expected{{"i", source}, {"vn", "1"}};
        expected.insert(expected.end(), c.codecOptions.begin(), c.codecOptions.end());
        expected.insert(expected.end(), {{"ab", "96k"}, {"ac", "2"}, {"ar", "44100"}});
        EXPECT_EQ(expected, g_fake.runs[0].options) << c.format;
    }
    // A WAV job's second pass takes the container's default encoder.
    enc::useFakeDriver();
    ASSERT_EQ(1, convert(enc::makeJob(source, AF_WAV, L"", 44100, 2, 150)));
    EXPECT_EQ((Options{{"i", g_fake.runs[0].output}, {"vol", "384"}, {"ac", "2"}, {"ar", "44100"}}),
              g_fake.runs[1].options);
}

TEST_F(EncodePlan, EncoderNamesAndExtensions)
{
    const std::pair<std::wstring, std::string> names[] = {
        {L"", ""}, {L"xvid", "libxvid"}, {L"mp3", "libmp3lame"},
        {L"amr_nb", "libopencore_amrnb"}, {L"amr_wb", "libopencore_amrwb"}, {L"faad", "aac"},
        {L"faac", "aac"}, {L"aac", "aac"}, {L"pcm", "pcm_s16le"}, {L"vorbis", "libvorbis"},
        {L"MP3", "MP3"}, {L"opus", "opus"}};
    for (const auto& n : names) EXPECT_EQ(n.second, GetACodecStr(n.first)) << enc::narrow(n.first);

    const wchar_t* extensions[] = {L"amr", L"m4a", L"m4r", L"mp3", L"ogg", L"wav", L"aac", L"ac3",
                                   L"aiff", L"ape", L"au", L"flac", L"mp2", L"ra", L"wma", L"mka"};
    for (int f = 1; f <= 16; ++f) {
        wchar_t ext[16] = L"x";
        EXPECT_EQ(ext, GetExtension(static_cast<_AudioFormat>(f), ext));
        EXPECT_EQ(std::wstring(extensions[f - 1]), ext);
    }
    for (int f : {0, 17, -1}) {
        wchar_t ext[16] = L"kept";
        GetExtension(static_cast<_AudioFormat>(f), ext);
        EXPECT_EQ(std::wstring(L"kept"), ext);
    }
}

TEST_F(EncodePlan, TagsBecomeMetadataOptionsOfTheLastPassOfFormatsThatTakeThem)
{
    auto tagged = [&](int format, int volume) {
        JxMediaItem job = enc::makeJob(source, format, L"128", 44100, 2, volume);
        job.audios[0].title = L"Titel – 曲名";
        job.audios[0].year = L"2009";
        return job;
    };
    ASSERT_EQ(1, convert(tagged(AF_M4A, 100)));
    EXPECT_EQ((Options{{"i", source}, {"vn", "1"}, {"metadata", "title=Titel – 曲名"},
                       {"metadata", "year=2009"}, {"ab", "128k"}, {"ac", "2"}, {"ar", "44100"}}),
              g_fake.runs[0].options);

    enc::useFakeDriver();
    ASSERT_EQ(1, convert(tagged(AF_M4R, 150)));
    ASSERT_EQ(2u, g_fake.runs.size());
    EXPECT_EQ("", g_fake.runs[0].value("metadata"));
    EXPECT_EQ((Options{{"i", g_fake.runs[0].output}, {"vol", "384"}, {"metadata", "title=Titel – 曲名"},
                       {"metadata", "year=2009"}, {"f", "mp4"}, {"ab", "128k"}, {"ac", "2"},
                       {"ar", "44100"}}),
              g_fake.runs[1].options);

    for (int format : {AF_MP3, AF_OGG, AF_WAV, AF_AMR, AF_AU}) {
        enc::useFakeDriver();
        convert(tagged(format, 100));
        for (const auto& run : g_fake.runs) EXPECT_EQ("", run.value("metadata")) << format;
    }
}

TEST_F(EncodePlan, ProgressIsLimitedToEachPassShare)
{
    g_fake.script.progress = {-20, 40, 100, 250};
    ASSERT_EQ(1, convert(enc::makeJob(source, AF_MP3, L"", 44100, 2)));
    EXPECT_EQ((std::vector<long>{0, 40, 100, 100, 100}), g_progress.percents);

    enc::useFakeDriver();
    g_fake.script.progress = {-20, 40, 250};
    ASSERT_EQ(1, convert(enc::makeJob(source, AF_MP3, L"", 44100, 2, 50)));
    EXPECT_EQ((std::vector<long>{0, 20, 50, 50, 70, 100, 100}), g_progress.percents);

    // Without a callback the job runs all the same.
    enc::useFakeDriver();
    enc::setJobs(out.path(), {enc::makeJob(source, AF_OGG, L"", 44100, 2, 50)});
    EXPECT_EQ(1, Jx_Ea_EncodeAudio(0, nullptr));
    EXPECT_EQ(2u, g_fake.runs.size());
    EXPECT_EQ(0, g_fake.stopCalls);
}

TEST_F(EncodePlan, StopDuringTheFirstPassLeavesNoFile)
{
    for (int format : {AF_OGG, AF_AMR, AF_MP3}) {
        enc::useFakeDriver();
        g_progress.stopAtCall = 1;
        EXPECT_EQ(-11, convert(enc::makeJob(source, format, L"", 44100, 2, 150))) << format;
        EXPECT_EQ(1u, g_fake.runs.size());
        EXPECT_EQ(1, g_fake.stopCalls);
        EXPECT_EQ((std::vector<long>{0, g_StepCount == 3 ? 16L : 25L}), g_progress.percents);
        EXPECT_TRUE(outFiles().empty()) << format;
    }
    // Stopped in pass 2, and in pass 3.
    for (long call : {4L, 7L}) {
        enc::useFakeDriver();
        g_progress.stopAtCall = call;
        EXPECT_EQ(-11, convert(enc::makeJob(source, AF_AMR, L"", 8000, 1, 150)));
        EXPECT_EQ(static_cast<size_t>(call / 3 + 1), g_fake.runs.size());
        EXPECT_TRUE(outFiles().empty()) << call;
        EXPECT_EQ(AF_AMR, g_Media.items[0].format);
        EXPECT_EQ(enc::wide(source), g_Media.items[0].srcPath);
    }
}

TEST_F(EncodePlan, FailedPassesLeaveNoFile)
{
    struct Case {
        int format, volume, failRun, emptyRun, runs;
    } cases[] = {
        {AF_MP3, 100, 0, -1, 1},   // the driver failed, a partial file is there
        {AF_MP3, 100, -1, 0, 1},   // an empty output
        {AF_OGG, 150, 0, -1, 1},   // pass 1 of two
        {AF_OGG, 150, 1, -1, 2},   // pass 2 of two
        {AF_OGG, 150, -1, 1, 2},
        {AF_AMR, 150, 1, -1, 2},   // making the temporary WAV
        {AF_AMR, 150, 2, -1, 3},   // the AMR pass
    };
    for (const Case& c : cases) {
        enc::useFakeDriver();
        g_fake.script.progress = {0, 50, 99};  // no pass reaches 100 of its own
        g_fake.script.failRun = c.failRun;
        g_fake.script.emptyRun = c.emptyRun;
        EXPECT_EQ(-1, convert(enc::makeJob(source, c.format, L"", 8000, 1, c.volume)));
        EXPECT_EQ(static_cast<size_t>(c.runs), g_fake.runs.size());
        EXPECT_TRUE(outFiles().empty()) << c.format << " " << c.failRun << " " << c.emptyRun;
        EXPECT_EQ(0, std::count(g_progress.percents.begin(), g_progress.percents.end(), 100L))
            << "no final call at 100";
    }
}

TEST_F(EncodePlan, AnExistingOutputIsReplacedOnlyBySuccess)
{
    const std::string earlier = "the user's earlier ringtone";
    struct Plan {
        int format, volume;
        const char* name;
    } plans[] = {{AF_MP3, 100, "out.mp3"}, {AF_OGG, 150, "out.ogg"}, {AF_AMR, 150, "out.amr"}};
    struct Failure {
        int failRun, silentRun, emptyRun;
        long stopAtCall;
    } failures[] = {
        {0, -1, -1, -1}, {1, -1, -1, -1}, {2, -1, -1, -1},  // the driver fails in pass 1, 2, 3
        {-1, 0, -1, -1}, {-1, 1, -1, -1}, {-1, 2, -1, -1},  // a pass encodes no audio
        {-1, -1, 2, -1},                                    // an empty file
        {-1, -1, -1, 1}, {-1, -1, -1, 4}, {-1, -1, -1, 7},  // stopped in pass 1, 2, 3
    };
    for (const Plan& p : plans) {
        for (const Failure& f : failures) {
            enc::useFakeDriver();
            g_fake.script.failRun = f.failRun;
            g_fake.script.silentRun = f.silentRun;
            g_fake.script.emptyRun = f.emptyRun;
            g_progress.stopAtCall = f.stopAtCall;
            jxtest::writeFile(out.file(p.name), earlier);
            int result = convert(enc::makeJob(source, p.format, L"", 8000, 1, p.volume));
            if (result == 1) {
                // A plan with fewer passes than the case names (each pass reports 3 times).
                long passes = static_cast<long>(g_fake.runs.size());
                EXPECT_LE(passes, std::max({f.failRun, f.silentRun, f.emptyRun, -1}) < 0
                                      ? f.stopAtCall / 3
                                      : std::max({f.failRun, f.silentRun, f.emptyRun}));
                continue;
            }
            SCOPED_TRACE(std::string(p.name) + " failing run " + std::to_string(f.failRun) +
                         " silent run " + std::to_string(f.silentRun) + " stop at " +
                         std::to_string(f.stopAtCall));
            EXPECT_EQ(f.stopAtCall >= 0 ? -11 : -1, result);
            EXPECT_EQ(std::vector<std::string>{p.name}, outFiles());
            EXPECT_EQ(earlier, jxtest::readFile(out.file(p.name)));
        }
        // A job that succeeds replaces it.
        enc::useFakeDriver();
        ASSERT_EQ(1, convert(enc::makeJob(source, p.format, L"", 8000, 1, p.volume)));
        EXPECT_EQ(std::vector<std::string>{p.name}, outFiles());
        EXPECT_EQ("RIFF", jxtest::readFile(out.file(p.name)).substr(0, 4));
        std::remove(out.file(p.name).c_str());
    }
}

TEST_F(EncodePlan, APathThatIsNoFileIsLeftAlone)
{
    // An empty folder and a named pipe under the output's name: the job fails before it runs.
    ASSERT_EQ(0, mkdir(out.file("out.mp3").c_str(), 0755));
    ASSERT_EQ(0, mkfifo(out.file("out.ogg").c_str(), 0644));
    for (int format : {AF_MP3, AF_OGG}) {
        for (int volume : {100, 150}) {
            enc::useFakeDriver();
            EXPECT_EQ(-1, convert(enc::makeJob(source, format, L"", 44100, 2, volume)));
            EXPECT_TRUE(g_fake.runs.empty());
        }
    }
    EXPECT_EQ((std::vector<std::string>{"out.mp3", "out.ogg"}), outFiles());
    struct stat st;
    ASSERT_EQ(0, stat(out.file("out.mp3").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(0, stat(out.file("out.ogg").c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(EncodePlan, AnExceptionRestoresTheJobAndLeavesNoFile)
{
    for (int run : {0, 1, 2}) {
        enc::useFakeDriver();
        g_fake.script.throwRun = run;
        JxMediaItem job = enc::makeJob(source, AF_AMR, L"12.20", 8000, 1, 80);
        EXPECT_EQ(-1, convert(job));
        const JxMediaItem& after = g_Media.items[0];
        EXPECT_EQ(job.srcPath, after.srcPath);
        EXPECT_EQ(AF_AMR, after.format);
        EXPECT_EQ(L"12.20", after.bitrate);
        EXPECT_EQ(8000, after.sampleRate);
        EXPECT_EQ(1, after.channels);
        EXPECT_TRUE(outFiles().empty()) << run;
        EXPECT_EQ(nullptr, g_MediaItem);
        EXPECT_EQ(nullptr, g_EncodeCallBack);
    }
}

TEST_F(EncodePlan, NeverWritesOverTheSource)
{
    // The output path names the source itself, a symbolic link to it, or a hard link.
    jxtest::writeFile(out.file("out.mp3"), "the user's music");
    JxMediaItem same = enc::makeJob(out.file("out.mp3"), AF_MP3, L"128", 44100, 2);
    EXPECT_EQ(-1, convert(same));
    EXPECT_TRUE(g_fake.runs.empty());
    EXPECT_EQ("the user's music", jxtest::readFile(out.file("out.mp3")));

    ASSERT_EQ(0, unlink(out.file("out.mp3").c_str()));
    ASSERT_EQ(0, symlink(source.c_str(), out.file("out.mp3").c_str()));
    EXPECT_EQ(-1, convert(enc::makeJob(source, AF_MP3, L"128", 44100, 2, 150)));
    EXPECT_TRUE(g_fake.runs.empty());
    ASSERT_EQ(0, unlink(out.file("out.mp3").c_str()));
    ASSERT_EQ(0, link(source.c_str(), out.file("out.amr").c_str()));
    EXPECT_EQ(-1, convert(enc::makeJob(source, AF_AMR, L"12.20", 8000, 1, 80)));
    EXPECT_TRUE(g_fake.runs.empty());
    EXPECT_EQ("source bytes", jxtest::readFile(source));
    EXPECT_EQ(std::vector<std::string>{"out.amr"}, outFiles());

    // Another file at the output path is replaced.
    ASSERT_EQ(0, unlink(out.file("out.amr").c_str()));
    jxtest::writeFile(out.file("out.mp3"), "an older output");
    EXPECT_EQ(1, convert(enc::makeJob(source, AF_MP3, L"128", 44100, 2)));
    EXPECT_NE("an older output", jxtest::readFile(out.file("out.mp3")));
}

TEST_F(EncodePlan, AFailedRenameIsAFailure)
{
    // Pass 2 finds a folder where its result must go.
    g_fake.script.afterWrite = [&](int run) {
        if (run != 1) return;
        std::string output = out.file("out.ogg");
        std::remove(output.c_str());
        mkdir(output.c_str(), 0755);
        jxtest::writeFile(output + "/keep", "x");
    };
    EXPECT_EQ(-1, convert(enc::makeJob(source, AF_OGG, L"", 44100, 2, 150)));
    EXPECT_EQ(std::vector<std::string>{"out.ogg"}, outFiles());
    EXPECT_EQ(std::vector<std::string>{"keep"}, jxtest::listDir(out.file("out.ogg")));
}

TEST_F(EncodePlan, AMissingOutputFolderFailsEveryPlan)
{
    for (int format : {AF_MP3, AF_OGG, AF_AMR}) {
        enc::useFakeDriver();
        JxMediaItem job = enc::makeJob(source, format, L"", 8000, 1, 150);
        enc::setJobs(out.file("missing"), {job});
        EXPECT_EQ(-1, Jx_Ea_EncodeAudio(0, enc::record));
        EXPECT_TRUE(outFiles().empty());
    }
}

TEST_F(EncodePlan, AllJobsInOrderUntilOneFails)
{
    enc::setJobs(out.path(), {});
    EXPECT_EQ(1, Jx_Ea_EncodeAudio(-1, enc::record));
    EXPECT_TRUE(g_progress.percents.empty());

    std::vector<JxMediaItem> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(enc::makeJob(source, AF_MP3, L"128", 44100, 2));
        jobs.back().outName = L"job" + std::to_wstring(i);
    }
    jobs[1].srcPath = enc::wide(src.file("missing.mp3"));
    enc::setJobs(out.path(), jobs);
    EXPECT_EQ(-1, Jx_Ea_EncodeAudio(-1, enc::record));
    EXPECT_EQ(2u, g_fake.runs.size());
    EXPECT_EQ(std::vector<std::string>{"job0.mp3"}, outFiles());

    enc::useFakeDriver();
    g_Media.items[1].srcPath = enc::wide(source);
    EXPECT_EQ(1, Jx_Ea_EncodeAudio(3, enc::record));
    EXPECT_EQ(3u, g_fake.runs.size());
    EXPECT_EQ((std::vector<std::string>{"job0.mp3", "job1.mp3", "job2.mp3"}), outFiles());
}

}  // namespace
