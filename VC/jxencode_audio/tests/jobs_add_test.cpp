// Adding files as jobs: what probing puts into a job, and files that are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "ffmpeg.h"
#include "jobs_test_util.h"
#include "jxtest.h"

namespace {

class JobAdd : public ::testing::Test {
protected:
    void SetUp() override { Jx_Ea_ClearMediaFile(); }
    void TearDown() override { Jx_Ea_ClearMediaFile(); }
};

TEST_F(JobAdd, DurationsStreamsAndTypesAgreeWithFfprobe) {
    struct Case {
        const char* file;
        int mediaType;
    } cases[] = {
        {"tone.wav", 0},          {"tone.mp3", 0x2010},        {"tone.m4a", 0x1060},
        {"tone.ogg", 0},          {"mono22050.wav", 0},        {"surround51.ac3", 0x2030},
        {"surround51.dts", 0},    {"video.mp4", 0x1060},       {"video-only.mp4", 0x1060},
        {"three-audio.mkv", 0x1080}, {"tagged.mp3", 0x2010},   {"with space.wav", 0},
        {"中文 音频.mp3", 0x2010}, {"🎵 tone.wav", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = jxtest::media(c.file);
        jxtest::Probe ref = jxtest::ffprobe(path);
        ASSERT_TRUE(ref.ok);
        int n = jobs::add(path);
        ASSERT_EQ(jobs::count() - 1, n);
        double d, s, e;
        ASSERT_EQ(1, Jx_Ea_GetRange(n, &d, &s, &e));
        EXPECT_NEAR(ref.duration, d / 1e7, 0.001);
        EXPECT_EQ(0, s);
        EXPECT_EQ(d, e);
        EXPECT_EQ(c.mediaType, Jx_Ea_GetMediaType(n));

        std::vector<int> audio, video;
        for (const auto& st : ref.streams) (st.codecType == "audio" ? audio : video).push_back(st.index);
        int idx[JX_EA_MAX_AUDIO_STREAMS], ids[JX_EA_MAX_AUDIO_STREAMS];
        ASSERT_EQ(int(audio.size()), Jx_Ea_GetAudioList(n, idx, ids));
        EXPECT_EQ(audio, std::vector<int>(idx, idx + audio.size()));
        EXPECT_EQ(audio.empty() ? -1 : audio[0], Jx_Ea_GetAudio(n));
        EXPECT_EQ(video.empty() ? -1 : video.back(), Jx_Ea_GetVideo(n));
        // Each audio record carries the stream's rate and channels.
        for (const auto& st : ref.streams) {
            if (st.codecType != "audio") continue;
            const JxAudioItem& a = g_Media.items[n].audios.at(st.index);
            EXPECT_EQ(st.sampleRate, a.sampleRate);
            EXPECT_EQ(st.channels, a.channels);
            EXPECT_TRUE(a.bitrate.empty());
            EXPECT_TRUE(a.title.empty());
        }
        EXPECT_EQ(jobs::wide(path), g_Media.items[n].srcPath);
    }
}

TEST_F(JobAdd, DecoderNamesAndFamilies) {
    struct Case {
        const char* file;
        int stream;
        const wchar_t* decoder;
        const wchar_t* family;
    } cases[] = {
        {"tone.mp3", 0, L"mp3", L"ac3"},
        {"tone.m4a", 0, L"aac", L"ac3"},
        {"surround51.dts", 0, L"dca", L"ac3"},
        {"surround51.ac3", 0, L"ac3", L"ac3"},
        {"tone.wav", 0, L"pcm_s16le", L"ac3"},
        {"three-audio.mkv", 3, L"vorbis", L"ac3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int n = jobs::add(jxtest::media(c.file));
        ASSERT_GE(n, 0);
        const JxAudioItem& a = g_Media.items[n].audios.at(c.stream);
        EXPECT_EQ(c.decoder, a.decoderName);
        EXPECT_EQ(c.family, a.codecFamily);
    }
    // PCM big-endian and MP2 have families of their own.
    jxtest::TempDir dir;
    std::string aiff = dir.file("a.aiff"), mp2 = dir.file("a.mp2");
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.5 -c:a pcm_s16be " +
                             jxtest::shellQuote(aiff) + " -c:a mp2 " + jxtest::shellQuote(mp2)));
    int n = jobs::add(aiff);
    ASSERT_GE(n, 0);
    EXPECT_EQ(L"pcm_s16be", g_Media.items[n].audios.at(0).decoderName);
    EXPECT_EQ(L"pcm", g_Media.items[n].audios.at(0).codecFamily);
    n = jobs::add(mp2);
    ASSERT_GE(n, 0);
    EXPECT_EQ(L"mp2", g_Media.items[n].audios.at(0).decoderName);
    EXPECT_EQ(L"mp2", g_Media.items[n].audios.at(0).codecFamily);
}

TEST_F(JobAdd, MatroskaWithThreeAudioStreams) {
    ASSERT_EQ(0, jobs::add(jxtest::media("three-audio.mkv")));
    int idx[JX_EA_MAX_AUDIO_STREAMS], ids[JX_EA_MAX_AUDIO_STREAMS];
    ASSERT_EQ(3, Jx_Ea_GetAudioList(0, idx, ids));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), std::vector<int>(idx, idx + 3));
    // The Matroska demuxer gives its streams no ids of their own.
    EXPECT_EQ((std::vector<int>{0, 0, 0}), std::vector<int>(ids, ids + 3));
    EXPECT_EQ(1, Jx_Ea_GetAudio(0));
    EXPECT_EQ(0, Jx_Ea_GetVideo(0));
    const auto& audios = g_Media.items[0].audios;
    EXPECT_EQ(44100, audios.at(1).sampleRate);
    EXPECT_EQ(48000, audios.at(2).sampleRate);
    EXPECT_EQ(32000, audios.at(3).sampleRate);
    EXPECT_EQ(L"mp3", audios.at(1).decoderName);
    EXPECT_EQ(L"aac", audios.at(2).decoderName);
}

