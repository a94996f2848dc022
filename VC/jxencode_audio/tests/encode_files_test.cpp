// Conversions through the real driver of the files around a job: tags carried from the source
// beside the driver's own, names with spaces, CJK characters and an emoji, a read-only folder and
// a full disk.
#include "encode_real_util.h"

namespace {

using enc::kSecond;
using enc::wide;
using realenc::EncodeReal;
using realenc::Format;

TEST_F(EncodeReal, SourceTagsReachMp3AndM4aOutputs)
{
    for (Format f : {Format{AF_MP3, L"128", 44100, 2}, Format{AF_M4A, L"128", 44100, 2}}) {
        for (int volume : {100, 150}) {
            Jx_Ea_ClearMediaFile();
            clearOut();
            ASSERT_EQ(0, addJob(jxtest::media("tagged.mp3"), f, volume, 0, 3, 1));
            ASSERT_EQ(1, Jx_Ea_EncodeAudio(0, enc::record));
            jxtest::Probe probe = jxtest::ffprobe(enc::narrow(Jx_Ea_GetOutFileName(0)));
            SCOPED_TRACE(probe.formatName + " volume " + std::to_string(volume));
            EXPECT_EQ("Titel – 曲名", probe.tags["title"]);
            EXPECT_EQ("Künstler Ωmega", probe.tags["artist"]);
            EXPECT_EQ("Album ★", probe.tags["album"]);
            EXPECT_EQ("7", probe.tags["track"]);
            EXPECT_EQ("2009", probe.tags["date"]);
            EXPECT_EQ("Kommentar ü", probe.tags["comment"]);
            // The driver's own tags stay beside the job's.
            EXPECT_EQ(0u, probe.tags["encoder"].rfind("Lavf", 0)) << probe.tags["encoder"];
        }
    }
    // Added without tag reading, the output carries none of them.
    Jx_Ea_ClearMediaFile();
    ASSERT_EQ(0, addJob(jxtest::media("tagged.mp3"), {AF_M4A, L"128", 44100, 2}, 100, 0, 3, 0));
    ASSERT_EQ(1, Jx_Ea_EncodeAudio(0, enc::record));
    jxtest::Probe probe = jxtest::ffprobe(out.file("out.m4a"));
    EXPECT_EQ(0u, probe.tags.count("title"));
    EXPECT_EQ(0u, probe.tags.count("artist"));
}

TEST_F(EncodeReal, NamesWithSpacesCjkAndEmoji)
{
    std::string folder = out.file("输出 🎵 folder");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    Jx_Ea_SetSetOutFolder(wide(folder).c_str());
    struct Case {
        const char* source;
        Format format;
        int volume;
    } cases[] = {
        {"中文 音频.mp3", {AF_MP3, L"128", 44100, 2}, 100},
        {"🎵 tone.wav", {AF_OGG, L"96", 44100, 2}, 150},
        {"with space.wav", {AF_AMR, L"12.20", 8000, 1}, 80},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        int job = addJob(jxtest::media(c.source), c.format, c.volume, 1, 3);
        ASSERT_LE(0, job) << c.source;
        std::wstring name = wide(std::string("铃声 ") + c.source) + L" 😀";
        Jx_Ea_SetOutFileName(job, name.c_str());
        expected.push_back(enc::narrow(Jx_Ea_GetOutFileName(job)).substr(folder.size() + 1));
    }
    ASSERT_EQ(1, Jx_Ea_EncodeAudio(-1, enc::record));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, jxtest::listDir(folder));
    for (const std::string& name : expected)
        EXPECT_NEAR(2.0, jxtest::ffprobe(folder + "/" + name).duration, 0.15) << name;
}

TEST_F(EncodeReal, AReadOnlyFolderGivesFailureAndNoFile)
{
    // Root writes anywhere: the child then runs as nobody.
    std::string source = out.file("source.wav");
    jxtest::writeFile(source, jxtest::readFile(jxtest::media("mono22050.wav")));
    chmod(out.path().c_str(), 0755);
    chmod(source.c_str(), 0644);
    std::string folder = out.file("read-only");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0555));
    Jx_Ea_SetSetOutFolder(wide(folder).c_str());
    for (Format f : {Format{AF_MP3, L"128", 44100, 2}, Format{AF_AMR, L"12.20", 8000, 1}}) {
        for (int volume : {100, 150}) {
            Jx_Ea_ClearMediaFile();
            ASSERT_EQ(0, addJob(source, f, volume));
            EXPECT_EQ(-1, realenc::encodeInChild([] {
                if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
            }));
            EXPECT_TRUE(jxtest::listDir(folder).empty());
        }
    }
}

TEST_F(EncodeReal, AFullDiskGivesFailureAndNoFile)
{
    // A file-size limit stands in for a full disk: writes past it fail.
    for (Format f : {Format{AF_WAV, L"", 44100, 2}, Format{AF_MP3, L"128", 44100, 2},
                     Format{AF_OGG, L"128", 44100, 2}}) {
        for (int volume : {100, 150}) {
            Jx_Ea_ClearMediaFile();
            ASSERT_EQ(0, addJob(jxtest::media("tone.wav"), f, volume, 0, 30));
            EXPECT_EQ(-1, realenc::encodeInChild([] {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit = {100000, 100000};
                setrlimit(RLIMIT_FSIZE, &limit);
            })) << f.format << " " << volume;
            EXPECT_TRUE(outFiles().empty());
        }
    }
}

TEST_F(EncodeReal, AFullDiskIsToldAsTheCause)
{
    // An Out Folder on a disk of 256 KiB: a clip of 30 s fills it in the pass's output, in the
    // intermediate WAV of a volume change, or in the tag write of a long title.
    jxtest::SmallDisk disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here";
    std::wstring title(500000, L'x');
    const struct Case {
        Format format;
        int volume;
        double seconds;
        const wchar_t* title;
    } cases[] = {
        {{AF_WAV, L"", 44100, 2}, 100, 30, L""},
        {{AF_MP3, L"128", 44100, 2}, 150, 30, L""},
        {{AF_AMR, L"12.20", 8000, 1}, 80, 30, L""},
        {{AF_MP3, L"32", 22050, 1}, 100, 1, title.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format.format) + ", volume " + std::to_string(c.volume));
        Jx_Ea_ClearMediaFile();
        Jx_Ea_SetSetOutFolder(wide(out.path()).c_str());
        ASSERT_EQ(0, addJob(jxtest::media("tone.wav"), c.format, c.volume, 0, c.seconds));
        int streams[4], ids[4];
        ASSERT_EQ(1, Jx_Ea_GetAudioList(0, streams, ids));
        ASSERT_EQ(1, Jx_Ea_SetMetadata(0, streams[0], c.title, L"", L"", L"", L"", L"", L"", L""));
        // On a disk with room the same job converts, and no write failed.
        ASSERT_EQ(1, Jx_Ea_EncodeAudio(0, nullptr));
        EXPECT_EQ(0, Jx_Ea_GetWriteError());
        Jx_Ea_SetSetOutFolder(wide(disk.path()).c_str());
        EXPECT_EQ(-1, Jx_Ea_EncodeAudio(0, nullptr));
        EXPECT_EQ(ENOSPC, Jx_Ea_GetWriteError());
        EXPECT_TRUE(jxtest::listDir(disk.path()).empty());
    }
}

}  // namespace
