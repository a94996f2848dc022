// Classifying containers into media-type codes, on one short file of each kind made here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jxmediainfo.h"
#include "jxtest.h"

namespace {

// Fixture that builds one short sample of each container once per suite in a shared temporary
// directory, which every test then reads by name through path().
class ProbeType : public ::testing::Test {
protected:
    // Shared by all tests of the suite: created in SetUpTestSuite and released in
    // TearDownTestSuite, so path() may only be called between the two.
    static std::unique_ptr<jxtest::TempDir> dir;

    static std::string path(const std::string& name) { return dir->file(name); }

    // -nostdin keeps ffmpeg off the test's standard input, and -y lets it overwrite. A failing
    // command is reported with its full command line as the message.
    static void make(const std::string& args, const std::string& name) {
        std::string cmd = "ffmpeg -nostdin -v error -y " + args + " " + jxtest::shellQuote(path(name));
        ASSERT_EQ(0, jxtest::run(cmd)) << cmd;
    }

    // A RIFF/CDXA file (as on a video CD) around the bytes of another file.
    static void wrapCdxa(const std::string& from, const std::string& name) {
        std::string data = jxtest::readFile(path(from));
        // Little-endian, low byte first: 16 becomes the bytes 0x10, 0, 0, 0.
        auto le32 = [](uint32_t v) {
            return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        };
        std::string body = "CDXA" + std::string("fmt ") + le32(16) + std::string(16, '\0') +
                           "data" + le32(uint32_t(data.size())) + data;
        jxtest::writeFile(path(name), "RIFF" + le32(uint32_t(body.size())) + body);
    }

