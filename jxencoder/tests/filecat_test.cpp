// The "jxcat:" joined-file reader: reads and seeks across the joins, lists that do not open,
// a split MP3 that the probe and the driver take for the whole file, and a split WAV converted
// from a start time.
#include "filecat.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

#include "driver_support.h"
#include "jxinput.h"
#include "jxsignals.h"
#include "jxtest.h"
#include "mediainfo_ffmpeg.h"

namespace {

// Two files of 100 and 50 bytes; byte i of the joined stream is i.
class FileCat : public testing::Test {
protected:
    void SetUp() override {
        std::string a, b;
        for (int i = 0; i < 150; i++) (i < 100 ? a : b) += (char)i;
        jxtest::writeFile(dir.file("a"), a);
        jxtest::writeFile(dir.file("b"), b);
        url = "jxcat:" + dir.file("a") + "*" + dir.file("b");
        ASSERT_EQ(0, fileconcat_open(&h, url.c_str(), AVIO_FLAG_READ));
    }
    void TearDown() override { EXPECT_EQ(0, fileconcat_close(h)); }

    // Reads n bytes and checks that they are the joined stream's bytes from `from` on.
    void expectRead(int n, int expected, int from) {
        unsigned char buf[512] = {};
        ASSERT_EQ(expected, fileconcat_read(h, buf, n));
        for (int i = 0; i < expected; i++) ASSERT_EQ(from + i, buf[i]) << "byte " << i;
    }

    jxtest::TempDir dir;
    std::string url;
    JxCatContext *h = nullptr;
};

TEST_F(FileCat, ReadsAcrossTheJoin) {
    expectRead(120, 120, 0);  // all 100 of the first file and 20 of the second
    expectRead(20, 20, 120);
    expectRead(100, 10, 140);  // the last file runs out: the stream is past its end
    EXPECT_EQ(-1, fileconcat_read(h, nullptr, 10));
}

TEST_F(FileCat, ReadOfTheWholeLengthThenEnd) {
    expectRead(150, 150, 0);
    expectRead(1, 0, 0);
    unsigned char c;
    EXPECT_EQ(-1, fileconcat_read(h, &c, 1));
    EXPECT_EQ(10, fileconcat_seek(h, 10, SEEK_SET));  // a seek brings the stream back
    expectRead(5, 5, 10);
}

TEST_F(FileCat, SeeksFromStartCurrentAndEnd) {
    struct Case {
        int64_t pos;
        int whence;
        int64_t result;
        int readFrom;  // the next byte read, -1 for the end
    };
    const Case cases[] = {
        {130, SEEK_SET, 130, 130},  // inside the second file, at its byte 30
        {0, SEEK_SET, 0, 0},
        {99, SEEK_SET, 99, 99},
        {100, SEEK_SET, 100, 100},  // the second file's first byte
        {150, SEEK_SET, 150, -1},   // the end: the next read gives 0 bytes
        {1000, SEEK_SET, 150, -1},
        {-1, SEEK_END, 149, 149},   // how the libraries learn the size
        {-50, SEEK_END, 100, 100},
        {0, SEEK_END, 150, -1},
        {-10, SEEK_CUR, 90, 90},    // from 100, where each case leaves the stream below
        {30, SEEK_CUR, 130, 130},
        {100, SEEK_CUR, 150, -1},
        {40, SEEK_SET | AVSEEK_FORCE, 40, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << " whence " << c.whence);
        ASSERT_EQ(100, fileconcat_seek(h, 100, SEEK_SET));
        EXPECT_EQ(c.result, fileconcat_seek(h, c.pos, c.whence));
        if (c.readFrom < 0) expectRead(10, 0, 0);
        else expectRead(1, 1, c.readFrom);
    }
}

TEST_F(FileCat, RefusedSeeksChangeNothing) {
    ASSERT_EQ(120, fileconcat_seek(h, 120, SEEK_SET));
    EXPECT_LT(fileconcat_seek(h, -1, SEEK_SET), 0);
    EXPECT_LT(fileconcat_seek(h, -121, SEEK_CUR), 0);
    EXPECT_LT(fileconcat_seek(h, -151, SEEK_END), 0);
    EXPECT_EQ(-1, fileconcat_seek(h, 0, AVSEEK_SIZE));
    expectRead(5, 5, 120);
}

TEST_F(FileCat, MediaLibrariesLearnTheSize) {
    unsigned char *buffer = static_cast<unsigned char *>(av_malloc(64));
    AVIOContext *pb = avio_alloc_context(
        buffer, 64, 0, h, [](void *o, uint8_t *b, int n) {
            int r = fileconcat_read(static_cast<JxCatContext *>(o), b, n);
            return r > 0 ? r : AVERROR_EOF;
        },
        nullptr,
        [](void *o, int64_t pos, int whence) {
            return fileconcat_seek(static_cast<JxCatContext *>(o), pos, whence);
        });
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(70, avio_skip(pb, 70));
    EXPECT_EQ(150, avio_size(pb));
    EXPECT_EQ(70, avio_r8(pb));  // the place is kept
    av_freep(&pb->buffer);
    avio_context_free(&pb);
}

TEST(FileCatOpen, ListsThatDoNotOpenCloseWhatTheyOpened) {
    jxtest::TempDir dir;
    const std::string a = dir.file("a"), b = dir.file("b");
    jxtest::writeFile(a, std::string(100, 'a'));
    jxtest::writeFile(b, std::string(50, 'b'));
    // Named pipes: one whose writer keeps it open, and one that nothing writes to.
    const std::string fifo = dir.file("fifo"), lone = dir.file("lone");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    ASSERT_EQ(0, mkfifo(lone.c_str(), 0644));
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const int fds = jxtest::openFdCount();
    for (const std::string &list : {a + "**" + b, "*" + a, a + "*" + dir.file("missing"),
                                    a + "*" + b + "**", a + "*" + dir.path(), a + "*" + fifo,
                                    a + "*" + lone, lone + "*" + a, a + "*/dev/zero"}) {
        JxCatContext *h = reinterpret_cast<JxCatContext *>(1);
        EXPECT_EQ(-2, fileconcat_open(&h, ("jxcat:" + list).c_str(), AVIO_FLAG_READ)) << list;
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(fds, jxtest::openFdCount()) << list;
    }
    close(writer);
    struct Case {
        std::string url;
        int64_t size;
    };
    const Case opened[] = {
        {"jxcat:" + a + "*", 100},  // a trailing '*' adds nothing
        {a + "*" + b, 150},         // without the prefix the whole text is the list
        {"jxcat:", 0},              // an empty stream
        {"", 0},
    };
    for (const Case &c : opened) {
        JxCatContext *h = nullptr;
        ASSERT_EQ(0, fileconcat_open(&h, c.url.c_str(), AVIO_FLAG_READ)) << c.url;
        EXPECT_EQ(c.size, fileconcat_seek(h, 1 << 20, SEEK_SET)) << c.url;
        EXPECT_EQ(0, fileconcat_close(h));
    }
}

void noteSignal(int) {}

// The descriptor of this process open on path, or -1.
int descriptorOf(const std::string &path) {
    for (const std::string &name : jxtest::listDir("/proc/self/fd")) {
        char target[PATH_MAX] = {};
        const std::string link = "/proc/self/fd/" + name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && path == target)
            return std::stoi(name);
    }
    return -1;
}