TEST_F(JobAdd, ProgramStreamIdsAreTheContainersOwn) {
    jxtest::TempDir dir;
    std::string mpg = dir.file("a.mpg");
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:duration=0.5 "
                             "-f lavfi -i sine=duration=0.5 -c:v mpeg1video -c:a mp2 -f mpeg " +
                             jxtest::shellQuote(mpg)));
    ASSERT_EQ(0, jobs::add(mpg));
    int idx[JX_EA_MAX_AUDIO_STREAMS], ids[JX_EA_MAX_AUDIO_STREAMS];
    ASSERT_EQ(1, Jx_Ea_GetAudioList(0, idx, ids));
    EXPECT_EQ(1, idx[0]);
    EXPECT_EQ(0x1c0, ids[0]);  // the MPEG audio stream id
    EXPECT_EQ(0x1021, Jx_Ea_GetMediaType(0));
}

TEST_F(JobAdd, VideoOnlyFileIsAJobWithoutAudio) {
    ASSERT_EQ(0, jobs::add(jxtest::media("video-only.mp4")));
    int idx[JX_EA_MAX_AUDIO_STREAMS], ids[JX_EA_MAX_AUDIO_STREAMS];
    EXPECT_EQ(0, Jx_Ea_GetAudioList(0, idx, ids));
    EXPECT_EQ(-1, Jx_Ea_GetAudio(0));
    EXPECT_EQ(0, Jx_Ea_GetVideo(0));
    double d, s, e;
    ASSERT_EQ(1, Jx_Ea_GetRange(0, &d, &s, &e));
    EXPECT_NEAR(10.0, d / 1e7, 0.05);
    wchar_t m[8][JX_EA_TAG_CHARS];
    EXPECT_EQ(1, Jx_Ea_GetMetadata(0, 0, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]));
    EXPECT_STREQ(L"", m[0]);
    // The client removes it again, as the desktop application does.
    Jx_Ea_RemoveMediaFile(0);
    EXPECT_EQ(0, jobs::count());
}