    // v is a 1 s 176x144 test pattern at 25 fps and a is a 1 s sine at 44100 Hz. The 3GP sample
    // gets its own 8000 Hz mono tone because the AMR-NB encoder accepts only that rate and one
    // channel.
    static void SetUpTestSuite() {
        dir = std::make_unique<jxtest::TempDir>();
        const std::string v = "-f lavfi -i testsrc=size=176x144:rate=25:duration=1 ";
        const std::string a = "-f lavfi -i sine=sample_rate=44100:duration=1 ";
        make(v + a + "-c:v mpeg4 -c:a libmp3lame", "a.avi");
        make(v + a + "-c:v mpeg1video -c:a mp2 -f mpeg", "ps1.mpg");
        make(v + a + "-c:v mpeg2video -c:a mp2 -f mpeg", "ps2.mpg");
        make(v + "-c:v mpeg1video -f mpeg1video", "a.m1v");
        make(v + "-c:v mpeg2video -f mpeg2video", "a.m2v");
        make(v + a + "-c:v wmv2 -c:a wmav2", "a.wmv");
        make(v + a + "-c:v rv10 -c:a ac3", "a.rm");
        make(v + "-f lavfi -i sine=sample_rate=8000:duration=1 -c:v h263 -c:a libopencore_amrnb -ac 1",
             "a.3gp");
        make(v + a + "-c:v flv1 -c:a libmp3lame", "a.flv");
        make(a + "-c:a flac", "a.flac");
        // Each wrapper reads a file made above, so these calls must come after the make calls. The
        // table in EachContainerKindGetsItsCode expects the AVI-wrapped other.dat to classify as
        // SVCD as well.
        wrapCdxa("ps1.mpg", "vcd.dat");
        wrapCdxa("ps2.mpg", "svcd.dat");
        wrapCdxa("a.avi", "other.dat");
        // MP4-family files whose names decide between 3gp and mp4.
        ASSERT_EQ(0, mkdir(path("My.Music").c_str(), 0755));
        std::string mp4 = jxtest::shellQuote(jxtest::media("video.mp4"));
        std::string gp = jxtest::shellQuote(path("a.3gp"));
        // The same MP4 bytes appear under several names, and 3GP bytes appear under an .mp4 name,
        // so the expected codes show which cases are decided by the name rather than by the
        // content.
        ASSERT_EQ(0, jxtest::run("cp " + mp4 + " " + jxtest::shellQuote(path("My.Music/clip")) +
                                 " && cp " + mp4 + " " + jxtest::shellQuote(path("My.Music/clip.3GP")) +
                                 " && cp " + mp4 + " " + jxtest::shellQuote(path("clip.3g2")) +
                                 " && cp " + gp + " " + jxtest::shellQuote(path("phone.mp4"))));
    }
    // Dropping the directory here lets a later run of the suite start from a fresh one in
    // SetUpTestSuite, where mkdir of My.Music would otherwise fail.
    static void TearDownTestSuite() { dir.reset(); }
};
std::unique_ptr<jxtest::TempDir> ProbeType::dir;

// Each case is checked twice: once through the plain call and once through the call that fills a
// stream table.
TEST_F(ProbeType, EachContainerKindGetsItsCode) {
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {path("a.avi"), MEDIATYPE_AVI},
        {path("ps1.mpg"), MEDIATYPE_MPEG1},
        {path("ps2.mpg"), MEDIATYPE_MPEG2},
        {path("a.m1v"), MEDIATYPE_M1V},
        {path("a.m2v"), MEDIATYPE_M2V},
        {path("vcd.dat"), MEDIATYPE_VCD},
        {path("svcd.dat"), MEDIATYPE_SVCD},
        {path("other.dat"), MEDIATYPE_SVCD},
        {path("a.wmv"), MEDIATYPE_WMV},
        {path("a.rm"), MEDIATYPE_RM},
        {path("a.3gp"), MEDIATYPE_3GP},
        {path("clip.3g2"), MEDIATYPE_3GP},
        {path("My.Music/clip.3GP"), MEDIATYPE_3GP},
        {path("My.Music/clip"), MEDIATYPE_MP4},  // the last '.' is the folder's
        {path("phone.mp4"), MEDIATYPE_MP4},      // 3GP content, but not by name
        {jxtest::media("video.mp4"), MEDIATYPE_MP4},
        {jxtest::media("tone.m4a"), MEDIATYPE_MP4},
        {path("a.flv"), MEDIATYPE_FLV},
        {jxtest::media("three-audio.mkv"), MEDIATYPE_MATROSKA},
        {jxtest::media("tone.mp3"), MEDIATYPE_MP3},
        {jxtest::media("中文 音频.mp3"), MEDIATYPE_MP3},
        {jxtest::media("surround51.ac3"), MEDIATYPE_AC3},
        {jxtest::media("tone.wav"), MEDIATYPE_UNKNOWN},
        {jxtest::media("tone.ogg"), MEDIATYPE_UNKNOWN},
        {jxtest::media("surround51.dts"), MEDIATYPE_UNKNOWN},
        {path("a.flac"), MEDIATYPE_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.code, JXGetMediaType_S(c.path.c_str()));
        // The same through the filling call, with its stream count.
        int n = JXGetMediaTypeEx(c.path.c_str(), nullptr, nullptr);
        ASSERT_GT(n, 0);
        std::vector<JxStreamInfo> streams(n);
        JxMediaFileInfo info{};
        info.streams = streams.data();
        info.streamCount = n;
        // -5 is preset so the check below shows that the call really wrote the code.
        int code = -5;
        EXPECT_EQ(n, JXGetMediaTypeEx(c.path.c_str(), &info, &code));
        EXPECT_EQ(c.code, code);
    }
}

// The reader's stream ids must match ffprobe's, compared as hex text; for example an id of 480 is
// printed as "0x1e0".
TEST_F(ProbeType, ProgramStreamIdsAreTheContainers) {
    std::vector<JxStreamInfo> streams(2);
    JxMediaFileInfo info{};
    info.streams = streams.data();
    info.streamCount = 2;
    int code = 0;
    ASSERT_EQ(2, JXGetMediaTypeEx(path("ps2.mpg").c_str(), &info, &code));
    jxtest::Probe ref = jxtest::ffprobe(path("ps2.mpg"));
    ASSERT_EQ(2u, ref.streams.size());
    for (int i = 0; i < 2; ++i) {
        char id[16];
        snprintf(id, sizeof id, "0x%x", streams[i].id);
        EXPECT_EQ(ref.streams[i].id, id);
    }
    EXPECT_STREQ("mpeg2video", streams[0].codec);
    EXPECT_STREQ("mp2", streams[1].codec);
}