// A part whose read blocks (a device-like file such as /proc/kmsg; here a pipe that nothing
// writes to, put in place of the part's descriptor): SIGTERM while a signal scope lives ends the
// read, whether it comes before the read or inside it. In a child, with a time limit.
TEST(FileCatRead, ASignalEndsAReadThatBlocks) {
    jxtest::TempDir dir;
    const std::string a = dir.file("a");
    jxtest::writeFile(a, std::string(100, 'a'));
    for (long delayMs : {0L, 50L}) {
        SCOPED_TRACE(delayMs ? "inside the read" : "before the read");
        jxtest::ChildOutcome child = jxtest::inLimitedChild(
            [&] {
                signal(SIGTERM, noteSignal);  // the process's own: the scope's end leaves it alive
                JxSignalScope scope;
                JxCatContext *h = nullptr;
                if (fileconcat_open(&h, ("jxcat:" + a).c_str(), AVIO_FLAG_READ) != 0) return 10;
                const int fd = descriptorOf(a);
                int silent[2];
                if (fd < 0 || pipe(silent) != 0 || dup2(silent[0], fd) != fd) return 11;
                // SIGTERM to the process, now or after a while.
                struct sigevent ev {};
                ev.sigev_notify = SIGEV_SIGNAL;
                ev.sigev_signo = SIGTERM;
                timer_t timer;
                struct itimerspec when {};
                when.it_value.tv_nsec = delayMs ? delayMs * 1000000 : 1;
                if (timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0 ||
                    timer_settime(timer, 0, &when, nullptr) != 0)
                    return 12;
                if (!delayMs)
                    while (!JxSignalScope::interrupted()) sched_yield();
                unsigned char buf[64];
                const int r = fileconcat_read(h, buf, sizeof buf);
                fileconcat_close(h);
                return r == AVERROR_EXIT ? 0 : 13;
            },
            10, 512);
        EXPECT_FALSE(child.timedOut()) << "the read did not end";
        EXPECT_TRUE(child.exited && child.code == 0) << child.code << " signal " << child.signal;
    }
}