TEST_F(JobAdd, TagsAreReadOnlyWhenAsked) {
    wchar_t m[8][JX_EA_TAG_CHARS];
    auto title = [&](int job, int stream) {
        EXPECT_EQ(1, Jx_Ea_GetMetadata(job, stream, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]));
        return std::wstring(m[0]);
    };
    // An MP3 source through its ID3 tag.
    ASSERT_EQ(0, jobs::add(jxtest::media("tagged.mp3"), 0));
    EXPECT_EQ(L"", title(0, 0));
    ASSERT_EQ(1, jobs::add(jxtest::media("tagged.mp3"), 1));
    EXPECT_EQ(L"Titel – 曲名", title(1, 0));
    EXPECT_EQ(L"Album ★", std::wstring(m[5]));
    // Any other source through its container metadata, into every audio stream.
    jxtest::TempDir dir;
    std::string mka = dir.file("two.mka");
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.5 -map 0:a -map 0:a "
                             "-c:a pcm_s16le -metadata title='Zwei Ströme' " + jxtest::shellQuote(mka)));
    ASSERT_EQ(2, jobs::add(mka, 1));
    EXPECT_EQ(L"Zwei Ströme", title(2, 0));
    EXPECT_EQ(L"Zwei Ströme", title(2, 1));
}

TEST_F(JobAdd, CompressedId3FrameThatDoesNotInflate) {
    // An ID3v2.3 title frame flagged as compressed whose data is not zlib data: the tag library
    // would crash on it, so the file is added with empty tags.
    std::string frame = "TIT2" + std::string("\0\0\0\x14", 4) + std::string("\0\x80", 2) +
                        std::string("\0\0\x10\0", 4) + std::string(16, '\x5a');
    std::string tag = "ID3" + std::string("\x03\0\0\0\0\0", 6) + frame;
    tag[9] = char(frame.size());
    jxtest::TempDir dir;
    std::string path = dir.file("packed.mp3");
    jxtest::writeFile(path, tag + jxtest::readFile(jxtest::media("tone.mp3")));
    ASSERT_EQ(0, jobs::add(path, 1));
    EXPECT_EQ(0x2010, Jx_Ea_GetMediaType(0));
    wchar_t m[8][JX_EA_TAG_CHARS];
    ASSERT_EQ(1, Jx_Ea_GetMetadata(0, 0, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]));
    EXPECT_STREQ(L"", m[0]);
}

TEST_F(JobAdd, RefusedFilesAddNothing) {
    ASSERT_EQ(0, jobs::add(jxtest::media("tone.mp3")));  // one good job stays as it is
    Jx_Ea_SetVolume(0, 70);
    jxtest::TempDir dir;
    std::string locked = dir.file("locked.mp3");
    jxtest::writeFile(locked, jxtest::readFile(jxtest::media("tone.mp3")));
    ASSERT_EQ(0, chmod(locked.c_str(), 0));
    std::string fifo = dir.file("fifo.mp3");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    std::vector<std::string> bad = {jxtest::media("small.mp3"),
                                    jxtest::media("random.mp3"),
                                    jxtest::media("empty.mp3"),
                                    dir.path(),
                                    dir.file("missing.mp3"),
                                    fifo,
                                    "/proc/self/mem",  // opens, but cannot be read
                                    ""};
    if (geteuid() != 0) bad.push_back(locked);  // root reads any file
    int fds = jxtest::openFdCount();
    for (const std::string& p : bad) {
        EXPECT_EQ(-1, jobs::add(p)) << p;
        EXPECT_EQ(-1, jobs::add(p, 1)) << p;
        EXPECT_EQ(1, jobs::count()) << p;
    }
    EXPECT_EQ(-1, Jx_Ea_AddMediaFile(nullptr, 0));
    EXPECT_EQ(fds, jxtest::openFdCount());
    EXPECT_EQ(1, jobs::count());
    EXPECT_EQ(70, Jx_Ea_GetVolume(0));
    EXPECT_EQ(0x2010, Jx_Ea_GetMediaType(0));
}

