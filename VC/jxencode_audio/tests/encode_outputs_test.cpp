// What a job leaves at its output path, through the real driver: a job that encodes no audio
// fails, and a failed job keeps the file that the user had there, also when the tags cannot be
// written for a full disk or the user may not change the file.
#include "encode_real_util.h"

namespace {

using enc::kSecond;
using realenc::EncodeReal;
using realenc::Format;

// A WAV file whose header names the format tag over `seconds` of a 440 Hz tone in 16-bit stereo
// PCM at 44100 Hz.
std::string wavFile(unsigned formatTag, double seconds)
{
    std::string data;
    for (long i = 0; i < static_cast<long>(seconds * 44100); ++i) {
        auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 44100));
        for (int c = 0; c < 2; ++c) data.append(reinterpret_cast<const char*>(&v), 2);
    }
    return enc::wavHeader(data.size(), formatTag) + data;
}

const Format kFormats[] = {
    {AF_MP3, L"128", 44100, 2}, {AF_M4A, L"128", 44100, 2}, {AF_OGG, L"128", 44100, 2},
    {AF_AMR, L"12.20", 8000, 1}, {AF_WAV, L"", 44100, 2},
};

TEST_F(EncodeReal, AJobThatEncodesNoAudioFails)
{
    struct Source {
        const char* name;
        std::string bytes;
        double start, end;  // the clip, seconds
    } sources[] = {
        // Every packet fails to decode: the header names MP3, the data is PCM.
        {"mp3 header over pcm", wavFile(0x55, 2), 0, -1},
        // A clip that begins after the end of the file.
        {"clip past the end", wavFile(1, 2), 5, 6},
    };
    jxtest::TempDir src;
    for (const Source& s : sources) {
        std::string path = src.file("source.wav");
        jxtest::writeFile(path, s.bytes);
        for (const Format& f : kFormats) {
            for (int volume : {100, 150}) {
                SCOPED_TRACE(std::string(s.name) + ", format " + std::to_string(f.format) +
                             ", volume " + std::to_string(volume));
                Jx_Ea_ClearMediaFile();
                ASSERT_EQ(0, addJob(path, f, volume, s.start, s.end));
                // The output's name holds the user's earlier file, which stays.
                std::string output = enc::narrow(Jx_Ea_GetOutFileName(0));
                jxtest::writeFile(output, "earlier");
                EXPECT_EQ(-1, Jx_Ea_EncodeAudio(0, enc::record));
                EXPECT_EQ(std::vector<std::string>{output.substr(out.path().size() + 1)}, outFiles());
                EXPECT_EQ("earlier", jxtest::readFile(output));
                clearOut();
            }
        }
    }
}

TEST_F(EncodeReal, AnEmptyClipFailsBeforeAnyFileIsMade)
{
    // Start and end set at one place of a 6 s file (or less than a millisecond apart), where the
    // user has a good output of 3 s: every format fails and the file stays as it was.
    jxtest::TempDir src;
    const std::string path = src.file("source.wav");
    jxtest::writeFile(path, wavFile(1, 6));
    ASSERT_EQ(0, addJob(path, {AF_WAV, L"", 44100, 2}, 100, 0, 3));
    ASSERT_EQ(1, Jx_Ea_EncodeAudio(0, nullptr));
    const std::string earlier = jxtest::readFile(out.file("out.wav"));
    const struct Clip {
        double start, end;  // seconds
    } clips[] = {{2, 2}, {0, 0}, {6, 6}, {2, 2.0004}, {3, 2}};
    for (const Clip& c : clips) {
        for (const Format& f : kFormats) {
            for (int volume : {100, 150}) {
                SCOPED_TRACE("clip " + std::to_string(c.start) + " to " + std::to_string(c.end) +
                             ", format " + std::to_string(f.format) + ", volume " + std::to_string(volume));
                Jx_Ea_ClearMediaFile();
                clearOut();
                ASSERT_EQ(0, addJob(path, f, volume, c.start, c.end));
                const std::string output = enc::narrow(Jx_Ea_GetOutFileName(0));
                jxtest::writeFile(output, earlier);
                enc::g_progress = enc::Progress();
                EXPECT_EQ(-1, Jx_Ea_EncodeAudio(0, enc::record));
                EXPECT_TRUE(enc::g_progress.percents.empty()) << "a pass ran";
                EXPECT_EQ(std::vector<std::string>{output.substr(out.path().size() + 1)}, outFiles());
                EXPECT_TRUE(jxtest::readFile(output) == earlier) << "the earlier output was replaced";
            }
        }
    }
    // A clip of a few milliseconds is not empty.
    Jx_Ea_ClearMediaFile();
    clearOut();
    ASSERT_EQ(0, addJob(path, {AF_WAV, L"", 44100, 2}, 100, 2, 2.005));
    EXPECT_EQ(1, Jx_Ea_EncodeAudio(0, nullptr));
    const double seconds = jxtest::ffprobe(out.file("out.wav")).duration;
    EXPECT_GT(seconds, 0.004);
    EXPECT_LT(seconds, 0.05);
}

// Samples of the file's audio as the ffmpeg tool decodes it (its first audio stream, one channel).
long decodedSamples(const std::string& path)
{
    std::string raw;
    jxtest::run("ffmpeg -nostdin -v error -i " + jxtest::shellQuote(path) +
                    " -map 0:a:0 -ac 1 -f s16le -acodec pcm_s16le - 2>/dev/null",
                &raw);
    return static_cast<long>(raw.size() / 2);
}