TEST(FileCatOpen, WritingIsRefusedBeforeAnyFileIsTouched) {
    jxtest::TempDir dir;
    const std::string a = dir.file("a"), fresh = dir.file("fresh");
    jxtest::writeFile(a, "kept");
    for (int flags : {AVIO_FLAG_WRITE, AVIO_FLAG_READ_WRITE}) {
        JxCatContext *h = nullptr;
        EXPECT_EQ(AVERROR(EACCES), fileconcat_open(&h, ("jxcat:" + a + "*" + fresh).c_str(), flags));
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ("kept", jxtest::readFile(a));
        EXPECT_FALSE(jxtest::fileExists(fresh));
    }
}

// An MP3 cut in two at a byte that is not a frame boundary.
class SplitMp3 : public testing::Test {
protected:
    void SetUp() override {
        const std::string whole = jxtest::readFile(jxtest::media("tagged.mp3"));
        ASSERT_GT(whole.size(), 100000u);
        jxtest::writeFile(dir.file("part1"), whole.substr(0, 70001));
        jxtest::writeFile(dir.file("part2"), whole.substr(70001));
        url = "jxcat:" + dir.file("part1") + "*" + dir.file("part2");
        jx_encorder_init();
    }
    jxtest::TempDir dir;
    std::string url;
};

TEST_F(SplitMp3, ProbesAsOneFile) {
    for (const char *format : {"", "mp3"}) {
        JxStreamInfo streams[4];
        JxMediaFileInfo info{};
        info.streams = streams;
        info.streamCount = 4;
        ASSERT_EQ(1, JXGetMediaFileInfo(url.c_str(), &info, format)) << format;
        EXPECT_STREQ("mp3", info.formatName);
        EXPECT_NEAR(10.0, info.duration / 1e6, 0.1);
        EXPECT_STREQ("mp3", streams[0].codec);
        EXPECT_EQ(44100, streams[0].sampleRate);
    }
    JxMediaFileInfo info{};
    const std::string broken = "jxcat:" + dir.file("part1") + "**" + dir.file("part2");
    EXPECT_EQ(-1, JXGetMediaFileInfo(broken.c_str(), &info, ""));
}

TEST_F(SplitMp3, ConvertsAsOneFile) {
    const std::string whole = jxtest::media("tagged.mp3");
    const std::string joined = dir.file("joined.wav");
    drv::Outcome r = drv::runDriver({{"i", url.c_str()}}, joined);
    ASSERT_EQ(0, r.result) << r.err;
    jxtest::Probe p = jxtest::ffprobe(joined);
    ASSERT_TRUE(p.ok);
    EXPECT_NEAR(10.0, p.duration, 0.1);
    std::vector<int16_t> a = jxtest::decodeS16(joined), b = jxtest::decodeS16(whole);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "the joined parts decode to other samples";
}

// A WAV file cut in two inside a sample: converted from a start time after the join, which the
// demuxer reaches by a byte seek in the joined stream, it gives what the single file gives.
TEST(SplitWav, ConvertsFromAStartAfterTheJoin) {
    jxtest::TempDir dir;
    const std::string whole = jxtest::media("mono22050.wav");  // 10 s, 44100 bytes a second
    const std::string bytes = jxtest::readFile(whole);
    ASSERT_GT(bytes.size(), 400000u);
    jxtest::writeFile(dir.file("part1"), bytes.substr(0, 200001));
    jxtest::writeFile(dir.file("part2"), bytes.substr(200001));
    const std::string url = "jxcat:" + dir.file("part1") + "*" + dir.file("part2");
    const std::string joined = dir.file("joined.wav"), single = dir.file("single.wav");
    drv::Outcome r = drv::runDriver({{"ss", "7"}, {"i", url.c_str()}}, joined);
    ASSERT_EQ(0, r.result) << r.err;
    ASSERT_EQ(0, drv::runDriver({{"ss", "7"}, {"i", whole.c_str()}}, single).result);
    jxtest::Probe p = jxtest::ffprobe(joined);
    ASSERT_TRUE(p.ok);
    EXPECT_NEAR(3.0, p.duration, 0.1);
    // The same run on the single file writes the same bytes.
    EXPECT_TRUE(jxtest::readFile(joined) == jxtest::readFile(single)) << "the joined parts give other samples";
}

}  // namespace