TEST_F(JobAdd, NamesAreAlwaysLocalFiles) {
    // Names that the media libraries would read as a URL, a protocol or standard input.
    jxtest::TempDir dir;
    for (const char* name : {"x:y.mp3", "-", "pipe:0", "file:a.mp3"}) {
        ASSERT_EQ(0, jxtest::run("cp " + jxtest::shellQuote(jxtest::media("tone.mp3")) + " " +
                                 jxtest::shellQuote(dir.file(name))));
    }
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    for (const char* name : {"x:y.mp3", "-", "pipe:0", "file:a.mp3"}) {
        int n = jobs::add(name);
        EXPECT_GE(n, 0) << name;
        EXPECT_EQ(0x2010, Jx_Ea_GetMediaType(n)) << name;
    }
    EXPECT_EQ(-1, jobs::add("http:missing.mp3"));
    ASSERT_EQ(0, chdir(cwd));
}

// The options that giveOptions hands to a driver run at kind 0.
std::vector<std::pair<std::string, std::string>> g_runOptions;

long giveOptions(int kind, long)
{
    if (kind == JXEN_CB_OPTIONS)
        for (const auto& o : g_runOptions) jx_encorder_opt_I(o.first.c_str(), o.second.c_str());
    return 0;
}

// Every file that a driver run or a job reads, whether named plainly, as a part of a "jxcat:"
// list or as a track of a description, is guarded from its output, compared as a file (a link to
// it included), not as a name. For a job, a relative name beginning "jxcat:" is the local file of
// exactly that name where one exists, and the joined list only where none does; the driver's "i"
// always joins. Each row runs in a folder of its own holding w1.wav (1 s), w2.wav (2 s), b.wav
// (3 s), link.wav (a link to w1.wav) and, where the row says so, a 1 s file named "jxcat:b.wav".
TEST_F(JobAdd, NoRunOrJobWritesOverAFileItReads)
{
    jxtest::TempDir dir;
    const double seconds[] = {1, 2, 3};
    std::string tones[3];
    for (int i = 0; i < 3; ++i) {
        const std::string file = dir.file("tone" + std::to_string(i) + ".wav");
        ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:"
                                 "duration=" + std::to_string(seconds[i]) + " -c:a pcm_s16le " +
                                 jxtest::shellQuote(file)));
        tones[i] = jxtest::readFile(file);
    }
    auto description = [](const std::string& track) {
        return "<?xml version=\"1.0\"?>\n<jxmulsrc>\n <jxgroup type=\"audio\" sample_rate=\"22050\" "
               "channels=\"1\">\n  <jxtrack file=\"" + track + "\"/>\n </jxgroup>\n</jxmulsrc>\n";
    };
    constexpr double kNoJob = -1;
    const struct Row {
        const char* what;
        std::string input;   // given to "i" and to Jx_Ea_AddMediaFile, in the row's folder
        bool description;    // "f" "jxmulsrc" before "i"; no job's source
        std::string output;  // in the row's folder; a job's output name is it without ".wav"
        bool exactFile;      // a 1 s file named "jxcat:b.wav"
        double driverWrites; // seconds the driver writes, 0 when it refuses the output
        double jobReads;     // seconds the job reads (kNoJob: not a job)
        bool jobConverts;    // the job's output is not among its sources
    } rows[] = {
        {"plain", "w1.wav", false, "w1.wav", false, 0, 1, false},
        // A joined WAV is as long as its first part's header says.
        {"joined, the output its first part", "jxcat:@/w1.wav*@/w2.wav", false, "w1.wav", false, 0, 1, false},
        {"joined, a link to the output its second part", "jxcat:w2.wav*link.wav", false, "w1.wav", false, 0, 2,
         false},
        {"relative jxcat:, no file of that name", "jxcat:b.wav", false, "b.wav", false, 0, 3, false},
        {"relative jxcat:, a file of that exact name, into it", "jxcat:b.wav", false, "jxcat:b.wav", true, 3, 1,
         false},
        {"relative jxcat:, a file of that exact name, into b.wav", "jxcat:b.wav", false, "b.wav", true, 0, 1,
         true},
        {"description whose track is the output", "track.xml", true, "w1.wav", false, 0, kNoJob, false},
        {"description whose track joins a link to the output", "joined.xml", true, "w1.wav", false, 0, kNoJob,
         false},
    };
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string folder = dir.file("row" + std::to_string(n++));
        ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
        ASSERT_EQ(0, chdir(folder.c_str()));
        // Laid out again before the job, whatever the driver did to them.
        auto lay = [&] {
            jxtest::writeFile("w1.wav", tones[0]);
            jxtest::writeFile("w2.wav", tones[1]);
            jxtest::writeFile("b.wav", tones[2]);
            if (row.exactFile) jxtest::writeFile("jxcat:b.wav", tones[0]);
        };
        lay();
        ASSERT_EQ(0, symlink("w1.wav", "link.wav"));
        jxtest::writeFile("track.xml", description("w1.wav"));
        jxtest::writeFile("joined.xml", description("jxcat:w2.wav*link.wav"));
        std::string input = row.input;
        for (size_t at; (at = input.find('@')) != std::string::npos;) input.replace(at, 1, folder);
        const std::string before = jxtest::readFile(row.output);

        // The driver, given the name as "i".
        g_runOptions.clear();
        if (row.description) g_runOptions.emplace_back("f", "jxmulsrc");
        g_runOptions.emplace_back("i", input);
        jx_encorder_init();
        testing::internal::CaptureStderr();
        const int result = jx_encodrder_start(giveOptions, row.output.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        if (row.driverWrites > 0) {
            EXPECT_EQ(0, result) << err;
            EXPECT_NEAR(row.driverWrites, jxtest::ffprobe("./" + row.output).duration, 0.05);
        } else {
            EXPECT_EQ(-1, result);
            EXPECT_NE(std::string::npos, err.find("Could not open '" + row.output + "'")) << err;
            EXPECT_TRUE(jxtest::readFile(row.output) == before) << "the driver wrote over what it reads";
        }
        lay();

        // The job list, given the same name.
        if (row.jobReads != kNoJob) {
            Jx_Ea_ClearMediaFile();
            EXPECT_EQ(0, jobs::add(input));
            double d = 0, s = 0, e = 0;
            EXPECT_EQ(1, Jx_Ea_GetRange(0, &d, &s, &e));
            EXPECT_NEAR(row.jobReads, d / 1e7, 0.05) << "the job reads another file";
            Jx_Ea_SetFormat(0, AF_WAV, L"", L"", 22050, 1);
            Jx_Ea_SetSetOutFolder(jobs::wide(folder).c_str());
            Jx_Ea_SetOutFileName(0, jobs::wide(row.output.substr(0, row.output.size() - 4)).c_str());
            const wchar_t* out = Jx_Ea_GetOutFileName(0);
            EXPECT_EQ(jobs::wide(folder + "/" + row.output), out ? out : L"");
            if (row.jobConverts) {
                EXPECT_EQ(1, Jx_Ea_EncodeAudio(0, nullptr));
                EXPECT_NEAR(row.jobReads, jxtest::ffprobe("./" + row.output).duration, 0.05);
            } else {
                EXPECT_EQ(-1, Jx_Ea_EncodeAudio(0, nullptr));
                EXPECT_TRUE(jxtest::readFile(row.output) == before) << "the job wrote over its source";
            }
        }
        ASSERT_EQ(0, chdir(cwd));
    }
}

