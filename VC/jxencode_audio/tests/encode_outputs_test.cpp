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