TEST_F(EncodeReal, AShortClipSucceedsOnlyWhenItsOutputDecodes)
{
    // A truncated MPEG-PS file (the damaged-input test's cut copies) whose clip of 19 ms starts
    // 1 ms before the probed end: the encoder is handed a few samples, which an AAC encoder's
    // priming and the MP4 muxer's edit list leave without a decodable sample.
    jxtest::TempDir src;
    const std::string cut = src.file("cut.mpg");
    jxtest::writeFile(cut, jxtest::readFile(jxtest::media("seed.mpg")).substr(0, 7971));
    struct Source {
        std::string path;
        double start;  // seconds; negative: this far before the probed end
        bool tinyInM4a;  // the MP4 outputs hold no sound
    } sources[] = {{cut, -0.001, true}, {jxtest::media("seed.mpg"), 0.5, false}};
    const Format formats[] = {
        {AF_M4A, L"96", 44100, 2}, {AF_M4R, L"96", 44100, 2}, {AF_MP3, L"64", 22050, 1},
        {AF_OGG, L"128", 44100, 2}, {AF_WAV, L"", 22050, 1}, {AF_AMR, L"12.20", 8000, 1},
    };
    for (const Source& s : sources) {
        for (const Format& f : formats) {
            SCOPED_TRACE(s.path + ", format " + std::to_string(f.format));
            Jx_Ea_ClearMediaFile();
            clearOut();
            ASSERT_EQ(0, addJob(s.path, f));
            double duration = 0, ignored = 0;
            Jx_Ea_GetRange(0, &duration, &ignored, &ignored);
            double start = s.start < 0 ? duration + s.start * kSecond : s.start * kSecond;
            Jx_Ea_SetRange(0, -1, start, start + 0.019 * kSecond);
            const std::string output = enc::narrow(Jx_Ea_GetOutFileName(0));
            jxtest::writeFile(output, "earlier");
            const int result = Jx_Ea_EncodeAudio(0, nullptr);
            const bool mp4 = f.format == AF_M4A || f.format == AF_M4R;
            if (s.tinyInM4a && mp4) {
                EXPECT_EQ(-1, result);
            } else if (!s.tinyInM4a) {
                EXPECT_EQ(1, result);
            }
            if (result == 1) {
                EXPECT_GT(decodedSamples(output), 0);
                EXPECT_TRUE(jxtest::ffprobe(output).firstAudio());
            } else {
                EXPECT_EQ(-1, result);
                EXPECT_EQ("earlier", jxtest::readFile(output));
            }
            EXPECT_EQ(1u, outFiles().size());
        }
    }
}

TEST_F(EncodeReal, AFailedTagWriteKeepsTheEarlierFile)
{
    // A file-size limit stands in for a full disk. The limit lets the conversion through, but
    // not the tag library's copy of the file with its larger tag.
    ASSERT_EQ(0, addJob(jxtest::media("tone.wav"), {AF_MP3, L"128", 44100, 2}, 100, 0, 3));
    ASSERT_EQ(1, Jx_Ea_EncodeAudio(0, nullptr));
    const std::string output = out.file("out.mp3");
    const long long untagged = jxtest::fileSize(output);
    ASSERT_GT(untagged, 0);
    jxtest::writeFile(output, "the user's earlier ringtone");
    std::wstring title(4000, L'x');
    int streams[4], ids[4];
    ASSERT_EQ(1, Jx_Ea_GetAudioList(0, streams, ids));
    ASSERT_EQ(1, Jx_Ea_SetMetadata(0, streams[0], title.c_str(), L"", L"", L"", L"", L"", L"", L""));
    EXPECT_EQ(-1, realenc::encodeInChild([untagged] {
        signal(SIGXFSZ, SIG_IGN);
        rlim_t limit = static_cast<rlim_t>(untagged + 1000);
        struct rlimit r = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
    }));
    EXPECT_EQ(std::vector<std::string>{"out.mp3"}, outFiles());
    EXPECT_TRUE(jxtest::readFile(output) == "the user's earlier ringtone") << "the file was replaced";
    // Without the limit the job writes the tag.
    ASSERT_EQ(1, Jx_Ea_EncodeAudio(0, nullptr));
    EXPECT_EQ(enc::narrow(title), jxtest::ffprobe(output).tags["title"]);
    EXPECT_NEAR(3.0, jxtest::ffprobe(output).duration, 0.1);
}

TEST_F(EncodeReal, AFileTheUserMayNotChangeIsKept)
{
    // The user runs the job as nobody (root may write anything) in a folder open to all, where
    // the output's name holds a read-only file of someone else.
    std::string source = out.file("source.wav");
    jxtest::writeFile(source, wavFile(1, 2));
    chmod(source.c_str(), 0644);
    std::string folder = out.file("shared");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0777));
    chmod(folder.c_str(), 0777);
    chmod(out.path().c_str(), 0755);
    std::string kept = folder + "/out.mp3";
    jxtest::writeFile(kept, "read-only");
    chmod(kept.c_str(), 0444);
    Jx_Ea_SetSetOutFolder(enc::wide(folder).c_str());
    for (int volume : {100, 150}) {
        Jx_Ea_ClearMediaFile();
        ASSERT_EQ(0, addJob(source, {AF_MP3, L"128", 44100, 2}, volume));
        EXPECT_EQ(-1, realenc::encodeInChild([] {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
        }));
        EXPECT_EQ(std::vector<std::string>{"out.mp3"}, jxtest::listDir(folder));
        EXPECT_EQ("read-only", jxtest::readFile(kept));
    }
}

}  // namespace