// A job's output never takes the place of a file that another job of the list reads: replacing it
// would lose the user's file and hand that job this one's output as its source. The other job's
// file is compared as a file, by a name of its own, a hard link or a part of a joined list. Job 0
// is song.wav; job 1 is song.mp3 or, where the row says so, a joined list; job 0's output is
// named by the row, in the same folder.
TEST_F(JobAdd, NoJobReplacesAFileThatAnotherJobReads)
{
    jx_encorder_init();  // registers the joined-file source
    jxtest::TempDir dir;
    const std::string files[] = {"song.wav", "song.mp3", "intro.wav", "part.wav"};
    std::string command = "ffmpeg -nostdin -v error -y";
    for (int i = 0; i < 4; ++i)
        command += " -f lavfi -i sine=frequency=" + std::to_string(440 + 110 * i) + ":duration=" +
                   std::to_string(i + 1) + " -map " + std::to_string(i) + " " + jxtest::shellQuote(dir.file(files[i]));
    ASSERT_EQ(0, jxtest::run(command));
    std::vector<std::string> before;
    for (const std::string& f : files) before.push_back(jxtest::readFile(dir.file(f)));
    ASSERT_EQ(0, link(dir.file("song.mp3").c_str(), dir.file("hard.mp3").c_str()));
    const struct Row {
        const char* what;
        std::string job1;     // job 1's source
        std::wstring output;  // job 0's output name
        int format;           // job 0's output format
    } rows[] = {
        {"the other job's source by its name", dir.file("song.mp3"), L"song", AF_MP3},
        {"a hard link to the other job's source", dir.file("song.mp3"), L"hard", AF_MP3},
        {"a part of the other job's joined list", "jxcat:" + dir.file("intro.wav") + "*" + dir.file("part.wav"),
         L"part", AF_WAV},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Jx_Ea_ClearMediaFile();
        ASSERT_EQ(0, jobs::add(dir.file("song.wav")));
        ASSERT_EQ(1, jobs::add(row.job1));
        Jx_Ea_SetSetOutFolder(jobs::wide(dir.path()).c_str());
        Jx_Ea_SetFormat(0, row.format, L"", L"128", 44100, 2);
        Jx_Ea_SetFormat(1, AF_MP3, L"", L"128", 44100, 2);
        Jx_Ea_SetOutFileName(0, row.output.c_str());
        Jx_Ea_SetOutFileName(1, L"other");
        EXPECT_EQ(-1, Jx_Ea_EncodeAudio(0, nullptr));
        // All jobs in order stop at the first, and nothing is written.
        EXPECT_EQ(-1, Jx_Ea_EncodeAudio(-1, nullptr));
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(jxtest::readFile(dir.file(files[i])) == before[i]) << files[i];
        EXPECT_EQ((std::vector<std::string>{"hard.mp3", "intro.wav", "part.wav", "song.mp3", "song.wav"}),
                  jxtest::listDir(dir.path()));
    }
    // Named apart, both convert, and job 1 reads the files that the user added.
    Jx_Ea_SetOutFileName(0, L"song 2");
    ASSERT_EQ(1, Jx_Ea_EncodeAudio(-1, nullptr));
    EXPECT_NEAR(1, jxtest::ffprobe(dir.file("song 2.wav")).duration, 0.1);
    EXPECT_NEAR(3, jxtest::ffprobe(dir.file("other.mp3")).duration, 0.1);
}