TEST_F(ProbeType, FilesUnder1024BytesAreRefused) {
    std::string small = jxtest::media("small.mp3");
    // Guards the fixture: the refusal below holds only if this file is under 1024 bytes.
    ASSERT_EQ(1000, jxtest::fileSize(small));
    EXPECT_EQ(-1, JXGetMediaTypeEx(small.c_str(), nullptr, nullptr));
    EXPECT_EQ(MEDIATYPE_UNKNOWN, JXGetMediaType_S(small.c_str()));
    // The same audio padded past 1024 bytes is an MP3.
    std::string padded = path("padded.mp3");
    // 1000 + 100 = 1100 bytes, which is past the limit.
    jxtest::writeFile(padded, jxtest::readFile(small) + std::string(100, '\0'));
    EXPECT_EQ(MEDIATYPE_MP3, JXGetMediaType_S(padded.c_str()));
    // Exactly 1024 bytes are enough.
    std::string exact = path("exact.mp3");
    // The first 1024 bytes of a longer MP3, which pins the limit at exactly 1024.
    jxtest::writeFile(exact, jxtest::readFile(jxtest::media("tone.mp3")).substr(0, 1024));
    EXPECT_EQ(MEDIATYPE_MP3, JXGetMediaType_S(exact.c_str()));
}

TEST_F(ProbeType, FailuresGiveMinusOneOrZeroAndLeaveNothingOpen) {
    // Counted before and compared at the end, so every failure path below must close whatever it
    // opened.
    int fds = jxtest::openFdCount();
    std::string fifo = path("pipe.mp3");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));  // no writer: must not wait for one
    std::string locked = path("locked.mp3");
    jxtest::writeFile(locked, jxtest::readFile(jxtest::media("tone.mp3")));
    ASSERT_EQ(0, chmod(locked.c_str(), 0));
    std::vector<std::string> bad = {"",
                                    path("missing.mp3"),
                                    dir->path(),
                                    fifo,
                                    jxtest::media("random.mp3"),
                                    jxtest::media("empty.mp3"),
                                    jxtest::media("tone.mp3") + "/inside",
                                    "/proc/self/mem"};  // opens, but reading it fails
    // Mode 0 stops only non-root users from reading the file.
    if (geteuid() != 0) bad.push_back(locked);  // root reads it anyway
    for (const std::string& p : bad) {
        SCOPED_TRACE(p);
        std::vector<JxStreamInfo> streams(4);
        JxMediaFileInfo info{};
        info.streams = streams.data();
        info.streamCount = 4;
        // Preset to 77 so that a failure which wrote a code would still be visible.
        int code = 77;
        EXPECT_EQ(-1, JXGetMediaTypeEx(p.c_str(), nullptr, nullptr));
        EXPECT_EQ(-1, JXGetMediaTypeEx(p.c_str(), &info, &code));
        EXPECT_EQ(MEDIATYPE_UNKNOWN, JXGetMediaType_S(p.c_str()));
    }
    EXPECT_EQ(-1, JXGetMediaTypeEx(nullptr, nullptr, nullptr));
    EXPECT_EQ(MEDIATYPE_UNKNOWN, JXGetMediaType_S(nullptr));
    // A good file asked without somewhere to put its code.
    JxStreamInfo one[1];
    JxMediaFileInfo info{};
    info.streams = one;
    info.streamCount = 1;
    // Even a readable file returns -1 when info is given but there is no code pointer.
    EXPECT_EQ(-1, JXGetMediaTypeEx(jxtest::media("tone.mp3").c_str(), &info, nullptr));
    EXPECT_EQ(fds, jxtest::openFdCount());
}

TEST_F(ProbeType, UnknownFormatNameIsIgnored) {
    JxStreamInfo one[1];
    JxMediaFileInfo info{};
    info.streams = one;
    info.streamCount = 1;
    int code = 0;
    // The fifth argument names a format the probe does not know; the result still comes from the
    // file's content, with one stream counted.
    EXPECT_EQ(1, JXGetMediaTypeEx_Ex(jxtest::media("tone.mp3").c_str(), &info, &code, "jxds_rm"));
    EXPECT_EQ(MEDIATYPE_MP3, code);
}

}  // namespace