// An output folder given by a relative name that begins "jxcat:" is a folder: the outputs of its
// jobs are read back as the files they are, not as joined lists.
TEST_F(JobAdd, ARelativeOutputFolderNamedLikeAJoinedListHoldsFiles)
{
    jx_encorder_init();  // registers the joined-file source
    jxtest::TempDir dir;
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    ASSERT_EQ(0, mkdir("jxcat:od", 0755));
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=2 tone.wav"));
    for (const char* folder : {"jxcat:od", "./jxcat:od"}) {
        SCOPED_TRACE(folder);
        for (int volume : {100, 150}) {
            Jx_Ea_ClearMediaFile();
            ASSERT_EQ(0, jobs::add("tone.wav"));
            Jx_Ea_SetSetOutFolder(jobs::wide(folder).c_str());
            Jx_Ea_SetFormat(0, AF_MP3, L"", L"128", 44100, 2);
            Jx_Ea_SetVolume(0, volume);
            Jx_Ea_SetOutFileName(0, L"out");
            EXPECT_EQ(1, Jx_Ea_EncodeAudio(0, nullptr)) << "volume " << volume;
            // ffprobe too reads a name that begins "jxcat:" as a protocol's.
            EXPECT_NEAR(2, jxtest::ffprobe("./jxcat:od/out.mp3").duration, 0.1);
            std::remove("jxcat:od/out.mp3");
        }
    }
    EXPECT_TRUE(jxtest::listDir("jxcat:od").empty());
    ASSERT_EQ(0, chdir(cwd));
}

}  // namespace
